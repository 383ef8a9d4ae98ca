// Benchmark of the viewer on a large INC file: the time of translating it to
// a file as zeftran does, the time of loading it into the viewer (translation
// in memory, model, compressed text), the peak memory, and the time of each
// frame while the view turns (thinning and drawing, software rendering).
//   zeftran-bench-view FILE.inc [FRAMES]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QImage>

#include "context/Services.h"
#include "engine/Translator.h"
#include "view/Loader.h"
#include "view/ToolpathView.h"

using namespace zeftran;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double peakMegabytes() {
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

struct QuietMessages : MessageSink {
    void showMessage(int, std::string_view, std::string_view) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zeftran-bench-view FILE.inc [FRAMES]\n");
        return 2;
    }
    const std::string path = argv[1];
    const int frames = argc > 2 ? std::atoi(argv[2]) : 20;
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Large blocks freed by the loading threads go back to the system at once
    // rather than staying in the threads' heaps.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    QApplication app(argc, argv);

    // Translating as zeftran does, to a file that is thrown away.
    TranslatorOptions options;
    options.inputPath = path;
    options.outputPath = path + ".bench.apt";
    ModalState modal;
    NullProgress progress;
    QuietMessages messages;
    auto t0 = Clock::now();
    RunResult run = translate(options, modal, progress, messages);
    const double translateSeconds = seconds(t0);
    std::remove(options.outputPath.c_str());
    if (run.result != 0) {
        std::fprintf(stderr, "zeftran-bench-view: %s does not translate\n", path.c_str());
        return 1;
    }
    const double afterTranslate = peakMegabytes();

    view::LoadRequest request;
    request.path = path;
    request.inc = true;
    request.options = options;
    std::atomic<bool> cancel{false};
    t0 = Clock::now();
    view::Loaded loaded = view::load(request, {}, cancel);
    const double loadSeconds = seconds(t0);
    if (!loaded.error.empty()) {
        std::fprintf(stderr, "zeftran-bench-view: %s\n", loaded.error.c_str());
        return 1;
    }
    const double afterLoad = peakMegabytes();

    view::ToolpathView view;
    view.resize(1200, 800);
    view.setModel(loaded.model.get());
    view.setAxesVisible(true);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    t0 = Clock::now();
    view.render(&image);
    const double firstFrame = seconds(t0) * 1000.0;
    // Frames while the view turns: the whole path (as once it rests), and
    // the reduced path drawn while the mouse moves.
    struct Frames {
        std::vector<double> times, draws;
        size_t pieces = 0;
    };
    auto turn = [&](bool interactive) {
        Frames f;
        view.setInteractive(interactive);
        for (int i = 0; i < frames; ++i) {
            view.rotate(0.03, 0.01);
            t0 = Clock::now();
            view.render(&image);
            f.times.push_back(seconds(t0) * 1000.0);
            f.draws.push_back(view.stats().drawMilliseconds);
            f.pieces = std::max(f.pieces, view.stats().drawnPieces);
        }
        std::sort(f.times.begin(), f.times.end());
        return f;
    };
    const Frames full = turn(false);
    const Frames moving = turn(true);

    const double mb = static_cast<double>(loaded.text->size()) / 1e6;
    std::printf("input %s: %zu vertices, %.1f MB of APT in %zu lines, kept in %.1f MB\n", path.c_str(),
                loaded.model->vertices.size(), mb, loaded.text->lineCount(),
                static_cast<double>(loaded.text->compressedSize()) / 1e6);
    std::printf("translate to a file: %.2f s (peak memory %.0f MB)\n", translateSeconds, afterTranslate);
    std::printf("viewer load:         %.2f s = %.2f x translating (target <= 3)\n", loadSeconds,
                loadSeconds / translateSeconds);
    std::printf("peak memory:         %.0f MB after load, %.0f MB after drawing (target <= 500)\n", afterLoad,
                peakMegabytes());
    std::printf("first frame %.0f ms (1200x800)\n", firstFrame);
    for (const auto& [name, f] : {std::pair{"whole path", &full}, std::pair{"while turning", &moving}})
        if (!f->times.empty())
            std::printf("frames, %-13s median %.1f ms, worst %.1f ms, %zu pieces drawn (target <= 50)\n",
                        name, f->times[f->times.size() / 2], f->times.back(), f->pieces);
    return 0;
}
