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
    // The Z below which a rapid may not move in XY; NaN: the lowest Z from
    // which the program rapids in XY before its first cut.
    double clearance = apt::kNaN;
    // Machine travel or a fixture box; every point outside it is a finding.
    bool hasEnvelope = false;
    apt::Vec3 envelopeMin{}, envelopeMax{};
    // Positions as written, each in the frame of its MCS, instead of world
    // positions (for a file written with -W, whose positions are world
    // positions already).
    bool localFrames = false;
};

constexpr double kRapidMm = 10000.0;      // mm/min
constexpr double kRapidInch = 400.0;      // in/min
constexpr double kArcToleranceMm = 0.01;
constexpr double kArcToleranceInch = 0.0005;
constexpr size_t kExamplesPerCheck = 20;
// How far below a level a rapid may end or move before it is a finding, in
// the file's units: the numbers are printed to six decimals.
constexpr double kLevelTolerance = 1e-4;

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
    bool checked = true;     // false: not made (its option not given, or it does not apply)
    std::string why;         // why it was not made
    size_t count = 0;
    std::vector<Finding> findings;  // at most kExamplesPerCheck
    size_t lastLine = 0;            // of the last finding
    bool passed() const { return count == 0; }
};

enum Check : size_t {
    kEnd, kRead, kFeed, kSpindle, kTool, kArc, kAxis, kNumber, kClearance, kEnvelope, kTime, kChecks
};

// The longest time one statement may take before its time is a finding: a
// dwell, move or tool change of more than a day is a slip of a number.
constexpr double kMaxStatementSeconds = 24.0 * 3600.0;

// One operation, from its OPERTN marker to the next: the tools it used (as
// indices into the tool list) and what they did in it. The entry with no
// marker holds what came before the first one.
struct OperationSummary {
    apt::Operation operation;  // line 0: before the first OPERTN
    std::vector<int> tools;
    Totals totals;
};

struct ToolpathReport {
    std::string file;
    ReportOptions options;     // with the defaults resolved for the units
    Totals total;
    std::vector<ToolSummary> tools;  // in the order of first use, as the model's
    // Empty when the file has no OPERTN.
    std::vector<OperationSummary> operations;
    apt::ToolpathSummary summary;
    std::array<CheckResult, kChecks> checks;
    bool complete = true;      // false: the file could not be read to its end
    // The clearance the rapids were checked against: given, or found in the
    // program; NaN when there was none.
    double clearance = apt::kNaN;
    bool passed() const;
    // The counts every front end shows: checks made, and those that failed.
    size_t checkedChecks() const;
    size_t failedChecks() const;
    // An INC translation that stopped early (`message` says why): what
    // zeftran would have written ends there, a finding of the read check.
    void addTranslationFailure(const std::string& message);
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
// event.
struct ModelState {
    size_t tools = 0;        // entries in the model's tool list
    bool inch = false;       // the units in force are inches
    int toolNumber = -1;     // of the segment's tool
    bool turret = false;
    bool lathe = false;      // Z is the turning axis, not the height
    bool deepCycle = false;  // the segment is a hole of a DEEP cycle
};
// Inline: it is taken at every segment, and its fields are best compared where
// they are made.
inline ModelState modelState(const apt::ToolpathSummary& summary, const apt::Segment* s = nullptr) {
    ModelState m;
    m.tools = summary.tools.size();
    m.inch = summary.units == "INCH";
    m.lathe = summary.lathe;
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

    // False when the statement could not be used: that is a finding of the
    // read check, and the report goes on with the next statement. `facts`,
    // when given, are statementFacts(s).
    bool add(const apt::Statement& s, const StatementFacts* facts = nullptr);
    // After the last statement; `readError` when the reader stopped early.
    void finish(const apt::ReadError* readError = nullptr) { finish(model_, readError); }
    const ToolpathReport& report() const { return report_; }
    const apt::ToolpathSummary& summary() const { return model_.summary(); }
    // Why the last statement added could not be used, if it could not.
    const apt::ReadError* modelError() const { return model_.error(); }

    void segment(const apt::Segment& s, const apt::ToolpathSummary& summary) override;
    void event(const apt::Event& e, const apt::ToolpathSummary& summary) override;

private:
    // The steps of add(), in its order: the statement before the model takes
    // it (with the model's tool count then), the segments and events the
    // model makes of it with its state, the warnings it gives, its error, the
    // end of the statement; at last the model itself.
    void beginStatement(const apt::Statement& s, const StatementFacts& facts, size_t modelTools);
    void addSegment(const apt::Segment& s, const ModelState& m);
    void addEvent(const apt::Event& e, const ModelState& m);
    void addWarning(std::string_view warning, size_t line);
    void addModelError(const apt::ReadError& e) { find(kRead, e.line, e.message); }
    void endStatement();
    void finish(apt::ToolpathBuilder& model, const apt::ReadError* readError);
    Totals& toolTotals(int tool);
    Totals& operationTotals(int operation, int tool);
    // `statement` for a finding on another line than the current statement's.
    void find(Check check, size_t line, std::string message, std::string_view statement = {});
    void resolveOptions(bool inch);
    double feedPerMinute(double feed, bool perRev, const apt::MachineState& st, double radius) const;
    void addFeed(double len, double perMinute);
    void addRapid(double len);
    void addDwell(double seconds);
    void checkTime(size_t line);
    void cutting(const apt::Segment& s, const ModelState& m, double perMinute, bool feedGiven);
    enum class Reach { Cut, Rapid, Passed };  // how the tool gets to a point
    // `own`: the point is the segment's own, not the end of the one before.
    void extend(apt::Vec3 p, Reach reach, bool own = true);
    void markLines(size_t line);
    void checkEnvelope(apt::Vec3 p);
    void checkRapid(const apt::Segment& s, const ModelState& m);
    void feedStarts(double z, size_t line);

    // A rapid not yet followed by a cut, for the plunge check.
    struct PendingRapid {
        size_t line = 0;
        double z = 0.0;
        std::string statement;
    };
    static constexpr size_t kPendingRapids = 32;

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
    int operation_ = -1;     // the operation in force (events)
    size_t modelTools_ = 0;  // the model's tool count, as last seen
    size_t warningsSeen_ = 0;
    // The totals a segment or event adds to: its tool's, its operation's and
    // the program's.
    Totals* sums_[3] = {};
    size_t segmentLine_ = 0;
    int lastTool_ = -2, lastOperation_ = -2;  // of the segment before (-2: none)
    bool foreignTool_ = false, foreignOperation_ = false;  // the segment's start is another's
    // The statement that reached the position before the current one.
    size_t positionLine_ = 0;
    char positionText_[80] = {};  // its first characters
    size_t positionLength_ = 0;
    bool cutSeen_ = false;
    double clearance_ = apt::kNaN;  // in force: given, or found before the first cut
    std::vector<PendingRapid> pending_;  // the first pendingCount_ are in use
    size_t pendingCount_ = 0;
    int sumsTool_ = -3, sumsOperation_ = -3;  // what sums_ were found for
    size_t sumsTools_ = 0, sumsOperations_ = 0;
};

// Reads a whole source. False with `error` only when it cannot be read at
// all; a statement the model cannot use is a finding, and the report goes on.
bool reportToolpath(apt::ByteSource& source, const ReportOptions& options, ToolpathReport& report,
                    std::string& error);

// "1:02:03" (hours, minutes, seconds rounded to the second); "-" for NaN
// or infinity; beyond a hundred million hours, ">100000000:00:00".
std::string formatDuration(double seconds);

}  // namespace zeftran::report
