// The signed distance from a point to a part, its colour scale and its
// summary over a surface.
#include "sim/Deviation.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace zeftran::sim {

namespace {

// Measures how far points lie from a part's surface, negative inside, and turns the values into
// colours and area totals. The PartDistance constructor builds a tree of boxes over the triangles,
// at most kLeafSize to a leaf. Its call operator takes the sign from rays along the three axes and
// the size from the tree, with the rays' nearest crossing limiting the search. signedDistances
// does this for whole lists in parallel. deviationColour and DeviationTally read the results the
// same way: negative beyond the tolerance is a gouge, positive is leftover material.
constexpr uint32_t kLeafSize = 4;

double coord(Vec3 p, int k) { return k == 0 ? p.x : k == 1 ? p.y : p.z; }

// Squared distance from p to the triangle (a, b, c): the nearest point found
// by the region of the triangle's plane that p projects into.
double triangleDistance2(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
    using apt::dot;
    const Vec3 ab = b - a, ac = c - a, ap = p - a;
    auto d2 = [&](Vec3 q) { return dot(p - q, p - q); };
    const double d1 = dot(ab, ap), d2v = dot(ac, ap);
    // Both projections point away from the triangle, so corner a is nearest. The tests for b and c
    // follow the same pattern.
    if (d1 <= 0.0 && d2v <= 0.0) return d2(a);
    const Vec3 bp = p - b;
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3) return d2(b);
    const double vc = d1 * d4 - d3 * d2v;
    // vc <= 0 puts the projection of p on the outer side of edge ab, and the signs of d1 and d3
    // put its foot between the ends. d1 - d3 is the squared length of ab, so the quotient is the
    // fraction of the way from a.
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) return d2(a + (d1 / (d1 - d3)) * ab);
    const Vec3 cp = p - c;
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6) return d2(c);
    const double vb = d5 * d2v - d1 * d6;
    if (vb <= 0.0 && d2v >= 0.0 && d6 <= 0.0) return d2(a + (d2v / (d2v - d6)) * ac);
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0) return d2(b + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (c - b));
    const double sum = va + vb + vc;
    if (!(sum > 0.0)) {
        // A degenerate triangle: its nearest edge.
        double best = std::min({d2(a), d2(b), d2(c)});
        for (auto [u, v] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) {
            const Vec3 e = v - u;
            const double l = dot(e, e);
            if (l > 0.0) best = std::min(best, d2(u + std::clamp(dot(p - u, e) / l, 0.0, 1.0) * e));
        }
        return best;
    }
    // The projection falls inside, and va, vb and vc are the unscaled weights of the corners. For
    // a at the origin, b (1,0,0), c (0,1,0) and p (0.25,0.25,1) they are 0.5, 0.25 and 0.25, which
    // gives the point (0.25,0.25,0) and a squared distance of 1.
    return d2(a + (vb / sum) * ab + (vc / sum) * ac);
}

}  // namespace

PartDistance::PartDistance(const TriangleMesh& part, double binSize) : mesh_(part), rays_(part, binSize) {
    const auto n = static_cast<uint32_t>(part.triangles.size());
    // The tree sorts these indices and leaves the mesh's triangles in place; a leaf is a range of
    // this array.
    order_.resize(n);
    std::vector<Vec3> centres(n);
    for (uint32_t t = 0; t < n; ++t) {
        order_[t] = t;
        const auto& tri = part.triangles[t];
        centres[t] = (1.0 / 3.0) * (tri[0] + tri[1] + tri[2]);
    }
    // An empty part leaves nodes_ empty, the case distance tests for first.
    if (n == 0) return;
    nodes_.reserve(2 * (n / kLeafSize + 1));
    nodes_.resize(1);
    build(0, 0, n, centres);
}

// Fills node `index` over order_[begin, end), splitting at the median of the
// centres along the box's longest side; the two children sit side by side.
void PartDistance::build(uint32_t index, uint32_t begin, uint32_t end, std::vector<Vec3>& centres) {
    // Filled as a local and stored by index, because the resize below may move the whole array and
    // would leave a reference to an element dangling.
    Node node;
    for (int k = 0; k < 3; ++k) {
        node.lo[k] = std::numeric_limits<double>::infinity();
        node.hi[k] = -node.lo[k];
    }
    // The box takes in the corners, not just the centres used for splitting; otherwise the search
    // could prune a triangle that reaches outside it.
    for (uint32_t q = begin; q < end; ++q)
        for (const Vec3& v : mesh_.triangles[order_[q]])
            for (int k = 0; k < 3; ++k) {
                node.lo[k] = std::min(node.lo[k], coord(v, k));
                node.hi[k] = std::max(node.hi[k], coord(v, k));
            }
    if (end - begin <= kLeafSize) {
        // In a leaf, first and count give a range of order_. In an inner node count is 0 and first
        // is the index of the left child, with the right one next to it.
        node.first = begin;
        node.count = end - begin;
        nodes_[index] = node;
        return;
    }
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (node.hi[k] - node.lo[k] > node.hi[axis] - node.lo[axis]) axis = k;
    // At least five triangles remain here, so both halves hold two or more; five split into two
    // and three. The split goes by position, so the recursion ends even when the centres all
    // coincide.
    const uint32_t mid = begin + (end - begin) / 2;
    std::nth_element(order_.begin() + begin, order_.begin() + mid, order_.begin() + end,
                     [&](uint32_t a, uint32_t b) { return coord(centres[a], axis) < coord(centres[b], axis); });
    // The index must be taken before the resize: it is where the two new children will stand.
    node.first = static_cast<uint32_t>(nodes_.size());
    node.count = 0;
    nodes_[index] = node;
    nodes_.resize(nodes_.size() + 2);
    build(node.first, begin, mid, centres);
    build(node.first + 1, mid, end, centres);
}

// Returns `bound` itself when no triangle is nearer, so the bound must be a distance the surface
// is known to reach, or infinity.
double PartDistance::distance(Vec3 p, double bound) const {
    if (nodes_.empty()) return bound;
    const double c[3] = {p.x, p.y, p.z};
    auto boxDistance2 = [&](const Node& n) {
        double s = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double d = c[k] < n.lo[k] ? n.lo[k] - c[k] : c[k] > n.hi[k] ? c[k] - n.hi[k] : 0.0;
            s += d * d;
        }
        return s;
    };
    // Distances are compared squared, which leaves a single square root for the end. An infinite
    // bound stays infinite when squared.
    double best = bound * bound;
    uint32_t stack[128];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& n = nodes_[stack[--top]];
        // Also drops nodes that were pushed while `best` was still larger.
        if (boxDistance2(n) >= best) continue;
        if (n.count > 0) {
            for (uint32_t q = n.first; q < n.first + n.count; ++q) {
                const auto& t = mesh_.triangles[order_[q]];
                best = std::min(best, triangleDistance2(p, t[0], t[1], t[2]));
            }
            continue;
        }
        // The nearer child is searched first, so that the farther is often pruned.
        const double a = boxDistance2(nodes_[n.first]), b = boxDistance2(nodes_[n.first + 1]);
        if (top + 2 > 128) continue;  // deeper than a balanced tree of 2^100 leaves
        // The stack hands back the last node pushed first, so the nearer child goes on top.
        if (a < b) {
            stack[top++] = n.first + 1;
            stack[top++] = n.first;
        } else {
            stack[top++] = n.first;
            stack[top++] = n.first + 1;
        }
    }
    return std::sqrt(best);
}

double PartDistance::operator()(Vec3 p) const {
    // A NaN result marks a point that cannot be measured; the colours show it grey and the tally
    // leaves it out of the areas.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return std::numeric_limits<double>::quiet_NaN();
    int inside = 0;
    // The nearest crossing along the axes bounds the search.
    double bound = std::numeric_limits<double>::infinity();
    for (int g = 0; g < 3; ++g) {
        double nearest;
        inside += rays_.contains(g, p, nearest);
        bound = std::min(bound, nearest);
    }
    const double d = distance(p, bound);
    // Two of the three directions must agree on inside, so one ray that is misled, say by grazing
    // an edge, does not decide the sign.
    return inside >= 2 ? -d : d;
}

void signedDistances(const PartDistance& d, const std::vector<Vec3>& points, std::vector<float>& out) {
    // Sized before the parallel loop, so the tasks write to separate elements and need no lock.
    out.resize(points.size());
    tbb::parallel_for(tbb::blocked_range<size_t>(0, points.size(), 1024), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t k = r.begin(); k < r.end(); ++k) out[k] = static_cast<float>(d(points[k]));
    });
}

void signedDistances(const PartDistance& d, const std::vector<float>& xyz, std::vector<float>& out) {
    // Three floats make a point and an incomplete one at the end is dropped: 7 floats give 2
    // distances.
    out.resize(xyz.size() / 3);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, out.size(), 1024), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t k = r.begin(); k < r.end(); ++k)
            out[k] = static_cast<float>(d(Vec3{xyz[3 * k], xyz[3 * k + 1], xyz[3 * k + 2]}));
    });
}

Rgb deviationColour(double v, double tolerance) {
    if (!std::isfinite(v)) return {0.7f, 0.7f, 0.7f};
    if (std::fabs(v) <= tolerance) return {0.2f, 0.75f, 0.3f};
    // The shade deepens from the tolerance up to five times it. With a tolerance of 0.1, a value
    // of 0.3 gives 0.2 / 0.4, halfway. A zero tolerance goes straight to the full colour instead
    // of dividing by zero.
    const double k = tolerance > 0.0 ? std::clamp((std::fabs(v) - tolerance) / (4.0 * tolerance), 0.0, 1.0) : 1.0;
    static const Rgb gougeA{1.0f, 0.45f, 0.35f}, gougeB{0.7f, 0.0f, 0.0f};
    static const Rgb leftA{0.45f, 0.65f, 1.0f}, leftB{0.0f, 0.15f, 0.7f};
    const Rgb& a = v < 0 ? gougeA : leftA;
    const Rgb& b = v < 0 ? gougeB : leftB;
    auto mix = [k](float x, float y) { return static_cast<float>(x + (y - x) * k); };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

// Adds one batch to the running totals, so a surface can be fed in pieces. `positions` must hold
// three floats for each value counted.
void DeviationTally::add(const std::vector<float>& positions, const std::vector<float>& areas,
                         const std::vector<float>& values) {
    for (size_t v = 0; v < values.size() && v < areas.size(); ++v) {
        const double d = values[v], a = areas[v];
        // Points that could not be measured count here but add no area, so the shares refer to the
        // measured surface.
        ++s_.points;
        if (!std::isfinite(d)) continue;
        s_.area += a;
        // A value exactly at the tolerance counts as within, as it does in deviationColour.
        if (d < -tolerance_) gouge_ += a;
        else if (d > tolerance_) left_ += a;
        else within_ += a;
        const Vec3 p{positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]};
        // The depth is kept as a positive number, and the strict comparison keeps the first place
        // found among equals.
        if (-d > s_.largestGouge) {
            s_.largestGouge = -d;
            s_.gougeAt = p;
        }
        if (d > s_.largestLeftover) {
            s_.largestLeftover = d;
            s_.leftoverAt = p;
        }
    }
}

DeviationSummary DeviationTally::summary() const {
    // Works on a copy, so more batches can be added after a summary. Without any measured area the
    // shares are not computed, which avoids a division by zero.
    DeviationSummary s = s_;
    if (s.area > 0.0) {
        s.withinShare = within_ / s.area;
        s.gougeShare = gouge_ / s.area;
        s.leftoverShare = left_ / s.area;
    }
    return s;
}

}  // namespace zeftran::sim
