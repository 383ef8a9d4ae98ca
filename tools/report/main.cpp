// zeftran-report: machining time, travel, extents, tools and checks of an APT
// or INC toolpath.
#include <cstdio>
#include <string>
#include <vector>

#include "ReportCommand.h"

int main(int argc, char** argv) {
    using namespace zeftran::report;
    ReportCommand command = parseReportArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (command.help) {
        std::fputs(reportUsage(), stdout);
        return kReportOk;
    }
    if (command.version) {
        std::printf("zeftran-report %s\n", ZEFTRAN_VERSION);
        return kReportOk;
    }
    if (!command.error.empty()) {
        std::fprintf(stderr, "zeftran-report: %s\n%s", command.error.c_str(), reportUsage());
        return kReportUsage;
    }
    zeftran::files::InterruptCleanup cleanup;  // a signal leaves no temporary output file behind
    return runReport(command, stdout, stderr);
}
