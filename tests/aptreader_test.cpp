// The APT reader: the "$" join, comments, fields, line ends, the toolpath
// model built from each statement form, errors with line numbers, and read-back
// of what the translator writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>

#include "Subprocess.h"
#include "toolpath/AptReader.h"
#include "toolpath/Toolpath.h"
#include "apt/AptWriter.h"
#include "apt/NumberFormat.h"

namespace zeftran::apt {
namespace {

// Feeds APT text to the reader and compares the statements, errors and toolpath it gives with
// values worked out by hand. The join tests go through readText and readAll, which run a
// StatementReader until it stops and copy out texts and first lines. The field tests use parseOne,
// and the model tests use load, which ends the given lines with CR LF and passes them to
// loadToolpath. The last test runs the built translator on the shipped examples and takes its
// output through both the reader and the model.
struct Read {
    std::vector<std::string> texts;  // joined statements
    std::vector<size_t> lines;       // first line of each
    std::vector<Statement> parsed;   // fields point into `keep`
    std::vector<std::string> keep;
    std::optional<ReadError> error;
};

// Hands out the text a few bytes at a time, so that lines straddle reads.
class DribbleSource : public ByteSource {
public:
    // Keeps a view, not a copy, so the text must outlive the source. The seed fixes the sequence
    // of read sizes, so a failing split comes back on the next run.
    explicit DribbleSource(std::string_view t, unsigned seed) : text_(t), rng_(seed) {}
    size_t read(char* buffer, size_t n) override {
        // The draw is 1 to 7 bytes, cut down to the buffer and to what is left: with 3 bytes left
        // and a draw of 5, k is 3. Since the draw is at least 1, a read into a non-empty buffer
        // gives 0 bytes just at the end of the text, which is how the end is told.
        size_t k = std::min({n, text_.size() - pos_, static_cast<size_t>(rng_() % 7 + 1)});
        std::copy_n(text_.data() + pos_, k, buffer);
        pos_ += k;
        return k;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
    std::mt19937 rng_;
};

// next() returns false both at the end of the text and on an error, so the loop alone cannot tell
// them apart; callers must look at `error`. What was read before an error stays in the result.
Read readAll(ByteSource& source) {
    Read r;
    StatementReader reader(source);
    Statement s;
    while (reader.next(s)) {
        // Copied into a string of its own, because the reader is local to this function and the
        // result is used after it is gone.
        r.texts.emplace_back(s.text);
        r.lines.push_back(s.line);
    }
    // The error is copied out for the same reason: it belongs to the reader, which ends with this
    // function.
    if (reader.error()) r.error = *reader.error();
    return r;
}

Read readText(std::string_view text) {
    MemorySource source(text);
    return readAll(source);
}

// Parses one statement; the returned views stay valid with `holder`.
Statement parseOne(const std::string& text, std::unique_ptr<MemorySource>& holder,
                   std::unique_ptr<StatementReader>& reader) {
    // The source is made before the reader that refers to it. A second call with the same pair
    // replaces both, so a Statement from an earlier call must not be used after it; the tests
    // check one statement fully before parsing the next.
    holder = std::make_unique<MemorySource>(text);
    reader = std::make_unique<StatementReader>(*holder);
    Statement s;
    // A failure here does not stop the test: the Statement is still returned, and the checks that
    // follow then report on it as well.
    EXPECT_TRUE(reader->next(s)) << text;
    return s;
}

// The last line gets its line end too. A text whose last line has none must be written out by
// hand, as the byte order mark test does.
std::string crlf(const std::vector<std::string>& lines) {
    std::string t;
    for (const auto& l : lines) t += l + "\r\n";
    return t;
}

std::string lf(const std::vector<std::string>& lines) {
    std::string t;
    for (const auto& l : lines) t += l + "\n";
    return t;
}

// ---------------------------------------------------------------------------
// Joining physical lines

TEST(AptReaderJoin, PhysicalLinesToStatements) {
    // Sized so that the mark falls in column 72: "PPRINT/" is 7 characters and cut71.substr(7) is
    // 64, which makes 71, and the "$" is the 72nd. The comment case does the same with 3 + 68. In
    // text statements this position, or a comma before it, is what tells a continuation mark from
    // a "$" that is part of the text.
    const std::string cut71(71, 'A');
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> statements;
        // Physical lines counted from 1, one entry for each statement. Continuation lines and
        // blank lines count: "A,$", "B,$", "C", "D" gives 1 and 4, and the blank-line case gives 2
        // and 4.
        std::vector<size_t> firstLines;
    };
    const std::vector<Case> cases = {
        {"plain", {"UNITS/MM", "RAPID"}, {"UNITS/MM", "RAPID"}, {1, 2}},
        {"comma cut",
         {"CIRCLE/1.500000,-2.500000,0.000000,0.0000000000,0.0000000000,$", "-1.0000000000,5.000000"},
         {"CIRCLE/1.500000,-2.500000,0.000000,0.0000000000,0.0000000000,-1.0000000000,5.000000"},
         {1}},
        {"cut inside a word adds nothing",
         {"PPRINT/" + cut71.substr(7) + "$", "BCD EFG"},
         {"PPRINT/" + cut71.substr(7) + "BCD EFG"},
         {1}},
        {"three lines", {"A,$", "B,$", "C", "D"}, {"A,B,C", "D"}, {1, 4}},
        {"line that is only the mark", {"GOTO/1,2,$", "$", "3"}, {"GOTO/1,2,3"}, {1}},
        {"trailing blank is no mark",
         {"$$ VELMARC INC to APT Translator $Revision: 161 $ ", "PARTNO/P"},
         {"$$ VELMARC INC to APT Translator $Revision: 161 $ ", "PARTNO/P"},
         {1, 2}},
        {"comment cut inside a word",
         {"$$ " + cut71.substr(3) + "$", "t here", "END"},
         {"$$ " + cut71.substr(3) + "t here", "END"},
         {1, 3}},
        {"comment cut after a comma", {"$$ a, b,$", "c", "END"}, {"$$ a, b,c", "END"}, {1, 3}},
        // In texts a "$" elsewhere is text: no statement is swallowed.
        {"comment ending in $", {"$$ costs in $", "END"}, {"$$ costs in $", "END"}, {1, 2}},
        {"text ending in $", {"PPRINT/TOTAL 5$", "GOTO/1,2,3"}, {"PPRINT/TOTAL 5$", "GOTO/1,2,3"}, {1, 2}},
        {"bare comment mark", {"$$", "END"}, {"$$", "END"}, {1, 2}},
        {"blank lines passed over", {"", "GOTO/1,2,3", "   ", "FINI"}, {"GOTO/1,2,3", "FINI"}, {2, 4}},
    };
    for (const Case& c : cases) {
        // Both line ends are tried because with CR LF the "$" is followed by a CR: a reader that
        // looked just at the byte before the LF would miss the mark and leave the lines unjoined.
        for (int form = 0; form < 2; ++form) {
            std::string text = form == 0 ? crlf(c.lines) : lf(c.lines);
            Read r = readText(text);
            SCOPED_TRACE(std::string(c.name) + (form == 0 ? " (CR LF)" : " (LF)"));
            // The message is streamed when the check fails, that is when an error is set, so
            // reading through the optional is valid there.
            EXPECT_FALSE(r.error) << r.error->message;
            EXPECT_EQ(r.texts, c.statements);
            EXPECT_EQ(r.lines, c.firstLines);
        }
    }
}

TEST(AptReaderJoin, LastLineWithoutLineEndAndByteOrderMark) {
    // The three bytes of the mark must not end up in the first major word. The escape ends by
    // itself before "UNITS", since U is no hexadecimal digit. The last line, "2,3", has no line
    // end and must still complete the GOTO begun before it.
    Read r = readText("\xEF\xBB\xBFUNITS/MM\r\nGOTO/1,$\r\n2,3");
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.texts, (std::vector<std::string>{"UNITS/MM", "GOTO/1,2,3"}));
}

TEST(AptReaderJoin, ReadsInPiecesAsWhole) {
    // Lines cut across reads of 1 to 7 bytes give the same statements.
    std::string text;
    // Each round adds four physical lines that make two statements, with CR LF and LF mixed in one
    // text. The PPRINT line has 7 + 64 characters before its "$", so the mark is in column 72 and
    // the tail is joined without a comma.
    for (int i = 0; i < 300; ++i) {
        text += "GOTO/" + std::to_string(i) + ".000000,2.000000,3.000000,$\r\n";
        text += "0.0000000000,0.0000000000,1.0000000000\r\n";
        text += "PPRINT/" + std::string(71 - 7, 'x') + "$\n" + "tail " + std::to_string(i) + "\n";
    }
    Read whole = readText(text);
    // Three seeds put the cuts at different places, among them inside a CR LF pair or between a
    // "$" and its line end, where a reader must carry its state over to the next read.
    for (unsigned seed : {1u, 2u, 3u}) {
        DribbleSource source(text, seed);
        Read pieces = readAll(source);
        EXPECT_FALSE(pieces.error);
        EXPECT_EQ(pieces.texts, whole.texts);
        EXPECT_EQ(pieces.lines, whole.lines);
    }
    // The loop above compares the reader with itself, so two equally wrong results would pass;
    // these numbers pin it down. 300 rounds give 600 statements, and the last one starts on the
    // third line of the last round: 4 * 299 + 3 = 1199.
    ASSERT_EQ(whole.texts.size(), 600u);
    EXPECT_EQ(whole.lines[599], 1199u);
}

// The translator's writer wraps; the reader joins back to the same text.
TEST(AptReaderJoin, ReadsBackWhatTheWriterWrites) {
    struct Case {
        const char* name;
        // Where there are several strings, they are the pieces of one statement as a caller hands
        // them over, with the "$" already at the end of the pieces that go on. The writer must
        // leave those marks usable and add its own just where a line is too long.
        std::vector<std::string> emitted;  // statements handed to the writer
        std::string joined;                // the one statement they read back as
    };
    // Longer than one line and without a comma to cut at, so the writer has to cut inside the text
    // and the reader has to join it without adding or losing a character.
    const std::string longText =
        "PPRINT/VELMARC TOOL DESCRIPTION THAT RUNS ON FAR BEYOND THE SEVENTY-TWO COLUMNS OF A "
        "LINE WITHOUT A COMMA ANYWHERE IN IT AT ALL";
    const std::string circle =
        "CIRCLE/40.000000,20.000000,-5.000000,0.0000000000,0.0000000000,1.0000000000,10.000000";
    const std::string cycle =
        "CYCLE/DEEP,FEDTO,-12.500000,MMPM,120.000000,DWELL,0.500000,INCR,2.000000,RAPTO,2.000000,"
        "RTRCTO,25.000000,PULBAC,98";
    const std::vector<Case> cases = {
        {"wrapped CIRCLE", {circle}, circle},
        {"five-axis GOTO pair",
         {"GOTO/1.000000,2.000000,3.000000,$", "0.0000000000,0.0000000000,1.0000000000"},
         "GOTO/1.000000,2.000000,3.000000,0.0000000000,0.0000000000,1.0000000000"},
        {"SRFVCT pair",
         {"SRFVCT/0.1000000000,0.2000000000,0.3000000000,$", "0.0000000000,0.0000000000,1.0000000000"},
         "SRFVCT/0.1000000000,0.2000000000,0.3000000000,0.0000000000,0.0000000000,1.0000000000"},
        {"MCS rows",
         {"MCS/$", "1.0000000000,0.0000000000,0.0000000000,$", "0.0000000000,1.0000000000,0.0000000000,$",
          "0.0000000000,0.0000000000,1.0000000000,$", "10.000000,20.000000,30.000000"},
         "MCS/1.0000000000,0.0000000000,0.0000000000,0.0000000000,1.0000000000,0.0000000000,"
         "0.0000000000,0.0000000000,1.0000000000,10.000000,20.000000,30.000000"},
        {"PPRINT cut mid-word", {longText}, longText},
        {"long CYCLE", {cycle}, cycle},
        {"GOTO pair at a precision that wraps",
         {"GOTO/123456.123456789012,234567.123456789012,345678.123456789012,$",
          "0.000000000000000000000,0.000000000000000000000,1.000000000000000000000"},
         "GOTO/123456.123456789012,234567.123456789012,345678.123456789012,"
         "0.000000000000000000000,0.000000000000000000000,1.000000000000000000000"},
    };
    for (const Case& c : cases) {
        StringSink sink;
        AptWriter writer(sink);
        // RAPID before and END after the statement show a join that goes too far: a mark misread
        // at the end would swallow END, and the list of three texts would no longer match.
        writer.emitStatement("RAPID");
        for (const std::string& e : c.emitted) writer.emitStatement(e);
        writer.emitStatement("END");
        writer.flush();
        SCOPED_TRACE(c.name);
        Read r = readText(sink.text);
        ASSERT_FALSE(r.error);
        EXPECT_EQ(r.texts, (std::vector<std::string>{"RAPID", c.joined, "END"})) << sink.text;
    }
}

// ---------------------------------------------------------------------------
// Major word and fields

TEST(AptReaderFields, MajorWordFieldsAndComments) {
    std::unique_ptr<MemorySource> src;
    std::unique_ptr<StatementReader> rd;

    Statement s = parseOne("LOADTL/3,LENGTH,100.000000,OSETNO,3\r\n", src, rd);
    EXPECT_EQ(s.major, "LOADTL");
    ASSERT_EQ(s.fields.size(), 5u);
    EXPECT_TRUE(s.fields[0].isNumber);
    EXPECT_EQ(s.fields[0].number, 3.0);
    EXPECT_FALSE(s.fields[1].isNumber);
    EXPECT_EQ(s.fields[1].text, "LENGTH");
    EXPECT_EQ(s.fields[2].number, 100.0);
    EXPECT_EQ(s.fields[3].text, "OSETNO");

    // A slash with nothing after it gives no fields at all, while a trailing comma gives an empty
    // one, as the GOTO further down shows. hasSlash keeps "RAPD1/" apart from a bare word such as
    // RAPID.
    s = parseOne("RAPD1/\n", src, rd);
    EXPECT_EQ(s.major, "RAPD1");
    EXPECT_TRUE(s.hasSlash);
    EXPECT_TRUE(s.fields.empty());

    s = parseOne("RAPID\n", src, rd);
    EXPECT_EQ(s.major, "RAPID");
    EXPECT_FALSE(s.hasSlash);

    // One statement for the loose forms: lower case, blanks around the slash and the commas, a
    // plus sign, an exponent, nan and inf. "1.2.3" is not a number and stays a word, and the two
    // commas at the end give two empty fields, 5 + 2 = 7 in all.
    s = parseOne("  goto / -0.000000 , +1.5e2 ,nan,-inf,1.2.3,, \n", src, rd);
    EXPECT_TRUE(s.majorIs("GOTO"));
    ASSERT_EQ(s.fields.size(), 7u);
    EXPECT_TRUE(s.fields[0].isNumber);
    // Tested by its sign bit because -0.0 compares equal to 0.0; a reader that dropped the minus
    // would pass an equality check.
    EXPECT_TRUE(std::signbit(s.fields[0].number));
    EXPECT_EQ(s.fields[1].number, 150.0);
    EXPECT_TRUE(std::isnan(s.fields[2].number));
    EXPECT_EQ(s.fields[3].number, -INFINITY);
    EXPECT_FALSE(s.fields[4].isNumber);
    EXPECT_EQ(s.fields[4].text, "1.2.3");
    EXPECT_FALSE(s.fields[5].isNumber);
    EXPECT_EQ(s.fields[5].text, "");
    EXPECT_EQ(s.fields[6].text, "");

    // After a motion statement "$$" starts a comment, which leaves the fields and keeps its
    // leading blank. In the PPRINT below the same two characters are part of the text.
    s = parseOne("GOTO/1,2,3 $$ to the corner\n", src, rd);
    EXPECT_EQ(s.fields.size(), 3u);
    EXPECT_EQ(s.comment, " to the corner");

    s = parseOne("$$ a comment, with commas\n", src, rd);
    EXPECT_TRUE(s.isComment);
    EXPECT_TRUE(s.fields.empty());

    // Text statements keep their text whole: commas and "$$" included.
    s = parseOne("PPRINT/Depth 5, then $$ more\n", src, rd);
    EXPECT_TRUE(s.isTextStatement());
    EXPECT_EQ(s.minor, "Depth 5, then $$ more");
    EXPECT_TRUE(s.fields.empty());

    s = parseOne("PARTNO POCKET 1\n", src, rd);
    EXPECT_TRUE(s.majorIs("PARTNO"));
    EXPECT_EQ(s.minor, "POCKET 1");
}

TEST(AptReaderFields, NumbersReadBackAsPrinted) {
    // Every value printed with "%.*lf" is read back to a value that prints the same.
    const double values[] = {0.0, -0.0, 1.0, -2.5, 0.1f, 1.0 / 3.0, 123456.789012345, -1e-7,
                             3.4028234663852886e38, 1e300, NAN, -NAN, INFINITY, -INFINITY};
    // Printed texts are compared, not doubles, because rounding loses digits and NaN is unequal to
    // itself. -1e-7 at precision 0 prints "-0", so it must come back as a negative zero to print
    // the same again. 1e300 at precision 30 is the long one: 301 digits, a point and 30 decimals,
    // 332 characters.
    for (double v : values)
        for (int precision : {0, 1, 6, 10, 17, 30}) {
            std::string text = formatFixed(v, precision);
            double back = 0.0;
            ASSERT_TRUE(parseNumber(text, back)) << text;
            EXPECT_EQ(formatFixed(back, precision), text);
        }
}

// ---------------------------------------------------------------------------
// Errors

TEST(AptReaderErrors, ReportTheLine) {
    struct Case {
        const char* name;
        std::string text;
        size_t line;
        const char* contains;
    };
    // The text with the NUL is built with an explicit length, because a string made from the bare
    // literal would end at the NUL and the case would test nothing.
    const std::vector<Case> cases = {
        {"NUL byte", std::string("UNITS/MM\nGOTO/1,2,3\nGO\0TO/1,2,3\n", 31), 3, "NUL"},
        {"mark on the last line", "UNITS/MM\nGOTO/1,2,$\n", 2, "continuation"},
        {"GOTO of 2 numbers", "UNITS/MM\r\nGOTO/1,2\r\n", 2, "3 or 6 numbers"},
        {"GOTO of 4 numbers over two lines", "RAPID\nGOTO/1,2,$\n3,4\n", 2, "not 4"},
        {"GOTO with a word", "GOTO/1,X,3\n", 1, "field 2 is not a number"},
        {"CIRCLE without its GOTO", "GOTO/0,0,0\nCIRCLE/0,0,0,0,0,1,5\nFEDRAT/MMPM,10\n", 3,
         "CIRCLE on line 2"},
        {"CIRCLE at the end", "GOTO/0,0,0\nCIRCLE/0,0,0,0,0,$\n1,5\n", 2, "file ends"},
        {"CIRCLE of 6 numbers", "CIRCLE/0,0,0,0,0,1\n", 1, "7 numbers"},
        {"SRFVCT of 3 numbers", "SRFVCT/0,0,1\n", 1, "6 numbers"},
        {"MCS of 11 numbers", "MCS/1,0,0,0,1,0,0,0,1,0,0\n", 1, "12 numbers"},
        {"LOADTL without a number", "LOADTL/LENGTH,10\n", 1, "tool number"},
        {"CUTTER without a diameter", "CUTTER/\n", 1, "diameter"},
        {"CYCLE without a word", "CYCLE/\n", 1, "cycle word"},
        {"UNITS without a word", "UNITS/25.4\n", 1, "MM or INCH"},
        {"line too long", std::string(StatementReader::kMaxStatement + 10, 'A') + "\n", 1, "longer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadError e;
        auto path = loadToolpath(c.text, e);
        // One bad statement refuses the whole file: no path comes back, even where the statements
        // before it were good.
        EXPECT_FALSE(path);
        EXPECT_EQ(e.line, c.line);
        // A fragment is looked for, so the rest of the message may be reworded without touching
        // the table.
        EXPECT_NE(e.message.find(c.contains), std::string::npos) << e.message;
    }
}

TEST(AptReaderErrors, MangledInputNeverCrashes) {
    // The starting text holds the forms that depend on what comes around them, such as CIRCLE with
    // its GOTO, a cycle with its holes and a cut CIRCLE line, so that small edits break those
    // links and not just single words.
    const std::string good = crlf({"UNITS/MM", "CUTTER/10.000000,0.500000", "LOADTL/3,LENGTH,1.0,OSETNO,3",
                                   "RAPID", "GOTO/0.000000,0.000000,5.000000", "FEDRAT/MMPM,250.000000",
                                   "GOTO/10.000000,0.000000,5.000000",
                                   "CIRCLE/10.000000,10.000000,5.000000,0.0000000000,0.0000000000,$",
                                   "1.0000000000,10.000000", "GOTO/20.000000,10.000000,5.000000",
                                   "CYCLE/DRILL,FEDTO,-1.0,MMPM,1.0", "GOTO/1,2,3,0,0,1", "CYCLE/OFF",
                                   "MCS/1,0,0,0,1,0,0,0,1,0,0,0", "END", "FINI"});
    // The NUL at the end is written out, and the literal adds another of its own. sizeof counts
    // both, so `sizeof alphabet - 1` leaves out the added one and keeps the written one among the
    // characters drawn.
    const char alphabet[] = "$,/.\r\n0123456789-GOTOCIRCLE \0";
    // A fixed seed, so a failure can be repeated. Changing the number or order of the draws below
    // changes all later texts.
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        std::string t = good;
        int edits = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < edits; ++k) {
            size_t at = rng() % t.size();
            switch (rng() % 3) {
            case 0: t.erase(at, 1 + rng() % 8); break;
            case 1: t = t.substr(0, at) + alphabet[rng() % (sizeof alphabet - 1)] + t.substr(at); break;
            default: t[at] = alphabet[rng() % (sizeof alphabet - 1)];
            }
            // The next edit takes a position modulo t.size(), which would divide by zero on an
            // empty text.
            if (t.empty()) t.push_back('$');
        }
        ReadError e;
        auto path = loadToolpath(t, e);
        // Some edits leave a valid file, so success is accepted too. What is required is that
        // loading returns and that a refusal names a line, counted from 1, and a reason.
        if (!path) {
            EXPECT_GE(e.line, 1u);
            EXPECT_FALSE(e.message.empty());
        }
    }
}

// ---------------------------------------------------------------------------
// Statement forms and the toolpath model

Toolpath load(const std::vector<std::string>& lines) {
    // On a refusal the check fails but an empty Toolpath is returned and the test goes on. Tests
    // must therefore check the number of segments with ASSERT_EQ before they index into them.
    ReadError e;
    auto p = loadToolpath(crlf(lines), e);
    EXPECT_TRUE(p) << "line " << e.line << ": " << e.message;
    return p ? *p : Toolpath{};
}

// Compares the distance between the points, not coordinate by coordinate, with the tolerance
// itself still accepted.
bool near(Vec3 a, Vec3 b, double tol = 1e-9) { return length(a - b) <= tol; }

TEST(ToolpathModel, MotionModes) {
    Toolpath p = load({"RAPID", "GOTO/0,0,50", "RAPID", "GOTO/10,10,5", "GOTO/10,10,-5",
                       "FEDRAT/MMPM,250", "GOTO/40,10,-5", "RAPD1/", "GOTO/40,10,50", "GOTO/0,0,50",
                       "RAPD0/", "GOTO/0,0,0", "RAPID", "FEDRAT/MMPM,100", "GOTO/1,0,0"});
    // The first GOTO only places the tool; RAPID holds for one GOTO; RAPD1/
    // until RAPD0/; a FEDRAT after RAPID makes the next move a feed.
    ASSERT_EQ(p.segments.size(), 7u);
    std::vector<bool> rapid;
    for (const Segment& s : p.segments) rapid.push_back(s.rapid);
    EXPECT_EQ(rapid, (std::vector<bool>{true, false, false, true, true, false, false}));
    EXPECT_TRUE(near(p.segments[0].start, {0, 0, 50}));
    EXPECT_TRUE(near(p.segments[0].end, {10, 10, 5}));
    EXPECT_EQ(p.segments[0].line, 4u);
    // One more than the segments: the first GOTO is counted as a statement though it draws
    // nothing. 3 rapids and 4 feeds make up the 7 segments.
    EXPECT_EQ(p.summary.gotos, 8u);
    EXPECT_EQ(p.summary.rapids, 3u);
    EXPECT_EQ(p.summary.feeds, 4u);
    EXPECT_TRUE(near(p.summary.bounds.min, {0, 0, -5}));
    EXPECT_TRUE(near(p.summary.bounds.max, {40, 10, 50}));
}

TEST(ToolpathModel, FiveAxisPointsAndSurfaceVectors) {
    Toolpath p = load({"MULTAX/ON", "GOTO/1.000000,2.000000,3.000000,$", "0.0000000000,0.0000000000,1.0000000000",
                       "SRFVCT/0.1,0.2,0.3,$", "0.0,0.6,0.8", "GOTO/4.000000,5.000000,6.000000,$",
                       "0.6000000000,0.0000000000,0.8000000000", "MULTAX/OFF", "GOTO/7,8,9"});
    ASSERT_EQ(p.segments.size(), 2u);
    const Segment& s = p.segments[0];
    EXPECT_TRUE(s.hasAxis);
    EXPECT_TRUE(near(s.axis, {0.6, 0, 0.8}));
    EXPECT_TRUE(s.hasSurface);
    EXPECT_TRUE(near(s.contact, {0.1, 0.2, 0.3}));
    EXPECT_TRUE(near(s.surface, {0, 0.6, 0.8}));
    EXPECT_EQ(s.line, 6u);
    EXPECT_FALSE(p.segments[1].hasAxis);
    EXPECT_FALSE(p.segments[1].hasSurface);
    // Two, because the GOTO that just places the tool also carries an axis, though it makes no
    // segment. MULTAX counts ON and OFF alike.
    EXPECT_EQ(p.summary.axisPoints, 2u);
    EXPECT_EQ(p.summary.surfaceVectors, 1u);
    EXPECT_EQ(p.summary.multax, 2u);
}

TEST(ToolpathModel, ArcDirectionFollowsTheAxis) {
    // From (10, 0) to (0, 10) about the origin: counter-clockwise about +Z is
    // a quarter turn through (7.07, 7.07); about -Z (the translator's record
    // 2) three quarters through (-7.07, -7.07).
    struct Case {
        const char* axis;
        double sweep;
        Vec3 midpoint;
    };
    // The point halfway along a quarter turn of radius 10: 10 / sqrt(2) is about 7.07 in X and in
    // Y. The longer way round passes the point opposite it.
    const double h = 10.0 / std::sqrt(2.0);
    const Case cases[] = {
        {"0.0000000000,0.0000000000,1.0000000000", std::numbers::pi / 2, {h, h, 0}},
        {"-0.0000000000,-0.0000000000,-1.0000000000", 3 * std::numbers::pi / 2, {-h, -h, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        Toolpath p = load({"GOTO/10.000000,0.000000,0.000000",
                           std::string("CIRCLE/0.000000,0.000000,0.000000,") + c.axis + ",10.000000",
                           "GOTO/0.000000,10.000000,0.000000"});
        ASSERT_EQ(p.segments.size(), 1u);
        const Segment& a = p.segments[0];
        ASSERT_EQ(a.type, SegmentType::Arc);
        EXPECT_NEAR(a.sweep, c.sweep, 1e-12);
        // arcPoint takes an angle in radians from the start of the arc, so half the sweep is the
        // midpoint and the full sweep must land on the GOTO's point.
        EXPECT_TRUE(near(a.arcPoint(a.sweep / 2), c.midpoint, 1e-9));
        EXPECT_TRUE(near(a.arcPoint(a.sweep), {0, 10, 0}, 1e-9));
        EXPECT_EQ(a.radius, 10.0);
        EXPECT_EQ(a.line, 3u);
        EXPECT_EQ(p.summary.arcs, 1u);
    }
    // The bulge of the three-quarter arc counts in the extents.
    Toolpath p = load({"GOTO/10,0,0", "CIRCLE/0,0,0,0,0,-1,10", "GOTO/0,10,0"});
    // The end points alone would give a lower corner of (0, 0). Turning about -Z from (10, 0), the
    // arc passes (0, -10) and (-10, 0) before it reaches (0, 10), which takes the corner to (-10,
    // -10).
    EXPECT_TRUE(near(p.summary.bounds.min, {-10, -10, 0}, 1e-9));
    EXPECT_TRUE(near(p.summary.bounds.max, {10, 10, 0}, 1e-9));
}

TEST(ToolpathModel, FullCircleHelixAndDegenerateCircles) {
    Toolpath p = load({"GOTO/5,0,0", "CIRCLE/0,0,0,0,0,1,5", "GOTO/5,0,0", "CIRCLE/0,0,0,0,0,1,5",
                       "GOTO/5,0,-2", "CIRCLE/0,0,0,0,0,0,5", "GOTO/0,5,0", "CIRCLE/0,5,0,0,0,1,5",
                       "GOTO/1,1,1"});
    ASSERT_EQ(p.segments.size(), 4u);
    // Start and end coincide, which could mean no turn or a whole one; it is taken as a whole
    // turn, 2 pi.
    EXPECT_NEAR(p.segments[0].sweep, 2 * std::numbers::pi, 1e-12);
    const Segment& helix = p.segments[1];
    EXPECT_NEAR(helix.sweep, 2 * std::numbers::pi, 1e-12);
    // The drop is spread evenly over the angle: after half of the turn the tool is across the
    // circle at X -5 and has come down 1 of the 2.
    EXPECT_TRUE(near(helix.arcPoint(std::numbers::pi), {-5, 0, -1}, 1e-9));
    // A zero axis and a start on the centre are drawn as lines, with a warning.
    EXPECT_EQ(p.segments[2].type, SegmentType::Line);
    EXPECT_EQ(p.segments[3].type, SegmentType::Line);
    ASSERT_EQ(p.summary.warnings.size(), 2u);
    // rfind with position 0 tests that the message begins with this text. The line named is that
    // of the CIRCLE, 6, not that of the GOTO after it.
    EXPECT_EQ(p.summary.warnings[0].rfind("line 6:", 0), 0u);
}

TEST(ToolpathModel, DrillingCycles) {
    Toolpath p = load({"CUTTER/6.000000", "LOADTL/5,LENGTH,90.0,OSETNO,5", "RAPID", "GOTO/0,0,20",
                       "CYCLE/DRILL,FEDTO,-10.000000,MMPM,100.000000,DWELL,0.000000,RAPTO,2.0$",
                       "00000,RTRCTO,10.000000,PULBAC,98", "GOTO/20,25,0", "GOTO/30,25,0",
                       "RAPID", "GOTO/30,50,10", "GOTO/40,50,0,0,0,1", "CYCLE/OFF",
                       "CYCLE/DEEP,FEDTO,-4.0,INCR,1.0", "GOTO/50,50,0", "CYCLE/OFF", "GOTO/0,0,20"});
    std::vector<SegmentType> types;
    std::vector<bool> rapid;
    for (const Segment& s : p.segments) {
        types.push_back(s.type);
        rapid.push_back(s.rapid);
    }
    using T = SegmentType;
    // A rapid line to each hole, then the hole; a RAPID GOTO within the cycle
    // only moves; after CYCLE/OFF a GOTO is a feed line again.
    EXPECT_EQ(types, (std::vector<T>{T::Line, T::Hole, T::Line, T::Hole, T::Line, T::Line, T::Hole,
                                     T::Line, T::Hole, T::Line}));
    EXPECT_EQ(rapid, (std::vector<bool>{true, false, true, false, true, true, false, true, false,
                                        false}));
    // Each hole: a rapid to the clearance point (RTRCTO) above it, down to the
    // rapid level (RAPTO), at feed to depth (FEDTO) and back.
    const Segment& h = p.segments[1];
    // The levels are measured from the hole's point at Z 0: RTRCTO 10 puts the clearance point at
    // Z 10, RAPTO 2 the top at Z 2 and FEDTO -10 the bottom at Z -10. The line before the hole
    // ends at the clearance point, not at the GOTO's own point.
    EXPECT_TRUE(near(p.segments[0].end, {20, 25, 10}));
    EXPECT_TRUE(near(h.start, {20, 25, 10}));
    EXPECT_TRUE(near(h.end, {20, 25, 10}));
    EXPECT_TRUE(near(h.point, {20, 25, 0}));
    EXPECT_TRUE(near(h.top, {20, 25, 2}));
    EXPECT_TRUE(near(h.bottom, {20, 25, -10}));
    EXPECT_EQ(h.cycleFeed, 100.0);
    EXPECT_TRUE(near(p.segments[2].start, {20, 25, 10}));  // travel at the clearance level
    EXPECT_TRUE(near(p.segments[2].end, {30, 25, 10}));
    // A cycle without levels: the hole starts and ends at its point.
    EXPECT_TRUE(near(p.segments[8].start, {50, 50, 0}));
    EXPECT_TRUE(near(p.segments[8].bottom, {50, 50, -4}));
    EXPECT_EQ(p.segments[8].increment, 1.0);
    EXPECT_EQ(h.fedto, -10.0);
    EXPECT_EQ(h.diameter, 6.0);
    EXPECT_EQ(h.line, 7u);
    ASSERT_EQ(p.summary.cycleWords, (std::vector<std::string>{"DRILL", "DEEP"}));
    // An index into summary.cycleWords, where 1 is DEEP. CYCLE/OFF adds neither a word nor a
    // cycle, which is why the count below is 2.
    EXPECT_EQ(p.segments[8].cycle, 1);
    EXPECT_EQ(p.segments[8].fedto, -4.0);
    EXPECT_EQ(p.summary.holes, 4u);
    EXPECT_EQ(p.summary.cycles, 2u);
    // Holes count in the extents to depth, with the circles of the 6 mm drill.
    EXPECT_TRUE(near(p.summary.bounds.min, {0, 0, -10}));
    // The hole at (50, 50) reaches out by the drill's radius, 50 + 3 = 53. The 20 in Z comes from
    // the first and last GOTO.
    EXPECT_TRUE(near(p.summary.bounds.max, {53, 53, 20}));
}

TEST(ToolpathModel, ToolsAndCutters) {
    // A CUTTER before a tool change belongs to the tool about to be loaded. CUTTER/6 must thus go
    // to turret tool 5 and leave tool 3 at 10, and loading tool 3 again with the same cutter must
    // find its old entry.
    Toolpath p = load({"GOTO/0,0,0", "GOTO/1,0,0", "CUTTER/10.000000,0.500000",
                       "LOADTL/3,LENGTH,100.000000,OSETNO,3", "GOTO/2,0,0", "CUTTER/6.000000",
                       "TURRET/5,5,90.000000,0.000000,FRONT", "GOTO/3,0,0",
                       "CUTTER/10.000000,0.500000", "LOADTL/3,LENGTH,100.000000,OSETNO,3",
                       "GOTO/4,0,0", "LOADTL/7", "CUTTER/2.0", "GOTO/5,0,0"});
    const auto& tools = p.summary.tools;
    ASSERT_EQ(tools.size(), 4u);
    EXPECT_EQ(tools[0].number, -1);  // motion before any tool change
    // NaN marks a diameter or corner radius that the file did not give, so it has to be tested
    // with isnan; a comparison with it would be false.
    EXPECT_TRUE(std::isnan(tools[0].diameter));
    EXPECT_EQ(tools[1].number, 3);
    EXPECT_EQ(tools[1].diameter, 10.0);
    EXPECT_EQ(tools[1].cornerRadius, 0.5);
    EXPECT_EQ(tools[1].feedSegments, 2u);  // loaded twice, one entry
    EXPECT_EQ(tools[2].number, 5);
    EXPECT_TRUE(tools[2].turret);
    EXPECT_EQ(tools[2].diameter, 6.0);
    EXPECT_TRUE(std::isnan(tools[2].cornerRadius));
    // A CUTTER right after the LOADTL of a new tool describes it.
    EXPECT_EQ(tools[3].number, 7);
    EXPECT_EQ(tools[3].diameter, 2.0);
    std::vector<int> used;
    // Indexes into summary.tools, not tool numbers: 1 comes back in the fourth place because tool
    // 3 is loaded a second time.
    for (const Segment& s : p.segments) used.push_back(s.tool);
    EXPECT_EQ(used, (std::vector<int>{0, 1, 2, 1, 3}));
    // Counts the changes, not the tools: tool 3 twice, turret tool 5 and tool 7.
    EXPECT_EQ(p.summary.toolChanges, 4u);
    EXPECT_EQ(p.summary.cutters, 4u);
}

TEST(ToolpathModel, UnitsFramesAndStatementsPassedOver) {
    Toolpath p = load({"$$ VELMARC INC to APT Translator $Revision: 161 $ ", "PARTNO/POCKET-1", "UNITS/MM",
                       "SPINDL/RPM,800,CCLW", "COOLNT/FLOOD", "SELECT/3", "PPRINT/Pocket roughing",
                       "MCS/$", "1.0,0.0,0.0,$", "0.0,1.0,0.0,$", "0.0,0.0,1.0,$", "10.0,20.0,30.0", "QUAD",
                       "THRDSQ/RIGHT,IN,START,1.0,1", "UNITS/INCH", "$$ done", "END", "FINI"});
    // The later UNITS wins, and unitsChanged records that the file did not keep to one unit.
    EXPECT_EQ(p.summary.units, "INCH");
    EXPECT_TRUE(p.summary.unitsChanged);
    EXPECT_EQ(p.summary.frames, 1u);
    ASSERT_EQ(p.summary.lastFrame.size(), 12u);
    // The first nine numbers are the rows of the matrix and the last three the origin, so index 9
    // is the origin's X.
    EXPECT_EQ(p.summary.lastFrame[9], 10.0);
    EXPECT_EQ(p.summary.quads, 1u);
    EXPECT_TRUE(p.summary.ended);
    EXPECT_TRUE(p.summary.finished);
    EXPECT_EQ(p.summary.comments, 2u);
    // The comments are counted apart, and the MCS spread over five lines is one statement: 14
    // statements read, less 2 comments, is 12.
    EXPECT_EQ(p.summary.statements, 12u);
    // A THRDSQ without its DIAMTR cannot be drawn: it is passed over by name.
    EXPECT_EQ(p.summary.passedOver, (std::map<std::string, size_t>{{"THRDSQ", 1}}));
    EXPECT_EQ(p.summary.informational,
              (std::map<std::string, size_t>{{"PARTNO", 1}, {"PPRINT", 1}, {"SELECT", 1}}));
    EXPECT_EQ(p.summary.spindleSpeeds, (std::vector<std::string>{"RPM 800 CCLW"}));
    EXPECT_EQ(p.summary.coolants, (std::vector<std::string>{"FLOOD"}));
    EXPECT_TRUE(p.segments.empty());
    EXPECT_TRUE(p.summary.bounds.empty());
}

TEST(ToolpathModel, FromAndGoDelta) {
    // FROM places the tool without a move; GODLTA moves by three offsets, or
    // by one along the last tool axis.
    Toolpath p = load({"FROM/0,0,100", "RAPID", "GODLTA/10,20,-50", "FEDRAT/200",
                       "GOTO/10,20,0,0.6,0,0.8", "GODLTA/5"});
    ASSERT_EQ(p.segments.size(), 3u);
    EXPECT_TRUE(near(p.segments[0].start, {0, 0, 100}));
    EXPECT_TRUE(near(p.segments[0].end, {10, 20, 50}));
    EXPECT_TRUE(p.segments[0].rapid);
    // The single offset 5 goes along the axis (0.6, 0, 0.8) of the GOTO before it: X 10 + 3 = 13
    // and Z 0 + 4 = 4.
    EXPECT_TRUE(near(p.segments[2].end, {13, 20, 4}));
    EXPECT_FALSE(p.segments[2].rapid);
    EXPECT_EQ(p.summary.froms, 1u);
    EXPECT_EQ(p.summary.deltas, 2u);
    // Z 100 comes from the FROM point, which counts in the extents though no move ends there.
    EXPECT_TRUE(near(p.summary.bounds.max, {13, 20, 100}));
}

TEST(ToolpathModel, FeedSpindleAndToolData) {
    // State is kept on each segment as it stood at its GOTO, so the order of these lines is what
    // is tested. The PPRINTs and the CUTTER come before LOADTL/3 and describe it; the first GOTO
    // places the tool, so segment 0 is the move after the feed is set.
    Toolpath p = load({"UNITS/MM", "PPRINT/VELMARC TOOL LIBRARY NUMBER 7", "PPRINT/DESCRIPTION: FLAT 10",
                       "CUTTER/10.000000,0.500000", "LOADTL/3,LENGTH,100.000000,OSETNO,4",
                       "SPINDL/RPM,800,CCLW", "GOTO/0,0,0", "FEDRAT/IPM,10.000000", "GOTO/1,0,0",
                       "FEDRAT/MMPR,0.2", "SPINDL/OFF", "GOTO/2,0,0", "LOADTL/5", "GOTO/3,0,0",
                       "TURRET/8,2,50.0,0.0,FRONT", "SPINDL/SMM,180,CLW,MAXRPM,3000", "GOTO/4,0,0"});
    ASSERT_EQ(p.segments.size(), 4u);
    // An inch feed in a millimetre file is converted; SPINDL/OFF and a tool
    // change stop the spindle.
    EXPECT_EQ(p.segments[0].state.feed, 254.0);
    EXPECT_FALSE(p.segments[0].state.feedPerRev);
    EXPECT_TRUE(p.segments[0].state.spindleOn);
    EXPECT_EQ(p.segments[0].state.rpm, 800.0);
    EXPECT_TRUE(p.segments[1].state.feedPerRev);
    EXPECT_FALSE(p.segments[1].state.spindleOn);
    EXPECT_FALSE(p.segments[2].state.spindleOn);
    EXPECT_EQ(p.segments[3].state.surfaceSpeed, 180.0);
    EXPECT_EQ(p.segments[3].state.maxRpm, 3000.0);
    const auto& tools = p.summary.tools;
    ASSERT_EQ(tools.size(), 3u);
    EXPECT_EQ(tools[0].description, "FLAT 10");
    EXPECT_EQ(tools[0].info.size(), 2u);
    EXPECT_EQ(tools[0].length, 100.0);
    // From the word OSETNO, here chosen different from the tool number 3 so that a mix-up of the
    // two would show. For the turret tool the offset is the second field and the length the third.
    EXPECT_EQ(tools[0].offset, 4);
    EXPECT_EQ(tools[0].cutter, "CUTTER/10.000000,0.500000");
    EXPECT_EQ(tools[0].spindleSpeeds, (std::vector<std::string>{"RPM 800 CCLW", "OFF"}));
    EXPECT_EQ(tools[2].offset, 2);
    EXPECT_EQ(tools[2].length, 50.0);
    EXPECT_EQ(tools[2].position, "FRONT");
    EXPECT_TRUE(p.summary.lathe);
}

TEST(ToolpathModel, Threads) {
    // Straight: crest at radius 20 from Z 2 over 27; the root 1.2 inside for
    // an outward thread. Tapered inward: radius 10 at the start, the angle's
    // sign turned.
    Toolpath p = load({"THRDSQ/RIGHT,OUT,START,2.000000,1,LENGTH,27.000000,DIAMTR,40.000000,$",
                       "37.599998,INCR,0.300000,0.100000,ATANGL,29.500000,PULBAC,1.000000,$",
                       "2.000000,PITCH,1.000000,REPEAT,4",
                       "THRDSQ/LEFT,IN,START,0.0,1,LENGTH,20.0,DIAMTR,0.0,2.4,TAPER,0.0,20.0,-2.862405,$",
                       "INCR,0.3,0.1,ATANGL,29.5,PULBAC,1.0,2.0,PITCH,0.125,REPEAT,4"});
    ASSERT_EQ(p.segments.size(), 2u);
    const Segment& a = p.segments[0];
    EXPECT_EQ(a.type, SegmentType::Thread);
    EXPECT_TRUE(near(a.start, {20, 0, 2}));
    EXPECT_TRUE(near(a.end, {20, 0, -25}));
    // The loose tolerance is for the root diameter as it is printed: (40 - 37.599998) / 2 is
    // 1.200001, not 1.2.
    EXPECT_NEAR(a.threadDepth, 1.2, 1e-5);
    EXPECT_FALSE(a.inward);
    EXPECT_EQ(a.pitch, 1.0);
    EXPECT_EQ(a.passes, 4 + 4);  // ceil(1.2 / 0.3) infeeds and REPEAT 4
    const Segment& b = p.segments[1];
    EXPECT_TRUE(b.inward);
    EXPECT_TRUE(near(b.start, {10, 0, 0}));
    EXPECT_NEAR(b.end.x, 11.0, 1e-6);  // 10 + 20·tan(2.862405°)
    EXPECT_NEAR(p.summary.bounds.min.x, 10.0, 1e-9);
    EXPECT_NEAR(p.summary.bounds.max.x, 20.0, 1e-9);
    EXPECT_NEAR(p.summary.bounds.min.z, -25.0, 1e-9);
    EXPECT_TRUE(p.summary.lathe);
}

// ---------------------------------------------------------------------------
// What the translator writes for the shipped examples reads back whole.

// Digits after the point in a printed number ("12.500" → 3).
int decimalsOf(std::string_view t) {
    size_t dot = t.find('.');
    // Words such as "nan" and "-inf" have no point either and give 0, which prints them unchanged.
    return dot == std::string_view::npos ? 0 : static_cast<int>(t.size() - dot - 1);
}

TEST(AptReaderRoundTrip, ShippedExamples) {
    namespace fs = std::filesystem;
    // Holds the APT files written and also serves as XDG_CONFIG_HOME, so that settings of the user
    // running the tests do not change the output.
    test::TempDir scratch;
    const fs::path dir = scratch.path;
    // Plain; five-axis in world coordinates with quadrant points and rapid
    // levels; long numbers that make the writer wrap GOTO pairs, with every
    // informational statement.
    const char* switchSets[] = {"", "-5 -W -X -N",
                                "-PRECISION 20 -VPRECISION 20 -OP -TOOLINFO -EVENT -DEBUG -TC -P -B -CVIEW"};
    int examples = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(ZEFTRAN_SOURCE_DIR) / "examples")) {
        if (entry.path().extension() != ".inc") continue;
        ++examples;
        for (const char* switches : switchSets) {
            fs::path apt = dir / (entry.path().stem().string() + ".apt");
            // Run through the shell, with the paths in quotes because they may hold blanks, and
            // with the switches outside the quotes so that they split into separate words.
            std::string cmd = "XDG_CONFIG_HOME='" + dir.string() + "' '" + ZEFTRAN_EXE + "' -I '" +
                              entry.path().string() + "' -O '" + apt.string() + "' " + switches +
                              " >/dev/null 2>&1";
            // Stops the test at once: without an output file from this run, the checks below would
            // read a missing file or the one left by the previous switch set.
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            std::ifstream f(apt, std::ios::binary);
            std::stringstream ss;
            ss << f.rdbuf();
            const std::string text = ss.str();
            SCOPED_TRACE(entry.path().filename().string() + " " + switches);

            // Every number reads back to the value that prints as it was printed.
            MemorySource source(text);
            StatementReader reader(source);
            Statement s;
            size_t gotos = 0;
            while (reader.next(s)) {
                if (s.majorIs("GOTO")) ++gotos;
                for (const Field& fld : s.fields) {
                    // Numbers with an exponent are left out, as formatFixed prints plain decimals
                    // and could not give the same text back.
                    if (fld.isNumber && fld.text.find_first_of("eE") == std::string_view::npos) {
                        EXPECT_EQ(formatFixed(fld.number, decimalsOf(fld.text)), fld.text)
                            << "line " << s.line;
                    }
                }
            }
            EXPECT_FALSE(reader.error());
            size_t gotoLines = 0;
            // Counts the GOTOs a second way, straight from the text, to catch statements swallowed
            // or split by a wrong join. The match must be at the start of a line, so that "GOTO/"
            // inside a comment or a PPRINT does not count.
            for (size_t at = 0; (at = text.find("GOTO/", at)) != std::string::npos; ++at)
                if (at == 0 || text[at - 1] == '\n') ++gotoLines;
            EXPECT_EQ(gotos, gotoLines);

            ReadError e;
            auto path = loadToolpath(text, e);
            ASSERT_TRUE(path) << "line " << e.line << ": " << e.message;
            EXPECT_EQ(path->summary.gotos, gotos);
            // A file cut short or a FINI joined to the line before would leave this false even if
            // the rest loads.
            EXPECT_TRUE(path->summary.finished);
        }
    }
    // Without this the test would pass without having checked a thing if the folder held no .inc
    // files.
    EXPECT_GE(examples, 1);
}

}  // namespace
}  // namespace zeftran::apt
