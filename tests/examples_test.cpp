// The shipped examples: together they hold every record type of the
// catalogue, each translates cleanly with no options and with all of them,
// the program writes the stored expected APT beside each, and the README's
// example outputs are those stored files.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <utility>

#include "TestRun.h"
#include "Subprocess.h"
#include "inc/Records.h"
#include "inc/ScanCursor.h"

namespace zeftran {
namespace {

const std::string kExamples = std::string(ZEFTRAN_SOURCE_DIR) + "/examples";

std::vector<std::string> exampleFiles() {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(kExamples))
        if (e.path().extension() == ".inc") files.push_back(e.path().string());
    return files;
}

// A stored output names its command: examples/NAME.apt is NAME.inc translated
// with no switch, examples/NAME_-S_-T.apt with the switches "-S -T".
std::string storedOutputName(const std::string& example, const std::vector<std::string>& switches) {
    std::string name = example;
    for (const std::string& s : switches) name += "_" + s;
    return name + ".apt";
}

std::pair<std::string, std::vector<std::string>> commandOf(const std::string& storedStem) {
    const size_t at = storedStem.find("_-");
    std::vector<std::string> switches;
    if (at != std::string::npos) {
        std::string rest = storedStem.substr(at + 1) + "_";
        for (size_t p; (p = rest.find('_')) != std::string::npos; rest.erase(0, p + 1))
            switches.push_back(rest.substr(0, p));
    }
    return {storedStem.substr(0, at), switches};
}

std::string withLineFeeds(std::string crlf) {
    for (size_t p; (p = crlf.find("\r\n")) != std::string::npos;) crlf.erase(p, 1);
    return crlf;
}

// The first line of `got` that differs from `want`, for a short message.
std::string firstDifference(const std::string& want, const std::string& got) {
    size_t line = 1, start = 0;
    for (size_t i = 0; i < want.size() && i < got.size() && want[i] == got[i]; ++i)
        if (want[i] == '\n') ++line, start = i + 1;
    auto lineAt = [start](const std::string& s) { return s.substr(start, s.find('\n', start) - start); };
    return "line " + std::to_string(line) + ": expected \"" + lineAt(want) + "\", got \"" +
           lineAt(got) + "\"";
}

std::vector<uint8_t> bytesOf(const std::string& path) {
    std::string s = test::readFile(path);
    return {s.begin(), s.end()};
}

TEST(Examples, AllRecordsHoldsEveryCatalogueType) {
    const std::vector<uint8_t> b = bytesOf(kExamples + "/all_records.inc");
    std::set<int> seen;
    for (size_t pos = kHeaderSize; pos + 2 <= b.size();) {
        seen.insert(b[pos]);
        pos += loopRecordBytes(b[pos], b[pos + 1]);
    }
    for (int type = 0; type < 256; ++type)
        if (recordInfo(type).rule != SizeRule::Unrecognised) {
            EXPECT_TRUE(seen.count(type)) << type;
        }
}

TEST(Examples, TranslateWithNoOptionsAndWithAll) {
    const TranslatorOptions all = test::allOptions();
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

TEST(Examples, TheProgramWritesTheStoredOutputs) {
    test::TempDir dir;
    int stored = 0;
    for (const auto& e : std::filesystem::directory_iterator(kExamples)) {
        const std::string stem = e.path().stem().string();
        if (e.path().extension() == ".inc") {
            EXPECT_TRUE(std::filesystem::exists(kExamples + "/" + stem + ".apt")) << stem;
            continue;
        }
        if (e.path().extension() != ".apt") continue;
        ++stored;
        auto [example, switches] = commandOf(stem);
        std::vector<std::string> args = {"-I", kExamples + "/" + example + ".inc", "-O", dir.file(stem + ".apt")};
        args.insert(args.end(), switches.begin(), switches.end());
        // Settings of its own: a run stores the precisions it used.
        auto r = test::runProgram(args, dir.file("config-" + stem));
        EXPECT_EQ(r.status, 0) << stem << ": " << r.err;
        const std::string want = test::readFile(e.path().string());
        const std::string got = test::readFile(dir.file(stem + ".apt"));
        EXPECT_TRUE(got == want) << e.path().filename().string() << ", "
                                 << firstDifference(withLineFeeds(want), withLineFeeds(got));
    }
    EXPECT_GE(stored, 1);
}

// The indented blocks of a Markdown text, each with the heading of its section.
struct Block {
    std::string section;
    std::vector<std::string> lines;
};

std::vector<Block> indentedBlocks(const std::string& text) {
    std::vector<Block> blocks;
    std::string section;
    bool inBlock = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.starts_with("    ")) {
            if (!inBlock) blocks.push_back({section, {}});
            blocks.back().lines.push_back(line.substr(4));
            inBlock = true;
            continue;
        }
        inBlock = false;
        if (line.starts_with("## ")) section = line;
    }
    return blocks;
}

// Each example command of the README is followed, in its section, by blocks
// of its output: the first is the beginning of the stored output, later ones
// lie further on in it; a last line "..." stands for the rest.
TEST(Examples, TheReadmeShowsTheStoredOutputs) {
    const std::string command = "build/release/zeftran -I examples/";
    std::string stored, section, shownCommand;
    bool beginning = false;
    int commands = 0;
    for (const Block& b : indentedBlocks(test::readFile(std::string(ZEFTRAN_SOURCE_DIR) + "/README.md"))) {
        if (b.lines[0].starts_with(command)) {
            // build/release/zeftran -I examples/NAME.inc -O NAME.apt [switches]
            std::istringstream words(b.lines[0]);
            std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
            ASSERT_GE(w.size(), 5u) << b.lines[0];
            const std::string example = std::filesystem::path(w[2]).stem().string();
            const std::string name = storedOutputName(example, {w.begin() + 5, w.end()});
            stored = withLineFeeds(test::readFile(kExamples + "/" + name));
            EXPECT_FALSE(stored.empty()) << b.lines[0] << ": no examples/" << name;
            section = b.section;
            shownCommand = b.lines[0];
            beginning = true;
            ++commands;
            continue;
        }
        if (stored.empty() || b.section != section) continue;
        std::vector<std::string> lines = b.lines;
        if (lines.back() == "...") lines.pop_back();
        std::string shown;
        for (const std::string& l : lines) shown += l + "\n";
        if (beginning)
            EXPECT_TRUE(stored.starts_with(shown)) << shownCommand << ": " << firstDifference(stored, shown);
        else
            EXPECT_NE(("\n" + stored).find("\n" + shown), std::string::npos)
                << shownCommand << ": the block from " << b.lines[0];
        beginning = false;
    }
    EXPECT_GE(commands, 3);
}

}  // namespace
}  // namespace zeftran
