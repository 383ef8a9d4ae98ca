// Motion statements: GOTO, SRFVCT, FEDRAT, RAPID, RAPD0/RAPD1, MULTAX and the
// circle group, for the motion records of the catalogue.
#pragma once

#include <array>
#include <cstring>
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

// "x,y,z" of a float triple at one precision.
inline void appendFixedTriple(TextBuffer& s, const Vec3f& v, int precision) {
    appendFixedTriple(s, v.x, v.y, v.z, precision);
}

// Writes "<head>x,y,z<tail>" as one statement, built in one room.
[[gnu::always_inline]] inline void writeTripleStatement(AptWriter& out, std::string_view head, const Vec3f& v,
                                                        int precision, std::string_view tail) {
    TextBuffer& s = out.pending();
    char* p = s.room(head.size() + fixedTripleRoom(precision) + tail.size());
    std::memcpy(p, head.data(), head.size());
    p = writeFixedTriple(p + head.size(), v.x, v.y, v.z, precision);
    std::memcpy(p, tail.data(), tail.size());
    s.commit(p + tail.size());
    out.writeStatementWithoutBreaks();
}

// Writes "<head><x>,<y>,<z>,$" and then "<i>,<j>,<k>" as two statements.
[[gnu::always_inline]] inline void writePair(AptWriter& out, std::string_view head, const Vec3f& first,
                                             int firstPrecision, const Vec3f& second, int secondPrecision) {
    writeTripleStatement(out, head, first, firstPrecision, ",$");
    writeTripleStatement(out, "", second, secondPrecision, "");
}

// Writes one point: MULTAX when it changes, the feed statement, then the
// GOTO line, the GOTO pair (with a tool axis) or the SRFVCT and GOTO pairs
// (with a tool axis and a surface vector). The tool is read only with a
// surface vector. Under world coordinates points and vectors go through the
// stored frame. Both forms are inline in the records that write them, the
// frame transforms and the SRFVCT pair out of line.
[[gnu::always_inline]] inline void writePositionGoto(RunContext& ctx, const Vec3f& position, MotionKind kind) {
    const TranslatorOptions& o = ctx.options;
    setMultax(ctx, 0);
    writeFeed(ctx, kind);
    const Vec3f p = o.worldCoordinates ? toFrame(position, ctx.modal.mcsMatrix, false) : position;
    writeTripleStatement(ctx.out, "GOTO/", p, o.decimalPrecision, "");
}
// The SRFVCT pair of a point: the contact point and the surface vector,
// expressed in the current view.
void writeSurfacePair(RunContext& ctx, const Vec3f& position, const Vec3f& toolAxis,
                      const Vec3f& surfaceVector, const ToolRecord& tool);
[[gnu::always_inline]] inline void writeAxisGoto(RunContext& ctx, const Vec3f& position, const Vec3f& toolAxis,
                                                 const Vec3f* surfaceVector, const ToolRecord& tool,
                                                 MotionKind kind) {
    const TranslatorOptions& o = ctx.options;
    setMultax(ctx, 1);
    writeFeed(ctx, kind);
    if (surfaceVector) writeSurfacePair(ctx, position, toolAxis, *surfaceVector, tool);
    const McsMatrix& frame = ctx.modal.mcsMatrix;
    const Vec3f p = o.worldCoordinates ? toFrame(position, frame, false) : position;
    const Vec3f a = o.worldCoordinates ? toFrame(toolAxis, frame, true) : toolAxis;
    writePair(ctx.out, "GOTO/", p, o.decimalPrecision, a, o.vectorPrecision);
}
[[gnu::always_inline]] inline void writeGoto(RunContext& ctx, const Vec3f& position, const Vec3f* toolAxis,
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

// The moves of the motion records (their record switch is in
// motion/MotionRecords.h), each with the rapid level it asks for.
// With a surface vector and the fixed tool axis (records 14-16).
void surfaceMove(RunContext& ctx, const ByteView& payload, MotionKind kind, int level);
// Records 2, 3, 12 and 13.
void circleMove(RunContext& ctx, int type, const ByteView& payload);
// MULTAX of records 202 and 203, deferred while output is deferred.
void switchMultax(RunContext& ctx, int on);

// The hole position of a drilling-cycle point, record 82 or 182, written
// after its cycle statements.
void writeCyclePoint(RunContext& ctx, int type, const ByteView& payload);

}  // namespace zeftran
