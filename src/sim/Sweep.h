// Solids swept by a cutter along one straight move with a fixed tool axis, as
// convex primitives, and the exact interval where an axis-parallel ray lies
// inside each of them. Lengths in the program's units.
#pragma once

#include <cmath>
#include <limits>

#include "toolpath/Toolpath.h"

namespace zeftran::sim {

using apt::Vec3;

// An axis-aligned box; empty until a point is added.
struct Box {
    double lo[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::infinity()};
    double hi[3] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                    -std::numeric_limits<double>::infinity()};
    bool empty() const { return !(lo[0] <= hi[0]); }
    void add(Vec3 p, double pad = 0.0) {
        const double c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], c[k] - pad);
            hi[k] = std::max(hi[k], c[k] + pad);
        }
    }
    void add(const Box& b) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], b.lo[k]);
            hi[k] = std::max(hi[k], b.hi[k]);
        }
    }
};

// One convex piece of a swept cutter.
//  - Cylinder: the solid cylinder of radius r whose axis runs from `base` over
//    `length` along the unit `axis`, swept along `move` (any direction).
//  - Capsule: the ball of radius r at `base` swept along `move`.
//  - Cone: the solid frustum from radius r0 at `base` to r1 at `length` along
//    the unit `axis`, swept along `move` (zero: at rest, a drill's point at
//    the bottom of its plunge).
//  - BullNose: the whole bull nose of radius r and corner r0 with its tip at
//    `base`, flutes `length`, swept along `move`. With its axis along a grid
//    axis (axisIndex >= 0) it serves the rays along its axis, and across it
//    when the move keeps its height (`grids` says where it serves); with any
//    axis (axisIndex -1) it serves every ray, the ends in its corner found to
//    within `precision`.
struct Primitive {
    enum class Kind : unsigned char { Cylinder, Capsule, Cone, BullNose } kind = Kind::Cylinder;
    Vec3 base, axis{0.0, 0.0, 1.0}, move;
    double r = 0.0, r0 = 0.0, r1 = 0.0, length = 0.0;
    double precision = 0.0;
    int tag = 0;
    Box box;  // bounds of the swept solid
    // Cylinder: a frame across the axis, and the unit vector across both the
    // axis and the move (zero when the move runs along the axis).
    Vec3 e1, e2, side;
    int axisIndex = -1;  // the grid axis the cylinder's axis runs along (either way), or -1
    unsigned char grids = 7;  // bit g: the primitive is part of the cutter for grid g's rays
};

Primitive sweptBullNose(Vec3 tip, int axisIndex, double sign, double radius, double corner, double length,
                        Vec3 move);

// The bull nose with any unit axis; `precision` bounds the error of the
// ends of a ray's span that lie on its corner.
Primitive sweptTiltedBullNose(Vec3 tip, Vec3 axis, double radius, double corner, double length, Vec3 move,
                              double precision);

Primitive sweptCylinder(Vec3 base, Vec3 axis, double radius, double length, Vec3 move);
Primitive sweptBall(Vec3 centre, double radius, Vec3 move);
Primitive restingCone(Vec3 base, Vec3 axis, double r0, double r1, double length);
Primitive sweptCone(Vec3 base, Vec3 axis, double r0, double r1, double length, Vec3 move);

// An interval [lo, hi] along a ray; empty when lo > hi.
struct Span {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    bool empty() const { return !(lo <= hi); }
    void hull(double s) {
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    void hull(Span o) {
        lo = std::min(lo, o.lo);
        hi = std::max(hi, o.hi);
    }
};

// The interval of the coordinate along grid axis `g` (0 X, 1 Y, 2 Z) where
// the ray through `origin` parallel to that axis lies inside the primitive.
// `origin` has 0 as its coordinate along the axis.
Span raySpan(const Primitive& p, Vec3 origin, int g);

}  // namespace zeftran::sim
