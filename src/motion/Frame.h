// The output frame: view records 206 and 208, MCS and the frame transforms.
#pragma once

#include "engine/Bytes.h"
#include "engine/RunContext.h"

namespace zeftran {

// Records 206 and 208.
void translateViewRecord(RunContext& ctx, int type, ByteView payload);

}  // namespace zeftran
