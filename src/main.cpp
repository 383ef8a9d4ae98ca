// zeftran: translates an INC toolpath file into APT cutter-location source.
#include <cstdio>
#include <string>
#include <vector>

#include "app/ConsoleFrontend.h"
#include "app/Startup.h"
#include "resources/StringTable.h"

#ifdef ZEFTRAN_HAVE_GUI
#include "app/gui/DesktopFrontend.h"
#endif

// Answers the first --help or --version among the arguments and returns 0 before any frontend
// starts; otherwise it passes the arguments, without the program name, to the desktop or console
// frontend that the build selected and returns that call's result as the exit code.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& a : args) {
        if (a == "--help") {
            std::string_view h = zeftran::loadString(zeftran::kStrHelp);
            std::fwrite(h.data(), 1, h.size(), stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("zeftran %s\n", ZEFTRAN_VERSION);
            return 0;
        }
    }
#ifdef ZEFTRAN_HAVE_GUI
    return zeftran::runWithDesktop(argc, argv, args);
#else
    zeftran::ConsoleFrontend frontend;
    return zeftran::runApplication(args, frontend);
#endif
}
