// The motion records: their moves and the switch over their types, inline, so
// that the dispatch's instance of a move record writes its GOTO statements
// itself. The statements are motion/Motion.h's, the tool-axis steps
// motion/AxisInterpolation.h's.
#pragma once

#include "context/RunContext.h"
#include "inc/RecordLayouts.h"
#include "motion/AxisInterpolation.h"
#include "motion/Motion.h"

namespace zeftran {

// The path points 114 to 116 lay out the position and tool axis as records
// 50 to 52, 100, 101 and 111 do, with the surface vector after them.
inline constexpr VecAt kPathPosition = vecAt(layout::kAxisMove, "x", "y", "z");
inline constexpr VecAt kPathAxis = vecAt(layout::kAxisMove, "i", "j", "k");
inline constexpr VecAt kPathSurface = vecAt(layout::kPathPoint, "si", "sj", "sk");
static_assert(layout::kPathPoint.f32("x") == kPathPosition.x &&
              layout::kPathPoint.f32("y") == kPathPosition.y &&
              layout::kPathPoint.f32("z") == kPathPosition.z &&
              layout::kPathPoint.f32("i") == kPathAxis.x &&
              layout::kPathPoint.f32("j") == kPathAxis.y && layout::kPathPoint.f32("k") == kPathAxis.z);

// A move to a position (records 0, 1, 11, 40-42): the bulk of most files.
[[gnu::always_inline]] inline void positionMove(RunContext& ctx, const ByteView& payload, MotionKind kind,
                                                int level) {
    writeRapidLevel(ctx, level);
    const Vec3f position = readVec(payload, kMovePosition);
    writeGoto(ctx, position, axisUnderToolVectors(ctx), nullptr, ctx.state.currentTool, kind);
    ctx.state.previousPoint.position = position;
}

// A move with a tool axis and perhaps a surface vector, subdivided by
// `limit` degrees (records 50-52, 100, 101, 111, 114-116). The previous
// point keeps the tool axis as read, or with a surface vector the vectors
// as normalised.
[[gnu::always_inline]] inline void axisMove(RunContext& ctx, const ByteView& payload, double limit,
                                            MotionKind kind, int level, bool withSurface) {
    writeRapidLevel(ctx, level);
    PathPoint next;
    next.position = readVec(payload, kPathPosition);
    next.toolAxis = readVec(payload, kPathAxis);
    next.surfaceVector = withSurface ? readVec(payload, kPathSurface) : Vec3f{0.0f, 0.0f, 0.0f};
    const Vec3f axisAsRead = next.toolAxis;
    PathPoint& previous = ctx.state.previousPoint;
    stepAxisMove(ctx, next, previous, limit, kind, withSurface, ctx.state.currentTool);
    if (withSurface) {
        previous = next;
    } else {
        previous.position = next.position;
        previous.toolAxis = axisAsRead;
    }
}

// Records 0-3, 11-16, 40-42 and 50-52 (after their CUTCOM line), 100, 101,
// 111, 114-116 and 202-205, with their payload read and size-checked.
[[gnu::always_inline]] inline void translateMotionRecord(RunContext& ctx, int type, const ByteView& payload) {
    const TranslatorOptions& o = ctx.options;
    switch (type) {
    case 0:
        positionMove(ctx, payload, MotionKind::Rapid, 2);
        return;
    case 1: case 40: case 41: case 42:
        positionMove(ctx, payload, MotionKind::Feed, 1);
        return;
    case 11:
        positionMove(ctx, payload, MotionKind::SecondFeed, 1);
        return;
    case 2: case 3: case 12: case 13:
        circleMove(ctx, type, payload);
        return;
    case 14:
        surfaceMove(ctx, payload, MotionKind::Rapid, 2);
        return;
    case 15:
        surfaceMove(ctx, payload, MotionKind::Feed, 1);
        return;
    case 16:
        surfaceMove(ctx, payload, MotionKind::SecondFeed, 1);
        return;
    case 100:
        axisMove(ctx, payload, o.rapidAngleLimit, MotionKind::Rapid, 2, false);
        return;
    case 101: case 50: case 51: case 52:
        axisMove(ctx, payload, o.feedAngleLimit, MotionKind::Feed, 1, false);
        return;
    case 111:
        axisMove(ctx, payload, o.feedAngleLimit, MotionKind::SecondFeed, 1, false);
        return;
    case 114:  // a rapid, but subdivided by the feed limit
        axisMove(ctx, payload, o.feedAngleLimit, MotionKind::Rapid, 2, true);
        return;
    case 115:
        axisMove(ctx, payload, o.feedAngleLimit, MotionKind::Feed, 1, true);
        return;
    case 116:
        axisMove(ctx, payload, o.feedAngleLimit, MotionKind::SecondFeed, 1, true);
        return;
    case 202:
        switchMultax(ctx, 1);
        return;
    case 203:
        switchMultax(ctx, o.toolVectors ? 1 : 0);
        return;
    case 204:
        ctx.modal.feedRate = payload.f32(layout::kFeed.f32("feedRate"));
        return;
    case 205:
        ctx.modal.secondFeedRate = payload.f32(layout::kFeed.f32("feedRate"));
        return;
    default:
        return;
    }
}


}  // namespace zeftran
