// Hands one record to its translation by the catalogue.
#pragma once

#include "context/RunContext.h"

namespace zeftran {

// Entered after the size byte. Returns false when the record is malformed
// (ctx.error says why).
bool dispatchRecord(RunContext& ctx, int type, int size);

}  // namespace zeftran
