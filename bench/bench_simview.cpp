// Benchmark of the viewer's simulation mode on the 3-axis test program at
// the default resolution, beside zeftran-sim on the same file and stock: the
// time to the first picture of the whole machined stock, the frames while
// the view turns, and a step back of one statement from several places.
// Needs a display with OpenGL (run it under Xvfb: Mesa's software renderer).
//   zeftran-bench-simview SIM_EXE WORK_DIR
//   zeftran-bench-simview --write FILE      (only writes the test program)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QSlider>

#include "ChildRun.h"
#include "PocketDomeApt.h"
#include "simview/SimulationMode.h"
#include "view/ViewerWindow.h"

using namespace zeftran;

namespace {

// Runs the Qt event loop in slices of about 5 ms until done() holds or `ms` have passed, ten
// minutes by default. The conditions are flags set by signal handlers, so events must keep being
// processed here. The last done() decides the result, so a flag set in the final slice still
// counts.
template <class Done>
bool waitFor(Done done, int ms = 600000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Takes a copy, so the caller's order survives the sort. For an even count it is the upper of the
// two middle values: of 40 frames, the 21st smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

// Runs zeftran-sim to its end first, then the viewer in this process, so the two do not compete
// for the machine. The targets are only printed: missing one leaves the exit status at 0, while a
// failed run, a timeout or a display without OpenGL gives 1.
int main(int argc, char** argv) {
    // Handled before QApplication is made, so writing the program needs no display.
    if (argc == 3 && std::string(argv[1]) == "--write") {
        std::printf("%zu moves\n", bench::writePocketDome(argv[2]));
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: zeftran-bench-simview SIM_EXE WORK_DIR | --write FILE\n");
        return 2;
    }
    const std::string simExe = argv[1];
    const std::filesystem::path dir = argv[2];
    const std::string apt = (dir / "bench_simview_3axis.apt").string();
    const size_t moves = bench::writePocketDome(apt);
    std::printf("3-axis test program: %zu moves, stock 0,0,-30 to 100,80,0, default resolution\n", moves);

    // fork copies unwritten stdio text, and the child's freopen would write it out a second time.
    std::fflush(stdout);
    bench::ChildRun sim = bench::runChild({simExe, apt, "--stock", "0,0,-30,100,80,0", "-q"},
                                          (dir / "bench_simview_sim.txt").string());
    if (!sim.ok) {
        std::fprintf(stderr, "zeftran-bench-simview: zeftran-sim failed (status %d)\n", sim.status);
        return 1;
    }
    std::printf("zeftran-sim                          %8.3f s\n", sim.seconds);

    // Qt gets arguments of its own, so it does not interpret this program's. It keeps references
    // to them, so they must outlive `app`.
    int qargc = 1;
    char name[] = "zeftran-bench-simview";
    char* qargv[] = {name, nullptr};
    QApplication app(qargc, qargv);
    view::ViewerWindow window;
    simview::SimulationMode mode(window);
    window.resize(1200, 800);
    window.show();
    bool loaded = false;
    // Connected before open() so that the signal cannot be missed.
    QObject::connect(&window, &view::ViewerWindow::loaded, [&] { loaded = true; });
    QElapsedTimer clock;
    clock.start();
    view::LoadRequest request;
    request.path = apt;
    window.open(request);
    if (!waitFor([&] { return loaded; })) return 1;
    const double loadSeconds = clock.nsecsElapsed() / 1e9;

    simview::StockSettings settings;
    settings.stock = simview::StockSettings::Stock::Box;
    const double box[6] = {0, 0, -30, 100, 80, 0};
    // The same box as the --stock given to zeftran-sim above; the ratio of the times means
    // something only while the two agree.
    std::copy(box, box + 6, settings.box);
    // `ended` stops the waiting, `ok` tells whether the simulation succeeded; a failure thus
    // returns at once instead of running into the timeout.
    bool ended = false, ok = false;
    QObject::connect(&mode, &simview::SimulationMode::simulated, [&](bool good) {
        ended = true;
        ok = good;
    });
    // Restarted once for both times below: the first picture includes the simulation but not the
    // load. With 2 s for zeftran-sim, a picture after 3 s is printed as 1.50.
    clock.restart();
    mode.simulate(settings);
    mode.setActive(true);
    if (!waitFor([&] { return ended; }) || !ok) return 1;
    const double simulatedSeconds = clock.nsecsElapsed() / 1e9;
    simview::StockView* view = mode.stockView();
    view->repaintNow();
    const double firstPicture = clock.nsecsElapsed() / 1e9;
    if (!view->hasOpenGL()) {
        std::fprintf(stderr, "zeftran-bench-simview: no OpenGL on this display\n");
        return 1;
    }
    const sim::SimResult& r = mode.session()->result;
    std::printf("viewer: load of the file             %8.3f s (not counted below)\n", loadSeconds);
    std::printf("viewer: simulation with replay kept  %8.3f s  (resolution %.3f, %zu kept states, %.0f MB kept)\n",
                simulatedSeconds, r.resolution, mode.session()->replay.keptStates(),
                mode.session()->replay.memoryBytes() / 1048576.0);
    std::printf("viewer: first picture of the stock   %8.3f s  = %.2f x zeftran-sim (target <= 2), %zu triangles\n",
                firstPicture, firstPicture / sim.seconds, view->stockTriangles());

    // Turning the view: each frame drawn and finished by the renderer.
    std::vector<double> frames, gpu;
    // A frame at rest, in full detail.
    view->repaintNow();
    const double rest = view->frameMilliseconds();
    for (int k = 0; k < 40; ++k) {
        QElapsedTimer f;
        f.start();
        view->rotate(0.05, 0.01);
        view->repaintNow();
        // Inside the timed part, so that events posted by the turn count towards the frame.
        QApplication::processEvents();
        frames.push_back(f.nsecsElapsed() / 1e6);
        gpu.push_back(view->frameMilliseconds());
    }
    std::printf("frames while turning (40)            median %6.1f ms, worst %6.1f ms (target <= 50); drawing alone "
                "median %.1f ms; a frame at rest in full detail %.1f ms\n",
                median(frames), *std::max_element(frames.begin(), frames.end()), median(gpu), rest);

    // One statement back from several play positions, with the picture.
    QSlider* slider = window.playSlider();
    const view::ViewModel& m = *window.model();
    std::vector<double> steps;
    for (double at : {1.0, 0.75, 0.5, 0.25, 0.1}) {
        const int target = static_cast<int>(slider->maximum() * at);
        slider->setValue(target);
        // Drawn before the timer starts, so that the jump to this position is not counted as part
        // of the step back.
        view->repaintNow();
        // Uses the slider's own value, which Qt keeps within its range. If the statement there
        // starts at vertex 120, the step goes to 119, the last vertex before it.
        const size_t first = m.statementVertices(static_cast<size_t>(slider->value())).first;
        // Nothing lies before the first statement, and first - 1 would wrap around in size_t.
        if (first == 0) continue;
        QElapsedTimer s;
        s.start();
        slider->setValue(static_cast<int>(first - 1));
        view->repaintNow();
        QApplication::processEvents();
        steps.push_back(s.nsecsElapsed() / 1e6);
        std::printf("step back one statement at %3.0f %%    %8.1f ms\n", at * 100, steps.back());
    }
    std::printf("step back one statement              worst %6.1f ms (target <= 200)\n",
                steps.empty() ? 0.0 : *std::max_element(steps.begin(), steps.end()));
    // The output of zeftran-sim stays in WORK_DIR.
    std::filesystem::remove(apt);
    return 0;
}
