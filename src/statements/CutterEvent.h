// CUTTER and EVENT statements.
#pragma once

#include <string_view>

#include "apt/AptWriter.h"
#include "context/Geometry.h"
#include "context/RunContext.h"
#include "context/TranslatorOptions.h"

namespace zeftran {

// "CUTTER/d,r" with the diameter 2 × radius and the corner radius.
void writeCutter(AptWriter& out, const TranslatorOptions& options, double radius,
                 double cornerRadius);
// "CUTTER/d" with the diameter 2 × radius.
void writeCutterDiameter(AptWriter& out, const TranslatorOptions& options, double radius);
// "EVENT/name,x,y,z,i,j,k" from the point's position and tool axis; nothing
// unless `eventOutput` is on.
void writeEvent(AptWriter& out, const TranslatorOptions& options, std::string_view name,
                const PathPoint& point);

// The marker name of event records 223-228 and 231-236; empty for others.
std::string_view eventMarkerName(int type);

// Records 223-228 and 231-236: the event at the last tool location.
void translateEventMarker(RunContext& ctx, int type);

}  // namespace zeftran
