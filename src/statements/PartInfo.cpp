// The part-info scans: one walk to the first tool change, shared by the
// preamble (part name, number, units) and the tool definitions (units).
#include "statements/PartInfo.h"

#include <array>

#include "inc/Bytes.h"
#include "inc/Records.h"

namespace zeftran {

namespace {

// What the part-info scan found, and where it stopped.
struct PartInfoScan {
    bool found = false;  // a tool change was read whole
    int32_t units = 0;
    int32_t partNumber = 0;
    uint64_t stop = 0;                // offset of the record the scan ended at
    uint64_t divergence = kNoOffset;  // first "none read" record with a size
};

// Scans from the current offset to the first tool change, taking part names
// on the way when `partName` is given; returns to the offset it started at.
PartInfoScan scanPartInfo(IncStream& in, std::string* partName) {
    const uint64_t start = in.currentOffset();
    std::array<uint8_t, kPayloadBuffer> buf{};
    PartInfoScan r;
    for (;;) {
        r.stop = in.currentOffset();
        int type = in.readByte();
        if (type < 0) break;
        int size = in.readByte();
        if (size < 0) break;
        // There the record loop frames the file differently from the scan.
        if (r.divergence == kNoOffset && size != 0 && recordInfo(type).rule == SizeRule::NoneRead)
            r.divergence = r.stop;
        const size_t n = static_cast<size_t>(size) * 2;
        if (type == 244 || type == 199 || type == 201) {
            // The payload lands in a zeroed buffer so that a short layout reads zero beyond it.
            buf.fill(0);
            if (in.readBytes(buf.data(), n) != n) break;
            if (type == 244) {
                if (partName) partName->assign(ByteView(buf.data(), n).text());
                continue;
            }
            ByteView p(buf.data(), buf.size());
            r.found = true;
            r.units = type == 201 ? (p.u16(32) >> 2) & 1 : p.s32(44) & 1;
            r.partNumber = type == 201 ? p.s16(0) : p.s32(48);
            break;
        }
        in.skipBytes(n);
    }
    in.seekTo(start);
    return r;
}

}  // namespace

int32_t readPartInfo(IncStream& in, std::string& partName, int32_t& units) {
    const PartInfoScan r = scanPartInfo(in, &partName);
    if (!r.found) return 0;
    units = r.units;
    return r.partNumber;
}

void readUnitsAhead(RunContext& ctx) {
    PartInfoMemo& memo = ctx.state.partInfo;
    const uint64_t start = ctx.in.currentOffset();
    if (ctx.state.lookAhead.plainScans || !memo.span.covers(start)) {
        const PartInfoScan r = scanPartInfo(ctx.in, nullptr);
        memo.span = {true, start, r.divergence < r.stop ? r.divergence : r.stop};
        memo.found = r.found;
        memo.units = r.units;
    }
    if (memo.found) ctx.modal.units = memo.units;
}

}  // namespace zeftran
