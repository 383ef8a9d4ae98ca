// Look-ahead queries: forward scans of the input that return to where they
// started, and the texts queued for the next tool change.
#pragma once

#include <cstdint>

#include "engine/RunContext.h"

namespace zeftran {

void flushDeferredTexts(RunContext& ctx);
void writeTextsAfterToolChange(RunContext& ctx);
bool isDrillingOperation(int32_t code);
bool isWireOperation(int32_t code);
int32_t nextCycleType(RunContext& ctx);
int32_t nextWireValue(RunContext& ctx);
double nextThickValue(RunContext& ctx, int type);
void findNextToolDefinition(RunContext& ctx);
void findNextToolChange(RunContext& ctx, int32_t toolNumber);
int32_t nextToolIsTurret(RunContext& ctx);

}  // namespace zeftran
