// Drilling cycles.
#include "statements/Cycles.h"

namespace zeftran {

void translateCycleRecord(RunContext&, int, ByteView) {}
void writeCyclePart(RunContext&, ByteView) {}

}  // namespace zeftran
