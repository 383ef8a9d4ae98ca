// Quick tests of whether a swept primitive can meet a ray's material: false
// only where raySpan's interval, cut from the ray, would leave it unchanged.
#pragma once

#include <algorithm>
#include <cstddef>

#include "sim/Sweep.h"

namespace zeftran::sim {

namespace reach {

inline double at(Vec3 v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }

// Whether the ray through `o` along grid axis g passes within `radius` of the
// segment from `base` along `move`, seen across g.
inline bool passesWithin(Vec3 base, Vec3 move, Vec3 o, int g, double radius) {
    const int a1 = (g + 1) % 3, a2 = (g + 2) % 3;
    const double q1 = at(o, a1) - at(base, a1), q2 = at(o, a2) - at(base, a2);
    const double d1 = at(move, a1), d2 = at(move, a2), A = d1 * d1 + d2 * d2;
    const double t = A > 0.0 ? std::clamp((q1 * d1 + q2 * d2) / A, 0.0, 1.0) : 0.0;
    const double e1 = q1 - t * d1, e2 = q2 - t * d2;
    return e1 * e1 + e2 * e2 <= radius * radius;
}

// Whether a stretch [lo, hi] along the ray (relative to the grid's origin, as
// apply() hands it to subtract) would change the ray.
template <class Intervals>
bool overlapsMaterial(const Intervals& ray, float lo, float hi) {
    for (const auto& iv : ray) {
        if (iv.lo >= hi) break;
        if (iv.hi > lo) return true;
    }
    return false;
}

}  // namespace reach

// Whether the primitive's interval on the ray through `o` along grid axis g
// may overlap the ray's material (intervals relative to `originG`, the grid's
// origin along g). `margin` covers the rounding of the interval and of its
// conversion to float where the test is not exact. Never false where
// subtracting raySpan's interval would change the ray.
template <class Intervals>
bool mayCut(const Primitive& p, const Intervals& ray, Vec3 o, int g, double originG, double margin) {
    using reach::at;
    switch (p.kind) {
    case Primitive::Kind::Capsule: {
        // The ball's path is convex: it meets an interval of material where it
        // holds one of the interval's ends, or where the ray's point nearest
        // to the path lies inside the interval.
        const int a1 = (g + 1) % 3, a2 = (g + 2) % 3;
        const double q1 = at(o, a1) - at(p.base, a1), q2 = at(o, a2) - at(p.base, a2);
        const double d1 = at(p.move, a1), d2 = at(p.move, a2), dg = at(p.move, g);
        const double across = d1 * d1 + d2 * d2, all = across + dg * dg;
        const double t = across > 0.0 ? std::clamp((q1 * d1 + q2 * d2) / across, 0.0, 1.0) : 0.5;
        const double e1 = q1 - t * d1, e2 = q2 - t * d2, R = p.r + margin, RR = R * R;
        if (e1 * e1 + e2 * e2 > RR) return false;
        const double nearest = at(p.base, g) + t * dg;
        const double lo = p.box.lo[g] - margin, hi = p.box.hi[g] + margin;
        auto holds = [&](double x) {
            if (x < lo || x > hi) return false;
            const double qg = x - at(p.base, g);
            const double s = all > 0.0 ? std::clamp((q1 * d1 + q2 * d2 + qg * dg) / all, 0.0, 1.0) : 0.0;
            const double f1 = q1 - s * d1, f2 = q2 - s * d2, fg = qg - s * dg;
            return f1 * f1 + f2 * f2 + fg * fg <= RR;
        };
        for (const auto& iv : ray) {
            const double a = originG + iv.lo, b = originG + iv.hi;
            if (b < lo) continue;
            if (a > hi) break;
            if ((nearest >= a - margin && nearest <= b + margin) || holds(a) || holds(b)) return true;
        }
        return false;
    }
    case Primitive::Kind::Cylinder:
    case Primitive::Kind::BullNose: {
        if (p.axisIndex < 0) return true;
        if (p.axisIndex != g) {
            // Across the axis the interval has a closed form as cheap as any test.
            const Span s = raySpan(p, o, g);
            return !s.empty() &&
                   reach::overlapsMaterial(ray, static_cast<float>(s.lo - originG), static_cast<float>(s.hi - originG));
        }
        // Along the axis: within the heights of the tip (or base) and the top
        // over the move; raySpan's ends are sums of the same terms, so never
        // outside these bounds, even rounded.
        if (!reach::passesWithin(p.base, p.move, o, g, p.r + margin)) return false;
        const double b0 = at(p.base, g), b1 = b0 + at(p.move, g);
        const double bmin = std::min(b0, b1), bmax = std::max(b0, b1);
        const bool up = at(p.axis, g) > 0.0;
        const double lo = up ? bmin : bmin - p.length, hi = up ? bmax + p.length : bmax;
        return reach::overlapsMaterial(ray, static_cast<float>(lo - originG), static_cast<float>(hi - originG));
    }
    case Primitive::Kind::Cone: return true;
    }
    return true;
}

// Whether the primitives that cut a ray form one cutter swept along one move
// (one primitive, or a ball end's ball and the cylinder on it), so that the
// ray's interval is the union of theirs and a ray that none of them may cut
// is left unchanged.
inline bool oneSweptCutter(const Primitive* const* p, size_t n) {
    if (n == 1) return true;
    if (n != 2) return false;
    const Primitive* cyl = p[0]->kind == Primitive::Kind::Cylinder ? p[0] : p[1];
    const Primitive* ball = p[0]->kind == Primitive::Kind::Capsule ? p[0] : p[1];
    if (cyl->kind != Primitive::Kind::Cylinder || ball->kind != Primitive::Kind::Capsule) return false;
    auto same = [](Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    return same(cyl->base, ball->base) && same(cyl->move, ball->move) && cyl->r == ball->r;
}

}  // namespace zeftran::sim
