// Operation markers, cutter compensation, texts, program control, wire EDM
// and spline records.
#pragma once

#include <cstdint>

#include "inc/Bytes.h"
#include "context/Convert.h"
#include "context/RunContext.h"

namespace zeftran {

// The CUTCOM line of records 40-42 and 50-52, written before their size check.
void writeCutcom(RunContext& ctx, int type);
void translateOperationMarker(RunContext& ctx, ByteView payload);    // 243
void translateWireRecord(RunContext& ctx, int type, ByteView payload);  // 4, 53-57, 59
void translateTextRecord(RunContext& ctx, int type, ByteView payload);  // 210, 211, 213
void translateProgramControl(RunContext& ctx, int type, ByteView payload);  // 85, 130, 131, 220, 222
void translateSplineRecord(RunContext& ctx, int type, ByteView payload);  // 20, 21, 22, 120, 122

}  // namespace zeftran
