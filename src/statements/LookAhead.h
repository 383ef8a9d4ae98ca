// Look-ahead queries: forward scans of the input that return to where they
// started, and the texts queued for the next tool change.
#pragma once

#include <cstdint>

#include "context/RunContext.h"
#include "lookahead/LookAheadState.h"

namespace zeftran {

// Writes the record 213 texts queued in `deferredTexts` and empties the list.
void flushDeferredTexts(RunContext& ctx);
// Writes the records 214 that follow up to the next tool or operation record.
void writeTextsAfterToolChange(RunContext& ctx);

bool isDrillingOperation(int32_t code);
bool isWireOperation(int32_t code);

// The cycle type of the next record 81 or 83, or -1.
int32_t nextCycleType(RunContext& ctx);
// The value at offset 24 of the next record 4, truncated, or -1; a record 4
// that is not 40 bytes whole shows message 104 and gives -1.
int32_t nextWireValue(RunContext& ctx);
// The double at the start of the next record of `type`, or 0.0.
double nextThickValue(RunContext& ctx, int type);
// Reads the next tool definition into `lookAhead` (found only for 8, 10, 17).
void findNextToolDefinition(RunContext& ctx);
// Reads the next tool change naming another tool than `toolNumber` into
// `lookAhead`.
void findNextToolChange(RunContext& ctx, int32_t toolNumber);
// 1 when the next tool definition and tool change make a turret-style change.
int32_t nextToolIsTurret(RunContext& ctx);

// The tool number for SELCTL after `findNextToolChange`: that of the record
// 201 or 199 found, or 0.
int32_t preselectedToolNumber(const LookAheadState& lookAhead);

}  // namespace zeftran
