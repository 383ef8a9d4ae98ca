// Tool definitions (7, 8, 9, 10, 17), tool changes (199, 201) and the spindle
// record 237.
#pragma once

#include "inc/Bytes.h"
#include "context/RunContext.h"

namespace zeftran {

// False when the record is malformed (an orientation code outside the table).
bool translateToolDefinition(RunContext& ctx, int type, ByteView payload);
void translateToolChange(RunContext& ctx, int type, ByteView payload);
void translateSpindle(RunContext& ctx, ByteView payload);

}  // namespace zeftran
