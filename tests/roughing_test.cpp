// The lathe roughing cycle: the group written from record 245, its feed word,
// the SHAPE markers, and record 245 skipped when no cycle is pending.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestRun.h"
#include "statements/Roughing.h"

namespace zeftran {
namespace {

using test::body;
using test::run;
using test::RunOutput;

// The cycle is off in default options, and record 245 is then passed over, so the tests that
// expect a group start from these.
TranslatorOptions roughing() {
    TranslatorOptions o;
    o.latheRoughingCycle = 1;
    return o;
}

// The code decides what the record leaves behind for a later 245: in these tests 1 gives
// CYCLE/TURN and 2 gives CYCLE/FACE, while 3 and 7 make no cycle.
Payload marker(int32_t code) { return Payload::of(243).set("operationCode", code); }

// 128 bytes is the full payload: 15 doubles take 120 and two 32-bit integers the last 8. In the
// record's size, which counts words of two bytes, that is 64.
Payload zeroData() { return Payload().zeros(128); }

// The whole group for data of zeros, in the order it is written. The feed word stands in both the
// FEED and the PLUNGE line, so a case with another unit changes two lines.
std::vector<std::string> zeroGroup(const std::string& cycle, const std::string& feed) {
    return {cycle,
            "SET/DEPTH, 0.000000, 0.000000",
            "SET/RAPTO, 0.000000",
            "SET/RTRCTO, 0.000000",
            "SET/SCLEAR, 0.000000",
            "SET/STOCK, 0.000000, 0.000000",
            "SET/CUTANG, 0.000000",
            "SET/RETAND, 0.000000",
            "SET/LEAD, IN, ATANGL, 0.000000, LENGTH, 0.000000",
            "SET/LEAD, OUT, ATANGL, 0.000000, LENGTH, 0.000000",
            "SET/FEED, " + feed + ", 0.000000",
            "SET/PLUNGE, " + feed + ", 0.000000",
            "SET/FINPAS, 0",
            "SET/SPRPAS, 0"};
}

std::vector<std::string> statements(const RunOutput& r, const std::string& prefix) {
    return test::joinedStatements(r.lines, prefix);
}

TEST(Roughing, AllZeroFacingGroup) {
    IncBuilder b;
    // The marker must come before record 245, since it makes the cycle that the record fills in.
    b.record(243, marker(2)).record(245, zeroData());
    auto r = run(b, roughing());
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(body(r), zeroGroup("CYCLE/FACE", "IPM"));
}

TEST(Roughing, TurningGroupTakesEachFieldFromItsOffset) {
    Payload data;
    // The value tells its offset: i + 1.5 stands at byte 8 * i, so a field read from the wrong
    // place shows up in the text. The output does not follow the data: RTRCTO prints the 4.5 from
    // byte 24 and RAPTO the 5.5 from byte 32, while the feed is the 3.5 from byte 16 and the
    // plunge feed the 15.5 from byte 112.
    for (int i = 0; i < 15; ++i) data.f64(i + 1 + 0.5);  // 1.5 at 0, 2.5 at 8, ...
    // The pass counts at bytes 120 and 124 are signed 32-bit values and are printed as they are, a
    // negative one and the largest one included.
    data.s32(-3).s32(2147483647);
    IncBuilder b;
    b.record(243, marker(1)).record(245, data);
    auto r = run(b, roughing());
    EXPECT_EQ(body(r), (std::vector<std::string>{
                           "CYCLE/TURN",
                           "SET/DEPTH, 1.500000, 2.500000",
                           "SET/RAPTO, 5.500000",
                           "SET/RTRCTO, 4.500000",
                           "SET/SCLEAR, 6.500000",
                           "SET/STOCK, 7.500000, 8.500000",
                           "SET/CUTANG, 9.500000",
                           "SET/RETAND, 10.500000",
                           "SET/LEAD, IN, ATANGL, 11.500000, LENGTH, 12.500000",
                           "SET/LEAD, OUT, ATANGL, 13.500000, LENGTH, 14.500000",
                           "SET/FEED, IPM, 3.500000",
                           "SET/PLUNGE, IPM, 15.500000",
                           "SET/FINPAS, -3",
                           "SET/SPRPAS, 2147483647",
                       }));
}

// Six decimals are written even though the precision is set to 2. The second value, -1e-7, rounds
// to zero and keeps its minus sign, as printf would print it.
TEST(Roughing, NumbersIgnoreTheDecimalPrecision) {
    TranslatorOptions o = roughing();
    o.decimalPrecision = 2;
    Payload data;
    // Two doubles fill 16 bytes; the rest is padded, because a shorter record would end the run.
    data.f64(1.0 / 3.0).f64(-1e-7).padTo(128);
    IncBuilder b;
    b.record(243, marker(1)).record(245, data);
    auto r = run(b, o);
    EXPECT_EQ(statements(r, "SET/DEPTH"), std::vector<std::string>{"SET/DEPTH, 0.333333, -0.000000"});
}

TEST(Roughing, ObjectStaysAcrossOtherMarkersAndIsReplacedByTheNext) {
    IncBuilder b;
    // Marker 7 makes no cycle and leaves the facing one pending, so the first 245 still writes
    // CYCLE/FACE. Marker 1 then replaces it.
    b.record(243, marker(2)).record(243, marker(7)).record(245, zeroData());
    b.record(243, marker(1)).record(245, zeroData());
    auto r = run(b, roughing());
    EXPECT_EQ(statements(r, "CYCLE/"), (std::vector<std::string>{"CYCLE/FACE", "CYCLE/TURN"}));
}

// A skipped record is not checked against the size of 64 words, so 3 and 255 words must pass
// without a message. The record 130 behind it shows that the skip went exactly past the payload:
// with a wrong step its STOP would be missing. In the last case the 130 comes first, because the
// file ends inside the 245.
TEST(Roughing, SkippedWithoutOptionOrObjectWhateverTheSize) {
    struct Case {
        const char* name;
        TranslatorOptions options;
        IncBuilder input;
    } cases[] = {
        {"option off", TranslatorOptions(),
         IncBuilder().record(243, marker(2)).recordWithSize(245, 3, {1, 2, 3, 4, 5, 6}).record(130)},
        {"option off, full size", TranslatorOptions(),
         IncBuilder().record(243, marker(2)).record(245, zeroData()).record(130)},
        {"no object", roughing(),
         IncBuilder().record(243, marker(3)).recordWithSize(245, 255, std::vector<uint8_t>(510, 7))
             .record(130)},
        {"cut off by the end", roughing(),
         IncBuilder().record(130).recordWithSize(245, 64, std::vector<uint8_t>(20, 0))},
    };
    for (const Case& c : cases) {
        auto r = run(c.input, c.options);
        EXPECT_EQ(r.result, 0) << c.name;
        EXPECT_TRUE(r.messages.empty()) << c.name;
        EXPECT_EQ(body(r), std::vector<std::string>{"STOP"}) << c.name;
    }
}

// Once a cycle is pending the size does matter. The first input declares 63 words, the second
// declares the right 64 but has 127 of the 128 bytes. Both end the run before a line of the group
// is written.
TEST(Roughing, AWrongSizeOrShortRecordEndsTheRun) {
    IncBuilder wrong;
    wrong.record(243, marker(1)).recordWithSize(245, 63, std::vector<uint8_t>(126, 0));
    IncBuilder cut;
    cut.record(243, marker(1)).recordWithSize(245, 64, std::vector<uint8_t>(127, 0));
    for (const IncBuilder* b : {&wrong, &cut}) {
        auto r = run(*b, roughing());
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(r.messages, std::vector<int>{104});
        EXPECT_TRUE(body(r).empty());
        // The error is optional, so it must be known to be there before its type is read.
        ASSERT_TRUE(r.error.has_value());
        EXPECT_EQ(r.error->type, 245);
    }
}

// Neither marker record needs a pending cycle, and without the option both write nothing.
TEST(Roughing, ShapeMarkersNeedOnlyTheOption) {
    IncBuilder b;
    b.record(247).record(248);
    EXPECT_EQ(body(run(b, roughing())), (std::vector<std::string>{"SHAPE/START", "SHAPE/END"}));
    EXPECT_TRUE(body(run(b)).empty());
}

// The group is written by a direct call, without records, so that the four combinations of the two
// flags can be set freely.
TEST(Roughing, FeedWordFollowsTheObjectsFlags) {
    struct Case {
        int32_t metric, perRevolution;
        const char* word;
    } cases[] = {{0, 0, "IPM"}, {0, 1, "IPR"}, {1, 0, "MMPM"}, {1, 1, "MMPR"}};
    for (const Case& c : cases) {
        TranslatorOptions options;
        ModalState modal;
        modal.units = 1;  // the feed word does not look at the run's units
        TranslationState state;
        // The context asks for an input stream, but the group's data is handed over separately, so
        // an empty stream will do.
        auto in = IncStream::fromMemory({});
        StringSink sink;
        AptWriter writer(sink);
        test::RecordingMessages messages;
        RunContext ctx(options, modal, state, *in, writer, messages);
        // The view below is made from a pointer and a size, so the bytes are kept in a named
        // variable that lives through the call.
        const Payload data = zeroData();
        writeRoughingGroup(ctx, RoughingCycle{2, c.metric, c.perRevolution},
                           ByteView(data.bytes.data(), data.bytes.size()));
        // The text is looked at only after the flush, as the writer may still hold a part of it
        // before.
        writer.flush();
        const std::string w = c.word;
        // The line breaks on both sides tie the match to two whole lines that follow each other.
        EXPECT_NE(sink.text.find("\r\nSET/FEED, " + w + ", 0.000000\r\nSET/PLUNGE, " + w +
                                 ", 0.000000\r\n"),
                  std::string::npos)
            << sink.text;
    }
}

// The feed mode is per revolution for the value 1 alone; the cases below show that 3 leaves the
// word at IPM.
Payload change199(int32_t tool, int32_t feedPerRevolution) {
    return Payload::of(199).set("toolNumber", tool).set("feedPerRevolution", feedPerRevolution);
}

// In the cases, flags 4 turn the word to millimetres, and 5 after a per-revolution change gives
// MMPR.
Payload change201(int16_t tool, uint16_t flags) {
    return Payload::of(201).set("toolNumber", tool).set("flags", flags);
}

// The tool changes after the object was made set its flags.
TEST(Roughing, ToolChangesSetTheFeedFlags) {
    struct Case {
        const char* name;
        IncBuilder changes;
        const char* word;
    } cases[] = {
        {"199 per revolution", IncBuilder().record(199, change199(1, 1)), "IPR"},
        {"199 feed mode 3", IncBuilder().record(199, change199(1, 3)), "IPM"},
        {"201 to millimetres", IncBuilder().record(201, change201(1, 4)), "MMPM"},
        {"199 then 201", IncBuilder().record(199, change199(1, 1)).record(201, change201(2, 5)),
         "MMPR"},
    };
    for (const Case& c : cases) {
        IncBuilder b;
        b.record(243, marker(1));
        // A builder's bytes begin with the file header. Only what follows it is inserted, so that
        // the changes become records between the marker and the data and not a second header in
        // the middle.
        b.bytes.insert(b.bytes.end(), c.changes.bytes.begin() + kHeaderSize, c.changes.bytes.end());
        b.record(245, zeroData());
        auto r = run(b, roughing());
        EXPECT_EQ(statements(r, "SET/FEED"), std::vector<std::string>{std::string("SET/FEED, ") +
                                                                       c.word + ", 0.000000"})
            << c.name;
    }
}

TEST(Roughing, FormatterFillsStringTableFormatsAsPrintfDoes) {
    struct Case {
        const char* format;
        double a, b;
    } cases[] = {
        {"SET/DEPTH, %f, %f", 0.0, -0.0},  {"SET/DEPTH, %f, %f", 1e20, -2.5e-7},
        {"SET/DEPTH, %f, %f", 0.5, 1.0000005}, {"%f%%%f", 3.0, 4.0},
    };
    for (const Case& c : cases) {
        char expected[128];
        // snprintf supplies the expected text, so the cases cover what is easy to get wrong: the
        // minus sign of -0.0, the 21 digits of 1e20, rounding at the sixth decimal, and %% as a
        // plain percent sign.
        std::snprintf(expected, sizeof expected, c.format, c.a, c.b);
        std::string s;
        appendFormatted(s, c.format, {c.a, c.b});
        EXPECT_EQ(s, expected) << c.format;
    }
    std::string s;
    // A string_view has no printf counterpart, so this mixed case is compared with a fixed text.
    appendFormatted(s, "SET/FEED, %s, %f; %d", {std::string_view("MMPR"), 2.0, int32_t{-7}});
    EXPECT_EQ(s, "SET/FEED, MMPR, 2.000000; -7");
}

}  // namespace
}  // namespace zeftran
