// Two toolpaths compared statement by statement and point by point.
#include "report/Compare.h"

#include <cmath>
#include <deque>

#include "report/ReportFormat.h"
#include "report/TextParts.h"

namespace zeftran::report {

namespace {

using nlohmann::ordered_json;

// Statements read ahead of the pairing, at most this many a file: enough to
// find where the files meet again after lines put in or left out.
constexpr size_t kLookAhead = 16;

// A point keeps the line of its segment, so that the largest deviation can be reported with its
// place in both files.
struct PathPoint {
    apt::Vec3 p;
    size_t line = 0;
};

// The points of one file's path, as its model makes them.
struct PointSink : apt::ToolpathSink {
    void segment(const apt::Segment& s, const apt::ToolpathSummary&) override {
        // A hole counts by its bottom, not by the segment's end, so a changed depth shows up as a
        // deviation.
        points.push_back({s.type == apt::SegmentType::Hole ? s.bottom : s.end, s.line});
    }
    std::vector<PathPoint> points;
};

std::string shortText(std::string_view text) {
    constexpr size_t kMax = 72;
    if (text.size() <= kMax) return std::string(text);
    // The dots count towards the limit: a text of 100 bytes keeps its first 69 and comes out at
    // 72.
    return std::string(text.substr(0, kMax - 3)) + "...";
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool sameNumber(double a, double b, double tolerance) {
    // NaN compares unequal even to itself, so two NaNs must be matched here; NaN against a number
    // is a difference at any tolerance.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // The difference of two equal infinities is NaN, which would fail the test below.
    if (a == b) return true;  // equal infinities
    return std::fabs(a - b) <= tolerance;
}

// Whether two statements say the same within the tolerance: the same word,
// the same words among the fields and numbers that differ by no more.
bool sameStatement(const apt::Statement& a, const apt::Statement& b, double tolerance) {
    if (!apt::equalsWord(a.major, b.major) || a.hasSlash != b.hasSlash) return false;
    // Statements of free text are compared as text, blanks at the ends aside; the tolerance does
    // not apply to them.
    if (a.isTextStatement()) return trimmed(a.minor) == trimmed(b.minor);
    // Fields are compared by position, so one field more or less is a difference even where the
    // others agree.
    if (a.fields.size() != b.fields.size()) return false;
    for (size_t i = 0; i < a.fields.size(); ++i) {
        const apt::Field &x = a.fields[i], &y = b.fields[i];
        if (x.isNumber != y.isNumber) return false;
        // With a tolerance of 0.001, 1.0 and 1.0005 are the same and 1.0 and 1.002 are not. Words
        // have no tolerance.
        if (x.isNumber ? !sameNumber(x.number, y.number, tolerance) : !apt::equalsWord(x.text, y.text)) return false;
    }
    return true;
}

// A statement read and not yet paired: its text (joined), its major word and
// the points its moves reached.
struct Held {
    size_t line = 0;
    // Own copies, as the statement they come from is filled again by the next read. The fields are
    // not kept: `same` splits the text again in the cases that need them.
    std::string text, major;
    std::vector<PathPoint> points;
};

// One statement of held text, split again.
bool split(const std::string& text, apt::Statement& s) {
    apt::StatementReader reader{std::string_view(text)};
    return reader.next(s);
}

// The cheap tests come first: different major words settle it, and so does identical text. Only
// texts that differ are split and compared field by field. A text that cannot be split counts as
// different.
bool same(const Held& a, const Held& b, double tolerance) {
    if (a.major != b.major) return false;
    if (a.text == b.text) return true;
    apt::Statement x, y;
    return split(a.text, x) && split(b.text, y) && sameStatement(x, y, tolerance);
}

// One file: its reader, its report and the statements read ahead.
struct Side {
    // `report` is given the address of `sink`, so `sink` is declared before it and outlives it.
    Side(apt::ByteSource& source, const ReportOptions& options) : reader(source), report(options, &sink) {}
    // Reads until `n` statements are held or the file ends.
    void fill(size_t n) {
        apt::Statement s;
        // Once the reader has ended, `more` stays false and the reader is not asked again, though
        // the main loop calls `fill` on every round.
        while (held.size() < n && more) {
            if (!reader.next(s)) {
                more = false;
                break;
            }
            // The report gets each statement, comments included, before any pairing. Its times
            // therefore cover the whole file as read, whatever the comparison makes of it.
            report.add(s);
            if (s.isComment) continue;
            ++statements;
            Held h;
            h.line = s.line;
            h.text.assign(s.text);
            h.major.assign(s.major);
            // Upper case lets `same` and `listFor` compare the word directly, so "Fedrat" and
            // "FEDRAT" are one.
            for (char& ch : h.major)
                if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
            // The swap hands over the points gathered since the last held statement and leaves the
            // sink empty for the next one.
            h.points.swap(sink.points);
            held.push_back(std::move(h));
        }
    }
    apt::StatementReader reader;
    PointSink sink;
    ReportBuilder report;
    // Oldest first. The pairing takes from the front and `fill` adds at the back, up to the
    // look-ahead.
    std::deque<Held> held;
    bool more = true;
    size_t statements = 0;
};

// Either side may be null for a statement that only the other file has; its line then stays 0,
// which the text output shows as "(none)".
void note(DifferenceList& list, const Held* a, const Held* b) {
    ++list.count;
    // The count goes on after the examples are full, so it is the true number of differences.
    if (list.examples.size() >= kExamplesPerCheck) return;
    StatementDifference d;
    if (a) {
        d.oldLine = a->line;
        d.oldText = shortText(a->text);
    }
    if (b) {
        d.newLine = b->line;
        d.newText = shortText(b->text);
    }
    list.examples.push_back(std::move(d));
}

// Expects the word in upper case, as `fill` stores it.
DifferenceList& listFor(Comparison& c, const std::string& major) {
    if (major == "FEDRAT") return c.feeds;
    if (major == "SPINDL") return c.spindles;
    if (major == "LOADTL" || major == "TURRET" || major == "CUTTER") return c.tools;
    return c.statements;
}

// The points of two paired statements, in order; the rest of either are its own.
void pairPoints(Comparison& c, const Held& a, const Held& b) {
    // With 3 points against 5, three pairs are measured and two points count as the new file's
    // own.
    const size_t n = std::min(a.points.size(), b.points.size());
    for (size_t i = 0; i < n; ++i) {
        ++c.pairedPoints;
        const double d = apt::length(a.points[i].p - b.points[i].p);
        // Strictly greater, so the first of several equal deviations is kept. Where every pair
        // coincides nothing is recorded and the lines stay 0.
        if (d > c.deviation) {
            c.deviation = d;
            c.deviationOldLine = a.points[i].line;
            c.deviationNewLine = b.points[i].line;
            c.deviationOld = a.points[i].p;
            c.deviationNew = b.points[i].p;
        }
    }
    c.oldOnly += a.points.size() - n;
    c.newOnly += b.points.size() - n;
}

std::string signedDuration(double seconds) {
    // A tool or operation that only one file has leaves NaN on the other side, and the difference
    // is then NaN too.
    if (!std::isfinite(seconds)) return "-";
    return (seconds < 0.0 ? "-" : "+") + formatDuration(std::fabs(seconds));
}

ordered_json listJson(const DifferenceList& l) {
    ordered_json d = ordered_json::array();
    for (const StatementDifference& x : l.examples)
        d.push_back({{"old_line", x.oldLine}, {"new_line", x.newLine}, {"old", x.oldText}, {"new", x.newText}});
    // The count may be larger than the number of differences listed, as the examples are limited.
    return {{"count", l.count}, {"differences", std::move(d)}};
}

ordered_json timeJson(const TimeDifference& t) {
    return {{"old_name", t.oldName},
            {"new_name", t.newName},
            {"old_seconds", number(t.oldSeconds)},
            {"new_seconds", number(t.newSeconds)},
            {"difference", number(t.newSeconds - t.oldSeconds)}};
}

void listText(std::string& out, const char* title, const DifferenceList& l) {
    out += std::string(title) + ": " + (l.count ? std::to_string(l.count) + (l.count == 1 ? " change" : " changes")
                                                : std::string("no change")) + "\n";
    for (const StatementDifference& d : l.examples) {
        out += "  " + (d.oldLine ? "line " + std::to_string(d.oldLine) + ": " + d.oldText : std::string("(none)"));
        out += "\n    -> " + (d.newLine ? "line " + std::to_string(d.newLine) + ": " + d.newText : std::string("(none)"));
        out += "\n";
    }
    // With 25 changes and 10 examples kept, this says "15 more".
    if (l.count > l.examples.size()) out += "  ... " + std::to_string(l.count - l.examples.size()) + " more\n";
}

// `name` is followed directly by the first time, so callers end it with a blank.
void timeText(std::string& out, const char* indent, const std::string& name, const TimeDifference& t) {
    out += indent + name + formatDuration(t.oldSeconds) + " -> " + formatDuration(t.newSeconds) + " (" +
           signedDuration(t.newSeconds - t.oldSeconds) + ")\n";
}

}  // namespace

bool Comparison::differs() const {
    // Times take no part: programs that differ only in their computed times still agree. A
    // deviation exactly at the tolerance is no difference.
    return statements.count || tools.count || feeds.count || spindles.count || oldOnly || newOnly ||
           deviation > tolerance;
}

// Pairs the fronts of two queues until both are empty, then checks for read errors and takes the
// times from the finished reports. The caller passes a fresh `Comparison` with the file names set:
// counts and lists are added to, not reset, and the names are needed for the error text.
bool compareToolpaths(apt::ByteSource& oldSource, apt::ByteSource& newSource, const CompareOptions& options,
                      Comparison& c, std::string& error) {
    c.tolerance = options.tolerance;
    Side o(oldSource, options.report), n(newSource, options.report);
    const double tol = options.tolerance;
    // Gives the front statement of the old file to that file alone. It is removed last because the
    // note and the point count still read it.
    auto onlyOld = [&] {
        note(listFor(c, o.held.front().major), &o.held.front(), nullptr);
        c.oldOnly += o.held.front().points.size();
        o.held.pop_front();
    };
    auto onlyNew = [&] {
        note(listFor(c, n.held.front().major), nullptr, &n.held.front());
        c.newOnly += n.held.front().points.size();
        n.held.pop_front();
    };
    for (;;) {
        o.fill(1);
        n.fill(1);
        // After `fill(1)` an empty queue means that its file has ended; what remains of the other
        // file is then its own.
        if (o.held.empty() && n.held.empty()) break;
        if (n.held.empty()) {
            onlyOld();
            continue;
        }
        if (o.held.empty()) {
            onlyNew();
            continue;
        }
        // These references survive the `fill` calls below because adding at the end of a deque
        // does not move its elements. They do not survive `onlyOld` or `onlyNew`, so the loop
        // starts again after those.
        const Held &a = o.held.front(), &b = n.held.front();
        if (a.major != b.major) {
            // Statements put in or left out: where do the files meet again,
            // with the fewest statements passed over?
            o.fill(kLookAhead);
            n.fill(kLookAhead);
            size_t skipOld = 0, skipNew = 0;
            bool found = false;
            // `d` is the number of statements passed over in both files together, `p` of them in
            // the old one, so the first match costs the fewest. With A, B against X, A, B the
            // match comes at d = 1 with p = 0 and q = 1: X is noted as new, and A pairs with A in
            // the next round.
            for (size_t d = 1; d < o.held.size() + n.held.size() && !found; ++d)
                for (size_t p = 0; p <= d && !found; ++p) {
                    const size_t q = d - p;
                    if (p < o.held.size() && q < n.held.size() && same(o.held[p], n.held[q], tol)) {
                        skipOld = p;
                        skipNew = q;
                        found = true;
                    }
                }
            if (found) {
                for (size_t k = 0; k < skipOld; ++k) onlyOld();
                for (size_t k = 0; k < skipNew; ++k) onlyNew();
                continue;
            }
        }
        // The same statement, or one changed in its numbers or words.
        if (!same(a, b, tol)) note(listFor(c, a.major), &a, &b);
        // Changed statements have their points paired too, so a moved position is both a statement
        // change and a deviation.
        pairPoints(c, a, b);
        o.held.pop_front();
        n.held.pop_front();
    }
    c.oldStatements = o.statements;
    c.newStatements = n.statements;
    for (Side* side : {&o, &n}) {
        const apt::ReadError* e = side->reader.error();
        // Only a file that gave no bytes at all fails the comparison. An error further on keeps
        // what was read and is passed to the report below.
        if (e && e->line <= 1 && side->reader.bytesRead() == 0) {
            error = (side == &o ? c.oldFile : c.newFile) + ": " + e->message;
            return false;
        }
    }
    // The reports are closed before they are copied, each with its reader's error, or null where
    // there was none.
    o.report.finish(o.reader.error());
    n.report.finish(n.reader.error());
    c.oldReport = o.report.report();
    c.newReport = n.report.report();

    const ToolpathReport &ro = c.oldReport, &rn = c.newReport;
    c.total = {"", "", ro.total.seconds(), rn.total.seconds()};
    // Tools are paired by their position in the reports, not by name. Where one list is longer,
    // the missing side keeps an empty name and NaN seconds.
    for (size_t i = 0; i < std::max(ro.tools.size(), rn.tools.size()); ++i) {
        TimeDifference t;
        if (i < ro.tools.size()) {
            t.oldName = toolLabel(ro.tools[i].tool, "no tool");
            t.oldSeconds = ro.tools[i].totals.seconds();
        }
        if (i < rn.tools.size()) {
            t.newName = toolLabel(rn.tools[i].tool, "no tool");
            t.newSeconds = rn.tools[i].totals.seconds();
        }
        c.toolTimes.push_back(std::move(t));
    }
    // Operations are paired by position in the same way.
    for (size_t i = 0; i < std::max(ro.operations.size(), rn.operations.size()); ++i) {
        TimeDifference t;
        if (i < ro.operations.size()) {
            t.oldName = operationName(ro.operations[i].operation);
            t.oldSeconds = ro.operations[i].totals.seconds();
        }
        if (i < rn.operations.size()) {
            t.newName = operationName(rn.operations[i].operation);
            t.newSeconds = rn.operations[i].totals.seconds();
        }
        c.operationTimes.push_back(std::move(t));
    }
    return true;
}

std::string formatComparison(const Comparison& c) {
    // The unit word comes from the old file's report and is used for both files.
    const std::string u = unitWord(c.oldReport);
    std::string out;
    out += "Comparison: " + c.oldFile + " -> " + c.newFile + "\n";
    out += "Tolerance " + num(c.tolerance, 6) + " " + u + "\n";
    if (!c.oldReport.complete || !c.newReport.complete)
        out += "A file could not be read to its end: the comparison covers it up to there.\n";
    // A changed pair counts once, and so does a statement that only one file has.
    out += "\nStatements: " + std::to_string(c.oldStatements) + " and " + std::to_string(c.newStatements) + ", " +
           std::to_string(c.statements.count + c.tools.count + c.feeds.count + c.spindles.count) + " differ\n";
    listText(out, "Other statements", c.statements);
    listText(out, "Tools", c.tools);
    listText(out, "Feeds", c.feeds);
    listText(out, "Spindle speeds", c.spindles);

    out += "\nTime\n";
    timeText(out, "  ", "Program ", c.total);
    // One name is enough where both agree or one is missing; otherwise both are shown, as in "T1 /
    // T2".
    for (const TimeDifference& t : c.toolTimes)
        timeText(out, "  ", (t.oldName == t.newName || t.newName.empty() ? t.oldName : t.oldName.empty() ? t.newName
                                                                                      : t.oldName + " / " + t.newName) + " ",
                 t);
    // Operations are numbered from 1. The old name is shown even where the new one differs; the
    // new one stands in only when the old is empty.
    for (size_t i = 0; i < c.operationTimes.size(); ++i) {
        const TimeDifference& t = c.operationTimes[i];
        timeText(out, "  ", "operation " + std::to_string(i + 1) + " (" + (t.oldName.empty() ? t.newName : t.oldName) + ") ", t);
    }

    out += "\nPaths: " + std::to_string(c.pairedPoints) + " points paired";
    if (c.oldOnly) out += ", " + std::to_string(c.oldOnly) + " only in the old file";
    if (c.newOnly) out += ", " + std::to_string(c.newOnly) + " only in the new file";
    out += "\n";
    if (c.pairedPoints) {
        out += "Largest deviation " + num(c.deviation, 6) + " " + u;
        // At zero no pair was recorded, so there are no lines or points to show.
        if (c.deviation > 0.0)
            out += ": line " + std::to_string(c.deviationOldLine) + " (" + num(c.deviationOld.x) + ", " +
                   num(c.deviationOld.y) + ", " + num(c.deviationOld.z) + ") and line " +
                   std::to_string(c.deviationNewLine) + " (" + num(c.deviationNew.x) + ", " + num(c.deviationNew.y) +
                   ", " + num(c.deviationNew.z) + ")";
        out += "\n";
    }
    out += c.differs() ? "\nThe programs differ beyond the tolerance.\n"
                       : "\nThe programs agree within the tolerance.\n";
    return out;
}

ordered_json comparisonJson(const Comparison& c) {
    ordered_json j;
    j["schema"] = kCompareJsonSchema;
    j["old"] = {{"file", c.oldFile}, {"statements", c.oldStatements}, {"complete", c.oldReport.complete},
                {"seconds", number(c.oldReport.total.seconds())}};
    j["new"] = {{"file", c.newFile}, {"statements", c.newStatements}, {"complete", c.newReport.complete},
                {"seconds", number(c.newReport.total.seconds())}};
    j["tolerance"] = c.tolerance;
    j["differs"] = c.differs();
    j["statements"] = listJson(c.statements);
    j["tools"] = listJson(c.tools);
    j["feeds"] = listJson(c.feeds);
    j["spindle_speeds"] = listJson(c.spindles);
    ordered_json tools = ordered_json::array(), ops = ordered_json::array();
    for (const TimeDifference& t : c.toolTimes) tools.push_back(timeJson(t));
    for (const TimeDifference& t : c.operationTimes) ops.push_back(timeJson(t));
    j["times"] = {{"total", timeJson(c.total)}, {"tools", std::move(tools)}, {"operations", std::move(ops)}};
    j["paths"] = {{"paired_points", c.pairedPoints}, {"old_only", c.oldOnly}, {"new_only", c.newOnly}};
    // Null says that no points were paired, which a distance of 0 would not tell apart from paths
    // that coincide.
    j["deviation"] = c.pairedPoints == 0 ? ordered_json(nullptr)
                                         : ordered_json{{"distance", number(c.deviation)},
                                                        {"old_line", c.deviationOldLine},
                                                        {"new_line", c.deviationNewLine},
                                                        {"old_point", point(c.deviationOld)},
                                                        {"new_point", point(c.deviationNew)}};
    return j;
}

}  // namespace zeftran::report
