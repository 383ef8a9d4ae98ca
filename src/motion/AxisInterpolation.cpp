// Tool-axis interpolation: subdivision of turning moves, quadrant crossings
// and the focus line. Single-precision values stay float through each
// operation; what is computed in double is widened from the floats first.
#include "motion/AxisInterpolation.h"

#include "context/Convert.h"
#include "inc/RecordLayouts.h"

#include <cmath>
#include <limits>

namespace zeftran {

namespace {

// Computes the points written between two tool positions when the tool axis turns. stepCount says
// how many pieces a move needs; writeSteps then adds equal float increments, while
// writeQuadrantCrossings halves an uncut move and solves for the place where the axis's x or y
// changes sign. The focus line kept in ModalState by translateFocusLine overrides the interpolated
// axis on both paths. While it is active, focusAxis derives the axis from the position, so a
// point's position has to be final before focusAxis runs.
Vec3d widen(const Vec3f& v) { return {v.x, v.y, v.z}; }

// Rounds to float once, at the end. t is not clamped, so a value outside 0 to 1 extrapolates.
float lerp(float from, float to, double t) {
    const double f = from;
    return static_cast<float>(f + (static_cast<double>(to) - f) * t);
}

Vec3f lerp(const Vec3f& from, const Vec3f& to, double t) {
    return {lerp(from.x, to.x, t), lerp(from.y, to.y, t), lerp(from.z, to.z, t)};
}

// Δ = (to − from) / n, all in float.
Vec3f increment(const Vec3f& from, const Vec3f& to, float n) {
    return {(to.x - from.x) / n, (to.y - from.y) / n, (to.z - from.z) / n};
}

void add(Vec3f& v, const Vec3f& d) {
    v.x += d.x;
    v.y += d.y;
    v.z += d.z;
}

}  // namespace

bool normalizeDouble(Vec3d& v) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Written as a negated >= so that a NaN length is refused as well; v is then left as it was.
    if (!(length >= kShortestDoubleVector)) return false;
    const double factor = 1.0 / length;
    v[0] *= factor;
    v[1] *= factor;
    v[2] *= factor;
    return true;
}

// atan2 of sine and cosine stays accurate near 0 and π, where an arc cosine loses digits, and
// needs no clamping when rounding pushes the cosine past 1. The inputs need not be unit vectors.
double axisAngle(const Vec3d& a, const Vec3d& b) {
    const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    if (la < kShortestDoubleVector || lb < kShortestDoubleVector) return 0.0;
    const double lengths = la * lb;
    const double cosine = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / lengths;
    const double cx = a[1] * b[2] - a[2] * b[1];
    const double cy = a[2] * b[0] - a[0] * b[2];
    const double cz = a[0] * b[1] - a[1] * b[0];
    const double sine = std::sqrt(cx * cx + cy * cy + cz * cz) / lengths;
    return std::atan2(sine, cosine);
}

// A turn of 10 degrees under a limit of 3 gives q = 3.33 and 4 steps; a turn of 2 degrees gives 1,
// which leaves the move whole.
int32_t stepCount(const Vec3f& a, const Vec3f& b, double limitDegrees) {
    const double q = axisAngle(widen(a), widen(b)) / (limitDegrees * kRadiansPerDegree);
    const double n = std::ceil(q);
    // Converted as the processor converts: a quotient that is not a number
    // or lies outside 32 bits (a zero limit among them) gives the lowest
    // integer, and a negative limit a count of zero or below, so neither
    // subdivides.
    return truncateToInt32(n);
}

// Drops a perpendicular from the position to the line; q is its foot. The direction is used as
// stored, and s is the distance along it only at unit length. With the line through the origin
// along z and p = (3,4,5), s = 5, q = (0,0,5) and the axis becomes (0.6,0.8,0).
void focusAxis(const ModalState& modal, PathPoint& point) {
    const Vec3f& f = modal.axisFocusPoint;
    const Vec3f& dir = modal.axisFocusDirection;
    const Vec3f& p = point.position;
    const Vec3f d{p.x - f.x, p.y - f.y, p.z - f.z};
    const float s = dir.x * d.x + dir.y * d.y + dir.z * d.z;
    const Vec3f q{f.x + s * dir.x, f.y + s * dir.y, f.z + s * dir.z};
    point.toolAxis = {p.x - q.x, p.y - q.y, p.z - q.z};
    // A position closer to the line than kShortestFloatVector keeps the short difference as its
    // axis, unnormalised.
    normalizeFloat(point.toolAxis);
}

PathPoint interpolatePoint(const ModalState& modal, const PathPoint& from, const PathPoint& to,
                           double t) {
    PathPoint r;
    r.position = lerp(from.position, to.position, t);
    if (modal.axisFocusActive) {
        focusAxis(modal, r);
    } else {
        r.toolAxis = lerp(from.toolAxis, to.toolAxis, t);
        normalizeFloat(r.toolAxis);
    }
    r.surfaceVector = lerp(from.surfaceVector, to.surfaceVector, t);
    normalizeFloat(r.surfaceVector);
    return r;
}

void writeQuad(RunContext& ctx) { ctx.out.emitFixed("QUAD"); }

// The start check comes first: a move that starts within tolerance of the boundary gives nothing,
// even if it also ends there.
bool quadrantTest(RunContext& ctx, const Vec3f& a, const Vec3f& b, int component, bool checkStart,
                  bool checkEnd, float tolerance) {
    const int other = component == 0 ? 1 : 0;
    const float ai = a[component], bi = b[component];
    if (checkStart && std::fabs(ai) < tolerance) return false;
    if (checkEnd && std::fabs(bi) < tolerance) {
        // The move ends on a boundary: mark it, without an extra point.
        if (std::fabs(ai) > tolerance && std::fabs(b[other]) > tolerance) writeQuad(ctx);
        return false;
    }
    // Zero counts as positive here, so −0.1 to 0 is a crossing and 0 to 0.1 is not.
    return (ai < 0.0f) != (bi < 0.0f);
}

bool quadrantPoints(RunContext& ctx, const PathPoint& a, bool checkStart, const PathPoint& b,
                    bool checkEnd, float tolerance, bool withSurface, const ToolRecord& tool,
                    MotionKind kind) {
    for (int i = 0; i < 2; ++i) {
        if (!quadrantTest(ctx, a.toolAxis, b.toolAxis, i, checkStart, checkEnd, tolerance)) continue;
        const double ai = a.toolAxis[i];
        const double bi = b.toolAxis[i];
        // The signs differ at this point, so the divisor cannot be zero. From −0.2 to 0.3, t = 0.2
        // / 0.5 = 0.4. Normalising the interpolated axis afterwards only scales it, which keeps
        // the crossing component at zero up to rounding; under the focus line the axis comes from
        // the position instead.
        const double t = -ai / (bi - ai);
        const PathPoint c = interpolatePoint(ctx.modal, a, b, t);
        writeQuad(ctx);
        writePathPoint(ctx, c, withSurface, tool, kind);
        return true;
    }
    return false;
}

void writeSteps(RunContext& ctx, const PathPoint& next, const PathPoint& previous, int32_t n,
                MotionKind kind, bool withSurface, const ToolRecord& tool) {
    const float steps = static_cast<float>(n);
    const Vec3f dPosition = increment(previous.position, next.position, steps);
    const Vec3f dAxis = increment(previous.toolAxis, next.toolAxis, steps);
    const Vec3f dSurface = withSurface ? increment(previous.surfaceVector, next.surfaceVector, steps) : Vec3f{};
    const bool focus = ctx.modal.axisFocusActive != 0;
    // The running point keeps unnormalised sums; each written point is a
    // normalised copy of it.
    PathPoint s = previous;
    for (int32_t k = 0; k < n; ++k) {
        add(s.position, dPosition);
        if (!focus) add(s.toolAxis, dAxis);
        if (withSurface) add(s.surfaceVector, dSurface);
        PathPoint o = s;
        if (focus)
            focusAxis(ctx.modal, o);
        else
            normalizeFloat(o.toolAxis);
        if (withSurface) normalizeFloat(o.surfaceVector);
        writePathPoint(ctx, o, withSurface, tool, kind);
    }
}

// Only the outer ends are checked against the tolerance. The midpoint is not, and as zero counts
// as positive, a crossing exactly there is found by one half only. Each half gives at most one
// point, so a half in which both x and y cross reports x alone.
void writeQuadrantCrossings(RunContext& ctx, const PathPoint& next, const PathPoint& previous,
                            MotionKind kind, bool withSurface, const ToolRecord& tool) {
    const PathPoint mid = interpolatePoint(ctx.modal, previous, next, kMidpoint);
    quadrantPoints(ctx, previous, true, mid, false, kQuadrantTolerance, withSurface, tool, kind);
    quadrantPoints(ctx, mid, false, next, true, kQuadrantTolerance, withSurface, tool, kind);
}

void translateFocusLine(RunContext& ctx, ByteView payload) {
    constexpr const RecordLayout& L = layout::kFocusLine;
    ModalState& m = ctx.modal;
    // Only the value 3 switches the focus line on. The point and direction are stored in either
    // case, narrowed to float and without normalising the direction.
    m.axisFocusActive = payload.u16(L.u16("axisControl")) == 3 ? 1 : 0;
    m.axisFocusPoint = {static_cast<float>(payload.f64(L.f64("px"))),
                        static_cast<float>(payload.f64(L.f64("py"))),
                        static_cast<float>(payload.f64(L.f64("pz")))};
    m.axisFocusDirection = {static_cast<float>(payload.f64(L.f64("di"))),
                            static_cast<float>(payload.f64(L.f64("dj"))),
                            static_cast<float>(payload.f64(L.f64("dk")))};
}

}  // namespace zeftran
