// CUTTER and EVENT statements.
#include "statements/CutterEvent.h"

#include <array>

namespace zeftran {

// Builds CUTTER and EVENT statements piece by piece in the writer's pending buffer, then ends each
// with writeStatement. Event records pass through a lookup from record type to marker name, and
// the position and tool axis come from the previous point kept in the run state. That point must
// therefore be up to date before a marker is translated.
void writeCutter(AptWriter& out, const TranslatorOptions& options, double radius,
                 double cornerRadius) {
    TextBuffer& s = out.pending();
    s += "CUTTER/";
    appendFixed(s, 2.0 * radius, options.decimalPrecision);
    s += ',';
    appendFixed(s, cornerRadius, options.decimalPrecision);
    out.writeStatement();
}

void writeCutterDiameter(AptWriter& out, const TranslatorOptions& options, double radius) {
    TextBuffer& s = out.pending();
    s += "CUTTER/";
    appendFixed(s, 2.0 * radius, options.decimalPrecision);
    out.writeStatement();
}

void writeEvent(AptWriter& out, const TranslatorOptions& options, std::string_view name,
                const PathPoint& point) {
    // Leaving before the buffer is touched keeps a half-built EVENT out of the next statement.
    if (!options.eventOutput) return;
    TextBuffer& s = out.pending();
    s += "EVENT/";
    s += name;
    // The tool axis too is printed with the decimal precision.
    const std::array<float, 6> values = {point.position.x, point.position.y, point.position.z,
                                         point.toolAxis.x, point.toolAxis.y, point.toolAxis.z};
    for (float v : values) {
        s += ',';
        appendFixed(s, static_cast<double>(v), options.decimalPrecision);
    }
    out.writeStatement();
}

std::string_view eventMarkerName(int type) {
    switch (type) {
    case 223: return "LDIN_S";
    case 224: return "LDIN_E";
    case 225: return "LOUT_S";
    case 226: return "LOUT_E";
    case 227: return "ZLVL_S";
    case 228: return "ZLVL_E";
    case 231: return "SSTP_S";
    case 232: return "SSTP_E";
    case 233: return "RTCT_S";
    case 234: return "RTCT_E";
    case 235: return "PLNG_S";
    case 236: return "PLNG_E";
    // Types between the two ranges, 229 and 230, also end here; the empty name tells
    // translateEventMarker to write nothing.
    default: return {};
    }
}

void translateEventMarker(RunContext& ctx, int type) {
    std::string_view name = eventMarkerName(type);
    if (name.empty()) return;
    writeEvent(ctx.out, ctx.options, name, ctx.state.previousPoint);
}

}  // namespace zeftran
