// Motion statements: GOTO, SRFVCT, FEDRAT, RAPID, RAPD0/RAPD1, MULTAX and the
// circle group, for the motion records of the catalogue.
#pragma once

#include "engine/Bytes.h"
#include "engine/RunContext.h"

namespace zeftran {

// Records 0-3, 11-16, 40-42 and 50-52 (after their CUTCOM line), 100, 101,
// 111, 114-116 and 202-205, with their payload read and size-checked.
void translateMotionRecord(RunContext& ctx, int type, ByteView payload);

// The hole position of a drilling-cycle point, record 82 or 182, written
// after its cycle statements.
void writeCyclePoint(RunContext& ctx, int type, ByteView payload);

}  // namespace zeftran
