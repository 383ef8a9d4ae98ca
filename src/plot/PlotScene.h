// The picture of a toolpath, independent of the output format: four views
// (top, front, side, isometric), or one Z–X view of a lathe program, laid out
// on a page with a legend, each view a set of layers of thinned polylines and
// circles in page pixels. Built in two passes over the APT file (extents and
// the report, then drawing), so memory stays bounded by the page, not by the
// file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/ToolColours.h"
#include "toolpath/AptReader.h"
#include "toolpath/Toolpath.h"
#include "report/ToolpathReport.h"

namespace zeftran::plot {

enum class ViewMode { Auto, Mill, Lathe };

struct PlotOptions {
    int width = 1600, height = 1200;  // page in pixels (SVG user units)
    bool fullDetail = false;          // every point, no thinning
    // Tool-axis tick every N-th point that carries an axis; 0 none; below 0
    // chosen from the file, about kAutoTicks ticks in all.
    int axisEvery = -1;
    double tolerance = 0.5;           // thinning tolerance in pixels
    std::string title;                // default: the input's file name
    ViewMode view = ViewMode::Auto;   // Auto: lathe for TURRET/THRDSQ programs in XZ
    report::ReportOptions report;     // for the times in the legend
};

constexpr int kAutoTicks = 500;
constexpr double kMaxArrows = 300.0;  // direction arrows per view at most

struct P2 {
    float x = 0.0f, y = 0.0f;
};
inline bool operator==(P2 a, P2 b) { return a.x == b.x && a.y == b.y; }

struct Circle {
    P2 centre;
    float radius = 0.0f;
};

enum class LayerKind : uint8_t { Rapid, Feed, Holes, Axes, Arrows };

struct Layer {
    LayerKind kind = LayerKind::Feed;
    int tool = -1;       // Feed and Holes: index into the tools of the summary
    std::string id;      // unique in the page: "top-rapid", "front-feed-2", ...
    std::string cls;     // "rapid", "feed tool-2", "holes tool-2", "axes", "arrows"
    uint32_t colour = 0; // 0xRRGGBB
    float width = 1.0f;
    bool dashed = false;
    std::vector<P2> points;
    std::vector<uint32_t> runs;  // first point of each polyline
    std::vector<Circle> circles;

    size_t runEnd(size_t i) const { return i + 1 < runs.size() ? runs[i + 1] : points.size(); }
};

// Frames, texts and marks around the paths.
struct Decor {
    enum class Type : uint8_t { Rect, Line, Text, Circle } type = Type::Line;
    std::string group;       // SVG group the item belongs to
    P2 a, b;                 // Rect: corner and size; Line: ends; Text: baseline point;
                             // Circle: centre and (radius, 0)
    uint32_t stroke = 0x000000;
    bool filled = false;
    uint32_t fill = 0xffffff;
    float width = 1.0f;
    bool dashed = false;
    std::string text;
    float size = 12.0f;      // Text: pixel size
    int anchor = 0;          // Text: 0 start, 1 middle, 2 end
    bool bold = false;
};

struct View {
    std::string name;        // "top", "front", "side", "iso"
    P2 clipOrigin, clipSize; // the area the paths are drawn in
    // Projection: page x = offX + scale·(p·ex), page y = offY − scale·(p·ey).
    apt::Vec3 ex, ey;
    double scale = 1.0, offX = 0.0, offY = 0.0;
    P2 project(apt::Vec3 p) const {
        return {static_cast<float>(offX + scale * apt::dot(p, ex)),
                static_cast<float>(offY - scale * apt::dot(p, ey))};
    }
    std::vector<Decor> decor;
    std::vector<Layer> layers;
};

struct PlotStats {
    size_t inputPoints = 0;  // vertices before thinning, all views
    size_t drawnPoints = 0;  // vertices kept, all views
    size_t holesIn = 0, holesDrawn = 0;
    size_t arrows = 0;
};

struct PlotScene {
    int width = 0, height = 0;
    std::string title;
    bool fullDetail = false;
    std::vector<View> views;
    std::vector<Decor> decor;  // title, legend, scale bar
    apt::ToolpathSummary summary;
    report::ToolpathReport report;  // times per tool and in total
    bool lathe = false;             // the one lathe view
    bool hasEnds = false;           // start and end: first and last position
    apt::Vec3 start, end;
    double scale = 0.0;        // pixels per model unit in the top, front and side views
    int axisEvery = 0;         // the tick interval used
    PlotStats stats;
};

// Where the APT text comes from; opened once per pass.
struct PlotInput {
    std::string name;
    std::function<std::unique_ptr<apt::ByteSource>(std::string& error)> open;

    static PlotInput file(const std::string& path);
    // The text must outlive the input.
    static PlotInput text(std::string_view text, std::string name);
};

// Reads the input twice and lays out the picture. False with a message
// ("name:line: ...") when the input cannot be opened or read.
bool buildScene(const PlotInput& input, const PlotOptions& options, PlotScene& scene,
                std::string& error);

using drawing::kDistinctTools;
using drawing::kRapidColour;
using drawing::toolColour;

// Numbers for texts and SVG, independent of the C locale.
void appendNumber(std::string& out, double value, int decimals);
std::string formatNumber(double value, int decimals);

}  // namespace zeftran::plot
