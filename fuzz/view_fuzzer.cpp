// Fuzz target: the viewer's loading and drawing over arbitrary bytes read as
// an APT file, on Qt's offscreen platform. The view's size, preset, turn,
// zoom, pan, play position and the reduced drawing while it moves are chosen
// from the input. The drawing writes only into its buffers (under the
// sanitizers every write out of them is a crash); the pieces drawn are never
// more than the vertices, and the picture is of the view's size.
#include <atomic>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include "FuzzInput.h"
#include "view/Loader.h"
#include "view/ToolpathView.h"

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "view_fuzzer";
    static char* argv[] = {name, nullptr};
    static QApplication* app = (setenv("QT_QPA_PLATFORM", "offscreen", 0), new QApplication(argc, argv));
    return *app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zeftran;
    constexpr const char* kTarget = "view_fuzzer";
    application();
    fuzz::Choices choose(fuzz::inputHash(data, size));

    // The loader reads a file: the input as one in memory.
    const int fd = ::memfd_create("view_fuzzer.apt", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) fuzz::propertyFailed(kTarget, "no memory file");
    view::LoadRequest request;
    request.path = "/proc/self/fd/" + std::to_string(fd);
    const std::atomic<bool> cancel{false};
    view::Loaded loaded = view::load(request, [](double) {}, cancel);
    ::close(fd);
    if (!loaded.model) return 0;

    view::ToolpathView widget;
    widget.setModel(loaded.model.get());
    static constexpr int kSides[] = {1, 3, 64, 333};
    widget.resize(kSides[choose.take(4)], kSides[choose.take(4)]);
    widget.setPreset(static_cast<view::ViewPreset>(choose.take(5)));
    widget.setAxesVisible(choose.take(2) != 0);
    widget.setRapidsVisible(choose.take(4) != 0);
    static constexpr double kTurns[] = {0.0, 0.3, -1.7, 3.1415926535, 1e-9};
    widget.rotate(kTurns[choose.take(5)], kTurns[choose.take(5)]);
    static constexpr double kZooms[] = {1.0, 1e-6, 37.0, 1e12};
    widget.zoom(kZooms[choose.take(4)], QPointF(choose.take(400), choose.take(400)));
    widget.pan(QPointF(static_cast<double>(choose.take(3)) * 1e6 - 1e6, choose.take(100)));
    const size_t vertices = loaded.model->vertices.size();
    if (choose.take(3) == 0 && vertices > 0) widget.setPlayPosition(choose.take(1000) % vertices);
    widget.setInteractive(choose.take(3) == 0);

    const QImage picture = widget.grab().toImage();
    if (picture.width() != widget.width() || picture.height() != widget.height())
        fuzz::propertyFailed(kTarget, "the picture is not of the view's size");
    if (widget.stats().drawnPieces > vertices) fuzz::propertyFailed(kTarget, "more pieces drawn than vertices");
    return 0;
}
