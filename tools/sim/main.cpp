// zeftran-sim: the cutting simulation of an APT or INC toolpath.
#include <QGuiApplication>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SimCommand.h"
#include "SimPicture.h"

namespace {

// Lets only critical and fatal Qt messages through to stderr; debug, info and warning messages are
// dropped.
void qtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "zeftran-sim: %s\n", message.toLocal8Bit().constData());
}

// Stays null until the first picture is asked for, so a run without one never starts Qt.
std::unique_ptr<QGuiApplication> app;

bool picture(const zeftran::sim::Simulator& sim, const std::string& path, zeftran::files::InPlace inPlace,
             std::string& error) {
    // Painting text needs a GUI application; no window is ever shown.
    if (!app) {
        // A platform already set in the environment wins; the variable must be in place before the
        // application is constructed, which reads it.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(qtMessages);
        // Static because QGuiApplication keeps referring to argc and argv for as long as it lives.
        static int qtArgc = 1;
        static char name[] = "zeftran-sim";
        static char* qtArgv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(qtArgc, qtArgv);
    }
    return zeftran::sim::writeSimPicture(sim, path, inPlace, error);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zeftran::sim;
    SimCommand command = parseSimArguments(std::vector<std::string>(argv + 1, argv + argc));
    // Help is tested before version, and both before the error, so help alongside a bad argument
    // still returns kSimOk.
    if (command.help) {
        std::fputs(simUsage(), stdout);
        return kSimOk;
    }
    if (command.version) {
        std::printf("zeftran-sim %s\n", ZEFTRAN_VERSION);
        return kSimOk;
    }
    if (!command.error.empty()) {
        std::fprintf(stderr, "zeftran-sim: %s\n%s", command.error.c_str(), simUsage());
        return kSimUsage;
    }
    zeftran::files::InterruptCleanup cleanup;  // a signal leaves no temporary output file behind
    int status = runSim(std::move(command), stdout, stderr, picture);
    // Destroys the application while main still runs, not during static destruction; does nothing
    // if no picture was drawn.
    app.reset();
    return status;
}
