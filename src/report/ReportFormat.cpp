// Text and JSON forms of a toolpath report.
#include "report/ReportFormat.h"

#include <cmath>

#include "report/TextParts.h"

namespace zeftran::report {

namespace {

using nlohmann::ordered_json;

// An empty list gives "-", so a label is not left without a value. The separator goes in once `s`
// holds text: {"A", "B"} with "; " gives "A; B".
std::string joined(const std::vector<std::string>& v, const char* sep = ", ") {
    std::string s;
    for (const std::string& x : v) s += (s.empty() ? "" : sep) + x;
    return s.empty() ? "-" : s;
}

// Fills with spaces up to column `width`, counted in bytes from the start of the row and not of
// the cell. Longer text is not cut: it pushes the rest of the row to the right. The test also
// keeps the unsigned subtraction from wrapping.
void pad(std::string& s, size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
}

// Serves the program, the tools and the operations alike; `indent` goes before each line. The
// std::string around the first literal is needed because two character pointers cannot be added.
void totalsText(std::string& out, const Totals& t, const std::string& u, const char* indent, bool lathe) {
    out += indent + std::string("Estimated time ") + formatDuration(t.seconds()) + "  (feed " +
           formatDuration(t.feedSeconds) + ", rapid " + formatDuration(t.rapidSeconds) + ", dwell " +
           formatDuration(t.dwellSeconds) + ", tool changes " + formatDuration(t.toolChangeSeconds) + ")\n";
    // Untimed cuts have added their length to the feed length below but no seconds, so the time
    // above is too low by whatever they take.
    if (t.untimed) out += indent + std::to_string(t.untimed) + " moves or dwells not timed (no feed, speed or time)\n";
    out += indent + std::string("Feed ") + num(t.feedLength) + " " + u + ", rapid " + num(t.rapidLength) + " " +
           u + "\n";
    // Without a point reached there are no extents, and the depth and tilt line is left out with
    // them.
    if (!t.bounds.empty()) {
        out += indent + std::string("Extents X ") + num(t.bounds.min.x) + " to " + num(t.bounds.max.x) + ", Y " +
               num(t.bounds.min.y) + " to " + num(t.bounds.max.y) + ", Z " + num(t.bounds.min.z) + " to " +
               num(t.bounds.max.z) + "\n";
        // On a lathe Z is the turning axis: no depth to give.
        std::string depth = lathe ? std::string()
                                  : "Deepest Z " + num(t.deepestZ) + ", lowest rapid Z " + num(t.lowestRapidZ);
        // NaN means that no tool axis was measured. The builder sets the least and the greatest
        // tilt together, so testing one of them is enough.
        if (!std::isnan(t.maxTilt))
            depth += (depth.empty() ? "Tool axis tilt " : ", tool axis tilt ") + num(t.minTilt, 1) + " to " +
                     num(t.maxTilt, 1) + " deg";
        // For a lathe without tool axes `depth` is still empty, and a line holding just the indent
        // would be left.
        if (!depth.empty()) out += indent + depth + "\n";
    }
    // A cycle's own travel to a hole is in the rapid length and time but not in the count of
    // rapids, so "0 rapid" can stand beside a rapid length above zero.
    out += indent + std::to_string(t.feedMoves) + " feed moves, " + std::to_string(t.rapidMoves) + " rapid, " +
           std::to_string(t.arcs) + " arcs, " + std::to_string(t.cycles) + " cycles, " + std::to_string(t.holes) +
           " holes, " + std::to_string(t.threads) + " threads, " + std::to_string(t.dwells) + " dwells\n";
}

// Values go out unrounded, unlike in the text, and become null where not finite. The keys are the
// same for mills and lathes; what does not apply is null instead of missing.
ordered_json totalsJson(const Totals& t, bool lathe) {
    ordered_json j;
    j["seconds"] = number(t.seconds());
    j["feed_seconds"] = number(t.feedSeconds);
    j["rapid_seconds"] = number(t.rapidSeconds);
    j["dwell_seconds"] = number(t.dwellSeconds);
    j["tool_change_seconds"] = number(t.toolChangeSeconds);
    j["feed_length"] = number(t.feedLength);
    j["rapid_length"] = number(t.rapidLength);
    j["untimed"] = t.untimed;
    j["counts"] = {{"feed_moves", t.feedMoves}, {"rapid_moves", t.rapidMoves}, {"arcs", t.arcs},
                   {"cycles", t.cycles},        {"holes", t.holes},           {"threads", t.threads},
                   {"tool_changes", t.toolChanges}, {"dwells", t.dwells}};
    // Both branches of the conditional must have one type, hence the explicit ordered_json around
    // nullptr here and below.
    j["extents"] = t.bounds.empty() ? ordered_json(nullptr)
                                    : ordered_json{{"min", point(t.bounds.min)}, {"max", point(t.bounds.max)}};
    j["deepest_z"] = lathe ? ordered_json(nullptr) : number(t.deepestZ);
    j["lowest_rapid_z"] = lathe ? ordered_json(nullptr) : number(t.lowestRapidZ);
    j["tilt_degrees"] = std::isnan(t.maxTilt) ? ordered_json(nullptr)
                                              : ordered_json{{"min", number(t.minTilt)}, {"max", number(t.maxTilt)}};
    j["first_line"] = t.firstLine;
    j["last_line"] = t.lastLine;
    return j;
}

// The keys of a map are distinct and in order: they are appended without the
// search for an equal key that inserting into an ordered object makes, which
// would make a file of many distinct words quadratic.
ordered_json wordCounts(const std::map<std::string, size_t>& m) {
    // It must be made an object first: on a null value get_ref to the object type would throw. The
    // cast then reaches the vector beneath nlohmann's ordered map, whose plain emplace_back does
    // not look for an equal key. A key given twice would thus be written twice.
    ordered_json j = ordered_json::object();
    auto& entries = static_cast<std::vector<std::pair<const std::string, ordered_json>>&>(
        j.get_ref<ordered_json::object_t&>());
    entries.reserve(m.size());
    for (const auto& [w, n] : m) entries.emplace_back(w, n);
    return j;
}

// Rows 0 to 2 are the axes and row 3 the origin, as in the "frames" of the JSON. The separators
// give "a,b,c; a,b,c; a,b,c; origin a,b,c".
std::string frameRows(const apt::Frame& f) {
    std::string s;
    for (int r = 0; r < 4; ++r) {
        s += r ? (r == 3 ? "; origin " : "; ") : "";
        s += num(f.m[r][0], 6) + "," + num(f.m[r][1], 6) + "," + num(f.m[r][2], 6);
    }
    return s;
}

// The indices count from 0 into the report's "tools" array, while the text table numbers the same
// tools from 1. Starting from array() makes an empty list [] and not null.
ordered_json toolIndices(const std::vector<int>& tools) {
    ordered_json j = ordered_json::array();
    for (int t : tools) j.push_back(t);
    return j;
}

}  // namespace

// Checks that were not made count neither as passed nor as failed. With 11 checks, no envelope
// given and no fault found, the first line is "Checks: all 10 passed, 1 not made".
std::string formatChecks(const ToolpathReport& r) {
    std::string out;
    const size_t failed = r.failedChecks(), checked = r.checkedChecks();
    out += failed ? "Checks: " + std::to_string(failed) + " of " + std::to_string(checked) + " failed"
                  : "Checks: all " + std::to_string(checked) + " passed";
    if (checked < r.checks.size()) out += ", " + std::to_string(r.checks.size() - checked) + " not made";
    out += "\n";
    for (const CheckResult& c : r.checks) {
        // The reason takes the place of a verdict, and the loop goes on without listing findings.
        if (!c.checked) {
            out += std::string("  -     ") + c.id + ": " + c.title + " (not made: " + c.why + ")\n";
            continue;
        }
        out += std::string(c.passed() ? "  ok    " : "  FAIL  ") + c.id + ": " + c.title;
        if (!c.passed()) out += " (" + std::to_string(c.count) + (c.count == 1 ? " finding)" : " findings)");
        out += "\n";
        for (const Finding& f : c.findings) {
            out += "        line " + std::to_string(f.line) + ": " + f.message;
            // A finding may have no statement, as that of a failed translation does.
            if (!f.statement.empty()) out += ": " + f.statement;
            out += "\n";
        }
        // `count` goes on rising after the list of examples is full: with 25 counted and 10 kept
        // this says 15 more.
        if (c.count > c.findings.size())
            out += "        ... " + std::to_string(c.count - c.findings.size()) + " more\n";
    }
    return out;
}

// Expects a report that ReportBuilder::finish() has completed, since the summary, the clearance
// and the tools' data are filled in there.
std::string formatReport(const ToolpathReport& r) {
    const apt::ToolpathSummary& sm = r.summary;
    const std::string u = unitWord(r);
    std::string out;
    out += "Toolpath report: " + r.file + "\n";
    // The rapid rate is the one the times were computed with: the builder has already put the
    // default for the file's units in place of a rate that was not given.
    out += "Units " + (sm.units.empty() ? std::string("not given") : sm.units) +
           (sm.unitsChanged ? " (changes in the file)" : "") + (sm.lathe ? ", lathe program" : "") + "; rapid at " +
           num(r.options.rapidRate, 0) + " " + u + "/min, " + num(r.options.toolChangeSeconds, 1) +
           " s per tool change\n";
    if (sm.frames) {
        out += "Frames: " + std::to_string(sm.frames) + " MCS";
        std::string lines;
        for (const apt::Frame& f : sm.frameList) lines += (lines.empty() ? "" : ", ") + std::to_string(f.line);
        if (sm.frames > sm.frameList.size()) lines += ", ...";
        out += " (line" + std::string(sm.frames == 1 ? " " : "s ") + lines + "); ";
        out += sm.framesApplied ? "positions in world coordinates, through each frame (--local: as written)\n"
               : r.options.localFrames ? "positions as written (--local, or an INC file translated with -W)\n"
                                       : "positions as written (the frames are the identity)\n";
        // The matrices are printed just where the positions went through them.
        if (sm.framesApplied)
            for (const apt::Frame& f : sm.frameList) out += "  line " + std::to_string(f.line) + ": " + frameRows(f) + "\n";
    }
    // Rapids are not checked against a clearance on a lathe. On a mill the value is either the one
    // given, which the builder leaves unchanged, or the lowest found before the first cut; it is
    // NaN when there was neither.
    if (!sm.lathe && (!std::isnan(r.clearance) || !std::isnan(r.options.clearance)))
        out += "Clearance Z " + num(r.clearance) +
               (std::isnan(r.options.clearance) ? " (the lowest Z of the rapids in XY before the first cut)\n"
                                                : " (--clearance)\n");
    if (r.options.hasEnvelope)
        out += "Envelope X " + num(r.options.envelopeMin.x) + " to " + num(r.options.envelopeMax.x) + ", Y " +
               num(r.options.envelopeMin.y) + " to " + num(r.options.envelopeMax.y) + ", Z " +
               num(r.options.envelopeMin.z) + " to " + num(r.options.envelopeMax.z) + "\n";
    if (!r.complete) out += "The file could not be read to its end: the report covers it up to the finding below.\n";
    out += "\nProgram\n";
    totalsText(out, r.total, u, "  ", sm.lathe);
    // These figures come from the model's summary of the statements, while the totals above were
    // added up by the builder from segments and events, so the two need not agree.
    out += "  " + std::to_string(sm.statements) + " statements: " + std::to_string(sm.gotos) + " GOTO, " +
           std::to_string(sm.arcs) + " CIRCLE, " + std::to_string(sm.cycles) + " CYCLE, " +
           std::to_string(sm.toolChanges) + " tool changes";
    if (sm.froms) out += ", " + std::to_string(sm.froms) + " FROM";
    if (sm.deltas) out += ", " + std::to_string(sm.deltas) + " GODLTA";
    // The leading line end closes the statements line, which was left open for the optional FROM
    // and GODLTA counts.
    out += "\n  Spindle " + joined(sm.spindleSpeeds, "; ") + "\n  Coolant " + joined(sm.coolants) + "\n";
    if (!sm.passedOver.empty()) {
        std::string s;
        for (const auto& [w, n] : sm.passedOver) s += (s.empty() ? "" : ", ") + w + " " + std::to_string(n);
        out += "  Not understood (passed over): " + s + "\n";
    }

    out += "\nTools\n";
    // The headings start at columns 6, 17, 27, 37, 47, 55, 65 and 77, the widths given to pad()
    // below; change both together.
    std::string head = "  #   Tool       Diameter  Corner    Length    Offset  Time      Feed len    Lines";
    out += head + "\n";
    for (size_t i = 0; i < r.tools.size(); ++i) {
        const ToolSummary& ts = r.tools[i];
        const apt::Tool& t = ts.tool;
        std::string row = "  " + std::to_string(i + 1);
        pad(row, 6);
        row += toolLabel(t);
        pad(row, 17);
        row += num(t.diameter);
        pad(row, 27);
        row += num(t.cornerRadius);
        pad(row, 37);
        row += num(t.length);
        pad(row, 47);
        // A negative offset stands for none; 0 is printed as a real value.
        row += t.offset >= 0 ? std::to_string(t.offset) : "-";
        pad(row, 55);
        row += formatDuration(ts.totals.seconds());
        pad(row, 65);
        row += num(ts.totals.feedLength);
        pad(row, 77);
        row += std::to_string(ts.totals.firstLine) + "-" + std::to_string(ts.totals.lastLine);
        out += row + "\n";
        // The line under the row joins what there is of description, cutter and position, and is
        // dropped when nothing is there.
        std::string d = t.description.empty() ? t.cutter : t.description + "  " + t.cutter;
        if (!t.position.empty()) d += (d.empty() ? "" : "  ") + t.position;
        if (!d.empty()) out += "      " + d + "\n";
        if (!t.spindleSpeeds.empty() || !t.coolants.empty())
            out += "      spindle " + joined(t.spindleSpeeds, "; ") + ", coolant " + joined(t.coolants) + "\n";
        // Dwells and cycles are not in this sum, so a tool that only dwelled is also reported as
        // never moving, without its totals.
        if (ts.totals.feedMoves + ts.totals.rapidMoves + ts.totals.arcs + ts.totals.holes + ts.totals.threads == 0)
            out += "      loaded, never moves\n";
        else
            totalsText(out, ts.totals, u, "      ", sm.lathe);
    }
    if (r.tools.empty()) out += "  (none)\n";
    // The builder empties this list when the file marks no operation, and the section then
    // disappears. Its headings at columns 6, 16, 26 and 38 match the pad() calls below.
    if (!r.operations.empty()) {
        out += "\nOperations\n";
        out += "  #   Line      Time      Feed len    Tools\n";
        for (size_t i = 0; i < r.operations.size(); ++i) {
            const OperationSummary& o = r.operations[i];
            std::string row = "  " + std::to_string(i + 1);
            pad(row, 6);
            row += o.operation.line ? std::to_string(o.operation.line) : "-";
            pad(row, 16);
            row += formatDuration(o.totals.seconds());
            pad(row, 26);
            row += num(o.totals.feedLength);
            pad(row, 38);
            std::string tools;
            // An index outside the tool list is skipped, not looked up; if no label is left the
            // cell shows "-".
            for (int t : o.tools)
                if (t >= 0 && static_cast<size_t>(t) < r.tools.size())
                    tools += (tools.empty() ? "" : ", ") + toolLabel(r.tools[static_cast<size_t>(t)].tool);
            row += tools.empty() ? "-" : tools;
            out += row + "\n      " + operationName(o.operation) + "\n";
            totalsText(out, o.totals, u, "      ", sm.lathe);
        }
    }
    out += "\n" + formatChecks(r);
    return out;
}

// Keys are written in the order they are set here. The layout is the one kJsonSchema names, so
// scripts depend on the key names and on where null can appear.
ordered_json reportJson(const ToolpathReport& r) {
    const apt::ToolpathSummary& sm = r.summary;
    ordered_json j;
    j["schema"] = kJsonSchema;
    j["file"] = r.file;
    j["units"] = sm.units;
    j["lathe"] = sm.lathe;
    j["complete"] = r.complete;
    // Set here to fix its place among the keys; reportJsonText() can later overwrite the value
    // without moving it.
    j["invalid_utf8_replaced"] = false;
    // "clearance" without "clearance_given" is the height found from the rapids. On a lathe it is
    // null even if one was given.
    j["settings"] = {{"rapid_rate", number(r.options.rapidRate)},
                     {"tool_change_seconds", number(r.options.toolChangeSeconds)},
                     {"arc_tolerance", number(r.options.arcTolerance)},
                     {"axis_tolerance", number(r.options.axisTolerance)},
                     {"clearance", sm.lathe ? ordered_json(nullptr) : number(r.clearance)},
                     {"clearance_given", !std::isnan(r.options.clearance)},
                     {"envelope", r.options.hasEnvelope ? ordered_json{{"min", point(r.options.envelopeMin)},
                                                                       {"max", point(r.options.envelopeMax)}}
                                                        : ordered_json(nullptr)},
                     {"local_frames", r.options.localFrames}};
    ordered_json frames = ordered_json::array();
    for (const apt::Frame& f : sm.frameList)
        frames.push_back({{"line", f.line},
                          {"axes", {point({f.m[0][0], f.m[0][1], f.m[0][2]}), point({f.m[1][0], f.m[1][1], f.m[1][2]}),
                                    point({f.m[2][0], f.m[2][1], f.m[2][2]})}},
                          {"origin", point({f.m[3][0], f.m[3][1], f.m[3][2]})}});
    // "count" can be larger than the length of "list". The array is moved in, so `frames` must not
    // be used afterwards.
    j["frames"] = {{"count", sm.frames}, {"applied", sm.framesApplied}, {"list", std::move(frames)}};
    j["total"] = totalsJson(r.total, sm.lathe);
    j["statements"] = {{"statements", sm.statements}, {"comments", sm.comments}, {"goto", sm.gotos},
                       {"circle", sm.arcs},           {"cycle", sm.cycles},     {"holes", sm.holes},
                       {"threads", sm.threads},       {"tool_changes", sm.toolChanges},
                       {"from", sm.froms},            {"godlta", sm.deltas},    {"delay", sm.dwells},
                       {"stop", sm.stops}};
    j["spindle_speeds"] = sm.spindleSpeeds;
    j["coolants"] = sm.coolants;
    // The text report prints the passed over words but not the informational ones.
    j["passed_over"] = wordCounts(sm.passedOver);
    j["informational"] = wordCounts(sm.informational);
    ordered_json tools = ordered_json::array();
    for (const ToolSummary& ts : r.tools) {
        const apt::Tool& t = ts.tool;
        ordered_json x;
        // Negative means no number, as in toolLabel(); the offset below follows the same rule.
        x["number"] = t.number >= 0 ? ordered_json(t.number) : ordered_json(nullptr);
        x["turret"] = t.turret;
        x["description"] = t.description;
        x["cutter"] = t.cutter;
        x["diameter"] = number(t.diameter);
        x["corner_radius"] = number(t.cornerRadius);
        x["length"] = number(t.length);
        x["offset"] = t.offset >= 0 ? ordered_json(t.offset) : ordered_json(nullptr);
        x["position"] = t.position;
        x["info"] = t.info;
        x["loads"] = t.loads;
        x["spindle_speeds"] = t.spindleSpeeds;
        x["coolants"] = t.coolants;
        x["totals"] = totalsJson(ts.totals, sm.lathe);
        tools.push_back(std::move(x));
    }
    j["tools"] = std::move(tools);
    ordered_json operations = ordered_json::array();
    // For the entry before the first OPERTN the line is 0 and the code null; the statement is the
    // bare text, without the wording operationName() puts in the text report.
    for (const OperationSummary& o : r.operations)
        operations.push_back({{"line", o.operation.line},
                              {"statement", o.operation.text},
                              {"code", o.operation.line ? ordered_json(o.operation.code) : ordered_json(nullptr)},
                              {"tools", toolIndices(o.tools)},
                              {"totals", totalsJson(o.totals, sm.lathe)}});
    j["operations"] = std::move(operations);
    ordered_json checks = ordered_json::array();
    for (const CheckResult& c : r.checks) {
        ordered_json findings = ordered_json::array();
        for (const Finding& f : c.findings)
            findings.push_back({{"line", f.line}, {"statement", f.statement}, {"message", f.message}});
        // "passed" has to be read together with "checked", as failedChecks() does. "count" may
        // exceed the number of findings listed.
        checks.push_back({{"id", c.id}, {"title", c.title}, {"checked", c.checked}, {"why", c.why},
                          {"passed", c.passed()}, {"count", c.count}, {"findings", std::move(findings)}});
    }
    // The overall "passed" means that no check made has failed; checks not made do not prevent it.
    j["checks"] = {{"passed", r.passed()}, {"checked", r.checkedChecks()}, {"failed", r.failedChecks()},
                   {"results", std::move(checks)}};
    return j;
}

std::string jsonText(const ordered_json& j, bool& replaced) {
    replaced = false;
    try {
        // By default dump() throws a type_error on a string that is not valid UTF-8, so the strict
        // attempt also serves as the test for it.
        return j.dump(2) + "\n";
    } catch (const nlohmann::json::type_error&) {
        replaced = true;
        // Indent, fill character and unescaped non-ASCII text are as in the first attempt, so the
        // layout stays the same and only the bad bytes differ.
        return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    }
}

// Whether bytes were replaced is known only after writing, yet the flag lies inside the text. A
// report with bad bytes is therefore written a second time, with the flag set; others are written
// once.
std::string reportJsonText(const ToolpathReport& r) {
    ordered_json j = reportJson(r);
    bool replaced = false;
    std::string text = jsonText(j, replaced);
    if (!replaced) return text;
    // Words, texts or findings of the file that are not UTF-8.
    j["invalid_utf8_replaced"] = true;
    return jsonText(j, replaced);
}

}  // namespace zeftran::report
