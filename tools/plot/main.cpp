// zeftran-plot: draws an APT cutter-location file as SVG or PNG.
#include <QGuiApplication>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "PlotCommand.h"

namespace {

// Qt's own notes (missing runtime directory and the like) are not the user's
// concern; only its errors are shown.
void qtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "zeftran-plot: %s\n", message.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zeftran::plot;
    PlotCommand command = parsePlotArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (command.help) {
        std::fputs(plotUsage(), stdout);
        return kPlotOk;
    }
    if (command.version) {
        std::printf("zeftran-plot %s\n", ZEFTRAN_VERSION);
        return kPlotOk;
    }
    if (!command.error.empty()) {
        std::fprintf(stderr, "zeftran-plot: %s\n%s", command.error.c_str(), plotUsage());
        return kPlotUsage;
    }
    // A signal while an output is written leaves no temporary file behind.
    zeftran::files::InterruptCleanup cleanup;
    // Painting text needs a GUI application; no window is ever shown.
    std::unique_ptr<QGuiApplication> app;
    for (const PlotOutputFile& out : command.outputs) {
        if (out.format == OutputFormat::Png && !app) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
            qInstallMessageHandler(qtMessages);
            static int qtArgc = 1;
            static char name[] = "zeftran-plot";
            static char* qtArgv[] = {name, nullptr};
            app = std::make_unique<QGuiApplication>(qtArgc, qtArgv);
        }
    }
    return runPlot(command);
}
