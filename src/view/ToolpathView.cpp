// Camera, thinning, drawing and picking of the toolpath view.
#include "view/ToolpathView.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <numbers>
#include <thread>

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include "drawing/ToolColours.h"

namespace zeftran::view {

namespace {

using apt::Vec3;

// Components of the Iso view's unit vectors: ex_ = (kS2, kS2, 0) has length 1/2 + 1/2 = 1, and ey_
// = (-kS6, kS6, 2 kS6) has 1/6 + 1/6 + 4/6 = 1; their dot product is 0.
const double kS2 = 1.0 / std::sqrt(2.0);
const double kS6 = 1.0 / std::sqrt(6.0);

constexpr double kPickDistance = 6.0;   // pixels
constexpr double kTickLength = 24.0;    // pixels of a tool-axis tick
// Axis ticks aimed at for a whole path. setModel divides the number of vertices with an axis by it
// to get axisEvery_.
constexpr size_t kAutoTicks = 400;
constexpr size_t kSliceMin = 1u << 16;  // vertices worth a thread of their own
constexpr size_t kCoarse = 1u << 19;    // about the vertices drawn while the view moves
constexpr int kSettleMs = 200;          // rest after which the whole path is drawn
// A feed scale has one entry more in the palette, because bucket 0 is kept for vertices without a
// feed.
constexpr size_t kBuckets = 10;         // colours of a feed, Z or sequence scale
constexpr double kGridPixels = 70.0;    // least spacing of grid lines
constexpr double kCutterLength = 3.0;   // of the drawn cutter, in diameters

// A round step of 1, 2 or 5 times a power of ten, at least `least`.
double roundStep(double least) {
    // Zero, negative, infinite and NaN input gives 0, which drawGrid and drawScaleBar take as
    // nothing to draw. Otherwise 35 gives p = 10, and the first multiple that reaches it is 5 * 10
    // = 50. The 1e-9 tolerance keeps a value a rounding error above 20 from jumping to 50.
    if (!(least > 0.0) || !std::isfinite(least)) return 0.0;
    const double p = std::pow(10.0, std::floor(std::log10(least)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= least * (1.0 - 1e-9)) return m * p;
    // Reached only when rounding in log10 or pow has left p a little too small.
    return 10.0 * p;
}

// Blue through green to red, for a scale of buckets.
QColor rampColour(size_t bucket, size_t buckets) {
    // The lowest bucket gets hue 0.66 (blue) and the highest hue 0 (red). A single bucket is blue,
    // and the test keeps the division from being by zero.
    const double t = buckets > 1 ? static_cast<double>(bucket) / static_cast<double>(buckets - 1) : 0.0;
    return QColor::fromHsvF(static_cast<float>((1.0 - t) * 0.66), 0.9f, 0.85f);
}

// Writes v with just the decimals that a multiple of the step needs: 20 gives none, 0.05 gives
// ceil(1.30) = 2. The 1e-9 keeps 0.1, whose logarithm may come out a hair off, at one decimal. The
// step must be positive, so both callers leave before this when roundStep gave 0.
QString decimals(double v, double step) {
    const int d = step >= 1.0 ? 0 : std::min(6, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    return QString::number(v, 'f', d);
}

// Takes the colour as 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0. The top byte is
// ignored.
QColor rgb(uint32_t c) { return QColor((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff); }

// A vector of no length comes back unchanged instead of being divided by zero, so the result is
// not certain to have length 1.
Vec3 unit(Vec3 a) {
    double l = apt::length(a);
    return l > 0.0 ? (1.0 / l) * a : a;
}

// Projects p on the line through a and b and holds the foot within the segment. For a = (0, 0), b
// = (10, 0), p = (13, 4), t is 1.3, held to 1, and the distance is hypot(3, 4) = 5. When a and b
// coincide, t is 0 and the distance is that to a.
double distanceToSegment(QPointF p, QPointF a, QPointF b) {
    const double vx = b.x() - a.x(), vy = b.y() - a.y();
    const double wx = p.x() - a.x(), wy = p.y() - a.y();
    const double l2 = vx * vx + vy * vy;
    double t = l2 > 0.0 ? (wx * vx + wy * vy) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(wx - t * vx, wy - t * vy);
}

}  // namespace

ToolpathView::ToolpathView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(200, 150);
    // Qt does not clear the widget before painting, so paintEvent has to cover all of rect()
    // itself on every path through it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    // Each drag step and wheel turn starts this timer anew, so it fires only once the view has
    // rested for kSettleMs. It then ends the interactive state, and the whole path is drawn at
    // full resolution.
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(kSettleMs);
    connect(settle_, &QTimer::timeout, this, [this] { setInteractive(false); });
}

// Only a model with a coarse list looks different while it moves, so without one the image at hand
// stays good and nothing is redrawn.
void ToolpathView::setInteractive(bool on) {
    if (interactive_ == on) return;
    interactive_ = on;
    if (!coarse_.empty()) changed();
}

QSize ToolpathView::imageSize() const {
    // Half the resolution while a large path moves.
    const int f = (interactive_ || playing_) && !coarse_.empty() ? 2 : 1;
    // Halves are rounded down, so a width of 801 gives 400. The drawing code therefore works its
    // scale out from the real widths (400 / 801) rather than taking 0.5. A side never falls below
    // one pixel.
    return {std::max(1, width() / f), std::max(1, height() / f)};
}

void ToolpathView::setPlaying(bool on) {
    if (playing_ == on) return;
    playing_ = on;
    if (!coarse_.empty()) changed();
}

// Fills coarse_ and coarseIndex_ side by side: entry j of the one is the vertex whose number in
// the model is entry j of the other. The numbers rise, which the binary search in draw needs. Both
// stay empty for a small model, and an empty coarse_ is what tells the other methods that there is
// no reduced drawing.
void ToolpathView::buildCoarse() {
    coarse_.clear();
    coarseIndex_.clear();
    if (!model_ || model_->vertices.size() <= kCoarse) return;
    const auto& vs = model_->vertices;
    const size_t n = vs.size();
    // n divided by half of kCoarse, rounded up: 1,000,000 vertices give k = 4, so about 250,000
    // are taken by the step. The other half of the room is for the vertices kept for a reason of
    // their own; if there are more of them, the list grows past it.
    const size_t k = (n + kCoarse / 2 - 1) / (kCoarse / 2);
    // Breaks in the path, holes, threads and tool changes are kept, so that nothing is
    // joined that is apart; between them every k-th vertex, each piece drawn
    // as rapid or feed by the vertex that ends it.
    auto apart = [](const Vertex& a, const Vertex& b) { return a.tool != b.tool || !b.joined(); };
    coarse_.reserve(kCoarse);
    for (size_t i = 0; i < n; ++i) {
        // The order of the tests matters: i + 1 == n comes before the look at vs[i + 1] and so
        // keeps it within the list. Both sides of a break are kept, the vertex before it through
        // apart and the one after it through joined().
        const bool keep = i % k == 0 || i + 1 == n || !vs[i].joined() || vs[i].hole() || vs[i].thread() ||
                          apart(vs[i], vs[i + 1]) ||
                          (i > 0 && vs[i].tool != vs[i - 1].tool);
        if (keep) {
            coarse_.push_back(vs[i]);
            coarseIndex_.push_back(static_cast<uint32_t>(i));
        }
    }
    coarse_.shrink_to_fit();
    coarseIndex_.shrink_to_fit();
}

// Takes a new model, or null for none. Only the pointer is kept, so the model must live as long as
// it is shown. What was set for the previous model goes first; then the colours and feed buckets
// are worked out, then the palette from them, then the coarse list, and last the preset, which
// fits the view and asks for the drawing.
void ToolpathView::setModel(const ViewModel* model) {
    model_ = model;
    selected_ = ViewModel::npos;
    playPosition_ = ViewModel::npos;
    const size_t tools = model ? model->tools.size() : 0;
    toolVisible_.assign(tools, 1);
    toolColours_.clear();
    for (size_t t = 0; t < tools; ++t) toolColours_.push_back(rgb(drawing::toolColour(static_cast<int>(t))));
    size_t axisPoints = 0;
    if (model)
        for (const Vertex& v : model->vertices) axisPoints += v.hasAxis() ? 1 : 0;
    // 10,000 vertices with an axis give 25, a tick at every 25th. With fewer than 400 the division
    // gives 0, which is raised to 1 so that each gets its tick.
    axisEvery_ = std::max<size_t>(1, axisPoints / kAutoTicks);
    measureA_ = measureB_ = Pick();
    if (model && !model->totals.bounds.empty()) {
        zLow_ = model->totals.bounds.min.z;
        zHigh_ = model->totals.bounds.max.z;
    }
    // At least 1, because colourIndex divides by it.
    lastLine_ = model && !model->vertices.empty() ? std::max<uint32_t>(1, model->vertices.back().line) : 1;
    // Feeds in order of size, shared out over the buckets by rank.
    feedBucket_.assign(model ? model->feeds.size() : 1, 0);
    // Entry 0 of the feeds means that no feed was given, so it is left out of the sorting and
    // stays in bucket 0.
    if (model && model->feeds.size() > 1) {
        std::vector<size_t> order(model->feeds.size() - 1);
        for (size_t i = 0; i < order.size(); ++i) order[i] = i + 1;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return model->feeds[a] < model->feeds[b]; });
        const size_t buckets = std::min(kBuckets, order.size());
        // Ranks are spread evenly whatever the feeds' values. With 25 feeds in 10 buckets, ranks 0
        // to 2 go to bucket 1, rank 3 to 1 + 30 / 25 = 2 and rank 24 to 1 + 240 / 25 = 10. With no
        // more feeds than buckets, each has a bucket of its own.
        for (size_t r = 0; r < order.size(); ++r)
            feedBucket_[order[r]] = static_cast<uint16_t>(1 + r * buckets / order.size());
    }
    buildPalette();
    // Set directly, because setInteractive would go by the coarse list of the previous model.
    interactive_ = false;
    buildCoarse();
    setPreset(model && model->lathe ? ViewPreset::Lathe : ViewPreset::Iso);
}

// ex_ is the model direction that runs right on the screen and ey_ the one that runs up. They must
// be unit vectors at right angles; their cross product then points at the viewer, as for Top,
// where X cross Y gives +Z and the path is seen from above.
void ToolpathView::setPreset(ViewPreset preset) {
    switch (preset) {
    case ViewPreset::Top: ex_ = {1, 0, 0}, ey_ = {0, 1, 0}; break;
    case ViewPreset::Front: ex_ = {1, 0, 0}, ey_ = {0, 0, 1}; break;
    case ViewPreset::Side: ex_ = {0, 1, 0}, ey_ = {0, 0, 1}; break;
    case ViewPreset::Iso: ex_ = {kS2, kS2, 0}, ey_ = {-kS6, kS6, 2 * kS6}; break;
    // The spindle axis Z across, the radius X upwards.
    case ViewPreset::Lathe: ex_ = {0, 0, 1}, ey_ = {1, 0, 0}; break;
    }
    fitAll();
}

// Turns on autoFit_, so that resizeEvent fits the view again until the user rotates, zooms or
// pans. An overlay widens the extents only when both it and the model have some.
void ToolpathView::fitAll() {
    autoFit_ = true;
    const double w = std::max(1, width()), h = std::max(1, height());
    apt::Bounds3 b = model_ ? model_->totals.bounds : apt::Bounds3();
    if (overlay_ && !overlay_->totals.bounds.empty() && !b.empty()) {
        b.add(overlay_->totals.bounds.min);
        b.add(overlay_->totals.bounds.max);
    }
    if (b.empty()) {
        scale_ = 1.0;
        ox_ = w / 2, oy_ = h / 2;
        changed();
        return;
    }
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    // The bits of c choose the corner of the extents: 5 is binary 101, so it takes the largest X,
    // the smallest Y and the largest Z. All eight are needed, since after a rotation any of them
    // may be the outermost on the screen.
    for (int c = 0; c < 8; ++c) {
        const Vec3 p{c & 1 ? b.max.x : b.min.x, c & 2 ? b.max.y : b.min.y, c & 4 ? b.max.z : b.min.z};
        const double sx = apt::dot(p, ex_), sy = apt::dot(p, ey_);
        x0 = std::min(x0, sx), x1 = std::max(x1, sx);
        y0 = std::min(y0, sy), y1 = std::max(y1, sy);
    }
    const double margin = 20.0;
    // Extents flat in one screen direction give infinity here, so the other direction decides the
    // scale. When both are flat, as for a single point, the scale falls back to 1.
    const double sx = (x1 - x0) > 0 ? (w - 2 * margin) / (x1 - x0) : INFINITY;
    const double sy = (y1 - y0) > 0 ? (h - 2 * margin) / (y1 - y0) : INFINITY;
    scale_ = std::min(sx, sy);
    if (!std::isfinite(scale_) || scale_ <= 0) scale_ = 1.0;
    // Puts the middle of the extents in the middle of the widget. With a width of 440 and extents
    // from 0 to 100 across, the scale is 400 / 100 = 4 and ox_ is 220 - 4 * 50 = 20, the margin.
    // The sign is the other way for oy_, because screen rows run downwards.
    ox_ = w / 2 - scale_ * (x0 + x1) / 2;
    oy_ = h / 2 + scale_ * (y0 + y1) / 2;
    changed();
}

// Turns the view about the middle of the model's extents. That point's place on the screen is
// noted before the turn and the offset corrected after it; otherwise the model would swing about
// its origin, which may lie far outside the picture.
void ToolpathView::rotate(double aboutUp, double aboutRight) {
    Vec3 pivot{0, 0, 0};
    if (model_ && !model_->totals.bounds.empty())
        pivot = 0.5 * (model_->totals.bounds.min + model_->totals.bounds.max);
    const QPointF before = toScreen(pivot.x, pivot.y, pivot.z);
    Vec3 ez = apt::cross(ex_, ey_);
    // About the screen's up axis: right and depth turn.
    const double cu = std::cos(aboutUp), su = std::sin(aboutUp);
    // The new right vector goes into a local, because the next line still needs the old ex_ for
    // the depth vector. The turn about the right axis then uses the depth already turned.
    Vec3 ex = cu * ex_ - su * ez;
    ez = su * ex_ + cu * ez;
    // About the screen's right axis: up and depth turn.
    const double cr = std::cos(aboutRight), sr = std::sin(aboutRight);
    Vec3 ey = cr * ey_ + sr * ez;
    ex_ = unit(ex);
    // Kept orthonormal against rounding.
    ey_ = unit(ey - apt::dot(ey, ex_) * ex_);
    const QPointF after = toScreen(pivot.x, pivot.y, pivot.z);
    ox_ += before.x() - after.x();
    oy_ += before.y() - after.y();
    autoFit_ = false;
    changed();
}

// Keeps the model point under `at` where it is. With at.x = 100, ox_ = 40 and a factor of 2, ox_
// becomes 100 - 60 * 2 = -20, and the point 60 pixels from the old offset lies 120 from the new
// one, at 100 again. Zero, negative and non-finite factors are ignored, as they would ruin the
// scale for good.
void ToolpathView::zoom(double factor, QPointF at) {
    if (!(factor > 0) || !std::isfinite(factor)) return;
    ox_ = at.x() - (at.x() - ox_) * factor;
    oy_ = at.y() - (at.y() - oy_) * factor;
    scale_ *= factor;
    autoFit_ = false;
    changed();
}

void ToolpathView::pan(QPointF by) {
    ox_ += by.x();
    oy_ += by.y();
    autoFit_ = false;
    changed();
}

void ToolpathView::setRapidsVisible(bool on) {
    rapids_ = on;
    changed();
}

void ToolpathView::setAxesVisible(bool on) {
    axes_ = on;
    changed();
}

void ToolpathView::setToolVisible(size_t tool, bool on) {
    if (tool >= toolVisible_.size()) return;
    toolVisible_[tool] = on;
    changed();
}

bool ToolpathView::toolVisible(size_t tool) const { return tool < toolVisible_.size() && toolVisible_[tool]; }

// The palette is a copy of the tool colours while colouring by tool, so it must be built again
// here.
void ToolpathView::setToolColour(size_t tool, QColor colour) {
    if (tool >= toolColours_.size()) return;
    toolColours_[tool] = colour;
    buildPalette();
    changed();
}

QColor ToolpathView::toolColour(size_t tool) const {
    return tool < toolColours_.size() ? toolColours_[tool] : QColor(Qt::black);
}

// A number outside the model clears the selection. The selection is painted over the finished
// image in paintEvent, so the path need not be drawn again and update() is enough.
void ToolpathView::setSelected(size_t vertex) {
    selected_ = model_ && vertex < model_->vertices.size() ? vertex : ViewModel::npos;
    update();
}

// How far the tool has come on the piece after the play position, from 0 to 1; NaN and infinities
// count as 0. Only the cutter and that one piece depend on it, and paintEvent paints both over the
// image, so playing within a piece does not redraw the path.
void ToolpathView::setPlayFraction(double fraction) {
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    if (f == playFraction_) return;
    playFraction_ = f;
    update();
}

// The fraction belongs to the piece after the old position, so it starts from 0 again; a caller
// wanting a fraction at the new vertex sets it after the position. The image holds the path only
// up to the position and must be redrawn.
void ToolpathView::setPlayPosition(size_t vertex) {
    if (playPosition_ == vertex) return;
    playFraction_ = 0.0;
    playPosition_ = vertex;
    changed();
}

QPointF ToolpathView::project(size_t i) const {
    const Vertex& v = model_->vertices[i];
    return toScreen(v.x, v.y, v.z);
}

// A rapid move follows the switch for rapids alone, whatever its tool's visibility.
bool ToolpathView::layerVisible(const Vertex& v) const {
    return v.rapid() ? rapids_ : toolVisible(v.tool);
}

// Goes through the full vertex list, not the coarse one, up to the play position. The vertex found
// is the one that ends the nearest piece, and the point is the nearest place on that piece in
// model coordinates.
Pick ToolpathView::pick(QPointF at) const {
    Pick found;
    if (!model_) return found;
    const auto& vs = model_->vertices;
    const size_t n = playPosition_ == ViewModel::npos ? vs.size() : std::min(vs.size(), playPosition_ + 1);
    double best = kPickDistance;
    QPointF prev;
    for (size_t i = 0; i < n; ++i) {
        const Vertex& v = vs[i];
        const QPointF p = toScreen(v.x, v.y, v.z);
        // A joined piece counts as shown when either of its ends is on the shown side of the
        // section.
        const bool shown = section_ == Section::None || shownBySection({v.x, v.y, v.z}) ||
                           (i > 0 && v.joined() && shownBySection({vs[i - 1].x, vs[i - 1].y, vs[i - 1].z}));
        if (layerVisible(v) && shown) {
            double t = 1.0, d;
            if (v.joined() && i > 0) {
                const double vx = p.x() - prev.x(), vy = p.y() - prev.y();
                const double l2 = vx * vx + vy * vy;
                t = l2 > 0.0 ? std::clamp(((at.x() - prev.x()) * vx + (at.y() - prev.y()) * vy) / l2, 0.0, 1.0) : 1.0;
                d = distanceToSegment(at, prev, p);
            } else {
                d = std::hypot(p.x() - at.x(), p.y() - at.y());
            }
            // Equal distances go to the later vertex, whose piece is drawn over the earlier one.
            if (d <= best) {
                best = d;
                found.vertex = i;
                const Vec3 b{v.x, v.y, v.z};
                // t falls below 1 only for a joined piece with i > 0, so vs[i - 1] exists. The
                // projection has no perspective, so the same fraction holds along the piece on the
                // screen and in the model.
                if (t < 1.0) {
                    const Vec3 a{vs[i - 1].x, vs[i - 1].y, vs[i - 1].z};
                    found.point = a + t * (b - a);
                } else {
                    found.point = b;
                }
            }
        }
        // Also done for hidden vertices, because the next piece starts here whether or not this
        // one was shown.
        prev = p;
    }
    return found;
}

void ToolpathView::setMeasure(const Pick& first, const Pick& second) {
    measureA_ = first;
    measureB_ = second;
    update();
    emit measured();
}

void ToolpathView::setColourBy(ColourBy by) {
    colourBy_ = by;
    buildPalette();
    changed();
}

QColor ToolpathView::overlayColour() { return QColor(220, 0, 220); }

// Only the pointer is kept, so the overlay must live until another or null is set. The swap with
// an empty vector gives the buffer's memory back, which clear() would keep.
void ToolpathView::setOverlay(const ViewModel* overlay) {
    overlay_ = overlay;
    if (!overlay) std::vector<uint16_t>().swap(overlayBuffer_);
    changed();
}

void ToolpathView::setDeviations(std::vector<std::pair<apt::Vec3, apt::Vec3>> marks) {
    deviations_ = std::move(marks);
    update();
}

void ToolpathView::setGridVisible(bool on) {
    grid_ = on;
    changed();
}

void ToolpathView::setSection(Section section, double level) {
    section_ = section;
    Vec3 mid{0, 0, 0};
    if (model_ && !model_->totals.bounds.empty()) mid = 0.5 * (model_->totals.bounds.min + model_->totals.bounds.max);
    // The plane is taken from the view as it is now. Later rotations leave sn_ alone, so the cut
    // stays in place in the model while the view turns.
    if (section == Section::ViewPlane) sn_ = unit(apt::cross(ex_, ey_));
    // A level that is not finite asks for the middle of the model: its Z for a Z level, otherwise
    // its distance along the normal.
    if (!std::isfinite(level)) level = section == Section::ZLevel ? mid.z : apt::dot(mid, sn_);
    sectionLevel_ = level;
    changed();
}

bool ToolpathView::shownBySection(const Vec3& p) const {
    return section_ == Section::None || !(sectionDistance(p.x, p.y, p.z) > 0.0);
}

// Marks the image as out of date and asks for a repaint. The drawing itself waits for paintEvent,
// so several changes in a row cost one drawing. Things that paintEvent lays over the image call
// update() alone.
void ToolpathView::changed() {
    dirty_ = true;
    update();
}

namespace {

// Colour numbers of the drawing buffers: 0 empty, then these, then the tools.
enum : uint16_t { kEmpty = 0, kRapidIndex = 1, kTickIndex = 2, kFirstTool = 3 };

// Draws lines and marks into a buffer of colour numbers, clipped to it.
class Raster {
public:
    // The buffer belongs to the caller and must hold w * h numbers, row after row.
    Raster(uint16_t* buffer, int w, int h) : px_(buffer), w_(w), h_(h) {}

    void line(double x0, double y0, double x1, double y1, uint16_t colour, bool dashed) {
        if (!(inside(x0, y0) && inside(x1, y1)) && !clip(x0, y0, x1, y1)) return;
        // Rounding in the clip may leave an end a hair outside.
        x0 = std::clamp(x0, 0.0, w_ - 0.5), x1 = std::clamp(x1, 0.0, w_ - 0.5);
        y0 = std::clamp(y0, 0.0, h_ - 0.5), y1 = std::clamp(y1, 0.0, h_ - 0.5);
        // Bresenham's line: err tells which of the two directions is behind, and each step moves
        // in X, in Y or in both until the end pixel is reached exactly. From (0, 0) to (4, 2) it
        // sets (0, 0), (1, 1), (2, 1), (3, 2) and (4, 2).
        int ax = static_cast<int>(x0), ay = static_cast<int>(y0);
        const int bx = static_cast<int>(x1), by = static_cast<int>(y1);
        const int dx = std::abs(bx - ax), dy = -std::abs(by - ay);
        const int sx = ax < bx ? 1 : -1, sy = ay < by ? 1 : -1;
        int err = dx + dy;
        // Clipped: every point lies inside.
        for (;;) {
            // Bit 2 of the counter gives four pixels drawn and four left out. The counter runs on
            // from line to line, so a dashed path made of pieces shorter than a dash still shows
            // its gaps.
            if (!dashed || ((dash_++ >> 2) & 1) == 0)
                px_[static_cast<size_t>(ay) * static_cast<size_t>(w_) + static_cast<size_t>(ax)] = colour;
            if (ax == bx && ay == by) break;
            const int e2 = 2 * err;
            if (e2 >= dy) err += dy, ax += sx;
            if (e2 <= dx) err += dx, ay += sy;
        }
    }
    // A ring of radius 3 around a point.
    void hole(double x, double y, uint16_t colour) {
        static const int8_t ring[][2] = {{3, 0},  {3, 1},   {2, 2},   {1, 3},   {0, 3},  {-1, 3},
                                         {-2, 2}, {-3, 1},  {-3, 0},  {-3, -1}, {-2, -2}, {-1, -3},
                                         {0, -3}, {1, -3},  {2, -2},  {3, -1}};
        // Tested before the cast, since a coordinate far off or NaN does not fit an int. The form
        // of the test makes NaN fail it. The margin is wider than the ring, so a ring partly
        // inside is still drawn, and put drops its pixels outside.
        if (!(x > -8 && y > -8 && x < w_ + 8 && y < h_ + 8)) return;
        const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
        for (const auto& d : ring) put(cx + d[0], cy + d[1], colour);
    }

private:
    void put(int x, int y, uint16_t colour) {
        if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)] = colour;
    }
    bool inside(double x, double y) const { return x >= 0.0 && y >= 0.0 && x < w_ - 0.5 && y < h_ - 0.5; }
    // Liang-Barsky against the buffer; false when nothing is left, and for
    // ends that are not finite or so far off that the line's direction is
    // not (beyond the float range, say).
    bool clip(double& x0, double& y0, double& x1, double& y1) const {
        const double xmax = w_ - 0.5, ymax = h_ - 0.5;
        if (!(std::isfinite(x1 - x0) && std::isfinite(y1 - y0))) return false;
        double t0 = 0.0, t1 = 1.0;
        const double dx = x1 - x0, dy = y1 - y0;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {x0, xmax - x0, y0, ymax - y0};
        for (int k = 0; k < 4; ++k) {
            // The line runs parallel to this edge: it is either wholly on the wrong side or not
            // limited by the edge.
            if (p[k] == 0.0) {
                if (q[k] < 0.0) return false;
                continue;
            }
            // The fraction of the line at which it meets this edge. From x0 = -10 to x1 = 30 the
            // left edge gives -10 / -40 = 0.25, so the line starts a quarter of the way along, at
            // 0. Negative p means that the line enters across the edge, positive that it leaves.
            const double r = q[k] / p[k];
            if (p[k] < 0.0) {
                if (r > t1) return false;
                t0 = std::max(t0, r);
            } else {
                if (r < t0) return false;
                t1 = std::min(t1, r);
            }
        }
        if (!(t0 <= t1)) return false;
        // The new start is held back in locals, because the new end is still worked out from the
        // old one.
        const double ax = x0 + t0 * dx, ay = y0 + t0 * dy;
        x1 = x0 + t1 * dx, y1 = y0 + t1 * dy;
        x0 = ax, y0 = ay;
        return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1);
    }

    uint16_t* px_;
    int w_, h_;
    unsigned dash_ = 0;
};

}  // namespace

// Gives the number written into the drawing buffers. Less kFirstTool it is an index into palette_,
// so the cases here and in buildPalette must agree on what each entry stands for.
uint16_t ToolpathView::colourIndex(const Vertex& v) const {
    switch (colourBy_) {
    case ColourBy::Tool:
        return static_cast<uint16_t>(kFirstTool + v.tool);
    case ColourBy::Feed:
        return static_cast<uint16_t>(kFirstTool + (v.feed < feedBucket_.size() ? feedBucket_[v.feed] : 0));
    case ColourBy::Z: {
        const double t = zHigh_ > zLow_ ? (v.z - zLow_) / (zHigh_ - zLow_) : 0.0;
        // Rounded to the nearest bucket: halfway up, 0.5 * 9 + 0.5 gives bucket 5. The legend
        // names each bucket by the Z at its middle in the same way. A model with no height is all
        // in bucket 0.
        const auto k = static_cast<size_t>(std::clamp(t, 0.0, 1.0) * static_cast<double>(kBuckets - 1) + 0.5);
        return static_cast<uint16_t>(kFirstTool + k);
    }
    case ColourBy::Sequence: {
        const size_t k = (static_cast<size_t>(std::max<uint32_t>(v.line, 1)) - 1) * kBuckets / lastLine_;
        return static_cast<uint16_t>(kFirstTool + std::min(k, kBuckets - 1));
    }
    }
    return kFirstTool;
}

// To be called after each change of colourBy_, toolColours_ or feedBucket_, and before the next
// drawing.
void ToolpathView::buildPalette() {
    palette_.clear();
    switch (colourBy_) {
    case ColourBy::Tool:
        palette_ = toolColours_;
        break;
    case ColourBy::Feed: {
        palette_.push_back(QColor(150, 150, 150));  // no feed given
        // The highest bucket number in use is also the number of feed colours. feedBucket_ must
        // not be empty here, which is why setModel gives it one entry when there is no model.
        const size_t buckets = *std::max_element(feedBucket_.begin(), feedBucket_.end());
        for (size_t k = 0; k < buckets; ++k) palette_.push_back(rampColour(k, buckets));
        break;
    }
    case ColourBy::Z:
    case ColourBy::Sequence:
        for (size_t k = 0; k < kBuckets; ++k) palette_.push_back(rampColour(k, kBuckets));
        break;
    }
}

QColor ToolpathView::colourOf(const Vertex& v) const {
    if (v.rapid()) return rgb(drawing::kRapidColour);
    const size_t k = colourIndex(v) - kFirstTool;
    return k < palette_.size() ? palette_[k] : QColor(Qt::black);
}

std::vector<std::pair<QColor, QString>> ToolpathView::legend() const {
    std::vector<std::pair<QColor, QString>> rows;
    if (!model_) return rows;
    switch (colourBy_) {
    case ColourBy::Tool:
        for (size_t t = 0; t < model_->tools.size() && t < toolColours_.size(); ++t) {
            const ToolRow& r = model_->tools[t];
            rows.push_back({toolColours_[t], r.number < 0 ? tr("ei työkalua") : tr("työkalu %1").arg(r.number)});
        }
        break;
    case ColourBy::Feed: {
        // Each bucket with the feeds it holds, lowest to highest.
        std::vector<std::pair<float, float>> range(palette_.size(), {INFINITY, -INFINITY});
        for (size_t f = 1; f < model_->feeds.size() && f < feedBucket_.size(); ++f) {
            auto& r = range[feedBucket_[f]];
            r.first = std::min(r.first, model_->feeds[f]);
            r.second = std::max(r.second, model_->feeds[f]);
        }
        rows.push_back({palette_.empty() ? QColor() : palette_[0], tr("ei syöttöä")});
        for (size_t k = 1; k < palette_.size(); ++k) {
            const auto [lo, hi] = range[k];
            if (!(lo <= hi)) continue;
            rows.push_back({palette_[k], lo == hi ? tr("syöttö %1").arg(QString::number(lo, 'g', 6))
                                                  : tr("syöttö %1 … %2").arg(QString::number(lo, 'g', 6),
                                                                             QString::number(hi, 'g', 6))});
        }
        break;
    }
    case ColourBy::Z:
        // Counts down, so that the highest Z stands at the top of the legend as it does in the
        // model. The test comes before the decrement, so the unsigned counter ends at bucket 0.
        for (size_t k = kBuckets; k-- > 0;) {
            const double step = (zHigh_ - zLow_) / static_cast<double>(kBuckets - 1);
            rows.push_back({palette_[k], tr("Z %1").arg(QString::number(zLow_ + step * static_cast<double>(k), 'f', 3))});
        }
        break;
    case ColourBy::Sequence:
        for (size_t k = 0; k < kBuckets; ++k) {
            const size_t first = k * lastLine_ / kBuckets + 1, last = (k + 1) * lastLine_ / kBuckets;
            if (first > last) continue;
            rows.push_back({palette_[k], tr("rivit %1–%2").arg(first).arg(last)});
        }
        break;
    }
    rows.push_back({rgb(drawing::kRapidColour), tr("pikaliike")});
    if (overlay_) rows.push_back({overlayColour(), tr("vertailtava")});
    return rows;
}

// Draws the vertices from begin up to, but not including, end and returns the number of pieces
// drawn. It runs on several threads at once: it writes only to the buffer it was given, and the
// members it reads must not change until draw has joined the threads.
size_t ToolpathView::drawSlice(const Vertex* vs, uint16_t* buffer, size_t begin, size_t end) const {
    const int w = image_.width(), h = image_.height();
    Raster raster(buffer, w, h);
    size_t drawn = 0, axisCountdown = 0;
    // The last point drawn to, in whole pixels: thinning to the pixel.
    double ax = 0.0, ay = 0.0, ad = -1.0;
    long px = LONG_MIN, py = LONG_MIN;
    bool haveAnchor = false;
    // The pixel a coordinate falls in, rounded down: the cast alone would take -0.3 to 0, in the
    // same pixel as 0.3, so one is taken off to give -1.
    auto pixel = [](double v) {
        if (!(v > -1e9 && v < 1e9)) return LONG_MIN;  // far off, or not a number
        const long t = static_cast<long>(v);
        return t - (v < static_cast<double>(t));
    };
    // The tools' visibility, looked up without a call.
    std::vector<char> visibleTool(toolVisible_);
    visibleTool.resize(std::max<size_t>(visibleTool.size(), 65536), 1);
    // The projection at the image's resolution.
    const double f = static_cast<double>(w) / std::max(1, width());
    const double ox = ox_ * f, oy = oy_ * f, sc = scale_ * f;
    auto screen = [&](const Vertex& v, double& x, double& y) {
        x = ox + sc * (v.x * ex_.x + v.y * ex_.y + v.z * ex_.z);
        y = oy - sc * (v.x * ey_.x + v.y * ey_.y + v.z * ey_.z);
    };
    const bool cut = section_ != Section::None;
    // The piece leading to the first vertex of this run starts at the last vertex of the run
    // before. That run does not draw it, so the start is set up here; without it the path would
    // have a gap at each seam between threads.
    if (begin > 0) {
        screen(vs[begin - 1], ax, ay);
        px = pixel(ax), py = pixel(ay);
        if (cut) ad = sectionDistance(vs[begin - 1].x, vs[begin - 1].y, vs[begin - 1].z);
        haveAnchor = true;
    }
    // An axis component of 127 makes a tick of kTickLength widget pixels, shortened by f when the
    // image is smaller than the widget.
    const double k = f * kTickLength / 127.0;
    for (size_t i = begin; i < end; ++i) {
        const Vertex& v = vs[i];
        double x, y;
        screen(v, x, y);
        const long ix = pixel(x), iy = pixel(y);
        const double d = cut ? sectionDistance(v.x, v.y, v.z) : -1.0;
        const bool visible = v.rapid() ? rapids_ : visibleTool[v.tool] != 0;
        // The decrement stands last, so only vertices that could have a tick are counted. With
        // axisEvery_ = 3 the first one gets a tick and sets the count to 2; the next two take it
        // to 0, and the one after them gets a tick again.
        if (axes_ && visible && v.hasAxis() && !(d > 0.0) && axisCountdown-- == 0) {
            axisCountdown = axisEvery_ - 1;
            const double dx = v.ax * ex_.x + v.ay * ex_.y + v.az * ex_.z;
            const double dy = v.ax * ey_.x + v.ay * ey_.y + v.az * ey_.z;
            raster.line(x, y, x + k * dx, y - k * dy, kTickIndex, false);
        }
        if (v.mark() && visible && !(d > 0.0)) raster.hole(x, y, colourIndex(v));
        if (v.joined() && haveAnchor && visible) {
            // The anchor is not moved, so the next line starts from the first vertex in this
            // pixel. The ring of a mark is drawn before this and is not thinned away.
            if (ix == px && iy == py) continue;  // still in the same pixel
            // A hole's retract runs back over its feed and approach: drawn
            // over them, it would hide the feed.
            const bool retract = v.hole() && v.rapid() && i > 0 && vs[i - 1].mark();
            if (!retract && !(d > 0.0 && ad > 0.0)) {
                // Cut at the section plane: only the shown part is drawn.
                double x0 = ax, y0 = ay, x1 = x, y1 = y;
                if (ad > 0.0) {
                    // The distances change evenly along the piece, so this is the fraction at
                    // which the plane is crossed. With ad = 2 on the hidden side and d = -6 it is
                    // 2 / 8 = 0.25, and the line starts there. The divisor cannot be 0, since ad
                    // is above 0 and d is not.
                    const double t = ad / (ad - d);
                    x0 = ax + t * (x - ax), y0 = ay + t * (y - ay);
                } else if (d > 0.0) {
                    const double t = ad / (ad - d);
                    x1 = ax + t * (x - ax), y1 = ay + t * (y - ay);
                }
                raster.line(x0, y0, x1, y1, v.rapid() ? uint16_t{kRapidIndex} : colourIndex(v), v.rapid());
                ++drawn;
            }
        }
        // Done for hidden and unjoined vertices too, so that the next piece starts where the path
        // really is.
        ax = x, ay = y, ad = d, px = ix, py = iy;
        haveAnchor = true;
    }
    return drawn;
}

// Draws the whole image again: the grid, then the path, then the overlay, each over the one
// before. The path goes through two parallel steps, first the vertices into buffers of colour
// numbers and then the buffers into the image.
void ToolpathView::draw() {
    const auto t0 = std::chrono::steady_clock::now();
    dirty_ = false;
    const QSize size = imageSize();
    const int w = size.width(), h = size.height();
    if (image_.size() != size) image_ = QImage(w, h, QImage::Format_RGB32);
    image_.fill(Qt::white);
    stats_.drawnPieces = 0;
    if (!model_) return;
    if (grid_) {
        // Under the path: the path's pixels are laid over it.
        QPainter painter(&image_);
        drawGrid(painter, static_cast<double>(w) / std::max(1, width()));
    }
    // The reduced list while the view moves or the path is played.
    const bool coarse = (interactive_ || playing_) && !coarse_.empty();
    const Vertex* vertices = coarse ? coarse_.data() : model_->vertices.data();
    size_t n = coarse ? coarse_.size() : model_->vertices.size();
    // Vertices past the play position are left out. In the reduced list the search counts those
    // whose number in the model is not above it: with the numbers 0, 4, 8, 9 and position 8, three
    // are drawn.
    if (playPosition_ != ViewModel::npos)
        n = coarse ? static_cast<size_t>(std::upper_bound(coarseIndex_.begin(), coarseIndex_.end(), playPosition_) -
                                         coarseIndex_.begin())
                   : std::min(n, playPosition_ + 1);
    if (n == 0) {
        drawOverlay();
        return;
    }
    // One buffer per thread, each thread a run of vertices; later runs are
    // laid over earlier ones, as the path is drawn in order. The buffers
    // together stay within 64 MB.
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    // hardware_concurrency may return 0 when the number is not known, so at least one thread is
    // counted.
    const size_t hw = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    // A pixel takes two bytes. An image of 3840 x 2160 needs about 16.6 MB for each buffer, so
    // four of them fit.
    const size_t byMemory = std::max<size_t>(1, (64u << 20) / (2 * pixels));
    const size_t count = std::clamp<size_t>(n / kSliceMin, 1, std::min(hw, byMemory));
    // Sized before the threads start, because each then fills its own entry and the vector itself
    // must not move.
    buffers_.resize(count);
    std::vector<size_t> drawn(count, 0);
    std::vector<std::thread> workers;
    for (size_t t = 0; t < count; ++t) {
        // Neighbouring runs share their border, so none is left out or drawn twice: 10 vertices on
        // 3 threads give 0 to 3, 3 to 6 and 6 to 10.
        const size_t b = n * t / count, e = n * (t + 1) / count;
        auto job = [this, t, b, e, pixels, vertices, &drawn] {
            buffers_[t].assign(pixels, kEmpty);
            drawn[t] = drawSlice(vertices, buffers_[t].data(), b, e);
        };
        // The calling thread takes the last run itself instead of only waiting. With one run no
        // thread is started at all.
        if (t + 1 == count)
            job();
        else
            workers.emplace_back(job);
    }
    for (std::thread& th : workers) th.join();
    for (size_t d : drawn) stats_.drawnPieces += d;

    std::vector<QRgb> palette(kFirstTool + palette_.size());
    palette[kRapidIndex] = rgb(drawing::kRapidColour).rgb();
    palette[kTickIndex] = QColor(140, 140, 140).rgb();
    for (size_t t = 0; t < palette_.size(); ++t) palette[kFirstTool + t] = palette_[t].rgb();
    // Rows in bands, one band per thread.
    auto compose = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(w);
            // In the order of the runs, so that where two of them cross the later part of the path
            // stays on top.
            for (size_t t = 0; t < count; ++t) {
                const uint16_t* src = buffers_[t].data() + at;
                for (int x = 0; x < w; ++x)
                    if (src[x] != kEmpty && src[x] < palette.size()) row[x] = palette[src[x]];
            }
        }
    };
    workers.clear();
    for (size_t t = 0; t + 1 < count; ++t)
        workers.emplace_back(compose, static_cast<int>(h * t / count), static_cast<int>(h * (t + 1) / count));
    // This thread takes the last band, down to the bottom row.
    compose(static_cast<int>(h * (count - 1) / count), h);
    for (std::thread& th : workers) th.join();
    drawOverlay();
    stats_.drawMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void ToolpathView::drawOverlay() {
    if (!overlay_ || overlay_->vertices.empty()) return;
    // One thread, thinned to the pixel as the path is; its visible pieces
    // dashed in one colour, those on the hidden side of a section left out.
    const int w = image_.width(), h = image_.height();
    overlayBuffer_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), kEmpty);
    Raster raster(overlayBuffer_.data(), w, h);
    const double f = static_cast<double>(w) / std::max(1, width());
    const double ox = ox_ * f, oy = oy_ * f, sc = scale_ * f;
    const bool cut = section_ != Section::None;
    double ax = 0.0, ay = 0.0;
    bool anchorShown = false, haveAnchor = false;
    for (const Vertex& v : overlay_->vertices) {
        const double x = ox + sc * (v.x * ex_.x + v.y * ex_.y + v.z * ex_.z);
        const double y = oy - sc * (v.x * ey_.x + v.y * ey_.y + v.z * ey_.z);
        const bool shown = !cut || !(sectionDistance(v.x, v.y, v.z) > 0.0);
        if (v.joined() && haveAnchor) {
            // The anchor stays at the first vertex in the pixel, as in drawSlice.
            if (std::floor(x) == std::floor(ax) && std::floor(y) == std::floor(ay)) continue;
            // A piece needs both its ends on the shown side; it is not cut at the plane.
            // kRapidIndex only marks the pixel as drawn, since all marked pixels get the overlay's
            // colour below.
            if (shown && anchorShown && (rapids_ || !v.rapid())) raster.line(ax, ay, x, y, kRapidIndex, true);
        }
        if (v.mark() && shown) raster.hole(x, y, kRapidIndex);
        ax = x, ay = y, anchorShown = shown, haveAnchor = true;
    }
    const QRgb colour = overlayColour().rgb();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
        const uint16_t* src = overlayBuffer_.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        for (int x = 0; x < w; ++x)
            if (src[x] != kEmpty) row[x] = colour;
    }
}

void ToolpathView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!model_ || model_->vertices.empty()) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    // The path is drawn only when something it depends on has changed; otherwise the finished
    // image is used again. While a large path moves, the image has half the widget's size and
    // drawImage stretches it.
    if (dirty_ || image_.size() != imageSize()) draw();
    painter.drawImage(rect(), image_);

    painter.setRenderHint(QPainter::Antialiasing);
    const size_t limit = playPosition_;
    const auto& vs = model_->vertices;
    if (selected_ != ViewModel::npos) {
        auto [a, b] = model_->statementVertices(selected_);
        std::vector<QPointF> line;
        // A piece belongs to the vertex that ends it, so the line into the statement's first
        // vertex is part of the statement.
        if (vs[a].joined() && a > 0) line.push_back(project(a - 1));
        for (size_t i = a; i <= b; ++i) line.push_back(project(i));
        painter.setPen(QPen(QColor(255, 170, 0), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // A statement with a single, unjoined vertex has no line and gets a circle.
        if (line.size() == 1)
            painter.drawEllipse(line[0], 4.0, 4.0);
        else
            painter.drawPolyline(line.data(), static_cast<int>(line.size()));
    }
    // Not where the play position lies beyond the float range.
    if (limit != ViewModel::npos && limit < vs.size() && std::isfinite(project(limit).x()) &&
        std::isfinite(project(limit).y())) {
        // The piece under way, as far as the tool has come.
        const bool along = playFraction_ > 0.0 && limit + 1 < vs.size() && vs[limit + 1].joined();
        if (along && layerVisible(vs[limit + 1])) {
            const Vertex &a = vs[limit], &b = vs[limit + 1];
            const double f = playFraction_;
            painter.setPen(QPen(colourOf(b), 1.5, b.rapid() ? Qt::DashLine : Qt::SolidLine));
            painter.drawLine(project(limit), toScreen(a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)));
        }
        // The fraction is passed on only where the next vertex exists and is joined, because
        // drawCutter reads vertex limit + 1 for any fraction above 0.
        drawCutter(painter, limit, along ? playFraction_ : 0.0);
    }
    // The deviations of the overlay: both points ringed, joined by a line.
    painter.setBrush(Qt::NoBrush);
    for (const auto& [a, b] : deviations_) {
        const QPointF pa = toScreen(a.x, a.y, a.z), pb = toScreen(b.x, b.y, b.z);
        // Not where a point lies beyond the float range.
        if (!(std::isfinite(pa.x()) && std::isfinite(pa.y()) && std::isfinite(pb.x()) && std::isfinite(pb.y())))
            continue;
        painter.setPen(QPen(QColor(230, 0, 0), 2));
        painter.drawLine(pa, pb);
        painter.drawEllipse(pa, 7.0, 7.0);
        painter.setPen(QPen(overlayColour(), 2));
        painter.drawEllipse(pb, 7.0, 7.0);
    }
    // The points measured, and the distance between them.
    for (const Pick* m : {&measureA_, &measureB_}) {
        if (!m->valid()) continue;
        const QPointF p = toScreen(m->point.x, m->point.y, m->point.z);
        painter.setPen(QPen(QColor(200, 0, 160), 2));
        painter.drawLine(p - QPointF(6, 6), p + QPointF(6, 6));
        painter.drawLine(p - QPointF(6, -6), p + QPointF(6, -6));
    }
    if (measureA_.valid() && measureB_.valid()) {
        const QPointF a = toScreen(measureA_.point.x, measureA_.point.y, measureA_.point.z);
        const QPointF b = toScreen(measureB_.point.x, measureB_.point.y, measureB_.point.z);
        painter.setPen(QPen(QColor(200, 0, 160), 1.5, Qt::DashLine));
        painter.drawLine(a, b);
        painter.setPen(QColor(200, 0, 160));
        // The length between the model points, not between their pictures, so it does not change
        // as the view turns.
        painter.drawText((a + b) / 2 + QPointF(6, -6),
                         QString::number(apt::length(measureB_.point - measureA_.point), 'f', 3));
    }
    drawScaleBar(painter);
    drawLegend(painter);

    // The axes of the model in the lower left corner.
    const QPointF o(30, height() - 30);
    const struct {
        Vec3 axis;
        QColor colour;
        const char* name;
    } triad[] = {{{1, 0, 0}, QColor(200, 0, 0), "X"}, {{0, 1, 0}, QColor(0, 150, 0), "Y"},
                 {{0, 0, 1}, QColor(0, 0, 220), "Z"}};
    // Only the view's directions count here, not its scale or offset. An axis that points at the
    // viewer shrinks to a dot.
    for (const auto& t : triad) {
        const QPointF e(o.x() + 20 * apt::dot(t.axis, ex_), o.y() - 20 * apt::dot(t.axis, ey_));
        painter.setPen(QPen(t.colour, 2));
        painter.drawLine(o, e);
        painter.drawText(QPointF(e.x() + 2, e.y() - 2), QString::fromLatin1(t.name));
    }
}

// While autoFit_ is on the path is fitted to the new size; once the user has moved the view, its
// scale and offset are kept.
void ToolpathView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (autoFit_)
        fitAll();
    else
        changed();
}

void ToolpathView::mousePressEvent(QMouseEvent* event) {
    pressAt_ = lastAt_ = event->position();
    dragButton_ = event->button();
    dragged_ = false;
}

void ToolpathView::mouseMoveEvent(QMouseEvent* event) {
    if (dragButton_ == Qt::NoButton) return;
    const QPointF at = event->position();
    // A hand's tremble of less than 3 pixels does not make a click a drag. lastAt_ is not moved
    // meanwhile, so the distance covered so far goes into the first step and the view does not lag
    // behind the pointer.
    if (!dragged_ && std::hypot(at.x() - pressAt_.x(), at.y() - pressAt_.y()) < 3.0) return;
    dragged_ = true;
    setInteractive(true);
    settle_->start();
    const QPointF d = at - lastAt_;
    lastAt_ = at;
    // The left button rotates, by one radian for 100 pixels; with Shift, or with another button,
    // the view is panned.
    const bool panning = dragButton_ != Qt::LeftButton || (event->modifiers() & Qt::ShiftModifier);
    if (panning)
        pan(d);
    else
        rotate(d.x() * 0.01, d.y() * 0.01);
}

void ToolpathView::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = dragButton_ == Qt::LeftButton && !dragged_;
    dragButton_ = Qt::NoButton;
    if (!click) return;
    const Pick found = pick(event->position());
    // A shift-click measures from the first point; a click starts again.
    if (event->modifiers() & Qt::ShiftModifier && measureA_.valid()) {
        // A shift-click that hits nothing leaves the measurement as it was.
        if (found.valid()) setMeasure(measureA_, found);
        return;
    }
    setMeasure(found, Pick());
    setSelected(found.vertex);
    // Sent also for a click that hit nothing, so a receiver has to check the vertex number.
    emit vertexClicked(found.vertex);
}

// f takes widget coordinates to those of the image being drawn, which may be smaller. gridStep_ is
// put to 0 first, so it does not keep the step of an earlier drawing when there are no extents or
// no usable step.
void ToolpathView::drawGrid(QPainter& painter, double f) const {
    gridStep_ = 0.0;
    const apt::Bounds3& b = model_->totals.bounds;
    if (b.empty() || !(scale_ > 0.0)) return;
    // The grid lies in the model plane most across the line of sight, at the
    // extents' far side, with lines a round step apart.
    const Vec3 ez = apt::cross(ex_, ey_);
    const double az[3] = {std::fabs(ez.x), std::fabs(ez.y), std::fabs(ez.z)};
    // The model axis nearest the line of sight, as 0, 1 or 2; ties go to Z first, then to Y. For
    // ez = (0.2, -0.5, 0.84) it is 2, so the grid lies in the XY plane, and u and w below are X
    // and Y.
    const int n = az[2] >= az[0] && az[2] >= az[1] ? 2 : az[1] >= az[0] ? 1 : 0;
    const int u = n == 0 ? 1 : 0, w = n == 2 ? 1 : 2;
    auto get = [](const Vec3& p, int i) { return i == 0 ? p.x : i == 1 ? p.y : p.z; };
    auto point = [&](double cu, double cw) {
        Vec3 p;
        double* c[3] = {&p.x, &p.y, &p.z};
        *c[n] = get(ez, n) >= 0.0 ? get(b.min, n) : get(b.max, n);
        *c[u] = cu;
        *c[w] = cw;
        return QPointF((ox_ + scale_ * apt::dot(p, ex_)) * f, (oy_ - scale_ * apt::dot(p, ey_)) * f);
    };
    // The step is round in model units and at least kGridPixels apart on
    // the screen where the plane faces the viewer.
    const double step = roundStep(kGridPixels / scale_);
    if (!(step > 0.0)) return;
    gridStep_ = step;
    // Widened outwards to whole steps: extents from 3 to 47 with a step of 10 give 0 to 50. The
    // lines therefore fall on round values and enclose the path.
    const double u0 = std::floor(get(b.min, u) / step) * step, u1 = std::ceil(get(b.max, u) / step) * step;
    const double w0 = std::floor(get(b.min, w) / step) * step, w1 = std::ceil(get(b.max, w) / step) * step;
    // Lines counted, not stepped to: far from the origin a step may be lost
    // in the coordinates' rounding (1e20 + 1000 is 1e20).
    const double nu = (u1 - u0) / step, nw = (w1 - w0) / step;
    // Also bounds the work: a direction that would need more than 400 steps leaves the grid out.
    if (!(nu <= 400 && nw <= 400)) return;  // also where the extents are not finite
    static const char* const kNames = "XYZ";
    painter.setRenderHint(QPainter::Antialiasing, false);
    QFont font = painter.font();
    font.setPointSizeF(std::max(5.0, 8.0 * f));
    painter.setFont(font);
    // Each line's label at its end on the left (a line across) or at the
    // bottom (a line upwards), kept inside the image.
    const QFontMetrics fm(font);
    const double iw = painter.device()->width(), ih = painter.device()->height();
    auto line = [&](QPointF a, QPointF b, const QString& text) {
        painter.setPen(QColor(225, 228, 235));
        painter.drawLine(a, b);
        const bool across = std::fabs(b.x() - a.x()) >= std::fabs(b.y() - a.y());
        const QPointF at = across ? (a.x() <= b.x() ? a : b) : (a.y() >= b.y() ? a : b);
        // The inner max keeps the upper limit from falling below the lower one when the label is
        // wider than the image, as std::clamp requires.
        const double x = std::clamp(at.x() + 2, 2.0, std::max(2.0, iw - fm.horizontalAdvance(text) - 2));
        const double y = std::clamp(at.y() - 2, fm.ascent() + 2.0, std::max(fm.ascent() + 2.0, ih - 2));
        painter.setPen(QColor(120, 125, 140));
        painter.drawText(QPointF(x, y), text);
    };
    // A sum that should be 0 may come out as a tiny negative number and would be written as -0.
    auto value = [&](double v) { return decimals(std::fabs(v) < step / 1e6 ? 0.0 : v, step); };
    // nu is a whole number but for rounding, so it is rounded rather than cut off; otherwise the
    // last line might be lost.
    for (long i = 0, last = std::lround(nu); i <= last; ++i) {
        const double cu = u0 + static_cast<double>(i) * step;
        line(point(cu, w0), point(cu, w1), QStringLiteral("%1 %2").arg(QLatin1Char(kNames[u])).arg(value(cu)));
    }
    // The corner is named once, by the first set.
    for (long i = 0, last = std::lround(nw); i <= last; ++i) {
        const double cw = w0 + static_cast<double>(i) * step;
        line(point(u0, cw), point(u1, cw),
             i == 0 ? QString() : QStringLiteral("%1 %2").arg(QLatin1Char(kNames[w])).arg(value(cw)));
    }
}

void ToolpathView::drawScaleBar(QPainter& painter) const {
    if (!(scale_ > 0.0)) return;
    // The smallest round length of at least 100 pixels. With a scale of 4, 25 units are needed,
    // which gives 50 units and a bar of 200 pixels. As the steps are at most 2.5 times apart, the
    // bar stays within about 250 pixels.
    const double length = roundStep(100.0 / scale_);
    if (!(length > 0.0)) return;
    const double px = length * scale_;
    const QString units = model_->totals.units == "INCH" ? QStringLiteral(" in")
                          : model_->totals.units == "MM" ? QStringLiteral(" mm")
                                                         : QString();
    const QPointF right(width() - 20.0, height() - 20.0), left(right.x() - px, right.y());
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(left, right);
    painter.drawLine(left, left - QPointF(0, 6));
    painter.drawLine(right, right - QPointF(0, 6));
    painter.drawText(QRectF(left.x() - 40, left.y() - 24, px + 80, 16), Qt::AlignCenter,
                     decimals(length, length) + units);
}

void ToolpathView::drawLegend(QPainter& painter) const {
    const auto rows = legend();
    // A single tool and the row for rapids tell nothing by their colours, so no legend is drawn
    // for them.
    if (rows.empty() || (colourBy_ == ColourBy::Tool && rows.size() <= 2)) return;
    const QFontMetrics fm = painter.fontMetrics();
    int textWidth = 0;
    for (const auto& r : rows) textWidth = std::max(textWidth, fm.horizontalAdvance(r.second));
    const int lineHeight = fm.height() + 2;
    const QRectF box(width() - textWidth - 44.0, 8.0, textWidth + 36.0, lineHeight * rows.size() + 8.0);
    painter.setPen(QColor(180, 180, 180));
    painter.setBrush(QColor(255, 255, 255, 220));
    painter.drawRect(box);
    for (size_t i = 0; i < rows.size(); ++i) {
        const double y = box.top() + 4 + lineHeight * static_cast<double>(i);
        painter.setPen(Qt::NoPen);
        painter.setBrush(rows[i].first);
        painter.drawRect(QRectF(box.left() + 6, y + 3, 16, lineHeight - 6));
        painter.setPen(Qt::black);
        painter.drawText(QPointF(box.left() + 28, y + fm.ascent() + 1), rows[i].second);
    }
    painter.setBrush(Qt::NoBrush);
}

void ToolpathView::drawCutter(QPainter& painter, size_t i, double fraction) const {
    // The cutter at the play position, its outline in the plane of its axis
    // across the line of sight: flat, ball or bull nose from the CUTTER, a
    // drill's point in a drilling cycle, an insert with its tip radius on a
    // lathe tool.
    const Vertex& at0 = model_->vertices[i];
    // The vertex that ends the piece under way, whose tool, axis and hole flag apply while the
    // tool moves along it. Any fraction above 0 needs a vertex i + 1.
    const Vertex& v = fraction > 0.0 ? model_->vertices[i + 1] : at0;
    const ToolRow* tool = v.tool < model_->tools.size() ? &model_->tools[v.tool] : nullptr;
    const bool inch = model_->totals.units == "INCH";
    double d = tool && std::isfinite(tool->diameter) && tool->diameter > 0 ? tool->diameter : (inch ? 0.4 : 10.0);
    // Held to half the diameter, so that R - rc below cannot go negative and turn the outline
    // inside out.
    double rc = tool && std::isfinite(tool->cornerRadius) ? std::clamp(tool->cornerRadius, 0.0, d / 2) : 0.0;
    const Vec3 tip{at0.x + fraction * (v.x - at0.x), at0.y + fraction * (v.y - at0.y),
                   at0.z + fraction * (v.z - at0.z)};
    Vec3 a = v.hasAxis() ? unit(Vec3{double(v.ax), double(v.ay), double(v.az)}) : Vec3{0, 0, 1};
    const Vec3 ez = apt::cross(ex_, ey_);
    std::vector<QPointF> outline;
    auto at = [&](Vec3 p) { return toScreen(p.x, p.y, p.z); };
    if (tool && tool->turret) {
        // An 80° insert in the XZ plane, its nose of the tip radius at the
        // point, the body away from the spindle axis and the chuck.
        const double r = std::isfinite(tool->cornerRadius) && tool->cornerRadius > 0 ? tool->cornerRadius
                         : std::isfinite(tool->diameter) && tool->diameter > 0     ? tool->diameter / 2
                                                                                  : 0.0;
        const double size = inch ? 0.25 : 6.0;
        const double half = 40.0 * std::numbers::pi / 180.0;
        auto turn = [](double phi) {  // the bisector (+X, +Z) turned in the XZ plane
            const double c = std::cos(phi) / std::sqrt(2.0), s = std::sin(phi) / std::sqrt(2.0);
            return Vec3{c - s, 0.0, s + c};
        };
        const Vec3 bis = turn(0.0), e1 = turn(half), e2 = turn(-half);
        // The nose circle touches both edges, which stand 40° to each side of the bisector. For r
        // = 0.8 its centre lies 0.8 / sin 40° = 1.245 from the tip, and it meets the edges 0.8 /
        // tan 40° = 0.953 from the tip. Without a radius all of these fall on the tip.
        const Vec3 centre = tip + (r / std::sin(half)) * bis;
        const Vec3 t1 = tip + (r / std::tan(half)) * e1, t2 = tip + (r / std::tan(half)) * e2;
        for (int k = 0; k <= 8; ++k) {
            const double f = k / 8.0;
            // Goes from one touching point to the other by mixing their directions; bringing the
            // mix back to length 1 puts the point on the circle.
            outline.push_back(at(centre + r * unit((1 - f) * unit(t1 - centre) + f * unit(t2 - centre))));
        }
        // The arc ended on the e2 side, so the outline goes on along e2 and comes back along e1;
        // in another order its sides would cross.
        outline.push_back(at(tip + size * e2));
        outline.push_back(at(tip + size * e1 + size * e2));
        outline.push_back(at(tip + size * e1));
        painter.setPen(QPen(QColor(60, 60, 60), 1.5));
        painter.setBrush(QColor(255, 200, 60, 200));
        painter.drawPolygon(outline.data(), static_cast<int>(outline.size()));
        painter.setBrush(Qt::NoBrush);
        return;
    }
    // At right angles to both the tool axis and the line of sight, so the outline built on it is
    // seen at its full width. It vanishes when the two are parallel, which the next test catches
    // before it is made a unit vector.
    Vec3 wdir = apt::cross(a, ez);
    if (apt::length(wdir) < 1e-6) {
        // Looking along the axis: the cutter's circle.
        const QPointF c = at(tip);
        painter.setPen(QPen(QColor(60, 60, 60), 1.5));
        painter.setBrush(QColor(255, 200, 60, 160));
        painter.drawEllipse(c, scale_ * d / 2, scale_ * d / 2);
        painter.setBrush(Qt::NoBrush);
        return;
    }
    wdir = unit(wdir);
    const double R = d / 2, H = kCutterLength * d;
    if (v.hole()) {
        // A drill's 118° point.
        const double cone = R / std::tan(59.0 * std::numbers::pi / 180.0);
        outline = {at(tip), at(tip + R * wdir + cone * a), at(tip + R * wdir + H * a), at(tip - R * wdir + H * a),
                   at(tip - R * wdir + cone * a)};
    } else {
        // Up the right side, round its corner, across the bottom, round the
        // left corner and up: flat (no corner), bull nose, ball (corner R).
        const int steps = rc > 0 ? 8 : 1;
        outline.push_back(at(tip + R * wdir + H * a));
        // Centres of the two corner arcs. Without a corner radius they are the bottom corners
        // themselves; for a ball both fall on the axis, R above the tip, and the arcs join into a
        // half circle.
        const Vec3 right = tip + (R - rc) * wdir + rc * a, left = tip - (R - rc) * wdir + rc * a;
        for (int k = 0; k <= steps; ++k) {
            const double phi = (std::numbers::pi / 2) * k / steps;
            outline.push_back(at(right + rc * (std::cos(phi) * wdir - std::sin(phi) * a)));
        }
        // The left arc starts at the bottom and ends at the side, the other way round from the
        // right one, so that the outline runs on without crossing itself.
        for (int k = 0; k <= steps; ++k) {
            const double phi = (std::numbers::pi / 2) * k / steps;
            outline.push_back(at(left + rc * (-std::sin(phi) * wdir - std::cos(phi) * a)));
        }
        outline.push_back(at(tip - R * wdir + H * a));
    }
    painter.setPen(QPen(QColor(60, 60, 60), 1.5));
    painter.setBrush(QColor(255, 200, 60, 190));
    painter.drawPolygon(outline.data(), static_cast<int>(outline.size()));
    // The tool axis above the cutter.
    painter.setPen(QPen(Qt::black, 1, Qt::DashDotLine));
    painter.drawLine(at(tip), at(tip + (H * 1.4) * a));
    painter.setBrush(Qt::NoBrush);
}

void ToolpathView::wheelEvent(QWheelEvent* event) {
    setInteractive(true);
    settle_->start();
    // A power, so that turning back by the same amount undoes the zoom. The usual wheel notch of
    // 120 gives 1.0015^120, about 1.2.
    zoom(std::pow(1.0015, event->angleDelta().y()), event->position());
}

}  // namespace zeftran::view
