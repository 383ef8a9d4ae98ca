// The thread cycle: the follow-on records that record 84 reads itself, the
// THRDSQ statement in its straight and tapered forms, and the malformed cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestRun.h"

namespace zeftran {
namespace {

using test::body;
using test::run;
using test::RunOutput;

// The output statements with "$"-continued lines joined.
std::vector<std::string> statements(const RunOutput& r) { return test::joinedStatements(body(r)); }

// Field values for one record 84. The defaults describe a right-hand outside thread, and all are
// exact in binary, so the expected digits carry no rounding. Tests override single fields and take
// the rest as given; kTail and the literal statements are built on these defaults, so changing one
// here means changing those strings too.
struct Thread {
    uint16_t flags = 0;
    // Measured on the radius, so it moves the second DIAMTR value by twice its amount: 0.25 with
    // this default.
    float depth = 0.125f;
    float firstIncrement = 0.25f;
    float secondIncrement = 0.0625f;
    float threadsPerUnit = 8.0f;
    float infeedAngle = 29.5f;
    uint16_t repeat = 2;
    // Printed as a whole number right behind the START coordinate, so it belongs to the head of
    // the statement and not to kTail.
    uint16_t start = 3;
    float firstPullBack = 0.5f;
    float secondPullBack = 0.75f;
};

// The order of the calls is the byte layout of the record. The fields take 34 bytes (three 16-bit
// and seven 32-bit values) and the rest is filled up to 42, the size on which the offsets of the
// malformed cases rely.
Payload threadRecord(const Thread& t) {
    Payload p;
    p.u16(t.flags).f32(t.depth).f32(t.firstIncrement).f32(t.secondIncrement);
    p.f32(t.threadsPerUnit).f32(t.infeedAngle).u16(t.repeat).u16(t.start);
    p.f32(t.firstPullBack).f32(t.secondPullBack).padTo(42);
    return p;
}

// Three floats, 12 bytes. The third value, 9, appears in none of the expected statements, so a
// translation that picked it up by mistake would show.
Payload point(float along, float radius) {
    return Payload(layout::kThreadPoint).values({along, radius, 9.0f});
}

// Record 84, the start point and the end point, ended by record 80.
IncBuilder simpleThread(const Thread& t, float ax, float ay, float bx, float by) {
    IncBuilder b;
    b.record(84, threadRecord(t)).record(1, point(ax, ay)).record(1, point(bx, by)).record(80);
    return b;
}

// The end of a six-digit statement made from the default Thread, from the increments on. PITCH is
// 1 / 8 threads per unit. It starts with the comma so that it can be appended directly to the
// second diameter.
const std::string kTail =
    ",INCR,0.250000,0.062500,ATANGL,29.500000,PULBAC,0.500000,0.750000,PITCH,0.125000,REPEAT,2";

// The radii differ by 0.00005, yet no TAPER is expected: a difference this small still counts as
// straight. The length is 1 - (-2) = 3 and the diameters are 2 * 0.5 and 2 * (0.5 - 0.125). Unlike
// most tests here, this one compares the raw lines, so it also pins where the statement is broken
// with "$".
TEST(Thread, StraightThreadIsOneStatement) {
    auto r = run(simpleThread(Thread{}, 1.0f, 0.5f, -2.0f, 0.50005f));
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(body(r), (std::vector<std::string>{
                           "THRDSQ/RIGHT,OUT,START,1.000000,3,LENGTH,3.000000,DIAMTR,1.000000,$",
                           "0.750000,INCR,0.250000,0.062500,ATANGL,29.500000,PULBAC,0.500000,$",
                           "0.750000,PITCH,0.125000,REPEAT,2"}));
}

// Bit 1 alone selects OUT or IN, but the hand depends on both bits: RIGHT when they are equal,
// LEFT when they differ. Flag 2 is therefore LEFT,IN, with a second diameter of 2 * (0.5 + 0.125)
// = 1.25.
TEST(Thread, FlagsGiveHandAndDirection) {
    struct Case {
        uint16_t flags;
        const char* head;
        const char* secondDiameter;  // start radius less or plus the depth, doubled
    } cases[] = {
        {0, "RIGHT,OUT", "0.750000"},
        {1, "LEFT,OUT", "0.750000"},
        {2, "LEFT,IN", "1.250000"},
        {3, "RIGHT,IN", "1.250000"},
        {0xFFFC, "RIGHT,OUT", "0.750000"},  // only bits 0 and 1 count
    };
    for (const Case& c : cases) {
        Thread t;
        t.flags = c.flags;
        auto r = run(simpleThread(t, 1.0f, 0.5f, -2.0f, 0.5f));
        EXPECT_EQ(statements(r), std::vector<std::string>{std::string("THRDSQ/") + c.head +
                                                          ",START,1.000000,3,LENGTH,3.000000,"
                                                          "DIAMTR,1.000000," +
                                                          c.secondDiameter + kTail})
            << c.flags;
    }
}

// In the tapered form DIAMTR holds 0 and twice the depth, and the start diameter moves into the
// second TAPER value. The first TAPER value is 1 in each case expected here.
TEST(Thread, TaperedThreadWritesTheAngle) {
    // The angle uses the factor 57.29577951, not 180/pi: at ten digits the two
    // differ (45 degrees would print as 45.0000000000, 82.87... as ...6511).
    TranslatorOptions o;
    o.decimalPrecision = 10;
    auto r = run(simpleThread(Thread{}, 1.0f, 0.5f, 0.0f, 1.5f), o);
    EXPECT_EQ(statements(r),
              std::vector<std::string>{
                  "THRDSQ/RIGHT,OUT,START,1.0000000000,3,LENGTH,1.0000000000,DIAMTR,0.0000000000,"
                  "0.2500000000,TAPER,1.0000000000,1.0000000000,44.9999999976,INCR,0.2500000000,"
                  "0.0625000000,ATANGL,29.5000000000,PULBAC,0.5000000000,0.7500000000,PITCH,"
                  "0.1250000000,REPEAT,2"});

    // The angle comes from the radius change over the length, with its sign reversed for an inside
    // thread. The second case gives atan(2 / 0.25), about 82.87; the third gives atan(-1 / 4),
    // about -14.04, and its start radius of 1.5 shows up as the 3 in TAPER.
    struct Case {
        uint16_t flags;
        float ax, ay, bx, by;
        const char* taper;
    } cases[] = {
        {2, 1.0f, 0.5f, 0.0f, 1.5f, ",TAPER,1.0000000000,1.0000000000,-44.9999999976,"},  // inward
        {0, 1.0f, 0.5f, 0.75f, 2.5f, ",TAPER,1.0000000000,1.0000000000,82.8749836466,"},
        {0, 1.0f, 1.5f, -3.0f, 0.5f, ",TAPER,1.0000000000,3.0000000000,-14.0362434672,"},
    };
    for (const Case& c : cases) {
        Thread t;
        t.flags = c.flags;
        auto s = statements(run(simpleThread(t, c.ax, c.ay, c.bx, c.by), o));
        ASSERT_EQ(s.size(), 1u);
        EXPECT_NE(s[0].find(c.taper), std::string::npos) << s[0];
    }
}

// With equal start and end positions the slope would be a division by zero, so the angle must come
// out as a plain right angle. A growing radius gives plus for an outside thread and minus for an
// inside one, and a shrinking radius the reverse.
TEST(Thread, NoLengthGivesPlusOrMinusNinetyDegrees) {
    struct Case {
        uint16_t flags;
        float endRadius;
        const char* angle;
    } cases[] = {
        {0, 0.75f, "90.000000"},
        {0, 0.25f, "-90.000000"},
        {2, 0.75f, "-90.000000"},
        {2, 0.25f, "90.000000"},
    };
    for (const Case& c : cases) {
        Thread t;
        t.flags = c.flags;
        auto r = run(simpleThread(t, 1.0f, 0.5f, 1.0f, c.endRadius));
        auto s = statements(r);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_NE(s[0].find(std::string(",LENGTH,0.000000,DIAMTR,0.000000,0.250000,TAPER,1.000000,"
                                        "1.000000,") +
                            c.angle + ",INCR,"),
                  std::string::npos)
            << s[0];
    }
}

// Zero, negative and tiny values all give pitch 0 instead of a negative or huge number: 1e-9 would
// otherwise print as about 1000000000.
TEST(Thread, PitchIsTheReciprocalOfThreadsPerUnit) {
    struct Case {
        float threadsPerUnit;
        int precision;
        const char* pitch;
    } cases[] = {
        {8.0f, 6, ",PITCH,0.125000,"}, {8.0f, 3, ",PITCH,0.125,"},  {0.0f, 6, ",PITCH,0.000000,"},
        {-4.0f, 6, ",PITCH,0.000000,"}, {1e-9f, 6, ",PITCH,0.000000,"},
        {3.0f, 10, ",PITCH,0.3333333433,"},  // computed in single precision
    };
    for (const Case& c : cases) {
        Thread t;
        t.threadsPerUnit = c.threadsPerUnit;
        TranslatorOptions o;
        o.decimalPrecision = c.precision;
        auto r = run(simpleThread(t, 1.0f, 0.5f, -2.0f, 0.5f), o);
        auto s = statements(r);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_NE(s[0].find(c.pitch), std::string::npos) << s[0];
    }
}

// The start point comes in a record 0 and the path mixes types 1, 202 and 15, the 202 having no
// point. The length runs from 1 to the last point at -4, hence 5; the points between leave no
// trace.
TEST(Thread, TheLastPointOfTheSequenceIsTheEndAndTheMarkerIsConsumed) {
    TranslatorOptions o;
    // Needed for the marker 220: with row statements on, one that reached the record loop would
    // print ROW/END.
    o.rowStatements = 1;
    for (int marker : {80, 220}) {
        IncBuilder b;
        // A cycle in force: a translated record 80 would close it.
        b.record(81, Payload::of(81)).fields(82, {0, 0, 0, -1.0f});
        b.record(84, threadRecord(Thread{})).record(0, point(1.0f, 0.5f));
        b.record(1, point(0.0f, 0.5f)).record(202).record(15, point(-1.0f, 0.5f));
        b.record(1, point(-4.0f, 0.5f)).record(marker).record(130);
        auto r = run(b, o);
        ASSERT_EQ(r.result, 0) << marker;
        // Nothing of the path, the marker or record 202 comes out between the
        // statement and the record after the marker.
        auto s = statements(r);
        // The records 81 and 82 may print statements of their own first, so the checks count from
        // the end.
        ASSERT_GE(s.size(), 2u);
        EXPECT_EQ(s[s.size() - 2], "THRDSQ/RIGHT,OUT,START,1.000000,3,LENGTH,5.000000,DIAMTR,"
                                   "1.000000,0.750000" + kTail);
        EXPECT_EQ(s.back(), "STOP");
        for (const std::string& st : s) EXPECT_NE(st, "CYCLE/OFF");
    }
}

// The marker's own point at -1 replaces the one before it at 0, so the length is 2 and not 1. The
// STOP from record 130 shows that reading resumes right behind the marker's payload.
TEST(Thread, AMarkerWithAPointGivesTheEndPoint) {
    IncBuilder b;
    b.record(84, threadRecord(Thread{})).record(1, point(1.0f, 0.5f)).record(1, point(0.0f, 0.5f));
    b.record(80, point(-1.0f, 0.5f)).record(130);
    auto r = run(b);
    ASSERT_EQ(r.result, 0);
    auto s = statements(r);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NE(s[0].find(",LENGTH,2.000000,"), std::string::npos) << s[0];
    EXPECT_EQ(s[1], "STOP");
}

// Without a path record the start point also serves as the end point, giving length 0 and, as the
// radii are equal, no TAPER. Here the marker is not consumed, so ROW/END follows.
TEST(Thread, AMarkerRightBehindTheStartPointIsLeftToTheRecordLoop) {
    TranslatorOptions o;
    o.rowStatements = 1;
    IncBuilder b;
    b.record(84, threadRecord(Thread{})).record(1, point(1.0f, 0.5f)).record(220);
    auto r = run(b, o);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(statements(r), (std::vector<std::string>{
                                 "THRDSQ/RIGHT,OUT,START,1.000000,3,LENGTH,0.000000,DIAMTR,"
                                 "1.000000,0.750000" + kTail,
                                 "ROW/END"}));
}

// A bad record is reported under its own type and offset. When the data simply ends where another
// record should begin, there is none to name, and the error points back at record 84.
TEST(Thread, MalformedFollowOnRecordsEndTheRunWithoutTheStatement) {
    const Payload p = threadRecord(Thread{});
    const std::vector<uint8_t> pt = point(1.0f, 0.5f).bytes;
    // The 94-byte file header, then the two bytes of type and size and the 42-byte payload of
    // record 84. A point record takes 2 + 12 = 14 bytes, so the later cases add 14 for the first
    // path record and 28 for the second.
    const size_t startAt = 94 + 2 + 42;  // the first follow-on record
    struct Case {
        const char* name;
        IncBuilder input;
        int type;        // of the record the error names
        uint64_t offset;
    };
    std::vector<Case> cases;
    {
        IncBuilder b;
        b.record(84, p);
        cases.push_back({"no start point", b, 84, 94});
    }
    {
        IncBuilder b;
        b.record(84, p).raw({1});
        cases.push_back({"start point without size", b, 1, startAt});
    }
    {
        IncBuilder b;
        // Sizes are given in units of two bytes: 5 stands for 10 bytes, two short of a point.
        b.record(84, p).recordWithSize(1, 5, std::vector<uint8_t>(10, 0)).record(80);
        cases.push_back({"start point of 10 bytes", b, 1, startAt});
    }
    {
        IncBuilder b;
        // The size promises 12 bytes but the data ends after 7, so the size check passes and the
        // read itself must fail.
        b.record(84, p).recordWithSize(1, 6, std::vector<uint8_t>(pt.begin(), pt.begin() + 7));
        cases.push_back({"start point cut off", b, 1, startAt});
    }
    {
        IncBuilder b;
        b.record(84, p).record(1, point(1.0f, 0.5f)).recordWithSize(2, 3, std::vector<uint8_t>(6, 0));
        b.record(80);
        cases.push_back({"path record of 6 bytes", b, 2, startAt + 14});
    }
    {
        IncBuilder b;
        b.record(84, p).record(1, point(1.0f, 0.5f)).record(1, point(0.0f, 0.5f));
        cases.push_back({"no end marker", b, 84, 94});
    }
    {
        IncBuilder b;
        b.record(84, p).record(1, point(1.0f, 0.5f)).raw({202});
        cases.push_back({"path record without size", b, 202, startAt + 14});
    }
    {
        IncBuilder b;
        b.record(84, p).record(1, point(1.0f, 0.5f)).recordWithSize(1, 6, {1, 2, 3});
        cases.push_back({"path point cut off", b, 1, startAt + 14});
    }
    {
        IncBuilder b;
        b.record(84, p).record(1, point(1.0f, 0.5f)).record(1, point(0.0f, 0.5f));
        b.recordWithSize(220, 2, {0, 0, 0, 0});
        cases.push_back({"end marker of 4 bytes", b, 220, startAt + 28});
    }
    for (const Case& c : cases) {
        auto r = run(c.input);
        EXPECT_EQ(r.result, -1) << c.name;
        EXPECT_EQ(r.messages, std::vector<int>{104}) << c.name;
        EXPECT_EQ(r.text.find("THRDSQ"), std::string::npos) << c.name;
        ASSERT_TRUE(r.error.has_value()) << c.name;
        EXPECT_EQ(r.error->type, c.type) << c.name;
        EXPECT_EQ(r.error->offset, c.offset) << c.name;
    }
}

// The 40 bytes would hold all 34 bytes of fields, so the run must fail on the size itself, not on
// missing data.
TEST(Thread, AThreadRecordOfTheWrongSizeEndsTheRun) {
    IncBuilder b;
    b.recordWithSize(84, 20, std::vector<uint8_t>(40, 0)).record(1, point(1.0f, 0.5f)).record(80);
    auto r = run(b);
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.messages, std::vector<int>{104});
    EXPECT_EQ(r.text.find("THRDSQ"), std::string::npos);
}

}  // namespace
}  // namespace zeftran
