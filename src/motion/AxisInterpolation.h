// Tool-axis interpolation, quadrant crossings and the focus line.
#pragma once

#include <cmath>
#include <cstdint>

#include "inc/Bytes.h"
#include "context/Geometry.h"
#include "inc/Records.h"
#include "context/RunContext.h"
#include "motion/Motion.h"

namespace zeftran {

constexpr double kRadiansPerDegree = 0.017453292519943295;  // π/180
constexpr double kShortestDoubleVector = 1e-8;
constexpr float kShortestFloatVector = 1e-4f;
constexpr float kQuadrantTolerance = 5e-7f;
constexpr double kMidpoint = 0.5;

// Unsigned angle between two vectors, 0 to π; 0 when either is too short.
double axisAngle(const Vec3d& a, const Vec3d& b);
// Steps for a turn from a to b: ceil(angle / limit). Below 2 when the move is
// not to be subdivided: a limit of zero or below, a quotient that is not a
// number or leaves 32 bits (these give the lowest 32-bit integer).
int32_t stepCount(const Vec3f& a, const Vec3f& b, double limitDegrees);

// Scale to unit length in place; false (and unchanged) when too short.
inline bool normalizeFloat(Vec3f& v) {
    const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
    const float length = static_cast<float>(std::sqrt(static_cast<double>(squared)));
    if (!(length >= kShortestFloatVector)) return false;
    const float factor = 1.0f / length;
    v.x *= factor;
    v.y *= factor;
    v.z *= factor;
    return true;
}
bool normalizeDouble(Vec3d& v);

// One point of a path, with or without its surface vector.
inline void writePathPoint(RunContext& ctx, const PathPoint& p, bool withSurface, const ToolRecord& tool,
                           MotionKind kind) {
    writeGoto(ctx, p.position, &p.toolAxis, withSurface ? &p.surfaceVector : nullptr, tool, kind);
}

// The n >= 2 equal steps of a move from `previous` to `next`.
void writeSteps(RunContext& ctx, const PathPoint& next, const PathPoint& previous, int32_t n,
                MotionKind kind, bool withSurface, const ToolRecord& tool);
// The quadrant crossings of the tool axis before the single point `next`.
void writeQuadrantCrossings(RunContext& ctx, const PathPoint& next, const PathPoint& previous,
                            MotionKind kind, bool withSurface, const ToolRecord& tool);

// Writes one move whose record carries a tool axis: cut into equal steps when
// the axis turns more than `limitDegrees`, otherwise the new point with any
// quadrant crossings before it. Normalises the new point's tool axis, and
// its surface vector when `withSurface`, in place; `previous` is only read.
// The single point is written inline, the steps and crossings out of line.
[[gnu::always_inline]] inline void stepAxisMove(RunContext& ctx, PathPoint& next, const PathPoint& previous,
                                                double limitDegrees, MotionKind kind, bool withSurface,
                                                const ToolRecord& tool) {
    normalizeFloat(next.toolAxis);
    if (withSurface) normalizeFloat(next.surfaceVector);  // unused without
    // An angle is at most π, so a limit of 360 degrees or more (the default)
    // can never give two steps; the angle need not be computed.
    constexpr double kNeverSubdivides = 360.0;
    const int32_t n = limitDegrees >= kNeverSubdivides ? 1 : stepCount(previous.toolAxis, next.toolAxis, limitDegrees);
    if (n >= 2) [[unlikely]] {
        writeSteps(ctx, next, previous, n, kind, withSurface, tool);
        return;
    }
    if (ctx.options.quadrantMoves) [[unlikely]]
        writeQuadrantCrossings(ctx, next, previous, kind, withSurface, tool);
    writePathPoint(ctx, next, withSurface, tool, kind);
}

// The point at parameter t between from (0) and to (1); under the focus line
// its tool axis comes from the line.
PathPoint interpolatePoint(const ModalState& modal, const PathPoint& from, const PathPoint& to,
                           double t);
// Replaces the point's tool axis by the unit direction from the focus line
// to its position.
void focusAxis(const ModalState& modal, PathPoint& point);

// Examines the half-move from a to b; writes QUAD and the crossing point of
// the first component (x before y) that crosses, and says whether it did.
bool quadrantPoints(RunContext& ctx, const PathPoint& a, bool checkStart, const PathPoint& b,
                    bool checkEnd, float tolerance, bool withSurface, const ToolRecord& tool,
                    MotionKind kind);
// Crossing test of component 0 (x) or 1 (y) of two tool axes; may write a
// lone QUAD for a move that ends on a quadrant boundary.
bool quadrantTest(RunContext& ctx, const Vec3f& a, const Vec3f& b, int component, bool checkStart,
                  bool checkEnd, float tolerance);
void writeQuad(RunContext& ctx);

// Record 207.
void translateFocusLine(RunContext& ctx, ByteView payload);

}  // namespace zeftran
