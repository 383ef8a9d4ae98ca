// Tool definitions, tool changes and spindle.
#include "engine/ToolRecords.h"

namespace zeftran {

bool translateToolDefinition(RunContext&, int, ByteView) { return true; }

void translateToolChange(RunContext&, int, ByteView) {}

void translateSpindle(RunContext&, ByteView) {}

}  // namespace zeftran
