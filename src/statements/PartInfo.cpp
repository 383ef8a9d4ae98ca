// The part-info scans: one walk to the first tool change, shared by the
// preamble (part name, number, units) and the tool definitions (units).
#include "statements/PartInfo.h"

#include "lookahead/Queries.h"

namespace zeftran {

int32_t readPartInfo(IncStream& in, std::string& partName, int32_t& units) {
    LookAheadState plain;
    plain.plainScans = true;
    const PartInfoLook r = lookPartInfo(plain, in, partName);
    if (!r.found) return 0;
    units = r.units;
    return r.partNumber;
}

int32_t readPartInfo(RunContext& ctx) {
    const PartInfoLook r = lookPartInfo(ctx.state.lookAhead, ctx.in, ctx.state.partName);
    if (!r.found) return 0;
    ctx.modal.units = r.units;
    return r.partNumber;
}

void readUnitsAhead(RunContext& ctx) {
    const PartInfoLook r = lookUnits(ctx.state.lookAhead, ctx.in);
    if (r.found) ctx.modal.units = r.units;
}

}  // namespace zeftran
