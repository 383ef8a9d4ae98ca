// Segments and events to lengths and times, per tool and in total, and the
// checks of a toolpath.
#include "report/ToolpathReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace zeftran::report {

using apt::Segment;
using apt::SegmentType;
using apt::Vec3;

namespace {

const char* const kCheckIds[kChecks] = {"end", "read", "feed", "spindle", "tool", "arc", "axis", "number", "time"};
const char* const kCheckTitles[kChecks] = {
    "the file ends with END and FINI",
    "every statement can be read and used",
    "cutting moves have a feed rate in force",
    "the spindle runs during cutting moves",
    "a tool is loaded before the first move",
    "arcs start and end on their circle",
    "tool axes are of unit length",
    "all numbers are finite",
    "every move, dwell and tool change takes a finite time of at most a day",
};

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

size_t ToolpathReport::failedChecks() const {
    size_t n = 0;
    for (const CheckResult& c : checks) n += c.passed() ? 0 : 1;
    return n;
}

ReportBuilder::ReportBuilder(const ReportOptions& options, apt::ToolpathSink* also)
    : given_(options), also_(also), model_(*this) {
    for (size_t i = 0; i < kChecks; ++i) {
        report_.checks[i].id = kCheckIds[i];
        report_.checks[i].title = kCheckTitles[i];
    }
    report_.options = options;
}

void ReportBuilder::find(Check check, size_t line, std::string message) {
    CheckResult& c = report_.checks[check];
    if (c.count > 0 && c.lastLine == line) return;  // one finding per statement
    c.lastLine = line;
    ++c.count;
    if (c.findings.size() >= kExamplesPerCheck) return;
    Finding f;
    f.line = line;
    if (current_ && current_->line == line) f.statement = shortened(current_->text);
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

void ReportBuilder::addFeed(Totals& t, double len, double perMinute) {
    t.feedLength += len;
    report_.total.feedLength += len;
    if (perMinute > 0.0) {
        double sec = 60.0 * len / perMinute;
        t.feedSeconds += sec;
        report_.total.feedSeconds += sec;
        statementSeconds_ += sec;
    }
}

void ReportBuilder::addRapid(Totals& t, double len) {
    double sec = 60.0 * len / report_.options.rapidRate;
    t.rapidLength += len;
    t.rapidSeconds += sec;
    report_.total.rapidLength += len;
    report_.total.rapidSeconds += sec;
    statementSeconds_ += sec;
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

void ReportBuilder::extend(Totals& t, Vec3 p, Reach reach) {
    for (Totals* x : {&t, &report_.total}) {
        x->bounds.add(p);
        if (reach == Reach::Rapid) minInto(x->lowestRapidZ, p.z);
        else if (reach == Reach::Cut) minInto(x->deepestZ, p.z);
    }
}

void ReportBuilder::markLines(Totals& t, size_t line) {
    for (Totals* x : {&t, &report_.total}) {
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
        ++toolTotals(s.tool).untimed;
        ++report_.total.untimed;
    }
}

void ReportBuilder::segment(const Segment& s, const apt::ToolpathSummary& summary) {
    addSegment(s, modelState(summary, &s));
    if (also_) also_->segment(s, summary);
}

void ReportBuilder::addSegment(const Segment& s, const ModelState& m) {
    modelTools_ = m.tools;
    resolveOptions(m.inch);
    Totals& t = toolTotals(s.tool);
    if (m.toolNumber < 0) find(kTool, s.line, "a move before any LOADTL or TURRET");
    markLines(t, s.line);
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
            for (Totals* x : {&t, &report_.total}) {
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
        extend(t, s.start, s.rapid ? Reach::Passed : Reach::Cut);
        extend(t, s.end, s.rapid ? Reach::Rapid : Reach::Cut);
        if (s.rapid) {
            ++t.rapidMoves;
            ++report_.total.rapidMoves;
            addRapid(t, len);
        } else {
            ++t.feedMoves;
            ++report_.total.feedMoves;
            double radius = 0.5 * (s.start.x + s.end.x);
            double f = feedPerMinute(st.feed, st.feedPerRev, st, radius);
            cutting(s, m, f, st.feed > 0.0);
            addFeed(t, len, f);
        }
        break;
    }
    case SegmentType::Arc: {
        ++t.arcs;
        ++report_.total.arcs;
        double tol = report_.options.arcTolerance;
        double worst = std::max(std::fabs(s.startRadius - s.radius), std::fabs(s.endRadius - s.radius));
        if (!(worst <= tol))
            find(kArc, s.line, "an end point lies " + std::to_string(worst) +
                                   " off the circle of radius " + std::to_string(s.radius));
        double r = 0.5 * (s.startRadius + s.endRadius);
        double around = s.sweep * r, up = s.endHeight - s.startHeight;
        double len = std::sqrt(around * around + up * up);
        extend(t, s.start, Reach::Cut);
        extend(t, s.end, Reach::Cut);
        double ext[2];
        for (Vec3 d : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}) {
            int k = s.arcExtremes(d, ext);
            for (int i = 0; i < k; ++i) extend(t, s.arcPoint(ext[i]), Reach::Cut);
        }
        double f = feedPerMinute(st.feed, st.feedPerRev, st, s.centre.x);
        cutting(s, m, f, st.feed > 0.0);
        addFeed(t, len, f);
        break;
    }
    case SegmentType::Hole: {
        ++t.holes;
        ++report_.total.holes;
        double feed = std::isnan(s.cycleFeed) ? st.feed : s.cycleFeed;
        bool perRev = std::isnan(s.cycleFeed) ? st.feedPerRev : s.cycleFeedPerRev;
        double f = feedPerMinute(feed, perRev, st, 0.0);
        cutting(s, m, f, feed > 0.0);
        double approach = apt::length(s.top - s.start);
        double depth = apt::length(s.bottom - s.top);
        double out = apt::length(s.start - s.bottom);
        addRapid(t, approach);
        addFeed(t, depth, f);
        if (s.feedOut) addFeed(t, out, f);
        else addRapid(t, out);
        if (m.deepCycle && s.increment > 0.0 && depth > s.increment) {
            // Full retracts to the rapid level between the pecks.
            double pecks = std::ceil(depth / s.increment);
            if (pecks < 1e6)
                for (double k = 1; k < pecks; ++k) addRapid(t, 2.0 * k * s.increment);
        }
        t.dwellSeconds += s.dwell;
        report_.total.dwellSeconds += s.dwell;
        statementSeconds_ += s.dwell;
        extend(t, s.start, Reach::Rapid);
        extend(t, s.top, Reach::Rapid);
        extend(t, s.point, Reach::Passed);
        extend(t, s.bottom, Reach::Cut);
        break;
    }
    case SegmentType::Thread: {
        ++t.threads;
        ++report_.total.threads;
        double len = apt::length(s.end - s.start);
        double f = feedPerMinute(s.pitch, true, st, 0.5 * (s.start.x + s.end.x));
        cutting(s, m, f, s.pitch > 0.0);
        // Each pass cuts the length and returns to its start at rapid.
        for (int i = 0; i < s.passes; ++i) {
            addFeed(t, len, f);
            addRapid(t, len + 2.0 * s.threadDepth);
        }
        double inside = s.inward ? s.threadDepth : -s.threadDepth;
        for (Vec3 q : {s.start, s.end, s.start + Vec3{inside, 0, 0}, s.end + Vec3{inside, 0, 0}})
            extend(t, q, Reach::Cut);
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
    switch (e.type) {
    case apt::Event::Type::ToolChange: {
        tool_ = e.tool;
        Totals& t = toolTotals(e.tool);
        markLines(t, e.line);
        ++t.toolChanges;
        ++report_.total.toolChanges;
        t.toolChangeSeconds += report_.options.toolChangeSeconds;
        report_.total.toolChangeSeconds += report_.options.toolChangeSeconds;
        statementSeconds_ = report_.options.toolChangeSeconds;
        checkTime(e.line);
        break;
    }
    case apt::Event::Type::Dwell: {
        Totals& t = toolTotals(e.tool);
        ++t.dwells;
        ++report_.total.dwells;
        if (e.seconds >= 0.0 && std::isfinite(e.seconds)) {
            t.dwellSeconds += e.seconds;
            report_.total.dwellSeconds += e.seconds;
            statementSeconds_ = e.seconds;
            checkTime(e.line);
        } else {
            ++t.untimed;
            ++report_.total.untimed;
        }
        break;
    }
    case apt::Event::Type::Stop:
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
        ++report_.total.cycles;
    }
}

void ReportBuilder::addWarning(std::string_view w, size_t line) {
    find(w.find("CIRCLE") != std::string::npos ? kArc : kRead, line, std::string(w.substr(w.find(": ") + 2)));
}

void ReportBuilder::finish(apt::ToolpathBuilder& model, const apt::ReadError* readError) {
    if (readError) {
        find(kRead, readError->line, readError->message);
        report_.complete = false;
    } else if (model.error()) {
        report_.complete = false;
    } else if (!model.finish()) {
        find(kRead, model.error()->line, model.error()->message);
        report_.complete = false;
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
    if (!sm.finished || sm.lastMajor != "FINI") {
        std::string what = sm.statements == 0 ? std::string("the file holds no statement")
                           : !report_.complete ? "the file could not be read to its end"
                           : !sm.ended && !sm.finished
                               ? "the file ends with " + sm.lastMajor + ", not END and FINI: it looks truncated"
                               : "the file ends with " + sm.lastMajor + ", not FINI";
        find(kEnd, sm.lastStatementLine, what);
    }
    resolveOptions(sm.units == "INCH");
    report_.summary = sm;
}

bool reportToolpath(apt::ByteSource& source, const ReportOptions& options, ToolpathReport& report,
                    std::string& error) {
    apt::StatementReader reader(source);
    ReportBuilder builder(options);
    apt::Statement s;
    while (reader.next(s))
        if (!builder.add(s)) break;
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
