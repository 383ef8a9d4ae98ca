// The part-info scans: part name, part number and units, read ahead from the
// first tool change before the records that need them are translated.
#pragma once

#include <cstdint>
#include <string>

#include "context/RunContext.h"
#include "inc/IncStream.h"

namespace zeftran {

// Scans ahead to the first tool change for the part name, part number and
// units; the stream offset is left as it was.
int32_t readPartInfo(IncStream& in, std::string& partName, int32_t& units);
// The same for the preamble, walking the look-ahead's trunk, which starts there.
int32_t readPartInfo(RunContext& ctx);

// readPartInfo for its effect on `units` alone, as the tool definitions use
// it, walking the look-ahead's trunk (or remembered walks), so that records
// asking from inside a stretch already read do not read it again.
void readUnitsAhead(RunContext& ctx);

}  // namespace zeftran
