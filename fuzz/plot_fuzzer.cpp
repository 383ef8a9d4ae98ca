// Fuzz target: the plot over arbitrary bytes read as an APT file, with the
// page size, the views, the detail and the tick interval chosen from the
// input. A scene that is built must place every point, circle and mark at
// finite coordinates, and its SVG must be one whole document; now and then
// the scene is painted as the PNG would be (offscreen).
#include <cmath>
#include <cstdlib>
#include <string>

#include <QGuiApplication>
#include <QImage>

#include "FuzzInput.h"
#include "plot/PlotOutput.h"
#include "plot/PlotScene.h"

namespace {

bool finite(zeftran::plot::P2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "plot_fuzzer";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = (setenv("QT_QPA_PLATFORM", "offscreen", 0), new QGuiApplication(argc, argv));
    return *app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zeftran;
    constexpr const char* kTarget = "plot_fuzzer";
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::Choices choose(fuzz::inputHash(data, size));
    static constexpr int kWidths[] = {200, 201, 640, 1600};
    static constexpr int kHeights[] = {150, 151, 480, 1200};
    plot::PlotOptions options;
    options.width = kWidths[choose.take(4)];
    options.height = kHeights[choose.take(4)];
    options.view = static_cast<plot::ViewMode>(choose.take(3));
    options.fullDetail = choose.take(4) == 0;
    static constexpr int kEvery[] = {-1, 0, 1, 7};
    options.axisEvery = kEvery[choose.take(4)];
    const bool paint = choose.take(16) == 0;

    plot::PlotScene scene;
    std::string error;
    if (!plot::buildScene(plot::PlotInput::text(text, "fuzz.apt"), options, scene, error)) return 0;
    for (const plot::View& v : scene.views)
        for (const plot::Layer& l : v.layers) {
            for (const plot::P2& p : l.points)
                if (!finite(p)) fuzz::propertyFailed(kTarget, "a layer holds a point that is not finite", l.id);
            for (const plot::Circle& c : l.circles)
                if (!finite(c.centre) || !std::isfinite(c.radius))
                    fuzz::propertyFailed(kTarget, "a layer holds a circle that is not finite", l.id);
        }
    auto checkDecor = [&](const std::vector<plot::Decor>& decor) {
        for (const plot::Decor& d : decor)
            if (!finite(d.a) || !finite(d.b)) fuzz::propertyFailed(kTarget, "a mark is placed at no finite point", d.group);
    };
    checkDecor(scene.decor);
    for (const plot::View& v : scene.views) checkDecor(v.decor);
    const std::string svg = plot::renderSvg(scene);
    if (!svg.ends_with("</svg>\n")) fuzz::propertyFailed(kTarget, "the SVG is not one whole document");
    if (paint) {
        application();
        const QImage image = plot::renderImage(scene);
        if (image.width() != scene.width || image.height() != scene.height)
            fuzz::propertyFailed(kTarget, "the image is not of the page's size");
    }
    return 0;
}
