// Reading the INC file: buffered reads across the buffer's edge, seeks, the
// end of the file, views of a payload; console progress arithmetic.
#include <gtest/gtest.h>

#include <cstdio>

#include "Subprocess.h"
#include "app/Console.h"
#include "inc/IncStream.h"

namespace zeftran {
namespace {

// Three windows and a bit of bytes that differ from their neighbours.
std::string patternedBytes() {
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);
    return bytes;
}

TEST(IncStream, FileReadsMatchTheBytesAcrossBufferEdges) {
    test::TempDir dir;
    const std::string bytes = patternedBytes();
    test::writeFile(dir.file("big.inc"), bytes);
    std::error_code ec;
    auto in = IncStream::open(dir.file("big.inc"), ec);
    ASSERT_TRUE(in) << ec.message();
    EXPECT_EQ(in->fileLength(), bytes.size());

    // Byte by byte up to just past the first buffer, then a read across the next edge.
    const size_t edge = 1024 * 1024;
    in->seekTo(edge - 3);
    for (size_t i = edge - 3; i < edge + 3; ++i) ASSERT_EQ(in->readByte(), static_cast<uint8_t>(bytes[i]));
    std::string chunk(2 * edge, '\0');
    ASSERT_EQ(in->readBytes(chunk.data(), chunk.size()), chunk.size());
    EXPECT_EQ(chunk, bytes.substr(edge + 3, chunk.size()));

    // Backwards seek, skip, and the end of the file.
    in->seekTo(10);
    in->skipBytes(5);
    EXPECT_EQ(in->currentOffset(), 15u);
    EXPECT_EQ(in->readByte(), static_cast<uint8_t>(bytes[15]));
    in->seekTo(bytes.size() - 2);
    char tail[8];
    EXPECT_EQ(in->readBytes(tail, sizeof tail), 2u);
    EXPECT_EQ(in->readByte(), -1);
    in->seekTo(bytes.size() + 100);
    EXPECT_EQ(in->readByte(), -1);
    EXPECT_EQ(in->readBytes(tail, 4), 0u);
}

// A view read in place outlives the reads and seeks after it, however many
// windows they load, until the next view; one across a window's edge is the
// bytes copied.
TEST(IncStream, ViewsStayUntilTheNextViewAcrossRefills) {
    test::TempDir dir;
    const std::string bytes = patternedBytes();
    test::writeFile(dir.file("big.inc"), bytes);
    std::error_code ec;
    auto in = IncStream::open(dir.file("big.inc"), ec);
    ASSERT_TRUE(in) << ec.message();
    auto sameAs = [&](ByteView v, size_t at) {
        return std::string(reinterpret_cast<const char*>(v.data()), v.size()) == bytes.substr(at, v.size());
    };
    uint8_t spill[64];

    const size_t edge = 1024 * 1024;
    in->seekTo(99);
    ASSERT_EQ(in->readByte(), static_cast<uint8_t>(bytes[99]));  // loads the first window
    const ByteView first = in->readView(64, spill);
    ASSERT_EQ(first.size(), 64u);
    EXPECT_NE(first.data(), spill);
    // A look-ahead through three windows and back.
    for (size_t at : {edge + 5, 2 * edge + 5, 3 * edge + 5, size_t{0}}) {
        in->seekTo(at);
        ASSERT_EQ(in->readByte(), static_cast<uint8_t>(bytes[at]));
    }
    EXPECT_TRUE(sameAs(first, 100));

    in->seekTo(edge - 10);
    const ByteView across = in->readView(64, spill);
    EXPECT_EQ(across.data(), spill);
    EXPECT_TRUE(sameAs(across, edge - 10));
    const ByteView next = in->readView(64, spill);
    in->seekTo(3 * edge);
    ASSERT_EQ(in->readByte(), static_cast<uint8_t>(bytes[3 * edge]));
    EXPECT_TRUE(sameAs(next, edge + 54));
    in->seekTo(bytes.size() - 7);
    EXPECT_EQ(in->readView(64, spill).size(), 7u);
}

// A view of a fixed size is the first bytes of a longer view, and zeros for
// a shorter one: never bytes past the view.
TEST(ByteView, FixedSizeViewsAreTheFirstBytesOrZeros) {
    const uint8_t bytes[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    const ByteView whole(bytes, 8);
    EXPECT_EQ(whole.fixed(4).size(), 4u);
    EXPECT_EQ(whole.fixed(4).u32(0), 1u);
    EXPECT_EQ(whole.fixed(4).u32(4), 0u);
    const ByteView longer = ByteView(bytes, 6).fixed(8);
    EXPECT_EQ(longer.size(), 8u);
    EXPECT_EQ(longer.u32(0), 0u);
    EXPECT_EQ(longer.u32(4), 0u);
    EXPECT_EQ(ByteView(bytes, 8).fixed(1000).size(), 256u);
}

TEST(IncStream, OpenFailuresCarryTheSystemError) {
    std::error_code ec;
    EXPECT_FALSE(IncStream::open("/nonexistent/file.inc", ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(IncStream::open("/tmp", ec));
    EXPECT_EQ(ec, std::errc::is_a_directory);
}

TEST(ConsoleProgress, PercentTextIn64Bits) {
    EXPECT_EQ(percentText(425, 0, 1000), "42%");
    EXPECT_EQ(percentText(1000, 0, 1000), "100%");
    EXPECT_EQ(percentText(50'000'000, 0, 100'000'000), "50%");
    EXPECT_EQ(percentText(5'000'000'000LL, 0, 10'000'000'000LL), "50%");
}

TEST(ConsoleProgress, PrintsEachPercentOnceInRisingOrder) {
    std::FILE* f = std::tmpfile();
    ConsoleProgress p(f, true);
    p.Open();
    p.SetRange(0, 1000);
    for (int64_t pos : {94, 95, 100, 425, 429, 430, 999, 1000}) p.SetPosition(pos);
    p.Close();
    std::rewind(f);
    char buf[256] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buf, n), "\r9%\r10%\r42%\r43%\r99%\r100%\n");
}

}  // namespace
}  // namespace zeftran
