// Quick tests of whether a swept primitive can meet a ray's material: false
// only where raySpan's interval, cut from the ray, would leave it unchanged.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "sim/Sweep.h"

namespace zeftran::sim {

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

// A primitive's test for the rays of grid g, its terms taken apart once per
// move rather than per ray (the bench program at 0.1 mm: 9.8 s to 8.2 s on
// one core). Ray intervals are relative to the grid's origin
// along g, as apply() keeps them; `margin` covers the rounding of the
// interval and of its conversion to float where the test is not exact.
class ReachTest {
public:
    ReachTest(const Primitive& p, int g, double originG, double margin) : p_(&p), g_(g), originG_(originG), margin_(margin) {
        const int a1 = (g + 1) % 3, a2 = (g + 2) % 3;
        b1_ = at(p.base, a1);
        b2_ = at(p.base, a2);
        bg_ = at(p.base, g);
        d1_ = at(p.move, a1);
        d2_ = at(p.move, a2);
        dg_ = at(p.move, g);
        across_ = d1_ * d1_ + d2_ * d2_;
        all_ = across_ + dg_ * dg_;
        const double R = p.r + margin;
        RR_ = R * R;
        lo_ = p.box.lo[g] - margin;
        hi_ = p.box.hi[g] + margin;
        if (p.kind == Primitive::Kind::Capsule) {
            kind_ = Kind::Capsule;
        } else if ((p.kind == Primitive::Kind::Cylinder || p.kind == Primitive::Kind::BullNose) && p.axisIndex >= 0) {
            kind_ = p.axisIndex == g ? Kind::Along : p.kind == Primitive::Kind::Cylinder ? Kind::AcrossCylinder : Kind::Across;
            if (kind_ == Kind::AcrossCylinder) {
                // The height along the axis is one coordinate across the
                // ray, the other runs along the move's section in the plane
                // of the ray and that axis.
                const int k = p.axisIndex, other = 3 - g - k;
                heightFirst_ = k == a1;
                bk_ = at(p.base, k);
                dk_ = at(p.move, k);
                bo_ = at(p.base, other);
                do_ = at(p.move, other);
                up_ = at(p.axis, k) > 0.0;
                const double plane = dg_ * dg_ + do_ * do_;
                invPlane_ = plane > 0.0 ? 1.0 / plane : 0.0;
            }
            // Along the axis: within the heights of the tip (or base) and the
            // top over the move; raySpan's ends are sums of the same terms, so
            // never outside these bounds, even rounded.
            const double e0 = bg_, e1 = bg_ + dg_, emin = std::min(e0, e1), emax = std::max(e0, e1);
            const bool up = at(p.axis, g) > 0.0;
            lof_ = static_cast<float>((up ? emin : emin - p.length) - originG);
            hif_ = static_cast<float>((up ? emax + p.length : emax) - originG);
        } else if ((p.kind == Primitive::Kind::Cylinder || p.kind == Primitive::Kind::BullNose ||
                    p.kind == Primitive::Kind::Cone) &&
                   std::fabs(at(p.axis, g)) >= 0.05) {
            // Any other axis not nearly across the ray: the solid lies
            // between the planes across its axis at its base and at its
            // top, swept along the move; along the ray, the stretch between
            // them is linear in the ray's coordinates across it.
            kind_ = Kind::Slab;
            ag_ = at(p.axis, g);
            a1_ = at(p.axis, a1);
            a2_ = at(p.axis, a2);
            const double base = apt::dot(p.axis, p.base), along = apt::dot(p.axis, p.move);
            slabLo_ = base + std::min(0.0, along);
            slabHi_ = base + std::max(0.0, along) + p.length;
            // The margin along the ray for rounding, widened as the axis
            // leans away from it.
            slabMargin_ = margin / std::fabs(ag_);
        }
    }

    // Where along the ray (relative to the grid's origin) material must lie
    // for mayCut to be true on any ray; false when it may be anywhere.
    bool reach(double& lo, double& hi) const {
        switch (kind_) {
        case Kind::Along:
            lo = lof_;
            hi = hif_;
            return true;
        case Kind::Capsule:
        case Kind::AcrossCylinder:
        case Kind::Slab:
            lo = lo_ - originG_;
            hi = hi_ - originG_;
            return true;
        default: return false;
        }
    }

    // Whether the interval on the ray at (c1, c2) across g may overlap the
    // ray's material. Never false where subtracting raySpan's interval
    // would change the ray.
    template <class Intervals>
    bool mayCut(const Intervals& ray, double c1, double c2) const {
        switch (kind_) {
        case Kind::Capsule: {
            // The ball's path is convex (meetsMaterial).
            const double q1 = c1 - b1_, q2 = c2 - b2_;
            const double t = across_ > 0.0 ? std::clamp((q1 * d1_ + q2 * d2_) / across_, 0.0, 1.0) : 0.5;
            const double e1 = q1 - t * d1_, e2 = q2 - t * d2_;
            if (e1 * e1 + e2 * e2 > RR_) return false;
            const double nearest = bg_ + t * dg_;
            auto holds = [&](double x) {
                if (x < lo_ || x > hi_) return false;
                const double qg = x - bg_;
                const double s = all_ > 0.0 ? std::clamp((q1 * d1_ + q2 * d2_ + qg * dg_) / all_, 0.0, 1.0) : 0.0;
                const double f1 = q1 - s * d1_, f2 = q2 - s * d2_, fg = qg - s * dg_;
                return f1 * f1 + f2 * f2 + fg * fg <= RR_;
            };
            return meetsMaterial(ray, nearest, holds);
        }
        case Kind::Along: {
            const double q1 = c1 - b1_, q2 = c2 - b2_;
            const double t = across_ > 0.0 ? std::clamp((q1 * d1_ + q2 * d2_) / across_, 0.0, 1.0) : 0.0;
            const double e1 = q1 - t * d1_, e2 = q2 - t * d2_;
            return e1 * e1 + e2 * e2 <= RR_ && overlapsMaterial(ray, lof_, hif_);
        }
        case Kind::AcrossCylinder: {
            // At the ray's height the cylinder's section is its disc swept
            // over the stretch [t0, t1] of the move where the height lies
            // within it (widened by the margin), a 2-D capsule, convex:
            // tested as the ball's path above, without square roots (the
            // bench program at 0.1 mm: 8.4 s to 7.4 s on one core).
            const double h = heightFirst_ ? c1 : c2, y = heightFirst_ ? c2 : c1;
            const double lo = up_ ? h - p_->length - margin_ : h - margin_, hi = up_ ? h + margin_ : h + p_->length + margin_;
            double t0 = 0.0, t1 = 1.0;
            if (std::fabs(dk_) < 1e-15) {
                if (bk_ < lo || bk_ > hi) return false;
            } else {
                double ta = (lo - bk_) / dk_, tb = (hi - bk_) / dk_;
                if (ta > tb) std::swap(ta, tb);
                t0 = std::max(t0, ta);
                t1 = std::min(t1, tb);
                if (t0 > t1) return false;
            }
            const double qo = y - bo_;
            const double t = do_ != 0.0 ? std::clamp(qo / do_, t0, t1) : t0;
            const double eo = qo - t * do_;
            if (eo * eo > RR_) return false;
            const double nearest = bg_ + t * dg_;
            auto holds = [&](double x) {
                if (x < lo_ || x > hi_) return false;
                const double qg = x - bg_;
                const double s = std::clamp((qg * dg_ + qo * do_) * invPlane_, t0, t1);
                const double fg = qg - s * dg_, fo = qo - s * do_;
                return fg * fg + fo * fo <= RR_;
            };
            return meetsMaterial(ray, nearest, holds);
        }
        case Kind::Across: {
            // Across the axis the interval has a closed form as cheap as any test.
            double oc[3] = {0, 0, 0};
            oc[(g_ + 1) % 3] = c1;
            oc[(g_ + 2) % 3] = c2;
            const Span s = raySpan(*p_, Vec3{oc[0], oc[1], oc[2]}, g_);
            return !s.empty() &&
                   overlapsMaterial(ray, static_cast<float>(s.lo - originG_), static_cast<float>(s.hi - originG_));
        }
        case Kind::Slab: {
            // Rays of a tilted tool's box where its bottom plane lies above
            // the material (the 20 MB five-axis bench INC file at 0.5 mm:
            // 14.2 s to 11.0 s on 15 cores; its first 2 239 segments at
            // 0.1 mm, cutting fresh stock: 15.9 s to 15.0 s).
            const double w = a1_ * c1 + a2_ * c2;
            double lo = (slabLo_ - w) / ag_, hi = (slabHi_ - w) / ag_;
            if (lo > hi) std::swap(lo, hi);
            lo = std::max(lo - slabMargin_, lo_);
            hi = std::min(hi + slabMargin_, hi_);
            return lo <= hi &&
                   overlapsMaterial(ray, static_cast<float>(lo - originG_), static_cast<float>(hi - originG_));
        }
        case Kind::Always: return true;
        }
        return true;
    }

private:
    enum class Kind { Capsule, Along, AcrossCylinder, Across, Slab, Always } kind_ = Kind::Always;
    double ag_ = 0.0, a1_ = 0.0, a2_ = 0.0, slabLo_ = 0.0, slabHi_ = 0.0, slabMargin_ = 0.0;
    bool heightFirst_ = false, up_ = true;
    double bk_ = 0.0, dk_ = 0.0, bo_ = 0.0, do_ = 0.0, invPlane_ = 0.0;
    const Primitive* p_;
    int g_;
    double originG_, margin_;
    double b1_, b2_, bg_, d1_, d2_, dg_, across_, all_, RR_, lo_, hi_;
    float lof_ = 0.0f, hif_ = 0.0f;

    static double at(Vec3 v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }
    // A convex path meets an interval of material where it holds one of the
    // interval's ends, or where the ray's point nearest to the path lies
    // inside the interval.
    template <class Intervals, class Holds>
    bool meetsMaterial(const Intervals& ray, double nearest, Holds&& holds) const {
        for (const auto& iv : ray) {
            const double a = originG_ + iv.lo, b = originG_ + iv.hi;
            if (b < lo_) continue;
            if (a > hi_) break;
            if ((nearest >= a - margin_ && nearest <= b + margin_) || holds(a) || holds(b)) return true;
        }
        return false;
    }
    // Whether a stretch [lo, hi] would change the ray, as subtract() finds.
    template <class Intervals>
    static bool overlapsMaterial(const Intervals& ray, float lo, float hi) {
        for (const auto& iv : ray) {
            if (iv.lo >= hi) break;
            if (iv.hi > lo) return true;
        }
        return false;
    }
};

}  // namespace zeftran::sim
