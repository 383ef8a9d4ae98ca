// CUTTER and EVENT statements.
#include "statements/CutterEvent.h"

namespace zeftran {

std::string_view eventMarkerName(int) { return {}; }

void translateEventMarker(RunContext&, int) {}

}  // namespace zeftran
