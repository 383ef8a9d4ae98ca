// Tool definitions, tool changes and the spindle record, as APT text.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "IncBuilder.h"
#include "TestRun.h"
#include "engine/RecordDispatch.h"
#include "context/RunContext.h"

namespace zeftran {
namespace {

using test::body;
using test::run;
using Lines = std::vector<std::string>;

// Builds streams of binary records in memory, runs them through the translator and compares the
// APT lines that come out. The payload builders give each record working defaults, so a test
// copies one and changes only the fields it is about. Most tests translate a whole stream with run
// and look at body; those that must preset or inspect state between records step through the
// stream with Loop. Record order matters: a tool definition decides which form the tool changes
// behind it take, and a tool change is compared with the one before it to decide which statements
// are due.
struct Change199 {
    int32_t units = 0, part = 0, tool = 3, offset = 3, select = 3, turretPosition = 0;
    // The sign of the speed is the direction of rotation: -800 comes out as SPINDL/RPM,800,CCLW
    // and 1000 as SPINDL/RPM,1000,CLW. A speed of 0 gives no SPINDL line.
    int32_t speed = -800, surfaceSpeed = 0, feedMode = 0, coolant = 1, turretFlags = 0;
    // A different value104 turns a repeat of the same tool into a full tool change. maxRpm is
    // printed only when bit 1 of turretFlags is set.
    int32_t value104 = 0, maxRpm = 0;
    // TURRET prints the length first and then turretValue; LOADTL prints the length only. Both
    // defaults are exact in a float, so a 201 built with the same numbers prints the same digits.
    double turretValue = 2.5, length = 100.0;

    Payload payload() const {
        return Payload::of(199)
            .set("unitsCode", units)
            .set("partNumber", part)
            .set("toolNumber", tool)
            .set("offsetNumber", offset)
            .set("selectNumber", select)
            .set("turretPosition", turretPosition)
            .set("spindleSpeed", speed)
            .set("constantSurfaceSpeed", surfaceSpeed)
            .set("feedPerRevolution", feedMode)
            .set("coolant", coolant)
            .set("turretFlags", turretFlags)
            .set("sameToolValue", value104)
            .set("maxSpindleSpeed", maxRpm)
            .set("turretValue", turretValue)
            .set("toolLength", length);
    }
};

// The narrower tool change: 16-bit integers and floats, with feed mode, surface speed and units
// packed into one word. It has no maximum speed, no turret flags and no value104. The defaults
// match those of Change199, so a 201 can follow a 199 as the same tool.
struct Change201 {
    int16_t tool = 3, offset = 3, turretPosition = 0, speed = -800, coolant = 1, select = 3;
    float turretValue = 2.5f, length = 100.0f;
    // For example 0x6 is surface speed with units code 1, and 0x9 is per revolution with units
    // code 2.
    uint16_t flags = 0;  // bit 0 per revolution, bit 1 surface speed, bits 2-5 units

    Payload payload() const {
        return Payload::of(201)
            .set("toolNumber", tool)
            .set("offsetNumber", offset)
            .set("turretPosition", turretPosition)
            .set("spindleSpeed", speed)
            .set("coolant", coolant)
            .set("turretValue", turretValue)
            .set("toolLength", length)
            .set("flags", flags)
            .set("selectNumber", select);
    }
};

// Records 8 and 17.
Payload toolRecord(int32_t type, int32_t library, double radius, double corner = 1.0) {
    // The fields are placed by the layout of record 8 even when a test sends the payload as a 17.
    // CUTTER prints the diameter, so a radius of 5.0 is expected as 10.000000.
    return Payload::of(8)
        .set("toolType", type)
        .set("libraryNumber", library)
        .set("cornerRadius", corner)
        .set("toolRadius", radius);
}

// The tool type is fixed at 2. The lower-case description is expected back in capitals, as INSERT.
Payload lathe10(int32_t library, int32_t orientation, double tip) {
    return Payload::of(10)
        .set("toolType", 2)
        .set("libraryNumber", library)
        .set("description", "insert")
        .set("materialNumber", 4)
        .set("orientation", orientation)
        .set("tipRadius", tip);
}

// The type sits in the bits from 4 up and the tip flag in bit 0: 0x41 is type 4 with the flag set,
// 0x10 is type 1 without it.
Payload short7(float corner, float radius, uint8_t typeBits, uint8_t library) {
    return Payload::of(7)
        .set("cornerRadius", corner)
        .set("toolRadius", radius)
        .set("flags", typeBits)
        .set("libraryNumber", library);
}

// Uses the same type bits as a record 7, so 0x20 is type 2. The orientation is not printed for
// this record, even with tool information switched on.
Payload short9(float tip, uint8_t typeBits, uint8_t library) {
    return Payload::of(9)
        .set("tipRadius", tip)
        .set("flags", typeBits)
        .set("libraryNumber", library)
        .set("orientation", 1);
}

TranslatorOptions withToolInfo(int precision = 6) {
    TranslatorOptions o;
    o.toolInfo = 1;
    o.decimalPrecision = precision;
    return o;
}

// The record loop over a context the test can prepare first (hold, deferral,
// roughing object), for what only other records would set up.
struct Loop : test::Harness {
    // The options are assigned after the base constructor has finished, so nothing done in that
    // constructor can depend on them.
    explicit Loop(const IncBuilder& b, TranslatorOptions o = {}) : test::Harness(b) { options = std::move(o); }
    // Translates the next n records (all when n < 0); false on a malformed one.
    bool records(int n = -1) {
        // A negative n only moves further from zero, so the loop then runs until the input ends.
        // With a positive n it may stop earlier, and running out of records still counts as
        // success.
        for (; n != 0; --n) {
            // Has to be taken before the type byte is read, so that it points at the start of the
            // record.
            ctx->recordOffset = in->currentOffset();
            int type = in->readByte();
            // No type byte means the input ended between two records, which is a normal end.
            if (type < 0) break;
            int size = in->readByte();
            ctx->recordType = type;
            ctx->recordSize = size;
            // A missing size byte means the record was cut off after its type. The size is tested
            // first, so the dispatcher is not called with a negative one.
            if (size < 0 || !dispatchRecord(*ctx, type, size)) return false;
        }
        return true;
    }
    // The whole output, without the filtering that body does; the expected lists here hold neither
    // header lines nor a closing END and FINI.
    Lines lines() { return test::splitCrLf(output()); }
};

// The first change writes the full set of statements. The identical second one leaves only SELECT,
// and the third adds SPINDL because the speed went from -800 to 1000.
TEST(ToolChange, FirstIdenticalAndNewSpeed) {
    Change199 c;
    Change199 faster = c;
    faster.speed = 1000;
    IncBuilder b;
    b.record(8, toolRecord(4, 11, 5.0)).record(199, c.payload()).record(199, c.payload());
    b.record(199, faster.payload());
    auto r = run(b);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(body(r), (Lines{"CUTTER/10.000000,1.000000", "LOADTL/3,LENGTH,100.000000,OSETNO,3",
                              "SPINDL/RPM,800,CCLW", "COOLNT/FLOOD", "SELECT/3", "SELECT/3",
                              "SPINDL/RPM,1000,CLW", "SELECT/3"}));
}

TEST(ToolChange, SameToolWritesOnlyWhatChanged) {
    // Coolant changes alone; a second turret position of a non-turret change
    // keeps the tool; the value at offset 104 and turret bit 0 do not.
    Change199 c;
    Change199 mist = c;
    mist.coolant = 2;
    mist.turretPosition = 4;
    // Copied from mist, not from c, so value104 is the only difference from the record before it.
    // That alone brings back LOADTL, SPINDL and COOLNT.
    Change199 other104 = mist;
    other104.value104 = 9;
    IncBuilder b;
    b.record(199, c.payload()).record(199, mist.payload()).record(199, other104.payload());
    auto r = run(b);
    EXPECT_EQ(body(r), (Lines{"LOADTL/3,LENGTH,100.000000,OSETNO,3", "SPINDL/RPM,800,CCLW",
                              "COOLNT/FLOOD", "SELECT/3", "COOLNT/MIST", "SELECT/3",
                              "LOADTL/3,LENGTH,100.000000,OSETNO,3", "SPINDL/RPM,800,CCLW",
                              "COOLNT/MIST", "SELECT/3"}));
}

TEST(ToolChange, ToolTypeFiveWritesNoToolOrCoolant) {
    Change199 c;
    Change199 wet = c;
    // The coolant differs from the 1 of the first change, so the missing COOLNT line comes from
    // the tool type and not from an unchanged value.
    wet.coolant = 7;
    wet.speed = 500;
    IncBuilder b;
    b.record(8, toolRecord(5, 1, 2.0)).record(199, c.payload()).record(199, wet.payload());
    auto r = run(b);
    EXPECT_EQ(body(r), (Lines{"CUTTER/4.000000,1.000000", "SPINDL/RPM,800,CCLW", "SELECT/3",
                              "SPINDL/RPM,500,CLW", "SELECT/3"}));
}

// With tool type 1, bit 0 of the turret flags chooses TURRET over LOADTL. The 201 behind it names
// another tool and carries no such bit, so it comes out as LOADTL although the tool type is still
// 1.
TEST(ToolChange, TurretStyleForms) {
    Change199 turret;
    turret.turretFlags = 1;
    turret.turretPosition = 1;
    IncBuilder b;
    b.record(8, toolRecord(1, 1, 2.0)).record(199, turret.payload());
    Change201 s;
    s.tool = 4;
    b.record(201, s.payload());
    auto r = run(b);
    EXPECT_EQ(body(r), (Lines{"CUTTER/4.000000,0.000000", "TURRET/3,3,100.000000,2.500000,FRONT",
                              "SPINDL/RPM,800,CCLW", "COOLNT/FLOOD", "SELECT/3",
                              "LOADTL/4,LENGTH,100.000000,OSETNO,3", "SPINDL/RPM,800,CCLW",
                              "COOLNT/FLOOD", "SELECT/3"}));
}

TEST(ToolChange, TurretPositionSuffixes) {
    // Positions 1 to 4 have words of their own; the values tried on either side of that range give
    // REAR.
    const std::vector<std::pair<int32_t, std::string>> cases = {
        {1, ",FRONT"}, {2, ",SADDLE"}, {3, ",MAIN"}, {4, ",RAIL"}, {0, ",REAR"}, {5, ",REAR"}, {-1, ",REAR"}};
    for (const auto& [position, suffix] : cases) {
        Change199 c;
        c.turretPosition = position;
        c.speed = 0;
        c.length = 1.25;
        c.turretValue = -3.0;
        IncBuilder b;
        // Flags 0x20 make the current tool type 2, for which TURRET is written although
        // turretFlags is 0.
        b.record(9, short9(0.25f, 0x20, 1)).record(199, c.payload());
        auto r = run(b);
        EXPECT_EQ(body(r), (Lines{"CUTTER/0.500000", "TURRET/3,3,1.250000,-3.000000" + suffix,
                                  "COOLNT/FLOOD", "SELECT/3"}))
            << position;
    }
}

TEST(ToolChange, LatheSpindleForms) {
    struct Case {
        int32_t units, surfaceSpeed, turretFlags;
        std::string spindle;
    };
    // The maximum speed is 3000 in each case, so the rows without MAXRPM show that bit 1 of the
    // turret flags decides, not the value. The units code picks SMM or SFM, but only under surface
    // speed; otherwise the word is RPM.
    const std::vector<Case> cases = {
        {1, 1, 2, "SPINDL/SMM,200,CLW,MAXRPM,3000"},
        {0, 1, 2, "SPINDL/SFM,200,CLW,MAXRPM,3000"},
        {1, 1, 0, "SPINDL/SMM,200,CLW"},
        {1, 0, 2, "SPINDL/RPM,200,CLW,MAXRPM,3000"},
        {0, 0, 0, "SPINDL/RPM,200,CLW"},
    };
    for (const Case& k : cases) {
        Change199 c;
        c.units = k.units;
        c.surfaceSpeed = k.surfaceSpeed;
        c.turretFlags = k.turretFlags;
        c.turretPosition = 3;
        c.speed = 200;
        c.maxRpm = 3000;
        IncBuilder b;
        b.record(10, lathe10(7, 1, 0.4)).record(199, c.payload());
        auto r = run(b);
        // The units line lies outside what body returns, so it is checked by its index in the full
        // output.
        EXPECT_EQ(r.lines.at(2), k.units ? "UNITS/MM" : "UNITS/INCH");
        EXPECT_EQ(body(r), (Lines{"CUTTER/0.800000", "TURRET/3,3,100.000000,2.500000,MAIN", k.spindle,
                                  "COOLNT/FLOOD", "SELECT/3"}))
            << k.spindle;
    }
}

TEST(ToolChange, ShortChangeSpindleAndSurfaceSpeed) {
    Change201 s;
    s.speed = 150;
    s.flags = 0x2 | 0x4;  // surface speed, millimetres
    IncBuilder b;
    b.record(9, short9(0.5f, 0x20, 1)).record(201, s.payload());
    // Tool type 3: no surface-speed word for a record 201.
    b.record(8, toolRecord(3, 1, 1.0));
    Change201 s2 = s;
    // Another tool number makes this a full change. The flags are still those of s, so the step
    // from SMM to RPM comes from the tool type alone.
    s2.tool = 5;
    b.record(201, s2.payload());
    auto r = run(b);
    EXPECT_EQ(r.lines.at(2), "UNITS/MM");
    EXPECT_EQ(body(r), (Lines{"CUTTER/1.000000", "TURRET/3,3,100.000000,2.500000,REAR",
                              "SPINDL/SMM,150,CLW", "COOLNT/FLOOD", "SELECT/3",
                              "CUTTER/2.000000,1.000000", "TURRET/5,3,100.000000,2.500000,REAR",
                              "SPINDL/RPM,150,CLW", "COOLNT/FLOOD", "SELECT/3"}));
}

TEST(ToolChange, SameToolSpindleComparesWholeIntegers) {
    // A lathe tool keeping its speed: a surface-speed flag 1 -> 2, or a units
    // code 1 -> 3 under surface speed, still makes the spindle due.
    Change199 c;
    c.turretPosition = 3;
    c.surfaceSpeed = 1;
    c.units = 1;
    c.speed = 120;
    Change199 flag2 = c;
    flag2.surfaceSpeed = 2;
    Change199 units3 = flag2;
    units3.units = 3;
    // Equal to the record before it in each field, so the last change is down to SELECT/3.
    Change199 same = units3;
    IncBuilder b;
    b.record(9, short9(0.5f, 0x20, 1)).record(199, c.payload()).record(199, flag2.payload());
    b.record(199, units3.payload()).record(199, same.payload());
    auto r = run(b);
    // The three SPINDL lines read the same, since flags 1 and 2 both mean surface speed and units
    // codes 1 and 3 both give SMM. The second and third are there because the compared integers
    // differ, not the text.
    EXPECT_EQ(body(r), (Lines{"CUTTER/1.000000", "TURRET/3,3,100.000000,2.500000,MAIN",
                              "SPINDL/SMM,120,CLW", "COOLNT/FLOOD", "SELECT/3",
                              "SPINDL/SMM,120,CLW", "SELECT/3", "SPINDL/SMM,120,CLW", "SELECT/3",
                              "SELECT/3"}));
}

TEST(ToolChange, ShortChangeComparesTurretPositionAlways) {
    Change201 s;
    Change201 moved = s;
    // Going from 0 to 2 repeats the whole change, spindle and coolant included, although LOADTL
    // does not print the position. A 199 that is no turret change ignores the same difference.
    moved.turretPosition = 2;
    IncBuilder b;
    b.record(201, s.payload()).record(201, moved.payload());
    auto r = run(b);
    EXPECT_EQ(body(r), (Lines{"LOADTL/3,LENGTH,100.000000,OSETNO,3", "SPINDL/RPM,800,CCLW",
                              "COOLNT/FLOOD", "SELECT/3", "LOADTL/3,LENGTH,100.000000,OSETNO,3",
                              "SPINDL/RPM,800,CCLW", "COOLNT/FLOOD", "SELECT/3"}));
}

TEST(ToolChange, ShortChangeKeepsTurretFlagsOfLastFullChange) {
    // Tool type 1: the 199's turret bit makes it a turret change; a 201 of the
    // same tool keeps that bit, so the same-tool test of a later 199 holds.
    Change199 c;
    c.turretFlags = 1;
    Change201 s;
    // Only the speed differs from the 199, so a lone SPINDL line shows that the 201 was taken as
    // the same tool.
    s.speed = 900;
    IncBuilder b;
    b.record(7, short7(0.0f, 1.0f, 0x10, 1)).record(199, c.payload()).record(201, s.payload());
    // Matches the speed the 201 left behind. The first 199 is already in the stream with -800, so
    // changing c here does not touch it.
    c.speed = 900;
    b.record(199, c.payload());
    auto r = run(b);
    EXPECT_EQ(body(r), (Lines{"CUTTER/2.000000,0.000000", "TURRET/3,3,100.000000,2.500000,REAR",
                              "SPINDL/RPM,800,CCLW", "COOLNT/FLOOD", "SELECT/3", "SPINDL/RPM,900,CLW",
                              "SELECT/3", "SELECT/3"}));
}

TEST(ToolChange, PreselectNamesNextOtherTool) {
    TranslatorOptions o;
    o.toolPreselect = 1;
    Change199 a;
    Change199 again = a;
    again.offset = 4;  // same tool number, another offset: a tool change
    Change201 other;
    other.tool = 8;
    IncBuilder b;
    b.record(199, a.payload()).record(199, again.payload()).record(201, other.payload());
    auto r = run(b, o);
    Lines expected = {"LOADTL/3,LENGTH,100.000000,OSETNO,3", "SELCTL/8", "SPINDL/RPM,800,CCLW",
                      "COOLNT/FLOOD", "SELECT/3", "LOADTL/3,LENGTH,100.000000,OSETNO,4", "SELCTL/8",
                      "SPINDL/RPM,800,CCLW", "COOLNT/FLOOD", "SELECT/3",
                      "LOADTL/8,LENGTH,100.000000,OSETNO,3", "SELCTL/0", "SPINDL/RPM,800,CCLW",
                      "COOLNT/FLOOD", "SELECT/3"};
    // The first change is followed by tool 3 again, which is skipped, so both changes of tool 3
    // announce 8. The last one has nothing behind it and announces 0.
    EXPECT_EQ(body(r), expected);

    // Only later changes of the same tool: 0.
    IncBuilder same;
    same.record(199, a.payload()).record(199, again.payload());
    auto r2 = run(same, o);
    EXPECT_EQ(body(r2).at(1), "SELCTL/0");
}

TEST(ToolChange, TextsAroundTheToolStatements) {
    // Queued texts come first; texts 214 behind the change come after LOADTL
    // and SELCTL, before SPINDL; the loop itself writes no 214. A 214 behind a
    // 243 or a tool definition belongs to nothing.
    ModalState modal;
    // Handed to run by pointer, so the test can see afterwards that the queue was emptied.
    modal.deferredTexts = {"PPRINT/QUEUED ONE", "PPRINT/QUEUED TWO"};
    TranslatorOptions o;
    o.toolPreselect = 1;
    Change199 c;
    IncBuilder b;
    // The explicit length of 21 keeps the zero byte and the four characters behind it in the
    // record; the text written stops at the zero byte.
    b.record(199, c.payload()).text(214, std::string("PPRINT/AFTER ONE\0junk", 21)).text(214, "PPRINT/AFTER TWO");
    b.record(5, Payload().zeros(12));  // unrecognised: passed over
    b.record(243, Payload::of(243).set("operationCode", 99)).text(214, "PPRINT/NEVER");
    // The same tool again, so neither LOADTL nor SELCTL is due, yet the text behind the change is
    // still written ahead of SELECT.
    b.record(199, c.payload()).text(214, "PPRINT/SAME TOOL");
    b.record(8, toolRecord(4, 1, 1.0)).text(214, "PPRINT/NEVER EITHER");
    auto r = run(b, o, &modal);
    ASSERT_EQ(r.result, 0);
    Lines got = body(r);
    // The operation marker's own lines are not this test's concern.
    std::erase_if(got, [](const std::string& l) { return l.rfind("OPERTN", 0) == 0; });
    EXPECT_EQ(got, (Lines{"PPRINT/QUEUED ONE", "PPRINT/QUEUED TWO",
                          "LOADTL/3,LENGTH,100.000000,OSETNO,3", "SELCTL/0", "PPRINT/AFTER ONE",
                          "PPRINT/AFTER TWO", "SPINDL/RPM,800,CCLW", "COOLNT/FLOOD", "SELECT/3",
                          "PPRINT/SAME TOOL", "SELECT/3", "CUTTER/2.000000,1.000000"}));
    EXPECT_TRUE(modal.deferredTexts.empty());
}

TEST(ToolChange, TextCutOffByEndOfFileIsNotWritten) {
    IncBuilder b;
    b.record(199, Change199{}.payload()).text(214, "PPRINT/WHOLE");
    // Announces 10 bytes of text but holds three. The search for texts behind the change stops
    // here and keeps the whole one it already found.
    b.raw({214, 10, 'P', 'P', 'R'});
    auto r = run(b);
    // The loop then fails on the cut-off record itself.
    EXPECT_EQ(r.result, -1);
    // The change is completed, spindle and coolant included, before the loop reaches the cut-off
    // record and fails.
    EXPECT_EQ(body(r), (Lines{"LOADTL/3,LENGTH,100.000000,OSETNO,3", "PPRINT/WHOLE",
                              "SPINDL/RPM,800,CCLW", "COOLNT/FLOOD", "SELECT/3"}));
}

TEST(ToolChange, ModesFeedAndRoughingFlags) {
    Change199 perRev;
    perRev.feedMode = 3;  // bit 0 set, but not equal to 1
    Change201 mm;
    mm.flags = 0x1 | (2 << 2);  // per revolution, units code 2 (millimetre bit clear)
    IncBuilder b;
    b.record(199, perRev.payload()).record(201, mm.payload());
    Loop loop(b);
    // The flags checked below live in this object, so it must exist before the first record is
    // translated.
    loop.state.roughingCycle.emplace();
    // Any value other than -1 will do; it makes the reset by the tool change visible.
    loop.modal.lastFeedWritten = 5.0f;

    ASSERT_TRUE(loop.records(1));
    EXPECT_EQ(loop.modal.feedRateMode, 1);
    EXPECT_EQ(loop.modal.lastFeedWritten, -1.0f);
    // The modal feed mode looks at bit 0 of the 3, while this flag compares the whole number with
    // 1, so the two disagree on purpose in this test.
    EXPECT_EQ(loop.state.roughingCycle->perRevolutionFeed, 0);
    EXPECT_EQ(loop.state.roughingCycle->metricFeed, 0);  // a 199 leaves it

    // The first change already left -1 here, so the value is set again to show that the 201 resets
    // it too.
    loop.modal.lastFeedWritten = 5.0f;
    ASSERT_TRUE(loop.records(1));
    // The modal units follow the lowest units bit alone, which is clear in code 2. The roughing
    // flag checked next reacts to the whole code.
    EXPECT_EQ(loop.modal.units, 0);
    EXPECT_EQ(loop.state.roughingCycle->metricFeed, 1);  // any of the four bits
    EXPECT_EQ(loop.modal.feedRateMode, 1);
    EXPECT_EQ(loop.modal.lastFeedWritten, -1.0f);
    EXPECT_EQ(loop.state.lastToolChange.unitsCode(), 2);

    // A 201 whose units code equals `units` after a first change leaves the flag.
    Change201 inch;
    IncBuilder b2;
    b2.record(199, Change199{}.payload()).record(201, inch.payload());
    Loop loop2(b2);
    loop2.state.roughingCycle.emplace();
    // Set by hand to a value that the inch change would contradict if it wrote the flag at all.
    loop2.state.roughingCycle->metricFeed = 1;
    ASSERT_TRUE(loop2.records());
    EXPECT_EQ(loop2.state.roughingCycle->metricFeed, 1);
}

TEST(ToolDefinition, UnitsFromLookAheadOnlyForAnotherTool) {
    Change199 mm;
    mm.units = 1;
    IncBuilder b;
    b.record(8, toolRecord(4, 11, 5.0)).record(8, toolRecord(4, 11, 5.0)).record(199, mm.payload());
    Loop loop(b);
    // 7 is a marker no record here supplies, so a later 1 means the look-ahead wrote the units and
    // a remaining 7 means it did not run.
    loop.modal.units = 7;
    ASSERT_TRUE(loop.records(1));
    EXPECT_EQ(loop.modal.units, 1);  // first definition: the look-ahead ran
    loop.modal.units = 7;
    ASSERT_TRUE(loop.records(1));
    EXPECT_EQ(loop.modal.units, 7);  // same type and library: it did not
    EXPECT_TRUE(loop.state.partName.empty());
    // The 199 itself is now translated and sets the units directly.
    ASSERT_TRUE(loop.records());
    EXPECT_EQ(loop.modal.units, 1);
}

TEST(ToolDefinition, CornerRadiusRules) {
    IncBuilder b;
    // Equal fields under two record types: the 8 of tool type 1 prints a corner radius of 0, the
    // 17 prints the 0.5 it was given.
    b.record(8, toolRecord(1, 1, 5.0, 0.5)).record(17, toolRecord(1, 1, 5.0, 0.5));
    b.record(8, toolRecord(4, 1, 5.0, 0.5));
    b.record(7, short7(0.25f, 1.5f, 0x10, 1)).record(7, short7(0.25f, 1.5f, 0x41, 1));
    // Lathe records print a single number, twice the tip radius, and keep its sign: -0.125 becomes
    // -0.250000.
    b.record(9, short9(0.25f, 0x20, 1)).record(10, lathe10(1, 0, -0.125));
    auto r = run(b);
    EXPECT_EQ(body(r), (Lines{"CUTTER/10.000000,0.000000", "CUTTER/10.000000,0.500000",
                              "CUTTER/10.000000,0.500000", "CUTTER/3.000000,0.000000",
                              "CUTTER/3.000000,0.250000", "CUTTER/0.500000", "CUTTER/-0.250000"}));
}

TEST(ToolDefinition, ToolInfoLines) {
    Payload mill = toolRecord(4, 12, 5.0);
    mill.set("description", "ball mill d10").set("materialNumber", 6).set("flutes", 2).set("taperAngle", 12.5);
    // The material number is four bytes of 0x5A, printed as 1515870810. None of them is zero, so
    // they could not end a description that ran on into them.
    Payload generic = toolRecord(3, 13, 1.0);
    // No zero byte in bytes 8 to 47: all 40 bytes, and not byte 48 onward.
    generic.set("description", "abcdefghijklmnopqrstuvwxyz{}~0123456789!")
        .set("materialNumber", 0x5A5A5A5A)
        .set("flutes", 4);
    IncBuilder b;
    // Library number 200 does not fit a signed byte; it must come out as 200 and not as a negative
    // number.
    b.record(8, mill).record(17, generic).record(7, short7(0.0f, 1.0f, 0x31, 200));
    b.record(10, lathe10(14, 26, 0.4)).record(9, short9(0.5f, 0x21, 15));
    auto r = run(b, withToolInfo());
    EXPECT_EQ(body(r),
              (Lines{"PPRINT/VELMARC TOOL LIBRARY NUMBER 12", "PPRINT/VELMARC TOOL TYPE NUMBER 4",
                     "PPRINT/DESCRIPTION: BALL MILL D10", "PPRINT/TAPER ANGLE: 12.500000",
                     "PPRINT/NUM FLUTES: 2", "PPRINT/MATERIAL: 6", "CUTTER/10.000000,1.000000",
                     "PPRINT/VELMARC TOOL LIBRARY NUMBER 13", "PPRINT/VELMARC TOOL TYPE NUMBER 3",
                     "PPRINT/DESCRIPTION: ABCDEFGHIJKLMNOPQRSTUVWXYZ{}~0123456789!",
                     "PPRINT/NUM FLUTES: 4", "PPRINT/MATERIAL: 1515870810", "CUTTER/2.000000,1.000000",
                     "PPRINT/VELMARC TOOL LIBRARY NUMBER 200", "PPRINT/VELMARC TOOL TYPE NUMBER 3",
                     "CUTTER/2.000000,0.000000", "PPRINT/VELMARC TOOL LIBRARY NUMBER 14",
                     "PPRINT/VELMARC TOOL TYPE NUMBER 2", "PPRINT/DESCRIPTION: INSERT",
                     "PPRINT/TIP RADIUS: 0.400000", "PPRINT/ORIENTATION: IDGROOVE",
                     "PPRINT/MATERIAL: 4", "CUTTER/0.800000", "PPRINT/VELMARC TOOL LIBRARY NUMBER 15",
                     "PPRINT/VELMARC TOOL TYPE NUMBER 2", "CUTTER/1.000000"}));
}

TEST(ToolDefinition, FieldWidthFormsKeepSixDecimals) {
    // "%*lf" takes the decimal precision as the field width.
    for (int precision : {0, 3, 6, 12, 20}) {
        // The values cover a plain number, negative zero, which keeps its sign, a number wider
        // than the smaller fields, and a negative one.
        for (double v : {12.5, -0.0, 123456789.125, -7.0}) {
            Payload mill = toolRecord(4, 1, 1.0);
            mill.set("taperAngle", v);
            IncBuilder b;
            b.record(8, mill).record(10, lathe10(1, 3, v));
            auto r = run(b, withToolInfo(precision));
            char want[512];
            // With precision 20, 12.5 becomes 12.500000 behind 11 spaces; with precision 3 the
            // nine characters overrun the width and nothing is cut.
            std::snprintf(want, sizeof want, "%*lf", precision, v);
            Lines got = body(r);
            ASSERT_GE(got.size(), 10u);
            // The mill writes library, type and description first, so the taper angle is at index
            // 3. Its CUTTER line is at 6, which puts the tip radius of the lathe tool at 10.
            EXPECT_EQ(got[3], std::string("PPRINT/TAPER ANGLE: ") + want) << precision;
            EXPECT_EQ(got[10], std::string("PPRINT/TIP RADIUS: ") + want) << precision;
        }
    }
}

TEST(ToolDefinition, OrientationWords) {
    // From 10 on, codes 1x and 2x with the same last digit share a word, as 16 and 26 do with
    // IDGROOVE.
    const std::vector<std::pair<int32_t, std::string>> words = {
        {0, "FACING"}, {1, "ODTURNING"}, {2, "ODTHREADING"}, {3, "ODBACKTURN"}, {4, "BACKFACE"},
        {5, "IDBACKBORE"}, {6, "IDTHREADING"}, {7, "IDBORING"}, {10, "ODFACEGROOVE"},
        {20, "ODFACEGROOVE"}, {11, "ODGROOVE"}, {21, "ODGROOVE"}, {12, "ODBACKGROOVE"},
        {22, "ODBACKGROOVE"}, {13, "ODBACKFACEGROOVE"}, {23, "ODBACKFACEGROOVE"},
        {14, "IDBACKFACEGROOVE"}, {24, "IDBACKFACEGROOVE"}, {15, "IDBACKGROOVE"},
        {25, "IDBACKGROOVE"}, {16, "IDGROOVE"}, {26, "IDGROOVE"}, {17, "IDFACEGROOVE"},
        {27, "IDFACEGROOVE"}};
    for (const auto& [code, word] : words) {
        IncBuilder b;
        b.record(10, lathe10(1, code, 0.1));
        auto r = run(b, withToolInfo());
        ASSERT_EQ(r.result, 0) << code;
        EXPECT_EQ(body(r).at(4), "PPRINT/ORIENTATION: " + word);
    }
}

TEST(ToolDefinition, OrientationOutsideTableEndsRun) {
    // Covers both gaps in the table, 8 to 9 and 18 to 19, and values beyond either end.
    for (int32_t code : {8, 9, 18, 19, 28, 1000, -1, INT_MIN}) {
        IncBuilder b;
        b.record(10, lathe10(1, code, 0.1)).record(199, Change199{}.payload());
        auto r = run(b, withToolInfo());
        EXPECT_EQ(r.result, -1) << code;
        EXPECT_EQ(r.messages, std::vector<int>{104});
        // The lines ahead of the orientation are already written when the run stops. CUTTER and
        // the tool change behind it do not appear.
        EXPECT_EQ(body(r), (Lines{"PPRINT/VELMARC TOOL LIBRARY NUMBER 1", "PPRINT/VELMARC TOOL TYPE NUMBER 2",
                                  "PPRINT/DESCRIPTION: INSERT", "PPRINT/TIP RADIUS: 0.100000"}));
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->type, 10);
        // The failing record is the first one, so its offset is the end of the header.
        EXPECT_EQ(r.error->offset, kHeaderSize);
        // Without tool information the code is not examined.
        auto quiet = run(b);
        EXPECT_EQ(quiet.result, 0);
        EXPECT_EQ(body(quiet).at(0), "CUTTER/0.200000");
    }
}

TEST(ToolDefinition, DeferredOutputWrittenAtEachMillDefinition) {
    IncBuilder b;
    b.record(8, toolRecord(4, 1, 1.0)).record(9, short9(0.5f, 0x20, 1)).record(10, lathe10(1, 0, 0.5));
    b.record(17, toolRecord(4, 1, 1.0)).record(7, short7(0.0f, 1.0f, 0x40, 1));
    Loop loop(b);
    loop.state.deferOutput = 1;
    // Each newline in the stored text ends a line of output, so the one string gives two lines.
    loop.state.deferredOutput = "OPERTN/42,-1,-1\nPPRINT/A VERY LONG DEFERRED LINE THAT IS NOT WRAPPED EVEN THOUGH IT IS FAR LONGER THAN 72\n";
    ASSERT_TRUE(loop.records());
    const std::string op = "OPERTN/42,-1,-1";
    const std::string text =
        "PPRINT/A VERY LONG DEFERRED LINE THAT IS NOT WRAPPED EVEN THOUGH IT IS FAR LONGER THAN 72";
    // The deferred text comes out for the 8, the 17 and the 7 but not for the two lathe records,
    // and writing it does not use it up.
    EXPECT_EQ(loop.lines(), (Lines{op, text, "CUTTER/2.000000,1.000000", "CUTTER/1.000000", "CUTTER/1.000000",
                                   op, text, "CUTTER/2.000000,1.000000", op, text, "CUTTER/2.000000,0.000000"}));
}

TEST(ToolDefinition, DeferredOperationWrittenTwiceInARun) {
    // Operation code 42 defers its OPERTN; both mill definitions behind it
    // write it, unwrapped, before their own statements. The third number is
    // the 199's value at offset 104: the next tool is a turret change.
    TranslatorOptions o;
    o.operationInfo = 1;
    Change199 c;
    c.turretFlags = 1;
    c.value104 = 44;
    c.speed = 0;
    IncBuilder b;
    // The two definitions differ in library number. Both stand before the 199, so the 44 in their
    // OPERTN lines has to be read ahead.
    b.record(243, Payload::of(243).set("operationCode", 42)).record(8, toolRecord(1, 1, 1.0)).record(8, toolRecord(1, 2, 1.0));
    b.record(199, c.payload());
    auto r = run(b, o);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(body(r), (Lines{"OPERTN/42,-1,44", "CUTTER/2.000000,0.000000", "OPERTN/42,-1,44",
                              "CUTTER/2.000000,0.000000", "TURRET/3,3,100.000000,2.500000,REAR",
                              "COOLNT/FLOOD", "SELECT/3"}));
}

TEST(Spindle, HoldSetByOperationMarker) {
    Change199 c;
    c.speed = 800;
    IncBuilder b;
    // Operation code 54 turns the hold on, so the 237 repeating 800 writes nothing. Code 1 in the
    // next marker ends the hold, and the same 237 then writes its line.
    b.record(243, Payload::of(243).set("operationCode", 54)).record(199, c.payload()).record(237, Payload::of(237).set("spindleSpeed", 800));
    b.record(243, Payload::of(243).set("operationCode", 1)).record(237, Payload::of(237).set("spindleSpeed", 800));
    auto r = run(b);
    EXPECT_EQ(body(r), (Lines{"LOADTL/3,LENGTH,100.000000,OSETNO,3", "SPINDL/RPM,800,CLW", "COOLNT/FLOOD",
                              "SELECT/3", "SPINDL/RPM,800,CLW"}));
}

TEST(ToolDefinition, CurrentToolUpdates) {
    Payload mill = toolRecord(4, 9, 5.0, 0.5);
    // A record 10 is 176 bytes long, so this value lies at offset 192.
    mill.putS32(layout::kLatheTool.size + 16, 77);  // beyond what a record 10 replaces
    IncBuilder b;
    b.record(8, mill).record(10, lathe10(3, 0, 0.75)).record(7, short7(0.125f, 2.0f, 0x41, 5));
    Loop loop(b);
    ASSERT_TRUE(loop.records(1));
    EXPECT_EQ(loop.state.currentToolType, 4);
    EXPECT_EQ(loop.state.firstToolDefinition, 0);
    EXPECT_EQ(loop.state.currentTool.toolRadius(), 5.0);
    ASSERT_TRUE(loop.records(1));
    EXPECT_EQ(loop.state.currentToolType, 2);
    EXPECT_EQ(loop.state.currentTool.libraryNumber(), 3);
    EXPECT_EQ(loop.state.currentTool.tipRadius(), 0.75);
    // The lathe record overwrote only the front of the current tool; what the mill left behind
    // that is still there.
    EXPECT_EQ(loop.state.currentTool.view().s32(192), 77);  // beyond the 176 bytes of a record 10
    ASSERT_TRUE(loop.records(1));
    EXPECT_EQ(loop.state.currentToolType, 4);
    EXPECT_EQ(loop.state.currentTool.tipFlag(), 1);
    // 0.125 is exact in a float, so it survives the widening to double and can be compared for
    // equality.
    EXPECT_EQ(loop.state.currentTool.cornerRadius(), 0.125);
    EXPECT_EQ(loop.state.currentTool.toolRadius(), 2.0);
}

TEST(Spindle, HoldSuppressesRepeatedMagnitude) {
    Change199 c;
    c.speed = 65536 + 800;  // the hold keeps the low 16 bits: 800
    IncBuilder b;
    b.record(199, c.payload());
    // Starting from a held 800, both 800 and -800 are silent and 900 is written once. -32768 is
    // written and 32768 is not, as they have the same low 16 bits. INT_MIN has 0 there, which
    // differs, so it is written.
    for (int32_t s : {800, -800, 900, 900, -32768, 32768, INT_MIN}) b.record(237, Payload::of(237).set("spindleSpeed", s));
    // The last speed seen was INT_MIN, so this otherwise identical change writes SPINDL again and
    // brings the held value back to 800.
    b.record(199, c.payload());
    Loop loop(b);
    loop.state.holdSpindle = 1;
    ASSERT_TRUE(loop.records());
    EXPECT_EQ(loop.lines(), (Lines{"LOADTL/3,LENGTH,100.000000,OSETNO,3", "SPINDL/RPM,66336,CLW",
                                   "COOLNT/FLOOD", "SELECT/3", "SPINDL/RPM,900,CLW",
                                   "SPINDL/RPM,32768,CCLW", "SPINDL/RPM,-2147483648,CCLW",
                                   "SPINDL/RPM,66336,CLW", "SELECT/3"}));
    EXPECT_EQ(loop.state.heldSpindleSpeed, 800);
}

TEST(Spindle, WithoutHoldEveryRecordWrites) {
    Change199 c;
    c.speed = 800;
    IncBuilder b;
    // A 237 repeating the speed in force still writes its line, unlike a repeated 199, which would
    // leave SPINDL out.
    b.record(199, c.payload()).record(237, Payload::of(237).set("spindleSpeed", 800));
    b.record(237, Payload::of(237).set("spindleSpeed", -1200)).record(199, c.payload());
    auto r = run(b);
    // The 237 leaves its speed in the last tool change: the identical 199 after it writes SPINDL.
    EXPECT_EQ(body(r), (Lines{"LOADTL/3,LENGTH,100.000000,OSETNO,3", "SPINDL/RPM,800,CLW", "COOLNT/FLOOD",
                              "SELECT/3", "SPINDL/RPM,800,CLW", "SPINDL/RPM,1200,CCLW",
                              "SPINDL/RPM,800,CLW", "SELECT/3"}));
}

TEST(ToolChange, ExtremeSpeedPrintsAsInteger) {
    Change199 c;
    // INT_MIN has no positive counterpart in 32 bits, so the printed number keeps its minus sign
    // next to CCLW.
    c.speed = INT_MIN;
    IncBuilder b;
    b.record(199, c.payload());
    auto r = run(b);
    EXPECT_EQ(body(r).at(1), "SPINDL/RPM,-2147483648,CCLW");
}

}  // namespace
}  // namespace zeftran
