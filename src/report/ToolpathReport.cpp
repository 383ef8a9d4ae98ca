// Segments and events to lengths and times, per tool and in total, and the
// checks of a toolpath.
#include "report/ToolpathReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>

namespace zeftran::report {

using apt::Segment;
using apt::SegmentType;
using apt::Vec3;

namespace {

const char* const kCheckIds[kChecks] = {"end",  "read",   "feed",      "spindle",  "tool",
                                         "arc",  "axis",   "number",    "clearance", "envelope", "time"};
const char* const kCheckTitles[kChecks] = {
    "the file ends with END and FINI",
    "every statement can be read and used",
    "cutting moves have a feed rate in force",
    "the spindle runs during cutting moves",
    "a tool is loaded before the first move",
    "arcs start and end on their circle",
    "tool axes are of unit length",
    "all numbers are finite",
    "rapids stay above the clearance and the next feed start",
    "every point lies inside the envelope",
    "every move, dwell and tool change takes a finite time of at most a day",
};

std::string fixed3(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

void minInto(double& m, double v) {
    if (std::isnan(m) || v < m) m = v;
}
void maxInto(double& m, double v) {
    if (std::isnan(m) || v > m) m = v;
}

std::string shortened(std::string_view text) {
    constexpr size_t kMax = 72;
    if (text.size() <= kMax) return std::string(text);
    return std::string(text.substr(0, kMax - 3)) + "...";
}

std::string toolName(int number, bool turret) {
    if (number < 0) return "no tool";
    return (turret ? "turret tool " : "tool ") + std::to_string(number);
}

// The length of a tool axis and its angle from +Z in degrees.
void axisTilt(Vec3 axis, double& length, double& tilt) {
    length = apt::length(axis);
    tilt = length > 0.0 && std::isfinite(length)
               ? std::acos(std::clamp(axis.z / length, -1.0, 1.0)) * 180.0 / std::numbers::pi
               : apt::kNaN;
}

bool sameVector(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

StatementFacts statementFacts(const apt::Statement& s) {
    StatementFacts f;
    for (size_t i = 0; i < s.fields.size(); ++i)
        if (s.fields[i].isNumber && !std::isfinite(s.fields[i].number)) {
            f.nonFinite = i;
            break;
        }
    if (s.fields.size() == 6 && s.majorIs("GOTO") && s.fields[3].isNumber && s.fields[4].isNumber &&
        s.fields[5].isNumber) {
        f.hasAxis = true;
        f.axis = {s.fields[3].number, s.fields[4].number, s.fields[5].number};
        axisTilt(f.axis, f.axisLength, f.tilt);
    }
    f.cycle = s.majorIs("CYCLE") && !s.fields.empty() && !apt::equalsWord(s.fields[0].text, "OFF");
    return f;
}

bool ToolpathReport::passed() const { return failedChecks() == 0; }

size_t ToolpathReport::checkedChecks() const {
    size_t n = 0;
    for (const CheckResult& c : checks) n += c.checked ? 1 : 0;
    return n;
}

size_t ToolpathReport::failedChecks() const {
    size_t n = 0;
    for (const CheckResult& c : checks) n += c.checked && !c.passed() ? 1 : 0;
    return n;
}

void ToolpathReport::addTranslationFailure(const std::string& message) {
    CheckResult& c = checks[kRead];
    ++c.count;
    c.findings.insert(c.findings.begin(), Finding{summary.lastStatementLine, "", "zeftran: " + message});
    if (c.findings.size() > kExamplesPerCheck) c.findings.pop_back();
    complete = false;
}

namespace {
apt::ToolpathOptions modelOptions(const ReportOptions& o) {
    apt::ToolpathOptions m;
    m.applyFrames = !o.localFrames;
    return m;
}
}  // namespace

ReportBuilder::ReportBuilder(const ReportOptions& options, apt::ToolpathSink* also)
    : given_(options), also_(also), model_(*this, modelOptions(options)) {
    for (size_t i = 0; i < kChecks; ++i) {
        report_.checks[i].id = kCheckIds[i];
        report_.checks[i].title = kCheckTitles[i];
    }
    report_.options = options;
    clearance_ = options.clearance;
    if (!options.hasEnvelope) {
        report_.checks[kEnvelope].checked = false;
        report_.checks[kEnvelope].why = "no --envelope given";
    }
}

void ReportBuilder::find(Check check, size_t line, std::string message, std::string_view statement) {
    CheckResult& c = report_.checks[check];
    if (c.count > 0 && c.lastLine == line) return;  // one finding per statement
    c.lastLine = line;
    ++c.count;
    if (c.findings.size() >= kExamplesPerCheck) return;
    Finding f;
    f.line = line;
    if (!statement.empty()) f.statement = shortened(statement);
    else if (current_ && current_->line == line) f.statement = shortened(current_->text);
    f.message = std::move(message);
    c.findings.push_back(std::move(f));
}

// The defaults that depend on the units, fixed at the first motion (UNITS
// comes first in every file the translator writes).
void ReportBuilder::resolveOptions(bool inch) {
    if (resolved_) return;
    resolved_ = true;
    inch_ = inch;
    ReportOptions& o = report_.options;
    if (!(o.rapidRate > 0.0)) o.rapidRate = inch_ ? kRapidInch : kRapidMm;
    if (!(o.arcTolerance > 0.0)) o.arcTolerance = inch_ ? kArcToleranceInch : kArcToleranceMm;
}

// The entry of an operation (index + 1: the first holds what comes before the
// first OPERTN), with the tool noted among its tools.
Totals& ReportBuilder::operationTotals(int operation, int tool) {
    auto& ops = report_.operations;
    size_t i = static_cast<size_t>(operation + 1);
    if (ops.size() <= i) ops.resize(i + 1);
    OperationSummary& o = ops[i];
    if (tool >= 0 && (o.tools.empty() || o.tools.back() != tool) &&
        std::find(o.tools.begin(), o.tools.end(), tool) == o.tools.end())
        o.tools.push_back(tool);
    return o.totals;
}

// A row for every tool of the model so far; their tools are filled in by
// finish().
Totals& ReportBuilder::toolTotals(int tool) {
    if (tool < 0) tool = 0;
    auto& tools = report_.tools;
    if (tools.size() < modelTools_) tools.resize(modelTools_);
    if (tools.empty()) {
        tools.emplace_back();  // a dwell before any motion or tool
    }
    return tools[std::min(static_cast<size_t>(tool), tools.size() - 1)].totals;
}

// The spindle speed of a segment at `radius` from the turning axis: the RPM
// in force, or the surface speed there, capped by MAXRPM.
double ReportBuilder::feedPerMinute(double feed, bool perRev, const apt::MachineState& st,
                                    double radius) const {
    if (!(feed > 0.0) || !std::isfinite(feed)) return apt::kNaN;
    if (!perRev) return feed;
    double rpm = st.rpm;
    if (std::isnan(rpm) && st.surfaceSpeed > 0.0) {
        // Surface speed in m/min or ft/min; the radius in the file's units.
        double metres = 2.0 * std::fabs(radius) * (inch_ ? 0.0254 : 0.001);
        if (st.surfaceFeet) metres /= 0.3048;
        rpm = metres > 0.0 ? st.surfaceSpeed / (std::numbers::pi * metres) : std::numeric_limits<double>::infinity();
        if (st.maxRpm > 0.0) rpm = std::min(rpm, st.maxRpm);
    }
    if (!(rpm > 0.0) || !std::isfinite(rpm) || !st.spindleOn) return apt::kNaN;
    return feed * rpm;
}

void ReportBuilder::addFeed(double len, double perMinute) {
    double sec = perMinute > 0.0 ? 60.0 * len / perMinute : 0.0;
    for (Totals* x : sums_) {
        x->feedLength += len;
        if (perMinute > 0.0) x->feedSeconds += sec;
    }
    statementSeconds_ += sec;
}

void ReportBuilder::addRapid(double len) {
    double sec = 60.0 * len / report_.options.rapidRate;
    for (Totals* x : sums_) {
        x->rapidLength += len;
        x->rapidSeconds += sec;
    }
    statementSeconds_ += sec;
}

void ReportBuilder::addDwell(double seconds) {
    for (Totals* x : sums_) x->dwellSeconds += seconds;
    statementSeconds_ += seconds;
}

// A time that is infinite, or longer than any one statement can sensibly
// take (a DELAY of 1e300 seconds, a rapid across 1e308 units).
void ReportBuilder::checkTime(size_t line) {
    const double sec = statementSeconds_;
    statementSeconds_ = 0.0;
    if (!(sec > kMaxStatementSeconds)) return;  // NaN: a number that is not, found as such
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6g", sec);
    find(kTime, line, std::isfinite(sec) ? "it takes " + std::string(seconds) + " s"
                                         : std::string("its time is infinite"));
}

void ReportBuilder::extend(Vec3 p, Reach reach, bool own) {
    for (size_t i = 0; i < 3; ++i) {
        // The end of the segment before, when that was another tool's or
        // operation's, is theirs.
        if (!own && (i == 0 ? foreignTool_ : i == 1 ? foreignOperation_ : false)) continue;
        Totals* x = sums_[i];
        x->bounds.add(p);
        if (reach == Reach::Rapid) minInto(x->lowestRapidZ, p.z);
        else if (reach == Reach::Cut) minInto(x->deepestZ, p.z);
    }
    if (own && report_.options.hasEnvelope) checkEnvelope(p);
}

void ReportBuilder::checkEnvelope(Vec3 p) {
    const ReportOptions& o = report_.options;
    const double v[3] = {p.x, p.y, p.z}, lo[3] = {o.envelopeMin.x, o.envelopeMin.y, o.envelopeMin.z},
                 hi[3] = {o.envelopeMax.x, o.envelopeMax.y, o.envelopeMax.z};
    const char* const axes[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        if (v[i] >= lo[i] - kLevelTolerance && v[i] <= hi[i] + kLevelTolerance) continue;
        find(kEnvelope, segmentLine_,
             "the point " + fixed3(p.x) + ", " + fixed3(p.y) + ", " + fixed3(p.z) + " lies outside the envelope: " +
                 axes[i] + " " + fixed3(v[i]) + (v[i] < lo[i] ? " below " + fixed3(lo[i]) : " above " + fixed3(hi[i])));
        return;
    }
}

void ReportBuilder::markLines(size_t line) {
    for (Totals* x : sums_) {
        if (x->firstLine == 0) x->firstLine = line;
        x->lastLine = std::max(x->lastLine, line);
    }
}

// The checks every cutting move makes.
void ReportBuilder::cutting(const Segment& s, const ModelState& m, double perMinute, bool feedGiven) {
    if (!feedGiven) find(kFeed, s.line, "no feed rate in force");
    if (!s.state.spindleOn)
        find(kSpindle, s.line, "the spindle is off or was not started for " + toolName(m.toolNumber, m.turret));
    if (!(perMinute > 0.0)) {
        for (Totals* x : sums_) ++x->untimed;
    }
}

// A cut begins at height z: the rapids since the last cut that ended below it
// plunged deeper than the program then feeds from.
void ReportBuilder::feedStarts(double z, size_t line) {
    for (size_t i = 0; i < pendingCount_; ++i)
        if (const PendingRapid& r = pending_[i]; r.z < z - kLevelTolerance)
            find(kClearance, r.line,
                 "the rapid ends at Z " + fixed3(r.z) + ", below Z " + fixed3(z) + " where the next feed move starts (line " +
                     std::to_string(line) + ")",
                 r.statement);
    pendingCount_ = 0;
}

// A rapid that moves in XY below the clearance, and the rapids kept for the
// plunge check. Z is the height for milling only.
void ReportBuilder::checkRapid(const Segment& s, const ModelState& m) {
    if (m.lathe) return;
    const double low = std::min(s.start.z, s.end.z);
    const double dx = s.end.x - s.start.x, dy = s.end.y - s.start.y;
    const bool inXY = std::sqrt(dx * dx + dy * dy) > kLevelTolerance;
    if (inXY) {
        if (!cutSeen_ && std::isnan(given_.clearance)) {
            minInto(clearance_, low);
        } else if (low < clearance_ - kLevelTolerance) {
            find(kClearance, s.line,
                 "a rapid moves in XY at Z " + fixed3(low) + ", below the clearance Z " + fixed3(clearance_));
        }
    }
    // The entries are reused, with their strings, from one cut to the next.
    PendingRapid* r;
    if (pendingCount_ == kPendingRapids) {
        // The highest of them is the least likely to be below the cut.
        r = &*std::max_element(pending_.begin(), pending_.end(),
                               [](const PendingRapid& a, const PendingRapid& b) { return a.z < b.z; });
        if (!(s.end.z < r->z)) return;
    } else {
        if (pendingCount_ == pending_.size()) pending_.emplace_back();
        r = &pending_[pendingCount_++];
    }
    r->line = s.line;
    r->z = s.end.z;
    if (current_ && current_->line == s.line) r->statement.assign(current_->text.substr(0, 80));
    else r->statement.clear();
}

void ReportBuilder::segment(const Segment& s, const apt::ToolpathSummary& summary) {
    addSegment(s, modelState(summary, &s));
    if (also_) also_->segment(s, summary);
}

void ReportBuilder::addSegment(const Segment& s, const ModelState& m) {
    modelTools_ = m.tools;
    resolveOptions(m.inch);
    segmentLine_ = s.line;
    // The totals of the segment before, while the tool, the operation and
    // the lists they lie in stay the same (with the pending rapids' reuse,
    // 1.8 s to 1.6 s on the 200 MB five-axis bench file).
    if (s.tool != sumsTool_ || s.operation != sumsOperation_ || report_.tools.size() != sumsTools_ ||
        report_.operations.size() != sumsOperations_ || modelTools_ > sumsTools_) {
        sums_[0] = &toolTotals(s.tool);
        sums_[1] = &operationTotals(s.operation, s.tool);
        sums_[2] = &report_.total;
        sumsTool_ = s.tool;
        sumsOperation_ = s.operation;
        sumsTools_ = report_.tools.size();
        sumsOperations_ = report_.operations.size();
    }
    foreignTool_ = lastTool_ != -2 && lastTool_ != s.tool;
    foreignOperation_ = lastOperation_ != -2 && lastOperation_ != s.operation;
    lastTool_ = s.tool;
    lastOperation_ = s.operation;
    if (m.toolNumber < 0) find(kTool, s.line, "a move before any LOADTL or TURRET");
    markLines(s.line);
    if (s.hasAxis) {
        // The statement's own axis has been measured with its facts.
        double l, tilt;
        if (facts_ && facts_->hasAxis && sameVector(facts_->axis, s.axis)) {
            l = facts_->axisLength;
            tilt = facts_->tilt;
        } else {
            axisTilt(s.axis, l, tilt);
        }
        if (!(std::fabs(l - 1.0) <= report_.options.axisTolerance))
            find(kAxis, s.line, "the tool axis has length " + std::to_string(l));
        if (!std::isnan(tilt)) {
            for (Totals* x : sums_) {
                minInto(x->minTilt, tilt);
                maxInto(x->maxTilt, tilt);
            }
        }
    }
    const apt::MachineState& st = s.state;
    switch (s.type) {
    case SegmentType::Line: {
        double len = apt::length(s.end - s.start);
        // A rapid reaches its end; its start was reached by the move before.
        extend(s.start, s.rapid ? Reach::Passed : Reach::Cut, false);
        extend(s.end, s.rapid ? Reach::Rapid : Reach::Cut);
        if (s.rapid) {
            // The cycle's own travel to a hole is timed as a rapid, and
            // counted with the hole.
            if (!s.toHole)
                for (Totals* x : sums_) ++x->rapidMoves;
            addRapid(len);
            checkRapid(s, m);
        } else {
            for (Totals* x : sums_) ++x->feedMoves;
            cutSeen_ = true;
            if (pendingCount_ && !m.lathe) feedStarts(s.start.z, s.line);
            double radius = 0.5 * (s.start.x + s.end.x);
            double f = feedPerMinute(st.feed, st.feedPerRev, st, radius);
            cutting(s, m, f, st.feed > 0.0);
            addFeed(len, f);
        }
        break;
    }
    case SegmentType::Arc: {
        for (Totals* x : sums_) ++x->arcs;
        cutSeen_ = true;
        if (pendingCount_ && !m.lathe) feedStarts(s.start.z, s.line);
        double tol = report_.options.arcTolerance;
        // The point that is off its circle is named on its own line: the
        // start is the end of the statement before.
        const double offStart = std::fabs(s.startRadius - s.radius), offEnd = std::fabs(s.endRadius - s.radius);
        const std::string circle = " off the circle of radius " + std::to_string(s.radius);
        if (!(offStart <= tol) && s.startLine != 0)
            find(kArc, s.startLine,
                 "the start of the arc to line " + std::to_string(s.line) + " lies " + std::to_string(offStart) + circle,
                 s.startLine == positionLine_ ? std::string_view(positionText_, positionLength_) : std::string_view());
        if (!(offEnd <= tol)) find(kArc, s.line, "the arc's end point lies " + std::to_string(offEnd) + circle);
        double r = 0.5 * (s.startRadius + s.endRadius);
        double around = s.sweep * r, up = s.endHeight - s.startHeight;
        double len = std::sqrt(around * around + up * up);
        extend(s.start, Reach::Cut, false);
        extend(s.end, Reach::Cut);
        double ext[2];
        for (Vec3 d : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}) {
            int k = s.arcExtremes(d, ext);
            for (int i = 0; i < k; ++i) extend(s.arcPoint(ext[i]), Reach::Cut);
        }
        double f = feedPerMinute(st.feed, st.feedPerRev, st, s.centre.x);
        cutting(s, m, f, st.feed > 0.0);
        addFeed(len, f);
        break;
    }
    case SegmentType::Hole: {
        for (Totals* x : sums_) ++x->holes;
        cutSeen_ = true;
        if (pendingCount_ && !m.lathe) feedStarts(s.top.z, s.line);
        double feed = std::isnan(s.cycleFeed) ? st.feed : s.cycleFeed;
        bool perRev = std::isnan(s.cycleFeed) ? st.feedPerRev : s.cycleFeedPerRev;
        double f = feedPerMinute(feed, perRev, st, 0.0);
        cutting(s, m, f, feed > 0.0);
        double approach = apt::length(s.top - s.start);
        double depth = apt::length(s.bottom - s.top);
        double out = apt::length(s.start - s.bottom);
        addRapid(approach);
        addFeed(depth, f);
        if (s.feedOut) addFeed(out, f);
        else addRapid(out);
        if (m.deepCycle && s.increment > 0.0 && depth > s.increment) {
            // Full retracts to the rapid level between the pecks.
            double pecks = std::ceil(depth / s.increment);
            if (pecks < 1e6)
                for (double k = 1; k < pecks; ++k) addRapid(2.0 * k * s.increment);
        }
        addDwell(s.dwell);
        extend(s.start, Reach::Rapid);
        extend(s.top, Reach::Rapid);
        extend(s.point, Reach::Passed);
        extend(s.bottom, Reach::Cut);
        break;
    }
    case SegmentType::Thread: {
        for (Totals* x : sums_) ++x->threads;
        double len = apt::length(s.end - s.start);
        double f = feedPerMinute(s.pitch, true, st, 0.5 * (s.start.x + s.end.x));
        cutting(s, m, f, s.pitch > 0.0);
        // Each pass cuts the length and returns to its start at rapid.
        for (int i = 0; i < s.passes; ++i) {
            addFeed(len, f);
            addRapid(len + 2.0 * s.threadDepth);
        }
        double inside = s.inward ? s.threadDepth : -s.threadDepth;
        for (Vec3 q : {s.start, s.end, s.start + Vec3{inside, 0, 0}, s.end + Vec3{inside, 0, 0}})
            extend(q, Reach::Cut);
        break;
    }
    }
    checkTime(s.line);
}

void ReportBuilder::event(const apt::Event& e, const apt::ToolpathSummary& summary) {
    addEvent(e, modelState(summary));
    if (also_) also_->event(e, summary);
}

void ReportBuilder::addEvent(const apt::Event& e, const ModelState& m) {
    modelTools_ = m.tools;
    resolveOptions(m.inch);
    if (e.type == apt::Event::Type::Operation) {
        operation_ = e.operation;
        operationTotals(operation_, -1);
        report_.operations[static_cast<size_t>(operation_ + 1)].totals.firstLine = e.line;
        return;
    }
    sums_[0] = &toolTotals(e.tool);
    sums_[1] = &operationTotals(operation_, e.tool >= 0 && e.type == apt::Event::Type::ToolChange ? e.tool : -1);
    sums_[2] = &report_.total;
    sumsTool_ = -3;  // the next segment finds its own
    switch (e.type) {
    case apt::Event::Type::ToolChange: {
        tool_ = e.tool;
        markLines(e.line);
        for (Totals* x : sums_) {
            ++x->toolChanges;
            x->toolChangeSeconds += report_.options.toolChangeSeconds;
        }
        statementSeconds_ = report_.options.toolChangeSeconds;
        checkTime(e.line);
        break;
    }
    case apt::Event::Type::Dwell: {
        for (Totals* x : sums_) ++x->dwells;
        if (e.seconds >= 0.0 && std::isfinite(e.seconds)) addDwell(e.seconds);
        else
            for (Totals* x : sums_) ++x->untimed;
        checkTime(e.line);
        break;
    }
    case apt::Event::Type::Stop:
    case apt::Event::Type::Operation:
        break;
    }
}

bool ReportBuilder::add(const apt::Statement& s, const StatementFacts* facts) {
    StatementFacts own;
    if (!facts) {
        own = statementFacts(s);
        facts = &own;
    }
    beginStatement(s, *facts, model_.summary().tools.size());
    bool ok = model_.add(s);
    const auto& warnings = model_.summary().warnings;
    for (; warningsSeen_ < warnings.size(); ++warningsSeen_)
        addWarning(warnings[warningsSeen_], model_.summary().warningLines[warningsSeen_]);
    if (!ok) addModelError(*model_.error());
    endStatement();
    return ok;
}

void ReportBuilder::beginStatement(const apt::Statement& s, const StatementFacts& facts, size_t modelTools) {
    current_ = &s;
    facts_ = &facts;
    modelTools_ = modelTools;
    if (facts.nonFinite != StatementFacts::kNone)
        find(kNumber, s.line, "the number \"" + std::string(s.fields[facts.nonFinite].text) + "\"");
    if (facts.cycle) {
        // Counted for the tool in use; the model keeps only the program's count.
        ++toolTotals(tool_).cycles;
        ++operationTotals(operation_, -1).cycles;
        ++report_.total.cycles;
    }
}

void ReportBuilder::endStatement() {
    // The statement that reaches a position, which a later finding (an arc
    // whose start is off its circle) may name.
    if (current_ && (current_->majorIs("GOTO") || current_->majorIs("FROM") || current_->majorIs("GODLTA"))) {
        positionLine_ = current_->line;
        positionLength_ = std::min(current_->text.size(), sizeof positionText_);
        std::memcpy(positionText_, current_->text.data(), positionLength_);
    }
    current_ = nullptr;
    facts_ = nullptr;
}

void ReportBuilder::addWarning(std::string_view w, size_t line) {
    find(w.find("CIRCLE") != std::string::npos ? kArc : kRead, line, std::string(w.substr(w.find(": ") + 2)));
}

void ReportBuilder::finish(apt::ToolpathBuilder& model, const apt::ReadError* readError) {
    if (readError) {
        find(kRead, readError->line, readError->message);
        report_.complete = false;
    } else if (!model.finish()) {
        find(kRead, model.error()->line, model.error()->message);
    }
    const apt::ToolpathSummary& sm = model.summary();
    modelTools_ = sm.tools.size();
    toolTotals(0);
    if (report_.tools.size() == 1 && sm.tools.empty() && report_.tools[0].totals.dwells == 0)
        report_.tools.clear();
    for (size_t i = 0; i < report_.tools.size() && i < sm.tools.size(); ++i) {
        report_.tools[i].tool = sm.tools[i];
        Totals& t = report_.tools[i].totals;
        if (t.firstLine == 0) t.firstLine = sm.tools[i].line;
    }
    // Operations only where the file marks them; what came before the first
    // marker only where something happened.
    auto& ops = report_.operations;
    if (sm.operations.empty()) {
        ops.clear();
    } else {
        if (ops.size() < sm.operations.size() + 1) ops.resize(sm.operations.size() + 1);
        for (size_t i = 0; i < sm.operations.size(); ++i) ops[i + 1].operation = sm.operations[i];
        const Totals& before = ops.front().totals;
        if (before.seconds() == 0.0 && before.bounds.empty() && before.untimed == 0) ops.erase(ops.begin());
    }
    if (!report_.complete) {
        // The reading stopped: the read check holds the fault, and the end is
        // not known.
        report_.checks[kEnd].checked = false;
        report_.checks[kEnd].why = "the file could not be read to its end";
    } else if (!sm.finished || sm.lastMajor != "FINI") {
        std::string what = sm.statements == 0 ? std::string("the file holds no statement")
                           : !sm.ended && !sm.finished
                               ? "the file ends with " + sm.lastMajor + ", not END and FINI: it looks truncated"
                               : "the file ends with " + sm.lastMajor + ", not FINI";
        find(kEnd, sm.lastStatementLine, what);
    }
    if (sm.lathe) {
        report_.checks[kClearance].checked = false;
        report_.checks[kClearance].why = "a lathe program: Z is the turning axis";
    }
    report_.clearance = clearance_;
    resolveOptions(sm.units == "INCH");
    report_.summary = sm;
}

bool reportToolpath(apt::ByteSource& source, const ReportOptions& options, ToolpathReport& report,
                    std::string& error) {
    apt::StatementReader reader(source);
    ReportBuilder builder(options);
    apt::Statement s;
    while (reader.next(s)) builder.add(s);
    const apt::ReadError* e = reader.error();
    if (e && e->line <= 1 && reader.bytesRead() == 0) {
        error = e->message;
        return false;
    }
    builder.finish(e);
    report = builder.report();
    return true;
}

std::string formatDuration(double seconds) {
    if (!std::isfinite(seconds)) return "-";
    if (seconds >= 3.6e11) return ">100000000:00:00";
    long long s = std::llround(std::max(0.0, seconds));
    long long h = s / 3600, m = s / 60 % 60;
    s %= 60;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", h, m, s);
    return buf;
}

}  // namespace zeftran::report
