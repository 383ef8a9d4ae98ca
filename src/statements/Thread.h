// The thread cycle: record 84 with the records it reads itself, THRDSQ.
#pragma once

#include "engine/Bytes.h"
#include "engine/RunContext.h"

namespace zeftran {

// Reads the follow-on records; false when one is malformed.
bool translateThread(RunContext& ctx, ByteView payload);

}  // namespace zeftran
