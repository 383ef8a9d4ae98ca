// CUTTER and EVENT statements.
#pragma once

#include <string_view>

#include "engine/RunContext.h"

namespace zeftran {

// The marker name of event records 223-228 and 231-236; empty for others.
std::string_view eventMarkerName(int type);

// Records 223-228 and 231-236.
void translateEventMarker(RunContext& ctx, int type);

}  // namespace zeftran
