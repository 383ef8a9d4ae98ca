// zeftran-report's checks of a part programmer: rapids below the clearance,
// the envelope, arcs off their circle, statements that cannot be used; MCS
// frames to world positions; operations; and --compare of two programs.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <tuple>

#include "IncBuilder.h"
#include "ReportCommand.h"
#include "ReportRun.h"
#include "Subprocess.h"
#include "app/ToolOptions.h"
#include "report/Compare.h"
#include "report/IncSource.h"
#include "report/ReportFormat.h"
#include "report/ToolpathReport.h"
#include "view/Loader.h"

namespace zeftran::report {
namespace {

using nlohmann::json;
using test::TempDir;

const std::string kExamples = std::string(ZEFTRAN_SOURCE_DIR) + "/examples/";

using test::crlf;
using test::reportOf;

// The precisions the INC translations take are remembered by zeftran: the
// tests keep them out of the user's settings.
const TempDir& configHome() {
    static TempDir dir;
    static bool set = (::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1), true);
    (void)set;
    return dir;
}

// The report of an INC file translated in memory with `switches`.
ToolpathReport incReport(const std::string& path, const std::vector<std::string>& switches,
                         ReportOptions options = {}) {
    configHome();
    std::string error;
    TranslatorOptions t = toolTranslatorOptions(path, switches);
    if (t.worldCoordinates) options.localFrames = true;
    auto source = IncSource::open(t, error);
    EXPECT_TRUE(source) << error;
    ToolpathReport r;
    EXPECT_TRUE(reportToolpath(*source, options, r, error)) << error;
    std::string failure = source->finish();
    if (!failure.empty()) r.addTranslationFailure(failure);
    return r;
}

// A program that cuts at Z -3 and travels at the clearance Z 50 it starts at.
std::vector<std::string> program(const std::vector<std::string>& middle) {
    std::vector<std::string> lines = {"UNITS/MM", "CUTTER/10.000000", "LOADTL/1", "SPINDL/RPM,1000,CLW",
                                      "RAPID", "GOTO/0,0,50", "RAPID", "GOTO/10,10,50", "RAPID",
                                      "GOTO/10,10,5", "FEDRAT/MMPM,500.000000", "GOTO/10,10,-3"};
    lines.insert(lines.end(), middle.begin(), middle.end());
    lines.insert(lines.end(), {"RAPID", "GOTO/0,0,50", "END", "FINI"});
    return lines;
}

TEST(ReportChecks, CrashEnvelopeArcAndUnreadableStatements) {
    ReportOptions envelope;
    envelope.hasEnvelope = true;
    envelope.envelopeMin = {0, 0, -10};
    envelope.envelopeMax = {100, 100, 60};
    ReportOptions clearance10;
    clearance10.clearance = 10.0;
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        ReportOptions options;
        Check check;
        std::vector<size_t> findingLines;  // of every finding of `check`
        const char* statement;             // the statement of the first, as quoted
        const char* message;               // part of its message
    };
    const std::vector<Case> cases = {
        // Lines 1-12 are the program's start; the middle begins on line 13.
        {"a rapid at cutting depth",
         program({"GOTO/20,10,-3", "RAPID", "GOTO/40,10,-3", "RAPID", "GOTO/40,10,50"}), {}, kClearance, {15},
         "GOTO/40,10,-3", "a rapid moves in XY at Z -3.000, below the clearance Z 50.000"},
        {"a rapid plunge below the next feed start",
         program({"RAPID", "GOTO/10,10,50", "RAPID", "GOTO/40,10,50", "RAPID", "GOTO/40,10,-2", "RAPID",
                  "GOTO/40,10,2", "GOTO/40,10,-3", "RAPID", "GOTO/40,10,50"}),
         {}, kClearance, {18}, "GOTO/40,10,-2", "below Z 2.000 where the next feed move starts (line 21)"},
        {"a traverse below a given clearance",
         program({"RAPID", "GOTO/10,10,5", "RAPID", "GOTO/40,10,5", "GOTO/40,10,-3", "RAPID", "GOTO/40,10,50"}),
         clearance10, kClearance,
         {16}, "GOTO/40,10,5", "below the clearance Z 10.000"},
        {"a point outside the envelope",
         program({"GOTO/10,-90000,-3", "GOTO/10,10,-3", "RAPID", "GOTO/10,10,50"}), envelope, kEnvelope,
         {13}, "GOTO/10,-90000,-3", "Y -90000.000 below 0.000"},
        {"an arc whose start is off its circle",
         program({"GOTO/0.7,0,-3", "CIRCLE/10,0,-3,0,0,1,10", "GOTO/20,0,-3", "RAPID", "GOTO/20,0,50"}), {},
         kArc, {13}, "GOTO/0.7,0,-3",
         "the start of the arc to line 15 lies 0.700000 off the circle of radius 10.000000"},
        {"an arc whose end is off its circle",
         program({"GOTO/0,0,-3", "CIRCLE/10,0,-3,0,0,1,10", "GOTO/19,0,-3", "RAPID", "GOTO/19,0,50"}), {}, kArc,
         {15}, "GOTO/19,0,-3",
         "the arc's end point lies 1.000000 off"},
        {"an unreadable statement in the middle of the file",
         program({"GOTO/20,10,-3", "GOTO/1,2", "GOTO/30,10,-3", "MCS/1,0,0", "GOTO/40,10,-3", "RAPID",
                  "GOTO/40,10,50"}),
         {}, kRead,
         {14, 16}, "GOTO/1,2", "GOTO needs 3 or 6 numbers, not 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolpathReport r = reportOf(c.lines, c.options);
        const CheckResult& result = r.checks[c.check];
        ASSERT_EQ(result.count, c.findingLines.size()) << formatChecks(r);
        for (size_t i = 0; i < c.findingLines.size(); ++i) EXPECT_EQ(result.findings[i].line, c.findingLines[i]);
        EXPECT_EQ(result.findings[0].statement, c.statement);
        EXPECT_NE(result.findings[0].message.find(c.message), std::string::npos) << result.findings[0].message;
        // The one fault and no other; the report covers the whole file.
        EXPECT_EQ(r.failedChecks(), 1u) << formatChecks(r);
        EXPECT_TRUE(r.complete);
        EXPECT_TRUE(r.checks[kEnd].passed());
        EXPECT_EQ(r.total.lastLine, c.lines.size() - 2);
    }
    // The same programs without their faults pass; the envelope is only
    // checked where one is given.
    ToolpathReport clean = reportOf(program({"GOTO/20,10,-3", "RAPID", "GOTO/20,10,50", "RAPID",
                                             "GOTO/40,10,50", "RAPID", "GOTO/40,10,2", "GOTO/40,10,-3",
                                             "RAPID", "GOTO/40,10,50"}));
    EXPECT_TRUE(clean.passed()) << formatChecks(clean);
    EXPECT_EQ(clean.clearance, 50.0);
    EXPECT_FALSE(clean.checks[kEnvelope].checked);
    EXPECT_EQ(clean.checkedChecks(), kChecks - 1);
    EXPECT_NE(formatChecks(clean).find("Checks: all 10 passed, 1 not made"), std::string::npos);
}

TEST(ReportChecks, TheEndCheckSpeaksOfTheEndOnly) {
    // A statement that cannot be used is a read finding; the end is checked
    // on its own.
    ToolpathReport r = reportOf({"UNITS/MM", "LOADTL/1", "GOTO/1,x,3", "GOTO/0,0,0"});
    EXPECT_EQ(r.checks[kRead].count, 1u);
    ASSERT_EQ(r.checks[kEnd].count, 1u);
    EXPECT_EQ(r.checks[kEnd].findings[0].message, "the file ends with GOTO, not END and FINI: it looks truncated");
    // An INC file cut off in a record: the translation's failure is a read
    // finding in English, and the end speaks of what zeftran wrote.
    TempDir dir;
    const std::string inc = test::readFile(kExamples + "all_records.inc");
    test::writeFile(dir.file("cut.inc"), inc.substr(0, inc.size() / 2 + 1));
    ToolpathReport cut = incReport(dir.file("cut.inc"), {});
    ASSERT_FALSE(cut.checks[kRead].findings.empty());
    const std::string& message = cut.checks[kRead].findings[0].message;
    EXPECT_EQ(message.rfind("zeftran: message 104: record type ", 0), 0u) << message;
    EXPECT_EQ(message.find("tietue"), std::string::npos) << message;
    EXPECT_EQ(cut.checks[kEnd].findings.at(0).message.find("could not be read"), std::string::npos);
    EXPECT_TRUE(cut.checks[kEnd].checked);
}

// The report and the viewer count the failed checks alike: on a file that is
// whole, on one with a statement that cannot be used, and on an INC file cut
// off in a record.
TEST(ReportChecks, TheViewerCountsAsTheReportDoes) {
    configHome();
    TempDir dir;
    const std::string inc = test::readFile(kExamples + "all_records.inc");
    test::writeFile(dir.file("cut.inc"), inc.substr(0, inc.size() / 2 + 1));
    test::writeFile(dir.file("bad.apt"), crlf(program({"GOTO/1,2", "GOTO/20,10,-3", "RAPID", "GOTO/20,10,50"})));
    for (const std::string& path : {kExamples + "five_axis.inc", dir.file("cut.inc"), dir.file("bad.apt")}) {
        SCOPED_TRACE(path);
        ToolpathReport r;
        if (path.ends_with(".inc")) {
            r = incReport(path, {});
        } else {
            std::string error;
            auto source = apt::FileSource::open(path, error);
            ASSERT_TRUE(reportToolpath(*source, {}, r, error)) << error;
        }
        std::atomic<bool> cancel{false};
        const view::Loaded loaded = view::load(view::parseViewerArguments({path}), {}, cancel);
        EXPECT_EQ(loaded.report.failedChecks(), r.failedChecks()) << formatChecks(loaded.report) << formatChecks(r);
        EXPECT_EQ(loaded.report.checkedChecks(), r.checkedChecks());
        for (size_t k = 0; k < kChecks; ++k) EXPECT_EQ(loaded.report.checks[k].count, r.checks[k].count) << k;
        ASSERT_GT(r.failedChecks(), 0u);
        // The window says "failed / checked" in its language from these.
        EXPECT_EQ(loaded.model->totals.failedChecks, r.failedChecks());
        EXPECT_EQ(loaded.model->totals.checks, r.checkedChecks());
    }
}

TEST(ReportFrames, TwoFramesGiveTheWorldExtentsAndLengths) {
    // Two operations, the second in a frame turned a quarter about Z with
    // its origin at X 200: (x, y, z) there lies at (200 - y, x, z).
    const std::vector<std::string> lines = {
        "UNITS/MM", "LOADTL/1", "SPINDL/RPM,1000,CLW", "FEDRAT/MMPM,1000.000000",
        "MCS/1,0,0,0,1,0,0,0,1,0,0,0", "RAPID", "GOTO/0,0,10", "GOTO/0,0,0", "GOTO/50,0,0", "RAPID", "GOTO/50,0,10",
        "MCS/0,1,0,-1,0,0,0,0,1,200,0,0", "RAPID", "GOTO/0,0,10", "GOTO/0,0,0", "GOTO/50,0,0", "RAPID",
        "GOTO/50,0,10", "END", "FINI"};
    ToolpathReport world = reportOf(lines);
    EXPECT_EQ(world.total.bounds.min.x, 0.0);
    EXPECT_EQ(world.total.bounds.max.x, 200.0);
    EXPECT_EQ(world.total.bounds.min.y, 0.0);
    EXPECT_EQ(world.total.bounds.max.y, 50.0);
    EXPECT_NEAR(world.total.rapidLength, 10.0 + 150.0 + 10.0, 1e-12);
    EXPECT_NEAR(world.total.feedLength, 120.0, 1e-12);
    EXPECT_TRUE(world.summary.framesApplied);
    ASSERT_EQ(world.summary.frameList.size(), 2u);
    EXPECT_EQ(world.summary.frameList[1].line, 12u);
    EXPECT_NE(formatReport(world).find("Frames: 2 MCS (lines 5, 12); positions in world coordinates"),
              std::string::npos);
    // As written: both operations on top of each other.
    ReportOptions local;
    local.localFrames = true;
    ToolpathReport asWritten = reportOf(lines, local);
    EXPECT_EQ(asWritten.total.bounds.max.x, 50.0);
    EXPECT_EQ(asWritten.total.bounds.max.y, 0.0);
    EXPECT_NEAR(asWritten.total.rapidLength, 70.0, 1e-12);

    // Through the translator: a two-frame INC file gives, without -W, the
    // extents and lengths that the same file translated with -W gives.
    const std::string five = kExamples + "five_axis.inc";
    ToolpathReport plain = incReport(five, {});
    ToolpathReport withW = incReport(five, {"-W"});
    ASSERT_TRUE(plain.summary.framesApplied);
    EXPECT_FALSE(withW.summary.framesApplied);
    for (auto [a, b] : {std::pair{plain.total.bounds.min, withW.total.bounds.min},
                        std::pair{plain.total.bounds.max, withW.total.bounds.max}}) {
        EXPECT_NEAR(a.x, b.x, 2e-6);
        EXPECT_NEAR(a.y, b.y, 2e-6);
        EXPECT_NEAR(a.z, b.z, 2e-6);
    }
    EXPECT_NEAR(plain.total.feedLength, withW.total.feedLength, 1e-5);
    EXPECT_NEAR(plain.total.rapidLength, withW.total.rapidLength, 1e-5);
    EXPECT_NEAR(plain.total.minTilt, withW.total.minTilt, 1e-4);
    EXPECT_NEAR(plain.total.maxTilt, withW.total.maxTilt, 1e-4);

    // Point by point: every position and tool axis the model takes through
    // the frames is the one -W writes, to the printed digits (the axes to
    // the float -W rounds them to).
    auto text = [&](const std::vector<std::string>& switches) {
        std::string error;
        auto source = IncSource::open(toolTranslatorOptions(five, switches), error);
        EXPECT_TRUE(source) << error;
        std::string t;
        char buf[4096];
        while (size_t got = source->read(buf, sizeof buf)) t.append(buf, got);
        EXPECT_EQ(source->finish(), "");
        return t;
    };
    apt::ReadError error;
    apt::ToolpathOptions asWrittenOptions;
    asWrittenOptions.applyFrames = false;
    const std::string plainText = text({"-5"}), worldText = text({"-5", "-W"});
    auto a = apt::loadToolpath(plainText, error), b = apt::loadToolpath(worldText, error, asWrittenOptions);
    ASSERT_TRUE(a && b) << error.message;
    ASSERT_EQ(a->segments.size(), b->segments.size());
    ASSERT_GT(a->segments.size(), 10u);
    for (size_t i = 0; i < a->segments.size(); ++i) {
        const apt::Segment &x = a->segments[i], &y = b->segments[i];
        SCOPED_TRACE(x.line);
        for (auto [p, q, tolerance] : {std::tuple{x.end, y.end, 2e-6}, std::tuple{x.axis, y.axis, 1e-7}}) {
            EXPECT_NEAR(p.x, q.x, tolerance);
            EXPECT_NEAR(p.y, q.y, tolerance);
            EXPECT_NEAR(p.z, q.z, tolerance);
        }
    }
}

TEST(ReportOperations, OpertnSplitsTimeLengthsToolsAndExtents) {
    ReportOptions o;
    o.rapidRate = 1000.0;
    ToolpathReport r = reportOf({"UNITS/MM", "CUTTER/10.000000", "LOADTL/1", "SPINDL/RPM,1000,CLW",
                                 "FEDRAT/MMPM,100.000000", "GOTO/0,0,0",
                                 "OPERTN/1,-1,-1", "GOTO/100,0,0",                        // 60 s
                                 "OPERTN/5,3,-1", "RAPID", "GOTO/100,0,100",              // 6 s
                                 "CUTTER/6.000000", "LOADTL/2", "SPINDL/RPM,1000,CLW",    // 10 s
                                 "GOTO/100,50,100",                                       // 30 s
                                 "END", "FINI"},
                                o);
    // The first tool change comes before the first OPERTN.
    ASSERT_EQ(r.operations.size(), 3u);
    EXPECT_EQ(r.operations[0].operation.line, 0u);
    EXPECT_NEAR(r.operations[0].totals.seconds(), 10.0, 1e-9);
    const OperationSummary &a = r.operations[1], &b = r.operations[2];
    EXPECT_EQ(a.operation.line, 7u);
    EXPECT_EQ(a.operation.code, 1);
    EXPECT_NEAR(a.totals.feedSeconds, 60.0, 1e-9);
    EXPECT_NEAR(a.totals.feedLength, 100.0, 1e-9);
    EXPECT_EQ(a.tools, std::vector<int>{0});
    EXPECT_EQ(a.totals.bounds.max.x, 100.0);
    EXPECT_EQ(a.totals.bounds.max.z, 0.0);
    EXPECT_EQ(b.operation.text, "OPERTN/5,3,-1");
    EXPECT_NEAR(b.totals.rapidSeconds, 6.0, 1e-9);
    EXPECT_NEAR(b.totals.toolChangeSeconds, 10.0, 1e-9);
    EXPECT_NEAR(b.totals.feedSeconds, 30.0, 1e-9);
    EXPECT_EQ(b.tools, (std::vector<int>{0, 1}));
    EXPECT_EQ(b.totals.bounds.min.z, 100.0);  // the rapid's start is the first operation's end
    EXPECT_EQ(b.totals.bounds.max.y, 50.0);
    EXPECT_NEAR(10.0 + a.totals.seconds() + b.totals.seconds(), r.total.seconds(), 1e-9);
    // Per tool, the start of the first move belongs to the tool before.
    EXPECT_EQ(r.tools[1].totals.bounds.min.y, 50.0);
    EXPECT_EQ(r.tools[1].totals.bounds.min.z, 100.0);

    const json j = reportJson(r);
    ASSERT_EQ(j["operations"].size(), 3u);
    EXPECT_EQ(j["operations"][0]["code"], nullptr);
    EXPECT_EQ(j["operations"][2]["statement"], "OPERTN/5,3,-1");
    EXPECT_EQ(j["operations"][2]["tools"], json::array({0, 1}));
    EXPECT_EQ(j["operations"][2]["totals"]["tool_change_seconds"], 10.0);
    const std::string text = formatReport(r);
    EXPECT_NE(text.find("\nOperations\n"), std::string::npos) << text;
    EXPECT_NE(text.find("      OPERTN/5,3,-1\n"), std::string::npos) << text;
    // No OPERTN: no operations.
    EXPECT_TRUE(reportOf({"UNITS/MM", "LOADTL/1", "GOTO/0,0,0", "END", "FINI"}).operations.empty());
}

TEST(ReportCounts, RapidsHolesAndLathePrograms) {
    // Four RAPID moves and two holes: the cycle's travel to the first hole is
    // timed as a rapid and counted with the hole.
    ToolpathReport r = reportOf({"UNITS/MM", "CUTTER/6.000000", "LOADTL/1", "SPINDL/RPM,1000,CLW", "RAPID",
                                 "GOTO/0,0,50", "RAPID", "GOTO/10,0,50", "RAPID", "GOTO/10,10,50", "RAPID",
                                 "GOTO/10,10,20", "CYCLE/DRILL,FEDTO,-8,MMPM,100,RAPTO,2,RTRCTO,5", "GOTO/20,0,0",
                                 "GOTO/30,0,0", "CYCLE/OFF", "RAPID", "GOTO/30,0,50", "END", "FINI"});
    EXPECT_EQ(r.total.rapidMoves, 4u);
    EXPECT_EQ(r.total.holes, 2u);
    EXPECT_NEAR(r.total.rapidLength, 10 + 10 + 30 + std::sqrt(425.0) + 2 * (3 + 13) + 10 + 45, 1e-9);
    // A lathe program: Z is the turning axis, so no depth is given.
    ToolpathReport lathe = reportOf({"UNITS/MM", "TURRET/1,1,0,0,FRONT", "SPINDL/RPM,500,CLW",
                                     "FEDRAT/MMPR,0.2", "GOTO/20,0,5", "GOTO/20,0,-30", "END", "FINI"});
    const std::string text = formatReport(lathe);
    EXPECT_EQ(text.find("Deepest Z"), std::string::npos) << text;
    EXPECT_TRUE(reportJson(lathe)["total"]["deepest_z"].is_null());
    EXPECT_FALSE(lathe.checks[kClearance].checked);
    EXPECT_NE(formatReport(r).find("Deepest Z -8.000"), std::string::npos);
}

Comparison compareTexts(const std::vector<std::string>& a, const std::vector<std::string>& b,
                        double tolerance = 0.001) {
    std::string ta = crlf(a), tb = crlf(b);
    apt::MemorySource sa(ta), sb(tb);
    CompareOptions o;
    o.tolerance = tolerance;
    Comparison c;
    std::string error;
    EXPECT_TRUE(compareToolpaths(sa, sb, o, c, error)) << error;
    return c;
}

TEST(ReportCompare, DifferencesWithinAndBeyondTheTolerance) {
    const std::vector<std::string> base = {
        "UNITS/MM", "CUTTER/10.000000", "LOADTL/1", "SPINDL/RPM,1000,CLW", "FEDRAT/MMPM,500.000000",
        "RAPID", "GOTO/0,0,10", "GOTO/0,0,0", "GOTO/50,0,0", "GOTO/50,50,0", "GOTO/0,50,0", "RAPID",
        "GOTO/0,50,10", "END", "FINI"};
    auto with = [&](std::vector<std::pair<size_t, std::string>> changes) {
        std::vector<std::string> v = base;
        for (auto& [line, text] : changes) v[line - 1] = text;
        return v;
    };
    struct Case {
        const char* name;
        std::vector<std::string> changed;
        size_t statements, tools, feeds, spindles;
        double deviation;
        size_t oldLine, newLine;  // of the largest deviation
        bool differs;
    };
    const std::vector<Case> cases = {
        {"identical files", base, 0, 0, 0, 0, 0.0, 0, 0, false},
        {"a changed feed", with({{5, "FEDRAT/MMPM,400.000000"}}), 0, 0, 1, 0, 0.0, 0, 0, true},
        {"a moved contour", with({{9, "GOTO/50,0.5,0"}, {10, "GOTO/50,50.5,0"}}), 2, 0, 0, 0, 0.5, 9, 9, true},
        {"a changed tool", with({{3, "LOADTL/2"}}), 0, 1, 0, 0, 0.0, 0, 0, true},
        {"a changed spindle speed", with({{4, "SPINDL/RPM,1200,CLW"}}), 0, 0, 0, 1, 0.0, 0, 0, true},
        {"numbers within the tolerance", with({{9, "GOTO/50.0004,0,0"}}), 0, 0, 0, 0, 0.0004, 9, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Comparison r = compareTexts(base, c.changed);
        EXPECT_EQ(r.statements.count, c.statements);
        EXPECT_EQ(r.tools.count, c.tools);
        EXPECT_EQ(r.feeds.count, c.feeds);
        EXPECT_EQ(r.spindles.count, c.spindles);
        EXPECT_NEAR(r.deviation, c.deviation, 1e-9);
        if (c.deviation > 0.0) {
            EXPECT_EQ(r.deviationOldLine, c.oldLine);
            EXPECT_EQ(r.deviationNewLine, c.newLine);
        }
        EXPECT_EQ(r.differs(), c.differs) << formatComparison(r);
        EXPECT_EQ(r.pairedPoints, 5u);
        EXPECT_EQ(r.oldOnly + r.newOnly, 0u);
    }
    // The changed feed: one finding, with both lines, and the time it costs.
    Comparison feed = compareTexts(base, cases[1].changed);
    ASSERT_EQ(feed.feeds.examples.size(), 1u);
    EXPECT_EQ(feed.feeds.examples[0].oldLine, 5u);
    EXPECT_EQ(feed.feeds.examples[0].newText, "FEDRAT/MMPM,400.000000");
    EXPECT_NEAR(feed.total.newSeconds - feed.total.oldSeconds, 60.0 * 160.0 * (1.0 / 400 - 1.0 / 500), 1e-9);
    ASSERT_EQ(feed.toolTimes.size(), 1u);
    const json j = comparisonJson(feed);
    EXPECT_EQ(j["schema"], "zeftran-compare/1");
    EXPECT_EQ(j["feeds"]["count"], 1);
    EXPECT_EQ(j["differs"], true);
    // A statement put in: the files meet again after it, and the path's
    // points pair as before.
    std::vector<std::string> more = base;
    more.insert(more.begin() + 8, "FEDRAT/MMPM,300.000000");
    Comparison inserted = compareTexts(base, more);
    EXPECT_EQ(inserted.feeds.count, 1u);
    ASSERT_EQ(inserted.feeds.examples.size(), 1u);
    EXPECT_EQ(inserted.feeds.examples[0].oldLine, 0u);
    EXPECT_EQ(inserted.feeds.examples[0].newLine, 9u);
    EXPECT_EQ(inserted.statements.count, 0u) << formatComparison(inserted);
    EXPECT_EQ(inserted.pairedPoints, 5u);
    EXPECT_EQ(inserted.deviation, 0.0);
    // A statement left out, the other way round.
    Comparison removed = compareTexts(more, base);
    EXPECT_EQ(removed.feeds.count, 1u);
    EXPECT_EQ(removed.statements.count, 0u);
    // An extra statement at the end is a difference too.
    std::vector<std::string> longer = base;
    longer.insert(longer.end() - 2, "GOTO/0,50,20");
    Comparison extra = compareTexts(base, longer);
    EXPECT_TRUE(extra.differs());
    EXPECT_EQ(extra.newOnly, 1u);
}

TEST(ReportCompare, OneProgramAtTwoPrecisionsAndTheCommandLine) {
    configHome();
    TempDir dir;
    // Moves to numbers of many digits.
    IncBuilder inc;
    for (int i = 0; i < 40; ++i)
        inc.move(1, 1.234567f * static_cast<float>(i), 7.654321f - 0.3333f * static_cast<float>(i), -0.123457f);
    const std::string pocket = dir.file("digits.inc");
    test::writeFile(pocket, inc.str());
    // Translated at six and at three decimals: within the default tolerance.
    std::string error;
    auto six = IncSource::open(toolTranslatorOptions(pocket, {}), error);
    auto three = IncSource::open(toolTranslatorOptions(pocket, {"-PRECISION", "3"}), error);
    ASSERT_TRUE(six && three) << error;
    Comparison c;
    ASSERT_TRUE(compareToolpaths(*six, *three, {}, c, error)) << error;
    EXPECT_FALSE(c.differs()) << formatComparison(c);
    EXPECT_EQ(c.pairedPoints, 39u);
    EXPECT_GT(c.deviation, 0.0);
    EXPECT_LE(c.deviation, 0.001);
    // With a tighter tolerance the rounding is a difference.
    auto six2 = IncSource::open(toolTranslatorOptions(pocket, {}), error);
    auto three2 = IncSource::open(toolTranslatorOptions(pocket, {"-PRECISION", "3"}), error);
    CompareOptions tight;
    tight.tolerance = 1e-6;
    Comparison d;
    ASSERT_TRUE(compareToolpaths(*six2, *three2, tight, d, error)) << error;
    EXPECT_TRUE(d.differs());

    // The command: exit status 0 for no difference, 1 beyond the tolerance.
    test::writeFile(dir.file("a.apt"), crlf({"UNITS/MM", "LOADTL/1", "GOTO/0,0,0", "GOTO/1,0,0", "END", "FINI"}));
    test::writeFile(dir.file("b.apt"), crlf({"UNITS/MM", "LOADTL/1", "GOTO/0,0,0", "GOTO/1,0.01,0", "END", "FINI"}));
    auto run = [&](std::vector<std::string> args, std::string& text) {
        ReportCommand command = parseReportArguments(args);
        EXPECT_TRUE(command.error.empty()) << command.error;
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        int status = runReport(command, out, err);
        std::rewind(out);
        text.clear();
        char buf[4096];
        while (size_t n = std::fread(buf, 1, sizeof buf, out)) text.append(buf, n);
        std::fclose(out);
        std::fclose(err);
        return status;
    };
    std::string text;
    EXPECT_EQ(run({"--compare", dir.file("a.apt"), dir.file("a.apt")}, text), kReportOk);
    EXPECT_NE(text.find("The programs agree within the tolerance."), std::string::npos) << text;
    EXPECT_EQ(run({"--compare", dir.file("a.apt"), dir.file("b.apt")}, text), kReportFailed);
    EXPECT_NE(text.find("Largest deviation 0.010000 mm: line 4"), std::string::npos) << text;
    EXPECT_EQ(run({"--compare", dir.file("a.apt"), dir.file("b.apt"), "--tolerance", "0.02", "--json"}, text),
              kReportOk);
    EXPECT_EQ(json::parse(text)["differs"], false);
    EXPECT_FALSE(parseReportArguments({"--compare", dir.file("a.apt")}).error.empty());
    EXPECT_FALSE(parseReportArguments({"a.apt", "--envelope", "1,2,3"}).error.empty());
    ReportCommand box = parseReportArguments({"a.apt", "--envelope", "10,0,-5,0,20,5", "--clearance", "-2"});
    EXPECT_TRUE(box.options.hasEnvelope);
    EXPECT_EQ(box.options.envelopeMin.x, 0.0);
    EXPECT_EQ(box.options.envelopeMax.x, 10.0);
    EXPECT_EQ(box.options.clearance, -2.0);
}

}  // namespace
}  // namespace zeftran::report
