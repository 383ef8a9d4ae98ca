// Truncated input: every cut of an example file ends cleanly, with result 0
// and END/FINI exactly when the cut falls on a record boundary; a few cuts
// also through the program itself.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <vector>

#include "Subprocess.h"
#include "TestRun.h"
#include "inc/Records.h"
#include "inc/ScanCursor.h"

namespace zeftran {
namespace {

// Offsets at which a record ends, walking the framing as the record loop does
// (the file holds no thread records, whose follow-on records frame differently).
std::set<size_t> recordBoundaries(const std::string& bytes) {
    std::set<size_t> ends = {kHeaderSize};
    size_t pos = kHeaderSize;
    while (pos + 2 <= bytes.size()) {
        int type = static_cast<uint8_t>(bytes[pos]);
        size_t size = static_cast<uint8_t>(bytes[pos + 1]);
        EXPECT_NE(type, 84);
        pos += loopRecordBytes(type, static_cast<int>(size));
        ends.insert(pos);
    }
    return ends;
}

bool endsTheFile(const std::string& apt) {
    return apt.size() >= 11 && apt.compare(apt.size() - 11, 11, "END\r\nFINI\r\n") == 0;
}

class Truncation : public ::testing::Test {
protected:
    void SetUp() override {
        full = test::readFile(std::string(ZEFTRAN_SOURCE_DIR) + "/examples/pocket.inc");
        ASSERT_GT(full.size(), kHeaderSize);
        boundaries = recordBoundaries(full);
    }
    test::RunOutput translateCut(size_t cut) const {
        return test::runBytes(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
    }
    std::string full;
    std::set<size_t> boundaries;
};

TEST_F(Truncation, EveryCutOfTheExampleEndsCleanly) {
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        const bool boundary = boundaries.count(cut) > 0;
        const test::RunOutput r = translateCut(cut);
        ASSERT_EQ(r.result, boundary ? 0 : -1) << "cut at " << cut;
        ASSERT_EQ(r.messages, boundary ? std::vector<int>{} : std::vector<int>{104}) << "cut at " << cut;
        ASSERT_EQ(endsTheFile(r.text), boundary) << "cut at " << cut;
    }
}

// The program gives the exit status of the result and writes the same bytes.
TEST_F(Truncation, TheProgramWritesWhatTheRecordLoopWrites) {
    const size_t middle = *std::next(boundaries.begin(), static_cast<std::ptrdiff_t>(boundaries.size() / 2));
    test::TempDir dir;
    for (size_t cut : {size_t{0}, kHeaderSize - 1, kHeaderSize, middle, middle + 1, full.size() - 1,
                       full.size()}) {
        test::writeFile(dir.file("cut.inc"), full.substr(0, cut));
        auto p = test::runProgram({"-I", dir.file("cut.inc"), "-O", dir.file("cut.apt")},
                                  dir.file("config"));
        const test::RunOutput r = translateCut(cut);
        EXPECT_EQ(p.status, r.result == 0 ? 0 : 1) << "cut at " << cut << ": " << p.err;
        EXPECT_EQ(test::readFile(dir.file("cut.apt")), r.text) << "cut at " << cut;
    }
}

}  // namespace
}  // namespace zeftran
