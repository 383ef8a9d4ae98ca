// Motion statements: GOTO, SRFVCT, FEDRAT, RAPID, RAPD0/RAPD1, MULTAX and the
// circle group, for the motion records of the catalogue.
#pragma once

#include <array>

#include "inc/Bytes.h"
#include "context/Geometry.h"
#include "inc/Records.h"
#include "context/RunContext.h"

namespace zeftran {

using Vec3d = std::array<double, 3>;

// Writes one point: MULTAX when it changes, the feed statement, then the
// GOTO line, the GOTO pair (with a tool axis) or the SRFVCT and GOTO pairs
// (with a tool axis and a surface vector). The tool is read only with a
// surface vector. Under world coordinates points and vectors go through the
// stored frame.
void writeGoto(RunContext& ctx, const Vec3f& position, const Vec3f* toolAxis,
               const Vec3f* surfaceVector, const ToolRecord& tool, MotionKind kind);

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

// Records 0-3, 11-16, 40-42 and 50-52 (after their CUTCOM line), 100, 101,
// 111, 114-116 and 202-205, with their payload read and size-checked.
void translateMotionRecord(RunContext& ctx, int type, const ByteView& payload);

// The hole position of a drilling-cycle point, record 82 or 182, written
// after its cycle statements.
void writeCyclePoint(RunContext& ctx, int type, const ByteView& payload);

}  // namespace zeftran
