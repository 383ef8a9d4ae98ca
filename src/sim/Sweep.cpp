// Ray intervals of swept cylinders, swept balls and resting cones.
//
// The solid a convex cutter sweeps along a segment is convex, so a ray meets
// it in one interval. Its ends lie on the cutter at the start or the end of
// the move, or on the surface traced by the cutter's edges and silhouette
// lines in between; the interval is the hull of the ray's crossings with
// those pieces, each of which is found in closed form.
#include "sim/Sweep.h"

#include <algorithm>

namespace zeftran::sim {

namespace {

Vec3 unitAxis(int g) { return g == 0 ? Vec3{1, 0, 0} : g == 1 ? Vec3{0, 1, 0} : Vec3{0, 0, 1}; }

Vec3 normalized(Vec3 v) {
    double l = apt::length(v);
    return l > 0.0 ? (1.0 / l) * v : Vec3{0, 0, 1};
}

// Two unit vectors completing the unit `a` to an orthonormal frame.
void frame(Vec3 a, Vec3& e1, Vec3& e2) {
    Vec3 t = std::fabs(a.x) < 0.6 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    e1 = normalized(apt::cross(a, t));
    e2 = apt::cross(a, e1);
}

// The solutions of A s² + B s + C <= 0 for A > 0.
bool quadraticBelow(double A, double B, double C, double& s0, double& s1) {
    double disc = B * B - 4.0 * A * C;
    if (disc < 0.0) return false;
    double q = std::sqrt(disc);
    s0 = (-B - q) / (2.0 * A);
    s1 = (-B + q) / (2.0 * A);
    return true;
}

// The ray o + s u (u of unit length) against the solid cylinder of radius r
// from c along unit a over [0, len].
Span rayCylinder(Vec3 o, Vec3 u, Vec3 c, Vec3 a, double r, double len) {
    Span out;
    Vec3 q = o - c;
    double qa = apt::dot(q, a), ua = apt::dot(u, a);
    // The parts across the axis, without forming them: |u - ua a|² = 1 - ua²,
    // (q - qa a)·(u - ua a) = q·u - qa ua, |q - qa a|² = |q|² - qa².
    double A = 1.0 - ua * ua, B = 2.0 * (apt::dot(q, u) - qa * ua), C = apt::dot(q, q) - qa * qa - r * r;
    double s0, s1;
    if (A < 1e-24) {
        if (C > 0.0) return out;
        s0 = -std::numeric_limits<double>::infinity();
        s1 = std::numeric_limits<double>::infinity();
    } else if (!quadraticBelow(A, B, C, s0, s1)) {
        return out;
    }
    if (std::fabs(ua) < 1e-12) {
        if (qa < 0.0 || qa > len) return out;
    } else {
        double t0 = -qa / ua, t1 = (len - qa) / ua;
        if (t0 > t1) std::swap(t0, t1);
        s0 = std::max(s0, t0);
        s1 = std::min(s1, t1);
    }
    if (s0 <= s1) out = {s0, s1};
    return out;
}

Span raySphere(Vec3 o, Vec3 u, Vec3 c, double r) {
    Span out;
    Vec3 q = o - c;
    double b = apt::dot(q, u), cc = apt::dot(q, q) - r * r;
    double disc = b * b - cc;
    if (disc < 0.0) return out;
    double root = std::sqrt(disc);
    out = {-b - root, -b + root};
    return out;
}

// The ray against the circle of radius r about c (in the plane of e1, e2)
// swept along d for t in [0, 1]: each crossing's ray parameter joins `out`.
void raySweptCircle(Vec3 o, Vec3 u, Vec3 c, Vec3 e1, Vec3 e2, double r, Vec3 d, Span& out) {
    Vec3 w = apt::cross(u, d);
    double ww = apt::dot(w, w);
    if (ww < 1e-24 * std::max(1.0, apt::dot(d, d))) return;  // ray along the move
    // The circle's points whose offset from the ray lies in the plane of u
    // and d: a1 cos + a2 sin = k / r, solved without angles.
    double k = apt::dot(w, o - c);
    double a1 = apt::dot(w, e1), a2 = apt::dot(w, e2);
    double aa = a1 * a1 + a2 * a2;
    if (!(aa > 1e-300)) return;
    double cc = k / r, disc = aa - cc * cc;
    if (disc < 0.0) return;
    double root = std::sqrt(disc);
    double ud = apt::dot(u, d), dd = apt::dot(d, d);
    for (int sign = -1; sign <= 1; sign += 2) {
        double cs = (cc * a1 - sign * root * a2) / aa, sn = (cc * a2 + sign * root * a1) / aa;
        Vec3 p = c + (r * cs) * e1 + (r * sn) * e2;
        Vec3 b = p - o;
        double ub = apt::dot(u, b), db = apt::dot(d, b);
        // s u - t d = b, solved in the plane of u and d (det = -|u x d|²).
        double s = (dd * ub - ud * db) / ww;
        double t = (ud * ub - db) / ww;
        if (t >= -1e-12 && t <= 1.0 + 1e-12) out.hull(s);
    }
}

// The ray against the parallelogram p + h a + t d, h in [0, len], t in [0, 1].
void rayParallelogram(Vec3 o, Vec3 u, Vec3 p, Vec3 a, double len, Vec3 d, Span& out) {
    // s u - h a - t d = p - o by Cramer's rule.
    Vec3 m2 = -1.0 * a, m3 = -1.0 * d, b = p - o;
    double det = apt::dot(u, apt::cross(m2, m3));
    if (std::fabs(det) < 1e-14 * std::max(1.0, apt::length(d))) return;
    double s = apt::dot(b, apt::cross(m2, m3)) / det;
    double h = apt::dot(u, apt::cross(b, m3)) / det;
    double t = apt::dot(u, apt::cross(m2, b)) / det;
    if (h >= -1e-12 && h <= len + 1e-12 && t >= -1e-12 && t <= 1.0 + 1e-12) out.hull(s);
}

double at(Vec3 v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }

// A ray along grid axis g against a point moving with the primitive: its
// offset across g from the move's start (q), the move across g (d), the
// quadratic |q - t d|² - radius² = A t² + B t + C, and the stretch [t0, t1]
// of the move over which the ray lies within `radius` (`meets` false when it
// never does).
struct AcrossMove {
    double q1, q2, d1, d2, A, B;
    double t0 = 0.0, t1 = 1.0;
    bool meets = true;
};

AcrossMove acrossMove(const Primitive& p, Vec3 o, int g, double radius) {
    AcrossMove m;
    const int a1 = (g + 1) % 3, a2 = (g + 2) % 3;
    m.q1 = at(o, a1) - at(p.base, a1);
    m.q2 = at(o, a2) - at(p.base, a2);
    m.d1 = at(p.move, a1);
    m.d2 = at(p.move, a2);
    m.A = m.d1 * m.d1 + m.d2 * m.d2;
    m.B = -2.0 * (m.q1 * m.d1 + m.q2 * m.d2);
    const double C = m.q1 * m.q1 + m.q2 * m.q2 - radius * radius;
    if (m.A < 1e-24) {
        m.meets = !(C > 0.0);
        return m;
    }
    double s0, s1;
    if (!quadraticBelow(m.A, m.B, C, s0, s1)) {
        m.meets = false;
        return m;
    }
    m.t0 = std::max(m.t0, s0);
    m.t1 = std::min(m.t1, s1);
    m.meets = !(m.t0 > m.t1);
    return m;
}

// The ray along grid axis g parallel to the cylinder's axis: the stretch of
// the move where the ray lies within r of the axis, and the heights the
// cylinder spans over it (linear in the move's parameter, so at its ends).
Span alongAxisSpan(const Primitive& p, Vec3 o, int g) {
    Span out;
    const AcrossMove m = acrossMove(p, o, g, p.r);
    if (!m.meets) return out;
    const double t0 = m.t0, t1 = m.t1;
    double sign = at(p.axis, g) > 0.0 ? 1.0 : -1.0;
    for (double t : {t0, t1}) {
        double b = at(p.base, g) + t * at(p.move, g);
        out.hull(b);
        out.hull(b + sign * p.length);
    }
    return out;
}

// The line through (.., y) along g against the 2-D capsule of radius r about
// the segment from (pg0, po0) to (pg1, po1), in the plane of g and another axis.
void capsule2D(double pg0, double po0, double pg1, double po1, double r, double y, Span& out) {
    auto disc = [&](double cg, double co) {
        double dy = y - co;
        if (std::fabs(dy) <= r) {
            double w = std::sqrt(r * r - dy * dy);
            out.hull(cg - w);
            out.hull(cg + w);
        }
    };
    disc(pg0, po0);
    disc(pg1, po1);
    // The two sides of the band, offset by r across the segment.
    double mg = pg1 - pg0, mo = po1 - po0, len = std::hypot(mg, mo);
    if (len > 0.0 && std::fabs(mo) > 1e-15 * len) {
        double ng = -mo / len, no = mg / len;
        for (double sgn : {-1.0, 1.0}) {
            double t = (y - po0 - sgn * r * no) / mo;
            if (t >= 0.0 && t <= 1.0) out.hull(pg0 + t * mg + sgn * r * ng);
        }
    }
}

// The ray across the cylinder's axis (the axis along grid axis k): at the
// ray's height along k the swept solid's section is the disc of radius r
// swept over the stretch of the move where that height lies within the
// cylinder, a 2-D capsule the ray crosses in closed form.
Span acrossAxisSpan(const Primitive& p, Vec3 o, int g, int k) {
    Span out;
    const int other = 3 - g - k;  // the third axis
    double h = at(o, k), b0 = at(p.base, k), dk = at(p.move, k);
    double sign = at(p.axis, k) > 0.0 ? 1.0 : -1.0;
    // The cylinder spans [b, b + sign len] along k at parameter t.
    double lo = sign > 0 ? h - p.length : h, hi = sign > 0 ? h : h + p.length;  // range of b
    double t0 = 0.0, t1 = 1.0;
    if (std::fabs(dk) < 1e-15) {
        if (b0 < lo || b0 > hi) return out;
    } else {
        double ta = (lo - b0) / dk, tb = (hi - b0) / dk;
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return out;
    }
    // The disc centres run from P0 to P1 in the plane of g and `other`.
    capsule2D(at(p.base, g) + t0 * at(p.move, g), at(p.base, other) + t0 * at(p.move, other),
              at(p.base, g) + t1 * at(p.move, g), at(p.base, other) + t1 * at(p.move, other), p.r, at(o, other),
              out);
    return out;
}

// The smallest value of the convex f over [a, b] by `steps` golden-section
// steps, stopping early once a value is at most `enough` or the bracket is
// at most `width` wide; `at` where found.
template <class F>
double goldenMin(F&& f, double a, double b, int steps, double enough, double width, double& at) {
    const double phi = 0.6180339887498949;
    double x1 = b - phi * (b - a), x2 = a + phi * (b - a), f1 = f(x1), f2 = f(x2);
    for (int it = 0; it < steps && std::min(f1, f2) > enough && b - a > width; ++it) {
        if (f1 <= f2) {
            b = x2;
            x2 = x1;
            f2 = f1;
            x1 = b - phi * (b - a);
            f1 = f(x1);
        } else {
            a = x1;
            x1 = x2;
            f1 = f2;
            x2 = a + phi * (b - a);
            f2 = f(x2);
        }
    }
    at = f1 <= f2 ? x1 : x2;
    return std::min(f1, f2);
}

// The bull nose with its axis along grid axis k. Along k the ray meets the
// swept solid from the lowest point of its underside over the move (the
// underside height plus the move's, convex in the move's parameter, so a
// golden-section search finds it; at the closest approach when the move
// keeps its height) to the top of the flutes. Across k, when the move keeps
// its height, the section at the ray's height is a disc swept along the move.
Span bullNoseSpan(const Primitive& p, Vec3 o, int g) {
    Span out;
    const int k = p.axisIndex;
    const double sign = at(p.axis, k) > 0.0 ? 1.0 : -1.0;
    const double R = p.r, rc = p.r0, inner = R - rc;
    auto under = [&](double rho) {  // underside height above the tip at radius rho
        if (rho <= inner) return 0.0;
        double u = std::min(rho - inner, rc);
        return rc - std::sqrt(std::max(0.0, rc * rc - u * u));
    };
    if (g == k) {
        const AcrossMove m = acrossMove(p, o, g, R);
        if (!m.meets) return out;
        const double t0 = m.t0, t1 = m.t1, q1 = m.q1, q2 = m.q2, d1 = m.d1, d2 = m.d2, A = m.A, B = m.B;
        const double b0 = at(p.base, g), dg = at(p.move, g);
        auto rho = [&](double t) {
            double x = q1 - t * d1, y = q2 - t * d2;
            return std::sqrt(x * x + y * y);
        };
        // Lowest (along the axis) point of the underside: minimise
        // sign * tip(t) + under(rho(t)).
        auto f = [&](double t) { return sign * (b0 + t * dg) + under(rho(t)); };
        double best;
        if (dg == 0.0) {
            double t = A < 1e-24 ? t0 : std::clamp(-B / (2.0 * A), t0, t1);
            best = f(t);
        } else {
            // To a hundred-thousandth of the move's length.
            const double stop = 1e-5 / std::max(apt::length(p.move), 1e-9);
            double at;
            const double low = goldenMin(f, t0, t1, 64, -std::numeric_limits<double>::infinity(), stop, at);
            best = std::min({f(t0), f(t1), low});
        }
        double top = std::max(sign * (b0 + t0 * dg), sign * (b0 + t1 * dg)) + p.length;
        out = sign > 0 ? Span{best, top} : Span{-top, -best};
        return out;
    }
    // Across the axis, the move keeping its height.
    const int other = 3 - g - k;
    double h = sign * (at(o, k) - at(p.base, k));
    if (h < 0.0 || h > p.length) return out;
    double rad = h >= rc ? R : inner + std::sqrt(std::max(0.0, rc * rc - (rc - h) * (rc - h)));
    capsule2D(at(p.base, g), at(p.base, other), at(p.base, g) + at(p.move, g), at(p.base, other) + at(p.move, other),
              rad, at(o, other), out);
    return out;
}

// The cylinder of radius r over [h0, h0 + len] along the primitive's axis
// from its base, swept along its move, with any axis.
Span tiltedCylinderSpan(const Primitive& p, Vec3 o, Vec3 u, double r, double h0, double len) {
    Span out;
    const Vec3 base = p.base + h0 * p.axis;
    out.hull(rayCylinder(o, u, base, p.axis, r, len));
    out.hull(rayCylinder(o, u, base + p.move, p.axis, r, len));
    if (apt::dot(p.move, p.move) == 0.0) return out;
    raySweptCircle(o, u, base, p.e1, p.e2, r, p.move, out);
    raySweptCircle(o, u, base + len * p.axis, p.e1, p.e2, r, p.move, out);
    if (apt::dot(p.side, p.side) > 0.0) {
        rayParallelogram(o, u, base + r * p.side, p.axis, len, p.move, out);
        rayParallelogram(o, u, base - r * p.side, p.axis, len, p.move, out);
    }
    return out;
}

Span sweptCylinderSpan(const Primitive& p, Vec3 o, Vec3 u, int g) {
    if (p.axisIndex == g) return alongAxisSpan(p, o, g);
    if (p.axisIndex >= 0) return acrossAxisSpan(p, o, g, p.axisIndex);
    return tiltedCylinderSpan(p, o, u, p.r, 0.0, p.length);
}

// The bull nose with any axis is the union of the cylinder of radius R from
// the corner's height up the flutes and the puck at its bottom: the disc of
// radius R - r at the corner's height grown by r (the set of points within r
// of it). Swept, the puck is the set of points within r of the swept disc, a
// convex set, so along a ray the distance to it is convex.
//
// Its span lies between that of the cylinder of radius R over the whole
// flutes (outside) and those of the two cylinders the bull nose holds (the
// radius R above the corner, the inner radius R - r down to the tip); an end
// where the two differ lies on the corner, and is found by bisection between
// them, a point being inside when some position along the move brings it
// within r of the disc.

// An end of a span, and whether its point lies on the bull nose.
struct End {
    double s;
    bool held = false;
};

// The swept cylinder of radius R over the whole flutes, each end of its
// span marked when its point lies on the bull nose too (on the side above
// the corner, on the top, or on the bottom within the inner radius): such an
// end is the bull nose's, with no further work (the first 1 785 segments of
// the five-axis bench INC file at 0.1 mm: 27.3 s with the three cylinders
// of the bull nose computed for every ray, 15.6 s with this).
bool outerEnds(const Primitive& p, Vec3 o, Vec3 u, End& lo, End& hi) {
    const double R = p.r, L = p.length, rc = p.r0, inner = R - rc;
    lo = {std::numeric_limits<double>::infinity()};
    hi = {-std::numeric_limits<double>::infinity()};
    auto take = [&](double s, bool held) {
        if (s < lo.s) lo = {s, held};
        else if (s == lo.s) lo.held |= held;
        if (s > hi.s) hi = {s, held};
        else if (s == hi.s) hi.held |= held;
    };
    const Vec3& a = p.axis;
    for (Vec3 base : {p.base, p.base + p.move}) {
        const Vec3 q = o - base;
        const double qa = apt::dot(q, a), ua = apt::dot(u, a);
        const double A = 1.0 - ua * ua, B = 2.0 * (apt::dot(q, u) - qa * ua), qq = apt::dot(q, q) - qa * qa;
        double s0, s1;
        if (A < 1e-24) {
            if (qq > R * R) continue;
            s0 = -std::numeric_limits<double>::infinity();
            s1 = std::numeric_limits<double>::infinity();
        } else if (!quadraticBelow(A, B, qq - R * R, s0, s1)) {
            continue;
        }
        // Through the side where the side bounds the span, else through a face.
        bool side0 = true, side1 = true;
        if (std::fabs(ua) < 1e-12) {
            if (qa < 0.0 || qa > L) continue;
        } else {
            double t0 = -qa / ua, t1 = (L - qa) / ua;
            if (t0 > t1) std::swap(t0, t1);
            if (t0 > s0) s0 = t0, side0 = false;
            if (t1 < s1) s1 = t1, side1 = false;
        }
        if (s0 > s1) continue;
        auto held = [&](double s, bool side) {
            const double h = qa + s * ua;
            if (side) return h >= rc;
            if (h > 0.5 * L) return true;  // the top face
            const double radial2 = (A * s + B) * s + qq;  // across the axis, squared
            return radial2 <= inner * inner;
        };
        take(s0, held(s0, side0));
        take(s1, held(s1, side1));
    }
    if (apt::dot(p.move, p.move) > 0.0) {
        Span bottom, top;
        raySweptCircle(o, u, p.base, p.e1, p.e2, R, p.move, bottom);
        raySweptCircle(o, u, p.base + L * a, p.e1, p.e2, R, p.move, top);
        if (!bottom.empty()) take(bottom.lo, false), take(bottom.hi, false);
        if (!top.empty()) take(top.lo, true), take(top.hi, true);
        if (apt::dot(p.side, p.side) > 0.0)
            for (double sign : {-1.0, 1.0}) {
                // s u - h a - t d = corner - o by Cramer's rule.
                const Vec3 m2 = -1.0 * a, m3 = -1.0 * p.move, b = p.base + (sign * R) * p.side - o;
                const double det = apt::dot(u, apt::cross(m2, m3));
                if (std::fabs(det) < 1e-14 * std::max(1.0, apt::length(p.move))) continue;
                const double s = apt::dot(b, apt::cross(m2, m3)) / det;
                const double h = apt::dot(u, apt::cross(b, m3)) / det;
                const double t = apt::dot(u, apt::cross(m2, b)) / det;
                if (h >= -1e-12 && h <= L + 1e-12 && t >= -1e-12 && t <= 1.0 + 1e-12) take(s, h >= rc);
            }
    }
    return lo.s <= hi.s;
}

Span tiltedBullNoseSpan(const Primitive& p, Vec3 o, Vec3 u) {
    const double R = p.r, rc = p.r0, inner = R - rc, eps = p.precision;
    End lo, hi;
    if (!outerEnds(p, o, u, lo, hi)) return {};
    if (lo.held && hi.held) return {lo.s, hi.s};
    const Span outer{lo.s, hi.s};
    Span held = tiltedCylinderSpan(p, o, u, R, rc, p.length - rc);
    held.hull(tiltedCylinderSpan(p, o, u, inner, 0.0, p.length));
    if (!held.empty() && outer.lo >= held.lo - eps && outer.hi <= held.hi + eps) return held;
    // The disc's frame: x - centre has the height h along the axis and the
    // offset v across it; the move likewise.
    const Vec3 centre = p.base + rc * p.axis;
    const double da = apt::dot(p.move, p.axis);
    const Vec3 dv = p.move - da * p.axis;
    const double len = apt::length(p.move);
    // Golden-section steps that bring the move's parameter within eps.
    const int steps = len > eps ? static_cast<int>(std::ceil(std::log(len / eps) / 0.4812)) : 0;
    // The distance from the disc to x - t move, squared.
    auto far2 = [&](double h0, Vec3 v0, double t) {
        const double h = h0 - t * da;
        const Vec3 v = v0 - t * dv;
        const double out = std::sqrt(std::max(0.0, apt::dot(v, v))) - inner;
        return h * h + (out > 0.0 ? out * out : 0.0);
    };
    // The smallest distance, squared, over the move; stops once within r.
    const double rc2 = rc * rc;
    auto nearest2 = [&](double s) {
        const Vec3 y = o + s * u - centre;
        const double h0 = apt::dot(y, p.axis);
        const Vec3 v0 = y - h0 * p.axis;
        double best = std::min(far2(h0, v0, 0.0), far2(h0, v0, 1.0));
        if (best <= rc2 || steps == 0) return best;
        double at;
        return std::min(best, goldenMin([&](double t) { return far2(h0, v0, t); }, 0.0, 1.0, steps, rc2, 0.0, at));
    };
    auto inside = [&](double s) { return nearest2(s) <= rc2; };
    // A point of the span to bisect from: the held span's, or the point of
    // the outer span nearest the swept disc.
    double mid;
    if (!held.empty()) {
        mid = 0.5 * (held.lo + held.hi);
    } else {
        const double width = outer.hi - outer.lo;
        const int n = width > eps ? static_cast<int>(std::ceil(std::log(width / eps) / 0.4812)) : 0;
        if (goldenMin(nearest2, outer.lo, outer.hi, n, rc2, 0.0, mid) > rc2) return {};
    }
    // Bisection between a point outside (or the outer end) and one inside.
    auto end = [&](double out, double in) {
        if (inside(out)) return out;
        while (std::fabs(in - out) > eps) {
            const double m = 0.5 * (in + out);
            (inside(m) ? in : out) = m;
        }
        return in;
    };
    Span span;
    span.lo = !held.empty() && outer.lo >= held.lo - eps ? held.lo : end(outer.lo, held.empty() ? mid : held.lo);
    span.hi = !held.empty() && outer.hi <= held.hi + eps ? held.hi : end(outer.hi, held.empty() ? mid : held.hi);
    return span;
}

Span capsuleSpan(const Primitive& p, Vec3 o, Vec3 u) {
    Span out = raySphere(o, u, p.base, p.r);
    out.hull(raySphere(o, u, p.base + p.move, p.r));
    double len = apt::length(p.move);
    if (len > 0.0) {
        Vec3 a = (1.0 / len) * p.move;
        Span side = rayCylinder(o, u, p.base, a, p.r, len);
        if (!side.empty()) out.hull(side);
    }
    return out;
}

Span coneSpan(const Primitive& p, Vec3 o, Vec3 u) {
    // Points at height h along the axis and radial distance rho inside when
    // rho <= r0 + k h: with q = o + s u - base this is a quadratic in s where
    // the radius is non-negative, cut to 0 <= h <= length.
    Span out;
    Vec3 q = o - p.base;
    double k = (p.r1 - p.r0) / p.length;
    double qa = apt::dot(q, p.axis), ua = apt::dot(u, p.axis);
    Vec3 qp = q - qa * p.axis, up = u - ua * p.axis;
    // |qp + s up|² - (r0 + k (qa + s ua))² <= 0
    double ra = p.r0 + k * qa, rb = k * ua;
    double A = apt::dot(up, up) - rb * rb, B = 2.0 * (apt::dot(qp, up) - ra * rb), C = apt::dot(qp, qp) - ra * ra;
    double h0 = -std::numeric_limits<double>::infinity(), h1 = std::numeric_limits<double>::infinity();
    if (std::fabs(ua) < 1e-12) {
        if (qa < 0.0 || qa > p.length) return out;
    } else {
        h0 = -qa / ua;
        h1 = (p.length - qa) / ua;
        if (h0 > h1) std::swap(h0, h1);
    }
    // Within the axial range the radius r0 + k h is >= 0, so the quadratic's
    // set there is the solid. Sample the sign at both ends and the roots.
    double lo = h0, hi = h1;
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        // Ray parallel to the cone's base plane inside the height range.
        if (std::fabs(A) < 1e-24) return out;
        double s0, s1;
        if (A > 0.0 && quadraticBelow(A, B, C, s0, s1)) out = {s0, s1};
        return out;
    }
    auto inside = [&](double s) { return (A * s + B) * s + C <= 1e-12; };
    double cand[4];
    int n = 0;
    cand[n++] = lo;
    cand[n++] = hi;
    if (std::fabs(A) > 1e-24) {
        double disc = B * B - 4.0 * A * C;
        if (disc >= 0.0) {
            double q2 = std::sqrt(disc);
            cand[n++] = (-B - q2) / (2.0 * A);
            cand[n++] = (-B + q2) / (2.0 * A);
        }
    } else if (std::fabs(B) > 1e-24) {
        cand[n++] = -C / B;
    }
    for (int i = 0; i < n; ++i) {
        double s = std::clamp(cand[i], lo, hi);
        if (inside(s)) out.hull(s);
    }
    return out;
}

// The frustum swept along its move: the hull of the ray's crossings with
// the frustum at both ends of the move, with the surfaces its two rims
// sweep, and with those its two silhouette lines sweep (the lines of its
// side whose normal lies across the move).
Span sweptConeSpan(const Primitive& p, Vec3 o, Vec3 u) {
    Span out = coneSpan(p, o, u);
    if (apt::dot(p.move, p.move) == 0.0) return out;
    Primitive end = p;
    end.base = p.base + p.move;
    out.hull(coneSpan(end, o, u));
    const Vec3 top = p.base + p.length * p.axis;
    const double tiny = 1e-12 * std::max(p.r0, p.r1);
    if (p.r0 > tiny) raySweptCircle(o, u, p.base, p.e1, p.e2, p.r0, p.move, out);
    if (p.r1 > tiny) raySweptCircle(o, u, top, p.e1, p.e2, p.r1, p.move, out);
    // The side's normal at angle θ is along e(θ) - k axis (k the radius's
    // growth per length): across the move d where e(θ)·d = k (d·axis).
    const double k = (p.r1 - p.r0) / p.length, da = apt::dot(p.move, p.axis);
    const double d1 = apt::dot(p.move, p.e1), d2 = apt::dot(p.move, p.e2), dv = std::hypot(d1, d2);
    if (!(dv > 0.0) || std::fabs(k * da) > dv) return out;
    const double phi = std::atan2(d2, d1), off = std::acos(std::clamp(k * da / dv, -1.0, 1.0));
    for (double th : {phi - off, phi + off}) {
        const Vec3 e = std::cos(th) * p.e1 + std::sin(th) * p.e2;
        const Vec3 from = p.base + p.r0 * e, line = (top + p.r1 * e) - from;
        const double len = apt::length(line);
        rayParallelogram(o, u, from, (1.0 / len) * line, len, p.move, out);
    }
    return out;
}

}  // namespace

Primitive sweptCylinder(Vec3 base, Vec3 axis, double radius, double length, Vec3 move) {
    Primitive p;
    p.kind = Primitive::Kind::Cylinder;
    p.base = base;
    p.axis = axis;
    p.r = radius;
    p.length = length;
    p.move = move;
    frame(axis, p.e1, p.e2);
    Vec3 side = move - apt::dot(move, axis) * axis;
    if (apt::dot(side, side) > 1e-24 * apt::dot(move, move)) p.side = normalized(apt::cross(axis, side));
    for (int k = 0; k < 3; ++k) {
        const double c[3] = {axis.x, axis.y, axis.z};
        if (std::fabs(c[k]) == 1.0 && c[(k + 1) % 3] == 0.0 && c[(k + 2) % 3] == 0.0) p.axisIndex = k;
    }
    Vec3 top = base + length * axis;
    for (Vec3 c : {base, top, base + move, top + move}) p.box.add(c, radius);
    return p;
}

Primitive sweptBall(Vec3 centre, double radius, Vec3 move) {
    Primitive p;
    p.kind = Primitive::Kind::Capsule;
    p.base = centre;
    p.r = radius;
    p.move = move;
    p.box.add(centre, radius);
    p.box.add(centre + move, radius);
    return p;
}

Primitive sweptBullNose(Vec3 tip, int axisIndex, double sign, double radius, double corner, double length,
                        Vec3 move) {
    Primitive p;
    p.kind = Primitive::Kind::BullNose;
    p.base = tip;
    p.axisIndex = axisIndex;
    double a[3] = {0, 0, 0};
    a[axisIndex] = sign;
    p.axis = {a[0], a[1], a[2]};
    p.r = radius;
    p.r0 = corner;
    p.length = length;
    p.move = move;
    Vec3 top = tip + length * p.axis;
    for (Vec3 c : {tip, top, tip + move, top + move}) p.box.add(c, radius);
    double dk[3] = {move.x, move.y, move.z};
    p.grids = static_cast<unsigned char>(dk[axisIndex] == 0.0 ? 7 : 1 << axisIndex);
    return p;
}

Primitive sweptTiltedBullNose(Vec3 tip, Vec3 axis, double radius, double corner, double length, Vec3 move,
                              double precision) {
    Primitive p = sweptCylinder(tip, axis, radius, length, move);
    p.kind = Primitive::Kind::BullNose;
    p.axisIndex = -1;
    p.r0 = corner;
    p.precision = precision;
    return p;
}

Primitive restingCone(Vec3 base, Vec3 axis, double r0, double r1, double length) {
    return sweptCone(base, axis, r0, r1, length, {0, 0, 0});
}

Primitive sweptCone(Vec3 base, Vec3 axis, double r0, double r1, double length, Vec3 move) {
    Primitive p;
    p.kind = Primitive::Kind::Cone;
    p.base = base;
    p.axis = axis;
    p.r0 = r0;
    p.r1 = r1;
    p.length = length;
    p.move = move;
    frame(axis, p.e1, p.e2);
    for (Vec3 at : {base, base + move}) {
        p.box.add(at, r0);
        p.box.add(at + length * axis, r1);
    }
    return p;
}

Span raySpan(const Primitive& p, Vec3 origin, int g) {
    Vec3 u = unitAxis(g);
    switch (p.kind) {
    case Primitive::Kind::Cylinder: return sweptCylinderSpan(p, origin, u, g);
    case Primitive::Kind::Capsule: return capsuleSpan(p, origin, u);
    case Primitive::Kind::Cone: return sweptConeSpan(p, origin, u);
    case Primitive::Kind::BullNose: return p.axisIndex >= 0 ? bullNoseSpan(p, origin, g) : tiltedBullNoseSpan(p, origin, u);
    }
    return {};
}

}  // namespace zeftran::sim
