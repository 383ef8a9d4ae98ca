// Look-ahead queries asked directly: their answers, the offset they leave,
// the buffers they fill, and remembered answers against plain scans.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "IncBuilder.h"
#include "Subprocess.h"
#include "TestRun.h"
#include "context/RunContext.h"
#include "inc/ScanCursor.h"
#include "statements/LookAhead.h"
#include "statements/PartInfo.h"

namespace zeftran {
namespace {

using Scanner = test::Harness;

// Byte i holds first + i cut to eight bits, so long payloads wrap past 255. filled(300, 9) starts
// 9, 10, which a little-endian 16-bit read sees as 0x0A09.
Payload filled(size_t n, uint8_t first) {
    Payload p;
    for (size_t i = 0; i < n; ++i) p.u8(static_cast<uint8_t>(first + i));
    return p;
}

// The layout of `type`, at least `n` bytes, filled with counting bytes.
Payload filledAs(int type, uint8_t first, size_t n = 0) {
    // padTo takes effect before the fill, so bytes added beyond the layout count on as well.
    // Callers set named fields afterwards, since the fill would overwrite them.
    Payload p = Payload::of(type).padTo(n);
    for (size_t i = 0; i < p.bytes.size(); ++i) p.bytes[i] = static_cast<uint8_t>(first + i);
    return p;
}

// Only operationValue is set; the size comes from the layout of type 4, which matters because a
// record 4 of another size is reported instead of read.
Payload wire(float value) { return Payload::of(4).set("operationValue", value); }

// The tool number is written over the counting bytes, at offset 60 of the 196. Different fill
// values make two changes to the same tool distinguishable in the buffer.
Payload change199(int32_t tool, uint8_t fill = 0) { return filledAs(199, fill).set("toolNumber", tool); }

// The tool number is 16 bits wide here and sits at offset 6 of the 36 bytes, unlike the 32-bit one
// of record 199.
Payload change201(int16_t tool, uint8_t fill = 0) {
    return filledAs(201, fill).set("toolNumber", tool);
}

// Turns the fixed buffers of the look-ahead state into vectors, so that they compare directly with
// Payload::bytes.
template <size_t N>
std::vector<uint8_t> bytesOf(const std::array<uint8_t, N>& a) {
    return {a.begin(), a.end()};
}

// Each file is asked twice from the same place. The second answer must match the first, and
// neither query may move the reading offset, since the caller goes on reading from there.
TEST(LookAhead, CycleType) {
    struct Case {
        const char* name;
        IncBuilder file;
        int32_t want;
    };
    std::vector<Case> cases;
    cases.push_back({"long form", IncBuilder().move(1, 0, 0, 0).record(83, Payload().u16(16).zeros(70)), 16});
    cases.push_back({"short form first", IncBuilder().record(81, Payload().u16(7).zeros(32)).record(83, Payload().u16(16).zeros(70)), 7});
    // 0xFFFF must come back as 65535. Read as a signed 16-bit number it would be -1, the answer
    // for no cycle ahead.
    cases.push_back({"unsigned", IncBuilder().record(81, Payload().u16(0xFFFF).zeros(32)), 65535});
    cases.push_back({"none", IncBuilder().move(1, 0, 0, 0).text(213, "x"), -1});
    cases.push_back({"empty file", IncBuilder(), -1});
    // A record that is present but has no payload answers 0, which differs from the -1 of a file
    // without one.
    cases.push_back({"size 0 reads zero", IncBuilder().record(81), 0});
    cases.push_back({"oversized", IncBuilder().record(83, filled(300, 9)).record(81, Payload().u16(5).zeros(32)), 0x0A09});
    // The size byte promises 17 words, 34 bytes, but three follow. The two bytes of the cycle type
    // are there, yet the incomplete record does not count.
    cases.push_back({"cut off", IncBuilder().raw({81, 17, 3, 0, 0}), -1});
    cases.push_back({"size byte missing", IncBuilder().raw({81}), -1});
    for (Case& c : cases) {
        Scanner s(c.file);
        EXPECT_EQ(nextCycleType(*s.ctx), c.want) << c.name;
        EXPECT_EQ(s.in->currentOffset(), kHeaderSize) << c.name;
        EXPECT_EQ(nextCycleType(*s.ctx), c.want) << c.name << " asked again";
        EXPECT_EQ(s.in->currentOffset(), kHeaderSize) << c.name;
    }
}

// The float is cut toward zero, so 7.9 gives 7 and -7.9 gives -7. NaN and values beyond int32_t
// give INT_MIN, while -1 stands for no usable record.
TEST(LookAhead, WireValue) {
    struct Case {
        const char* name;
        IncBuilder file;
        int32_t want;
        // Whether each asking is expected to show message 104.
        bool message;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Case> cases;
    cases.push_back({"positive", IncBuilder().move(1, 0, 0, 0).record(4, wire(7.9f)), 7, false});
    cases.push_back({"negative", IncBuilder().record(4, wire(-7.9f)), -7, false});
    cases.push_back({"nan", IncBuilder().record(4, wire(nan)), INT_MIN, false});
    cases.push_back({"too large", IncBuilder().record(4, wire(3e9f)), INT_MIN, false});
    // 2147483520 is 2^31 - 128, the largest float that still fits int32_t; the next float up is
    // 2^31 itself. It pins the upper edge of the range check.
    cases.push_back({"largest", IncBuilder().record(4, wire(2147483520.0f)), 2147483520, false});
    cases.push_back({"first only", IncBuilder().record(4, wire(1.0f)).record(4, wire(2.0f)), 1, false});
    cases.push_back({"none", IncBuilder().move(1, 0, 0, 0), -1, false});
    // The first record 4 decides even when its size is wrong: the search does not go on to the
    // good record with 2.0, but answers -1 and shows the message.
    cases.push_back({"wrong size", IncBuilder().record(4, Payload().zeros(20)).record(4, wire(2.0f)), -1, true});
    cases.push_back({"cut off", IncBuilder().raw({4, 20, 1, 2, 3}), -1, true});
    // With only the type byte left there is no size to judge, so the answer is -1 without a
    // message, unlike the cut-off record above.
    cases.push_back({"size byte missing", IncBuilder().raw({4}), -1, false});
    for (Case& c : cases) {
        Scanner s(c.file);
        for (int ask = 0; ask < 2; ++ask) {
            EXPECT_EQ(nextWireValue(*s.ctx), c.want) << c.name;
            EXPECT_EQ(s.in->currentOffset(), kHeaderSize) << c.name;
        }
        // Every asking shows the message again.
        const std::vector<int> shown = c.message ? std::vector<int>{104, 104} : std::vector<int>{};
        EXPECT_EQ(s.messages.ids, shown) << c.name;
    }
    // The payload of 20 bytes is 10 words, which the message sets against the 20 words (40 bytes)
    // of a proper record 4. The move in front shows that the reported position is that of the bad
    // record and not of the query.
    Scanner s(IncBuilder().move(1, 0, 0, 0).record(4, Payload().zeros(20)));
    nextWireValue(*s.ctx);
    ASSERT_EQ(s.messages.details.size(), 1u);
    EXPECT_EQ(s.messages.details[0], "tietuetyyppi 4 (wire-EDM settings) kohdassa 108: koko 10 sanaa, odotettiin 20");
}

// Looks for the next record of exactly the type asked for, 60 or 61, and reads its first eight
// bytes as a double. A missing or cut-off record gives 0.0.
TEST(LookAhead, ThickValue) {
    const double half = 2.5;
    const uint64_t bits = std::bit_cast<uint64_t>(-1234.5678);
    Payload fourBytes;
    fourBytes.u32(static_cast<uint32_t>(bits));
    // The double whose low four bytes come from the record and whose high four are zero. Bytes
    // left over from an earlier read, here those of 7.0, would give another number.
    const double lowHalf = std::bit_cast<double>(bits & 0xFFFFFFFFu);

    IncBuilder file;
    file.fields(61, {7.0}).move(1, 0, 0, 0).fields(60, {half}).record(61, fourBytes);
    Scanner s(file);
    EXPECT_EQ(nextThickValue(*s.ctx, 60), half);
    EXPECT_EQ(nextThickValue(*s.ctx, 61), 7.0);
    EXPECT_EQ(s.in->currentOffset(), kHeaderSize);
    // A type byte, a size byte and one double make the ten bytes skipped here.
    s.in->seekTo(kHeaderSize + 10);  // behind the first 61
    EXPECT_EQ(nextThickValue(*s.ctx, 61), lowHalf);  // zero beyond a shorter record
    EXPECT_EQ(s.in->currentOffset(), kHeaderSize + 10);

    Scanner none(IncBuilder().fields(59, {1.0}).raw({60, 4, 0, 0}));
    EXPECT_EQ(nextThickValue(*none.ctx, 61), 0.0);
    EXPECT_EQ(nextThickValue(*none.ctx, 60), 0.0);  // cut off
    // Of a record with two doubles only the first is read, so 99.0 must not show.
    Scanner longer(IncBuilder().record(60, Payload().f64(-3.25).f64(99.0)));
    EXPECT_EQ(nextThickValue(*longer.ctx, 60), -3.25);
    Scanner empty(IncBuilder().record(60));
    EXPECT_EQ(nextThickValue(*empty.ctx, 60), 0.0);
}

// One buffer of 196 bytes serves records 8, 10 and 17. Each query copies what the record has, up
// to the buffer's size, so the steps below build on each other and must run in this order.
TEST(LookAhead, ToolDefinitionBuffer) {
    Payload mill = filledAs(8, 1).set("toolType", 3);
    Payload lathe = filled(176, 100);
    IncBuilder file;
    file.record(8, mill).record(10, lathe).record(7, Payload().zeros(18)).record(17, filled(240, 50));
    Scanner s(file);

    findNextToolDefinition(*s.ctx);
    EXPECT_TRUE(s.la().toolDefinitionFound);
    EXPECT_EQ(bytesOf(s.la().toolDefinition), mill.bytes);
    EXPECT_EQ(s.in->currentOffset(), kHeaderSize);

    // Record 10 replaces 176 bytes; the rest stays from the record 8.
    s.in->seekTo(kHeaderSize + 2 + 196);
    findNextToolDefinition(*s.ctx);
    EXPECT_TRUE(s.la().toolDefinitionFound);
    // Expected are the 176 lathe bytes followed by the last 20 bytes of the mill record, offsets
    // 176 to 195.
    std::vector<uint8_t> merged = lathe.bytes;
    merged.insert(merged.end(), mill.bytes.begin() + 176, mill.bytes.end());
    EXPECT_EQ(bytesOf(s.la().toolDefinition), merged);

    // A record 7 stops the scan without a definition; the buffer stays.
    s.in->seekTo(kHeaderSize + 2 + 196 + 2 + 176);
    findNextToolDefinition(*s.ctx);
    EXPECT_FALSE(s.la().toolDefinitionFound);
    EXPECT_EQ(bytesOf(s.la().toolDefinition), merged);

    // An oversized record fills the buffer and nothing beyond it.
    s.la().toolChange201.fill(0xEE);
    s.in->seekTo(kHeaderSize + 2 + 196 + 2 + 176 + 2 + 18);
    findNextToolDefinition(*s.ctx);
    EXPECT_TRUE(s.la().toolDefinitionFound);
    EXPECT_EQ(bytesOf(s.la().toolDefinition), std::vector<uint8_t>(filled(196, 50).bytes));
    EXPECT_EQ(bytesOf(s.la().toolChange201), std::vector<uint8_t>(36, 0xEE));
}

TEST(LookAhead, ToolDefinitionCutOffOrMissing) {
    // The three files end in a record 17 that promises 98 words but has three bytes, in no
    // definition at all, and in a bare type byte.
    for (const IncBuilder& file : {IncBuilder().move(1, 0, 0, 0).raw({17, 98, 1, 2, 3}),
                                   IncBuilder().move(1, 0, 0, 0), IncBuilder().raw({8})}) {
        Scanner s(file);
        // The flag starts as true and the buffer as 0x42, so the test can tell that a failed
        // search clears the flag itself and leaves the old bytes alone.
        s.la().toolDefinitionFound = true;
        s.la().toolDefinition.fill(0x42);
        findNextToolDefinition(*s.ctx);
        EXPECT_FALSE(s.la().toolDefinitionFound);
        EXPECT_EQ(bytesOf(s.la().toolDefinition), std::vector<uint8_t>(196, 0x42));
        EXPECT_EQ(s.in->currentOffset(), kHeaderSize);
    }
}

// Changes to the tool asked for are passed over, and the first change to another tool stops the
// scan. Here the tools are 3, 3, 3, 9, 5 in alternating records 199 and 201, so asking with 3 ends
// at 9.
TEST(LookAhead, ToolChangePassesSameTool) {
    IncBuilder file;
    file.record(199, change199(3, 1)).record(201, change201(3, 2)).record(199, change199(3, 3));
    file.record(201, change201(9, 4)).record(199, change199(5, 5));
    Scanner s(file);
    // A flag left over from an earlier query must be cleared, or preselectedToolNumber could take
    // its answer from the wrong buffer.
    s.la().toolChange199Found = true;
    findNextToolChange(*s.ctx, 3);
    EXPECT_TRUE(s.la().toolChange201Found);
    EXPECT_FALSE(s.la().toolChange199Found);
    EXPECT_EQ(bytesOf(s.la().toolChange201), change201(9, 4).bytes);
    EXPECT_EQ(bytesOf(s.la().toolChange199), change199(3, 3).bytes);  // the last one read
    EXPECT_EQ(preselectedToolNumber(s.la()), 9);
    EXPECT_EQ(s.in->currentOffset(), kHeaderSize);

    // From the same offset but with tool 9, the very first record already names another tool. An
    // answer remembered for tool 3 must not be given here.
    findNextToolChange(*s.ctx, 9);
    EXPECT_FALSE(s.la().toolChange201Found);
    EXPECT_TRUE(s.la().toolChange199Found);
    EXPECT_EQ(preselectedToolNumber(s.la()), 3);

    // Only the same tool ahead: nothing found, 0.
    s.in->seekTo(kHeaderSize + 2 + 196 + 2 + 36 + 2 + 196);
    // The scan starts at the 201 for tool 9, passes it and stops at the 199 for tool 5. Asking
    // again must give the same result although the buffers were filled by the first query.
    findNextToolChange(*s.ctx, 9);
    findNextToolChange(*s.ctx, 9);  // asked again
    EXPECT_TRUE(s.la().toolChange199Found);
    EXPECT_EQ(preselectedToolNumber(s.la()), 5);
    s.in->seekTo(kHeaderSize + 2 + 196 + 2 + 36 + 2 + 196 + 2 + 36);
    // The only change left is the one for tool 5. It is passed over, yet its bytes are still
    // copied, so the buffer changes even when both flags end up false.
    findNextToolChange(*s.ctx, 5);
    EXPECT_FALSE(s.la().toolChange201Found || s.la().toolChange199Found);
    EXPECT_EQ(preselectedToolNumber(s.la()), 0);
    EXPECT_EQ(bytesOf(s.la().toolChange199), change199(5, 5).bytes);
}

TEST(LookAhead, ToolChangeShortAndOversizedRecords) {
    // A record 201 of 4 bytes keeps the old tool number at offset 6: it
    // names the tool asked for, so the scan goes on to the 199.
    IncBuilder file;
    file.record(201, Payload().u16(0xAAAA).u16(0xBBBB)).record(199, change199(4, 7));
    Scanner s(file);
    s.la().toolChange201 = {};
    // The buffer was zeroed first, so setting the low byte makes the 16-bit number at offset 6
    // equal to 3.
    s.la().toolChange201[6] = 3;
    findNextToolChange(*s.ctx, 3);
    EXPECT_TRUE(s.la().toolChange199Found);
    EXPECT_EQ(s.la().toolChange201[0], 0xAA);
    EXPECT_EQ(s.la().toolChange201[2], 0xBB);
    EXPECT_EQ(s.la().toolChange201[6], 3);
    // With another old number the same record stops it.
    s.la().toolChange201[6] = 8;
    // Offset, tool and file are the same as before, but the answer changes from the 199 to the
    // 201. The number compared comes from the buffer after copying, so a remembered answer must
    // also depend on the bytes a short record leaves in place.
    findNextToolChange(*s.ctx, 3);
    EXPECT_TRUE(s.la().toolChange201Found);
    EXPECT_EQ(preselectedToolNumber(s.la()), 8);

    // Oversized: the buffer receives its first 196 bytes; the next record is found after it.
    Payload big = filledAs(199, 0, 300).set("toolNumber", 3);
    IncBuilder over;
    over.record(199, big).record(201, change201(6, 1));
    Scanner o(over);
    o.la().toolDefinition.fill(0x11);
    findNextToolChange(*o.ctx, 3);
    EXPECT_TRUE(o.la().toolChange201Found);
    EXPECT_EQ(bytesOf(o.la().toolChange199), std::vector<uint8_t>(big.bytes.begin(), big.bytes.begin() + 196));
    EXPECT_EQ(bytesOf(o.la().toolDefinition), std::vector<uint8_t>(196, 0x11));

    // Cut off: not found, the buffer as it was.
    IncBuilder cut;
    // The whole change to tool 3 is read first and then passed over. The cut-off one promises 196
    // bytes and has four, none of which may reach the buffer.
    cut.record(199, change199(3)).raw({199, 98, 1, 2, 3, 4});
    Scanner c(cut);
    findNextToolChange(*c.ctx, 3);
    EXPECT_FALSE(c.la().toolChange199Found || c.la().toolChange201Found);
    EXPECT_EQ(bytesOf(c.la().toolChange199), change199(3).bytes);
    EXPECT_EQ(c.in->currentOffset(), kHeaderSize);
}

// The answer combines the type in the next definition with the next tool change. Types 2 and 3 are
// turrets whatever the flags say, types 0 and 1 only when the lowest flag bit is set, and types 4
// and 5 not even then.
TEST(LookAhead, NextToolIsTurret) {
    struct Case {
        int32_t toolType;
        uint8_t flags;
        // Makes the change to tool 6 a record 201, for which 0 is expected even with a tool type
        // of 2.
        bool useShort;
        int32_t want;
    };
    const std::vector<Case> cases = {
        {2, 0, false, 1}, {3, 0, false, 1}, {0, 1, false, 1}, {1, 1, false, 1}, {1, 3, false, 1},
        {0, 0, false, 0}, {1, 2, false, 0}, {4, 1, false, 0}, {5, 1, false, 0}, {2, 0, true, 0},
    };
    for (const Case& k : cases) {
        Payload def = Payload::of(8).set("toolType", k.toolType);
        Payload change = change199(6).set("turretFlags", k.flags);
        IncBuilder file;
        // Both changes to tool -1 come before the one that counts, so they must be passed over for
        // the row's flags to decide.
        file.record(17, def).record(199, change199(-1)).record(201, change201(-1));
        if (k.useShort)
            file.record(201, change201(6));
        else
            file.record(199, change);
        Scanner s(file);
        EXPECT_EQ(nextToolIsTurret(*s.ctx), k.want) << k.toolType << " " << int(k.flags);
        EXPECT_EQ(s.in->currentOffset(), kHeaderSize);
    }
    // No definition ahead (a record 7 comes first): 0.
    Scanner s(IncBuilder().record(7, Payload().zeros(18)).record(17, Payload().zeros(196)).record(199, change199(1)));
    EXPECT_EQ(nextToolIsTurret(*s.ctx), 0);
}

// Writes the 214 texts up to the next record that begins another tool or operation. Other records,
// such as the 5 between the texts, do not end the scan.
TEST(LookAhead, TextsStopAtToolAndOperationRecords) {
    for (int stop : {7, 8, 9, 10, 17, 199, 201, 243}) {
        IncBuilder file;
        // The explicit length of 12 keeps the zero byte and the x behind it in the payload. The
        // written text must end at the zero byte.
        file.text(214, "PPRINT/ONE").record(5, Payload().zeros(6)).text(214, std::string("PPRINT/TWO\0x", 12));
        // Four bytes are too few for most of these types, but the type alone has to end the scan,
        // before PPRINT/NOT is reached.
        file.record(stop, Payload().zeros(4)).text(214, "PPRINT/NOT");
        Scanner s(file);
        writeTextsAfterToolChange(*s.ctx);
        EXPECT_EQ(s.output(), "PPRINT/ONE\r\nPPRINT/TWO\r\n") << stop;
        EXPECT_EQ(s.in->currentOffset(), kHeaderSize);
    }
}

// Walks all codes from -2 to 69, so that a neighbour of a listed code taken by mistake shows up,
// as would a code counted in both classes.
TEST(LookAhead, OperationCodeClasses) {
    for (int32_t c = -2; c < 70; ++c) {
        EXPECT_EQ(isDrillingOperation(c), c == 5 || c == 8 || c == 15 || c == 20 || c == 25) << c;
        EXPECT_EQ(isWireOperation(c), c == 26 || c == 28 || c == 34 || c == 39) << c;
    }
    EXPECT_FALSE(isDrillingOperation(INT_MIN));
}

// Random files of the record types the queries care about, with wrong sizes,
// "none read" types carrying a size, and cut-off ends.
IncBuilder randomFile(std::mt19937& rng, int records) {
    const std::vector<int> types = {4, 81, 83, 60, 61, 7, 8, 9, 10, 17, 199, 201, 214, 243, 1, 223, 80, 5, 213};
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    IncBuilder b;
    for (int i = 0; i < records; ++i) {
        const int type = types[static_cast<size_t>(pick(static_cast<int>(types.size())))];
        const RecordInfo& info = recordInfo(type);
        int words = info.rule == SizeRule::Fixed ? info.words : pick(12);
        // Types of which nothing is read mostly have size 0. One in eight gets 1 to 3 words, which
        // is what makes the loop and the scans disagree about where the next record starts.
        if (info.rule == SizeRule::NoneRead) words = pick(8) == 0 ? 1 + pick(3) : 0;
        // One record in ten, of whichever type, gets 0 to 129 words instead. This yields wrong
        // sizes for fixed types as well as records larger than the buffers.
        if (pick(10) == 0) words = pick(130);
        std::vector<uint8_t> p(static_cast<size_t>(words) * 2);
        // About three bytes in four are zero.
        for (uint8_t& x : p) x = static_cast<uint8_t>(pick(4) == 0 ? rng() : 0);
        // Writes the low n bytes of v in little-endian order and drops those beyond the payload. A
        // short record may thus carry part of a number or none, which leaves old buffer bytes to
        // decide.
        auto put = [&](size_t off, int32_t v, size_t n) {
            for (size_t k = 0; k < n && off + k < p.size(); ++k) p[off + k] = static_cast<uint8_t>(v >> (8 * k));
        };
        // So few tool numbers make changes to the same tool follow each other often, which
        // exercises the passing over. They also match the small numbers the queries ask with.
        const int32_t tool = pick(3) - 1;  // -1, 0, 1
        if (type == 199) put(60, tool, 4);
        if (type == 201) put(6, tool, 2);
        if (type == 4) put(24, std::bit_cast<int32_t>(static_cast<float>(pick(2000)) / 7.0f), 4);
        if (type == 8 || type == 10 || type == 17) put(0, pick(5), 4);
        if (type == 214) put(0, 'T', 1);
        b.recordWithSize(type, words, p);
    }
    // Half of the files end in a record that promises 40 words and has one byte.
    if (pick(2)) b.raw({static_cast<uint8_t>(types[static_cast<size_t>(pick(static_cast<int>(types.size())))]), 40, 1});
    return b;
}

// Asks queries of random kinds at the record boundaries the record loop
// visits, in order, once with remembered answers and once by plain scans, and
// compares the answers, the offsets, the buffers, the messages and the texts.
// The modes turn one layer of kept answers off, so that a fault in one
// cannot hide behind another; `sparseShift` spaces the kept answers' checkpoints
// closely, so that small files have many.
// With `path`, the file is written there and the remembered side reads it
// from there.
enum Mode { AllLayers, NoNextStops, NoFollowed, NoRuns, NoRecords, kModes };
void compareWithPlainScans(const IncBuilder& file, std::mt19937& rng, int queries, int maxSteps,
                           const std::string& name, Mode mode = AllLayers, const std::string& path = {},
                           int sparseShift = kSparseShift) {
    if (!path.empty()) test::writeFile(path, std::string(file.bytes.begin(), file.bytes.end()));
    Scanner fast(file, false, path), plain(file, true);
    fast.la().layers = {mode != NoNextStops, mode != NoFollowed, mode != NoRuns, mode != NoRecords, sparseShift};
    uint64_t at = kHeaderSize;
    for (int step = 0; at <= file.bytes.size() && step < maxSteps; ++step) {
        for (int q = 0; q < queries; ++q) {
            const int kind = static_cast<int>(rng() % 9);
            // Tool numbers of the random files, and of the crafted ones.
            const int32_t tool = static_cast<int32_t>(rng() % 3) + (rng() % 4 == 0 ? 20 : -1);
            const int thickType = rng() % 2 ? 60 : 61;
            for (Scanner* s : {&fast, &plain}) s->in->seekTo(at);
            auto ask = [&](Scanner& s) -> double {
                RunContext& c = *s.ctx;
                switch (kind) {
                case 0: return nextCycleType(c);
                case 1: return nextWireValue(c);
                case 2: return nextThickValue(c, thickType);
                case 3: findNextToolDefinition(c); return 0;
                case 4: findNextToolChange(c, tool); return preselectedToolNumber(s.la());
                case 5: return nextToolIsTurret(c);
                case 6: writeTextsAfterToolChange(c); return 0;
                case 7: {
                    s.modal.units = tool;
                    if (&s == &fast) {
                        readUnitsAhead(c);
                    } else {
                        std::string partName;
                        readPartInfo(*s.in, partName, s.modal.units);
                    }
                    return s.modal.units;
                }
                default: return nextCycleType(c) + nextWireValue(c);
                }
            };
            const double a = ask(fast), b = ask(plain);
            SCOPED_TRACE(name + " at " + std::to_string(at) + " kind " + std::to_string(kind));
            ASSERT_TRUE(a == b || (std::isnan(a) && std::isnan(b)));
            ASSERT_EQ(fast.in->currentOffset(), at);
            ASSERT_EQ(plain.in->currentOffset(), at);
            const LookAheadState& x = fast.la();
            const LookAheadState& y = plain.la();
            ASSERT_EQ(x.toolDefinitionFound, y.toolDefinitionFound);
            ASSERT_EQ(x.toolDefinition, y.toolDefinition);
            ASSERT_EQ(x.toolChange201Found, y.toolChange201Found);
            ASSERT_EQ(x.toolChange201, y.toolChange201);
            ASSERT_EQ(x.toolChange199Found, y.toolChange199Found);
            ASSERT_EQ(x.toolChange199, y.toolChange199);
            ASSERT_EQ(x.wireMalformed, y.wireMalformed);
            ASSERT_EQ(fast.messages.ids, plain.messages.ids);
            ASSERT_EQ(fast.messages.details, plain.messages.details);
        }
        if (at + 2 > file.bytes.size()) break;
        at += loopRecordBytes(file.bytes[at], file.bytes[at + 1]);
    }
    ASSERT_EQ(fast.output(), plain.output()) << name;
}

TEST(LookAhead, RememberedAnswersEqualPlainScans) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; ++round) {
        IncBuilder file = randomFile(rng, 1 + static_cast<int>(rng() % 60));
        compareWithPlainScans(file, rng, 3, 200, "round " + std::to_string(round), Mode(round % kModes), {},
                              round % 2 ? kMinSparseShift : kSparseShift);
    }
}

// Files where a "none read" record with a size stands before or behind each
// record that asks, so that the scans read the following records in a
// framing of their own (the scans take the next record's type and size for
// its payload and walk the zero bytes of that record's payload), with now and
// then a record in between that the scans of both framings find.
// In FarCycles the cycle the markers ask about comes at the end of the file.
enum Pattern { HiddenChanges, HiddenDefinitions, HiddenCycles, FarCycles, HiddenTexts, HiddenRuns, HiddenShortRuns };
IncBuilder framingsPartFile(Pattern pattern, int groups, std::mt19937& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    IncBuilder file;
    for (int g = 0; g < groups; ++g) {
        switch (pattern) {
        case HiddenChanges:
        case HiddenTexts:
            file.raw({130, 1}).record(199, Payload().zeros(196).putS32(60, pattern == HiddenTexts ? 20 : 20 + g % 40));
            break;
        case HiddenDefinitions:
            file.record(8, Payload().zeros(4).s32(20 + g % 150).zeros(188)).raw({130, 1});
            break;
        case HiddenCycles:
        case FarCycles:
            file.record(243, Payload().s32(5)).raw({130, 1}).record(1, Payload().zeros(12));
            break;
        case HiddenRuns:
        case HiddenShortRuns:
            // The scans read a record 201 for tool 20 in each payload, whole
            // or of 4 words (with its tool number, not filling the buffer).
            file.raw({130, 1}).record(199, Payload()
                                               .u8(201)
                                               .u8(pattern == HiddenRuns ? 18 : 4)
                                               .zeros(6)
                                               .s16(20)
                                               .zeros(186)
                                               .putS32(60, 20 + g % 3));
            break;
        }
        if (pick(60) != 0) continue;
        // A record seen in both framings.
        switch (pick(8)) {
        case 0: file.record(4, wire(static_cast<float>(pick(100)))); break;
        case 1: file.record(83, Payload().u16(static_cast<uint16_t>(pick(30))).zeros(70)); break;
        case 2: file.record(60 + pick(2), Payload().f64(pick(9) * 0.5)); break;
        case 3: file.record(17, Payload().s32(pick(4)).zeros(192)); break;
        case 4: file.record(199, change199(pick(3) - 1)); break;
        case 5: file.record(201, change201(static_cast<int16_t>(pick(3) - 1))); break;
        case 6: file.text(214, "PPRINT/T" + std::to_string(g)); break;
        default: file.record(243, Payload().s32(pick(40))); break;
        }
    }
    if (pattern == FarCycles) file.record(83, Payload().u16(81).zeros(70));
    return file;
}

TEST(LookAhead, RememberedAnswersEqualPlainScansWhereFramingsPart) {
    std::mt19937 rng(777);
    for (Pattern pattern :
         {HiddenChanges, HiddenDefinitions, HiddenCycles, FarCycles, HiddenTexts, HiddenRuns, HiddenShortRuns}) {
        const bool cycles = pattern == HiddenCycles || pattern == FarCycles;
        const IncBuilder file = framingsPartFile(pattern, cycles ? 3000 : 700, rng);
        for (Mode mode : {AllLayers, NoNextStops, NoFollowed, NoRuns, NoRecords})
            compareWithPlainScans(file, rng, 2, 1 << 30, "pattern " + std::to_string(pattern), mode, {},
                                  kMinSparseShift);
        compareWithPlainScans(file, rng, 2, 1 << 30, "pattern " + std::to_string(pattern));
    }
}

// Files of several input windows, read from a file, whose trunk walks cross
// the windows' edges: the same answers as plain scans in memory.
TEST(LookAhead, RememberedAnswersFromAFileEqualPlainScans) {
    test::TempDir dir;
    std::mt19937 rng(4242);
    const IncBuilder files[] = {randomFile(rng, 120000)};
    for (const IncBuilder& file : files) {
        ASSERT_GT(file.bytes.size(), size_t{2} << 20);
        compareWithPlainScans(file, rng, 2, 1 << 30, "file of " + std::to_string(file.bytes.size()), AllLayers,
                              dir.file("windows.inc"));
    }
}


// A run of tool changes to one tool, longer than the stops the trunk holds
// per kind, each carrying its tool number but not filling the buffer (the
// some near the start longer than the rest): queries from inside the run and behind
// it, with other bytes each time where the records passed write none (as an
// earlier scan leaves them), and a run that ends at a change of the other
// record type, which leaves those bytes as they were.
TEST(LookAhead, RememberedAnswersEqualPlainScansPastLongRunsOfToolChanges) {
    for (int end : {201, 199}) {
        IncBuilder file;
        for (int i = 0; i < 20000; ++i) {
            Payload p = Payload().u16(0).u16(0).u16(static_cast<uint16_t>(i)).s16(1);
            if (i >= 250 && i < 450 && i % 7 == 0) p.u16(static_cast<uint16_t>(i)).u16(0);  // 12 bytes
            file.record(201, p);
        }
        if (end == 201)
            file.record(201, change201(2));
        else
            file.record(199, change199(5));
        Scanner fast(file), plain(file, true);
        size_t record = 0;
        for (uint64_t at = kHeaderSize; at < file.bytes.size(); at += 2 + 2 * file.bytes[at + 1], ++record) {
            if (record >= 600 && record % 97 != 0) continue;
            for (Scanner* s : {&fast, &plain}) {
                for (size_t k = 8; k < s->la().toolChange201.size(); ++k)
                    s->la().toolChange201[k] = static_cast<uint8_t>(record + k);
                s->in->seekTo(at);
                findNextToolChange(*s->ctx, 1);
            }
            SCOPED_TRACE("end " + std::to_string(end) + " at record " + std::to_string(record));
            ASSERT_EQ(preselectedToolNumber(fast.la()), preselectedToolNumber(plain.la()));
            ASSERT_EQ(fast.la().toolChange201, plain.la().toolChange201);
            ASSERT_EQ(fast.la().toolChange199, plain.la().toolChange199);
            ASSERT_EQ(fast.in->currentOffset(), at);
        }
    }
}

}  // namespace
}  // namespace zeftran
