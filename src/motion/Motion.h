// Motion statements: GOTO, SRFVCT, FEDRAT, RAPID, RAPD0/RAPD1, MULTAX and the
// circle group, for the motion records of the catalogue.
#pragma once

#include <array>
#include <string_view>

#include "apt/NumberFormat.h"
#include "inc/Bytes.h"
#include "context/Geometry.h"
#include "inc/RecordLayouts.h"
#include "inc/Records.h"
#include "context/RunContext.h"
#include "motion/Frame.h"

namespace zeftran {

using Vec3d = std::array<double, 3>;

// Contact point of a torus cutter, from position, tool axis and a surface
// vector in the current view.
Vec3d contactPoint(const Vec3f& position, const Vec3f& toolAxis, const Vec3f& surfaceVector,
                   const ToolRecord& tool);

// The statements of the three below, for when they are due.
void writeFeedStatement(RunContext& ctx, MotionKind kind);
void writeRapidLevelStatement(RunContext& ctx, int level);
void writeMultaxStatement(RunContext& ctx, int on);

// FEDRAT when the feed differs from the last one written; RAPID for rapids.
inline void writeFeed(RunContext& ctx, MotionKind kind) {
    if (kind == MotionKind::NoFeed) return;
    if (kind == MotionKind::Feed && ctx.modal.feedRate == ctx.modal.lastFeedWritten) return;
    writeFeedStatement(ctx, kind);
}
// RAPD1/ for level 2, RAPD0/ for level 1; only with rapid levels and when
// the level changes.
inline void writeRapidLevel(RunContext& ctx, int level) {
    if (!ctx.options.rapidLevels || level == ctx.modal.rapidLevelState) return;
    writeRapidLevelStatement(ctx, level);
}
// MULTAX/ON or MULTAX/OFF when `on` differs from the last one written.
inline void setMultax(RunContext& ctx, int on) {
    if (on == ctx.modal.multaxState) return;
    writeMultaxStatement(ctx, on);
}
// The same, with the statement appended to the deferred output.
void appendMultax(RunContext& ctx, int on);

// Writes one point: MULTAX when it changes, the feed statement, then the
// GOTO line, the GOTO pair (with a tool axis) or the SRFVCT and GOTO pairs
// (with a tool axis and a surface vector). The tool is read only with a
// surface vector. Under world coordinates points and vectors go through the
// stored frame. The point without a tool axis, the bulk of most files, is
// written inline in the records that write it.
[[gnu::always_inline]] inline void writePositionGoto(RunContext& ctx, const Vec3f& position, MotionKind kind) {
    const TranslatorOptions& o = ctx.options;
    setMultax(ctx, 0);
    writeFeed(ctx, kind);
    const Vec3f p = o.worldCoordinates ? toFrame(position, ctx.modal.mcsMatrix, false) : position;
    TextBuffer& line = ctx.out.pending();
    line += "GOTO/";
    appendFixedTriple(line, p.x, p.y, p.z, o.decimalPrecision);
    ctx.out.writeStatementWithoutBreaks();
}
void writeAxisGoto(RunContext& ctx, const Vec3f& position, const Vec3f& toolAxis,
                   const Vec3f* surfaceVector, const ToolRecord& tool, MotionKind kind);
inline void writeGoto(RunContext& ctx, const Vec3f& position, const Vec3f* toolAxis,
                      const Vec3f* surfaceVector, const ToolRecord& tool, MotionKind kind) {
    if (toolAxis)
        writeAxisGoto(ctx, position, *toolAxis, surfaceVector, tool, kind);
    else
        writePositionGoto(ctx, position, kind);
}

// Where the three floats of a vector lie in a layout of `size` bytes.
struct VecAt {
    uint16_t x, y, z;
    uint16_t size;
};
consteval VecAt vecAt(const RecordLayout& l, std::string_view x, std::string_view y,
                      std::string_view z) {
    return {l.f32(x), l.f32(y), l.f32(z), l.size};
}
inline constexpr VecAt kMovePosition = vecAt(layout::kPosition, "x", "y", "z");

// The payload's size is checked once against the layout's, not per float.
inline Vec3f readVec(const ByteView& payload, VecAt at) {
    const ByteView fields = payload.fixed(at.size);
    return {fields.f32(at.x), fields.f32(at.y), fields.f32(at.z)};
}

// `defaultToolAxis` under five-axis output, no axis otherwise.
inline const Vec3f* axisUnderToolVectors(const RunContext& ctx) {
    return ctx.options.toolVectors ? &ctx.modal.defaultToolAxis : nullptr;
}

// The moves of the records below, each with the rapid level it asks for.
// A move to a position (records 0, 1, 11, 40-42): the bulk of most files.
[[gnu::always_inline]] inline void positionMove(RunContext& ctx, const ByteView& payload, MotionKind kind, int level) {
    writeRapidLevel(ctx, level);
    const Vec3f position = readVec(payload, kMovePosition);
    writeGoto(ctx, position, axisUnderToolVectors(ctx), nullptr, ctx.state.currentTool, kind);
    ctx.state.previousPoint.position = position;
}
// With a surface vector and the fixed tool axis (records 14-16).
void surfaceMove(RunContext& ctx, const ByteView& payload, MotionKind kind, int level);
// With a tool axis and perhaps a surface vector, subdivided by `limit`
// degrees (records 50-52, 100, 101, 111, 114-116).
void axisMove(RunContext& ctx, const ByteView& payload, double limit, MotionKind kind, int level,
              bool withSurface);
// Records 2, 3, 12 and 13.
void circleMove(RunContext& ctx, int type, const ByteView& payload);
// MULTAX of records 202 and 203, deferred while output is deferred.
void switchMultax(RunContext& ctx, int on);

// Records 0-3, 11-16, 40-42 and 50-52 (after their CUTCOM line), 100, 101,
// 111, 114-116 and 202-205, with their payload read and size-checked. Inline,
// so that the dispatch of a record reaches the GOTO writer in one call.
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

// The hole position of a drilling-cycle point, record 82 or 182, written
// after its cycle statements.
void writeCyclePoint(RunContext& ctx, int type, const ByteView& payload);

}  // namespace zeftran
