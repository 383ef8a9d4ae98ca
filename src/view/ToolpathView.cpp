// Camera, thinning, drawing and picking of the toolpath view.
#include "view/ToolpathView.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <thread>

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include "drawing/ToolColours.h"

namespace zeftran::view {

namespace {

using apt::Vec3;

const double kS2 = 1.0 / std::sqrt(2.0);
const double kS6 = 1.0 / std::sqrt(6.0);

constexpr double kPickDistance = 6.0;   // pixels
constexpr double kTickLength = 24.0;    // pixels of a tool-axis tick
constexpr size_t kAutoTicks = 400;
constexpr size_t kSliceMin = 1u << 16;  // vertices worth a thread of their own
constexpr size_t kCoarse = 1u << 19;    // about the vertices drawn while the view moves
constexpr int kSettleMs = 200;          // rest after which the whole path is drawn

QColor rgb(uint32_t c) { return QColor((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff); }

Vec3 unit(Vec3 a) {
    double l = apt::length(a);
    return l > 0.0 ? (1.0 / l) * a : a;
}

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
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(kSettleMs);
    connect(settle_, &QTimer::timeout, this, [this] { setInteractive(false); });
}

void ToolpathView::setInteractive(bool on) {
    if (interactive_ == on) return;
    interactive_ = on;
    if (!coarse_.empty()) changed();
}

QSize ToolpathView::imageSize() const {
    // Half the resolution while a large path moves.
    const int f = (interactive_ || playing_) && !coarse_.empty() ? 2 : 1;
    return {std::max(1, width() / f), std::max(1, height() / f)};
}

void ToolpathView::setPlaying(bool on) {
    if (playing_ == on) return;
    playing_ = on;
    if (!coarse_.empty()) changed();
}

void ToolpathView::buildCoarse() {
    coarse_.clear();
    coarseIndex_.clear();
    if (!model_ || model_->vertices.size() <= kCoarse) return;
    const auto& vs = model_->vertices;
    const size_t n = vs.size();
    const size_t k = (n + kCoarse / 2 - 1) / (kCoarse / 2);
    // Breaks in the path, holes and tool changes are kept, so that nothing is
    // joined that is apart; between them every k-th vertex, each piece drawn
    // as rapid or feed by the vertex that ends it.
    auto apart = [](const Vertex& a, const Vertex& b) { return a.tool != b.tool || !b.joined() || b.hole(); };
    coarse_.reserve(kCoarse);
    for (size_t i = 0; i < n; ++i) {
        const bool keep = i % k == 0 || i + 1 == n || !vs[i].joined() || vs[i].hole() || apart(vs[i], vs[i + 1]) ||
                          (i > 0 && vs[i].tool != vs[i - 1].tool);
        if (keep) {
            coarse_.push_back(vs[i]);
            coarseIndex_.push_back(static_cast<uint32_t>(i));
        }
    }
    coarse_.shrink_to_fit();
    coarseIndex_.shrink_to_fit();
}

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
    axisEvery_ = std::max<size_t>(1, axisPoints / kAutoTicks);
    interactive_ = false;
    buildCoarse();
    setPreset(model && model->lathe ? ViewPreset::Lathe : ViewPreset::Iso);
}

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
    for (int c = 0; c < 8; ++c) {
        const Vec3 p{c & 1 ? b.max.x : b.min.x, c & 2 ? b.max.y : b.min.y, c & 4 ? b.max.z : b.min.z};
        const double sx = apt::dot(p, ex_), sy = apt::dot(p, ey_);
        x0 = std::min(x0, sx), x1 = std::max(x1, sx);
        y0 = std::min(y0, sy), y1 = std::max(y1, sy);
    }
    const double margin = 20.0;
    const double sx = (x1 - x0) > 0 ? (w - 2 * margin) / (x1 - x0) : INFINITY;
    const double sy = (y1 - y0) > 0 ? (h - 2 * margin) / (y1 - y0) : INFINITY;
    scale_ = std::min(sx, sy);
    if (!std::isfinite(scale_) || scale_ <= 0) scale_ = 1.0;
    ox_ = w / 2 - scale_ * (x0 + x1) / 2;
    oy_ = h / 2 + scale_ * (y0 + y1) / 2;
    changed();
}

void ToolpathView::rotate(double aboutUp, double aboutRight) {
    Vec3 pivot{0, 0, 0};
    if (model_ && !model_->totals.bounds.empty())
        pivot = 0.5 * (model_->totals.bounds.min + model_->totals.bounds.max);
    const QPointF before = toScreen(pivot.x, pivot.y, pivot.z);
    Vec3 ez = apt::cross(ex_, ey_);
    // About the screen's up axis: right and depth turn.
    const double cu = std::cos(aboutUp), su = std::sin(aboutUp);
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

void ToolpathView::setToolColour(size_t tool, QColor colour) {
    if (tool >= toolColours_.size()) return;
    toolColours_[tool] = colour;
    changed();
}

QColor ToolpathView::toolColour(size_t tool) const {
    return tool < toolColours_.size() ? toolColours_[tool] : QColor(Qt::black);
}

void ToolpathView::setSelected(size_t vertex) {
    selected_ = model_ && vertex < model_->vertices.size() ? vertex : ViewModel::npos;
    update();
}

void ToolpathView::setPlayPosition(size_t vertex) {
    if (playPosition_ == vertex) return;
    playPosition_ = vertex;
    changed();
}

QPointF ToolpathView::project(size_t i) const {
    const Vertex& v = model_->vertices[i];
    return toScreen(v.x, v.y, v.z);
}

bool ToolpathView::layerVisible(const Vertex& v) const {
    return v.rapid() ? rapids_ : toolVisible(v.tool);
}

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
            if (d <= best) {
                best = d;
                found = i;
            }
        }
        prev = p;
    }
    return found;
}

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
    Raster(uint16_t* buffer, int w, int h) : px_(buffer), w_(w), h_(h) {}

    void line(double x0, double y0, double x1, double y1, uint16_t colour, bool dashed) {
        if (!(inside(x0, y0) && inside(x1, y1)) && !clip(x0, y0, x1, y1)) return;
        // Rounding in the clip may leave an end a hair outside.
        x0 = std::clamp(x0, 0.0, w_ - 0.5), x1 = std::clamp(x1, 0.0, w_ - 0.5);
        y0 = std::clamp(y0, 0.0, h_ - 0.5), y1 = std::clamp(y1, 0.0, h_ - 0.5);
        int ax = static_cast<int>(x0), ay = static_cast<int>(y0);
        const int bx = static_cast<int>(x1), by = static_cast<int>(y1);
        const int dx = std::abs(bx - ax), dy = -std::abs(by - ay);
        const int sx = ax < bx ? 1 : -1, sy = ay < by ? 1 : -1;
        int err = dx + dy;
        // Clipped: every point lies inside.
        for (;;) {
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
            if (p[k] == 0.0) {
                if (q[k] < 0.0) return false;
                continue;
            }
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

size_t ToolpathView::drawSlice(const Vertex* vs, uint16_t* buffer, size_t begin, size_t end) const {
    const int w = image_.width(), h = image_.height();
    Raster raster(buffer, w, h);
    size_t drawn = 0, axisCountdown = 0;
    // The last point drawn to, in whole pixels: thinning to the pixel.
    double ax = 0.0, ay = 0.0;
    long px = LONG_MIN, py = LONG_MIN;
    bool haveAnchor = false;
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
    if (begin > 0) {
        screen(vs[begin - 1], ax, ay);
        px = pixel(ax), py = pixel(ay);
        haveAnchor = true;
    }
    const double k = f * kTickLength / 127.0;
    for (size_t i = begin; i < end; ++i) {
        const Vertex& v = vs[i];
        double x, y;
        screen(v, x, y);
        const long ix = pixel(x), iy = pixel(y);
        const bool visible = v.rapid() ? rapids_ : visibleTool[v.tool] != 0;
        if (axes_ && visible && v.hasAxis() && axisCountdown-- == 0) {
            axisCountdown = axisEvery_ - 1;
            const double dx = v.ax * ex_.x + v.ay * ex_.y + v.az * ex_.z;
            const double dy = v.ax * ey_.x + v.ay * ey_.y + v.az * ey_.z;
            raster.line(x, y, x + k * dx, y - k * dy, kTickIndex, false);
        }
        if (v.hole()) {
            if (visible) raster.hole(x, y, static_cast<uint16_t>(kFirstTool + v.tool));
        } else if (v.joined() && haveAnchor && visible) {
            if (ix == px && iy == py) continue;  // still in the same pixel
            raster.line(ax, ay, x, y, static_cast<uint16_t>(v.rapid() ? kRapidIndex : kFirstTool + v.tool),
                        v.rapid());
            ++drawn;
        }
        ax = x, ay = y, px = ix, py = iy;
        haveAnchor = true;
    }
    return drawn;
}

void ToolpathView::draw() {
    const auto t0 = std::chrono::steady_clock::now();
    dirty_ = false;
    const QSize size = imageSize();
    const int w = size.width(), h = size.height();
    if (image_.size() != size) image_ = QImage(w, h, QImage::Format_RGB32);
    image_.fill(Qt::white);
    stats_.drawnPieces = 0;
    if (!model_) return;
    // The reduced list while the view moves or the path is played.
    const bool coarse = (interactive_ || playing_) && !coarse_.empty();
    const Vertex* vertices = coarse ? coarse_.data() : model_->vertices.data();
    size_t n = coarse ? coarse_.size() : model_->vertices.size();
    if (playPosition_ != ViewModel::npos)
        n = coarse ? static_cast<size_t>(std::upper_bound(coarseIndex_.begin(), coarseIndex_.end(), playPosition_) -
                                         coarseIndex_.begin())
                   : std::min(n, playPosition_ + 1);
    if (n == 0) return;
    // One buffer per thread, each thread a run of vertices; later runs are
    // laid over earlier ones, as the path is drawn in order. The buffers
    // together stay within 64 MB.
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    const size_t hw = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    const size_t byMemory = std::max<size_t>(1, (64u << 20) / (2 * pixels));
    const size_t count = std::clamp<size_t>(n / kSliceMin, 1, std::min(hw, byMemory));
    buffers_.resize(count);
    std::vector<size_t> drawn(count, 0);
    std::vector<std::thread> workers;
    for (size_t t = 0; t < count; ++t) {
        const size_t b = n * t / count, e = n * (t + 1) / count;
        auto job = [this, t, b, e, pixels, vertices, &drawn] {
            buffers_[t].assign(pixels, kEmpty);
            drawn[t] = drawSlice(vertices, buffers_[t].data(), b, e);
        };
        if (t + 1 == count)
            job();
        else
            workers.emplace_back(job);
    }
    for (std::thread& th : workers) th.join();
    for (size_t d : drawn) stats_.drawnPieces += d;

    std::vector<QRgb> palette(kFirstTool + toolColours_.size());
    palette[kRapidIndex] = rgb(drawing::kRapidColour).rgb();
    palette[kTickIndex] = QColor(140, 140, 140).rgb();
    for (size_t t = 0; t < toolColours_.size(); ++t) palette[kFirstTool + t] = toolColours_[t].rgb();
    // Rows in bands, one band per thread.
    auto compose = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(w);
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
    compose(static_cast<int>(h * (count - 1) / count), h);
    for (std::thread& th : workers) th.join();
    stats_.drawMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void ToolpathView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!model_ || model_->vertices.empty()) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    if (dirty_ || image_.size() != imageSize()) draw();
    painter.drawImage(rect(), image_);

    painter.setRenderHint(QPainter::Antialiasing);
    const size_t limit = playPosition_;
    const auto& vs = model_->vertices;
    if (selected_ != ViewModel::npos) {
        auto [a, b] = model_->statementVertices(selected_);
        std::vector<QPointF> line;
        if (vs[a].joined() && a > 0) line.push_back(project(a - 1));
        for (size_t i = a; i <= b; ++i) line.push_back(project(i));
        painter.setPen(QPen(QColor(255, 170, 0), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (line.size() == 1)
            painter.drawEllipse(line[0], 4.0, 4.0);
        else
            painter.drawPolyline(line.data(), static_cast<int>(line.size()));
    }
    if (limit != ViewModel::npos && limit < vs.size() && std::isfinite(project(limit).x()) &&
        std::isfinite(project(limit).y())) {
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
    pressAt_ = lastAt_ = event->position();
    dragButton_ = event->button();
    dragged_ = false;
}

void ToolpathView::mouseMoveEvent(QMouseEvent* event) {
    if (dragButton_ == Qt::NoButton) return;
    const QPointF at = event->position();
    if (!dragged_ && std::hypot(at.x() - pressAt_.x(), at.y() - pressAt_.y()) < 3.0) return;
    dragged_ = true;
    setInteractive(true);
    settle_->start();
    const QPointF d = at - lastAt_;
    lastAt_ = at;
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
    setSelected(found);
    emit vertexClicked(found);
}

void ToolpathView::wheelEvent(QWheelEvent* event) {
    setInteractive(true);
    settle_->start();
    zoom(std::pow(1.0015, event->angleDelta().y()), event->position());
}

}  // namespace zeftran::view
