// zeftran-report: time estimates against hand-computed values, extents of
// cycles to depth, the checks, the JSON output against its schema, INC input
// and the command line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "ReportCommand.h"
#include "JsonSchema.h"
#include "ReportRun.h"
#include "Subprocess.h"
#include "report/Compare.h"
#include "report/ReportFormat.h"
#include "report/ToolpathReport.h"

namespace zeftran::report {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using test::crlf;
using test::reportOf;

// Three tools take the program through each kind of time: feed per minute, feed per revolution,
// rapid, dwell in seconds and in revolutions, and an arc. The first GOTO only sets the starting
// position, so it adds no length or time, and tool 1's 150 mm of feed are just the 100 and 50 mm
// moves.
TEST(ReportTimes, HandComputedMillimetres) {
    ReportOptions o;
    o.rapidRate = 1000.0;
    // The spindle is started again after LOADTL/2 because a tool change leaves it stopped as far
    // as the checks go; without that record the last expectation, that the report passes, would
    // fail.
    o.toolChangeSeconds = 10.0;
    ToolpathReport r = reportOf({"UNITS/MM", "CUTTER/10.000000", "LOADTL/1,LENGTH,100.0,OSETNO,1",
                                 "SPINDL/RPM,1000,CLW", "GOTO/0,0,0",
                                 "FEDRAT/MMPM,100.000000", "GOTO/100,0,0",        // 100 mm at 100: 60 s
                                 "RAPID", "GOTO/100,0,100",                         // 100 mm at 1000: 6 s
                                 "FEDRAT/MMPR,0.100000", "GOTO/100,50,100",         // 50 mm at 100: 30 s
                                 "DELAY/5", "DELAY/100,REV",                        // 5 s, 100 rev: 6 s
                                 "CUTTER/6.000000", "LOADTL/2", "SPINDL/RPM,500,CLW",
                                 "FEDRAT/MMPM,50.000000", "GOTO/100,100,100",       // 50 mm at 50: 60 s
                                 "CIRCLE/100,90,100,0,0,1,10", "GOTO/90,90,100",    // 5π mm at 50
                                 "CUTTER/4.000000", "LOADTL/3", "END", "FINI"},
                                o);
    // The tools are indexed below, so a wrong count has to stop the test here.
    ASSERT_EQ(r.tools.size(), 3u);
    const Totals& t1 = r.tools[0].totals;
    EXPECT_NEAR(t1.feedSeconds, 90.0, 1e-9);
    EXPECT_NEAR(t1.rapidSeconds, 6.0, 1e-9);
    // DELAY/5 is 5 s, and 100 revolutions at 1000 rpm take 0.1 min or 6 s, which makes 11.
    EXPECT_NEAR(t1.dwellSeconds, 11.0, 1e-9);
    EXPECT_NEAR(t1.toolChangeSeconds, 10.0, 1e-9);
    EXPECT_NEAR(t1.feedLength, 150.0, 1e-9);
    EXPECT_NEAR(t1.rapidLength, 100.0, 1e-9);
    const Totals& t2 = r.tools[1].totals;
    // The arc runs from (100,100) to (90,90) about (100,90), a quarter of a circle of radius 10:
    // 2π · 10 / 4 = 5π mm, or about 18.85 s at 50 mm/min, on top of the 60 s of the straight move.
    EXPECT_NEAR(t2.feedSeconds, 60.0 + 60.0 * 5 * std::numbers::pi / 50.0, 1e-9);
    EXPECT_EQ(t2.arcs, 1u);
    // A tool that is loaded and never moves is listed, with its change time.
    EXPECT_EQ(r.tools[2].tool.number, 3);
    EXPECT_EQ(r.tools[2].totals.feedMoves, 0u);
    EXPECT_NEAR(r.tools[2].totals.seconds(), 10.0, 1e-9);
    // 117 is tool 1 in full: 90 feed, 6 rapid, 11 dwell and 10 for the change. Tool 2's seconds
    // already hold its own change, and the last 10 is tool 3's.
    EXPECT_NEAR(r.total.seconds(), 117.0 + t2.seconds() + 10.0, 1e-9);
    EXPECT_EQ(r.tools[0].tool.length, 100.0);
    EXPECT_TRUE(r.passed()) << formatChecks(r);
}

TEST(ReportTimes, PerRevolutionFeedsAtSurfaceSpeedTakeTheRpmAtTheMovesDiameter) {
    // rpm = surface speed / (π · diameter), the diameter twice the move's mean X,
    // capped by MAXRPM; each move is 100 mm or 10 in long along Z.
    const double pi = std::numbers::pi;
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        double seconds;
    };
    // The expected seconds are 60 · length / (feed per revolution · rpm). In the first case 200 /
    // (π · 0.040) is about 1592 rpm, under the cap of 2000, so the feed is 318.3 mm/min and 100 mm
    // take 18.85 s. At X 2 the formula gives about 15915 rpm, so the cap holds and the time is 15
    // s. The taper case moves 20 mm along X alone: its mean X is 20 mm and its diameter 40 mm.
    const Case cases[] = {
        {"SMM at X 20 mm: 200 / (π · 0.040 m)",
         {"UNITS/MM", "SPINDL/SMM,200,CLW,MAXRPM,2000", "FEDRAT/MMPR,0.2", "GOTO/20,0,0", "GOTO/20,0,-100"},
         60.0 * 100.0 / (0.2 * 200.0 / (pi * 0.040))},
        {"SMM capped by MAXRPM at X 2 mm",
         {"UNITS/MM", "SPINDL/SMM,200,CLW,MAXRPM,2000", "FEDRAT/MMPR,0.2", "GOTO/2,0,0", "GOTO/2,0,-100"},
         60.0 * 100.0 / (0.2 * 2000.0)},
        {"SMM with no cap at X 2 mm",
         {"UNITS/MM", "SPINDL/SMM,200,CLW", "FEDRAT/MMPR,0.2", "GOTO/2,0,0", "GOTO/2,0,-100"},
         60.0 * 100.0 / (0.2 * 200.0 / (pi * 0.004))},
        {"SFM at X 1 in: 500 / (π · 2/12 ft)",
         {"UNITS/INCH", "SPINDL/SFM,500,CLW,MAXRPM,3000", "FEDRAT/IPR,0.01", "GOTO/1,0,0", "GOTO/1,0,-10"},
         60.0 * 10.0 / (0.01 * 500.0 / (pi * 2.0 / 12.0))},
        {"SFM capped by MAXRPM at X 0.1 in",
         {"UNITS/INCH", "SPINDL/SFM,500,CLW,MAXRPM,3000", "FEDRAT/IPR,0.01", "GOTO/0.1,0,0", "GOTO/0.1,0,-10"},
         60.0 * 10.0 / (0.01 * 3000.0)},
        {"a taper: the mean X of 10 and 30 mm",
         {"UNITS/MM", "SPINDL/SMM,150,CLW,MAXRPM,5000", "FEDRAT/MMPR,0.1", "GOTO/10,0,0", "GOTO/30,0,0"},
         60.0 * 20.0 / (0.1 * 150.0 / (pi * 0.040))},
    };
    for (const Case& c : cases) {
        ToolpathReport r = reportOf(c.lines);
        // The tolerance is relative because the cases differ widely, from about 1.9 s for the
        // uncapped one to about 63 s for the first in inches.
        EXPECT_NEAR(r.total.feedSeconds, c.seconds, 1e-9 * c.seconds) << c.what;
    }
}

// No options are passed, so the rapid rate, arc tolerance and tool change time must come from the
// defaults, the first two chosen by the program's units. The last feed is given in mm/min inside
// an inch program: 254 mm/min has to be converted to 10 in/min, or the final inch would not take 6
// s.
TEST(ReportTimes, HandComputedInchesAndDefaults) {
    ToolpathReport r = reportOf({"UNITS/INCH", "LOADTL/4", "SPINDL/RPM,600,CLW", "GOTO/0,0,0",
                                 "FEDRAT/IPM,10.000000", "GOTO/5,0,0",      // 5 in at 10: 30 s
                                 "FEDRAT/IPR,0.010000", "GOTO/5,3,0",       // 3 in at 6: 30 s
                                 "RAPID", "GOTO/5,3,40",                    // 40 in at 400: 6 s
                                 "FEDRAT/MMPM,254.0", "GOTO/5,3,39",        // 1 in at 10 in/min: 6 s
                                 "END", "FINI"});
    // The report carries the options in force after the defaults were filled in, not the ones the
    // caller left unset.
    EXPECT_EQ(r.options.rapidRate, kRapidInch);
    EXPECT_EQ(r.options.arcTolerance, kArcToleranceInch);
    EXPECT_NEAR(r.total.feedSeconds, 66.0, 1e-9);
    EXPECT_NEAR(r.total.rapidSeconds, 6.0, 1e-9);
    EXPECT_NEAR(r.total.toolChangeSeconds, 10.0, 1e-9);
    EXPECT_EQ(r.total.untimed, 0u);
}

// The CYCLE record continues on the next line after its `$`, so the test also covers a cycle whose
// parameters are split over two lines.
TEST(ReportExtents, DrillingCycleToDepth) {
    // The hole goes to -8 although every GOTO is at Z 0; the travel between
    // holes is at the clearance level 5.
    ToolpathReport r = reportOf({"UNITS/MM", "CUTTER/6.000000", "LOADTL/1", "SPINDL/RPM,1000,CLW",
                                 "RAPID", "GOTO/0,0,20",
                                 "CYCLE/DRILL,FEDTO,-8.000000,MMPM,120.000000,DWELL,0.500000,RAPTO,$",
                                 "2.000000,RTRCTO,5.000000", "GOTO/10,0,0", "GOTO/20,0,0", "CYCLE/OFF",
                                 "END", "FINI"},
                                {kRapidMm, 0.0, 0.0, 1e-4});
    EXPECT_EQ(r.total.bounds.min.z, -8.0);
    EXPECT_EQ(r.total.deepestZ, -8.0);
    // The lowest rapid is the approach that stops at the RAPTO level 2. The retract starts at the
    // bottom of the hole, at -8, and counts towards the rapid length but not towards this level.
    EXPECT_EQ(r.total.lowestRapidZ, 2.0);
    // Each GOTO while the cycle is active drills a hole, so one CYCLE record with two positions
    // gives two holes and one cycle.
    EXPECT_EQ(r.total.holes, 2u);
    EXPECT_EQ(r.total.cycles, 1u);
    // Per hole 10 mm at 120 mm/min and 0.5 s dwell; rapids: 15 to the first
    // clearance point, 10 between them, 3 down and 13 up at each hole.
    EXPECT_NEAR(r.total.feedSeconds, 2 * 5.0, 1e-9);
    EXPECT_NEAR(r.total.dwellSeconds, 1.0, 1e-12);
    EXPECT_NEAR(r.total.rapidLength, std::hypot(10.0, 15.0) + 10.0 + 2 * (3.0 + 13.0), 1e-9);
}

// Each program breaks one rule; the test wants the finding at the right line and the other checks
// to stay clear, so a new case must be correct in everything but its own fault.
TEST(ReportChecks, EachFaultIsNamedWithItsLine) {
    struct Case {
        Check check;
        std::vector<std::string> lines;
        size_t line;
    };
    const std::vector<std::string> head = {"UNITS/MM", "LOADTL/1", "SPINDL/RPM,1000,CLW",
                                           "FEDRAT/MMPM,100", "GOTO/0,0,0"};
    // With `end` false, END and FINI are left off, which is how the truncated programs are made.
    auto with = [&](std::vector<std::string> body, bool end = true) {
        std::vector<std::string> l = head;
        l.insert(l.end(), body.begin(), body.end());
        if (end) {
            l.push_back("END");
            l.push_back("FINI");
        }
        return l;
    };
    const Case cases[] = {
        {kEnd, with({"GOTO/1,0,0"}, false), 6},
        {kRead, with({"GOTO/1,0"}), 6},
        {kFeed, {"UNITS/MM", "LOADTL/1", "SPINDL/RPM,100,CLW", "GOTO/0,0,0", "GOTO/1,0,0", "END", "FINI"}, 5},
        {kSpindle, with({"SPINDL/OFF", "GOTO/1,0,0"}), 7},
        {kSpindle, with({"LOADTL/2", "GOTO/1,0,0"}), 7},
        {kTool, {"UNITS/MM", "FEDRAT/100", "SPINDL/RPM,100,CLW", "RAPID", "GOTO/0,0,0", "GOTO/1,0,0", "LOADTL/1", "END", "FINI"}, 6},
        {kArc, with({"GOTO/10,0,0", "CIRCLE/0,0,0,0,0,1,10", "GOTO/0,10.5,0"}), 8},
        {kAxis, with({"GOTO/1,0,0,0,0,0.9"}), 6},
        {kNumber, with({"GOTO/1,nan,0"}), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.check));
        ToolpathReport r = reportOf(c.lines);
        for (size_t i = 0; i < kChecks; ++i) {
            const CheckResult& res = r.checks[i];
            // The `Check` values double as indices into the report's `checks`.
            if (i == c.check) {
                // This has to be an assertion that stops the test, since the next lines read the
                // first finding.
                ASSERT_FALSE(res.passed()) << res.id;
                EXPECT_EQ(res.findings[0].line, c.line) << res.findings[0].message;
                EXPECT_FALSE(res.findings[0].message.empty());
            } else if (!(c.check == kRead && i == kEnd)) {
                // A line that cannot be read may also upset the end check, so that one pairing is
                // left unjudged.
                EXPECT_TRUE(res.passed()) << res.id << ": " << formatChecks(r);
            }
        }
    }
    // A truncated file says so; a file without FINI after END says that.
    ToolpathReport cut = reportOf(with({"GOTO/1,0,0"}, false));
    EXPECT_NE(cut.checks[kEnd].findings[0].message.find("truncated"), std::string::npos);
}

// The tools' JSON Schema validator (tests/support/JsonSchema.h).
void validate(const json& v, const json& schema, const json& root, const std::string& at,
              std::vector<std::string>& errors) {
    test::validateJson(v, schema, root, at, errors);
}

// The schema is read from the source tree, so the test needs that tree at run time. If the file is
// missing, the parse throws and the test fails.
json schema() {
    std::ifstream f(fs::path(ZEFTRAN_SOURCE_DIR) / "docs" / "zeftran-report.schema.json");
    return json::parse(f);
}

TEST(ReportJson, MatchesItsSchema) {
    const json s = schema();
    // A full program, a failing one and an empty one.
    const std::vector<std::vector<std::string>> programs = {
        {"UNITS/MM", "PPRINT/DESCRIPTION: DRILL 6", "CUTTER/6.0", "LOADTL/1,LENGTH,90.0,OSETNO,1",
         "SPINDL/RPM,1000,CLW", "COOLNT/FLOOD", "MULTAX/ON", "GOTO/0,0,10,0,0,1", "FEDRAT/MMPM,100",
         "GOTO/1,0,10,0,0.6,0.8", "MULTAX/OFF", "CYCLE/DEEP,FEDTO,-5,MMPM,50,INCR,2,RAPTO,2,RTRCTO,5", "GOTO/10,0,0",
         "CYCLE/OFF", "TURRET/2,2,50.0,0.0,FRONT", "WIRE/CUT", "MCS/0,1,0,-1,0,0,0,0,1,5,0,0", "OPERTN/1,-1,-1",
         "GOTO/0,0,20", "END", "FINI"},
        {"GOTO/0,0,inf", "GOTO/1,1,1", "CIRCLE/0,0,0,0,0,1,5", "GOTO/9,9,9"},
        {},
    };
    for (const auto& lines : programs) {
        ToolpathReport r = reportOf(lines);
        r.file = "part.apt";
        // The report is written out and parsed again so that the schema judges the text a reader
        // would get. The difference matters for the program with an infinite coordinate: nlohmann
        // writes a number that is not finite as null.
        json j = json::parse(reportJson(r).dump());
        std::vector<std::string> errors;
        validate(j, s, s, "$", errors);
        // The streamed message is evaluated only when the expectation fails, so `front()` is not
        // called on an empty list.
        EXPECT_TRUE(errors.empty()) << errors.front() << "\n" << j.dump(2);
        EXPECT_EQ(j["schema"], kJsonSchema);
    }
    // With an envelope, and a comparison against its own schema.
    ReportOptions boxed;
    boxed.hasEnvelope = true;
    boxed.envelopeMax = {100, 100, 100};
    std::vector<std::string> errors;
    validate(json::parse(reportJson(reportOf(programs[0], boxed)).dump()), s, s, "$", errors);
    EXPECT_TRUE(errors.empty()) << errors.front();
    std::ifstream cf(fs::path(ZEFTRAN_SOURCE_DIR) / "docs" / "zeftran-compare.schema.json");
    const json cs = json::parse(cf);
    // The full program is compared with itself, with the failing one and with the empty one.
    for (size_t k : {0, 1, 2}) {
        std::string a = crlf(programs[0]), b = crlf(programs[k]);
        apt::MemorySource sa(a), sb(b);
        Comparison c;
        std::string error;
        ASSERT_TRUE(compareToolpaths(sa, sb, {}, c, error)) << error;
        json cj = json::parse(comparisonJson(c).dump());
        validate(cj, cs, cs, "$", errors);
        EXPECT_TRUE(errors.empty()) << errors.front() << "\n" << cj.dump(2);
    }
    ToolpathReport r = reportOf(programs[0]);
    json j = json::parse(reportJson(r).dump());
    EXPECT_EQ(j["tools"][0]["description"], "DRILL 6");
    EXPECT_EQ(j["passed_over"]["WIRE"], 1);
    // The most tilted axis is (0, 0.6, 0.8), and acos 0.8 is 36.87 degrees.
    EXPECT_NEAR(j["total"]["tilt_degrees"]["max"].get<double>(), 36.8699, 1e-3);
    EXPECT_EQ(j["total"]["extents"]["min"][2], -5.0);
}

// Runs zeftran-report with its output in a file; returns the exit status.
int runExe(const std::string& args, std::string* out = nullptr) {
    test::TempDir scratch;
    const fs::path dir = scratch.path, o = dir / "out.txt";
    // The configuration directory is pointed at the scratch one so that the user's own settings
    // cannot change the result. `args` goes to the shell as it is, so callers quote their paths;
    // error output is dropped, and `out` holds standard output alone.
    std::string cmd = "XDG_CONFIG_HOME='" + dir.string() + "' '" + ZEFTRAN_REPORT_EXE + "' " + args + " >'" +
                      o.string() + "' 2>/dev/null";
    int status = std::system(cmd.c_str());
    if (out) {
        std::ifstream f(o);
        std::stringstream ss;
        ss << f.rdbuf();
        *out = ss.str();
    }
    // `std::system` returns a wait status, not the exit code, so it has to be unpacked. A program
    // ended by a signal gives -1, which matches none of the expected statuses.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ReportCommandLine, IncInputIsTranslatedAsZeftranWould) {
    test::TempDir scratch;
    const fs::path dir = scratch.path;
    fs::path inc = fs::path(ZEFTRAN_SOURCE_DIR) / "examples" / "five_axis.inc";
    fs::path apt = dir / "five_axis.apt";
    // Each set of switches goes unquoted to both programs, so the shell splits it into separate
    // arguments.
    for (const char* switches : {"", "-5 -W -PRECISION 3"}) {
        SCOPED_TRACE(switches);
        std::string cmd = "XDG_CONFIG_HOME='" + dir.string() + "' '" + ZEFTRAN_EXE + "' -I '" + inc.string() +
                          "' -O '" + apt.string() + "' " + switches + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::string fromApt, fromInc;
        // A file written with -W holds world positions: the report takes them
        // as written, as it does for the INC translated with -W.
        const bool world = std::string(switches).find("-W") != std::string::npos;
        ASSERT_EQ(runExe("'" + apt.string() + "' --json" + (world ? " --local" : ""), &fromApt), 0);
        ASSERT_EQ(runExe("'" + inc.string() + "' --json -- " + switches, &fromInc), 0);
        json a = json::parse(fromApt), b = json::parse(fromInc);
        // The two reports name different input files, so that key is removed before everything
        // else is compared.
        a.erase("file");
        b.erase("file");
        EXPECT_EQ(a, b);
    }
}

TEST(ReportCommandLine, ArgumentsAndExitStatuses) {
    // Only the arguments are parsed here, so the file need not exist. The upper-case extension
    // must still mark it as INC input, and what follows `--` is kept for the translator.
    ReportCommand c = parseReportArguments({"part.INC", "--json", "--rapid-rate", "5000", "--", "-5", "-W"});
    EXPECT_TRUE(c.error.empty()) << c.error;
    EXPECT_TRUE(c.inc);
    EXPECT_TRUE(c.json);
    EXPECT_EQ(c.options.rapidRate, 5000.0);
    EXPECT_EQ(c.switches, (std::vector<std::string>{"-5", "-W"}));
    // In order: no file, two files, a rate that is not a number, a switch without `--` before it,
    // translator switches for an APT file, and an option lacking its value.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{}, {"a.apt", "b.apt"}, {"a.apt", "--rapid-rate", "fast"}, {"a.apt", "-5"},
          {"a.apt", "--", "-5"}, {"a.apt", "--tool-change-time"}})
        EXPECT_FALSE(parseReportArguments(bad).error.empty());

    test::TempDir scratch;
    const fs::path dir = scratch.path;
    auto write = [&](const char* name, const std::vector<std::string>& lines) {
        // Binary mode keeps the line endings `crlf` made. The stream is a temporary, so the file
        // is closed and complete before the path is handed to a program.
        std::ofstream(dir / name, std::ios::binary) << crlf(lines);
        // The path is returned in quotes, ready to go into the arguments of `runExe`.
        return "'" + (dir / name).string() + "'";
    };
    std::string good = write("good.apt", {"UNITS/MM", "LOADTL/1", "SPINDL/RPM,100,CLW", "FEDRAT/MMPM,10",
                                          "GOTO/0,0,0", "GOTO/1,0,0", "END", "FINI"});
    std::string bad = write("bad.apt", {"UNITS/MM", "GOTO/0,0,0", "GOTO/1,0,0"});
    std::string out;
    EXPECT_EQ(runExe(good + " --check", &out), 0);
    EXPECT_NE(out.find("all 10 passed, 1 not made"), std::string::npos) << out;
    // With --check a failed check sets the exit status to 1; the same file without it exits with
    // 0.
    EXPECT_EQ(runExe(bad + " --check", &out), 1);
    EXPECT_NE(out.find("FAIL  end"), std::string::npos) << out;
    EXPECT_EQ(runExe(bad, &out), 0);  // without --check the report is the result
    EXPECT_NE(out.find("Tools"), std::string::npos);
    // An INC file zeftran cannot translate: its message is a finding.
    std::string badInc = write("bad.inc", {std::string(100, 'x')});
    EXPECT_EQ(runExe(badInc + " --check", &out), 1);
    EXPECT_NE(out.find("zeftran: message 104: header: "), std::string::npos) << out;
    // An input that cannot be opened exits with 1 even without --check, while an unknown option is
    // a usage error and exits with 2.
    EXPECT_EQ(runExe("'" + (dir / "missing.apt").string() + "'"), 1);
    EXPECT_EQ(runExe("--frobnicate"), 2);
    EXPECT_EQ(runExe("--version", &out), 0);
    // `rfind` from position 0 can match only at the start, so this tests the prefix and leaves the
    // version itself open.
    EXPECT_EQ(out.rfind("zeftran-report ", 0), 0u);
}

}  // namespace
}  // namespace zeftran::report
