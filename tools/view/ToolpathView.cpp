// Camera, thinning, drawing and picking of the toolpath view.
#include "view/ToolpathView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "plot/PlotScene.h"

namespace zeftran::view {

namespace {

using apt::Vec3;

// Together these give the Iso preset unit vectors at right angles: 1/2 + 1/2 = 1 for right and 1/6
// + 1/6 + 4/6 = 1 for up.
const double kS2 = 1.0 / std::sqrt(2.0);
const double kS6 = 1.0 / std::sqrt(6.0);

constexpr double kTolerance = 1.0;      // pixels a kept point moves at least
constexpr double kPickDistance = 6.0;   // pixels
constexpr double kTickLength = 24.0;    // pixels of a tool-axis tick
constexpr size_t kAutoTicks = 400;
constexpr size_t kSliceMin = 1u << 16;  // vertices worth a thread of their own

QColor rgb(uint32_t c) { return QColor((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff); }

// A zero vector comes back unchanged, which avoids a division by zero.
Vec3 unit(Vec3 a) {
    double l = apt::length(a);
    return l > 0.0 ? (1.0 / l) * a : a;
}

// Marks the pixels along a..b for `layer`; true when one of them was not yet
// drawn by that layer (or lies off the widget).
bool mark(std::vector<uint16_t>& owner, int w, int h, QPointF a, QPointF b, uint16_t layer) {
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double steps = std::ceil(std::max(std::fabs(dx), std::fabs(dy)));
    // One sample per pixel of the longer side: (0,0) to (10,4) takes 10 steps. The cap is tested
    // on the double, before the cast, so an end point far off the widget can neither overflow the
    // int nor stretch the loop.
    const int n = steps <= 2.0 * (w + h) ? static_cast<int>(steps) : 2 * (w + h);
    bool fresh = false;
    for (int i = 0; i <= n; ++i) {
        const double t = n > 0 ? static_cast<double>(i) / n : 0.0;
        const int x = static_cast<int>(a.x() + dx * t);
        const int y = static_cast<int>(a.y() + dy * t);
        if (x < 0 || y < 0 || x >= w || y >= h) {
            fresh = true;
            continue;
        }
        // A pixel remembers just the last layer that touched it. A layer returning after another
        // one counts as new again, so its line is kept and painted over the other.
        uint16_t& o = owner[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
        if (o != layer) {
            o = layer;
            fresh = true;
        }
    }
    return fresh;
}

double distanceToSegment(QPointF p, QPointF a, QPointF b) {
    const double vx = b.x() - a.x(), vy = b.y() - a.y();
    const double wx = p.x() - a.x(), wy = p.y() - a.y();
    const double l2 = vx * vx + vy * vy;
    // t is the foot of the perpendicular as a share of a..b, clamped to the ends. For p (5,3) and
    // a..b from (0,0) to (10,0), t is 0.5 and the distance 3. A segment of no length is measured
    // as a point.
    double t = l2 > 0.0 ? (wx * vx + wy * vy) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(wx - t * vx, wy - t * vy);
}

}  // namespace

ToolpathView::ToolpathView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(200, 150);
    // Qt then skips clearing the background, so paintEvent must fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

// Vertex and tool numbers belong to one model, so selection, play position, tool visibility and
// tool colours all start afresh. The preset comes last because it fits the view to the new extents
// and requests the rebuild.
void ToolpathView::setModel(const ViewModel* model) {
    model_ = model;
    selected_ = ViewModel::npos;
    playPosition_ = ViewModel::npos;
    const size_t tools = model ? model->tools.size() : 0;
    toolVisible_.assign(tools, 1);
    toolColours_.clear();
    for (size_t t = 0; t < tools; ++t) toolColours_.push_back(rgb(plot::toolColour(static_cast<int>(t))));
    size_t axisPoints = 0;
    if (model)
        for (const Vertex& v : model->vertices) axisPoints += v.hasAxis() ? 1 : 0;
    // 10,000 vertices with an axis give a tick at every 25th; below 800 each one gets its tick.
    axisEvery_ = std::max<size_t>(1, axisPoints / kAutoTicks);
    setPreset(model && model->lathe ? ViewPreset::Lathe : ViewPreset::Iso);
}

// ex_ and ey_ are the model directions that run right and up on the screen. They must stay at
// right angles and of length one, since toScreen projects with plain dot products and rotate takes
// their cross product as the depth.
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

void ToolpathView::fitAll() {
    // Resizing fits the view again until rotate, zoom or pan clears this flag.
    autoFit_ = true;
    const double w = std::max(1, width()), h = std::max(1, height());
    if (!model_ || model_->totals.bounds.empty()) {
        scale_ = 1.0;
        ox_ = w / 2, oy_ = h / 2;
        changed();
        return;
    }
    const apt::Bounds3& b = model_->totals.bounds;
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    // Bits 0, 1 and 2 of c choose min or max in x, y and z, so c = 5 is (max, min, max). The
    // projected corners bound the whole box in whatever direction the view is turned.
    for (int c = 0; c < 8; ++c) {
        const Vec3 p{c & 1 ? b.max.x : b.min.x, c & 2 ? b.max.y : b.min.y, c & 4 ? b.max.z : b.min.z};
        const double sx = apt::dot(p, ex_), sy = apt::dot(p, ey_);
        x0 = std::min(x0, sx), x1 = std::max(x1, sx);
        y0 = std::min(y0, sy), y1 = std::max(y1, sy);
    }
    const double margin = 20.0;
    // A side without extent gives INFINITY and leaves the scale to the other side. If both are
    // flat, the check below falls back to 1.
    const double sx = (x1 - x0) > 0 ? (w - 2 * margin) / (x1 - x0) : INFINITY;
    const double sy = (y1 - y0) > 0 ? (h - 2 * margin) / (y1 - y0) : INFINITY;
    scale_ = std::min(sx, sy);
    if (!std::isfinite(scale_) || scale_ <= 0) scale_ = 1.0;
    // Puts the middle of the extents in the middle of the widget; the sign differs for y because
    // screen y grows downwards. With a width of 800 and x from 0 to 100 at scale 7.6, ox_ is 400 -
    // 380 = 20, which is the margin.
    ox_ = w / 2 - scale_ * (x0 + x1) / 2;
    oy_ = h / 2 + scale_ * (y0 + y1) / 2;
    changed();
}

void ToolpathView::rotate(double aboutUp, double aboutRight) {
    Vec3 pivot{0, 0, 0};
    if (model_ && !model_->totals.bounds.empty())
        pivot = 0.5 * (model_->totals.bounds.min + model_->totals.bounds.max);
    // Turning moves the pivot on the screen, so its place is taken before and after and the offset
    // makes up the difference.
    const QPointF before = toScreen(pivot.x, pivot.y, pivot.z);
    Vec3 ez = apt::cross(ex_, ey_);
    // About the screen's up axis: right and depth turn.
    const double cu = std::cos(aboutUp), su = std::sin(aboutUp);
    // The new right vector waits in a local because the next line still needs the old ex_ to turn
    // the depth.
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

void ToolpathView::zoom(double factor, QPointF at) {
    // Written as a negation so that NaN is refused along with zero and negative factors. A scale
    // of zero could not be zoomed back.
    if (!(factor > 0) || !std::isfinite(factor)) return;
    // The distance from the origin to the cursor grows by the factor. With ox_ 100, the cursor at
    // 300 and factor 2, ox_ becomes -100, and the point under the cursor lands on -100 + 400 = 300
    // again.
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

// Needs a rebuild and not just a repaint: hidden moves are left out of the runs and of the pixel
// coverage that thins the others.
void ToolpathView::setRapidsVisible(bool on) {
    rapids_ = on;
    changed();
}

void ToolpathView::setAxesVisible(bool on) {
    // Ticks are collected in buildSlice while this is on, so switching it needs a rebuild too.
    axes_ = on;
    changed();
}

void ToolpathView::setToolVisible(size_t tool, bool on) {
    if (tool >= toolVisible_.size()) return;
    toolVisible_[tool] = on;
    changed();
}

bool ToolpathView::toolVisible(size_t tool) const { return tool < toolVisible_.size() && toolVisible_[tool]; }

void ToolpathView::setToolColour(size_t tool, QColor colour) {
    if (tool >= toolColours_.size()) return;
    toolColours_[tool] = colour;
    // Runs store a layer number and the colour is looked up while painting, so a repaint is
    // enough.
    update();
}

QColor ToolpathView::toolColour(size_t tool) const {
    return tool < toolColours_.size() ? toolColours_[tool] : QColor(Qt::black);
}

void ToolpathView::setSelected(size_t vertex) {
    // A vertex outside the model becomes npos, so paintEvent can index with selected_ after
    // testing for npos alone.
    selected_ = model_ && vertex < model_->vertices.size() ? vertex : ViewModel::npos;
    update();
}

void ToolpathView::setPlayPosition(size_t vertex) {
    // Kept unchecked; paintEvent tests the range before it reads the vertex. The thinned points
    // carry their vertex numbers, so the path is cut while painting, without a rebuild.
    playPosition_ = vertex;
    update();
}

// Needs a model and an index within it; neither is checked here.
QPointF ToolpathView::project(size_t i) const {
    const Vertex& v = model_->vertices[i];
    return toScreen(v.x, v.y, v.z);
}

bool ToolpathView::layerVisible(const Vertex& v) const {
    return v.rapid() ? rapids_ : toolVisible(v.tool);
}

QColor ToolpathView::layerColour(uint32_t layer) const {
    return layer == 0 ? rgb(plot::kRapidColour) : toolColour(layer - 1);
}

// Searches the full vertex list rather than the thinned runs, so it can find vertices that
// thinning dropped.
size_t ToolpathView::vertexAt(QPointF at) const {
    if (!model_) return ViewModel::npos;
    const auto& vs = model_->vertices;
    double best = kPickDistance;
    size_t found = ViewModel::npos;
    QPointF prev;
    for (size_t i = 0; i < vs.size(); ++i) {
        const Vertex& v = vs[i];
        const QPointF p = toScreen(v.x, v.y, v.z);
        if (layerVisible(v) && (v.hole() || (v.joined() && i > 0))) {
            const double d = v.hole() ? std::hypot(p.x() - at.x(), p.y() - at.y())
                                      : distanceToSegment(at, prev, p);
            // Equal distances go to the later vertex, which is the end of the later move.
            if (d <= best) {
                best = d;
                found = i;
            }
        }
        // Also taken from hidden vertices, since a visible move starts where the previous vertex
        // lies whatever its layer.
        prev = p;
    }
    return found;
}

// The rebuild itself waits for the next paintEvent, so several changes before a repaint cost one
// rebuild.
void ToolpathView::changed() {
    dirty_ = true;
    update();
}

// Thins vertices begin to end - 1 into `s`. Several calls run at once on different threads, so it
// may write to its own slice only and must just read the model, the camera and the visibility
// flags.
void ToolpathView::buildSlice(Slice& s, size_t begin, size_t end) const {
    const auto& vs = model_->vertices;
    const int w = std::max(1, width()), h = std::max(1, height());
    s.points.clear(), s.source.clear(), s.runs.clear();
    s.holes.clear(), s.holeSource.clear(), s.ticks.clear(), s.tickSource.clear();
    // Zero means untouched, which is why path layers are marked as layer + 1. Each slice has its
    // own coverage, so threads share no pixels, and slices do not thin against one another.
    s.coverage.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);

    bool open = false;     // a run is being built
    uint32_t layer = 0;
    QPointF anchor;        // last kept point
    bool pending = false;  // a point since the anchor, closer than the tolerance
    QPointF pendingAt;
    uint32_t pendingSource = 0;

    // Adds to the last run, so startRun must have opened one.
    auto keep = [&](QPointF p, uint32_t source) {
        s.points.push_back(p);
        s.source.push_back(source);
        ++s.runs.back().count;
    };
    auto startRun = [&](QPointF p, uint32_t source, uint32_t l) {
        if (!s.runs.empty() && s.runs.back().count < 2) {
            // A run that kept a single point draws nothing.
            s.points.resize(s.runs.back().first);
            s.source.resize(s.runs.back().first);
            s.runs.pop_back();
        }
        // Once a lone point is removed, the new run begins exactly where the previous one ends in
        // `points`.
        s.runs.push_back({static_cast<uint32_t>(s.points.size()), 0, l});
        keep(p, source);
        open = true;
        layer = l;
        anchor = p;
        pending = false;
    };
    auto finish = [&] {
        // The last point within the tolerance is added here so that the run reaches its true end,
        // unless this layer already covers those pixels.
        if (open && pending && mark(s.coverage, w, h, anchor, pendingAt, static_cast<uint16_t>(layer + 1)))
            keep(pendingAt, pendingSource);
        open = false;
        pending = false;
    };
    auto offScreen = [&](QPointF a, QPointF b) {
        // Rejects a line only when both ends lie beyond the same edge. One that passes outside a
        // corner is still kept, which costs a little drawing but loses nothing visible.
        return (a.x() < 0 && b.x() < 0) || (a.y() < 0 && b.y() < 0) || (a.x() >= w && b.x() >= w) ||
               (a.y() >= h && b.y() >= h);
    };

    size_t axisCount = 0;
    QPointF prev;
    bool havePrev = false;
    // The move into the first vertex of a slice starts in the slice before. Taking that vertex as
    // prev draws it here and leaves no gap at the boundary.
    if (begin > 0) {
        prev = project(begin - 1);
        havePrev = true;
    }
    for (size_t i = begin; i < end; ++i) {
        const Vertex& v = vs[i];
        const QPointF p = toScreen(v.x, v.y, v.z);
        const bool visible = layerVisible(v);
        const auto index = static_cast<uint32_t>(i);
        // The counter comes last in the condition, so it advances only for visible vertices with
        // an axis.
        if (axes_ && v.hasAxis() && visible && axisCount++ % axisEvery_ == 0) {
            const double dx = v.ax * ex_.x + v.ay * ex_.y + v.az * ex_.z;
            const double dy = v.ax * ey_.x + v.ay * ey_.y + v.az * ey_.z;
            // An axis vector of length 127 lying in the screen plane becomes 24 pixels long; one
            // pointing at the viewer shrinks to nothing.
            const double k = kTickLength / 127.0;
            s.ticks.emplace_back(p, QPointF(p.x() + k * dx, p.y() - k * dy));
            s.tickSource.push_back(index);
        }
        if (v.hole()) {
            finish();
            // Hole layers count down from 0xFFFF while path layers count up from 1, so a feed
            // through the same pixel does not hide a hole of its tool. Another hole on a pixel
            // still held by that tool's holes is dropped.
            if (visible && mark(s.coverage, w, h, p, p, static_cast<uint16_t>(0xFFFF - v.tool))) {
                s.holes.push_back(p);
                s.holeSource.push_back(index);
            }
        } else if (!v.joined() || !havePrev || !visible || !std::isfinite(p.x()) || !std::isfinite(p.y())) {
            // The run ends, yet this vertex still becomes prev below, so a joined move after it
            // can start from here.
            finish();
        } else {
            const uint32_t l = v.rapid() ? 0 : 1 + v.tool;
            if (open && l != layer) finish();
            // With a run open, the line to be drawn starts at the anchor, as the points since then
            // were skipped.
            if (offScreen(open ? anchor : prev, p)) {
                finish();
            } else {
                if (!open) startRun(prev, index - 1, l);
                // Measured from the anchor and not from the previous point, so small steps add up:
                // at 0.4 pixels each, 0.4 and 0.8 stay pending and 1.2 is kept.
                const double d = std::hypot(p.x() - anchor.x(), p.y() - anchor.y());
                if (d < kTolerance) {
                    pending = true;
                    pendingAt = p;
                    pendingSource = index;
                } else if (mark(s.coverage, w, h, anchor, p, static_cast<uint16_t>(l + 1))) {
                    keep(p, index);
                    anchor = p;
                    pending = false;
                } else {
                    // Every pixel drawn already: the run goes on from here.
                    finish();
                    // If the next piece is covered as well, this run still has one point and
                    // startRun discards it, so a path retraced over its own pixels adds almost
                    // nothing.
                    startRun(p, index, l);
                }
            }
        }
        prev = p;
        havePrev = true;
    }
    finish();
    // startRun drops a lone point only when another run follows, so the last run is checked here.
    if (!s.runs.empty() && s.runs.back().count < 2) {
        s.points.resize(s.runs.back().first);
        s.source.resize(s.runs.back().first);
        s.runs.pop_back();
    }
    // Needed only while building; at 1920 by 1080 it takes about 4 MB per slice.
    s.coverage = {};
}

void ToolpathView::rebuild() {
    const auto t0 = std::chrono::steady_clock::now();
    dirty_ = false;
    const size_t n = model_ ? model_->vertices.size() : 0;
    // hardware_concurrency may return 0 when the number is unknown, hence the lower bound of one.
    const size_t hw = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    // 200,000 vertices make 3 slices if the machine has that many threads; a short path makes one
    // and starts no thread. The vector gets its full size before any worker holds a reference into
    // it.
    const size_t count = n == 0 ? 0 : std::clamp<size_t>(n / kSliceMin, 1, hw);
    slices_.resize(count);
    std::vector<std::thread> workers;
    for (size_t k = 0; k < count; ++k) {
        // Neighbouring slices share their bound, so no vertex is lost or doubled: 10 vertices in 3
        // slices give 0-3, 3-6 and 6-10.
        const size_t b = n * k / count, e = n * (k + 1) / count;
        // The calling thread builds the last slice itself while the workers do the others.
        if (k + 1 == count)
            buildSlice(slices_[k], b, e);
        else
            workers.emplace_back([this, k, b, e] { buildSlice(slices_[k], b, e); });
    }
    // All slices must be finished before they are counted here and painted.
    for (std::thread& t : workers) t.join();
    stats_.keptPoints = 0;
    for (const Slice& s : slices_) stats_.keptPoints += s.points.size();
    stats_.buildMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void ToolpathView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!model_ || model_->vertices.empty()) return;
    if (dirty_) rebuild();

    const size_t limit = playPosition_;
    uint32_t penLayer = UINT32_MAX;
    for (const Slice& s : slices_) {
        // Slices follow the vertex order, so once one starts past the play position the later ones
        // do too.
        if (!s.source.empty() && limit != ViewModel::npos && s.source.front() > limit) break;
        for (const Run& r : s.runs) {
            size_t count = r.count;
            if (limit != ViewModel::npos) {
                const auto* src = s.source.data() + r.first;
                // Source numbers never decrease within a run, which allows a binary search. With
                // sources 4, 7, 9 and limit 8, two points remain.
                count = static_cast<size_t>(std::upper_bound(src, src + r.count, limit) - src);
            }
            if (count < 2) continue;
            if (r.layer != penLayer) {
                penLayer = r.layer;
                // Width 0 is Qt's cosmetic pen, one pixel wide at any scale.
                QPen pen(layerColour(r.layer), 0);
                if (r.layer == 0) pen.setStyle(Qt::DashLine);
                painter.setPen(pen);
            }
            painter.drawPolyline(s.points.data() + r.first, static_cast<int>(count));
        }
    }
    // Holes follow in a pass of their own so that no polyline of a later slice covers them.
    for (const Slice& s : slices_) {
        for (size_t k = 0; k < s.holes.size(); ++k) {
            if (limit != ViewModel::npos && s.holeSource[k] > limit) break;
            painter.setPen(QPen(toolColour(model_->vertices[s.holeSource[k]].tool), 0));
            painter.drawEllipse(s.holes[k], 3.0, 3.0);
        }
    }
    if (axes_) {
        painter.setPen(QPen(QColor(120, 120, 120), 0));
        for (const Slice& s : slices_)
            for (size_t k = 0; k < s.ticks.size(); ++k) {
                if (limit != ViewModel::npos && s.tickSource[k] > limit) break;
                painter.drawLine(s.ticks[k]);
            }
    }

    painter.setRenderHint(QPainter::Antialiasing);
    const auto& vs = model_->vertices;
    if (selected_ != ViewModel::npos) {
        // The highlight uses the full vertices from a to b inclusive, so it shows the whole
        // statement even where its layer is hidden or thinned.
        auto [a, b] = model_->statementVertices(selected_);
        std::vector<QPointF> line;
        // A joined first vertex is the end of a move, so the point before it is needed to show
        // that move.
        if (vs[a].joined() && a > 0) line.push_back(project(a - 1));
        for (size_t i = a; i <= b; ++i) line.push_back(project(i));
        painter.setPen(QPen(QColor(255, 170, 0), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (line.size() == 1)
            painter.drawEllipse(line[0], 4.0, 4.0);
        else
            painter.drawPolyline(line.data(), static_cast<int>(line.size()));
    }
    if (limit != ViewModel::npos && limit < vs.size()) {
        // The tool at the play position, along its axis.
        const Vertex& v = vs[limit];
        const QPointF p = project(limit);
        const double dx = v.ax * ex_.x + v.ay * ex_.y + v.az * ex_.z;
        const double dy = v.ax * ey_.x + v.ay * ey_.y + v.az * ey_.z;
        const double k = 2.0 * kTickLength / 127.0;
        painter.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(p, QPointF(p.x() + k * dx, p.y() - k * dy));
        painter.setBrush(QColor(255, 170, 0));
        painter.drawEllipse(p, 5.0, 5.0);
        painter.setBrush(Qt::NoBrush);
    }

    // The axes of the model in the lower left corner.
    const QPointF o(30, height() - 30);
    const struct {
        Vec3 axis;
        QColor colour;
        const char* name;
    } triad[] = {{{1, 0, 0}, QColor(200, 0, 0), "X"}, {{0, 1, 0}, QColor(0, 150, 0), "Y"},
                 {{0, 0, 1}, QColor(0, 0, 220), "Z"}};
    for (const auto& t : triad) {
        // Uses the directions of the view but not its scale or offset, so the triad turns with the
        // model and stays put when zooming or panning.
        const QPointF e(o.x() + 20 * apt::dot(t.axis, ex_), o.y() - 20 * apt::dot(t.axis, ey_));
        painter.setPen(QPen(t.colour, 2));
        painter.drawLine(o, e);
        painter.drawText(QPointF(e.x() + 2, e.y() - 2), QString::fromLatin1(t.name));
    }
}

void ToolpathView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (autoFit_)
        fitAll();
    else
        changed();
}

void ToolpathView::mousePressEvent(QMouseEvent* event) {
    // pressAt_ stays for telling a click from a drag, while lastAt_ follows the pointer to give
    // the steps.
    pressAt_ = lastAt_ = event->position();
    dragButton_ = event->button();
    dragged_ = false;
}

void ToolpathView::mouseMoveEvent(QMouseEvent* event) {
    if (dragButton_ == Qt::NoButton) return;
    const QPointF at = event->position();
    // Below 3 pixels the press still counts as a click. lastAt_ is left alone, so the first real
    // step includes this distance.
    if (!dragged_ && std::hypot(at.x() - pressAt_.x(), at.y() - pressAt_.y()) < 3.0) return;
    dragged_ = true;
    const QPointF d = at - lastAt_;
    lastAt_ = at;
    // The left button turns by 0.01 radians per pixel, about 57 degrees for 100 pixels; with
    // Shift, or with another button, the drag pans.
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
    const size_t found = vertexAt(event->position());
    // Selected before the signal goes out, so a receiver already sees the new selection. A click
    // beside the path gives npos and clears it.
    setSelected(found);
    emit vertexClicked(found);
}

void ToolpathView::wheelEvent(QWheelEvent* event) {
    // A usual wheel notch is 120 units, so it zooms by about 1.2. As a power, a notch forward and
    // one back cancel out.
    zoom(std::pow(1.0015, event->angleDelta().y()), event->position());
}

}  // namespace zeftran::view
