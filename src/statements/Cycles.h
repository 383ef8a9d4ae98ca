// Drilling cycles: the parameter records 80, 81, 83 and the cycle statements
// due before the holes of records 82 and 182.
#pragma once

#include <cstdint>

#include "inc/Bytes.h"
#include "inc/RecordLayouts.h"
#include "context/RunContext.h"

namespace zeftran {

// The drilling-cycle parameter record: 34 bytes in the short form (record 81),
// 72 in the long form (record 83), which adds the retract mode.
struct CycleParameters {
    static constexpr size_t kShortSize = layout::kCycleShort.size;
    static constexpr size_t kLongSize = layout::kCycleLong.size;

    uint16_t cycleType = 0;
    float dwell = 0.0f;
    float feedRate = 0.0f;
    float increment = 0.0f;
    float orientation = 0.0f;
    float retractLevel = 0.0f;
    float rapidLevel = 0.0f;
    uint16_t retractMode = 0;  // long form only

    static CycleParameters readShort(ByteView p);
    static CycleParameters readLong(ByteView p);
};

// One cycle statement, or nothing for a type without a cycle word.
void writeCycleShort(RunContext& ctx, double fedto, const CycleParameters& parameters);
void writeCycleLong(RunContext& ctx, double fedto, const CycleParameters& parameters);

void translateCycleRecord(RunContext& ctx, int type, ByteView payload);  // 80, 81, 83
// The CYCLE statements due before the hole of record 82 or 182.
void writeCyclePart(RunContext& ctx, ByteView payload);

}  // namespace zeftran
