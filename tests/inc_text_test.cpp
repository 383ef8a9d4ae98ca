// The INC text form: dump lines for chosen records, compose errors with their
// line and column, the layouts against the catalogue, and the round trip
// dump -> compose over generated files, malformed ones included, with the
// dump's framing checked against the record loop itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <random>
#include <sstream>

#include "IncBuilder.h"
#include "TestRun.h"
#include "inc/IncStream.h"
#include "inc/RecordLayouts.h"
#include "inc/Records.h"
#include "inctext/IncCompose.h"
#include "inctext/IncDump.h"

namespace zeftran {
namespace {

using inctext::ComposeError;
using inctext::DumpOptions;
using inctext::DumpStatus;

// Holds one dump in two forms: text is the whole output, ready to be composed back, and lines is
// the same output split up so that a test can name a line by its index.
struct Dumped {
    DumpStatus status = DumpStatus::Ok;
    std::string text;
    std::vector<std::string> lines;
};

// dumpInc hands its text to the callback, which appends each piece, so the split into lines waits
// until the dump has returned. getline drops the newlines and gives no extra empty line after a
// final one, so lines.size() is the count of printed lines.
Dumped dump(const std::vector<uint8_t>& bytes, bool raw = false) {
    auto in = IncStream::fromMemory(bytes);
    Dumped d;
    DumpOptions options;
    options.raw = raw;
    d.status = inctext::dumpInc(*in, options, [&](std::string_view s) { d.text += s; });
    std::istringstream lines(d.text);
    for (std::string l; std::getline(lines, l);) d.lines.push_back(l);
    return d;
}

// The record lines of a dump: everything after the header line.
std::vector<std::string> recordLines(const std::vector<uint8_t>& bytes) {
    Dumped d = dump(bytes);
    // The check matters because erasing begin() of an empty vector is undefined. What is left
    // starts at index 0 with the first record or tail.
    if (!d.lines.empty()) d.lines.erase(d.lines.begin());
    return d.lines;
}

// For text that must compose. A failure is reported with its position and the whole text but is
// not fatal, so the caller still gets whatever out holds and goes on to its own comparison.
std::vector<uint8_t> compose(std::string_view text) {
    std::vector<uint8_t> out;
    ComposeError e;
    EXPECT_TRUE(inctext::composeInc(text, out, e))
        << e.line << ":" << e.column << ": " << e.message << "\nin:\n" << text;
    return out;
}

// Dumps and composes twice. The raw dump adds hex lines that start with '#', and these must not
// change a byte of the result. ASSERT leaves only this function, so callers that loop have to look
// at HasFatalFailure themselves to stop at the first bad file.
void expectRoundTrip(const std::vector<uint8_t>& bytes) {
    for (bool raw : {false, true}) {
        Dumped d = dump(bytes, raw);
        std::vector<uint8_t> back;
        ComposeError e;
        ASSERT_TRUE(inctext::composeInc(d.text, back, e))
            << e.line << ":" << e.column << ": " << e.message << "\n" << d.text;
        ASSERT_EQ(back, bytes) << d.text;
    }
}

// --- Dump lines -------------------------------------------------------------

TEST(IncDump, HeaderLineAndItsUninterpretedBytes) {
    IncBuilder b;
    EXPECT_EQ(dump(b.bytes).lines, std::vector<std::string>{"header mark=59111 version=302"});
    // Bytes 10 and 12 are set and 11 stays zero, so the dump joins them into one run, @10=ab0001.
    // The long stretch of zeros before 93, the last byte of the 94-byte header, separates the
    // second run from the first.
    b.bytes[10] = 0xAB;
    b.bytes[12] = 0x01;
    b.bytes[93] = 0x7F;
    Dumped d = dump(b.bytes);
    EXPECT_EQ(d.lines.at(0), "header mark=59111 version=302 @10=ab0001 @93=7f");
    EXPECT_EQ(d.status, DumpStatus::Ok);

    IncBuilder wrong;
    // Mark and version are swapped here, so both fields are wrong at once. The move behind the
    // header shows that a wrong header makes the status Malformed without ending the listing: the
    // header line and one record line come out.
    wrong.header(302, 59111).move(0, 1, 2, 3);
    d = dump(wrong.bytes);
    EXPECT_EQ(d.status, DumpStatus::Malformed);
    EXPECT_EQ(d.lines.at(0), "header mark=302 version=59111 # not an INC header: mark 59111 and "
                             "version 302 expected");
    EXPECT_EQ(d.lines.size(), 2u) << "records are still shown";
}

// Each case is a file with one record behind the header, hence the offset @94. The printed size
// counts 16-bit words: the axis move holds six 4-byte floats, 24 bytes, and prints size=12.
TEST(IncDump, RecordLinesNameTheFieldsOfTheLayouts) {
    struct Case {
        const char* what;
        IncBuilder input;
        std::string line;
    };
    Payload spindle = Payload::of(237).set("spindleSpeed", -800);
    // The byte must survive the round trip although no field can print it, so the dump adds it as
    // @6=55 after the named fields.
    spindle.bytes[6] = 0x55;  // a byte no field covers
    Payload tool = Payload::of(8)
                       .set("toolType", 4)
                       .set("libraryNumber", 12)
                       .set("description", "end mill d10")
                       .set("flutes", 4)
                       .set("cornerRadius", 0.5)
                       .set("toolRadius", 5.0);
    Payload toolChange = Payload::of(199)
                             .set("unitsCode", 1)
                             .set("partNumber", 4711)
                             .set("toolNumber", 3)
                             .set("spindleSpeed", -800)
                             .set("toolLength", 100.0);
    Payload view = Payload::of(208)
                       .set("name", "TOP")
                       .set("number", 7)
                       .set("xi", 1.0)
                       .set("yj", 1.0)
                       .set("zk", 1.0)
                       .set("oz", -2.5);
    // The smallest denormal prints as 1e-45, which is enough digits to read back the same bits.
    const float denormal = std::numeric_limits<float>::denorm_min();
    // A quiet NaN with one extra payload bit. A plain "nan" would lose that bit, so the dump
    // writes the bits out as nan(0x7fc00001), while the negated standard NaN gets by with -nan.
    const float oddNan = std::bit_cast<float>(0x7fc00001u);

    // Zero bytes that nothing names are left out of the line and come back through size. Record 60
    // has eight bytes of thickness and the word 9, stored as 09 00: only @8=09 is printed, and
    // size=5 restores the tenth byte. In the same way the five bytes of "ab\0cd" print without
    // padding under size=3.
    std::vector<Case> cases = {
        {"move with tool axis", IncBuilder().axisMove(101, 1, 2.5f, -3, 0, 0, 1),
         "@94 101 (feed move with tool axis) size=12 x=1 y=2.5 z=-3 i=0 j=0 k=1"},
        {"floats read back exactly",
         IncBuilder().move(1, 0.1f, -0.0f, std::numeric_limits<float>::infinity()),
         "@94 1 (feed move) size=6 x=0.1 y=-0 z=inf"},
        {"NaNs keep their bits", IncBuilder().record(1, Payload().f32s({oddNan, denormal, -std::numeric_limits<float>::quiet_NaN()})),
         "@94 1 (feed move) size=6 x=nan(0x7fc00001) y=1e-45 z=-nan"},
        {"text with escapes", IncBuilder().text(210, std::string("a\"b\\c\n\t\x01\xc3\xa9", 10)),
         "@94 210 (display text) size=5 text=\"a\\\"b\\\\c\\n\\t\\x01\\xc3\\xa9\""},
        {"text bytes after its zero", IncBuilder().record(211, Payload().text("ab").u8(0).text("cd")),
         "@94 211 (text line) size=3 text=\"ab\\0cd\""},
        {"empty text", IncBuilder().record(210), "@94 210 (display text) size=0 text=\"\""},
        {"bytes no field covers", IncBuilder().record(237, spindle),
         "@94 237 (spindle speed) size=10 spindleSpeed=-800 @6=55"},
        {"tool definition", IncBuilder().record(8, tool),
         "@94 8 (mill tool definition) size=98 toolType=4 libraryNumber=12 description=\"end mill "
         "d10\" materialNumber=0 tipFlag=0 flutes=4 cornerRadius=0.5 toolRadius=5 taperAngle=0"},
        {"tool change", IncBuilder().record(199, toolChange),
         "@94 199 (tool change) size=98 shortFlagsHigh=0 unitsCode=1 partNumber=4711 shortWord2=0 "
         "shortWord4=0 toolNumber=3 compensationRegister=0 offsetNumber=0 selectNumber=0 "
         "turretPosition=0 spindleSpeed=-800 constantSurfaceSpeed=0 feedPerRevolution=0 coolant=0 "
         "shortWord18=0 turretFlags=0 sameToolValue=0 maxSpindleSpeed=0 turretValue=0 toolLength=100 "
         "shortValue28=0"},
        {"named view", IncBuilder().record(208, view),
         "@94 208 (named view) size=64 name=\"TOP\" number=7 xi=1 xj=0 xk=0 yi=0 yj=1 yk=0 zi=0 "
         "zj=0 zk=1 ox=0 oy=0 oz=-2.5"},
        {"look-ahead record", IncBuilder().record(60, Payload().f64(0.25).u16(9)),
         "@94 60 (thickness value 60) size=5 thickness=0.25 @8=09"},
        {"unrecognised type", IncBuilder().record(5, Payload().u32(0xdeadbeef)),
         "@94 5 (unrecognised) size=2 hex=efbeadde"},
        {"type above 248", IncBuilder().recordWithSize(249, 1, {1, 2}),
         "@94 249 (unrecognised) size=1 hex=0102"},
        {"size that does not fit", IncBuilder().recordWithSize(1, 1, {1, 2}),
         "@94 1 (feed move) size=1 hex=0102 # the type takes 6 words; the translation stops here"},
        {"roughing data the loop skips", IncBuilder().recordWithSize(245, 1, {1, 2}),
         "@94 245 (roughing-cycle data) size=1 hex=0102 # 64 words when the roughing cycle is "
         "translated"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = recordLines(c.input.bytes);
        // Fatal, because lines[0] is read next. More than one line would mean that the single
        // record was framed as several.
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_EQ(lines[0], c.line) << c.what;
        expectRoundTrip(c.input.bytes);
    }
}

TEST(IncDump, NoneReadTypeFramesItsPayloadAsTheNextRecord) {
    IncBuilder b;
    // Record 130 carries size byte 1 and the bytes 5, 0. Its size byte is not used for framing, so
    // the next record starts at 94 + 2 = 96 and those two bytes become record 5 of size 0. From 98
    // on the two ways of framing would agree, so the @96 line is the one that tells them apart.
    b.recordWithSize(130, 1, {5, 0}).record(131).move(0, 1, 2, 3);
    EXPECT_EQ(recordLines(b.bytes),
              (std::vector<std::string>{
                  "@94 130 (program stop) size=1 # size byte not read: the 2 bytes after it are "
                  "read as records",
                  "@96 5 (unrecognised) size=0",
                  "@98 131 (optional stop) size=0",
                  "@100 0 (rapid move) size=6 x=1 y=2 z=3",
              }));
    expectRoundTrip(b.bytes);
}

// Inside a thread sequence a record's role comes from its place, not from its type: type 0 becomes
// the start point and type 1 a path point instead of moves. The offsets follow from the sizes: 94
// + 2 + 42 = 138 for the start point, then 14 bytes for each point and 2 for the empty record 17.
TEST(IncDump, ThreadRecordReadsItsStartPointAndPathToTheEndMarker) {
    Payload thread = Payload::of(84).set("flags", 2).set("depth", 0.5f);
    IncBuilder b;
    b.record(84, thread).move(0, 1, 20, 0).move(1, 2, 20, 0).record(17);
    b.record(80, Payload(layout::kThreadPoint).values({3, 19, 0}));
    b.record(80);  // after the sequence: the loop's own end of cycle
    std::vector<std::string> lines = recordLines(b.bytes);
    ASSERT_EQ(lines.size(), 6u);
    // Only the first 58 characters are compared, exactly the length of the expected text, so the
    // remaining fields of the thread record are not pinned here.
    EXPECT_EQ(lines[0].substr(0, 58),
              "@94 84 (thread) size=21 flags=2 depth=0.5 increment1=0 inc");
    EXPECT_EQ(lines[1], "@138 0 (thread start point) size=6 x=1 y=20 z=0");
    EXPECT_EQ(lines[2], "@152 1 (thread path point) size=6 x=2 y=20 z=0");
    EXPECT_EQ(lines[3], "@166 17 (thread path record) size=0");
    EXPECT_EQ(lines[4], "@168 80 (thread end marker with end point) size=6 x=3 y=19 z=0");
    EXPECT_EQ(lines[5], "@182 80 (end of cycle) size=0");
    expectRoundTrip(b.bytes);

    // An end marker right behind the start point is left to the loop, where
    // its size byte is not read.
    IncBuilder direct;
    // The 220 claims six words but none are written for it. The move must therefore appear at 152
    // + 2 = 154; if the size byte were used, the move's own bytes would be taken as the payload.
    direct.record(84, thread).move(1, 1, 20, 0).recordWithSize(220, 6, {}).move(0, 4, 5, 6);
    lines = recordLines(direct.bytes);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "@152 220 (end of row) size=6 # size byte not read: the 12 bytes after it "
                        "are read as records");
    EXPECT_EQ(lines[3], "@154 0 (rapid move) size=6 x=4 y=5 z=6");

    // A start point of another size, and a path record of a size other than
    // 0 or 6, stop the translation; the framing goes on by the size byte.
    IncBuilder bad;
    // The start point has one word, so the next record is at 138 + 2 + 2 = 142. It prints as a
    // rapid move and not as a path point, which shows that the bad start point also ended the
    // sequence.
    bad.record(84, thread).recordWithSize(0, 1, {1, 2}).move(0, 1, 2, 3);
    lines = recordLines(bad.bytes);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "@138 0 (thread start point) size=1 hex=0102 # a thread start point takes 6 "
                        "words; the translation stops here");
    EXPECT_EQ(lines[2], "@142 0 (rapid move) size=6 x=1 y=2 z=3");
    IncBuilder badPath;
    // The path record of one word ends the sequence in the same way: the 80 behind it, at 152 + 4
    // = 156, is named end of cycle and not thread end marker.
    badPath.record(84, thread).move(0, 1, 2, 3).recordWithSize(9, 1, {7, 7}).record(80);
    lines = recordLines(badPath.bytes);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "@152 9 (thread path record) size=1 hex=0707 # a thread path record takes "
                        "0 or 6 words; the translation stops here");
    EXPECT_EQ(lines[3], "@156 80 (end of cycle) size=0");
    // A thread record of another size reads no sequence.
    IncBuilder shortThread;
    // Four zero bytes make a payload of two words instead of 21, so the 80 at 94 + 2 + 4 = 100 is
    // an ordinary record and not a start point.
    shortThread.record(84, Payload().zeros(4)).record(80);
    lines = recordLines(shortThread.bytes);
    EXPECT_EQ(lines.at(1), "@100 80 (end of cycle) size=0");
}

// Whatever cannot be framed as a whole record goes into one tail line, with its offset and the
// bytes that are left as hex. Without those bytes the file could not be composed back. When the
// file ends exactly between two records there is nothing left, and the line has no hex.
TEST(IncDump, MalformedTailsAreShownWithTheirOffset) {
    struct Case {
        const char* what;
        IncBuilder input;
        std::string last;
    };
    Payload thread = Payload::of(84);
    std::vector<Case> cases = {
        {"type byte without size byte", IncBuilder().move(0, 1, 2, 3).raw({1}),
         "@108 tail (record 1: size byte missing) hex=01"},
        {"short payload", IncBuilder().raw({1, 6, 0, 0, 0x80}),
         "@94 tail (record 1, feed move: 3 of 12 payload bytes) hex=0106000080"},
        {"short text", IncBuilder().raw({210, 2, 'a'}),
         "@94 tail (record 210, display text: 1 of 4 payload bytes) hex=d20261"},
        {"end of file after the start point", IncBuilder().record(84, thread).move(0, 1, 2, 3),
         "@152 tail (end of file inside a thread sequence: end marker 80 or 220 missing)"},
        {"end of file after the thread record", IncBuilder().record(84, thread),
         "@138 tail (end of file after a thread record: its start point missing)"},
        {"cut inside the path", IncBuilder().record(84, thread).move(0, 1, 2, 3).raw({1, 6, 0}),
         "@152 tail (record 1, thread path point: 1 of 12 payload bytes) hex=010600"},
        {"short header", IncBuilder().header(59111, 302),
         "@0 tail (header cut off: 10 of 94 bytes) hex=e7e62e01000000000000"},
    };
    // Cuts the header case to 10 bytes, which the builder does not do. It relies on that case
    // being the last in the list, so new cases belong before it.
    cases.back().input.bytes.resize(10);
    for (const Case& c : cases) {
        Dumped d = dump(c.input.bytes);
        EXPECT_EQ(d.status, DumpStatus::Malformed) << c.what;
        ASSERT_FALSE(d.lines.empty());
        EXPECT_EQ(d.lines.back(), c.last) << c.what;
        expectRoundTrip(c.input.bytes);
    }
    // An empty file still gives a tail line, with 0 of 94 bytes, and the line must compose back to
    // no bytes at all instead of a default header.
    Dumped empty = dump({});
    EXPECT_EQ(empty.lines, std::vector<std::string>{"@0 tail (header cut off: 0 of 94 bytes)"});
    expectRoundTrip({});
}

TEST(IncDump, RawAddsTheHexOfEveryPayload) {
    IncBuilder b;
    b.move(1, 1, 2, 3).record(202);
    Dumped d = dump(b.bytes, true);
    // Ten lines: the header line, six hex lines for its 94 bytes at 16 a line (the last one holds
    // 14), the move with one hex line, and record 202, which has no payload and so no hex. The
    // offsets in the hex lines count from the start of each block, not from the start of the file.
    ASSERT_EQ(d.lines.size(), 10u);
    EXPECT_EQ(d.lines[1], "#     0: e7 e6 2e 01 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(d.lines[6], "#    80: 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(d.lines[7], "@94 1 (feed move) size=6 x=1 y=2 z=3");
    EXPECT_EQ(d.lines[8], "#     0: 00 00 80 3f 00 00 00 40 00 00 40 40");
    EXPECT_EQ(d.lines[9], "@108 202 (multi-axis mode on) size=0");
}

// --- Compose ----------------------------------------------------------------

TEST(IncCompose, HandWrittenRecordsTakeTheSizesOfTheirTypes) {
    // The input mixes what a person may write: comments, blank lines, a \r\n line end, hex numbers
    // and left-out fields. Fields not given are zero, so "0 x=1 y=20" has z=0. The order counts
    // too: the lines from 84 to 220 form a thread sequence, and there 220 takes a point of six
    // words, while 130 outside one takes no payload.
    std::vector<uint8_t> got = compose(
        "# a hand-written file\n"
        "header\n"
        "1 x=1 y=2 z=3     # fixed size from the catalogue\n"
        "210 text=\"abc\"\n"
        "130\n"
        "\n"
        "8 toolType=4 description=\"d10\" toolRadius=5\n"
        "84 flags=1 repeat=3\r\n"
        "0 x=1 y=20\n"
        "5\n"
        "220 x=2 y=19\n"
        "5 @3=ff\n"
        "237 spindleSpeed=0x10 @18=01\n");
    // The expected bytes come from the builder and not from a dump, so a mistake shared by dump
    // and compose cannot cancel itself out here.
    IncBuilder want;
    want.move(1, 1, 2, 3).text(210, "abc").record(130);
    want.record(8, Payload::of(8).set("toolType", 4).set("description", "d10").set("toolRadius", 5.0));
    want.record(84, Payload::of(84).set("flags", 1).set("repeat", 3));
    want.move(0, 1, 20, 0).record(5).move(220, 2, 19, 0);
    // A type without a layout and without a given size gets the size its bytes need: a byte at
    // offset 3 means four bytes, so two words, with zeros in front.
    want.recordWithSize(5, 2, {0, 0, 0, 0xff});
    // 0x10 is read as 16. The low byte of the word at 18 is 1, the same as @18=01, and it lies
    // inside the 20-byte payload of this type.
    want.record(237, Payload::of(237).set("spindleSpeed", 16).putS16(18, 1));  // @18=01
    EXPECT_EQ(got, want.bytes);
}

// Lines and columns count from 1. A fault in a value points at the value, an unknown or repeated
// name at the name, and a bad escape at its backslash: in 210 text="a\qb" the quote is column 10
// and the backslash column 12. The limits are tried from just outside: two bytes at 509 end at
// 511, past 255 words or 510 bytes, and five bytes at 90 end at 95, past the 94-byte header.
TEST(IncCompose, ErrorsNameLineAndColumn) {
    struct Case {
        std::string text;
        size_t line, column;
        std::string message;
    };
    const std::string h = "header\n";
    std::vector<Case> cases = {
        {"", 1, 1, "the text holds no header"},
        {"1 x=1\n", 1, 1, "the text must begin with a header"},
        {h + "1 x=1 w=2", 2, 7, "record 1 (feed move) has no field 'w'"},
        {h + "1 x=abc", 2, 5, "bad number 'abc'"},
        {h + "1 x=1e50", 2, 5, "number out of range for f32"},
        {h + "1 x=\"1\"", 2, 5, "a number expected"},
        {h + "210 text=abc", 2, 10, "a quoted text expected"},
        {h + "210 text=\"abc", 2, 10, "unterminated string"},
        {h + "210 text=\"a\\qb\"", 2, 12, "unknown escape \\q"},
        {h + "210 text=\"a\\x4\"", 2, 12, "\\x takes two hex digits"},
        {h + "210 text=\"a\"b", 2, 13, "a blank must follow the closing quote"},
        {h + "8 description=\"" + std::string(41, 'x') + "\"", 2, 15,
         "a text of 41 bytes does not fit field 'description' of 40 bytes"},
        {h + "300", 2, 1, "expected 'header', 'tail' or a record type 0 to 255, found '300'"},
        {h + "x=1", 2, 1, "expected 'header', 'tail' or a record type, found 'x='"},
        {h + "@94", 2, 1, "a record must follow the offset"},
        {h + "1 size=2 x=1 z=1", 2, 14,
         "field 'z' at offset 8 (4 bytes) end past record 1 (feed move) of 4 payload bytes"},
        {h + "1 size=256", 2, 8, "integer 256 out of range 0 to 255"},
        {h + "1 size=6 size=6", 2, 10, "size given twice"},
        {h + "130 hex=00", 2, 5,
         "record 130 (program stop) takes no payload: nothing is read after its size byte"},
        {h + "5 hex=abc", 2, 7, "odd number of hex digits"},
        {h + "5 @509=0000", 2, 3,
         "the bytes at offset 509 (2 bytes) end past the largest payload of 510 bytes"},
        {h + "5 nothing", 2, 3, "expected name=value, found 'nothing'"},
        {h + "1 =5", 2, 3, "a name must come before '='"},
        {"=5", 1, 1, "a name must come before '='"},
        {h + "85 dwell=-1", 2, 10, "integer -1 out of range 0 to 65535"},
        {h + "243 operationCode=2147483648", 2, 19,
         "integer 2147483648 out of range -2147483648 to 2147483647"},
        {h + "1 (feed move x=1", 2, 3, "unclosed '('"},
        {h + "header", 2, 1, "a second header"},
        {h + "tail\n1", 3, 1, "nothing may follow the tail"},
        {"header version=1 flavour=2", 1, 18, "the header has no field 'flavour'"},
        {"header @90=0000000000", 1, 8, "the bytes run past the 94-byte header"},
        {h + "1 x=nan(0x00000001)", 2, 5, "the bits in nan(...) are not a NaN"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        ComposeError e;
        EXPECT_FALSE(inctext::composeInc(c.text, out, e)) << c.text;
        EXPECT_EQ(e.line, c.line) << c.text;
        EXPECT_EQ(e.column, c.column) << c.text;
        EXPECT_EQ(e.message, c.message) << c.text;
    }
}

// --- Layouts ----------------------------------------------------------------

TEST(RecordLayouts, FitTheCatalogueSizesWithoutOverlaps) {
    // Goes through all 256 values of the type byte, so a type added to the catalogue without a
    // matching layout, or with a layout of another size, fails here. The catalogue counts words
    // and the layouts count bytes, hence the factor 2.
    for (int type = 0; type < 256; ++type) {
        const RecordLayout* layout = recordLayout(type);
        const RecordInfo& info = recordInfo(type);
        if (info.rule == SizeRule::Fixed || info.rule == SizeRule::Roughing) {
            ASSERT_NE(layout, nullptr) << type;
            EXPECT_EQ(layout->fit, LayoutFit::Exact) << type;
            EXPECT_EQ(layout->size, info.words * 2) << type;
        }
        if (info.rule == SizeRule::NoneRead) {
            EXPECT_EQ(layout, nullptr) << type;
        }
        if (info.rule == SizeRule::Any) {
            ASSERT_NE(layout, nullptr) << type;
            EXPECT_EQ(layout->fit, LayoutFit::Any) << type;
        }
        // Types that pass the checks above without a layout have no fields to look at.
        if (!layout) continue;
        // One entry for each payload byte: the index of the field that covers it, or -1 while it
        // is free. A second field on the same byte finds an entry that is already taken.
        std::vector<int> owner(kPayloadBuffer, -1);
        // A layout that fits any size has no size of its own to check against, so its fields may
        // reach to two bytes short of the payload buffer.
        const size_t limit = layout->fit == LayoutFit::Any ? kPayloadBuffer - 2 : layout->size;
        for (size_t i = 0; i < layout->fields.size(); ++i) {
            const FieldLayout& f = layout->fields[i];
            const size_t n = fieldBytes(f, limit);
            // Fatal, because the loop below uses these offsets as indexes into owner.
            ASSERT_LE(f.offset + n, limit) << type << " " << f.name;
            for (size_t b = f.offset; b < f.offset + n; ++b) {
                EXPECT_EQ(owner[b], -1) << type << ": " << f.name << " overlaps at " << b;
                owner[b] = static_cast<int>(i);
            }
            // Looks the field up by name and compares addresses. If two fields shared a name, the
            // lookup could return only one of them and the other would fail.
            EXPECT_EQ(layout->field(f.name), &f) << type << ": name used twice: " << f.name;
        }
    }
    // Types that the loop does not translate but the look-ahead scans read.
    for (int type : {60, 61, 214, 244}) EXPECT_NE(recordLayout(type), nullptr) << type;
    // The tests above use type 5 as their unrecognised record and rely on it having no layout.
    EXPECT_EQ(recordLayout(5), nullptr);
    EXPECT_EQ(threadPointLayout().size, 12);
}

// --- Round trip over generated files ------------------------------------------

// Random INC files leaning towards the catalogue: right and wrong sizes,
// none-read types with stray size bytes, thread sequences whole and broken,
// and every kind of malformed tail.
class FileGenerator {
public:
    // A fixed seed makes a failure repeatable. The engine's numbers are set by the C++ standard
    // but those of uniform_int_distribution are not, so another standard library may generate
    // other files from the same seed.
    explicit FileGenerator(uint32_t seed) : rng_(seed) {}

    // Starts from the builder's valid header, damages up to eight of its bytes in one file out of
    // ten, and in one out of three returns a header cut to 0 to 93 bytes. The rest get 0 to 24
    // records, and half of those get an extra ending that is broken off.
    std::vector<uint8_t> file() {
        std::vector<uint8_t> f;
        IncBuilder b;
        f = b.bytes;
        if (chance(10)) {
            for (size_t i = 0; i < 8; ++i) f[below(94)] = byte();
        }
        if (chance(3)) {
            f.resize(below(94));
            return f;
        }
        int records = static_cast<int>(below(25));
        for (int r = 0; r < records; ++r) addRecord(f);
        switch (below(6)) {
        case 0: f.push_back(byte()); break;  // a type byte alone
        case 1: {                            // a short payload
            int type = anyType();
            int size = 1 + static_cast<int>(below(20));
            f.push_back(static_cast<uint8_t>(type));
            f.push_back(static_cast<uint8_t>(size));
            // Draws from 0 to 2 * size - 1 bytes, so at least one is missing: size 3 gives 0 to 5
            // bytes of 6. size starts at 1 because below(0) has no valid range.
            randomBytes(f, below(static_cast<size_t>(size) * 2));
            break;
        }
        case 2: addThread(f, /*ended=*/false); break;
        default: break;
        }
        return f;
    }

    // True once in oneIn draws on average; oneIn must be at least 1.
    bool chance(int oneIn) { return below(static_cast<size_t>(oneIn)) == 0; }

private:
    // Gives 0 to n - 1. n must not be 0, since n - 1 would wrap round to the largest size_t.
    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    uint8_t byte() { return static_cast<uint8_t>(below(256)); }
    void randomBytes(std::vector<uint8_t>& f, size_t n) {
        // A third of the bytes are forced to zero, so that payloads often hold the zero runs and
        // zero fields that the dump treats differently from other bytes.
        for (size_t i = 0; i < n; ++i) f.push_back(chance(3) ? 0 : byte());
    }
    int anyType() { return static_cast<int>(below(256)); }
    // Draws until a type is in the catalogue or at least has a layout. The second condition lets
    // in types such as 60, which the look-ahead reads although the loop does not translate them.
    int catalogueType() {
        for (;;) {
            int t = anyType();
            if (recordInfo(t).rule != SizeRule::Unrecognised || recordLayout(t)) return t;
        }
    }

    void record(std::vector<uint8_t>& f, int type, int size) {
        f.push_back(static_cast<uint8_t>(type));
        f.push_back(static_cast<uint8_t>(size));
        const RecordInfo& info = recordInfo(type);
        // None-read types get their size byte but no payload, even when size is not 0. What comes
        // next in the file then stands where a payload would be.
        if (info.rule != SizeRule::NoneRead) randomBytes(f, static_cast<size_t>(size) * 2);
    }

    // Five draws out of eight take a catalogue type, so most records get past framing to their
    // fields. The others are a small record of any type, a whole thread sequence and a none-read
    // type.
    void addRecord(std::vector<uint8_t>& f) {
        switch (below(8)) {
        case 0: record(f, anyType(), static_cast<int>(below(8))); return;
        case 1: addThread(f, /*ended=*/true); return;
        case 2: {  // a none-read type, at times with a size byte that frames what follows
            static constexpr int kNoneRead[] = {53, 80, 130, 131, 202, 203, 220, 222, 223, 236, 247};
            int type = kNoneRead[below(std::size(kNoneRead))];
            f.push_back(static_cast<uint8_t>(type));
            // One time in three the size byte is 1 to 3 with nothing behind it, so a reader that
            // used it would swallow the start of the next record.
            f.push_back(chance(3) ? static_cast<uint8_t>(1 + below(3)) : 0);
            return;
        }
        default: {
            int type = catalogueType();
            const RecordInfo& info = recordInfo(type);
            int size = info.rule == SizeRule::Fixed || info.rule == SizeRule::Roughing
                           ? info.words
                           : static_cast<int>(below(12));
            // Now and then replaces the fitting size by 0 to 39 words, to reach the paths for
            // sizes a type does not take.
            if (chance(12)) size = static_cast<int>(below(40));
            record(f, type, size);
        }
        }
    }

    // Mostly writes a proper sequence: a thread record of 21 words, a start point of six and up to
    // three path records. Each part has a small chance of a wrong size, which ends the sequence
    // early or stops it from starting.
    void addThread(std::vector<uint8_t>& f, bool ended) {
        record(f, 84, chance(10) ? 20 : 21);
        record(f, anyType(), chance(10) ? 5 : 6);
        int path = static_cast<int>(below(4));
        for (int i = 0; i < path; ++i) {
            int type = anyType();
            // Either type would end the sequence here and leave the remaining path records outside
            // it, so type 1 takes its place.
            if (type == 80 || type == 220) type = 1;
            // Half the path records have six words and most of the others none. One in twenty has
            // three, a size a path record does not take.
            record(f, type, chance(2) ? 6 : chance(10) ? 3 : 0);
        }
        // The marker is written by hand because record() would leave out the payload of a
        // none-read type, while inside a sequence the size byte of 80 and 220 counts. With no path
        // records the marker stands right behind the start point, and its payload is then read as
        // records.
        if (ended) {
            int type = chance(2) ? 80 : 220;
            f.push_back(static_cast<uint8_t>(type));
            int size = chance(2) ? 6 : 0;
            f.push_back(static_cast<uint8_t>(size));
            randomBytes(f, static_cast<size_t>(size) * 2);
        }
    }

    std::mt19937 rng_;
};

// The trace adds the index of the file to a failure, and the dump in the message shows its
// content. Each file depends on all the draws before it, so the loop has to run from 0 to reach a
// given index again.
TEST(IncRoundTrip, GeneratedFilesComposeBackToTheSameBytes) {
    FileGenerator gen(20240611);
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> f = gen.file();
        SCOPED_TRACE(i);
        expectRoundTrip(f);
        if (HasFatalFailure()) return;
    }
}

TEST(IncRoundTrip, EveryRecordTypeAtEverySmallSize) {
    for (int type = 0; type < 256; ++type) {
        // The sizes include 0, some that fixed types take (6, 12, 21 and 98 words) and 255, the
        // most a size byte can say, which is 510 payload bytes.
        for (int size : {0, 1, 2, 6, 12, 21, 98, 255}) {
            IncBuilder b;
            std::vector<uint8_t> payload(static_cast<size_t>(size) * 2);
            // 37 is odd, so the low byte runs through all 256 values before it repeats. Adding the
            // type gives each type another start, and a byte put back in the wrong place is likely
            // to show.
            for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 37 + type);
            b.recordWithSize(type, size, payload);
            SCOPED_TRACE(testing::Message() << "type " << type << " size " << size);
            expectRoundTrip(b.bytes);
            if (HasFatalFailure()) return;
        }
    }
}

TEST(IncRoundTrip, RandomBytesAfterAValidHeader) {
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        IncBuilder b;
        size_t n = std::uniform_int_distribution<size_t>(0, 300)(rng);
        // Only the low eight bits of each draw are kept. With no structure behind them, sizes and
        // tails come about by chance, up to 300 bytes after the header.
        for (size_t k = 0; k < n; ++k) b.bytes.push_back(static_cast<uint8_t>(rng()));
        SCOPED_TRACE(i);
        expectRoundTrip(b.bytes);
        if (HasFatalFailure()) return;
    }
}

// Mutated text either composes or names a line and column inside the text.
TEST(IncRoundTrip, MutatedTextComposesOrNamesItsFault) {
    FileGenerator gen(5);
    std::mt19937 rng(11);
    // Made of the signs and letters of the text form itself, so that many edits give text that is
    // nearly right and reaches deeper checks than the first character.
    const std::string alphabet = "0123456789abcdefx=@()\"\\# -.\nnaninfhexsizetail";
    for (int i = 0; i < 2000; ++i) {
        std::string text = dump(gen.file()).text;
        // The distribution below needs at least one character, since size() - 1 would wrap on an
        // empty text.
        if (text.empty()) continue;
        for (int m = 0; m < 3; ++m) {
            size_t at = std::uniform_int_distribution<size_t>(0, text.size() - 1)(rng);
            char c = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
            // Replaces, inserts or erases one character, with about equal chances. Later edits
            // work on the text already changed, so faults can pile up.
            switch (rng() % 3) {
            case 0: text[at] = c; break;
            case 1: text.insert(text.begin() + static_cast<long>(at), c); break;
            default: text.erase(at, 1); break;
            }
        }
        std::vector<uint8_t> out;
        ComposeError e;
        if (inctext::composeInc(text, out, e)) continue;
        // One more than the number of newlines, because a fault may lie behind the last one: a
        // text ending in a newline still has a line there for an error to point to.
        const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        ASSERT_GE(e.line, 1u) << text;
        ASSERT_LE(e.line, lines) << text;
        ASSERT_GE(e.column, 1u) << e.message;
        ASSERT_FALSE(e.message.empty());
    }
}

// The dump frames records where the record loop does: with debug comments
// on, the loop names every unrecognised record it reaches, and it fails
// exactly where the dump shows a malformed tail or a size it does not take.
TEST(IncRoundTrip, FramingAgreesWithTheRecordLoop) {
    FileGenerator gen(99);
    TranslatorOptions options;
    options.debugComments = 1;
    int compared = 0;
    for (int i = 0; i < 8000; ++i) {
        std::vector<uint8_t> f = gen.file();
        Dumped d = dump(f);
        // Files with a wrong or cut header are left out, so that only record framing is compared.
        // A cut header gives a tail line, which lacks this beginning, and a '#' in the header line
        // is the dump's note that mark or version is wrong.
        if (d.lines.empty() || d.lines[0].rfind("header mark=59111 version=302", 0) != 0 ||
            d.lines[0].find('#') != std::string::npos)
            continue;
        // A cut-off record 245 is passed over when the roughing cycle is off.
        bool stops = d.status == DumpStatus::Malformed &&
                     d.lines.back().find("passed over unless") == std::string::npos;
        std::vector<std::string> fromDump;
        for (size_t k = 1; k < d.lines.size(); ++k) {
            const std::string& l = d.lines[k];
            // Nothing after the tail line is a record, and status has already set stops for it.
            if (l.find(" tail (") != std::string::npos) break;
            if (l.find("the translation stops here") != std::string::npos) {
                stops = true;
                break;
            }
            // The type stands between the first blank and the " (" of the name: "@94 5
            // (unrecognised) size=2" gives "5".
            size_t name = l.find(" (");
            std::string type = l.substr(l.find(' ') + 1, name - l.find(' ') - 1);
            int t = std::stoi(type);
            // Start points, path records and end markers belong to the thread record that reads
            // them, so the loop does not report them even if their type is unknown. The thread
            // record itself prints "(thread)" without a blank and is not caught by this search.
            bool loopRecord = l.find("(thread ") == std::string::npos;
            // Asks the catalogue and not the printed name, because a type known only to the
            // look-ahead scans has a name and fields in the dump while the loop still reports it
            // as unrecognised.
            if (loopRecord && recordInfo(t).rule == SizeRule::Unrecognised) {
                int size = std::stoi(l.substr(l.find("size=") + 5));
                // The dump prints words and the loop bytes, so size=2 in the dump has to match
                // "Size 4" here.
                fromDump.push_back("$$ Unrecognized INC record #" + type + ", Size " +
                                   std::to_string(2 * size));
            }
        }
        test::RunOutput r = test::runBytes(f, options);
        std::vector<std::string> fromLoop;
        for (const std::string& l : r.lines)
            if (l.rfind("$$ Unrecognized", 0) == 0) fromLoop.push_back(l);
        SCOPED_TRACE(d.text);
        // The result is checked for every compared file, but the two lists only for those that run
        // to the end.
        ASSERT_EQ(r.result, stops ? -1 : 0) << i;
        if (!stops) {
            ASSERT_EQ(fromLoop, fromDump) << i;
            ++compared;
        }
    }
    // Keeps the test from passing on nothing: if a change to the generator made nearly all files
    // stop early or have bad headers, the lists would hardly be compared at all.
    EXPECT_GT(compared, 500);
}

}  // namespace
}  // namespace zeftran
