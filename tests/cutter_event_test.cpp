// CUTTER and EVENT statements.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "IncBuilder.h"
#include "TestRun.h"
#include "statements/CutterEvent.h"

namespace zeftran {
namespace {

using test::body;
using test::run;
using Lines = std::vector<std::string>;

// Checks the CUTTER and EVENT text in two ways: by calling the statement writers directly on an
// in-memory sink, which shows the raw lines with their CR LF ends, and by running whole record
// streams, which shows when a marker record leads to a statement. In the direct way the writer
// must be flushed before the sink's text is read. An EVENT carries the last known position and
// tool axis, so its numbers depend on the moves that ran before it.
std::string written(const std::function<void(AptWriter&)>& write) {
    StringSink sink;
    AptWriter out(sink);
    write(out);
    out.flush();
    return sink.text;
}

// The expected text comes from snprintf itself, so ties, negative zero, infinity and NaN must
// print just as the C library prints them. The diameter is twice the radius while the corner value
// is written as given: radius 0.25 with corner 0.5 at precision 3 gives CUTTER/0.500,0.500.
TEST(Cutter, FormsMatchPrintf) {
    const double inf = std::numeric_limits<double>::infinity();
    for (int precision : {0, 1, 3, 6, 10}) {
        for (auto [radius, corner] : std::vector<std::pair<double, double>>{
                 {0.25, 0.5}, {-1.5, -0.0}, {0.125, 0.0625}, {0.0, 1e-7}, {inf, std::nan("")}}) {
            TranslatorOptions o;
            o.decimalPrecision = precision;
            char want[128];
            std::snprintf(want, sizeof want, "CUTTER/%.*lf,%.*lf\r\n", precision, 2 * radius, precision, corner);
            EXPECT_EQ(written([&](AptWriter& w) { writeCutter(w, o, radius, corner); }), want);
            std::snprintf(want, sizeof want, "CUTTER/%.*lf\r\n", precision, 2 * radius);
            EXPECT_EQ(written([&](AptWriter& w) { writeCutterDiameter(w, o, radius); }), want);
        }
    }
}

TEST(Event, MarkerNames) {
    const std::vector<std::pair<int, std::string>> names = {
        {223, "LDIN_S"}, {224, "LDIN_E"}, {225, "LOUT_S"}, {226, "LOUT_E"}, {227, "ZLVL_S"}, {228, "ZLVL_E"},
        {231, "SSTP_S"}, {232, "SSTP_E"}, {233, "RTCT_S"}, {234, "RTCT_E"}, {235, "PLNG_S"}, {236, "PLNG_E"}};
    TranslatorOptions o;
    o.eventOutput = 1;
    IncBuilder b;
    Lines want;
    for (const auto& [type, name] : names) {
        EXPECT_EQ(eventMarkerName(type), name);
        b.record(type);
        // No move precedes the markers, so each shows the starting location: position (0, 0, 0)
        // with axis (0, 0, 1).
        want.push_back("EVENT/" + name + ",0.000000,0.000000,0.000000,0.000000,0.000000,1.000000");
    }
    // The neighbours of the two number ranges, 223 to 228 and 231 to 236, have no name.
    for (int type : {222, 229, 230, 237}) EXPECT_TRUE(eventMarkerName(type).empty()) << type;
    auto r = run(b, o);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(body(r), want);

    // Off: the markers leave the output untouched.
    auto quiet = run(b);
    EXPECT_EQ(body(quiet), Lines{});
}

TEST(Event, RecordsNotMarkersAreUnrecognised) {
    TranslatorOptions o;
    o.eventOutput = 1;
    o.debugComments = 1;
    IncBuilder b;
    // Event output is on, yet 229 and 230 still fall through to the debug comment, which gives the
    // payload size in bytes: 0 and 4.
    b.record(229).record(230, Payload().zeros(4));
    auto r = run(b, o);
    EXPECT_EQ(body(r), (Lines{"$$ Unrecognized INC record #229, Size 0", "$$ Unrecognized INC record #230, Size 4"}));
}

TEST(Event, LastLocationWithDecimalPrecision) {
    // A move without a tool axis keeps the axis of the last one that had one.
    TranslatorOptions o;
    o.eventOutput = 1;
    o.decimalPrecision = 3;
    IncBuilder b;
    // The type 0 move replaces the position only, so the event joins its (-4.5, 5.25, 0.1) with
    // the axis (0.6, 0, 0.8) of the move before.
    b.axisMove(100, 1.0f, 2.0f, 3.0f, 0.6f, 0.0f, 0.8f).move(0, -4.5f, 5.25f, 0.1f).record(231);
    auto r = run(b, o);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(body(r).back(), "EVENT/SSTP_S,-4.500,5.250,0.100,0.600,0.000,0.800");
}

TEST(Event, LongStatementWraps) {
    TranslatorOptions o;
    o.eventOutput = 1;
    o.decimalPrecision = 10;
    PathPoint p;
    // The axis is left at its default, (0, 0, 1). The break falls between two values: the first
    // line holds 59 characters before the $, and the next value with its comma would make that 72.
    p.position = {123.0f, -456.0f, 789.0f};
    EXPECT_EQ(written([&](AptWriter& w) { writeEvent(w, o, "PLNG_E", p); }),
              "EVENT/PLNG_E,123.0000000000,-456.0000000000,789.0000000000,$\r\n"
              "0.0000000000,0.0000000000,1.0000000000\r\n");
}

}  // namespace
}  // namespace zeftran
