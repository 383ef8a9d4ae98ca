// Projection, layout, thinning and the legend of the toolpath picture.
#include "plot/PlotScene.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <unordered_set>

namespace zeftran::plot {

using apt::Segment;
using apt::SegmentType;
using apt::Vec3;

namespace {

// A tool as the views, the legend and its compact form all name it.
std::string toolName(const apt::Tool& t) {
    // A negative number is what toolLabel spells out as "No tool change"; it shows here as a dash.
    // Number 5 gives "T5", or "Turret 5" for a turret tool.
    return t.number < 0 ? std::string("-") : (t.turret ? "Turret " : "T") + std::to_string(t.number);
}

constexpr uint32_t kAxisColour = 0xa0a0a0;
constexpr uint32_t kFrameColour = 0xb0b0b0;
constexpr uint32_t kTextColour = 0x202020;
constexpr uint32_t kExtentsColour = 0xc8c8c8;
constexpr uint32_t kArrowColour = 0x303030;
constexpr uint32_t kStartColour = 0x2ca02c;
constexpr uint32_t kEndColour = 0xd62728;

// Page order: top, front, side, isometric. Screen x along ex, screen y along ey
// (upwards); the view looks along ey × ex.
struct ViewDef {
    // Prefix of the view's layer ids and decor groups, as in "top-feed-1" or "top-frame".
    const char* name;
    const char* title;
    // Both must be of unit length and at right angles: their dot products with a point are used
    // directly as coordinates on the page, and circleHalfExtent counts on |e| = 1.
    Vec3 ex, ey;
    // The cell of the 2 × 2 grid that buildScene gives the view.
    int col, row;
};
// These scale the isometric directions (1, 1, 0) and (-1, 1, 2) to unit length, since 1 + 1 = 2
// and 1 + 1 + 4 = 6. They must stay above kViews: initialisers at namespace scope run in the order
// they are written, so a table placed earlier could read zeros.
const double kS2 = 1.0 / std::sqrt(2.0);
const double kS6 = 1.0 / std::sqrt(6.0);
// The four milling views, then the one lathe view (Z to the right, X up).
constexpr int kMillViews = 4, kLatheView = 4, kViewDefs = 5;
// The position in this table matters. buildScene takes 0 to 2 as the views sharing one scale and 3
// as the isometric one, kLatheView points at 4, and the arrays of ExtentSink are indexed in the
// same way.
const ViewDef kViews[kViewDefs] = {
    {"top", "Top (XY)", {1, 0, 0}, {0, 1, 0}, 0, 0},
    {"front", "Front (XZ)", {1, 0, 0}, {0, 0, 1}, 0, 1},
    {"side", "Side (YZ)", {0, 1, 0}, {0, 0, 1}, 1, 1},
    {"iso", "Isometric", {kS2, kS2, 0}, {-kS6, kS6, 2 * kS6}, 1, 0},
    {"lathe", "Lathe (Z across, X up)", {0, 0, 1}, {1, 0, 0}, 0, 0},
};

// A zero, infinite or NaN length returns the fallback as it stands, so each caller picks one that
// suits it: drawHole falls back to Z, drawTick to a zero vector that gives a tick of no length.
Vec3 unit(Vec3 a, Vec3 fallback) {
    double l = apt::length(a);
    return (l > 0.0 && std::isfinite(l)) ? (1.0 / l) * a : fallback;
}

// Starts inside out, with the minimum above the maximum, so that the first point added sets all
// four limits.
struct Bounds2 {
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    // A single point is not empty, as minX equals maxX then. X alone decides, because add() takes
    // both coordinates or neither.
    bool empty() const { return !(minX <= maxX); }
    void add(double x, double y) {
        // One infinite or NaN coordinate drops the whole point; let in, it would leave buildScene
        // with no usable scale or centre.
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
};

// Half extents of a circle of radius r about unit axis a, seen along screen
// direction e: r·sqrt(1 − (e·a)²).
double circleHalfExtent(double r, Vec3 a, Vec3 e) {
    // With r = 5 and the axis along Z, the extent along X is 5 (c = 0) and along Z it is 0 (c =
    // 1). When a and e are parallel, rounding can push 1 − c² just below zero; the max keeps the
    // root from becoming NaN.
    double c = apt::dot(a, e);
    return r * std::sqrt(std::max(0.0, 1.0 - c * c));
}

// Pass 1: the extents of the path in each view, and the length of the path
// on the page per model unit, which spaces the direction arrows.
struct ExtentSink : apt::ToolpathSink {
    // Filled for all five views, though one or four are drawn, because the choice between lathe
    // and milling depends on the summary that this same pass produces.
    Bounds2 b[kViewDefs];
    double pathLength[kViewDefs] = {};
    void add(Vec3 p) {
        for (int v = 0; v < kViewDefs; ++v) b[v].add(apt::dot(p, kViews[v].ex), apt::dot(p, kViews[v].ey));
    }
    // Adds the length as each view shows it: a plunge along Z adds its full length to the front
    // view and nothing to the top view.
    void length(Vec3 a, Vec3 c) {
        Vec3 d = c - a;
        for (int v = 0; v < kViewDefs; ++v) {
            double l = std::hypot(apt::dot(d, kViews[v].ex), apt::dot(d, kViews[v].ey));
            if (std::isfinite(l)) pathLength[v] += l;
        }
    }
    // Both ends of the segment count whatever its type; the branches add what sticks out beyond
    // them. For an arc the chord serves as its length, as the sum is needed only to space the
    // arrows.
    void segment(const Segment& s, const apt::ToolpathSummary&) override {
        add(s.start);
        add(s.end);
        length(s.start, s.end);
        if (s.type == SegmentType::Arc) {
            double ext[2];
            for (int v = 0; v < kViewDefs; ++v)
                for (Vec3 d : {kViews[v].ex, kViews[v].ey}) {
                    // The ends of an arc miss its bulge: a half circle from (-5, 0) to (5, 0) over
                    // the top reaches y = 5. So the points where the arc goes farthest along each
                    // screen direction are added too, each going only into the view whose
                    // direction was asked for.
                    int k = s.arcExtremes(d, ext);
                    for (int i = 0; i < k; ++i) {
                        Vec3 p = s.arcPoint(ext[i]);
                        b[v].add(apt::dot(p, kViews[v].ex), apt::dot(p, kViews[v].ey));
                    }
                }
        } else if (s.type == SegmentType::Thread) {
            // The same offset in X as DrawSink::segment uses for the root of the thread, so that
            // the root drawn in the second pass lies within these extents. A depth of 2 shifts it
            // by +2 with s.inward set and by -2 otherwise.
            double inside = s.inward ? s.threadDepth : -s.threadDepth;
            add(s.start + Vec3{inside, 0, 0});
            add(s.end + Vec3{inside, 0, 0});
        } else if (s.type == SegmentType::Hole) {
            add(s.top);
            add(s.bottom);
            add(s.point);
            length(s.start, s.bottom);
            // Without a finite diameter there is no circle to measure; drawHole then draws a mark
            // of fixed size on the page.
            if (std::isfinite(s.diameter)) {
                Vec3 a = unit(s.axis, {0, 0, 1});
                double r = 0.5 * std::fabs(s.diameter);
                for (int v = 0; v < kViewDefs; ++v) {
                    double hx = circleHalfExtent(r, a, kViews[v].ex);
                    double hy = circleHalfExtent(r, a, kViews[v].ey);
                    // The circle is measured at the programmed point and at the bottom, which
                    // covers the whole bore. A hole of diameter 10 along Z widens the box by 5 on
                    // each side in X and Y and by nothing in Z.
                    for (Vec3 q : {s.point, s.bottom}) {
                        double x = apt::dot(q, kViews[v].ex), y = apt::dot(q, kViews[v].ey);
                        b[v].add(x - hx, y - hy);
                        b[v].add(x + hx, y + hy);
                    }
                }
            }
        }
    }
};

// For every pixel of the page, the stroke layer that last drew over it: a
// chord is left out when every pixel under it was last drawn by its own layer.
// One map for all layers keeps the memory that of the page, whatever the
// number of tools.
class Coverage {
public:
    // Owner 0 means that nothing has drawn there yet, which is why layer numbers start from 1. The
    // cast to size_t comes before the multiplication so that a large page does not overflow an
    // int.
    Coverage(int w, int h) : w_(w), h_(h), owner_(static_cast<size_t>(w) * h, 0) {}
    // Marks the pixels along a..b for `layer` (from 1); true when at least one
    // of them was not already marked for it.
    bool mark(P2 a, P2 b, uint32_t layer) {
        float dx = b.x - a.x, dy = b.y - a.y;
        // One step per pixel along the longer direction: a chord from (0, 0) to (10, 3) takes 10
        // steps and 11 samples, so it skips no column.
        double steps = std::ceil(std::max(std::fabs(dx), std::fabs(dy)));
        // The limit bounds the work for a chord running far off the page, 11200 steps at 1600 ×
        // 1200. The comparison is made on the double, before the cast, because a value too large
        // for int has no defined conversion.
        int n = steps <= 4.0 * (w_ + h_) ? static_cast<int>(steps) : 4 * (w_ + h_);
        bool fresh = false;
        for (int i = 0; i <= n; ++i) {
            // A chord of no length takes the one sample at its start instead of dividing by zero.
            float t = n > 0 ? static_cast<float>(i) / static_cast<float>(n) : 0.0f;
            int x = static_cast<int>(std::lround(a.x + dx * t));
            int y = static_cast<int>(std::lround(a.y + dy * t));
            if (x < 0 || y < 0 || x >= w_ || y >= h_) {
                fresh = true;  // off the page: never counts as already drawn
                continue;
            }
            uint32_t& o = owner_[static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)];
            // The loop does not stop at the first fresh pixel: the ones after it must be marked as
            // well, or a later chord over them would look new. A pixel taken over by another layer
            // counts as fresh again when this layer returns to it.
            if (o != layer) {
                o = layer;
                fresh = true;
            }
        }
        return fresh;
    }

private:
    int w_, h_;
    std::vector<uint32_t> owner_;
};

// Builds the polylines of one layer of one view from consecutive segments.
// Thinning: a chord from the last kept vertex is extended while it passes
// within the tolerance of every point since that vertex (an angular window
// narrowed by each point) and does not fall short of any; a finished chord
// whose pixels the layer has all drawn already is dropped.
class Stroke {
public:
    // Keeps the address of the layer, so the vector holding it must not reallocate while the
    // stroke is in use. In full detail `coverage` is null and `full` is set, and every input point
    // is kept.
    Stroke(Layer& layer, Coverage* coverage, uint32_t id, double tolerance, bool full)
        : layer_(&layer), coverage_(coverage), id_(id), tol_(tolerance), full_(full) {}

    // Counts the points an unthinned drawing would have: two for the first piece of a polyline and
    // one for each piece joined to it, so three joined lines count four. A piece with an end that
    // is not finite closes the polyline and is neither drawn nor counted.
    void segment(P2 a, P2 b, size_t& inputPoints) {
        if (!finite(a) || !finite(b)) {
            finish();
            return;
        }
        // The comparison is exact on purpose: the same model point projects to the same floats, so
        // pieces that follow on are joined and a jump starts a new polyline.
        if (!open_ || !(a == last_)) {
            finish();
            start(a);
            ++inputPoints;
        }
        ++inputPoints;
        add(b);
        last_ = b;
    }

    // Writes out what is still pending. Without this call the last chord and the collected run
    // would never reach the layer. The candidate has to be committed before the flush, because
    // flush() writes only run_. A second call does nothing.
    void finish() {
        if (!open_) return;
        if (haveCandidate_) commit(candidate_);
        haveCandidate_ = false;
        flush();
        run_.clear();
        open_ = false;
    }

private:
    static bool finite(P2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

    void start(P2 a) {
        open_ = true;
        anchor_ = a;
        haveCandidate_ = false;
        run_.clear();
        run_.push_back(a);
    }

    // Decides whether the chord from anchor_ can be stretched to p. If not, the chord ends at the
    // last candidate and p starts the next one.
    void add(P2 p) {
        // In full detail no candidate is ever set, so commit() is not reached and the run is
        // written by finish() alone.
        if (full_) {
            run_.push_back(p);
            return;
        }
        double dx = p.x - anchor_.x, dy = p.y - anchor_.y;
        double d = std::hypot(dx, dy);
        if (!haveCandidate_) {
            haveCandidate_ = true;
            candidate_ = p;
            maxDist_ = d;
            constrained_ = false;
            // A point within the tolerance of the anchor lies near a chord in any direction, so it
            // sets no limit. This test also keeps narrow() from being called with a distance of
            // zero.
            if (d > tol_) narrow(std::atan2(dy, dx), d);
            return;
        }
        bool fits;
        double theta = std::atan2(dy, dx);
        if (d <= tol_) {
            // Back near the anchor, the point fits only if the path never left its surroundings.
            // After going out to 10 pixels and returning, a chord ending here would lose the whole
            // excursion, so the far point is committed first.
            fits = !constrained_;
        } else {
            // The chord may fall short of the farthest point so far by no more than the tolerance:
            // with 10 pixels reached and a tolerance of 0.25, a point at 9.8 passes and one at 9.7
            // ends the chord.
            fits = d >= maxDist_ - tol_;
            if (fits && constrained_) {
                double rel = relative(theta);
                fits = rel >= lo_ && rel <= hi_;
            }
        }
        // The direction was tested against the window left by the earlier points; only now does
        // this point narrow it for those that follow.
        if (fits) {
            candidate_ = p;
            maxDist_ = std::max(maxDist_, d);
            if (d > tol_) narrow(theta, d);
            return;
        }
        commit(candidate_);
        haveCandidate_ = false;
        // Goes one level deep at most: with no candidate set, the call takes the first branch
        // above and returns.
        add(p);
    }

    // Both angles come from atan2, so their difference is at most a full turn and one correction
    // is enough. With ref_ = 3.1 and theta = -3.1 the difference of -6.2 becomes about 0.08;
    // without the correction a path running to the left would break at the ±π seam.
    double relative(double theta) const {
        double r = theta - ref_;
        if (r > std::numbers::pi) r -= 2.0 * std::numbers::pi;
        if (r < -std::numbers::pi) r += 2.0 * std::numbers::pi;
        return r;
    }

    // Seen from the anchor, a circle of radius tol_ around a point at distance d spans asin(tol_ /
    // d) to each side; a direction inside that span passes within tol_ of the point. For 0.25 at
    // 10 pixels this is 0.025 radians. The window is the overlap of all these spans, so it can
    // only shrink until the next anchor.
    void narrow(double theta, double d) {
        double half = std::asin(std::min(1.0, tol_ / d));
        if (!constrained_) {
            constrained_ = true;
            ref_ = theta;
            lo_ = -half;
            hi_ = half;
        } else {
            double rel = relative(theta);
            lo_ = std::max(lo_, rel - half);
            hi_ = std::min(hi_, rel + half);
        }
    }

    void commit(P2 to) {
        // A chord that ends exactly on its anchor has nothing to draw.
        if (to == anchor_) return;
        // mark() also records the pixels, so it must run once for every chord that is kept. When
        // it finds nothing fresh, the run so far is written out and a new one starts at the
        // chord's end, which leaves the gap where the dropped chord would be.
        if (coverage_ && !coverage_->mark(anchor_, to, id_)) {
            flush();
            run_.clear();
            run_.push_back(to);
            anchor_ = to;
            return;
        }
        run_.push_back(to);
        anchor_ = to;
    }

    // A run of one point draws nothing and is not written. `runs` receives the index of the
    // polyline's first point in `points`, so it has to be pushed before the points are appended.
    // Afterwards the run starts again from the anchor; callers that want another start clear it
    // themselves.
    void flush() {
        if (run_.size() < 2) return;
        layer_->runs.push_back(static_cast<uint32_t>(layer_->points.size()));
        layer_->points.insert(layer_->points.end(), run_.begin(), run_.end());
        run_.clear();
        run_.push_back(anchor_);
    }

    Layer* layer_;
    Coverage* coverage_;
    uint32_t id_;
    double tol_;
    bool full_;
    bool open_ = false;
    // last_ is the end of the latest input piece and decides on joining, anchor_ is the last
    // vertex kept, and candidate_ is the end of the chord still being stretched.
    P2 last_, anchor_, candidate_;
    bool haveCandidate_ = false;
    bool constrained_ = false;
    // lo_ and hi_ are angles relative to ref_, the direction of the first point that constrained
    // the chord; maxDist_ is the farthest distance from the anchor so far.
    double ref_ = 0.0, lo_ = 0.0, hi_ = 0.0, maxDist_ = 0.0;
    std::vector<P2> run_;
};

// Centre and radius of a drawn hole, rounded to half pixels; r also carries in its lowest bit
// whether the hole is seen as a round circle.
struct CircleKey {
    int x, y, r;
    bool operator==(const CircleKey&) const = default;
};
struct CircleKeyHash {
    // The casts to 32 bits keep a negative coordinate from filling the upper half with ones. The
    // final shift brings the upper bits, which the multiplications mix best, down into the lower
    // ones.
    size_t operator()(const CircleKey& k) const {
        uint64_t h = static_cast<uint32_t>(k.x);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.y);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.r);
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// Pass 2: segments into the layers of every view.
class DrawSink : public apt::ToolpathSink {
public:
    // The views must already have their names and projections, and scene.summary must come from
    // the first pass, as its tool list fixes the number of layers. Scene and options are kept by
    // reference and have to outlive the sink.
    DrawSink(PlotScene& scene, const PlotOptions& options, double unitPx, const double* arrowEvery)
        : scene_(scene), options_(options), unitPx_(unitPx), nv_(static_cast<int>(scene.views.size())) {
        for (int v = 0; v < nv_; ++v) arrowEvery_[v] = arrowEvery[v];
        const auto& tools = scene.summary.tools;
        toolCount_ = tools.size();
        bool thin = !options.fullDetail;
        // One map serves all views, and they can use the same stroke numbers, because each view
        // has its own cell of the page.
        if (thin) coverage_ = std::make_unique<Coverage>(scene.width, scene.height);
        for (int v = 0; v < nv_; ++v) {
            auto& layers = scene.views[v].layers;
            layers.clear();
            // Three common layers, then one for feeds and one for holes per tool. The order of the
            // addLayer calls below is the order of the layers in the view.
            layers.reserve(3 + 2 * toolCount_);
            std::string n = view(v).name;
            auto addLayer = [&](LayerKind kind, int tool, std::string id, std::string cls,
                                uint32_t colour, float width, bool dashed) {
                Layer l;
                l.kind = kind;
                l.tool = tool;
                l.id = n + "-" + id;
                l.cls = std::move(cls);
                l.colour = colour;
                l.width = width;
                l.dashed = dashed;
                layers.push_back(std::move(l));
                // Hands back an index, not a reference, so it stays valid whatever the vector
                // does.
                return layers.size() - 1;
            };
            axes_[v] = addLayer(LayerKind::Axes, -1, "axes", "axes", kAxisColour, 0.8f, false);
            rapid_[v] = addLayer(LayerKind::Rapid, -1, "rapid", "rapid", kRapidColour, 1.0f, true);
            arrows_[v] = addLayer(LayerKind::Arrows, -1, "arrows", "arrows", kArrowColour, 1.2f, false);
            for (size_t t = 0; t < toolCount_; ++t) {
                std::string k = std::to_string(t + 1);
                feed_[v].push_back(addLayer(LayerKind::Feed, static_cast<int>(t), "feed-" + k,
                                            "feed tool-" + k, toolColour(static_cast<int>(t)), 1.3f,
                                            false));
            }
            for (size_t t = 0; t < toolCount_; ++t) {
                std::string k = std::to_string(t + 1);
                holes_[v].push_back(addLayer(LayerKind::Holes, static_cast<int>(t), "holes-" + k,
                                             "holes tool-" + k, toolColour(static_cast<int>(t)),
                                             1.3f, false));
            }
            holeSeen_[v].resize(toolCount_);
            labelled_[v].assign(toolCount_, false);
        }
        // Strokes point into the layers, which no longer move.
        for (int v = 0; v < nv_; ++v) {
            auto& layers = scene.views[v].layers;
            double tol = options.tolerance;
            Coverage* c = coverage_.get();
            // The third argument is the number in the coverage map, which starts from 1 because 0
            // means not drawn. It is thus one more than the stroke's place in strokes_: the feed
            // of tool t is stroke 2 + t and number 3 + t.
            strokes_[v].emplace_back(layers[rapid_[v]], c, 1, tol, !thin);
            strokes_[v].emplace_back(layers[axes_[v]], c, 2, tol, !thin);
            for (size_t t = 0; t < toolCount_; ++t)
                strokes_[v].emplace_back(layers[feed_[v][t]], c, static_cast<uint32_t>(3 + t), tol, !thin);
        }
    }

    void segment(const Segment& s, const apt::ToolpathSummary&) override {
        // The tool list was fixed by the first pass, so an index outside it means that the input
        // reads differently now. Nothing is drawn, and buildScene turns the flag into an error.
        if (s.tool < 0 || static_cast<size_t>(s.tool) >= toolCount_) {
            changed_ = true;
            return;
        }
        size_t t = static_cast<size_t>(s.tool);
        if (!started_) {
            started_ = true;
            start_ = s.start;
        }
        // A thread leaves the position where it was.
        if (s.type != SegmentType::Thread) end_ = s.end;
        else if (!haveEnd_) end_ = s.start;
        haveEnd_ = true;
        // Hole segments and rapid lines do not place a tool's label; the first other segment of
        // the tool does.
        if (s.type != SegmentType::Hole && !(s.type == SegmentType::Line && s.rapid)) label(s.start, t);
        switch (s.type) {
        case SegmentType::Line: {
            size_t k = s.rapid ? 0 : 2 + t;
            line(s.start, s.end, k);
            break;
        }
        case SegmentType::Thread: {
            // The crest, then the root inside it, joined at both ends.
            Vec3 in{s.inward ? s.threadDepth : -s.threadDepth, 0, 0};
            line(s.start, s.end, 2 + t);
            // Closes the crest as a polyline of its own. The next piece begins where the crest
            // ended and would otherwise be joined to it.
            for (int v = 0; v < nv_; ++v) strokes_[v][2 + t].finish();
            line(s.end, s.end + in, 2 + t);
            line(s.end + in, s.start + in, 2 + t);
            line(s.start + in, s.start, 2 + t);
            for (int v = 0; v < nv_; ++v) strokes_[v][2 + t].finish();
            break;
        }
        case SegmentType::Arc:
            drawArc(s, 2 + t);
            break;
        case SegmentType::Hole:
            // Down from the rapid level to depth and back to the clearance
            // point, then the hole's circle where it was programmed.
            line(s.start, s.top, 0);
            line(s.top, s.bottom, 2 + t);
            // The way out is drawn as a feed when the cycle retracts at feed, and as a rapid
            // otherwise.
            line(s.bottom, s.start, s.feedOut ? 2 + t : 0);
            drawHole(s, t);
            break;
        }
        // The test for a positive interval also guards the remainder below against division by
        // zero; an interval of 0 turns the ticks off. With 3, the first, fourth and seventh points
        // with an axis get one.
        if (s.hasAxis && scene_.axisEvery > 0) {
            if (axisCount_++ % static_cast<size_t>(scene_.axisEvery) == 0) drawTick(s);
        }
    }

    // Must be called after the last segment and before the layers are read, since each stroke
    // still holds back its last chord.
    void finish() {
        for (auto& strokes : strokes_)
            for (Stroke& st : strokes) st.finish();
    }
    bool changed() const { return changed_; }
    // The first and the last position of the path, if it moved.
    bool ends(Vec3& start, Vec3& end) const {
        start = start_;
        end = end_;
        return started_;
    }

private:
    // A straight piece into stroke k of every view, with a direction arrow
    // where the path has run `arrowEvery_` pixels since the last one.
    void line(Vec3 a, Vec3 b, size_t k) {
        for (int v = 0; v < nv_; ++v) {
            P2 p = view(v).project(a), q = view(v).project(b);
            // Counted once for each view, so inputPoints is a sum over the views, as drawnPoints
            // is.
            strokes_[v][k].segment(p, q, scene_.stats.inputPoints);
            arrowAlong(v, p, q);
        }
    }

    // Lengths add up over successive pieces, so a path of many short chords gets arrows too. A
    // piece under 3 pixels is too short to show a direction; run_ then keeps its value and the
    // next longer piece takes the arrow. The count restarts from zero, so one piece carries one
    // arrow at most, however long it is.
    void arrowAlong(int v, P2 p, P2 q) {
        double len = std::hypot(q.x - p.x, q.y - p.y);
        if (!(len > 0.0) || !std::isfinite(len) || !(arrowEvery_[v] > 0.0)) return;
        run_[v] += len;
        if (run_[v] < arrowEvery_[v] || len < 3.0) return;
        run_[v] = 0.0;
        double ux = (q.x - p.x) / len, uy = (q.y - p.y) / len;
        double size = 6.0 * unitPx_;
        // The tip lies half the arrow's size beyond the middle of the piece, which centres the
        // arrow on it. For a piece running right with its middle at (100, 50) and a size of 6, the
        // tip is (103, 50) and the wings are (97, 53.6) and (97, 46.4).
        P2 tip{static_cast<float>(p.x + 0.5 * (q.x - p.x) + 0.5 * size * ux),
               static_cast<float>(p.y + 0.5 * (q.y - p.y) + 0.5 * size * uy)};
        auto wing = [&](double side) {
            return P2{static_cast<float>(tip.x - size * ux + side * 0.6 * size * -uy),
                      static_cast<float>(tip.y - size * uy + side * 0.6 * size * ux)};
        };
        Layer& layer = scene_.views[static_cast<size_t>(v)].layers[arrows_[v]];
        layer.runs.push_back(static_cast<uint32_t>(layer.points.size()));
        layer.points.push_back(wing(1.0));
        layer.points.push_back(tip);
        layer.points.push_back(wing(-1.0));
        ++scene_.stats.arrows;
    }

    // A tool number next to where the tool first cuts, in every view.
    void label(Vec3 at, size_t t) {
        const apt::Tool& tool = scene_.summary.tools[t];
        for (int v = 0; v < nv_; ++v) {
            if (labelled_[v][t]) continue;
            labelled_[v][t] = true;
            P2 p = view(v).project(at);
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
            Decor d;
            d.type = Decor::Type::Text;
            d.group = view(v).name + "-labels";
            // Page y grows downwards, so subtracting puts the text above the point as well as to
            // its right.
            d.a = {p.x + static_cast<float>(4 * unitPx_), p.y - static_cast<float>(4 * unitPx_)};
            d.text = toolName(tool);
            d.size = static_cast<float>(10 * unitPx_);
            d.stroke = toolColour(static_cast<int>(t));
            d.bold = true;
            scene_.views[static_cast<size_t>(v)].decor.push_back(std::move(d));
        }
    }

    const View& view(int v) const { return scene_.views[static_cast<size_t>(v)]; }

    // Splits the arc into chords once for all views, fine enough for the view with the largest
    // scale.
    void drawArc(const Segment& s, size_t k) {
        double largest = 0.0;  // the scale of the view that draws the arc largest
        for (int v = 0; v < nv_; ++v) largest = std::max(largest, view(v).scale);
        double rpx = std::max(s.startRadius, s.endRadius) * largest;
        double tol = options_.fullDetail ? 0.1 : 0.25;
        int n = 1;
        if (rpx > tol && std::isfinite(rpx)) {
            // A chord over the angle `step` leaves the arc by r·(1 − cos(step / 2)), which is set
            // equal to tol here. At a radius of 100 pixels and a tolerance of 0.25 the step is
            // about 0.141 radians, and a full circle takes 45 chords.
            double step = 2.0 * std::acos(std::max(-1.0, 1.0 - tol / rpx));
            double c = std::ceil(s.sweep / step);
            n = c <= 20000.0 ? std::max(1, static_cast<int>(c)) : 20000;
        }
        // A sweep that is NaN, not positive or over a full turn is drawn as one straight line.
        // Otherwise each quarter turn gets at least one chord; with a single chord, a tiny full
        // circle would shrink to nothing, as its start and end coincide.
        if (!(s.sweep > 0.0 && s.sweep <= 2.0 * std::numbers::pi)) n = 1;
        else n = std::max(n, static_cast<int>(std::ceil(s.sweep / (std::numbers::pi / 2))));
        P2 prev[kViewDefs];
        for (int v = 0; v < nv_; ++v) prev[v] = view(v).project(s.start);
        for (int i = 1; i <= n; ++i) {
            // The last point is s.end itself and not a computed one. Rounding could make the two
            // differ, and Stroke::segment would then break the line before the next segment.
            Vec3 q = i == n ? s.end : s.arcPoint(s.sweep * i / n);
            for (int v = 0; v < nv_; ++v) {
                P2 p = view(v).project(q);
                strokes_[v][k].segment(prev[v], p, scene_.stats.inputPoints);
                arrowAlong(v, prev[v], p);
                prev[v] = p;
            }
        }
    }

    void drawHole(const Segment& s, size_t t) {
        Vec3 a = unit(s.axis, {0, 0, 1});
        bool known = std::isfinite(s.diameter) && s.diameter != 0.0;
        // b1 and b2 span the plane of the hole's circle. The cross product with X would be close
        // to zero for an axis near X, so Y is used once |a.x| reaches 0.9.
        Vec3 b1 = unit(apt::cross(a, std::fabs(a.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0}), {1, 0, 0});
        Vec3 b2 = apt::cross(a, b1);
        for (int v = 0; v < nv_; ++v) {
            ++scene_.stats.holesIn;
            // From here on r is in pixels. A hole of unknown or zero diameter gets a mark whose
            // size follows the page and not the model.
            double r = known ? 0.5 * std::fabs(s.diameter) * view(v).scale : 4.0 * unitPx_;
            if (!std::isfinite(r)) continue;
            r = std::max(r, 1.5);
            Layer& layer = scene_.views[v].layers[holes_[v][t]];
            P2 c = view(v).project(s.point);
            if (!std::isfinite(c.x) || !std::isfinite(c.y)) continue;
            Vec3 normal = apt::cross(view(v).ey, view(v).ex);
            // The hole is seen along its axis, to within about 0.8 degrees (the cosine is above
            // 0.9999), so a true circle can replace the polygon below.
            bool round = std::fabs(apt::dot(a, normal)) > 0.9999;
            if (!options_.fullDetail) {
                // Holes that round to the same half pixels are drawn once per tool and view:
                // centres at x = 100.0 and 100.2 both give 200. The radius is doubled once more to
                // free the lowest bit for `round`, so 4 pixels seen along the axis gives 17.
                CircleKey key{static_cast<int>(std::lround(c.x * 2)), static_cast<int>(std::lround(c.y * 2)),
                              static_cast<int>(std::lround(r * 2)) * 2 + (round ? 1 : 0)};
                if (!holeSeen_[v][t].insert(key).second) continue;
            }
            ++scene_.stats.holesDrawn;
            if (round) {
                layer.circles.push_back({c, static_cast<float>(r)});
                continue;
            }
            layer.runs.push_back(static_cast<uint32_t>(layer.points.size()));
            // 33 points, of which the last repeats the first to close the outline. r is already in
            // pixels, so the dot products are page offsets and are not scaled again.
            for (int i = 0; i <= 32; ++i) {
                double phi = 2.0 * std::numbers::pi * i / 32;
                Vec3 q = (r * std::cos(phi)) * b1 + (r * std::sin(phi)) * b2;
                layer.points.push_back({static_cast<float>(c.x + apt::dot(q, view(v).ex)),
                                        static_cast<float>(c.y - apt::dot(q, view(v).ey))});
            }
        }
    }

    void drawTick(const Segment& s) {
        Vec3 a = unit(s.axis, {0, 0, 0});
        double len = 14.0 * unitPx_;
        for (int v = 0; v < nv_; ++v) {
            P2 base = view(v).project(s.end);
            // The tick has a fixed length in space, so it appears shorter the more the tool axis
            // points along the view, down to nothing in the top view for an axis along Z.
            P2 tip{static_cast<float>(base.x + len * apt::dot(a, view(v).ex)),
                   static_cast<float>(base.y - len * apt::dot(a, view(v).ey))};
            strokes_[v][1].segment(base, tip, scene_.stats.inputPoints);
            strokes_[v][1].finish();
        }
    }

    PlotScene& scene_;
    const PlotOptions& options_;
    double unitPx_;
    size_t toolCount_ = 0;
    std::unique_ptr<Coverage> coverage_;  // null for full detail
    int nv_;
    // Positions of the layers in the `layers` vector of each view.
    size_t rapid_[kViewDefs] = {}, axes_[kViewDefs] = {}, arrows_[kViewDefs] = {};
    std::vector<size_t> feed_[kViewDefs], holes_[kViewDefs];
    std::vector<Stroke> strokes_[kViewDefs];  // 0 rapid, 1 axes, 2 + t feed of tool t
    std::vector<std::unordered_set<CircleKey, CircleKeyHash>> holeSeen_[kViewDefs];
    std::vector<bool> labelled_[kViewDefs];
    // Both in pixels on the page: the distance wanted between arrows, and the path drawn since the
    // last one.
    double arrowEvery_[kViewDefs] = {}, run_[kViewDefs] = {};
    bool started_ = false, haveEnd_ = false;
    Vec3 start_, end_;
    size_t axisCount_ = 0;
    bool changed_ = false;
};

// Opens the input afresh, so PlotInput::open must give the same bytes from the start each time it
// is called. The error text carries the input's name and the line.
bool readPass(const PlotInput& input, apt::ToolpathSink& sink, apt::ToolpathSummary& summary,
              std::string& error, const apt::ToolpathOptions& model) {
    std::unique_ptr<apt::ByteSource> source = input.open(error);
    if (!source) return false;
    apt::ReadError e;
    // Statements the model cannot use are findings of the first pass.
    if (!apt::readToolpath(*source, sink, summary, e, model, false)) {
        error = input.name + ":" + std::to_string(e.line) + ": " + e.message;
        return false;
    }
    return true;
}

// 1, 2 or 5 times a power of ten, at most `limit`.
double niceLength(double limit) {
    double p = std::pow(10.0, std::floor(std::log10(limit)));
    double m = limit / p;
    return (m >= 5.0 ? 5.0 : m >= 2.0 ? 2.0 : 1.0) * p;
}

// Units other than MM and INCH are passed on in lower case after a space, so "CM" becomes " cm";
// no units give no suffix.
std::string unitSuffix(const std::string& units) {
    if (units == "MM") return " mm";
    if (units == "INCH") return " in";
    if (units.empty()) return "";
    std::string r = " ";
    for (char c : units) r += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return r;
}

// The result is at most n bytes long, dots included. n must be 3 or more, since n - 3 is unsigned
// and would wrap; the callers pass at least 6.
std::string clip(std::string s, size_t n) {
    if (s.size() > n) s = s.substr(0, n - 3) + "...";
    return s;
}

Decor text(std::string group, P2 at, std::string s, float size, int anchor = 0, bool bold = false,
           uint32_t colour = kTextColour) {
    Decor d;
    d.type = Decor::Type::Text;
    d.group = std::move(group);
    d.a = at;
    d.text = std::move(s);
    d.size = size;
    d.anchor = anchor;
    d.bold = bold;
    d.stroke = colour;
    return d;
}

Decor line(std::string group, P2 a, P2 b, uint32_t colour, float width, bool dashed = false) {
    Decor d;
    d.type = Decor::Type::Line;
    d.group = std::move(group);
    d.a = a;
    d.b = b;
    d.stroke = colour;
    d.width = width;
    d.dashed = dashed;
    return d;
}

// The size goes into `b`, which holds the second end for a line and the radius in its x for a
// circle.
Decor rect(std::string group, P2 at, P2 size, uint32_t stroke, bool filled, uint32_t fill) {
    Decor d;
    d.type = Decor::Type::Rect;
    d.group = std::move(group);
    d.a = at;
    d.b = size;
    d.stroke = stroke;
    d.filled = filled;
    d.fill = fill;
    return d;
}

std::string toolLabel(const apt::Tool& t, const std::string& units) {
    std::string s;
    if (t.number < 0) {
        s = "No tool change";
    } else {
        s = toolName(t);
    }
    if (std::isfinite(t.diameter)) {
        // Three decimals throughout, so a tool 5 of diameter 10 with corner radius 2 reads "T5
        // D10.000 R2.000 mm". The radius is shown only beside a known diameter.
        s += "  D" + formatNumber(t.diameter, 3);
        if (std::isfinite(t.cornerRadius)) s += " R" + formatNumber(t.cornerRadius, 3);
        s += unitSuffix(units);
    }
    return s;
}

std::string toolCounts(const apt::Tool& t, const report::ToolpathReport& r, size_t i) {
    std::string s;
    // The report and the summary list the tools under the same index; where the report has no
    // entry, the time is left out. Feeds are counted even at zero, the other kinds only when there
    // are some.
    if (i < r.tools.size()) s = report::formatDuration(r.tools[i].totals.seconds()) + ", ";
    s += std::to_string(t.feedSegments) + " feed";
    if (t.arcs) s += ", " + std::to_string(t.arcs) + " arcs";
    if (t.holes) s += ", " + std::to_string(t.holes) + " holes";
    if (t.threads) s += ", " + std::to_string(t.threads) + " threads";
    if (t.rapidSegments) s += ", " + std::to_string(t.rapidSegments) + " rapid";
    return s;
}

// Lays the legend out from the top down, with y as the baseline of the next line. It reads the
// statistics, the ends and the tick interval from the scene, so buildScene calls it last.
void addLegend(PlotScene& scene, P2 origin, P2 size, double k) {
    const apt::ToolpathSummary& sm = scene.summary;
    auto& d = scene.decor;
    float fs = static_cast<float>(13 * k), small = static_cast<float>(11.5 * k);
    float lh = static_cast<float>(19 * k);
    float x = origin.x + static_cast<float>(10 * k);
    float sample = static_cast<float>(28 * k);
    float tx = x + sample + static_cast<float>(8 * k);
    float y = origin.y + static_cast<float>(22 * k);
    // The strip below this line, 70 units high, is kept for the scale bar.
    float bottom = origin.y + size.y - static_cast<float>(70 * k);
    // An estimate that takes 6.6 units for a character; at least 12 keeps clip() working on a very
    // narrow page.
    size_t maxChars = static_cast<size_t>(std::max(12.0, (size.x - (tx - origin.x)) / (6.6 * k)));

    d.push_back(rect("legend", origin, size, kFrameColour, true, 0xfafafa));
    d.push_back(text("legend", {x, y}, "Legend", fs, 0, true));
    y += lh * 1.2f;
    std::string units = sm.units.empty() ? "not given" : sm.units;
    if (sm.unitsChanged) units += " (changes in the file)";
    d.push_back(text("legend", {x, y}, "Units: " + units, fs));
    y += lh * 1.3f;

    // Captures y by reference and so draws at the baseline of the moment, which the tool loop
    // below makes use of.
    auto sampleLine = [&](uint32_t colour, bool dashed, float width) {
        d.push_back(line("legend", {x, y - fs * 0.35f}, {x + sample, y - fs * 0.35f}, colour, width, dashed));
    };
    if (sm.rapids) {
        sampleLine(kRapidColour, true, 1.5f);
        d.push_back(text("legend", {tx, y}, "Rapid (" + std::to_string(sm.rapids) + ")", fs));
        y += lh;
    }
    // Two lines per tool while they fit; one line per tool in up to three
    // columns when there are many.
    const size_t nTools = sm.tools.size();
    // Nine lines are held back for the entries that follow the tools, such as holes, ends, tool
    // axis and extents.
    const float room = bottom - 9 * lh - y;
    const bool compact = nTools * 2.0f * lh > room;
    const float rowH = compact ? lh * 0.8f : 2.0f * lh;
    // A small page may leave no room at all.
    const size_t perColumn = room / rowH >= 1.0f ? static_cast<size_t>(room / rowH) : 1;
    // Rounded up: 50 tools at 20 to a column need 3 columns. With 70 tools the limit of 3 leaves
    // 60 entries, and the loop below ends with "... 10 more tools".
    const size_t columns = compact ? std::min<size_t>(3, (nTools + perColumn - 1) / perColumn) : 1;
    const float colW = (size.x - static_cast<float>(20 * k)) / static_cast<float>(std::max<size_t>(1, columns));
    const float top = y;
    size_t shown = 0;
    for (size_t i = 0; i < nTools; ++i) {
        const apt::Tool& t = sm.tools[i];
        size_t col = i / perColumn;
        if (col >= columns || (!compact && y + 2 * lh > bottom - 9 * lh)) {
            // Moves below the longest column before writing the remainder line; y then already
            // stands right for what follows.
            y = top + static_cast<float>(std::min(perColumn, nTools)) * rowH;
            d.push_back(text("legend", {x, y}, "... " + std::to_string(nTools - shown) + " more tools", small));
            y += lh;
            break;
        }
        float cx = x + static_cast<float>(col) * colW;
        float cy = top + static_cast<float>(i % perColumn) * rowH;
        if (compact) {
            float sw = static_cast<float>(14 * k);
            d.push_back(line("legend", {cx, cy - small * 0.35f}, {cx + sw, cy - small * 0.35f},
                             toolColour(static_cast<int>(i)), 3.0f));
            std::string label = toolName(t);
            if (i < scene.report.tools.size())
                label += " " + report::formatDuration(scene.report.tools[i].totals.seconds());
            size_t chars = static_cast<size_t>(std::max(6.0, (colW - sw) / (6.0 * k)));
            d.push_back(text("legend", {cx + sw + static_cast<float>(4 * k), cy}, clip(label, chars), small));
        } else {
            // y is moved only for sampleLine, which draws at the current y, and is put back
            // afterwards: the rows are placed from `top`, not by advancing y.
            float sy = y;
            y = cy;
            sampleLine(toolColour(static_cast<int>(i)), false, 2.5f);
            y = sy;
            d.push_back(text("legend", {tx, cy}, clip(toolLabel(t, sm.units), maxChars), fs));
            d.push_back(text("legend", {tx, cy + lh * 0.9f}, clip(toolCounts(t, scene.report, i), maxChars), small, 0,
                             false, 0x606060));
        }
        ++shown;
    }
    // Only when the table was completed; after an early stop y was already set in the loop.
    if (shown == nTools) y = top + static_cast<float>(std::min(perColumn, nTools)) * rowH;
    if (nTools && compact) y += lh * 0.3f;
    if (sm.holes) {
        Decor c;
        c.type = Decor::Type::Circle;
        c.group = "legend";
        c.a = {x + sample / 2, y - fs * 0.35f};
        c.b = {static_cast<float>(5 * k), 0.0f};
        c.stroke = kTextColour;
        c.width = 1.3f;
        d.push_back(c);
        std::string words;
        for (const std::string& w : sm.cycleWords) words += (words.empty() ? "" : ", ") + w;
        d.push_back(text("legend", {tx, y}, clip("Holes (CYCLE/" + words + ")", maxChars), fs));
        y += lh;
    }
    if (scene.hasEnds) {
        Decor c;
        c.type = Decor::Type::Circle;
        c.group = "legend";
        c.a = {x + sample * 0.25f, y - fs * 0.35f};
        c.b = {static_cast<float>(4.5 * k), 0.0f};
        c.stroke = kStartColour;
        c.filled = true;
        c.fill = kStartColour;
        d.push_back(c);
        // The decor vector took a copy of the start mark, so the same object can be moved and
        // recoloured for the end mark.
        c.a.x += sample * 0.5f;
        c.stroke = c.fill = kEndColour;
        d.push_back(c);
        d.push_back(text("legend", {tx, y}, "Start, end; arrows: direction", fs));
        y += lh;
    }
    if (sm.axisPoints && scene.axisEvery > 0) {
        sampleLine(kAxisColour, false, 1.0f);
        d.push_back(text("legend", {tx, y},
                         scene.axisEvery == 1 ? std::string("Tool axis at every point")
                                              : "Tool axis, every " + std::to_string(scene.axisEvery) +
                                                    " points",
                         fs));
        y += lh;
    }
    y += lh * 0.5f;

    d.push_back(text("extents", {x, y}, "Extents", fs, 0, true));
    y += lh;
    if (sm.bounds.empty()) {
        d.push_back(text("extents", {x, y}, "no motion", fs));
        y += lh;
    } else {
        const char* names[3] = {"X", "Y", "Z"};
        double lo[3] = {sm.bounds.min.x, sm.bounds.min.y, sm.bounds.min.z};
        double hi[3] = {sm.bounds.max.x, sm.bounds.max.y, sm.bounds.max.z};
        for (int i = 0; i < 3; ++i) {
            d.push_back(text("extents", {x, y},
                             std::string(names[i]) + "  " + formatNumber(lo[i], 3) + " to " +
                                 formatNumber(hi[i], 3),
                             fs));
            y += lh;
        }
    }
    y += lh * 0.5f;

    size_t passed = 0;
    for (const auto& [word, n] : sm.passedOver) passed += n;
    std::vector<std::string> info;
    info.push_back("Estimated time " + report::formatDuration(scene.report.total.seconds()));
    info.push_back(std::to_string(sm.statements) + " statements, " + std::to_string(passed) +
                   " passed over");
    for (const auto& [word, n] : sm.passedOver) info.push_back("  not drawn: " + word + " " + std::to_string(n));
    info.push_back(std::to_string(sm.gotos) + " GOTO, " + std::to_string(sm.arcs) + " arcs, " +
                   std::to_string(sm.holes) + " holes" +
                   (sm.threads ? ", " + std::to_string(sm.threads) + " threads" : std::string()));
    if (sm.frames)
        info.push_back(std::to_string(sm.frames) + (sm.frames == 1 ? " MCS frame" : " MCS frames") +
                       (sm.framesApplied ? " (drawn in world coordinates)" : " (drawn as written)"));
    if (scene.fullDetail)
        info.push_back("Full detail: " + std::to_string(scene.stats.drawnPoints) + " points");
    else
        info.push_back("Drawn " + std::to_string(scene.stats.drawnPoints) + " of " +
                       std::to_string(scene.stats.inputPoints) + " points");
    if (!sm.warnings.empty()) info.push_back(std::to_string(sm.warnings.size()) + " warnings");
    for (const std::string& s : info) {
        // Lines that no longer fit are left out from here on, so that they do not run into the
        // scale bar; what comes late in `info`, such as the warnings, is lost first.
        if (y > bottom) break;
        d.push_back(text("legend", {x, y}, clip(s, maxChars + 5), small, 0, false, 0x404040));
        y += lh * 0.9f;
    }

    // Scale bar at the foot of the legend.
    const double barTarget = std::min(160.0 * k, size.x - 30.0 * k);
    // The longest round length that fits the target: at 4 pixels per unit and a target of 160
    // pixels, 40 units give 20, a bar of 80 pixels. A scale of 0 means there was no motion, and
    // the division is skipped.
    const double barLength = scene.scale > 0.0 ? niceLength(barTarget / scene.scale) : 0.0;
    // None where the path spans more than the double range.
    if (scene.scale > 0.0 && std::isfinite(scene.scale) && barLength > 0.0 && std::isfinite(barLength)) {
        double len = barLength;
        float px = static_cast<float>(len * scene.scale);
        float by = origin.y + size.y - static_cast<float>(22 * k);
        float tick = static_cast<float>(5 * k);
        d.push_back(line("scale-bar", {x, by}, {x + px, by}, kTextColour, 2.0f));
        d.push_back(line("scale-bar", {x, by - tick}, {x, by + tick}, kTextColour, 1.5f));
        d.push_back(line("scale-bar", {x + px, by - tick}, {x + px, by + tick}, kTextColour, 1.5f));
        // Just enough decimals to show the leading digit: 0.05 needs 2, while 1 and above needs
        // none.
        std::string label = formatNumber(len, len >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(len))));
        d.push_back(text("scale-bar", {x, by - tick - static_cast<float>(4 * k)}, "Scale " + label + unitSuffix(sm.units) + (scene.lathe ? "" : " (top, front, side)"), fs));
    }
}

// v is the index into kViews, which for the lathe view differs from its place in scene.views. The
// text labels must already be in view.decor, so this runs after the second pass.
void addViewDecor(View& view, int v, P2 cell, P2 cellSize, const PlotScene& scene, double k) {
    // The labels drawn with the paths stay above the frame.
    std::vector<Decor> labels = std::move(view.decor);
    // A moved-from vector may hold anything, so it is emptied before it is filled again.
    view.decor.clear();
    auto& d = view.decor;
    std::string g = view.name + "-frame";
    // The frame is filled, so it has to come before the other decor of the view, which it would
    // cover.
    d.push_back(rect(g, cell, cellSize, kFrameColour, true, 0xffffff));
    d.push_back(text(g, {cell.x + static_cast<float>(8 * k), cell.y + static_cast<float>(17 * k)},
                     kViews[v].title, static_cast<float>(14 * k), 0, true));

    // The extents box: the edges of the path's bounding box.
    const apt::Bounds3& b = scene.summary.bounds;
    if (!b.empty()) {
        std::string ge = view.name + "-extents";
        Vec3 c[8];
        // The bits of the corner number choose the maximum in X (1), Y (2) and Z (4), the minimum
        // where a bit is clear.
        for (int i = 0; i < 8; ++i)
            c[i] = {(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z};
        // Joins each corner to those with one more bit set, which gives each of the 12 edges once:
        // corner 1 goes to 3 and 5, corner 7 to none.
        for (int i = 0; i < 8; ++i)
            for (int bit : {1, 2, 4})
                if (!(i & bit)) {
                    P2 p = view.project(c[i]), q = view.project(c[i | bit]);
                    // Extents beyond the float range have no edge on the page.
                    const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(q.x) &&
                                        std::isfinite(q.y);
                    // An edge that runs along the view direction projects to a single point and is
                    // left out.
                    if (finite && !(p == q)) d.push_back(line(ge, p, q, kExtentsColour, 1.0f, true));
                }
    }

    // Axis arrows in the lower left corner.
    std::string ga = view.name + "-triad";
    P2 o{cell.x + static_cast<float>(22 * k), cell.y + cellSize.y - static_cast<float>(22 * k)};
    const char* names[3] = {"X", "Y", "Z"};
    Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        double ux = apt::dot(axes[i], kViews[v].ex), uy = apt::dot(axes[i], kViews[v].ey);
        // An axis that points along the view has no visible length, such as Z in the top view, so
        // neither arrow nor letter is drawn.
        if (std::hypot(ux, uy) < 0.2) continue;
        float len = static_cast<float>(18 * k);
        P2 tip{o.x + len * static_cast<float>(ux), o.y - len * static_cast<float>(uy)};
        d.push_back(line(ga, o, tip, 0x505050, 1.2f));
        P2 at{o.x + 1.45f * len * static_cast<float>(ux), o.y - 1.45f * len * static_cast<float>(uy) +
                                                             static_cast<float>(4 * k)};
        d.push_back(text(ga, at, names[i], static_cast<float>(10.5 * k), 1));
    }

    // Start and end of the path.
    if (scene.hasEnds) {
        // The end mark comes second and covers the start mark where a path returns to its
        // beginning.
        for (int e = 0; e < 2; ++e) {
            Decor c;
            c.type = Decor::Type::Circle;
            c.group = view.name + "-ends";
            c.a = view.project(e == 0 ? scene.start : scene.end);
            c.b = {static_cast<float>(4.5 * k), 0.0f};
            c.stroke = c.fill = e == 0 ? kStartColour : kEndColour;
            c.filled = true;
            if (std::isfinite(c.a.x) && std::isfinite(c.a.y)) d.push_back(c);
        }
    }
    for (Decor& l : labels) d.push_back(std::move(l));
}

}  // namespace

void appendNumber(std::string& out, double value, int decimals) {
    // Room for the longest finite double, 309 digits with sign and point, and for the few decimals
    // asked for here. std::to_chars ignores the locale, so the decimal separator is a point
    // everywhere. If the text still does not fit, "0" is written.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) {
        out += "0";
        return;
    }
    out.append(buf, r.ptr);
}

std::string formatNumber(double value, int decimals) {
    std::string s;
    appendNumber(s, value, decimals);
    return s;
}

namespace {

// The bytes of a pipe or a device, which can be read once only, kept in an
// unnamed temporary file for the two passes.
struct Spool {
    // Owned here; the system deletes a file from std::tmpfile when it is closed, so the bytes last
    // as long as the Spool.
    std::FILE* file = nullptr;
    // Set as soon as filling starts, even if it then fails: the input cannot be read again, so a
    // later open reports the error kept here instead of trying once more.
    bool done = false;
    std::string error;
    ~Spool() {
        if (file) std::fclose(file);
    }
    bool fill(const std::string& path) {
        done = true;
        std::unique_ptr<apt::FileSource> in = apt::FileSource::open(path, error);
        if (!in) return false;
        file = std::tmpfile();
        if (!file) {
            error = "cannot make a temporary file for " + path + ": " + std::strerror(errno);
            return false;
        }
        std::vector<char> block(1u << 20);
        try {
            while (size_t n = in->read(block.data(), block.size()))
                if (std::fwrite(block.data(), 1, n, file) != n) {
                    error = "cannot write a temporary file for " + path + ": " + std::strerror(errno);
                    return false;
                }
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
        // The passes open the file anew through its descriptor and would not see bytes still
        // waiting in the buffer of this stream.
        if (std::fflush(file) != 0) {
            error = "cannot write a temporary file for " + path + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
};

}  // namespace

PlotInput PlotInput::file(const std::string& path) {
    PlotInput in;
    in.name = path;
    struct stat st {};
    // A path that stat cannot find takes this way as well, so that the open itself reports what is
    // wrong with it.
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) {
        in.open = [path](std::string& error) -> std::unique_ptr<apt::ByteSource> {
            return apt::FileSource::open(path, error);
        };
        return in;
    }
    // Shared, because the function object may be copied and each copy must refer to the same
    // bytes; the temporary file stays open as long as one copy exists.
    auto spool = std::make_shared<Spool>();
    in.open = [path, spool](std::string& error) -> std::unique_ptr<apt::ByteSource> {
        // The first open reads the whole input; later ones find it stored.
        if (!spool->done) spool->fill(path);
        if (!spool->error.empty()) {
            error = spool->error;
            return nullptr;
        }
        // The file has no name left, but Linux lets it be opened through its descriptor. This
        // yields a file position of its own that starts at zero, so each pass reads from the
        // beginning.
        return apt::FileSource::open("/proc/self/fd/" + std::to_string(fileno(spool->file)), error);
    };
    return in;
}

// Only a view of the characters is kept, so the caller's text must stay in place until buildScene
// has returned.
PlotInput PlotInput::text(std::string_view text, std::string name) {
    PlotInput in;
    in.name = std::move(name);
    in.open = [text](std::string&) -> std::unique_ptr<apt::ByteSource> {
        return std::make_unique<apt::MemorySource>(text);
    };
    return in;
}

// Reads the input twice: the first pass yields the extents and the report, from which layout and
// scales are computed, and the second draws into the finished layout. On failure it returns false
// with `error` set, and the scene may be partly filled.
bool buildScene(const PlotInput& input, const PlotOptions& options, PlotScene& scene,
                std::string& error) {
    scene = PlotScene();
    scene.width = options.width;
    scene.height = options.height;
    scene.fullDetail = options.fullDetail;
    if (options.title.empty()) {
        // Only the file name without its directories becomes the title: "jobs/part.cls" gives
        // "part.cls".
        size_t slash = input.name.find_last_of('/');
        scene.title = slash == std::string::npos ? input.name : input.name.substr(slash + 1);
    } else {
        scene.title = options.title;
    }

    // Pass 1: extents, and the report with the time per tool.
    ExtentSink extents;
    {
        std::unique_ptr<apt::ByteSource> source = input.open(error);
        if (!source) return false;
        apt::StatementReader reader(*source);
        report::ReportBuilder builder(options.report, &extents);
        apt::Statement st;
        // The plot draws a whole file only: a statement the model cannot use
        // stops it, where the report goes on.
        while (reader.next(st)) {
            if (builder.add(st)) continue;
            error = input.name + ":" + std::to_string(builder.modelError()->line) + ": " + builder.modelError()->message;
            return false;
        }
        // The builder gets the reader's error, null if there was none, so that the report can
        // record an incomplete read.
        const apt::ReadError* e = reader.error();
        builder.finish(e);
        const report::CheckResult& read = builder.report().checks[report::kRead];
        if (!builder.report().complete && !read.findings.empty()) {
            const report::Finding& f = read.findings.back();
            error = input.name + ":" + std::to_string(f.line) + ": " + f.message;
            return false;
        }
        // Copied out because the builder ends with this block, as does the first source, before
        // the input is opened again.
        scene.report = builder.report();
        scene.summary = builder.summary();
    }
    const apt::ToolpathSummary first = scene.summary;

    // A lathe program (turret tools or threads, all in the XZ plane) gets the
    // one lathe view, anything else the four milling views.
    const apt::Bounds3& fb = first.bounds;
    // Flat means no reach in Y beyond rounding. An input without motion counts as flat too.
    bool flat = fb.empty() || (std::fabs(fb.min.y) < 1e-9 && std::fabs(fb.max.y) < 1e-9);
    scene.lathe = options.view == ViewMode::Lathe || (options.view == ViewMode::Auto && first.lathe && flat);
    // Maps the place of a view in scene.views to its index in kViews.
    std::vector<int> defs;
    if (scene.lathe) defs = {kLatheView};
    else defs = {0, 1, 2, 3};
    const int nv = static_cast<int>(defs.size());

    // Layout: title on top, legend at the right, the views in a 2 × 2 grid
    // (or the one lathe view over the whole of it).
    const double W = options.width, H = options.height;
    // Scale for text, margins and marks: about 1 on a page of 1600 × 1200, whose area has the root
    // 1385.6, and held between 0.7 and 2 so that the text stays legible on small pages and modest
    // on large ones.
    const double k = std::clamp(std::sqrt(W * H) / 1385.0, 0.7, 2.0);
    const double m = 10 * k, titleH = 26 * k;
    // 22 percent of the width within fixed limits, 352 at 1600. The final limit of 40 percent wins
    // on a narrow page, where the lower limit would crowd out the views.
    const double legendW = std::min(std::clamp(0.22 * W, 170 * k, 380 * k), 0.4 * W);
    const double gridX = m, gridY = m + titleH;
    // The three margins are the left edge, the gap before the legend and the right edge.
    const double gridW = W - legendW - 3 * m, gridH = H - gridY - m;
    const double cellW = scene.lathe ? gridW : (gridW - m) / 2, cellH = scene.lathe ? gridH : (gridH - m) / 2;
    const double labelH = 24 * k, pad = 6 * k, inset = 10 * k;
    const double fitW = cellW - 2 * pad - 2 * inset, fitH = cellH - labelH - pad - 2 * inset;

    // Views without extents of their own (a single point) use the 3D box; the
    // isometric view always fits the box, which it draws as a wire frame.
    Bounds2 vb[kViewDefs];
    for (int v = 0; v < nv; ++v) {
        int def = defs[static_cast<size_t>(v)];
        vb[v] = extents.b[def];
        bool iso = def == 3;
        if ((vb[v].empty() || iso) && !first.bounds.empty()) {
            const apt::Bounds3& b = first.bounds;
            for (int i = 0; i < 8; ++i) {
                Vec3 c{(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y,
                       (i & 4) ? b.max.z : b.min.z};
                vb[v].add(apt::dot(c, kViews[def].ex), apt::dot(c, kViews[def].ey));
            }
        }
    }
    // One scale for the orthographic views, so that they line up and share
    // the scale bar; the isometric view has its own.
    auto fitScale = [&](int from, int to) {
        // The smaller of the two ratios fits both directions: 100 × 50 units in 500 × 400 pixels
        // allow 5 and 8, so 5 is taken. A direction without extent sets no limit, and views with
        // no points are passed over.
        double sc = INFINITY;
        for (int v = from; v < to; ++v) {
            if (vb[v].empty()) continue;
            double w = vb[v].maxX - vb[v].minX, h = vb[v].maxY - vb[v].minY;
            if (w > 0) sc = std::min(sc, fitW / w);
            if (h > 0) sc = std::min(sc, fitH / h);
        }
        // No view had any extent: a single point is drawn at scale 1, and 0 tells the legend that
        // there was no motion.
        if (!std::isfinite(sc) || !(sc > 0)) sc = first.bounds.empty() ? 0.0 : 1.0;
        return sc;
    };
    double scale = fitScale(0, std::min(nv, 3));
    double isoScale = nv > 3 ? fitScale(3, 4) : scale;
    scene.scale = scale;

    scene.views.resize(static_cast<size_t>(nv));
    double arrowEvery[kViewDefs] = {};
    for (int v = 0; v < nv; ++v) {
        int def = defs[static_cast<size_t>(v)];
        View& view = scene.views[static_cast<size_t>(v)];
        view.name = kViews[def].name;
        double cx = gridX + kViews[def].col * (cellW + m), cy = gridY + kViews[def].row * (cellH + m);
        view.clipOrigin = {static_cast<float>(cx + pad), static_cast<float>(cy + labelH)};
        view.clipSize = {static_cast<float>(cellW - 2 * pad), static_cast<float>(cellH - labelH - pad)};
        double midX = vb[v].empty() ? 0.0 : 0.5 * (vb[v].minX + vb[v].maxX);
        double midY = vb[v].empty() ? 0.0 : 0.5 * (vb[v].minY + vb[v].maxY);
        double centreX = cx + cellW / 2, centreY = cy + labelH + (cellH - labelH - pad) / 2;
        double sc = def == 3 ? isoScale : scale;
        view.ex = kViews[def].ex;
        view.ey = kViews[def].ey;
        // A scale of 0 would collapse the projection, so the view itself uses 1; scene.scale keeps
        // the 0.
        view.scale = sc > 0 ? sc : 1.0;
        // Puts the middle of the extents at the centre of the view: with midX = 50, a scale of 2
        // and the centre at 300, offX is 200, and x = 50 lands at 200 + 100. The sign differs for
        // Y because the page counts downwards.
        view.offX = centreX - view.scale * midX;
        view.offY = centreY + view.scale * midY;
        // About one arrow per 150 pixels of path, at most kMaxArrows a view.
        double pathPx = extents.pathLength[def] * view.scale;
        arrowEvery[v] = std::max(150.0 * k, pathPx / kMaxArrows);
    }

    // A negative option asks for an automatic interval, rounded up so that at most kAutoTicks
    // ticks are drawn and never below 1. Zero is passed on and turns the ticks off.
    scene.axisEvery = options.axisEvery >= 0
                          ? options.axisEvery
                          : static_cast<int>(std::max<size_t>(1, (first.axisPoints + kAutoTicks - 1) / kAutoTicks));

    // Pass 2: the paths.
    DrawSink draw(scene, options, k, arrowEvery);
    apt::ToolpathSummary second;
    apt::ToolpathOptions model;
    // Follows the report's option for frames, so that the paths come out in the coordinates the
    // extents were measured in.
    model.applyFrames = !options.report.localFrames;
    if (!readPass(input, draw, second, error, model)) return false;
    draw.finish();
    // Layout and layers rest on the first pass, so a different number of GOTO statements or tools
    // means the picture would not match them.
    if (draw.changed() || second.gotos != first.gotos || second.tools.size() != first.tools.size()) {
        error = input.name + ": the file changed while it was read";
        return false;
    }
    scene.hasEnds = draw.ends(scene.start, scene.end);
    // Holes and arrows are left out because they bypass the strokes and are not part of
    // inputPoints either; the legend sets the two numbers side by side.
    for (const View& view : scene.views)
        for (const Layer& l : view.layers)
            if (l.kind != LayerKind::Holes && l.kind != LayerKind::Arrows)
                scene.stats.drawnPoints += l.points.size();

    // After the drawing, so that addViewDecor finds the tool labels. The cell position is computed
    // by the same formula as above, and the two must stay alike or frame and paths would come
    // apart.
    for (int v = 0; v < nv; ++v) {
        int def = defs[static_cast<size_t>(v)];
        double cx = gridX + kViews[def].col * (cellW + m), cy = gridY + kViews[def].row * (cellH + m);
        addViewDecor(scene.views[static_cast<size_t>(v)], def, {static_cast<float>(cx), static_cast<float>(cy)},
                     {static_cast<float>(cellW), static_cast<float>(cellH)}, scene, k);
    }
    scene.decor.push_back(text("title", {static_cast<float>(m), static_cast<float>(m + 18 * k)},
                               scene.title, static_cast<float>(17 * k), 0, true));
    addLegend(scene,
              {static_cast<float>(W - m - legendW), static_cast<float>(gridY)},
              {static_cast<float>(legendW), static_cast<float>(gridH)}, k);
    return true;
}

}  // namespace zeftran::plot
