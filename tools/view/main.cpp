// zeftran-view: shows an APT file, or an INC file translated in memory with
// zeftran's switches, as an interactive toolpath.
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLocale>
#include <QSlider>
#include <QTimer>

#include "simview/SimulationMode.h"
#include "view/ViewerWindow.h"

namespace {

using namespace zeftran::view;

// What a screenshot shows, from the options after --screenshot.
struct Shot {
    QString file;
    QString preset;    // top, front, side, iso, lathe
    double play = -1;  // the play position as a share of the machining time
    QString measure;   // LINE or LINE,LINE: the points at those statements' ends
    QString section;   // z=LEVEL or view[=DEPTH]
    int colour = -1;   // tool, feed, z, sequence
    bool simulate = false;  // --simulate: the simulation mode with the options below
    zeftran::simview::StockSettings stock;
};

Pick pickAtLine(const ViewModel& m, size_t line) {
    Pick p;
    const size_t v = m.vertexAtLine(line);
    if (v == ViewModel::npos) return p;
    p.vertex = m.statementVertices(v).second;
    const Vertex& x = m.vertices[p.vertex];
    p.point = {x.x, x.y, x.z};
    return p;
}

const std::pair<const char*, ViewPreset> kPresets[] = {{"top", ViewPreset::Top},
                                                       {"front", ViewPreset::Front},
                                                       {"side", ViewPreset::Side},
                                                       {"iso", ViewPreset::Iso},
                                                       {"lathe", ViewPreset::Lathe}};

void arrange(ViewerWindow& window, const Shot& shot) {
    ToolpathView* view = window.view();
    for (const auto& [name, preset] : kPresets)
        if (shot.preset == QLatin1String(name)) view->setPreset(preset);
    if (shot.colour >= 0) window.colourBox()->setCurrentIndex(shot.colour);
    if (shot.section.startsWith(QLatin1String("z=")) || shot.section.startsWith(QLatin1String("view"))) {
        const bool z = shot.section.startsWith(QLatin1String("z="));
        window.sectionBox()->setCurrentIndex(z ? 1 : 2);
        const qsizetype eq = shot.section.indexOf(QLatin1Char('='));
        if (eq > 0) window.sectionLevelBox()->setValue(shot.section.mid(eq + 1).toDouble());
    }
    const ViewModel* m = window.model();
    if (m && !m->vertices.empty() && shot.play >= 0) {
        window.playSlider()->setValue(0);
        window.togglePlay();
        window.advancePlay(m->elapsed.back() * std::min(shot.play, 0.999) - window.playClock());
        window.togglePlay();
    }
    if (m && !shot.measure.isEmpty()) {
        const QStringList lines = shot.measure.split(QLatin1Char(','));
        const Pick a = pickAtLine(*m, lines.value(0).toULongLong());
        const Pick b = lines.size() > 1 ? pickAtLine(*m, lines.value(1).toULongLong()) : Pick();
        view->setMeasure(a, b);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(QLocale().language() == QLocale::English
                           ? "usage: zeftran-view [part.apt | part.inc [zeftran's switches]]\n"
                           : "käyttö: zeftran-view [osa.apt | osa.inc [zeftranin valitsimet]]\n",
                       stdout);
            return 0;
        }
    // Large blocks freed by the loading threads go back to the system at once
    // rather than staying in the threads' heaps.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    QApplication app(argc, argv);
    installViewerTranslation(app, QLocale());
    zeftran::simview::installSimulationTranslation(app, QLocale());
    // What Qt left of the command line. --screenshot FILE saves the window
    // once loaded, then quits; --preset, --play, --measure, --section and
    // --colour arrange it first; --simulate shows the simulation mode, with
    // --sim-stock, --sim-resolution, --sim-tools, --sim-part and
    // --sim-tolerance as its options.
    std::vector<std::string> args;
    Shot shot;
    const QStringList qtArgs = QCoreApplication::arguments();
    for (qsizetype i = 1; i < qtArgs.size(); ++i) {
        const QString& a = qtArgs[i];
        const bool hasValue = i + 1 < qtArgs.size();
        if (a == QLatin1String("--screenshot") && hasValue) {
            shot.file = qtArgs[++i];
        } else if (a == QLatin1String("--preset") && hasValue) {
            shot.preset = qtArgs[++i];
        } else if (a == QLatin1String("--play") && hasValue) {
            shot.play = qtArgs[++i].toDouble();
        } else if (a == QLatin1String("--measure") && hasValue) {
            shot.measure = qtArgs[++i];
        } else if (a == QLatin1String("--section") && hasValue) {
            shot.section = qtArgs[++i];
        } else if (a == QLatin1String("--simulate")) {
            shot.simulate = true;
        } else if (a == QLatin1String("--sim-stock") && hasValue) {
            const QStringList v = qtArgs[++i].split(QLatin1Char(','));
            if (v.size() == 6) {
                shot.stock.stock = zeftran::simview::StockSettings::Stock::Box;
                for (int k = 0; k < 6; ++k) shot.stock.box[k] = v[k].toDouble();
            }
        } else if (a == QLatin1String("--sim-resolution") && hasValue) {
            shot.stock.resolution = qtArgs[++i].toDouble();
        } else if (a == QLatin1String("--sim-tools") && hasValue) {
            shot.stock.toolsFile = qtArgs[++i];
        } else if (a == QLatin1String("--sim-part") && hasValue) {
            shot.stock.partFile = qtArgs[++i];
        } else if (a == QLatin1String("--sim-tolerance") && hasValue) {
            shot.stock.tolerance = qtArgs[++i].toDouble();
        } else if (a == QLatin1String("--colour") && hasValue) {
            shot.colour = QStringList{"tool", "feed", "z", "sequence"}.indexOf(qtArgs[++i]);
        } else {
            args.push_back(QFile::encodeName(a).toStdString());
        }
    }
    QApplication::setWindowIcon(viewerIcon());
    ViewerWindow window;
    auto* simulation = new zeftran::simview::SimulationMode(window);  // owned by the window
    window.show();
    int status = 0;
    auto save = [&] {
        if (shot.file.isEmpty()) return;
        // A moment for the window manager to settle the frame.
        QTimer::singleShot(300, &app, [&] {
            if (!window.grab().save(shot.file)) status = 1;
            app.quit();
        });
    };
    QObject::connect(&window, &ViewerWindow::loaded, &app, [&] {
        arrange(window, shot);
        if (!shot.simulate) {
            save();
            return;
        }
        simulation->simulate(shot.stock);
        simulation->setActive(true);
    });
    QObject::connect(simulation, &zeftran::simview::SimulationMode::simulated, &app, [&](bool ok) {
        if (!ok) status = 1;
        for (const auto& [name, preset] : kPresets)
            if (shot.preset == QLatin1String(name)) simulation->stockView()->setPreset(preset);
        save();
    });
    if (!args.empty()) window.open(parseViewerArguments(args));
    const int result = app.exec();
    return status ? status : result;
}
