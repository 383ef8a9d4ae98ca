// The part-info scans: one walk to the first tool change, shared by the
// preamble (part name, number, units) and the tool definitions (units).
#include "statements/PartInfo.h"

#include "inc/Bytes.h"
#include "inc/RecordLayouts.h"
#include "inc/ScanCursor.h"
#include "statements/RememberedWalk.h"

namespace zeftran {

namespace {

struct PartInfoAnswer : UnitsAnswer {
    int32_t partNumber = 0;
};

// Walks from the current offset to the first tool change, taking part names
// on the way when `partName` is given; returns to the offset it started at.
template <class Answer>
Answer scanPartInfo(IncStream& in, WalkMemo<Answer>* memo, std::string* partName) {
    PayloadBuffer buf;
    return rememberedWalk(in, memo, [&](ScanCursor& cur, Answer& r) {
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
    });
}

}  // namespace

int32_t readPartInfo(IncStream& in, std::string& partName, int32_t& units) {
    const PartInfoAnswer r = scanPartInfo<PartInfoAnswer>(in, nullptr, &partName);
    if (!r.found) return 0;
    units = r.units;
    return r.partNumber;
}

void readUnitsAhead(RunContext& ctx) {
    PartInfoMemo* memo = ctx.state.lookAhead.plainScans ? nullptr : &ctx.state.partInfo;
    const UnitsAnswer r = scanPartInfo<UnitsAnswer>(ctx.in, memo, nullptr);
    if (r.found) ctx.modal.units = r.units;
}

}  // namespace zeftran
