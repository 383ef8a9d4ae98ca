// Text and JSON forms of a simulation's result.
#include "sim/SimFormat.h"

#include <cmath>
#include <cstdio>

namespace zeftran::sim {

namespace {

// The first call writes nothing and returns the length without the terminator, so the string gets
// exactly that size. The second needs size() + 1, or the last digit would be lost to the
// terminator, which lands on the string's own closing null. fixed(2.5) gives "2.500".
std::string fixed(double v, int digits = 3) {
    std::string s(std::snprintf(nullptr, 0, "%.*lf", digits, v), '\0');
    std::snprintf(s.data(), s.size() + 1, "%.*lf", digits, v);
    return s;
}

// Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on a literal
// added to a temporary string.
std::string point(Vec3 p) {
    std::string s = "(";
    s += fixed(p.x);
    s += ", ";
    s += fixed(p.y);
    s += ", ";
    s += fixed(p.z);
    s += ")";
    return s;
}

nlohmann::ordered_json xyz(Vec3 p) { return nlohmann::ordered_json::array({p.x, p.y, p.z}); }

}  // namespace

std::string formatSimulation(const SimResult& r, const std::string& file) {
    std::string t = "Simulation of " + file + "\n";
    t += r.lathe ? "Machine: lathe (revolved profile, cells of " + fixed(r.resolution, 4) + " along Z)\n"
                 : "Machine: milling (tri-dexel, resolution " + fixed(r.resolution, 4) + ")\n";
    t += "Stock: " + r.stockSource + "\n";
    // For a lathe the constructor sets lo[0] to 0 and hi[0] to the bar's radius, so a radius of 25
    // prints as diameter 50.000. It sets no Y bounds, hence none are shown.
    if (r.lathe)
        t += "  diameter " + fixed(2 * r.stock.hi[0]) + ", Z " + fixed(r.stock.lo[2]) + " to " + fixed(r.stock.hi[2]) + "\n";
    else
        t += "  X " + fixed(r.stock.lo[0]) + " to " + fixed(r.stock.hi[0]) + ", Y " + fixed(r.stock.lo[1]) + " to " +
             fixed(r.stock.hi[1]) + ", Z " + fixed(r.stock.lo[2]) + " to " + fixed(r.stock.hi[2]) + "\n";
    t += "  volume " + fixed(r.stockVolume) + ", left " + fixed(r.finalVolume) + "\n";
    // One segment may count as several pieces: an arc gives one per chord, and a hole 10 deep with
    // an increment of 3 gives an approach, 4 pecks and a retract, so 6.
    t += "Removed: " + fixed(r.removed) + " in " + std::to_string(r.segments) + " segments (" +
         std::to_string(r.moves) + " swept pieces)\n";
    t += "Tools:\n";
    for (const ToolUse& u : r.tools) {
        t += "  ";
        // shapeOf() gives the number -1 to the entry for segments that have no tool.
        if (u.number >= 0) {
            t += "T";
            t += std::to_string(u.number);
        } else {
            t += "no tool";
        }
        t += "  " + u.shape + "  removed " + fixed(u.removed) + ", air cutting " + fixed(u.airCutSeconds, 1) + " s";
        // The line is set in flush() only by a piece that removed material in a known time, so 0
        // means there is no rate to report.
        if (u.largestRateLine) t += ", largest rate " + fixed(u.largestRate, 1) + " per min at line " + std::to_string(u.largestRateLine);
        t += "\n";
    }
    // Summed from the counts, not the list: addFinding() goes on counting a kind after
    // kMaxFindings of it are stored, so the total may exceed the lines printed below.
    size_t total = 0;
    for (const auto& [kind, n] : r.findingCounts) total += n;
    t += "Findings: " + std::to_string(total);
    if (total) {
        t += " (";
        for (size_t k = 0; k < r.findingCounts.size(); ++k)
            t += (k ? ", " : "") + r.findingCounts[k].first + " " + std::to_string(r.findingCounts[k].second);
        t += ")";
    }
    t += "\n";
    for (const SimFinding& f : r.findings) {
        t += "  line " + std::to_string(f.line) + ": " + f.kind;
        // Only the comparison with the part sets a depth; for the kinds raised in flush() it would
        // mean nothing.
        if (f.kind == "gouge" || f.kind == "leftover") {
            t += " ";
            t += fixed(f.depth);
            t += " deep at ";
            t += point(f.where);
        }
        if (!f.statement.empty()) t += ": " + f.statement;
        t += "\n";
    }
    // Both depths come only from points beyond the tolerance, so 0.000 can still hide a smaller
    // deviation.
    if (r.partCompared)
        t += "Part: deepest gouge " + fixed(r.gougeDepth) + ", most left over " + fixed(r.leftoverDepth) + "\n";
    if (r.deviationMeasured) {
        const DeviationSummary& d = r.deviation;
        // The shares are fractions of one: 0.985 prints as 98.5 %.
        t += "Deviation over the surface (" + std::to_string(d.points) + " points, area " + fixed(d.area) +
             "): within the tolerance " + fixed(100.0 * d.withinShare, 1) + " %, gouged " +
             fixed(100.0 * d.gougeShare, 1) + " %, left over " + fixed(100.0 * d.leftoverShare, 1) + " %\n";
        t += "  largest gouge " + fixed(d.largestGouge);
        if (d.largestGouge > 0.0) t += " at " + point(d.gougeAt);
        t += ", largest leftover " + fixed(d.largestLeftover);
        if (d.largestLeftover > 0.0) t += " at " + point(d.leftoverAt);
        t += "\n";
    }
    for (const std::string& n : r.notes) t += "Note: " + n + "\n";
    return t;
}

// Keys are written in the order they are assigned here, so moving a line reorders the output.
// Unlike the text, numbers are not rounded to fixed digits and shares stay fractions.
nlohmann::ordered_json simulationJson(const SimResult& r, const std::string& file) {
    nlohmann::ordered_json j;
    j["schema"] = kSimSchema;
    j["file"] = file;
    j["machine"] = r.lathe ? "lathe" : "mill";
    j["resolution"] = r.resolution;
    nlohmann::ordered_json stock;
    stock["source"] = r.stockSource;
    // The keys depend on the machine: diameter and z for a lathe, min and max for a mill.
    if (r.lathe) {
        stock["diameter"] = 2 * r.stock.hi[0];
        stock["z"] = nlohmann::ordered_json::array({r.stock.lo[2], r.stock.hi[2]});
    } else {
        stock["min"] = nlohmann::ordered_json::array({r.stock.lo[0], r.stock.lo[1], r.stock.lo[2]});
        stock["max"] = nlohmann::ordered_json::array({r.stock.hi[0], r.stock.hi[1], r.stock.hi[2]});
    }
    stock["volume"] = r.stockVolume;
    stock["final_volume"] = r.finalVolume;
    j["stock"] = stock;
    j["segments"] = r.segments;
    j["pieces"] = r.moves;
    nlohmann::ordered_json removed;
    removed["total"] = r.removed;
    // Set to an array first, since an untouched value would be written as null instead of [] when
    // there are no tools.
    removed["per_tool"] = nlohmann::ordered_json::array();
    for (const ToolUse& u : r.tools) {
        nlohmann::ordered_json t;
        t["tool"] = u.number;
        t["shape"] = u.shape;
        t["cutter"] = u.cutter;
        t["volume"] = u.removed;
        t["air_cut_seconds"] = u.airCutSeconds;
        t["largest_rate"] = u.largestRate;
        t["largest_rate_line"] = u.largestRateLine;
        t["moves"] = u.moves;
        removed["per_tool"].push_back(t);
    }
    j["removed_volume"] = removed;
    j["findings"] = nlohmann::ordered_json::array();
    for (const SimFinding& f : r.findings) {
        nlohmann::ordered_json x;
        x["kind"] = f.kind;
        x["line"] = f.line;
        x["statement"] = f.statement;
        x["tool"] = f.tool;
        x["position"] = xyz(f.where);
        // The key is present for each finding, null where the kind has no depth. Both arms are
        // wrapped so that they share one type.
        x["depth"] = (f.kind == "gouge" || f.kind == "leftover") ? nlohmann::ordered_json(f.depth) : nlohmann::ordered_json();
        j["findings"].push_back(x);
    }
    // Starts as an object so that a run without findings gives {} and not null.
    nlohmann::ordered_json counts = nlohmann::ordered_json::object();
    for (const auto& [kind, n] : r.findingCounts) counts[kind] = n;
    j["finding_counts"] = counts;
    nlohmann::ordered_json part;
    part["compared"] = r.partCompared;
    // Null keeps "not compared" apart from a depth of 0, which means nothing exceeded the
    // tolerance.
    part["gouge_depth"] = r.partCompared ? nlohmann::ordered_json(r.gougeDepth) : nlohmann::ordered_json();
    part["leftover_depth"] = r.partCompared ? nlohmann::ordered_json(r.leftoverDepth) : nlohmann::ordered_json();
    nlohmann::ordered_json deviation;  // null without a part
    // With a part but without the measureSurface option this is skipped too, and the value stays
    // null because no key was assigned.
    if (r.deviationMeasured) {
        const DeviationSummary& d = r.deviation;
        deviation["points"] = d.points;
        deviation["area"] = d.area;
        deviation["within_tolerance"] = d.withinShare;
        deviation["gouge_share"] = d.gougeShare;
        deviation["leftover_share"] = d.leftoverShare;
        deviation["largest_gouge"] = d.largestGouge;
        deviation["largest_gouge_at"] = d.largestGouge > 0.0 ? xyz(d.gougeAt) : nlohmann::ordered_json();
        deviation["largest_leftover"] = d.largestLeftover;
        deviation["largest_leftover_at"] = d.largestLeftover > 0.0 ? xyz(d.leftoverAt) : nlohmann::ordered_json();
    }
    part["deviation"] = deviation;
    j["part"] = part;
    j["crashed"] = r.crashed();
    j["notes"] = r.notes;
    return j;
}

}  // namespace zeftran::sim
