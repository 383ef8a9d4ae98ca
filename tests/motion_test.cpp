// Motion statements: MULTAX, FEDRAT and RAPID modality, rapid levels, the
// circle group, surface vectors and the contact point, long lines, and what
// each motion record leaves in the previous point.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "TestRun.h"
#include "motion/Frame.h"
#include "motion/Motion.h"
#include "motion/MotionRecords.h"

namespace zeftran {
namespace {

using test::body;
using test::run;
using Lines = std::vector<std::string>;

using test::fx;

// Joins three numbers with bare commas, all at one precision. The helpers below fix that precision
// at 6 decimals for positions and 10 for vectors, so a test that changes either option has to
// build its expected text with fx itself.
std::string triple(double a, double b, double c, int precision) {
    return fx(a, precision) + "," + fx(b, precision) + "," + fx(c, precision);
}

std::string gotoAt(double x, double y, double z) { return "GOTO/" + triple(x, y, z, 6); }
// First half of a five-axis point. The trailing ",$" marks a continued statement, so in an
// expected list this entry must be followed directly by an axis() entry for the second line.
std::string gotoPairAt(double x, double y, double z) { return gotoAt(x, y, z) + ",$"; }
std::string axis(double i, double j, double k) { return triple(i, j, k, 10); }

// Packs the fields in the order the circle records are read: centre, axis, end point, radius. Each
// list must hold three floats; nothing here checks the count, and a shorter list would shift every
// later field.
Payload circle(std::initializer_list<float> centre, std::initializer_list<float> ax,
               std::initializer_list<float> end, float radius) {
    Payload p;
    p.f32s(centre).f32s(ax).f32s(end).f32(radius);
    return p;
}


// A run context over an empty input, for calling the motion writers directly.
struct Direct : test::Harness {
    // Splits on CR LF, so these expectations also cover the line ending of the regular output. The
    // deferred output is held separately and does not show up here.
    Lines lines() { return test::splitCrLf(output()); }
    // Feeds one record straight to the translator, without building a whole input. The view only
    // borrows the bytes of p, which outlive the call. The empty default suits records without
    // fields, such as 202.
    void record(int type, const Payload& p = {}) {
        translateMotionRecord(*ctx, type, ByteView(p.bytes.data(), p.bytes.size()));
    }
};

TEST(Motion, MultaxIsWrittenFirstAndWheneverTheKindOfPointChanges) {
    IncBuilder b;
    // The second plain move repeats the first exactly: its GOTO is written again, but no MULTAX,
    // because the kind of point is unchanged. Records 1 and 101 share the 2.0 feed, so one FEDRAT
    // serves the whole sequence.
    b.move(1, 1, 2, 3).move(1, 1, 2, 3).axisMove(101, 1, 2, 3, 0, 0, 1).move(1, 1, 2, 3);
    b.axisMove(101, 1, 2, 3, 0, 0, 1);
    const Lines expected = {"MULTAX/OFF", "FEDRAT/IPM,2.000000", gotoAt(1, 2, 3), gotoAt(1, 2, 3),
                            "MULTAX/ON", gotoPairAt(1, 2, 3), axis(0, 0, 1),
                            "MULTAX/OFF", gotoAt(1, 2, 3),
                            "MULTAX/ON", gotoPairAt(1, 2, 3), axis(0, 0, 1)};
    EXPECT_EQ(body(run(b)), expected);

    // Five-axis output gives plain positions the default axis.
    IncBuilder plain;
    // One rapid and one feed move, both without an axis. With toolVectors set they count as the
    // same kind of point, so MULTAX/ON appears once, before RAPID.
    plain.move(0, 1, 2, 3).move(1, 4, 5, 6);
    TranslatorOptions o;
    o.toolVectors = 1;
    const Lines fiveAxis = {"MULTAX/ON", "RAPID", gotoPairAt(1, 2, 3), axis(0, 0, 1),
                            "FEDRAT/IPM,2.000000", gotoPairAt(4, 5, 6), axis(0, 0, 1)};
    EXPECT_EQ(body(run(plain, o)), fiveAxis);
}

TEST(Motion, FedratIsWrittenOnlyWhenTheFeedChanges) {
    IncBuilder b;
    // Record 1 moves at 2.0 and record 11 at 1.0, two separately held rates. Going 1, 11, 11, 1
    // therefore writes 2.0, 1.0, nothing, then 2.0 again.
    b.move(1, 1, 0, 0).move(11, 2, 0, 0).move(11, 3, 0, 0).move(1, 4, 0, 0);
    // Record 205 changes the rate used by record 11 from 1.0 to 2.0. That equals the feed last
    // written, so neither of the next two moves writes a FEDRAT.
    b.fields(205, {2.0f}).move(11, 5, 0, 0).move(1, 6, 0, 0);
    b.move(0, 7, 0, 0).move(1, 8, 0, 0);
    // Record 204 changes the other rate, and the move of type 40 picks it up. The CUTCOM statement
    // comes before the feed.
    b.fields(204, {3.5f}).move(40, 9, 0, 0);
    const Lines expected = {"MULTAX/OFF", "FEDRAT/IPM,2.000000", gotoAt(1, 0, 0),
                            "FEDRAT/IPM,1.000000", gotoAt(2, 0, 0), gotoAt(3, 0, 0),
                            "FEDRAT/IPM,2.000000", gotoAt(4, 0, 0),
                            gotoAt(5, 0, 0), gotoAt(6, 0, 0),  // both rates are 2.0 now
                            "RAPID", gotoAt(7, 0, 0), gotoAt(8, 0, 0),
                            "CUTCOM/OFF", "FEDRAT/IPM,3.500000", gotoAt(9, 0, 0)};
    EXPECT_EQ(body(run(b)), expected);

    // With feedAfterRapid the feed after a rapid is written again.
    TranslatorOptions o;
    o.feedAfterRapid = 1;
    Lines again = expected;
    // Index 12 is the GOTO at x = 8, the first feed move after the rapid to x = 7. The later 3.5
    // feed is a real change and appears with either setting, so one insertion is enough.
    again.insert(again.begin() + 12, "FEDRAT/IPM,2.000000");
    EXPECT_EQ(body(run(b, o)), again);
}

TEST(Motion, RapidLevelsReplaceRapidAndTheCircleWritesItsLevelAfterTheFeed) {
    IncBuilder b;
    // Two rapids in a row write RAPD1/ once. The level is written again only when the side
    // changes: RAPD0/ at record 41 and RAPD1/ at the rapid after it.
    b.move(0, 1, 0, 0).move(0, 2, 0, 0).move(41, 3, 0, 0).move(0, 4, 0, 0);
    // The radius of 1 deliberately disagrees with the distance of 5 from centre to end point: the
    // expected statement carries the radius as read, not one worked out from the points.
    b.record(3, circle({0, 0, 0}, {0, 0, 1}, {5, 0, 0}, 1));
    TranslatorOptions o;
    o.rapidLevels = 1;
    o.feedAfterRapid = 1;  // forgets the feed although no RAPID is written
    const Lines expected = {"RAPD1/", "MULTAX/OFF", gotoAt(1, 0, 0), gotoAt(2, 0, 0),
                            "CUTCOM/LEFT,0", "RAPD0/", "FEDRAT/IPM,2.000000", gotoAt(3, 0, 0),
                            "RAPD1/", gotoAt(4, 0, 0),
                            "FEDRAT/IPM,2.000000", "RAPD0/",
                            "CIRCLE/0.000000,0.000000,0.000000,0.0000000000,0.0000000000,$",
                            "1.0000000000,1.000000", gotoAt(5, 0, 0)};
    EXPECT_EQ(body(run(b, o)), expected);
}

TEST(Motion, FedratHasFourForms) {
    struct Case {
        int units, mode, precision;
        const char* line;
    } cases[] = {{0, 0, 6, "FEDRAT/IPM,2.000000"},
                 {1, 0, 6, "FEDRAT/MMPM,2.000000"},
                 {0, 1, 6, "FEDRAT/IPR,2.000000"},
                 {1, 1, 6, "FEDRAT/MMPR,2.000000"},
                 {1, 1, 0, "FEDRAT/MMPR,2"},
                 {0, 0, -1, "FEDRAT/IPM,2.000000"}};
    // Units choose between IPM and MMPM, or IPR and MMPR in the per-revolution mode. Precision 0
    // drops the decimal point, and a negative precision falls back to six decimals.
    for (const Case& c : cases) {
        // A fresh context for each case, since the feed remembered from the previous case would
        // suppress the line under test.
        Direct d;
        d.modal.units = c.units;
        d.modal.feedRateMode = c.mode;
        d.options.decimalPrecision = c.precision;
        writeFeed(*d.ctx, MotionKind::Feed);
        // The repeated call must write nothing: the feed still equals lastFeedWritten, so exactly
        // one line is expected below.
        writeFeed(*d.ctx, MotionKind::Feed);
        EXPECT_EQ(d.lines(), Lines{c.line}) << c.line;
        EXPECT_EQ(d.modal.lastFeedWritten, 2.0f);
    }
}

TEST(Motion, CircleAxisIsReversedForRecords2And12) {
    // The end point lies 5 from the centre along X (6.5 - 1.5), matching the radius. The axis (0,
    // 0, -1) shows the reversal in two ways: -1 becomes 1, and the zeros become negative zeros,
    // which print with a minus sign.
    const Payload arc = circle({1.5f, -2.5f, 0}, {0, 0, -1}, {6.5f, -2.5f, 0}, 5);
    struct Case {
        int type;
        const char* feed;
        const char* first;
        const char* second;
    } cases[] = {
        {3, "FEDRAT/IPM,2.000000", "CIRCLE/1.500000,-2.500000,0.000000,0.0000000000,0.0000000000,$",
         "-1.0000000000,5.000000"},
        {2, "FEDRAT/IPM,2.000000", "CIRCLE/1.500000,-2.500000,0.000000,-0.0000000000,-0.0000000000,$",
         "1.0000000000,5.000000"},
        {13, "FEDRAT/IPM,1.000000", "CIRCLE/1.500000,-2.500000,0.000000,0.0000000000,0.0000000000,$",
         "-1.0000000000,5.000000"},
        {12, "FEDRAT/IPM,1.000000", "CIRCLE/1.500000,-2.500000,0.000000,-0.0000000000,-0.0000000000,$",
         "1.0000000000,5.000000"},
    };
    for (const Case& c : cases) {
        IncBuilder b;
        b.record(c.type, arc);
        const Lines expected = {"MULTAX/OFF", c.feed, c.first, c.second, gotoAt(6.5, -2.5, 0)};
        EXPECT_EQ(body(run(b)), expected) << c.type;
    }
    // The statement is 83 characters: split after the fifth value.
    EXPECT_EQ(std::string(cases[0].first).size(), 62u);

    // Five-axis output: MULTAX/ON, and the end point carries the default axis.
    IncBuilder b;
    b.record(3, arc);
    TranslatorOptions o;
    o.toolVectors = 1;
    const Lines fiveAxis = {"MULTAX/ON", "FEDRAT/IPM,2.000000", cases[0].first, cases[0].second,
                            gotoPairAt(6.5, -2.5, 0), axis(0, 0, 1)};
    EXPECT_EQ(body(run(b, o)), fiveAxis);
}

TEST(Motion, CircleInWorldCoordinatesTransformsCentreAxisAndEndButNotTheRadius) {
    Payload view;
    // Twelve doubles: the view's X, Y and Z axes in world coordinates, then its origin. A view
    // point (x, y, z) becomes (10 - y, 20 + x, 30 + z).
    for (double v : {0.0, 1.0, 0.0, -1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 10.0, 20.0, 30.0}) view.f64(v);
    IncBuilder b;
    b.record(206, view).record(3, circle({1.5f, -2.5f, 0}, {1, 0, 0}, {1, 2, 3}, 5));
    TranslatorOptions o;
    o.worldCoordinates = 1;
    const Lines out = body(run(b, o));
    // The view record accounts for the first five lines and the circle for the last five. The
    // assertion stops the test before the fixed indices below could run past the end.
    ASSERT_EQ(out.size(), 5u + 5u) << ::testing::PrintToString(out);
    // Centre (12.5, 21.5, 30); the view's X axis is the world's Y axis.
    EXPECT_EQ(out[7] + out[8],
              "CIRCLE/12.500000,21.500000,30.000000,0.0000000000,1.0000000000,$0.0000000000,5.000000");
    // The end point (1, 2, 3) becomes (10 - 2, 20 + 1, 30 + 3). The radius stays 5 because a
    // rotation and a shift do not change lengths.
    EXPECT_EQ(out[9], gotoAt(8, 21, 33));
}

TEST(Motion, SurfaceVectorRecordsWriteTheSrfvctAndGotoPairs) {
    IncBuilder b;
    // Each record holds a position followed by a surface vector and no tool axis, so the GOTO
    // carries the default axis (0, 0, 1). Record 14 is a rapid, while 16 runs at the 1.0 feed.
    b.fields(14, {1, 2, 3, 0, 1, 0}).fields(16, {4, 5, 6, 0, 0, 1});
    // Without a tool the contact point is the position itself.
    const Lines expected = {"MULTAX/ON", "RAPID",
                            "SRFVCT/" + axis(1, 2, 3) + ",$", axis(0, 1, 0),
                            gotoPairAt(1, 2, 3), axis(0, 0, 1),
                            "FEDRAT/IPM,1.000000",
                            "SRFVCT/" + axis(4, 5, 6) + ",$", axis(0, 0, 1),
                            gotoPairAt(4, 5, 6), axis(0, 0, 1)};
    EXPECT_EQ(body(run(b)), expected);
}

// Builds a tool record with only the fields these tests need, written at their byte offsets: the
// tip flag at 56, the corner radius at 76 and the cutter radius at 84.
ToolRecord torus(int tip, double corner, double radius) {
    ToolRecord t;
    t.span().s32(56, tip);
    t.span().f64(76, corner);
    t.span().f64(84, radius);
    return t;
}

TEST(Motion, ContactPointOfATorusCutter) {
    struct Case {
        int tip;
        Vec3f surface;
        Vec3d expected;
    } cases[] = {
        {1, {1, 0, 0}, {-3, 0, 1}},    // side contact, centres one corner radius up
        {0, {1, 0, 0}, {-3, 0, 0}},    // positions at the centres' level
        {1, {0, 0, 1}, {0, 0, 0}},     // along the axis: the tip
        {1, {0, 0, 0}, {0, 0, 1}},     // zero vector: the centre point C
        {1, {2, 0, 0}, {-3, 0, 1}},    // not of unit length
    };
    // The corner centres lie 3 - 1 = 2 from the axis. For the surface vector (1, 0, 0) the contact
    // is 2 back along X plus one corner radius more, giving x = -3. With tip 1 the centres sit at
    // z = 1, with tip 0 at z = 0.
    const ToolRecord tool = torus(1, 1.0, 3.0);
    for (const Case& c : cases) {
        const ToolRecord t = c.tip ? tool : torus(0, 1.0, 3.0);
        const Vec3d got = contactPoint({0, 0, 0}, {0, 0, 1}, c.surface, t);
        EXPECT_EQ(got, c.expected) << c.surface.x << "," << c.surface.z << " tip " << c.tip;
    }
}

TEST(Motion, SurfaceVectorIsTakenIntoTheViewWithAndWithoutWorldCoordinates) {
    McsMatrix turnZ;
    turnZ.m = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {10, 20, 30}}};
    const ToolRecord tool = torus(1, 1.0, 3.0);
    const Vec3f position{0, 0, 0}, toolAxis{0, 0, 1}, surface{1, 0, 0};

    // The world vector (1, 0, 0) is (0, -1, 0) in the view.
    Direct view;
    view.modal.mcsMatrix = turnZ;
    // NoFeed keeps FEDRAT and RAPID out of the output. The contact point uses the turned vector
    // (0, -1, 0): 2 + 1 along +Y and 1 up the axis gives (0, 3, 1).
    writeGoto(*view.ctx, position, &toolAxis, &surface, tool, MotionKind::NoFeed);
    const Lines inView = {"MULTAX/ON", "SRFVCT/" + axis(0, 3, 1) + ",$", axis(0, -1, 0),
                          gotoPairAt(0, 0, 0), axis(0, 0, 1)};
    EXPECT_EQ(view.lines(), inView);

    Direct world;
    world.options.worldCoordinates = 1;
    // Here the context is given the inverse frame, and the view's origin comes out at (10, 20,
    // 30). The surface vector is already in world coordinates and stays (1, 0, 0), so the contact
    // is that origin plus (-3, 0, 1).
    world.modal.mcsMatrix = invertFrame(turnZ);
    writeGoto(*world.ctx, position, &toolAxis, &surface, tool, MotionKind::NoFeed);
    const Lines inWorld = {"MULTAX/ON", "SRFVCT/" + axis(7, 20, 31) + ",$", axis(1, 0, 0),
                           gotoPairAt(10, 20, 30), axis(0, 0, 1)};
    EXPECT_EQ(world.lines(), inWorld);
}

TEST(Motion, LongGotoLinesAreWrappedAfterACommaAtHighPrecision) {
    IncBuilder b;
    b.axisMove(101, 1, 2, 3, 0, 0, 1).move(1, 1, 2, 3);
    TranslatorOptions o;
    o.decimalPrecision = 20;
    o.vectorPrecision = 30;
    // At 20 decimals each coordinate takes 22 characters, so two fit behind GOTO/ and the third
    // moves to its own line. At 30 decimals each component takes 32, and again only two fit on a
    // line.
    const Lines expected = {"MULTAX/ON", "FEDRAT/IPM," + fx(2, 20),
                            "GOTO/" + fx(1, 20) + "," + fx(2, 20) + ",$", fx(3, 20) + ",$",
                            fx(0, 30) + "," + fx(0, 30) + ",$", fx(1, 30),
                            "MULTAX/OFF",  // 73 characters: wrapped as well
                            "GOTO/" + fx(1, 20) + "," + fx(2, 20) + ",$", fx(3, 20)};
    EXPECT_EQ(body(run(b, o)), expected);
    for (const std::string& line : body(run(b, o))) EXPECT_LE(line.size(), 72u);
}

TEST(Motion, MultaxRecordsSwitchOrDefer) {
    IncBuilder b;
    // Records 202 and 203 write their switch at once, even with no point between them. The point
    // after each finds the right mode already set and adds no MULTAX of its own.
    b.record(202).record(203).move(1, 1, 0, 0).record(202).axisMove(101, 1, 0, 0, 0, 0, 1);
    const Lines expected = {"MULTAX/ON", "MULTAX/OFF", "FEDRAT/IPM,2.000000", gotoAt(1, 0, 0),
                            "MULTAX/ON", gotoPairAt(1, 0, 0), axis(0, 0, 1)};
    EXPECT_EQ(body(run(b)), expected);
    TranslatorOptions o;
    o.toolVectors = 1;
    IncBuilder on;
    // With five-axis output, the record that otherwise switches off writes MULTAX/ON as well.
    on.record(203);
    EXPECT_EQ(body(run(on, o)), Lines{"MULTAX/ON"});

    // While deferring, the switch goes to the deferred output and still
    // counts for the next point.
    Direct d;
    d.state.deferOutput = 1;
    d.record(202);
    // The deferred text ends its line with a bare LF, unlike the CR LF of the regular output.
    EXPECT_EQ(d.state.deferredOutput, "MULTAX/ON\n");
    // The point itself is not deferred. Its lines reach the regular output without a MULTAX/ON,
    // because the deferred switch has already updated the mode.
    d.record(101, Payload::of(101).values({1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(d.lines(), Lines({"FEDRAT/IPM,2.000000", gotoPairAt(1, 0, 0), axis(0, 0, 1)}));
}

TEST(Motion, EachRecordReplacesItsFieldsOfThePreviousPoint) {
    struct Expect {
        Vec3f position, toolAxis, surfaceVector;
    };
    // Starting values that no payload below contains. The vectors are not of unit length, so a
    // field that is reset, overwritten or normalised by mistake differs from one left alone.
    const Vec3f p0{-1, -1, -1}, a0{0, 0, -5}, s0{0, -7, 0};
    const Vec3f q{1, 2, 3};
    struct Case {
        int type;
        Payload payload;
        Expect expected;
    } cases[] = {
        {0, Payload::of(0).values({1, 2, 3}), {q, a0, s0}},
        {1, Payload::of(1).values({1, 2, 3}), {q, a0, s0}},
        {11, Payload::of(11).values({1, 2, 3}), {q, a0, s0}},
        {42, Payload::of(42).values({1, 2, 3}), {q, a0, s0}},
        {2, circle({9, 9, 9}, {0, 0, 1}, {1, 2, 3}, 4), {q, a0, s0}},
        {13, circle({9, 9, 9}, {0, 0, 1}, {1, 2, 3}, 4), {q, a0, s0}},
        {14, Payload::of(14).values({1, 2, 3, 0, 2, 0}), {q, a0, {0, 2, 0}}},
        {15, Payload::of(15).values({1, 2, 3, 0, 2, 0}), {q, a0, {0, 2, 0}}},
        // Axis moves without surface vectors keep the axis as read...
        {100, Payload::of(100).values({1, 2, 3, 0, 0, 2}), {q, {0, 0, 2}, s0}},
        {101, Payload::of(101).values({1, 2, 3, 0, 0, 2}), {q, {0, 0, 2}, s0}},
        {111, Payload::of(111).values({1, 2, 3, 0, 0, 2}), {q, {0, 0, 2}, s0}},
        {51, Payload::of(51).values({1, 2, 3, 0, 0, 2}), {q, {0, 0, 2}, s0}},
        // ...those with surface vectors keep them normalised.
        {114, Payload::of(114).values({1, 2, 3, 0, 0, 2, 0, 3, 0}), {q, {0, 0, 1}, {0, 1, 0}}},
        {116, Payload::of(116).values({1, 2, 3, 0, 0, 2, 0, 3, 0}), {q, {0, 0, 1}, {0, 1, 0}}},
        {204, Payload::of(204).values({5}), {p0, a0, s0}},
        {202, Payload(), {p0, a0, s0}},
    };
    // Exact comparison is sound here: the inputs are small whole numbers, and normalising (0, 0,
    // 2) or (0, 3, 0) gives exact ones and zeros.
    auto same = [](const Vec3f& a, const Vec3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    for (const Case& c : cases) {
        Direct d;
        d.state.previousPoint = {p0, a0, s0};
        d.record(c.type, c.payload);
        const PathPoint& got = d.state.previousPoint;
        EXPECT_TRUE(same(got.position, c.expected.position)) << c.type;
        EXPECT_TRUE(same(got.toolAxis, c.expected.toolAxis)) << c.type;
        EXPECT_TRUE(same(got.surfaceVector, c.expected.surfaceVector)) << c.type;
    }
}

TEST(Motion, CyclePointsAreWrittenWithoutFeedOnTheFeedSide) {
    // The fourth value is not part of the position: z stays 3 in the output. In record 182 the
    // axis follows after that value.
    const Payload hole = Payload::of(82).values({1, 2, 3, -4});
    const Payload axisHole = Payload::of(182).values({1, 2, 3, -4, 0, 0, 2});

    Direct plain;
    // Rapid levels make the side visible: RAPD0/ appears, though no FEDRAT is written with it.
    plain.options.rapidLevels = 1;
    writeCyclePoint(*plain.ctx, 82, ByteView(hole.bytes.data(), hole.bytes.size()));
    EXPECT_EQ(plain.lines(), Lines({"RAPD0/", "MULTAX/OFF", gotoAt(1, 2, 3)}));
    EXPECT_EQ(plain.state.previousPoint.position.z, 3.0f);
    EXPECT_EQ(plain.state.previousPoint.toolAxis.z, 1.0f);

    Direct fiveAxis;
    fiveAxis.options.toolVectors = 1;
    writeCyclePoint(*fiveAxis.ctx, 82, ByteView(hole.bytes.data(), hole.bytes.size()));
    // Record 182 writes its own axis, as read.
    writeCyclePoint(*fiveAxis.ctx, 182, ByteView(axisHole.bytes.data(), axisHole.bytes.size()));
    // The second hole repeats the position of the first and is still written. MULTAX/ON is not
    // repeated, and the axis (0, 0, 2) is neither normalised nor replaced by the default.
    EXPECT_EQ(fiveAxis.lines(), Lines({"MULTAX/ON", gotoPairAt(1, 2, 3), axis(0, 0, 1),
                                       gotoPairAt(1, 2, 3), axis(0, 0, 2)}));
    EXPECT_EQ(fiveAxis.state.previousPoint.toolAxis.z, 2.0f);
}

}  // namespace
}  // namespace zeftran
