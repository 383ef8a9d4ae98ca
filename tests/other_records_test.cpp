// Operation markers, cutter compensation, texts, program control, wire EDM
// and spline records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestRun.h"
#include "statements/OtherRecords.h"

namespace zeftran {
namespace {

using test::body;
using test::run;
using test::RunOutput;

std::vector<std::string> statements(const RunOutput& r, const std::string& prefix) {
    return test::joinedStatements(r.lines, prefix);
}

using test::Harness;

Payload code(int32_t c) { return Payload::of(243).set("operationCode", c); }

// Hands over the address and length of p's bytes, so callers keep the payload in a named variable
// for as long as the view is used.
ByteView view(const Payload& p) { return {p.bytes.data(), p.bytes.size()}; }

// The tests below use type 0 for a mill tool and type 2 for a turret tool.
Payload millTool(int32_t type) { return Payload::of(8).set("toolType", type).set("toolRadius", 0.25); }

// Codes are matched exactly: 42 defers, 54 and 55 hold the spindle, and 56 does both. The other
// codes, among them -42 and 1042, clear both flags.
TEST(OperationMarker, CodesSetTheDeferredOutputAndTheSpindleHold) {
    struct Case {
        int32_t code;
        int32_t defer, hold;
    } cases[] = {{42, 1, 0}, {56, 1, 1}, {54, 0, 1}, {55, 0, 1}, {53, 0, 0},
                 {57, 0, 0}, {0, 0, 0},  {-42, 0, 0}, {1042, 0, 0}};
    for (const Case& c : cases) {
        Harness h;
        // Both flags start set, so a 0 afterwards proves that the marker cleared it and did not
        // merely leave it alone.
        h.state.deferOutput = 1;
        h.state.holdSpindle = 1;
        const Payload p = code(c.code);
        translateOperationMarker(*h.ctx, view(p));
        EXPECT_EQ(h.state.deferOutput, c.defer) << c.code;
        EXPECT_EQ(h.state.holdSpindle, c.hold) << c.code;
        EXPECT_EQ(h.output(), "") << c.code;  // operationInfo is off
    }
}

// Both ends of the range are included. Codes outside it write no line, but they are no error
// either: the run still returns 0.
TEST(OperationMarker, OpertnOnlyForCodesZeroToFiftyEight) {
    TranslatorOptions o;
    o.operationInfo = 1;
    IncBuilder b;
    for (int32_t c : {-1, 0, 7, 58, 59, std::numeric_limits<int32_t>::min()}) b.record(243, code(c));
    auto r = run(b, o);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(body(r), (std::vector<std::string>{"OPERTN/0,-1,-1", "OPERTN/7,-1,-1",
                                                 "OPERTN/58,-1,-1"}));
    EXPECT_TRUE(body(run(b)).empty());
}

// While output is deferred, a marker starts the stored text afresh and a text record appends to
// it. Stored lines end in a bare line feed; lines written straight to the output end in a carriage
// return and a line feed.
TEST(OperationMarker, OpertnWhileDeferringReplacesTheDeferredOutput) {
    Harness h;
    h.options.operationInfo = 1;
    h.state.deferredOutput = "OLD\n";
    Payload p = code(42);
    translateOperationMarker(*h.ctx, view(p));
    EXPECT_EQ(h.state.deferredOutput, "OPERTN/42,-1,-1\n");
    const Payload text = Payload().text("A");
    translateTextRecord(*h.ctx, 210, view(text));
    EXPECT_EQ(h.state.deferredOutput, "OPERTN/42,-1,-1\nDISPLY/NEXT\nPPRINT/A\n");
    p = code(56);
    translateOperationMarker(*h.ctx, view(p));
    EXPECT_EQ(h.state.deferredOutput, "OPERTN/56,-1,-1\n");
    // Another code writes as usual and leaves the deferred text alone.
    p = code(3);
    translateOperationMarker(*h.ctx, view(p));
    translateTextRecord(*h.ctx, 210, view(text));
    EXPECT_EQ(h.state.deferredOutput, "OPERTN/56,-1,-1\n");
    EXPECT_EQ(h.output(), "OPERTN/3,-1,-1\r\nDISPLY/NEXT\r\nPPRINT/A\r\n");
}

// Writing the deferred text does not clear it, so a second tool definition writes it again. Only a
// new deferring marker replaces it.
TEST(OperationMarker, DeferredLinesReachTheFileAtEachToolDefinition) {
    TranslatorOptions o;
    o.operationInfo = 1;
    IncBuilder b;
    b.record(243, code(42)).text(210, "FIRST\nSECOND").record(8, millTool(0));
    // The second record 8 repeats the marker and both texts. The new marker then drops the texts,
    // so record 17 finds only the OPERTN line.
    b.record(8, millTool(0)).record(243, code(42)).record(17, millTool(0));
    auto r = run(b, o);
    ASSERT_EQ(r.result, 0);
    const std::string deferred = "OPERTN/42,-1,-1\r\nDISPLY/NEXT\r\nPPRINT/FIRST\r\nPPRINT/SECOND\r\n";
    const size_t first = r.text.find(deferred);
    ASSERT_NE(first, std::string::npos) << r.text;
    const size_t second = r.text.find(deferred, first + 1);
    ASSERT_NE(second, std::string::npos) << r.text;
    // Searching from one past the second match proves that the full block, texts included, occurs
    // exactly twice.
    EXPECT_EQ(r.text.find(deferred, second + 1), std::string::npos);
    // The second marker replaced the texts; the third definition writes only it.
    EXPECT_NE(r.text.find("OPERTN/42,-1,-1\r\n", second + deferred.size()), std::string::npos);
    // Two texts written at two definitions make four lines; a fifth would mean that the texts
    // outlived the second marker.
    EXPECT_EQ(statements(r, "PPRINT/").size(), 4u);
}

// The code decides which later record supplies the number: 5 takes it from record 83, 26 from
// record 4, and 7 from neither. Without the wanted record it stays -1, even if the other one is
// there.
TEST(OperationMarker, SecondNumberComesFromTheLookAhead) {
    TranslatorOptions o;
    o.operationInfo = 1;
    Payload cycle;
    // The 16 in the first two bytes is the number expected in the OPERTN line; the rest is filler
    // up to the record's length.
    cycle.u16(16).padTo(72);
    // The fraction is cut off, not rounded: 3.7 comes out as 3.
    Payload wire = Payload::of(4).set("operationValue", 3.7f);
    struct Case {
        const char* name;
        IncBuilder input;
        const char* opertn;
    } cases[] = {
        {"drilling code, record 83 later", IncBuilder().record(243, code(5)).record(83, cycle),
         "OPERTN/5,16,-1"},
        {"drilling code, no cycle record", IncBuilder().record(243, code(5)).record(4, wire),
         "OPERTN/5,-1,-1"},
        {"wire code", IncBuilder().record(243, code(26)).record(83, cycle).record(4, wire),
         "OPERTN/26,3,-1"},
        {"other code", IncBuilder().record(243, code(7)).record(83, cycle).record(4, wire),
         "OPERTN/7,-1,-1"},
    };
    for (const Case& c : cases) {
        auto r = run(c.input, o);
        EXPECT_EQ(statements(r, "OPERTN/"), std::vector<std::string>{c.opertn}) << c.name;
    }
}

// The third number needs two later records: the tool definition must have type 2, and then the
// value comes from sameToolValue of the tool change. With type 0 the same tool change leaves -1.
TEST(OperationMarker, ThirdNumberWhenTheNextToolIsATurretTool) {
    TranslatorOptions o;
    o.operationInfo = 1;
    Payload change = Payload::of(199).set("toolNumber", 5).set("sameToolValue", 77);
    IncBuilder lathe;
    lathe.record(243, code(7)).record(8, millTool(2)).record(199, change);
    EXPECT_EQ(statements(run(lathe, o), "OPERTN/"), std::vector<std::string>{"OPERTN/7,-1,77"});
    IncBuilder mill;
    mill.record(243, code(7)).record(8, millTool(0)).record(199, change);
    EXPECT_EQ(statements(run(mill, o), "OPERTN/"), std::vector<std::string>{"OPERTN/7,-1,-1"});
}

TEST(OperationMarker, LatheCodesStartARoughingCycle) {
    Harness h;
    h.options.latheRoughingCycle = 1;
    Payload p = code(2);
    translateOperationMarker(*h.ctx, view(p));
    ASSERT_TRUE(h.state.roughingCycle.has_value());
    EXPECT_EQ(h.state.roughingCycle->operationCode, 2);
    // Serves as a trace of the cycle: code 7 must keep this 1, while code 1 starts a new cycle and
    // so brings it back to 0.
    h.state.roughingCycle->metricFeed = 1;
    p = code(7);
    translateOperationMarker(*h.ctx, view(p));
    EXPECT_EQ(h.state.roughingCycle->operationCode, 2);
    EXPECT_EQ(h.state.roughingCycle->metricFeed, 1);
    p = code(1);
    translateOperationMarker(*h.ctx, view(p));
    EXPECT_EQ(h.state.roughingCycle->operationCode, 1);
    EXPECT_EQ(h.state.roughingCycle->metricFeed, 0);

    // With the option off, even code 1, which started a cycle above, creates none.
    Harness off;
    translateOperationMarker(*off.ctx, view(p));
    EXPECT_FALSE(off.state.roughingCycle.has_value());
}

// Types 50 to 52 give the same lines as 40 to 42. The OFF line carries no register, the other two
// end with the 12 set here.
TEST(CutterCompensation, CutcomLinesUseTheRegisterOfTheLastToolChange) {
    Harness h;
    h.state.lastToolChange.setCompensationRegister(12);
    for (int type : {40, 41, 42, 50, 51, 52}) writeCutcom(*h.ctx, type);
    EXPECT_EQ(h.output(),
              "CUTCOM/OFF\r\nCUTCOM/LEFT,12\r\nCUTCOM/RIGHT,12\r\n"
              "CUTCOM/OFF\r\nCUTCOM/LEFT,12\r\nCUTCOM/RIGHT,12\r\n");
}

// The run fails with -1 and message 104, yet the CUTCOM line is already in the output. Its
// register is 0 because no tool change came before it.
TEST(CutterCompensation, TheLineIsWrittenBeforeTheSizeCheck) {
    IncBuilder b;
    b.recordWithSize(42, 5, std::vector<uint8_t>(10, 0));
    auto r = run(b);
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.messages, std::vector<int>{104});
    EXPECT_EQ(body(r), std::vector<std::string>{"CUTCOM/RIGHT,0"});
}

// A line feed ends a line, and carriage returns directly after it are skipped; those before it, or
// at the end of the text, stay. A closing line feed adds no empty line, a zero byte ends the text,
// and each line is cut to 64 characters. So "ONE\n\r\rTWO" gives ONE and TWO, but "ONE\r\nTWO\r"
// keeps both carriage returns.
TEST(DisplayText, LinesSplitAtLineFeeds) {
    const std::string hundred(100, 'x');
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {"PPRINT/"}},
        {"ONE", {"PPRINT/ONE"}},
        {"ONE\n\r\rTWO", {"PPRINT/ONE", "PPRINT/TWO"}},
        {"ONE\n", {"PPRINT/ONE"}},
        {"ONE\n\r\r", {"PPRINT/ONE"}},
        {"\n", {"PPRINT/"}},
        {"ONE\n\nTWO", {"PPRINT/ONE", "PPRINT/", "PPRINT/TWO"}},
        {"ONE\r\nTWO\r", {"PPRINT/ONE\r", "PPRINT/TWO\r"}},
        {"A\n\r B", {"PPRINT/A", "PPRINT/ B"}},
        {std::string("AB\0CD", 5), {"PPRINT/AB"}},
        {hundred, {"PPRINT/" + hundred.substr(0, 64)}},
        {hundred + "\nEND", {"PPRINT/" + hundred.substr(0, 64), "PPRINT/END"}},
    };
    for (const Case& c : cases) {
        IncBuilder b;
        b.text(210, c.text);
        auto r = run(b);
        // DISPLY/NEXT comes once for each record, however many lines its text has.
        std::vector<std::string> expected{"DISPLY/NEXT"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(body(r), expected) << c.text;
    }
}

TEST(DisplayText, AnEmptyRecordIsAnEmptyText) {
    IncBuilder b;
    // The lone carriage return follows no line feed, so it is kept as text.
    b.recordWithSize(210, 0, {}).text(210, "\r");
    EXPECT_EQ(body(run(b)),
              (std::vector<std::string>{"DISPLY/NEXT", "PPRINT/", "DISPLY/NEXT", "PPRINT/\r"}));
}

// Record 211 writes its text as a line of its own. The 80 characters are split after 71, where a $
// marks the continuation, and the other 9 follow on the next line. Record 213 writes nothing: its
// texts are collected in the modal state.
TEST(TextRecords, TextLineAndTextsForTheNextToolChange) {
    ModalState modal;
    const std::string longText(80, 'y');
    IncBuilder b;
    b.text(211, "INSERT G90").text(211, longText).text(213, "FIRST").text(213, std::string("SE\0X", 4));
    auto r = run(b, {}, &modal);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(body(r), (std::vector<std::string>{"INSERT G90", longText.substr(0, 71) + "$",
                                                 longText.substr(71)}));
    // The modal state belongs to the test, so it can be read after the run. The text with a zero
    // byte inside ends there, as SE.
    EXPECT_EQ(modal.deferredTexts, (std::vector<std::string>{"FIRST", "SE"}));
}

// The second field of record 85 selects the form: 0 writes the plain delay, 1 adds REV, and 2
// writes no line. Records 222 and 220 write their ROW lines only with rowStatements on.
TEST(ProgramControl, StopsDelaysAndRows) {
    IncBuilder b;
    // 65535 must come out as it is; read as a signed 16-bit number it would be -1.
    b.record(130).record(131).fields(85, {5, 0}).fields(85, {65535, 1});
    b.fields(85, {9, 2}).record(222).record(220);
    TranslatorOptions rows;
    rows.rowStatements = 1;
    EXPECT_EQ(body(run(b)), (std::vector<std::string>{"STOP", "OPSTOP", "DELAY/5", "DELAY/65535,REV"}));
    EXPECT_EQ(body(run(b, rows)), (std::vector<std::string>{"STOP", "OPSTOP", "DELAY/5",
                                                            "DELAY/65535,REV", "ROW/START", "ROW/END"}));
}

TEST(Wire, ModesAndFlushing) {
    IncBuilder b;
    // The value of record 57 is signed, so -5 keeps its sign.
    b.record(53).record(54).record(55).record(56).fields(57, {-5});
    EXPECT_EQ(body(run(b)), (std::vector<std::string>{"WIRE/THREAD", "WIRE/CUT", "WIRE/DRILL",
                                                      "WIRE/SUB", "WIRE/FLOOD,-5"}));
}

Payload wireSettings(float wire, float reg) {
    return Payload::of(4).values({1.5f, 2.25f, -0.5f, 0.125f, wire, reg, 0.0f});
}

// Each record 4 sets the register that later CUTCOM lines use until the next record 4: 7.9 gives 7
// and -3.9 gives -3. SET/WIRE is 0 for 0.1 itself and 1 for the slightly larger value, so the
// limit is exclusive.
TEST(Wire, SettingsAndTheRegisterForLaterCompensation) {
    IncBuilder b;
    b.record(4, wireSettings(0.1f, 7.9f)).fields(41, {1, 2, 3});
    b.record(4, wireSettings(0.1000001f, -3.9f)).fields(52, {1, 2, 3, 0, 0, 1});
    auto r = run(b);
    ASSERT_EQ(r.result, 0);
    const std::vector<std::string> settings{"SET/POWER,1.500000,2.250000", "SET/TAPER,-0.500000",
                                            "SET/SPARK,0.125000"};
    // The empty prefix takes all statements. The loop keeps the SET and CUTCOM lines in their
    // order, so the test does not depend on what else the run writes.
    auto all = statements(r, "");
    std::vector<std::string> own;
    for (const std::string& s : all)
        if (s.starts_with("SET/") || s.starts_with("CUTCOM/")) own.push_back(s);
    std::vector<std::string> expected = settings;
    expected.push_back("SET/WIRE,0");
    expected.push_back("CUTCOM/LEFT,7");
    expected.insert(expected.end(), settings.begin(), settings.end());
    expected.push_back("SET/WIRE,1");
    expected.push_back("CUTCOM/RIGHT,-3");
    EXPECT_EQ(own, expected);
}

// In C++ converting a float outside the integer's range is undefined, so such values and NaN must
// give the lowest int32_t instead. 2147483520 is the largest float below 2147483648 and still
// converts normally; -2147483648 is itself the lowest value, and -2147483904 is the next float
// below it.
TEST(Wire, RegisterConversionTruncatesWithoutUndefinedBehaviour) {
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        float v;
        int32_t expected;
    } cases[] = {
        {7.9f, 7},
        {-7.9f, -7},
        {-0.0f, 0},
        {2147483520.0f, 2147483520},
        {2147483648.0f, kMin},
        {-2147483648.0f, kMin},
        {-2147483904.0f, kMin},
        {1e30f, kMin},
        {std::numeric_limits<float>::infinity(), kMin},
        {-std::numeric_limits<float>::infinity(), kMin},
        {std::numeric_limits<float>::quiet_NaN(), kMin},
    };
    for (const Case& c : cases) EXPECT_EQ(truncateToInt32(c.v), c.expected) << c.v;
}

TEST(Wire, ThicknessWithTheLaterValuesRoundedToSinglePrecision) {
    TranslatorOptions o;
    // Ten decimals make the rounding visible: the float nearest to 1.0000001 prints as
    // 1.0000001192, where the double would give 1.0000001000.
    o.decimalPrecision = 10;
    IncBuilder alone;
    alone.fields(59, {1.0000001});
    EXPECT_EQ(body(run(alone, o)),
              std::vector<std::string>{"SET/THICK,1.0000001192, 0.0000000000, 0.0000000000"});

    IncBuilder later;
    // Record 61 comes first here but its value is still the third number, so the record type sets
    // the place and not the order of arrival. Without these records both places hold zero, as
    // above.
    later.fields(59, {0.5}).fields(61, {0.1}).fields(60, {0.25});
    EXPECT_EQ(statements(run(later, o), "SET/THICK"),
              std::vector<std::string>{"SET/THICK,0.5000000000, 0.2500000000, 0.1000000015"});
}

TEST(Splines, HeadersKnotsAndControlPoints) {
    TranslatorOptions o;
    o.decimalPrecision = 3;
    o.vectorPrecision = 5;
    Payload header;
    header.u16(4).u16(65535).f64(0.5).f64(-1.25).u8(0).padTo(36);
    Payload rational = header;
    // Byte 20 follows two 2-byte and two 8-byte numbers. With 0 there the header is plain, with 3
    // it ends in RTNL.
    rational.bytes[20] = 3;
    Payload matrix;
    // Eighths have at most three decimals, so nothing is rounded. The first five values use the
    // decimal precision of 3 and the last three the vector precision of 5, as in 0.625 and
    // 0.75000.
    for (int i = 1; i <= 8; ++i) matrix.f64(i / 8.0);
    IncBuilder b;
    b.record(20, header).record(20, rational).record(120, header).record(120, rational);
    b.fields(21, {2.0}).fields(22, {1, 2, 3, 4, 5});
    b.record(122, matrix);
    EXPECT_EQ(body(run(b, o)),
              (std::vector<std::string>{
                  "NCRV/4,65535,0.500,-1.250", "NCRV/4,65535,0.500,-1.250,RTNL",
                  "NMXCRV/4,65535,0.500,-1.250", "NMXCRV/4,65535,0.500,-1.250,RTNL", "KNOT/2.000",
                  "CTRLPT/1.000,2.000,3.000,4.000,5.000",
                  "CTRLMX/0.125,0.250,0.375,0.500,0.625,0.75000,0.87500,1.00000"}));
}

}  // namespace
}  // namespace zeftran
