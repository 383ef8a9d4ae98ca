// Drilling cycles: records 80, 81, 83 and the cycle part of 82 and 182.
#pragma once

#include "engine/Bytes.h"
#include "engine/RunContext.h"

namespace zeftran {

void translateCycleRecord(RunContext& ctx, int type, ByteView payload);  // 80, 81, 83
// The CYCLE statements due before the hole of record 82 or 182.
void writeCyclePart(RunContext& ctx, ByteView payload);

}  // namespace zeftran
