// Truncated input: every cut of an example file ends cleanly, with status 0
// and END/FINI exactly when the cut falls on a record boundary.
#include <gtest/gtest.h>

#include <set>

#include "Subprocess.h"
#include "inc/Records.h"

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
        pos += 2 + (recordInfo(type).rule == SizeRule::NoneRead ? 0 : 2 * size);
        ends.insert(pos);
    }
    return ends;
}

TEST(Truncation, EveryCutOfTheExampleEndsCleanly) {
    const std::string full = test::readFile(std::string(ZEFTRAN_SOURCE_DIR) + "/examples/pocket.inc");
    ASSERT_GT(full.size(), kHeaderSize);
    const std::set<size_t> boundaries = recordBoundaries(full);
    test::TempDir dir;
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        test::writeFile(dir.file("cut.inc"), full.substr(0, cut));
        auto r = test::runProgram({"-I", dir.file("cut.inc"), "-O", dir.file("cut.apt")},
                                  dir.file("config"));
        const bool boundary = boundaries.count(cut) > 0;
        ASSERT_EQ(r.status, boundary ? 0 : 1) << "cut at " << cut << ": " << r.err;
        const std::string apt = test::readFile(dir.file("cut.apt"));
        const bool ended = apt.size() >= 11 && apt.compare(apt.size() - 11, 11, "END\r\nFINI\r\n") == 0;
        ASSERT_EQ(ended, boundary) << "cut at " << cut;
    }
}

}  // namespace
}  // namespace zeftran
