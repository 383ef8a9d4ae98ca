// The shipped examples: together they hold every record type of the
// catalogue, and each translates cleanly with no options and with all of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "TestRun.h"
#include "Subprocess.h"
#include "inc/Records.h"

namespace zeftran {
namespace {

std::vector<std::string> exampleFiles() {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(std::string(ZEFTRAN_SOURCE_DIR) + "/examples"))
        if (e.path().extension() == ".inc") files.push_back(e.path().string());
    return files;
}

std::vector<uint8_t> bytesOf(const std::string& path) {
    std::string s = test::readFile(path);
    return {s.begin(), s.end()};
}

TEST(Examples, AllRecordsHoldsEveryCatalogueType) {
    const std::vector<uint8_t> b = bytesOf(std::string(ZEFTRAN_SOURCE_DIR) + "/examples/all_records.inc");
    std::set<int> seen;
    for (size_t pos = kHeaderSize; pos + 2 <= b.size();) {
        seen.insert(b[pos]);
        pos += 2 + (recordInfo(b[pos]).rule == SizeRule::NoneRead ? 0 : 2u * b[pos + 1]);
    }
    for (int type = 0; type < 256; ++type)
        if (recordInfo(type).rule != SizeRule::Unrecognised) {
            EXPECT_TRUE(seen.count(type)) << type;
        }
}

TEST(Examples, TranslateWithNoOptionsAndWithAll) {
    TranslatorOptions all;
    for (auto f : {&TranslatorOptions::worldCoordinates, &TranslatorOptions::outputMatrix,
                   &TranslatorOptions::toolVectors, &TranslatorOptions::quadrantMoves,
                   &TranslatorOptions::rowStatements, &TranslatorOptions::rapidLevels,
                   &TranslatorOptions::feedAfterRapid, &TranslatorOptions::toolPreselect,
                   &TranslatorOptions::operationInfo, &TranslatorOptions::toolInfo,
                   &TranslatorOptions::cviewInfo, &TranslatorOptions::eventOutput,
                   &TranslatorOptions::debugComments, &TranslatorOptions::latheRoughingCycle})
        all.*f = 1;
    all.feedAngleLimit = 10.0;
    all.rapidAngleLimit = 20.0;
    for (const std::string& path : exampleFiles()) {
        for (const TranslatorOptions& o : {TranslatorOptions{}, all}) {
            auto r = test::runBytes(bytesOf(path), o);
            EXPECT_EQ(r.result, 0) << path;
            EXPECT_TRUE(r.messages.empty()) << path;
            ASSERT_GE(r.lines.size(), 5u) << path;
            EXPECT_EQ(r.lines.back(), "FINI") << path;
            for (const std::string& line : r.lines) EXPECT_LE(line.size(), 72u) << path << ": " << line;
        }
    }
}

}  // namespace
}  // namespace zeftran
