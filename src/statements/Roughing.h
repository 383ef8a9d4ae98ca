// The lathe roughing cycle group: records 245, 247 and 248.
#pragma once

#include "engine/RunContext.h"

namespace zeftran {

// Record 245, entered after its size byte; reads or skips its own payload.
bool translateRoughingData(RunContext& ctx, int size);
// Records 247 and 248.
void translateRoughingContour(RunContext& ctx, int type);

}  // namespace zeftran
