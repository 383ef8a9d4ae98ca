// The APT writer: 72-column wrapping with "$", CR LF line ends, raw writes.
#include <gtest/gtest.h>

#include <string>

#include "apt/AptWriter.h"

namespace zeftran {
namespace {

// Collects the whole output of one statement. The writer holds its output back in a buffer, so the
// sink's text is complete only after flush().
std::string written(const std::string& statement) {
    StringSink sink;
    AptWriter w(sink);
    w.emitStatement(statement);
    w.flush();
    return sink.text;
}

// The same through the form for statements that hold no line feed.
std::string writtenWithoutBreaks(const std::string& statement) {
    // The text goes in through appendText() here, and the statement must hold no line feed. For
    // such statements this path has to give the same bytes as emitStatement().
    StringSink sink;
    AptWriter w(sink);
    w.appendText(statement);
    w.writeStatementWithoutBreaks();
    w.flush();
    return sink.text;
}

// A statement of up to 72 characters stays on one line. A longer one is cut after the last comma
// among its first 71 characters, or after character 71 if there is none, which leaves column 72
// for the "$". The rest is then cut by the same rule until it fits. For example, 70 x's and ",yy"
// make 73 characters: the comma at index 70 ends the first line, and "yy" follows.
TEST(AptWriter, WrapsAtSeventyTwoColumns) {
    const std::string a71(71, 'A'), b80(80, 'B');
    struct Case {
        const char* what;
        std::string statement;
        std::string expected;
    } cases[] = {
        {"empty statement is one empty line", "", "\r\n"},
        {"72 characters stay whole", std::string(72, 'x'), std::string(72, 'x') + "\r\n"},
        {"73 characters with a comma at index 70",
         std::string(70, 'x') + ",yy", std::string(70, 'x') + ",$\r\nyy\r\n"},
        {"no comma in the first 71: cut after 71",
         std::string(80, 'x'), std::string(71, 'x') + "$\r\n" + std::string(9, 'x') + "\r\n"},
        {"comma beyond index 70 only", a71 + ",B", a71 + "$\r\n,B\r\n"},
        {"comma at index 0 of the rest gives a line of \",$\"", a71 + "," + b80,
         a71 + "$\r\n,$\r\n" + std::string(71, 'B') + "$\r\n" + std::string(9, 'B') + "\r\n"},
        {"last comma wins", "GOTO/" + std::string(30, '1') + "," + std::string(30, '2') + "," +
                                std::string(20, '3'),
         "GOTO/" + std::string(30, '1') + "," + std::string(30, '2') + ",$\r\n" +
             std::string(20, '3') + "\r\n"},
        {"a line feed counts as a character", std::string(71, 'x') + "\nz",
         std::string(71, 'x') + "$\r\n\r\nz\r\n"},
        {"line feeds in a wrapped statement, on both sides of the cut",
         "ab\ncd," + std::string(60, 'x') + "," + std::string(20, 'y') + "\n\nz",
         "ab\r\ncd," + std::string(60, 'x') + ",$\r\n" + std::string(20, 'y') + "\r\n\r\nz\r\n"},
        {"many lines", std::string(300, 'q'),
         std::string(71, 'q') + "$\r\n" + std::string(71, 'q') + "$\r\n" + std::string(71, 'q') +
             "$\r\n" + std::string(71, 'q') + "$\r\n" + std::string(16, 'q') + "\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(written(c.statement), c.expected) << c.what;
        // Rows holding a line feed break the precondition of the second form, so they go through
        // emitStatement() alone.
        if (c.statement.find('\n') == std::string::npos) {
            EXPECT_EQ(writtenWithoutBreaks(c.statement), c.expected) << c.what;
        }
    }
}

// The positions include both ends: a feed at index 0 gives an empty first line, and one at index
// 19 an empty last line.
TEST(AptWriter, LineFeedsAnywhereInAShortStatementBecomeCrLf) {
    for (size_t at = 0; at < 20; ++at) {
        std::string statement(20, 'x');
        statement[at] = '\n';
        std::string expected = statement.substr(0, at) + "\r\n" + statement.substr(at + 1) + "\r\n";
        EXPECT_EQ(written(statement), expected) << at;
    }
}

// The fifth comma is at index 60 and the sixth at index 74, past the last usable index 70, so the
// first line takes 61 characters.
TEST(AptWriter, CircleStatementSplitsAfterTheFifthValue) {
    const std::string circle =
        "CIRCLE/1.500000,-2.500000,0.000000,0.0000000000,0.0000000000,-1.0000000000,5.000000";
    ASSERT_EQ(circle.size(), 83u);
    EXPECT_EQ(written(circle),
              "CIRCLE/1.500000,-2.500000,0.000000,0.0000000000,0.0000000000,$\r\n"
              "-1.0000000000,5.000000\r\n");
}

// The pieces join to 85 characters before any wrapping. The cut falls at index 15, inside the
// second piece, so the borders between pieces play no part.
TEST(AptWriter, PiecesAreWrappedAsOneStatement) {
    StringSink sink;
    AptWriter w(sink);
    w.appendText("LOADTL/3");
    w.appendText(",LENGTH," + std::string(60, '9'));
    w.appendText(",OSETNO,3");
    w.writeStatement();
    w.flush();
    EXPECT_EQ(sink.text, "LOADTL/3,LENGTH,$\r\n" + std::string(60, '9') + ",OSETNO,3\r\n");
}

// Raw text overtakes the statement still being gathered, and gets CR LF for its line feeds but no
// line end of its own.
TEST(AptWriter, RawTextIsNotWrappedAndKeepsThePendingStatement) {
    StringSink sink;
    AptWriter w(sink);
    w.appendText("PENDING");
    w.writeRaw(std::string(100, 'r') + "\nOPERTN/1\n");
    w.writeStatement();
    w.flush();
    EXPECT_EQ(sink.text, std::string(100, 'r') + "\r\nOPERTN/1\r\nPENDING\r\n");
}

// The deferred text keeps bare line feeds, not CR LF.
TEST(AptWriter, DeferStatementAppendsALineBreak) {
    std::string deferred = "A\n";
    deferStatement(deferred, "DISPLY/NEXT");
    EXPECT_EQ(deferred, "A\nDISPLY/NEXT\n");
}

TEST(AptWriter, LargeOutputReachesTheSinkInBlocks) {
    struct CountingSink : OutputSink {
        void write(const char* d, size_t n) override {
            ++writes;
            text.append(d, n);
        }
        int writes = 0;
        std::string text;
    } sink;
    AptWriter w(sink);
    for (int i = 0; i < 100000; ++i) w.emitStatement("GOTO/1.000000,2.000000,3.000000");
    w.flush();
    // 31 characters and CR LF make 33 bytes per statement.
    EXPECT_EQ(sink.text.size(), 100000u * 33u);
    EXPECT_LT(sink.writes, 10);
}

TEST(AptWriter, LongStatementWrappedWhereTheBufferMustGrow) {
    // Output up to just below the block size, then a statement that cannot
    // be wrapped within the room that is left.
    StringSink sink;
    AptWriter w(sink);
    const std::string line(70, 'x');
    std::string expected;
    // 14563 lines of 72 bytes make 1048536 bytes, 40 short of 1 MiB.
    for (int i = 0; i < 14563; ++i) {
        w.emitStatement(line);
        expected += line + "\r\n";
    }
    std::string pairs;
    for (int i = 0; i < 2050; ++i) pairs += "a,";  // fits the room left; its wrapped lines do not
    w.appendText(pairs);
    w.writeStatementWithoutBreaks();
    w.flush();
    // Commas sit at odd indexes, so the last usable one is at index 69 and each full line takes 70
    // characters. The 4100 characters give 58 such lines and a last one of 40.
    for (size_t at = 0; at < pairs.size(); at += 70)
        expected += pairs.substr(at, 70) + (at + 70 < pairs.size() ? "$\r\n" : "\r\n");
    EXPECT_EQ(sink.text, expected);
}

}  // namespace
}  // namespace zeftran
