// Tool-axis interpolation: step counts and their limits, the subdivided
// steps with their float sums, quadrant crossings, the focus line and
// surface vectors on steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "TestRun.h"
#include "motion/AxisInterpolation.h"

namespace zeftran {
namespace {

using test::body;
using test::run;
using Lines = std::vector<std::string>;

using test::fx;

std::string triple(const Vec3f& v, int precision) {
    return fx(v.x, precision) + "," + fx(v.y, precision) + "," + fx(v.z, precision);
}
std::string gotoPair(const Vec3f& p) { return "GOTO/" + triple(p, 6) + ",$"; }
std::string axis(const Vec3f& a) { return triple(a, 10); }

// Unit vector the way the output computes it: float squares and sums, the
// root in double, one float factor.
Vec3f unit(float x, float y, float z) {
    const float sq = x * x + y * y + z * z;
    const float f = 1.0f / static_cast<float>(std::sqrt(static_cast<double>(sq)));
    return {x * f, y * f, z * f};
}

size_t countOf(const Lines& lines, const std::string& prefix) {
    size_t n = 0;
    for (const std::string& l : lines) n += l.starts_with(prefix);
    return n;
}

TranslatorOptions limits(double feed, double rapid = 360.0) {
    TranslatorOptions o;
    o.feedAngleLimit = feed;
    o.rapidAngleLimit = rapid;
    return o;
}

TEST(AxisInterpolation, StepCountAndItsLimits) {
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Vec3f z{0, 0, 1}, x{1, 0, 0}, zero{0, 0, 0};
    // Counts that cannot be had convert to the lowest 32-bit integer.
    const int32_t none = std::numeric_limits<int32_t>::min();
    struct Case {
        Vec3f a, b;
        double limit;
        int32_t steps;
    } cases[] = {
        {z, x, 10.0, 9},         {z, x, 0.001, 90000}, {z, x, 360.0, 1},
        {z, x, 90.0, 1},         {z, {0, 0, -1}, 60.0, 3},
        {z, z, 1.0, 0},          {zero, x, 1.0, 0},    {z, zero, 1.0, 0},
        {z, x, -10.0, -9},       {z, x, -100.0, 0},    {z, x, inf, 0},
        {z, x, 0.0, none},       {z, x, -0.0, none},   {z, z, 0.0, none},
        {z, x, nan, none},       {z, x, tiny, none},   {z, x, 1e-300, none},
        {z, x, 90.0 / 3e9, none},  // beyond 32 bits
        {z, x, -90.0 / 3e9, none}, {{nan, 0, 1}, x, 10.0, none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stepCount(c.a, c.b, c.limit), c.steps) << c.limit << " from " << c.a.x << "," << c.a.z;
    // Just inside 32 bits the count is taken as it comes.
    EXPECT_GT(stepCount(z, x, 90.0 / 2e9), 1999999000);
}

TEST(AxisInterpolation, NormalisationAndAngles) {
    Vec3f v{3, 4, 0};
    EXPECT_TRUE(normalizeFloat(v));
    EXPECT_EQ(v.x, 3.0f * 0.2f);
    EXPECT_EQ(v.y, 4.0f * 0.2f);
    for (Vec3f shortOne : {Vec3f{1e-5f, 0, 0}, Vec3f{0, 0, 0},
                           Vec3f{std::numeric_limits<float>::quiet_NaN(), 0, 0}}) {
        Vec3f w = shortOne;
        EXPECT_FALSE(normalizeFloat(w));
        EXPECT_EQ(std::memcmp(&w, &shortOne, sizeof w), 0);
    }

    Vec3d d{0, 3, 4};
    EXPECT_TRUE(normalizeDouble(d));
    EXPECT_EQ(d, (Vec3d{0, 3 * (1.0 / 5.0), 4 * (1.0 / 5.0)}));
    Vec3d small{1e-9, 0, 0};
    EXPECT_FALSE(normalizeDouble(small));
    EXPECT_EQ(small[0], 1e-9);

    EXPECT_EQ(axisAngle({0, 0, 1}, {2, 0, 0}), std::atan2(1.0, 0.0));
    EXPECT_EQ(axisAngle({0, 0, 1}, {0, 0, -3}), M_PI);
    EXPECT_EQ(axisAngle({0, 0, 1e-9}, {1, 0, 0}), 0.0);
}

// The steps of a move from the start point (0, 0, 0) with axis (0, 0, 1)
// to `to` with axis (1, 0, 0), as the float sums give them.
std::vector<std::pair<Vec3f, Vec3f>> expectedSteps(int n, Vec3f to) {
    const float nf = static_cast<float>(n);
    const Vec3f dp{to.x / nf, to.y / nf, to.z / nf};
    const float dax = 1.0f / nf, daz = -1.0f / nf;
    Vec3f p{0, 0, 0}, a{0, 0, 1};
    std::vector<std::pair<Vec3f, Vec3f>> steps;
    for (int i = 0; i < n; ++i) {
        p = {p.x + dp.x, p.y + dp.y, p.z + dp.z};
        a = {a.x + dax, a.y, a.z + daz};
        steps.emplace_back(p, unit(a.x, a.y, a.z));
    }
    return steps;
}

TEST(AxisInterpolation, TenDegreeLimitCutsAQuarterTurnIntoNineSteps) {
    IncBuilder b;
    b.axisMove(101, 1, 0, 0, 1, 0, 0);
    const Lines out = body(run(b, limits(10.0)));
    const auto steps = expectedSteps(9, {1, 0, 0});
    Lines expected = {"MULTAX/ON", "FEDRAT/IPM,2.000000"};
    for (const auto& [p, a] : steps) {
        expected.push_back(gotoPair(p));
        expected.push_back(axis(a));
    }
    EXPECT_EQ(out, expected);
    EXPECT_EQ(out[2], "GOTO/0.111111,0.000000,0.000000,$");
    EXPECT_EQ(out[18], "GOTO/1.000000,0.000000,0.000000,$");  // the record's position
}

TEST(AxisInterpolation, ThousandthOfADegreeGivesNinetyThousandSteps) {
    IncBuilder b;
    b.axisMove(101, 1, 0, 0, 1, 0, 0);
    const Lines out = body(run(b, limits(0.001)));
    ASSERT_EQ(out.size(), 2u + 2u * 90000u);
    EXPECT_EQ(countOf(out, "GOTO/"), 90000u);
    EXPECT_EQ(countOf(out, "FEDRAT"), 1u);
    const auto steps = expectedSteps(90000, {1, 0, 0});
    EXPECT_EQ(out[2], gotoPair(steps.front().first));
    EXPECT_EQ(out[3], axis(steps.front().second));
    // The float sums end short of the record's position.
    EXPECT_EQ(out[out.size() - 2], "GOTO/0.999055,0.000000,0.000000,$");
    EXPECT_EQ(out.back(), axis(steps.back().second));
}

TEST(AxisInterpolation, EachRecordUsesItsOwnLimitAndRapidStepsEachWriteRapid) {
    struct Case {
        int type;
        double feedLimit, rapidLimit;
        size_t points, rapids;
    } cases[] = {
        {100, 360.0, 10.0, 9, 9}, {100, 10.0, 360.0, 1, 1},
        {114, 360.0, 10.0, 1, 1}, {114, 10.0, 360.0, 9, 9},  // a rapid, by the feed limit
        {111, 10.0, 360.0, 9, 0}, {116, 10.0, 360.0, 9, 0},
        {52, 10.0, 360.0, 9, 0},
    };
    for (const Case& c : cases) {
        IncBuilder b;
        Payload p = Payload::of(c.type).values({1, 0, 0, 1, 0, 0});
        if (c.type >= 114) p.set("sk", 1);
        b.record(c.type, p);
        const Lines out = body(run(b, limits(c.feedLimit, c.rapidLimit)));
        EXPECT_EQ(countOf(out, "GOTO/"), c.points) << c.type;
        EXPECT_EQ(countOf(out, "RAPID"), c.rapids) << c.type;
        EXPECT_EQ(countOf(out, "FEDRAT"), c.rapids ? 0u : 1u) << c.type;
    }
}

TEST(AxisInterpolation, MovesWithoutATurnAreWrittenOnce) {
    IncBuilder b;
    b.axisMove(101, 1, 0, 0, 0, 0, 1);  // no change
    b.axisMove(101, 2, 0, 0, 0, 0, 0);  // zero axis on the new side
    b.axisMove(101, 3, 0, 0, 1, 0, 0);  // zero axis on the previous side
    const Lines expected = {"MULTAX/ON", "FEDRAT/IPM,2.000000",
                            gotoPair({1, 0, 0}), axis({0, 0, 1}),
                            gotoPair({2, 0, 0}), axis({0, 0, 0}),
                            gotoPair({3, 0, 0}), axis({1, 0, 0})};
    EXPECT_EQ(body(run(b, limits(0.5))), expected);
}

struct AxisStep {
    int type;
    Vec3f position, toolAxis;
};

// Axis moves with quadrant marking on, each starting from the last.
Lines quadrantRun(std::initializer_list<AxisStep> moves, double feedLimit = 360.0) {
    IncBuilder b;
    for (const AxisStep& m : moves)
        b.axisMove(m.type, m.position.x, m.position.y, m.position.z, m.toolAxis.x, m.toolAxis.y,
                   m.toolAxis.z);
    TranslatorOptions o = limits(feedLimit);
    o.quadrantMoves = 1;
    const Lines out = body(run(b, o));
    // Drop MULTAX/ON and FEDRAT.
    return Lines(out.begin() + 2, out.end());
}

TEST(AxisInterpolation, QuadrantCrossings) {
    const Vec3f a1{0.6f, 0, 0.8f}, a2{-0.6f, 0, 0.8f};
    const Vec3f up{0, 0, 1};

    // An x crossing: QUAD and the point halfway with the axis (0, 0, 1).
    EXPECT_EQ(quadrantRun({{101, {0, 0, 0}, a1}, {101, {2, 0, 0}, a2}}),
              Lines({gotoPair({0, 0, 0}), axis(a1), "QUAD", gotoPair({1, 0, 0}), axis(up),
                     gotoPair({2, 0, 0}), axis(a2)}));
    // A y crossing likewise.
    EXPECT_EQ(quadrantRun({{101, {0, 0, 0}, {0, 0.6f, 0.8f}}, {101, {2, 0, 0}, {0, -0.6f, 0.8f}}}),
              Lines({gotoPair({0, 0, 0}), axis({0, 0.6f, 0.8f}), "QUAD", gotoPair({1, 0, 0}),
                     axis(up), gotoPair({2, 0, 0}), axis({0, -0.6f, 0.8f})}));
    // A rapid writes RAPID before the crossing point too.
    EXPECT_EQ(quadrantRun({{101, {0, 0, 0}, a1}, {100, {2, 0, 0}, a2}}),
              Lines({gotoPair({0, 0, 0}), axis(a1), "QUAD", "RAPID", gotoPair({1, 0, 0}), axis(up),
                     "RAPID", gotoPair({2, 0, 0}), axis(a2)}));

    // Ending on the y-z plane writes QUAD alone; leaving it writes none.
    const Vec3f b1{0.6f, 0.6f, 0.5f}, b2{0, 0.6f, 0.8f}, b3{-0.6f, 0.6f, 0.5f};
    // (The record's axes are written normalised.)
    EXPECT_EQ(quadrantRun({{101, {0, 0, 0}, b1}, {101, {2, 0, 0}, b2}, {101, {4, 0, 0}, b3}}),
              Lines({gotoPair({0, 0, 0}), axis(unit(0.6f, 0.6f, 0.5f)), "QUAD", gotoPair({2, 0, 0}),
                     axis(b2), gotoPair({4, 0, 0}), axis(unit(-0.6f, 0.6f, 0.5f))}));

    // Ending on both boundaries at once writes no QUAD.
    EXPECT_EQ(quadrantRun({{101, {0, 0, 0}, a1}, {101, {2, 0, 0}, up}}),
              Lines({gotoPair({0, 0, 0}), axis(a1), gotoPair({2, 0, 0}), axis(up)}));

    // Crossing x and y in the same half: one QUAD, the x crossing only. The
    // previous axis is kept as read (not of unit length), so the midpoint's
    // axis lies just past both boundaries and the crossing falls in the
    // first half, short of the midpoint.
    const Vec3f c2{-0.6f, -0.6f, 0.5f};
    const Lines both = quadrantRun({{101, {0, 0, 0}, b1}, {101, {2, 0, 0}, c2}});
    ASSERT_EQ(both.size(), 7u) << ::testing::PrintToString(both);
    EXPECT_EQ(countOf(both, "QUAD"), 1u);
    EXPECT_EQ(both[2], "QUAD");
    EXPECT_EQ(both[3], "GOTO/0.985000,0.000000,0.000000,$");
    EXPECT_EQ(both[4], axis(up));
    EXPECT_EQ(both[6], axis(unit(-0.6f, -0.6f, 0.5f)));

    // A subdivided move is not tested for crossings.
    const Lines cut = quadrantRun({{101, {0, 0, 0}, a1}, {101, {2, 0, 0}, a2}}, 10.0);
    EXPECT_EQ(countOf(cut, "QUAD"), 0u);
    EXPECT_EQ(countOf(cut, "GOTO/"), 4u + 8u);  // 36.87 and 73.74 degrees
}

Payload focusLine(uint16_t kind, Vec3d point, Vec3d direction) {
    Payload p;
    p.u16(0).u16(kind);
    for (double v : point) p.f64(v);
    for (double v : direction) p.f64(v);
    return p;
}

TEST(AxisInterpolation, FocusLineSteersComputedAxesButNotTheRecordsOwnEndPoint) {
    const Payload zLine = focusLine(3, {0, 0, 0}, {0, 0, 1});

    // Two steps: both take the axis from the line; (1, 0, 0) is never written.
    IncBuilder steps;
    steps.record(207, zLine).axisMove(101, 6, 8, 0, 1, 0, 0);
    const Lines out = body(run(steps, limits(50.0)));
    EXPECT_EQ(out, Lines({"MULTAX/ON", "FEDRAT/IPM,2.000000", gotoPair({3, 4, 0}), axis(unit(3, 4, 0)),
                          gotoPair({6, 8, 0}), axis(unit(6, 8, 0))}));

    // Unsubdivided: the crossing point (x changes sign between the midpoint's
    // focus axis and the record's) takes its axis from the line, the end
    // point keeps the record's.
    IncBuilder single;
    single.record(207, zLine).axisMove(101, 6, 8, 0, -1, 0, 0);
    TranslatorOptions o;
    o.quadrantMoves = 1;
    const Vec3f mid = unit(3, 4, 0);
    const double t = -static_cast<double>(mid.x) / (-1.0 - static_cast<double>(mid.x));
    const Vec3f crossing{static_cast<float>(3.0 + 3.0 * t), static_cast<float>(4.0 + 4.0 * t), 0};
    // QUAD comes before the crossing point's own MULTAX and FEDRAT.
    EXPECT_EQ(body(run(single, o)),
              Lines({"QUAD", "MULTAX/ON", "FEDRAT/IPM,2.000000", gotoPair(crossing),
                     axis(unit(crossing.x, crossing.y, 0)), gotoPair({6, 8, 0}), axis({-1, 0, 0})}));
    EXPECT_EQ(gotoPair(crossing), "GOTO/4.125000,5.500000,0.000000,$");

    // Any other kind switches it off; point and direction are stored all the same.
    IncBuilder off;
    off.record(207, zLine).record(207, focusLine(2, {1, 2, 3}, {0, 1, 0}));
    off.axisMove(101, 2, 0, 0, 1, 0, 0);
    const Lines plain = body(run(off, limits(50.0)));
    EXPECT_EQ(plain[3], axis(unit(0.5f, 0, 0.5f)));
    ModalState modal;
    IncBuilder probe;
    probe.record(207, focusLine(2, {1, 2, 3}, {0, 1, 0}));
    run(probe, {}, &modal);
    EXPECT_EQ(modal.axisFocusActive, 0);
    EXPECT_EQ(modal.axisFocusPoint.z, 3.0f);
    EXPECT_EQ(modal.axisFocusDirection.y, 1.0f);
}

TEST(AxisInterpolation, StepsCarryInterpolatedSurfaceVectors) {
    IncBuilder b;
    // From the start point's surface vector (0, 0, 1) to (1, 0, 0).
    b.fields(115, {2, 0, 0, 1, 0, 0, 1, 0, 0});
    const Vec3f half = unit(0.5f, 0, 0.5f);
    const Lines expected = {"MULTAX/ON", "FEDRAT/IPM,2.000000",
                            "SRFVCT/" + axis({1, 0, 0}) + ",$", axis(half),
                            gotoPair({1, 0, 0}), axis(half),
                            "SRFVCT/" + axis({2, 0, 0}) + ",$", axis({1, 0, 0}),
                            gotoPair({2, 0, 0}), axis({1, 0, 0})};
    EXPECT_EQ(body(run(b, limits(50.0))), expected);
}

}  // namespace
}  // namespace zeftran
