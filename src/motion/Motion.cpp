// The motion translations and statements written out of line: moves with a
// surface vector, circles, drilling-cycle points, the contact point, SRFVCT,
// FEDRAT, RAPID, RAPD0/RAPD1 and MULTAX. The GOTO writers are inline in
// motion/Motion.h, the record switch in motion/MotionRecords.h. Every
// statement is built in the writer's pending text and written at once, so
// nothing here allocates per point.
#include "motion/Motion.h"

#include <string>
#include <string_view>

#include "apt/NumberFormat.h"
#include "inc/RecordLayouts.h"
#include "motion/AxisInterpolation.h"
#include "motion/Frame.h"

namespace zeftran {

namespace {

// Turns motion records into statements, writing modal ones only when they change. The inline
// checks in the header compare a request with ModalState, and the writers here emit the statement
// and record the new value, so emitting one by another route would leave that memory stale. The
// moves keep their end in previousPoint as read, before any world transform, because the writers
// apply the frame themselves on output.
constexpr Vec3f kFixedToolAxis{0.0f, 0.0f, 1.0f};  // records 14 to 16

constexpr VecAt kSurfacePosition = vecAt(layout::kSurfaceMove, "x", "y", "z");
constexpr VecAt kSurface = vecAt(layout::kSurfaceMove, "si", "sj", "sk");
constexpr VecAt kCentre = vecAt(layout::kCircle, "cx", "cy", "cz");
constexpr VecAt kCircleAxis = vecAt(layout::kCircle, "i", "j", "k");
constexpr VecAt kCircleEnd = vecAt(layout::kCircle, "x", "y", "z");
// The points of records 82 and 182 share their position.
constexpr VecAt kHole = vecAt(layout::kCyclePoint, "x", "y", "z");
constexpr VecAt kHoleAxis = vecAt(layout::kCyclePointAxis, "i", "j", "k");
// writeCyclePoint reads the position of both records through kHole, so the build has to fail if
// the two layouts ever drift apart.
static_assert(layout::kCyclePointAxis.f32("x") == kHole.x &&
              layout::kCyclePointAxis.f32("y") == kHole.y &&
              layout::kCyclePointAxis.f32("z") == kHole.z);

}  // namespace

// The rapid level goes out first, ahead of the MULTAX and feed statements that writeGoto may add.
// previousPoint.toolAxis keeps its earlier value.
void surfaceMove(RunContext& ctx, const ByteView& payload, MotionKind kind, int level) {
    writeRapidLevel(ctx, level);
    const Vec3f position = readVec(payload, kSurfacePosition);
    const Vec3f surface = readVec(payload, kSurface);
    writeGoto(ctx, position, &kFixedToolAxis, &surface, ctx.state.currentTool, kind);
    ctx.state.previousPoint.position = position;
    ctx.state.previousPoint.surfaceVector = surface;
}

// The rapid level comes after MULTAX and the feed.
void circleMove(RunContext& ctx, int type, const ByteView& payload) {
    const TranslatorOptions& o = ctx.options;
    // MULTAX and the feed are settled before CIRCLE. The closing writeGoto asks for the same
    // MULTAX state and passes NoFeed, so nothing comes between CIRCLE and its GOTO.
    setMultax(ctx, o.toolVectors ? 1 : 0);
    writeFeed(ctx, type == 2 || type == 3 ? MotionKind::Feed : MotionKind::SecondFeed);
    Vec3f centre = readVec(payload, kCentre);
    Vec3f axis = readVec(payload, kCircleAxis);
    const Vec3f end = readVec(payload, kCircleEnd);
    const float radius = payload.fixed(layout::kCircle.size).f32(layout::kCircle.f32("radius"));
    // Types 2 and 12 reverse the circle axis, 3 and 13 keep it: (0,0,1) becomes (−0,−0,−1).
    if (type == 2 || type == 12) {
        axis.x *= -1.0f;
        axis.y *= -1.0f;
        axis.z *= -1.0f;
    }
    // The centre moves as a point, the axis only rotates. The end point is left alone because
    // writeGoto transforms it; doing so here would apply the frame twice.
    if (o.worldCoordinates) {
        centre = toFrame(centre, ctx.modal.mcsMatrix, false);
        axis = toFrame(axis, ctx.modal.mcsMatrix, true);
    }
    writeRapidLevel(ctx, 1);
    TextBuffer& s = ctx.out.pending();
    s += "CIRCLE/";
    appendFixedTriple(s, centre, o.decimalPrecision);
    s += ',';
    appendFixedTriple(s, axis, o.vectorPrecision);
    s += ',';
    appendFixed(s, radius, o.decimalPrecision);
    ctx.out.writeStatementWithoutBreaks();
    writeGoto(ctx, end, axisUnderToolVectors(ctx), nullptr, ctx.state.currentTool, MotionKind::NoFeed);
    ctx.state.previousPoint.position = end;
}

// Both branches update multaxState at once, so a deferred switch already suppresses a repeated
// request before the deferred text is written.
void switchMultax(RunContext& ctx, int on) {
    if (ctx.state.deferOutput)
        appendMultax(ctx, on);
    else
        setMultax(ctx, on);
}

// Expects a unit tool axis. Starts at the corner-circle level on the axis, goes out to the corner
// centre, then back along the surface normal by the corner radius.
Vec3d contactPoint(const Vec3f& position, const Vec3f& toolAxis, const Vec3f& surfaceVector,
                   const ToolRecord& tool) {
    const Vec3d p{position.x, position.y, position.z};
    const Vec3d a{toolAxis.x, toolAxis.y, toolAxis.z};
    const Vec3d v{surfaceVector.x, surfaceVector.y, surfaceVector.z};
    const double r = tool.cornerRadius();
    const double rTool = tool.toolRadius();

    Vec3d c = p;
    // A nonzero tip flag means the position lies one corner radius below that level along the
    // axis; otherwise it is used as given.
    if (tool.tipFlag() != 0)
        for (int i = 0; i < 3; ++i) c[i] = p[i] + r * a[i];

    const double va = v[0] * a[0] + v[1] * a[1] + v[2] * a[2];
    Vec3d w{v[0] - va * a[0], v[1] - va * a[1], v[2] - va * a[2]};
    // With the surface vector parallel to the axis, w is practically zero and stays unnormalised,
    // so the sideways shift vanishes and no division by zero occurs.
    normalizeDouble(w);
    Vec3d n = v;
    normalizeDouble(n);

    Vec3d result;
    // With p at the origin, tip flag set, axis (0,0,1), v = (0.6,0,0.8), r = 1 and rTool = 5: c =
    // (0,0,1), w = (1,0,0), d = (−4,0,1) and the result is (−4.6,0,0.2).
    for (int i = 0; i < 3; ++i) {
        const double d = c[i] + (r - rTool) * w[i];
        result[i] = d - r * n[i];
    }
    return result;
}

[[gnu::noinline]] void writeMultaxStatement(RunContext& ctx, int on) {
    ctx.out.emitStatement(on ? "MULTAX/ON" : "MULTAX/OFF");
    ctx.modal.multaxState = on;
}

// Makes the comparison itself, whereas writeMultaxStatement relies on setMultax having made it.
void appendMultax(RunContext& ctx, int on) {
    if (on == ctx.modal.multaxState) return;
    deferStatement(ctx.state.deferredOutput, on ? "MULTAX/ON" : "MULTAX/OFF");
    ctx.modal.multaxState = on;
}

[[gnu::noinline]] void writeRapidLevelStatement(RunContext& ctx, int level) {
    ctx.modal.rapidLevelState = level;
    ctx.out.emitStatement(level == 2 ? "RAPD1/" : "RAPD0/");
}

[[gnu::noinline]] void writeFeedStatement(RunContext& ctx, MotionKind kind) {
    ModalState& m = ctx.modal;
    switch (kind) {
    case MotionKind::NoFeed:
        return;
    case MotionKind::Rapid:
        // With rapid levels on, RAPD0/ and RAPD1/ are written in place of RAPID.
        if (!ctx.options.rapidLevels) ctx.out.emitFixed("RAPID");
        // Forgets the last feed, so the next feed move writes FEDRAT again even at an unchanged
        // rate.
        if (ctx.options.feedAfterRapid) m.lastFeedWritten = -1.0f;
        return;
    case MotionKind::Feed:
    case MotionKind::SecondFeed: {
        const float f = kind == MotionKind::Feed ? m.feedRate : m.secondFeedRate;
        // writeFeed compares only the first feed, so the second is compared here. Both share
        // lastFeedWritten: alternating between rates 250 and 100 writes a FEDRAT at each change.
        if (f == m.lastFeedWritten) return;
        TextBuffer& s = ctx.out.pending();
        s += m.units ? "FEDRAT/MMP" : "FEDRAT/IP";
        s += m.feedRateMode ? "R," : "M,";
        appendFixed(s, f, ctx.options.decimalPrecision);
        ctx.out.writeStatementWithoutBreaks();
        m.lastFeedWritten = f;
        return;
    }
    }
}

void writeSurfacePair(RunContext& ctx, const Vec3f& position, const Vec3f& toolAxis,
                      const Vec3f& surfaceVector, const ToolRecord& tool) {
    const TranslatorOptions& o = ctx.options;
    const McsMatrix& frame = ctx.modal.mcsMatrix;
    const bool world = o.worldCoordinates != 0;
    // The contact point is computed from view coordinates, so the surface vector has to be brought
    // into the view's axes first; the world transform follows for both results.
    Vec3f s = surfaceVectorToFrame(surfaceVector, frame, world);
    const Vec3d contact = contactPoint(position, toolAxis, s, tool);
    Vec3f c{static_cast<float>(contact[0]), static_cast<float>(contact[1]), static_cast<float>(contact[2])};
    if (world) {
        c = toFrame(c, frame, false);
        s = toFrame(s, frame, true);
    }
    writePair(ctx.out, "SRFVCT/", c, o.vectorPrecision, s, o.vectorPrecision);
}

void writeCyclePoint(RunContext& ctx, int type, const ByteView& payload) {
    writeRapidLevel(ctx, 1);
    const Vec3f position = readVec(payload, kHole);
    PathPoint& previous = ctx.state.previousPoint;
    // Record 182 brings its own axis, so it is written with one even without five-axis output, and
    // the axis is kept for the next move. Record 82 leaves the remembered axis unchanged.
    if (type == 182) {
        const Vec3f axis = readVec(payload, kHoleAxis);
        writeGoto(ctx, position, &axis, nullptr, ctx.state.currentTool, MotionKind::NoFeed);
        previous.toolAxis = axis;
    } else {
        writeGoto(ctx, position, axisUnderToolVectors(ctx), nullptr, ctx.state.currentTool,
                  MotionKind::NoFeed);
    }
    previous.position = position;
}

}  // namespace zeftran
