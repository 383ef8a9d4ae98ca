// Look-ahead queries.
#include "statements/LookAhead.h"

namespace zeftran {

void flushDeferredTexts(RunContext&) {}
void writeTextsAfterToolChange(RunContext&) {}
bool isDrillingOperation(int32_t) { return false; }
bool isWireOperation(int32_t) { return false; }
int32_t nextCycleType(RunContext&) { return -1; }
int32_t nextWireValue(RunContext&) { return -1; }
double nextThickValue(RunContext&, int) { return 0.0; }
void findNextToolDefinition(RunContext&) {}
void findNextToolChange(RunContext&, int32_t) {}
int32_t nextToolIsTurret(RunContext&) { return 0; }

}  // namespace zeftran
