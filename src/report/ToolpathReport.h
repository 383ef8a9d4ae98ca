// The report of a toolpath: lengths, estimated times, extents and counts per
// tool and for the whole program, the tool list and the checks, built from
// statements one at a time so that a file of any size streams through it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "toolpath/AptReader.h"
#include "toolpath/Toolpath.h"

namespace zeftran::report {

struct ReportOptions {
    // Rapid traverse in the file's units per minute; 0: kRapidMm or kRapidInch.
    double rapidRate = 0.0;
    double toolChangeSeconds = 10.0;
    // How far an arc's end points may lie off its circle; 0: kArcToleranceMm
    // or kArcToleranceInch.
    double arcTolerance = 0.0;
    // How far a tool axis may be from unit length.
    double axisTolerance = 1e-4;
};

constexpr double kRapidMm = 10000.0;      // mm/min
constexpr double kRapidInch = 400.0;      // in/min
constexpr double kArcToleranceMm = 0.01;
constexpr double kArcToleranceInch = 0.0005;
constexpr size_t kExamplesPerCheck = 20;

// Lengths, times and extents of the motion of one tool or of the program.
// Times are in seconds, lengths in the file's units; NaN where nothing gave
// a value (no feed move, no tilted axis).
struct Totals {
    double feedLength = 0.0, rapidLength = 0.0;
    double feedSeconds = 0.0, rapidSeconds = 0.0, dwellSeconds = 0.0, toolChangeSeconds = 0.0;
    double seconds() const { return feedSeconds + rapidSeconds + dwellSeconds + toolChangeSeconds; }
    size_t feedMoves = 0, rapidMoves = 0, arcs = 0, holes = 0, threads = 0, cycles = 0;
    size_t toolChanges = 0, dwells = 0;
    size_t untimed = 0;          // cutting moves or dwells with no feed, speed or time to go by
    apt::Bounds3 bounds;         // with cycle depths and levels, arc bulges, threads
    double deepestZ = apt::kNaN;      // lowest Z reached while cutting
    double lowestRapidZ = apt::kNaN;  // lowest Z reached at rapid
    double minTilt = apt::kNaN, maxTilt = apt::kNaN;  // tool axis from +Z, degrees
    size_t firstLine = 0, lastLine = 0;
};

// One entry of the tool list: the model's tool and what it did.
struct ToolSummary {
    apt::Tool tool;
    Totals totals;
};

struct Finding {
    size_t line = 0;
    std::string statement;  // the statement as written, shortened
    std::string message;
};

// The result of one check: how often it failed and the first findings.
struct CheckResult {
    const char* id = "";     // stable key: "end", "feed", ...
    const char* title = "";  // what it checks
    size_t count = 0;
    std::vector<Finding> findings;  // at most kExamplesPerCheck
    size_t lastLine = 0;            // of the last finding
    bool passed() const { return count == 0; }
};

enum Check : size_t { kEnd, kRead, kFeed, kSpindle, kTool, kArc, kAxis, kNumber, kTime, kChecks };

// The longest time one statement may take before its time is a finding: a
// dwell, move or tool change of more than a day is a slip of a number.
constexpr double kMaxStatementSeconds = 24.0 * 3600.0;

struct ToolpathReport {
    std::string file;
    ReportOptions options;     // with the defaults resolved for the units
    Totals total;
    std::vector<ToolSummary> tools;  // in the order of first use, as the model's
    apt::ToolpathSummary summary;
    std::array<CheckResult, kChecks> checks;
    bool complete = true;      // false: the file could not be read to its end
    bool passed() const;
    size_t failedChecks() const;
};

// What the report takes from one statement by itself, without the state of
// the toolpath: a reader of many statements may work it out on threads of its
// own beforehand, so that the pass in order does not.
struct StatementFacts {
    size_t nonFinite = kNone;  // the field of the first number that is not finite
    static constexpr size_t kNone = static_cast<size_t>(-1);
    bool cycle = false;  // a CYCLE statement other than CYCLE/OFF
    // A GOTO's tool axis (fields 4..6): its length and angle from +Z in
    // degrees (NaN unless the length is finite and above zero).
    bool hasAxis = false;
    apt::Vec3 axis;
    double axisLength = apt::kNaN, tilt = apt::kNaN;
};
StatementFacts statementFacts(const apt::Statement& s);

// What the report reads of the toolpath model's state at a segment or an
// event: taken with it, the report may be kept on another thread than the
// model.
struct ModelState {
    size_t tools = 0;        // entries in the model's tool list
    bool inch = false;       // the units in force are inches
    int toolNumber = -1;     // of the segment's tool
    bool turret = false;
    bool deepCycle = false;  // the segment is a hole of a DEEP cycle
};
// Inline: it is taken at every segment, and its fields are best compared where
// they are made.
inline ModelState modelState(const apt::ToolpathSummary& summary, const apt::Segment* s = nullptr) {
    ModelState m;
    m.tools = summary.tools.size();
    m.inch = summary.units == "INCH";
    if (s) {
        const apt::Tool& tool = summary.tools[static_cast<size_t>(s->tool)];
        m.toolNumber = tool.number;
        m.turret = tool.turret;
        m.deepCycle = s->type == apt::SegmentType::Hole && s->cycle >= 0 &&
                      summary.cycleWords[static_cast<size_t>(s->cycle)] == "DEEP";
    }
    return m;
}

// Builds the report from statements; a sink handed in sees every segment and
// event of the model as well, so that a plot or a viewer reads the file once.
class ReportBuilder : public apt::ToolpathSink {
public:
    explicit ReportBuilder(const ReportOptions& options = {}, apt::ToolpathSink* also = nullptr);

    // False once a statement could not be used; that is a finding of the
    // report, which then covers the file up to it. `facts`, when given, are
    // statementFacts(s).
    bool add(const apt::Statement& s, const StatementFacts* facts = nullptr);
    // After the last statement; `readError` when the reader stopped early.
    void finish(const apt::ReadError* readError = nullptr) { finish(model_, readError); }
    const ToolpathReport& report() const { return report_; }
    const apt::ToolpathSummary& summary() const { return model_.summary(); }

    void segment(const apt::Segment& s, const apt::ToolpathSummary& summary) override;
    void event(const apt::Event& e, const apt::ToolpathSummary& summary) override;

    // The same report with the model on another thread, which hands on, in
    // the order add() takes them: each statement before the model takes it
    // (with the model's tool count then), the segments and events the model
    // makes of it with its state, the warnings it gives, its error, the end
    // of the statement; at last the model itself. The statement must live
    // until its end.
    void beginStatement(const apt::Statement& s, const StatementFacts& facts, size_t modelTools);
    void addSegment(const apt::Segment& s, const ModelState& m);
    void addEvent(const apt::Event& e, const ModelState& m);
    void addWarning(std::string_view warning, size_t line);
    void addModelError(const apt::ReadError& e) { find(kRead, e.line, e.message); }
    void endStatement() {
        current_ = nullptr;
        facts_ = nullptr;
    }
    void finish(apt::ToolpathBuilder& model, const apt::ReadError* readError);

private:
    Totals& toolTotals(int tool);
    void find(Check check, size_t line, std::string message);
    void resolveOptions(bool inch);
    double feedPerMinute(double feed, bool perRev, const apt::MachineState& st, double radius) const;
    void addFeed(Totals& t, double len, double perMinute);
    void addRapid(Totals& t, double len);
    void cutting(const apt::Segment& s, const ModelState& m, double perMinute, bool feedGiven);
    enum class Reach { Cut, Rapid, Passed };  // how the tool gets to a point
    void extend(Totals& t, apt::Vec3 p, Reach reach);
    void markLines(Totals& t, size_t line);
    void checkTime(size_t line);

    ReportOptions given_;
    apt::ToolpathSink* also_;
    apt::ToolpathBuilder model_;
    ToolpathReport report_;
    const apt::Statement* current_ = nullptr;
    const StatementFacts* facts_ = nullptr;  // of current_
    double statementSeconds_ = 0.0;  // of the segment or event being added
    bool resolved_ = false;
    bool inch_ = false;
    int tool_ = -1;
    size_t modelTools_ = 0;  // the model's tool count, as last seen
    size_t warningsSeen_ = 0;
};

// Reads a whole source. False with `error` only when it cannot be read at
// all; a statement the model cannot use ends the report with a finding.
bool reportToolpath(apt::ByteSource& source, const ReportOptions& options, ToolpathReport& report,
                    std::string& error);

// "1:02:03" (hours, minutes, seconds rounded to the second); "-" for NaN
// or infinity; beyond a hundred million hours, ">100000000:00:00".
std::string formatDuration(double seconds);

}  // namespace zeftran::report
