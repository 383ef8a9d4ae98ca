// The look-ahead queries over the input: each walks from the stream's offset
// to the stops of its kind (lookahead/Kinds.h) and returns there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "inc/IncStream.h"
#include "lookahead/LookAheadState.h"

namespace zeftran {

// The cycle type of the next record 81 or 83, or -1.
int32_t lookCycleType(LookAheadState& la, IncStream& in);

// The next record 4: its value at offset 24 when it is 40 bytes whole, else
// malformed (then `offset`, `size` and `got` say how), neither without one.
struct WireLook {
    bool found = false;
    float raw = 0.0f;
    bool malformed = false;
    bool wrongSize = false;  // else cut off by the end of the file
    uint64_t offset = 0;
    int size = 0;
    size_t got = 0;
};
WireLook lookWire(LookAheadState& la, IncStream& in);

// The double at the start of the next record of `type` (60 or 61), or 0.0.
double lookThick(LookAheadState& la, IncStream& in, int type);

// Reads the next tool definition into `la` (found only for 8, 10, 17).
void lookToolDefinition(LookAheadState& la, IncStream& in);

// Reads the next tool change naming another tool than `toolNumber` into
// `la`, the changes to that tool passed on the way too.
void lookToolChange(LookAheadState& la, IncStream& in, int32_t toolNumber);

// Gives `text` each record 214 up to the next tool or operation record.
void lookTexts(LookAheadState& la, IncStream& in, const std::function<void(std::string_view)>& text);

// What the first tool change says of the part: its units and number.
struct PartInfoLook {
    bool found = false;  // a tool change was read whole
    int32_t units = 0;
    int32_t partNumber = 0;
};
// Takes the part names (records 244) on the way into `partName`.
PartInfoLook lookPartInfo(LookAheadState& la, IncStream& in, std::string& partName);
// The same without the part names.
PartInfoLook lookUnits(LookAheadState& la, IncStream& in);

}  // namespace zeftran
