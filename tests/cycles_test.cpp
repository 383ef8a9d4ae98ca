// Drilling cycles: the CYCLE statement of both parameter forms, the cycle
// state across holes, CYCLE/OFF, and the feed word from the modal units.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestRun.h"

namespace zeftran {
namespace {

using test::run;
using test::RunOutput;

// Drives whole record streams and compares the CYCLE statements they produce, with continuation
// lines joined back into one string. Records 81 and 83 store cycle parameters in a short and a
// long form and write nothing themselves. The statement appears at the next hole, record 82 or
// 182, whose depth differs from the one in force, after a CYCLE/OFF if a cycle was open. Record 80
// closes an open cycle, while new parameters drop it without a word. The order of records
// therefore decides what is written.
std::vector<std::string> statements(const RunOutput& r, const std::string& prefix) {
    return test::joinedStatements(r.lines, prefix);
}

// The defaults are exact in binary, so the printed digits carry no float error. They also differ
// from one another, so two parameters read in swapped order would change the text. Type 0 is the
// DRILL cycle.
struct Cycle {
    uint16_t type = 0;
    float dwell = 0.5f;
    float feed = 10.0f;
    float increment = 0.25f;
    float orientation = 45.0f;
    float retract = 1.0f;
    float rapid = 0.125f;
    uint16_t retractMode = 0;
};

// Packs the 34-byte payload of record 81: the type, then eight floats. The two 99 values fill
// slots that no expected statement shows, so a reader that is off by one field would print
// 99.000000.
Payload shortForm(const Cycle& c) {
    Payload p;
    p.u16(c.type).f32(c.dwell).f32(c.feed).f32(99.0f).f32(c.increment).f32(c.orientation);
    p.f32(99.0f).f32(c.retract).f32(c.rapid);
    return p;
}

// Record 83 begins with the same 34 bytes, puts the retract mode right after them and is filled up
// to 72 bytes.
Payload longForm(const Cycle& c) {
    Payload p = shortForm(c);
    p.u16(c.retractMode).padTo(72);
    return p;
}

// The hole sits at (1, 2, 3); the fourth value is the depth that ends up after FEDTO.
Payload hole(float fedto) { return Payload::of(82).values({1.0f, 2.0f, 3.0f, fedto}); }

// The tool axis (0, 0, 1) follows the depth, so the first four values lie as in record 82.
Payload axisHole(float fedto) {
    return Payload::of(182).values({1.0f, 2.0f, 3.0f, fedto, 0.0f, 0.0f, 1.0f});
}

// These are the joined forms, without the $ break that the full output has after RAPTO.
const std::string kFace1 =
    "CYCLE/FACE,FEDTO,-1.000000,IPM,10.000000,DWELL,0.500000,RAPTO,0.125000,RTRCTO,1.000000,"
    "PULBAC,98";
const std::string kFace2 =
    "CYCLE/FACE,FEDTO,-2.000000,IPM,10.000000,DWELL,0.500000,RAPTO,0.125000,RTRCTO,1.000000,"
    "PULBAC,98";

TEST(Cycles, HolesAtOneDepthShareTheStatementAndANewDepthClosesIt) {
    Cycle face;
    face.type = 15;
    IncBuilder b;
    b.record(83, longForm(face)).record(82, hole(-1.0f)).record(82, hole(-1.0f));
    // The second hole repeats depth -1 and adds only its GOTO. Depth -2 differs, so CYCLE/OFF and
    // a new statement come first. Record 182 has a tool axis, which is why MULTAX/ON appears
    // before this last hole.
    b.record(182, axisHole(-2.0f));
    auto r = run(b);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(statements(r, "CYCLE/"), (std::vector<std::string>{kFace1, "CYCLE/OFF", kFace2}));
    // Each cycle statement stands right before its hole.
    EXPECT_EQ(test::body(r),
              (std::vector<std::string>{
                  "CYCLE/FACE,FEDTO,-1.000000,IPM,10.000000,DWELL,0.500000,RAPTO,0.125000,$",
                  "RTRCTO,1.000000,PULBAC,98",
                  "MULTAX/OFF",
                  "GOTO/1.000000,2.000000,3.000000",
                  "GOTO/1.000000,2.000000,3.000000",
                  "CYCLE/OFF",
                  "CYCLE/FACE,FEDTO,-2.000000,IPM,10.000000,DWELL,0.500000,RAPTO,0.125000,$",
                  "RTRCTO,1.000000,PULBAC,98",
                  "MULTAX/ON",
                  "GOTO/1.000000,2.000000,3.000000,$",
                  "0.0000000000,0.0000000000,1.0000000000",
              }));
}

TEST(Cycles, ATypeWithoutAWordStillKeepsTheCycleState) {
    Cycle face;
    face.type = 15;  // no word in the short form
    IncBuilder b;
    // The depth is remembered even though no statement can be written. The holes at -1 stay
    // silent, -2 closes the cycle with the first CYCLE/OFF, and record 80 closes the one at -2
    // with the second.
    b.record(81, shortForm(face)).record(82, hole(-1.0f)).record(82, hole(-1.0f));
    b.record(82, hole(-2.0f)).record(80);
    auto r = run(b);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(statements(r, "CYCLE/"), (std::vector<std::string>{"CYCLE/OFF", "CYCLE/OFF"}));
}

TEST(Cycles, RecordEightyClosesOnlyACycleInForce) {
    Cycle drill;
    IncBuilder b;
    // The first record 80 finds no cycle and the last finds one already closed, so only the middle
    // one writes CYCLE/OFF.
    b.record(80).record(83, longForm(drill)).record(82, hole(-1.0f)).record(80).record(80);
    // After the close the same depth opens the cycle again.
    b.record(82, hole(-1.0f));
    // Closing forgets the depth but keeps the parameters, so the reopened statement equals the
    // first.
    auto r = run(b);
    ASSERT_EQ(r.result, 0);
    const std::string drill1 =
        "CYCLE/DRILL,FEDTO,-1.000000,IPM,10.000000,DWELL,0.500000,RAPTO,0.125000,RTRCTO,1.000000,"
        "PULBAC,98";
    EXPECT_EQ(statements(r, "CYCLE/"), (std::vector<std::string>{drill1, "CYCLE/OFF", drill1}));
}

TEST(Cycles, ANewParameterRecordEndsTheCycleSilently) {
    Cycle drill;
    Cycle tap;
    tap.type = 2;
    IncBuilder b;
    b.record(83, longForm(drill)).record(82, hole(-1.0f)).record(81, shortForm(tap));
    // The hole is again at -1, yet TAP is written, because record 81 also cleared the remembered
    // depth. The final record 83 clears it once more, which leaves record 80 nothing to close.
    b.record(82, hole(-1.0f)).record(83, longForm(drill)).record(80);
    auto r = run(b);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(statements(r, "CYCLE/"),
              (std::vector<std::string>{
                  "CYCLE/DRILL,FEDTO,-1.000000,IPM,10.000000,DWELL,0.500000,RAPTO,0.125000,"
                  "RTRCTO,1.000000,PULBAC,98",
                  "CYCLE/TAP,FEDTO,-1.000000,IPM,10.000000,DWELL,0.500000,RAPTO,0.125000,"
                  "RTRCTO,1.000000"}));
}

TEST(Cycles, DeepWritesIncrementAndTheLongFormItsRetractMode) {
    Cycle deep;
    deep.type = 1;
    deep.retractMode = 0;
    Cycle deep99 = deep;
    // Retract mode 0 is written as PULBAC,98 and 7 as PULBAC,99. The short form has no such field
    // and so no PULBAC clause.
    deep99.retractMode = 7;
    const std::string shortDeep =
        "CYCLE/DEEP,FEDTO,-1.000000,IPM,10.000000,DWELL,0.500000,INCR,0.250000,RAPTO,0.125000,"
        "RTRCTO,1.000000";
    struct Case {
        Payload parameters;
        int type;
        std::string expected;
    } cases[] = {
        {shortForm(deep), 81, shortDeep},
        {longForm(deep), 83, shortDeep + ",PULBAC,98"},
        {longForm(deep99), 83, shortDeep + ",PULBAC,99"},
    };
    for (const Case& c : cases) {
        IncBuilder b;
        b.record(c.type, c.parameters).record(82, hole(-1.0f));
        auto r = run(b);
        EXPECT_EQ(statements(r, "CYCLE/"), std::vector<std::string>{c.expected}) << c.type;
    }
}

// The word tables: which types write which word and which optional clauses.
TEST(Cycles, WordTablesOfBothForms) {
    // Types 15 and 16 have a word only in the long form. Types 7 to 9, 17 and 65535, the largest
    // value the 16-bit field can hold, have none in either form and must pass without output or
    // failure.
    struct Row {
        uint16_t type;
        const char* shortWord;  // nullptr: nothing written
        const char* longWord;
        bool increment;
        bool orientation;
    } rows[] = {
        {0, "DRILL", "DRILL", false, false},     {1, "DEEP", "DEEP", true, false},
        {2, "TAP", "TAP", false, false},         {3, "REAM", "REAM", false, false},
        {4, "BORE", "BORE", false, true},        {5, "BKBORE", "BKBORE", false, true},
        {6, "LTAP", "LTAP", false, false},       {7, nullptr, nullptr, false, false},
        {8, nullptr, nullptr, false, false},     {9, nullptr, nullptr, false, false},
        {10, "CUSTM1", "CUSTM1", true, true},    {11, "CUSTM2", "CUSTM2", true, true},
        {12, "CUSTM3", "CUSTM3", true, true},    {13, "RIGID", "RIGID", false, false},
        {14, "LRIGID", "LRIGID", false, false},  {15, nullptr, "FACE", false, false},
        {16, nullptr, "BRKCHP", true, false},    {17, nullptr, nullptr, false, false},
        {65535, nullptr, nullptr, false, false},
    };
    for (const Row& row : rows) {
        Cycle c;
        c.type = row.type;
        for (bool isLong : {false, true}) {
            const char* word = isLong ? row.longWord : row.shortWord;
            IncBuilder b;
            b.record(isLong ? 83 : 81, isLong ? longForm(c) : shortForm(c)).record(82, hole(-1.0f));
            auto r = run(b);
            std::vector<std::string> expected;
            // Without a word the list stays empty, so not even a CYCLE/OFF may appear. With one it
            // holds a single statement, which also shows that the end of the run does not close an
            // open cycle.
            if (word) {
                std::string s = std::string("CYCLE/") + word +
                                ",FEDTO,-1.000000,IPM,10.000000,DWELL,0.500000";
                // Clause order is fixed: INCR comes between DWELL and RAPTO, and ORIENT goes last,
                // after PULBAC where there is one. Type 10 in the long form thus ends in
                // RTRCTO,1.000000,PULBAC,98,ORIENT,45.000000.
                if (row.increment) s += ",INCR,0.250000";
                s += ",RAPTO,0.125000,RTRCTO,1.000000";
                if (isLong) s += ",PULBAC,98";
                if (row.orientation) s += ",ORIENT,45.000000";
                expected.push_back(s);
            }
            EXPECT_EQ(statements(r, "CYCLE/"), expected) << row.type << (isLong ? " long" : " short");
        }
    }
}

TEST(Cycles, FeedWordFollowsUnitsAndFeedRateMode) {
    // Units choose IPM or IPR against MMPM or MMPR, and the feed rate mode chooses per minute or
    // per revolution. Values outside 0 and 1 count as 0 and are stored back that way: units 5
    // becomes 0 and gives IPR with mode 1, and mode 2 becomes 0 and gives MMPM with units 1.
    struct Case {
        int32_t units, feedRateMode;
        const char* word;
        int32_t unitsAfter, modeAfter;
    } cases[] = {
        {0, 0, "IPM", 0, 0}, {0, 1, "IPR", 0, 1},  {1, 0, "MMPM", 1, 0},
        {1, 1, "MMPR", 1, 1}, {5, 1, "IPR", 0, 1}, {1, 2, "MMPM", 1, 0},
    };
    for (const Case& c : cases) {
        ModalState modal;
        modal.units = c.units;
        modal.feedRateMode = c.feedRateMode;
        IncBuilder b;
        b.record(81, shortForm(Cycle{})).record(82, hole(0.5f));
        // The modal state goes in as the starting state and comes back changed, so it can be
        // checked after the run.
        auto r = run(b, {}, &modal);
        auto s = statements(r, "CYCLE/");
        ASSERT_EQ(s.size(), 1u);
        // The word is searched for between the depth and the feed. The dwell is 0.5 as well, but
        // RAPTO follows it, so it cannot match by chance.
        EXPECT_NE(s[0].find(std::string(",0.500000,") + c.word + ",10.000000,"), std::string::npos)
            << s[0];
        EXPECT_EQ(modal.units, c.unitsAfter);
        EXPECT_EQ(modal.feedRateMode, c.modeAfter);
    }
}

// The starting parameters act as a long record full of zeros: type 0 gives DRILL, and retract mode
// 0 gives PULBAC,98.
TEST(Cycles, AHoleBeforeAnyParameterRecordUsesTheZeroLongForm) {
    IncBuilder b;
    b.record(82, hole(-1.5f));
    auto r = run(b);
    EXPECT_EQ(statements(r, "CYCLE/"),
              std::vector<std::string>{"CYCLE/DRILL,FEDTO,-1.500000,IPM,0.000000,DWELL,0.000000,"
                                       "RAPTO,0.000000,RTRCTO,0.000000,PULBAC,98"});
}

TEST(Cycles, TheNoCycleValueAsDepthWritesNothing) {
    IncBuilder b;
    // The depth is the largest finite float, which also marks that no cycle is in force. The hole
    // therefore looks unchanged and writes no statement, and record 80 finds nothing to close.
    b.record(83, longForm(Cycle{})).record(82, hole(3.4028235e38f)).record(80);
    auto r = run(b);
    ASSERT_EQ(r.result, 0);
    EXPECT_TRUE(statements(r, "CYCLE/").empty());
}

TEST(Cycles, NumbersUseTheDecimalPrecision) {
    TranslatorOptions o;
    // The setting reaches the depth, feed and dwell as well, not just the rounded rapid value.
    o.decimalPrecision = 2;  // 0.125 rounds to even, as printf does
    IncBuilder b;
    b.record(81, shortForm(Cycle{})).record(82, hole(-1.0f));
    auto r = run(b, o);
    EXPECT_EQ(statements(r, "CYCLE/"),
              std::vector<std::string>{
                  "CYCLE/DRILL,FEDTO,-1.00,IPM,10.00,DWELL,0.50,RAPTO,0.12,RTRCTO,1.00"});
}

TEST(Cycles, WrongSizesEndTheRun) {
    for (int type : {81, 83}) {
        IncBuilder b;
        // A payload of 36 bytes fits neither the 34 of the short form nor the 72 of the long one.
        // The run stops with result -1 and exactly one message.
        b.record(type, Payload().zeros(36));
        auto r = run(b);
        EXPECT_EQ(r.result, -1) << type;
        EXPECT_EQ(r.messages, std::vector<int>{104}) << type;
    }
}

}  // namespace
}  // namespace zeftran
