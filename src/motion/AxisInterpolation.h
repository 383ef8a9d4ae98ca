// Tool-axis interpolation, quadrant crossings and the focus line.
#pragma once

#include "engine/Bytes.h"
#include "engine/RunContext.h"

namespace zeftran {

// Record 207.
void translateFocusLine(RunContext& ctx, ByteView payload);

}  // namespace zeftran
