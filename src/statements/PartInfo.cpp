// The part-info scans: one walk to the first tool change, shared by the
// preamble (part name, number, units) and the tool definitions (units).
#include "statements/PartInfo.h"

#include "inc/Bytes.h"
#include "inc/RecordLayouts.h"
#include "inc/ScanCursor.h"
#include "statements/RememberedWalk.h"
#include "statements/TrunkWalk.h"

namespace zeftran {

namespace {

struct PartInfoAnswer : UnitsAnswer {
    int32_t partNumber = 0;
};

// What the part-info scan does at a record: takes part names on the way when
// `partName` is given, stops at the first tool change.
template <class Answer>
auto partInfoVisit(PayloadBuffer& buf, std::string* partName) {
    return [&buf, partName](ScanCursor& cur, Answer& r) {
        const int type = cur.type();
        if (type != 244 && type != 199 && type != 201) return Step::Next;
        // The payload lands in a zeroed buffer so that a short layout reads zero beyond it.
        buf.fill(0);
        if (!cur.read(buf)) return Step::Done;
        if (type == 244) {
            if (partName) partName->assign(ByteView(buf.data(), cur.length()).text());
            return Step::Next;
        }
        ByteView p(buf.data(), buf.size());
        r.found = true;
        r.units = type == 201 ? (p.u16(layout::kShortToolChange.u16("flags")) >> 2) & 1
                              : p.s32(layout::kToolChange.s32("unitsCode")) & 1;
        if constexpr (requires { r.partNumber; })
            r.partNumber = type == 201 ? p.s16(layout::kShortToolChange.s16("partNumber"))
                                       : p.s32(layout::kToolChange.s32("partNumber"));
        return Step::Done;
    };
}

}  // namespace

int32_t readPartInfo(IncStream& in, std::string& partName, int32_t& units) {
    PayloadBuffer buf;
    const PartInfoAnswer r =
        rememberedWalk(in, static_cast<WalkMemo<PartInfoAnswer>*>(nullptr), partInfoVisit<PartInfoAnswer>(buf, &partName));
    if (!r.found) return 0;
    units = r.units;
    return r.partNumber;
}

int32_t readPartInfo(RunContext& ctx) {
    LookAheadState& la = ctx.state.lookAhead;
    if (la.plainScans) return readPartInfo(ctx.in, ctx.state.partName, ctx.modal.units);
    PayloadBuffer buf;
    PartInfoAnswer r;
    if (!trunkWalk(ctx.in, la, ScanTrunk::PartInfo, partInfoVisit<PartInfoAnswer>(buf, &ctx.state.partName), r))
        return readPartInfo(ctx.in, ctx.state.partName, ctx.modal.units);
    if (!r.found) return 0;
    ctx.modal.units = r.units;
    return r.partNumber;
}

void readUnitsAhead(RunContext& ctx) {
    // On the trunk only its tool changes are visited: a record 244 cut off by
    // the end of the file, which ends the scan, has no tool change behind it.
    PayloadBuffer buf;
    const UnitsAnswer r = lookAheadWalk(ctx.in, ctx.state.lookAhead, ScanTrunk::Change, ctx.state.partInfo,
                                        partInfoVisit<UnitsAnswer>(buf, nullptr));
    if (r.found) ctx.modal.units = r.units;
}

}  // namespace zeftran
