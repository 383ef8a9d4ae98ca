// Operation markers, compensation, texts, program control, wire and splines.
#include "engine/OtherRecords.h"

namespace zeftran {

void writeCutcom(RunContext&, int) {}
void translateOperationMarker(RunContext&, ByteView) {}
void translateWireRecord(RunContext&, int, ByteView) {}
void translateTextRecord(RunContext&, int, ByteView) {}
void translateProgramControl(RunContext&, int, ByteView) {}
void translateSplineRecord(RunContext&, int, ByteView) {}

}  // namespace zeftran
