// The record loop: header check, preamble, framing by the catalogue,
// unrecognised records, failures with message 104, the part-name look-ahead.
#include <gtest/gtest.h>

#include <random>

#include "TestRun.h"
#include "inc/Records.h"
#include "inc/ScanCursor.h"
#include "statements/PartInfo.h"

namespace zeftran {
namespace {

using test::body;
using test::run;
using test::runBytes;

// The trailing space is part of the line and is compared exactly. The banner is the first of three
// opening lines, followed by PARTNO and UNITS, and a run that fails at a later record still leaves
// these lines behind.
const std::string kBanner = "$$ VELMARC INC to APT Translator $Revision: 161 $ ";

// With debugComments on, a skipped record leaves a "$$ Unrecognized" line, so tests can see how
// the loop framed the bytes instead of only that it finished.
TranslatorOptions debugOptions() {
    TranslatorOptions o;
    o.debugComments = 1;
    return o;
}

// In a 199 the units are a code, where 1 gives UNITS/MM and 0 gives UNITS/INCH. A 201 holds them
// as a bit in its flags.
Payload toolChange199(int32_t partNumber, bool metric) {
    return Payload::of(199).set("unitsCode", metric ? 1 : 0).set("partNumber", partNumber);
}

// The value 4 in flags selects millimetres. The number is a signed 16-bit field here, which is why
// a negative part number is tried with this record.
Payload toolChange201(int16_t partNumber, bool metric) {
    return Payload::of(201).set("partNumber", partNumber).set("flags", metric ? 4 : 0);
}

// With no name and no tool change to read, the preamble falls back to part number 0 and inches.
// Every output line ends in CR LF.
TEST(RecordLoop, HeaderOnlyFileTranslates) {
    auto r = run(IncBuilder());
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.text, kBanner + "\r\nPARTNO/0\r\nUNITS/INCH\r\nEND\r\nFINI\r\n");
    EXPECT_TRUE(r.messages.empty());
}

// The header is accepted only with 59111 first and 302 second, and with all 94 bytes present. A
// rejected header leaves no text, not even the banner, unlike a failure in a later record.
TEST(RecordLoop, BadHeadersFailWithAnEmptyFile) {
    IncBuilder swapped;
    swapped.header(302, 59111);
    IncBuilder wrongVersion;
    wrongVersion.header(59111, 301);
    IncBuilder shortHeader;
    shortHeader.bytes.resize(93);
    for (const IncBuilder* b : {&swapped, &wrongVersion, &shortHeader}) {
        auto r = run(*b);
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(r.text, "");
        EXPECT_EQ(r.messages, std::vector<int>{104});
    }
    // A file of no bytes fails like a short header.
    EXPECT_EQ(runBytes({}).result, -1);
}

// The size in the comment counts payload bytes, while the record's size byte counts two-byte
// words: 12 zero bytes are stored as 6 words and reported as Size 12. Type 244 is listed too,
// because only the look-ahead uses its text and the loop itself skips it.
TEST(RecordLoop, UnrecognisedRecordsAreSkippedWithAnOptionalComment) {
    IncBuilder b;
    b.record(5, Payload().zeros(12));
    for (int t : {229, 230, 249, 250, 255, 60, 61, 214, 244}) b.record(t, Payload().zeros(2));
    b.record(6);
    auto quiet = run(b);
    EXPECT_EQ(quiet.result, 0);
    EXPECT_TRUE(body(quiet).empty());

    auto r = run(b, debugOptions());
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(body(r), (std::vector<std::string>{
                           "$$ Unrecognized INC record #5, Size 12",
                           "$$ Unrecognized INC record #229, Size 2",
                           "$$ Unrecognized INC record #230, Size 2",
                           "$$ Unrecognized INC record #249, Size 2",
                           "$$ Unrecognized INC record #250, Size 2",
                           "$$ Unrecognized INC record #255, Size 2",
                           "$$ Unrecognized INC record #60, Size 2",
                           "$$ Unrecognized INC record #61, Size 2",
                           "$$ Unrecognized INC record #214, Size 2",
                           "$$ Unrecognized INC record #244, Size 2",
                           "$$ Unrecognized INC record #6, Size 0",
                       }));
}

// The reported offset is that of the record's type byte. The first record starts at 94, right
// after the header; a type 5 with 4 payload bytes takes 2 + 4 bytes, so the next one starts at
// 100.
TEST(RecordLoop, MalformedInputEndsTheRunWithMessage104) {
    struct Case {
        const char* what;
        IncBuilder file;
        std::string detail;
        std::string english;  // the tools' form of the same detail
    };
    std::vector<Case> cases;
    {
        IncBuilder b;
        b.record(5, Payload().zeros(4)).raw({7});
        cases.push_back({"type byte without size byte", b, "tietuetyyppi 7 (short mill tool definition) kohdassa 100: tietueen koko puuttuu",
                         "record type 7 (short mill tool definition) at offset 100: the size byte is missing"});
    }
    {
        IncBuilder b;
        // All 14 bytes of the 7 words are present, so the size alone is at fault and not a cut-off
        // payload.
        b.recordWithSize(1, 7, std::vector<uint8_t>(14, 0));
        cases.push_back({"wrong size for a fixed type", b, "tietuetyyppi 1 (feed move) kohdassa 94: koko 7 sanaa, odotettiin 6",
                         "record type 1 (feed move) at offset 94: size 7 words, expected 6"});
    }
    {
        IncBuilder b;
        b.recordWithSize(1, 6, std::vector<uint8_t>(5, 0));
        cases.push_back({"short payload", b, "tietuetyyppi 1 (feed move) kohdassa 94: tietue katkeaa: 5 tavua 12 tavusta",
                         "record type 1 (feed move) at offset 94: the record is cut off: 5 of 12 bytes"});
    }
    {
        IncBuilder b;
        b.recordWithSize(5, 3, std::vector<uint8_t>(2, 0));
        cases.push_back({"short unrecognised payload", b, "tietuetyyppi 5 (tuntematon) kohdassa 94: tietue katkeaa: 2 tavua 6 tavusta",
                         "record type 5 (unknown) at offset 94: the record is cut off: 2 of 6 bytes"});
    }
    {
        IncBuilder b;
        // A text record may have any size, but the bytes it announces must still be there: 10
        // words need 20 bytes and only 3 follow.
        b.recordWithSize(210, 10, std::vector<uint8_t>(3, 'a'));
        cases.push_back({"short text payload", b, "tietuetyyppi 210 (display text) kohdassa 94: tietue katkeaa: 3 tavua 20 tavusta",
                         "record type 210 (display text) at offset 94: the record is cut off: 3 of 20 bytes"});
    }
    for (const auto& c : cases) {
        auto r = run(c.file, debugOptions());
        EXPECT_EQ(r.result, -1) << c.what;
        EXPECT_EQ(r.messages, std::vector<int>{104}) << c.what;
        // The three opening lines are already written when the record fails, and the closing FINI
        // never follows.
        ASSERT_GE(r.lines.size(), 3u) << c.what;
        EXPECT_EQ(r.lines[0], kBanner) << c.what;
        EXPECT_NE(r.lines.back(), "FINI") << c.what;
        // This must stop the test before the error is dereferenced below.
        ASSERT_TRUE(r.error) << c.what;
        EXPECT_EQ(describeRecordError(*r.error), c.detail) << c.what;
        EXPECT_EQ(describeRecordError(*r.error, TextLanguage::English), c.english) << c.what;
    }
}

// These texts are built from fault values directly, without a file. A wrong size carries what was
// expected, since the thread's start point and its end marker accept different sizes.
TEST(RecordLoop, EveryFaultHasItsTextInBothLanguages) {
    using K = RecordFault::Kind;
    using E = RecordFault::Expected;
    struct Case {
        RecordFault fault;
        const char* translator;
        const char* english;
    };
    const Case cases[] = {
        {{K::HeaderShort}, "otsikko on lyhyempi kuin 94 tavua", "the header is shorter than 94 bytes"},
        {{K::HeaderMark}, "otsikon tunniste tai versio on väärä", "the header's mark or version is wrong"},
        {{K::ThreadStartMissing}, "tiedosto loppuu ennen kierteen alkupistettä",
         "the file ends before the thread's start point"},
        {{K::ThreadEndMissing}, "tiedosto loppuu ennen kierteen päätemerkkiä",
         "the file ends before the thread's end marker"},
        {wrongSize(3, E::ThreadStart), "koko 3 sanaa, odotettiin 6 (kierteen alkupiste)",
         "size 3 words, expected 6 (the thread's start point)"},
        {wrongSize(4, E::ThreadEnd), "koko 4 sanaa, odotettiin 0 tai 6", "size 4 words, expected 0 or 6"},
        {{K::UnknownOrientation, E::Words, -7}, "tuntematon suuntauskoodi -7", "unknown orientation code -7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describeRecordFault(c.fault), c.translator);
        EXPECT_EQ(describeRecordFault(c.fault, TextLanguage::English), c.english);
    }
    // Type -1 stands for the header: the text then starts with "header:" and leaves out the offset
    // 94.
    EXPECT_EQ(describeRecordError({94, -1, {K::HeaderShort}}, TextLanguage::English),
              "header: the header is shorter than 94 bytes");
}

TEST(RecordLoop, NoneReadTypesTakeNoPayload) {
    // A 130 with size 1 makes its two "payload" bytes the next type and size.
    IncBuilder b;
    // The bytes after the header are 130, 1, 5, 0. Skipping one word for the 130 would swallow the
    // 5 and 0, and only STOP would remain in the body.
    b.recordWithSize(130, 1, {}).raw({5, 0});
    auto r = run(b, debugOptions());
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(body(r), (std::vector<std::string>{"STOP", "$$ Unrecognized INC record #5, Size 0"}));
}

TEST(RecordLoop, TextTypesAcceptAnySizeIncludingZero) {
    IncBuilder b;
    // 255 words is the most a size byte can hold, which makes 510 payload bytes.
    b.record(210).record(211).record(213).recordWithSize(211, 255, std::vector<uint8_t>(510, 'x'));
    EXPECT_EQ(run(b).result, 0);
}

// Debug comments are on, yet the body stays empty: a 245 is a known record and gets no
// "Unrecognized" line. The sizes tried are 5 and 64 words.
TEST(RecordLoop, RoughingDataIsSkippedWhateverItsSizeWhenNotTranslated) {
    IncBuilder b;
    b.record(245, Payload().zeros(10)).record(245, Payload().zeros(128));
    auto r = run(b, debugOptions());
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(body(r).empty());
}

TEST(RecordLoop, EverySizeOfTheCatalogueIsEnforced) {
    for (int type = 0; type < 256; ++type) {
        const RecordInfo& info = recordInfo(type);
        if (info.rule != SizeRule::Fixed) continue;
        IncBuilder b;
        // One word too many, with the payload supplied in full, so the run can fail only on the
        // size and not because the file ends early.
        b.recordWithSize(type, info.words + 1, std::vector<uint8_t>(2u * (info.words + 1u), 0));
        auto r = run(b);
        EXPECT_EQ(r.result, -1) << type;
        ASSERT_TRUE(r.error) << type;
        EXPECT_EQ(r.error->type, type);
    }
}

// Only the PARTNO and UNITS lines are compared, not the result, because some of these files break
// off inside a record. The preamble is written before the loop reaches that point.
TEST(PartInfo, NameNumberAndUnitsFromBeforeTheFirstToolChange) {
    struct Case {
        const char* what;
        IncBuilder file;
        std::string partno;
        std::string units;
    };
    std::vector<Case> cases;
    {
        IncBuilder b;
        // The look-ahead stops at the first tool change and keeps the last name seen before it, so
        // PART-7 replaces FIRST and the number 42 goes unused.
        b.text(244, "FIRST").text(244, "PART-7").record(199, toolChange199(42, true));
        cases.push_back({"last name before the change wins over its number", b, "PARTNO/PART-7", "UNITS/MM"});
    }
    {
        IncBuilder b;
        b.record(199, toolChange199(42, false)).text(244, "LATE");
        cases.push_back({"a name after the tool change is not used", b, "PARTNO/42", "UNITS/INCH"});
    }
    {
        IncBuilder b;
        // The empty 244 clears FIRST instead of leaving it in place, so the number is used.
        b.text(244, "FIRST").record(244).record(201, toolChange201(-5, true));
        cases.push_back({"an empty last name gives the number", b, "PARTNO/-5", "UNITS/MM"});
    }
    {
        IncBuilder b;
        b.record(201, toolChange201(7, false)).record(199, toolChange199(9, true));
        cases.push_back({"units of the first tool change", b, "PARTNO/7", "UNITS/INCH"});
    }
    {
        IncBuilder b;
        b.text(244, "NOCHANGE");
        cases.push_back({"no tool change at all", b, "PARTNO/NOCHANGE", "UNITS/INCH"});
    }
    {
        IncBuilder b;
        // The record announces 20 bytes and has 4, so it must not replace the name already found.
        b.text(244, "KEEP").recordWithSize(244, 10, std::vector<uint8_t>(4, 'X'));
        cases.push_back({"a name cut off by the end of the file is not used", b, "PARTNO/KEEP", "UNITS/INCH"});
    }
    {
        IncBuilder b;
        // The payload is filled with ones to make a wrongly read units code visible: the units
        // must stay inches although 50 of the 196 bytes are there.
        b.text(244, "KEEP").recordWithSize(199, 98, std::vector<uint8_t>(50, 1));
        cases.push_back({"a cut-off tool change changes nothing", b, "PARTNO/KEEP", "UNITS/INCH"});
    }
    {
        IncBuilder b;
        // The 4 bytes give the number 1, low byte first. The flags read as zero, hence inches.
        b.recordWithSize(201, 2, {1, 0, 0, 0});
        cases.push_back({"a short 201 reads zeros beyond its payload", b, "PARTNO/1", "UNITS/INCH"});
    }
    {
        IncBuilder b;
        b.recordWithSize(244, 3, {'A', 'B', 0, 'C', 'D', 'E'});
        cases.push_back({"the name ends at its zero byte", b, "PARTNO/AB", "UNITS/INCH"});
    }
    for (const auto& c : cases) {
        auto r = run(c.file);
        ASSERT_GE(r.lines.size(), 3u) << c.what;
        EXPECT_EQ(r.lines[1], c.partno) << c.what;
        EXPECT_EQ(r.lines[2], c.units) << c.what;
    }
}

TEST(PartInfo, LeavesTheStreamWhereItWas) {
    IncBuilder b;
    b.record(5).text(244, "NAME").record(199, toolChange199(1, false)).record(6);
    auto in = IncStream::fromMemory(b.bytes);
    in->seekTo(94);
    std::string name;
    // Neither inches (0) nor millimetres (1), so the 0 expected below proves that the tool change
    // set it.
    int32_t units = 3;
    EXPECT_EQ(readPartInfo(*in, name, units), 1);
    EXPECT_EQ(in->currentOffset(), 94u);
    EXPECT_EQ(name, "NAME");
    EXPECT_EQ(units, 0);

    EXPECT_EQ(peekRecordType(*in), 5);
    EXPECT_EQ(in->currentOffset(), 94u);
    in->seekTo(b.bytes.size());
    // At the end of the file there is no type byte to return, so the peek gives -1, which no
    // record type can equal.
    EXPECT_EQ(peekRecordType(*in), -1);
}

// readUnitsAhead may reuse what it learned at an earlier record, while readPartInfo scans afresh
// each time. Both must agree at every boundary. The fixed seed makes a failing round repeatable.
TEST(PartInfo, RememberedUnitsEqualThePlainScan) {
    std::mt19937 rng(7);
    const int types[] = {199, 201, 244, 7, 8, 1, 130, 5};
    for (int round = 0; round < 300; ++round) {
        IncBuilder b;
        const int records = 1 + static_cast<int>(rng() % 40);
        for (int i = 0; i < records; ++i) {
            const int type = types[rng() % 8];
            const RecordInfo& info = recordInfo(type);
            int words = info.rule == SizeRule::Fixed ? info.words : static_cast<int>(rng() % 6);
            // A type that takes no payload sometimes gets size 1 and two bytes behind it. The loop
            // reads those bytes as the next type and size, so both scans must follow the same
            // shifted framing.
            if (info.rule == SizeRule::NoneRead) words = rng() % 6 == 0 ? 1 : 0;
            std::vector<uint8_t> p(static_cast<size_t>(words) * 2);
            // About two thirds of the bytes are zero, so empty names and clear flags turn up often
            // beside random values.
            for (uint8_t& x : p) x = rng() % 3 == 0 ? static_cast<uint8_t>(rng()) : 0;
            b.recordWithSize(type, words, p);
        }
        if (rng() % 2) b.raw({199, 98, 1});  // cut off by the end of the file
        // One context serves the whole round, so anything remembered at one boundary is carried to
        // the next. A fresh one per question would leave the reuse untested.
        test::Harness h(b);
        auto& in = h.in;
        ModalState& modal = h.modal;
        RunContext& ctx = *h.ctx;
        // Ask at every record boundary the record loop visits, in order.
        uint64_t at = kHeaderSize;
        while (at < b.bytes.size()) {
            // With no complete tool change ahead the units must keep their old value. Trying both
            // 0 and 1 tells "left alone" from "set to the same value by chance".
            for (int32_t before : {0, 1}) {
                in->seekTo(at);
                modal.units = before;
                readUnitsAhead(ctx);
                ASSERT_EQ(in->currentOffset(), at);
                std::string name;
                int32_t plainUnits = before;
                readPartInfo(*in, name, plainUnits);
                ASSERT_EQ(modal.units, plainUnits) << "round " << round << " at " << at;
            }
            // A lone type byte at the end has no size byte after it, and reading one would run
            // past the vector.
            if (at + 2 > b.bytes.size()) break;
            // The step has to be the loop's own record length, not the written one, since a type
            // without payload advances past its type and size only.
            at += loopRecordBytes(b.bytes[at], b.bytes[at + 1]);
        }
    }
}

// The caller's state is passed in and changed by the run. The matrix starts with a shifted origin
// and must come back as the identity, while the feed rate must survive untouched.
TEST(RecordLoop, ResetsTheFrameAndKeepsOtherModalState) {
    ModalState modal;
    modal.mcsMatrix.m[3] = {1.0, 2.0, 3.0};
    modal.feedRate = 7.0f;
    auto r = run(IncBuilder(), {}, &modal);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(modal.mcsMatrix.m, McsMatrix::identity().m);
    EXPECT_EQ(modal.feedRate, 7.0f);
}

}  // namespace
}  // namespace zeftran
