// The look-ahead queries as the translation asks them (the queries
// themselves are in lookahead/), with the texts and messages they give.
#include "statements/LookAhead.h"

#include "context/Convert.h"
#include "context/RecordError.h"
#include "inc/Bytes.h"
#include "inc/RecordLayouts.h"
#include "lookahead/Queries.h"

namespace zeftran {

// Texts go out in the order they were queued. Clearing the list afterwards keeps the next tool
// change from writing them again.
void flushDeferredTexts(RunContext& ctx) {
    for (const std::string& text : ctx.modal.deferredTexts) ctx.out.emitStatement(text);
    ctx.modal.deferredTexts.clear();
}

void writeTextsAfterToolChange(RunContext& ctx) {
    lookTexts(ctx.state.lookAhead, ctx.in, [&](std::string_view text) { ctx.out.emitStatement(text); });
}

bool isDrillingOperation(int32_t code) {
    return code == 5 || code == 8 || code == 15 || code == 20 || code == 25;
}

bool isWireOperation(int32_t code) { return code == 26 || code == 28 || code == 34 || code == 39; }

int32_t nextCycleType(RunContext& ctx) { return lookCycleType(ctx.state.lookAhead, ctx.in); }

// A malformed record 4 is reported here, but the translation goes on with -1, the same answer as
// for none found. Sizes are counted in two-byte units, so the expected size for 40 bytes is 20.
int32_t nextWireValue(RunContext& ctx) {
    const WireLook a = lookWire(ctx.state.lookAhead, ctx.in);
    if (a.malformed) {
        constexpr size_t kWireBytes = layout::kWire.size;
        const RecordFault what = a.wrongSize ? wrongSize(a.size, int{kWireBytes / 2}) : truncatedPayload(a.got, kWireBytes);
        ctx.messages.showMessage(104, ctx.options.inputPath, describeRecordError(RecordError{a.offset, 4, what}));
        return -1;
    }
    return a.found ? truncateToInt32(a.raw) : -1;
}

double nextThickValue(RunContext& ctx, int type) { return lookThick(ctx.state.lookAhead, ctx.in, type); }

void findNextToolDefinition(RunContext& ctx) { lookToolDefinition(ctx.state.lookAhead, ctx.in); }

void findNextToolChange(RunContext& ctx, int32_t toolNumber) {
    lookToolChange(ctx.state.lookAhead, ctx.in, toolNumber);
}

// Runs both scans itself, so it overwrites the records held in `lookAhead`; after a result of 1,
// callers may read `toolChange199`. A record 201 alone is not enough.
int32_t nextToolIsTurret(RunContext& ctx) {
    findNextToolDefinition(ctx);
    findNextToolChange(ctx, -1);
    const LookAheadState& la = ctx.state.lookAhead;
    if (!la.toolDefinitionFound || !la.toolChange199Found) return 0;
    const int32_t t = ByteView(la.toolDefinition.data(), la.toolDefinition.size()).s32(layout::kMillTool.s32("toolType"));
    // Types 2 and 3 decide alone, while 0 and 1 also need bit 0 of the flags: type 1 with flags 3
    // gives 1, with flags 2 it gives 0. Other types give 0.
    if (t == 2 || t == 3) return 1;
    if ((t == 0 || t == 1) &&
        (ByteView(la.toolChange199.data(), la.toolChange199.size()).s32(layout::kToolChange.s32("turretFlags")) & 1))
        return 1;
    return 0;
}

// Record 201 takes precedence when both were found. Its number is 16 bits wide, that of record 199
// is 32.
int32_t preselectedToolNumber(const LookAheadState& la) {
    if (la.toolChange201Found)
        return ByteView(la.toolChange201.data(), la.toolChange201.size()).s16(layout::kShortToolChange.s16("toolNumber"));
    if (la.toolChange199Found)
        return ByteView(la.toolChange199.data(), la.toolChange199.size()).s32(layout::kToolChange.s32("toolNumber"));
    return 0;
}

}  // namespace zeftran
