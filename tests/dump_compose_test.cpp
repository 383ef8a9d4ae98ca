// zeftran-dump and zeftran-compose as programs: the shipped examples and a
// malformed file round-trip through them, their exit statuses and error
// lines; the record types they list compose and dump back field by field;
// and the manual pages list the switches that the usage texts list.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "IncBuilder.h"
#include "inc/Records.h"

namespace zeftran {
namespace {

namespace fs = std::filesystem;

// Outcome of one child process. The status is the exit code when the child exited by itself and
// stays -1 when a signal ended it; 127 comes from runProgram when the program could not be
// started.
struct Result {
    int status = -1;
    std::string out, err;
};

// Reads in binary, so comparisons are byte for byte. A file that cannot be opened gives an empty
// string, the same as an empty file, so a test that must tell them apart needs a check of its own.
std::string readFile(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The stream is closed when it goes out of scope, so the bytes are on file before a test starts
// the program that reads them.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// A private directory that lives as long as the object. The destructor removes it with its
// contents, also when a failed ASSERT returns early from the test.
class Scratch {
public:
    Scratch() {
        std::string tmpl = (fs::temp_directory_path() / "zeftran-tools-XXXXXX").string();
        // mkdtemp replaces the X's in place, which is why it gets the buffer of a local string
        // that may be modified.
        path_ = mkdtemp(tmpl.data());
    }
    ~Scratch() { fs::remove_all(path_); }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// Runs a program with stdout and stderr sent to files.
Result runProgram(std::vector<std::string> args, const Scratch& dir) {
    // Each run in the same directory truncates these two files, so their text is read into the
    // Result before returning. They also count as entries of the directory.
    const fs::path out = dir / "stdout", err = dir / "stderr";
    pid_t pid = fork();
    if (pid == 0) {
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> argv;
        // The pointers lead into the strings of args, which is taken by value so that they are
        // modifiable and outlive the execv call.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // execv does not search PATH, so the first argument has to be a path to the program. It
        // returns only on failure.
        execv(argv[0], argv.data());
        // Unlike exit, _exit skips the exit handlers and the flushing of stdio buffers that the
        // child inherited from the test process, which would otherwise print pending test output
        // twice.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Result r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

TEST(DumpComposeTools, ExamplesRoundTripThroughBothPrograms) {
    Scratch dir;
    int examples = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(ZEFTRAN_SOURCE_DIR) / "examples")) {
        if (entry.path().extension() != ".inc") continue;
        ++examples;
        SCOPED_TRACE(entry.path().string());
        Result dump = runProgram({ZEFTRAN_DUMP_EXE, entry.path().string()}, dir);
        ASSERT_EQ(dump.status, 0) << dump.err;
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(dump.out.rfind("header mark=59111 version=302\n", 0), 0u);
        writeFile(dir / "example.txt", dump.out);
        Result compose = runProgram(
            {ZEFTRAN_COMPOSE_EXE, (dir / "example.txt").string(), "-o", (dir / "back.inc").string()},
            dir);
        ASSERT_EQ(compose.status, 0) << compose.err;
        EXPECT_EQ(readFile(dir / "back.inc"), readFile(entry.path()));
    }
    // Without this, a directory with no .inc files would let the loop pass with nothing tested.
    EXPECT_GT(examples, 0);
}

TEST(DumpComposeTools, MalformedFileIsShownUpToItsTailAndComposesBack) {
    Scratch dir;
    IncBuilder b;
    // One whole move followed by a cut record. The move begins at 94 and takes 2 bytes of type and
    // size plus 12 of payload, so the tail begins at 94 + 14 = 108. The raw bytes announce type 1
    // with size 6, which is 12 payload bytes, but just 2 follow.
    b.move(0, 1, 2, 3).raw({1, 6, 0, 0});
    writeFile(dir / "cut.inc", b.str());
    for (bool raw : {false, true}) {
        std::vector<std::string> args = {ZEFTRAN_DUMP_EXE, (dir / "cut.inc").string()};
        if (raw) args.insert(args.begin() + 1, "--raw");
        Result dump = runProgram(args, dir);
        // Status 1 reports the malformed input, yet the output must be complete enough to compose
        // the same bytes again, tail included.
        EXPECT_EQ(dump.status, 1);
        EXPECT_NE(dump.out.find("@94 0 (rapid move) size=6 x=1 y=2 z=3\n"), std::string::npos);
        EXPECT_NE(dump.out.find("@108 tail (record 1, feed move: 2 of 12 payload bytes) hex=01060000\n"),
                  std::string::npos)
            << dump.out;
        writeFile(dir / "cut.txt", dump.out);
        Result compose = runProgram(
            {ZEFTRAN_COMPOSE_EXE, (dir / "cut.txt").string(), "-o", (dir / "back.inc").string()}, dir);
        ASSERT_EQ(compose.status, 0) << compose.err;
        EXPECT_EQ(readFile(dir / "back.inc"), b.str());
    }
}

TEST(DumpComposeTools, ComposeErrorNamesFileLineAndColumnAndWritesNothing) {
    Scratch dir;
    writeFile(dir / "bad.txt", "header\n1 x=1 y=2 w=3\n");
    const std::string out = (dir / "bad.inc").string();
    Result r = runProgram({ZEFTRAN_COMPOSE_EXE, (dir / "bad.txt").string(), "-o", out}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, (dir / "bad.txt").string() + ":2:11: record 1 (feed move) has no field 'w'\n");
    EXPECT_FALSE(fs::exists(out));
    // The three entries are bad.txt and the stdout and stderr files of runProgram. Joining an
    // empty name yields the directory itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / ""), fs::directory_iterator()), 3)
        << "no temporary file is left beside the output";
}

// Status 2 is for a wrong command line or a file that cannot be read, as opposed to 1 for a file
// whose contents are at fault.
TEST(DumpComposeTools, UsageAndUnreadableFilesExitWithTwo) {
    Scratch dir;
    EXPECT_EQ(runProgram({ZEFTRAN_DUMP_EXE}, dir).status, 2);
    EXPECT_EQ(runProgram({ZEFTRAN_DUMP_EXE, "--bogus", "x.inc"}, dir).status, 2);
    Result missing = runProgram({ZEFTRAN_DUMP_EXE, (dir / "missing.inc").string()}, dir);
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("missing.inc"), std::string::npos);
    EXPECT_EQ(runProgram({ZEFTRAN_COMPOSE_EXE, "x.txt"}, dir).status, 2);
    EXPECT_EQ(runProgram({ZEFTRAN_COMPOSE_EXE, (dir / "missing.txt").string(), "-o",
                          (dir / "o.inc").string()},
                         dir)
                  .status,
              2);
}

// Switch names at the start of the option lines of the help text, and in the
// option headings of the manual page (".TP" followed by ".B" or ".BI").
// A switch name at `at`: one or two "-" and letters or digits.
std::string switchAt(const std::string& l, size_t at) {
    size_t end = at;
    while (end < l.size() && l[end] == '-' && end - at < 2) ++end;
    if (end == at) return {};
    const size_t nameStart = end;
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold.
    auto letter = [&](size_t i) { return i < l.size() && std::isalnum(static_cast<unsigned char>(l[i])); };
    // Words joined by hyphens ("--in-place") are one name.
    while (letter(end) || (end > nameStart && l[end] == '-' && letter(end + 1))) ++end;
    // Hyphens with no name after them give an empty string, which the callers take as no switch.
    // From "--in-place FILE" the result is "--in-place", ending at the space.
    return end > nameStart ? l.substr(at, end - at) : std::string();
}

std::set<std::string> helpSwitches(const std::string& help) {
    std::set<std::string> names;
    std::istringstream in(help);
    for (std::string l; std::getline(in, l);) {
        const size_t first = l.find_first_not_of(" \t");
        if (first == 0 || first == std::string::npos) continue;  // option lines are indented
        // Takes at most one switch from a line, the one it starts with; an indented line of prose
        // yields an empty name.
        if (std::string name = switchAt(l, first); !name.empty()) names.insert(name);
    }
    return names;
}

std::set<std::string> manSwitches(const std::string& page) {
    std::set<std::string> names;
    std::istringstream in(page);
    bool heading = false;
    bool inOptions = false;
    for (std::string l; std::getline(in, l);) {
        // Every section heading sets this anew, so tagged paragraphs outside OPTIONS are not taken
        // for switches.
        if (l.rfind(".SH", 0) == 0) inOptions = l == ".SH OPTIONS";
        if (inOptions && heading && (l.rfind(".B ", 0) == 0 || l.rfind(".BI ", 0) == 0)) {
            std::string word = l.substr(l.find(' ') + 1);
            word = word.substr(0, word.find(' '));
            std::string name;
            // Undoes the roff spelling of the first word: an escaped hyphen becomes a plain one
            // and quotes are dropped. For example, \-\-in\-place becomes --in-place, comparable
            // with the help text.
            for (size_t i = 0; i < word.size(); ++i) {
                if (word.compare(i, 2, "\\-") == 0) {
                    name += '-';
                    ++i;
                } else if (word[i] != '"') {
                    name += word[i];
                }
            }
            names.insert(name);
        }
        // Set after the test above, so that a heading counts only on the line directly following
        // .TP.
        heading = l == ".TP";
    }
    return names;
}

// The groups of `--types`: the types listed together and the fields they share.
struct ListedGroup {
    std::string title;  // "header" or "thread points"; empty for record types
    std::vector<int> types;
    std::vector<std::pair<std::string, std::string>> fields;  // name and type
};

std::vector<ListedGroup> listedGroups(const std::string& listing) {
    std::vector<ListedGroup> groups;
    std::istringstream lines(listing);
    bool fresh = false;  // a blank line ends a group (and the introduction)
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) {
            fresh = true;
            continue;
        }
        // Skips the introduction, up to the first blank line.
        if (!fresh && groups.empty()) continue;
        // Unindented lines name a group's types or its title. Consecutive ones join the same
        // group, since only a blank line makes the next one open a new group.
        if (line[0] != ' ') {
            if (fresh) groups.emplace_back();
            fresh = false;
            if (std::isdigit(static_cast<unsigned char>(line[0])))
                groups.back().types.push_back(std::stoi(line));
            else
                groups.back().title = line;
            continue;
        }
        std::istringstream item(line);
        std::string name, type, at;
        item >> name >> type >> at;
        // A field line has a name, a type and a position beginning with "@"; other indented lines
        // are left out.
        if (name == "size:" || at.empty() || at[0] != '@') continue;
        groups.back().fields.emplace_back(name, type);
    }
    return groups;
}

TEST(DumpComposeTools, TypesListEveryFramedTypeWhoseFieldsComposeAndDumpBack) {
    Scratch dir;
    Result listing = runProgram({ZEFTRAN_COMPOSE_EXE, "--types"}, dir);
    ASSERT_EQ(listing.status, 0) << listing.err;
    Result fromDump = runProgram({ZEFTRAN_DUMP_EXE, "--types"}, dir);
    EXPECT_EQ(fromDump.out, listing.out);
    const std::vector<ListedGroup> groups = listedGroups(listing.out);

    std::set<int> framed, listed;
    // A type belongs in the listing if it has a known size rule or a field layout; either is
    // enough.
    for (int type = 0; type < 256; ++type)
        if (recordInfo(type).rule != SizeRule::Unrecognised || recordLayout(type)) framed.insert(type);
    for (const ListedGroup& g : groups) listed.insert(g.types.begin(), g.types.end());
    EXPECT_EQ(listed, framed);

    // One record of each listed type with every listed field set, in type
    // order; the thread record goes last, followed by its points.
    std::string text, threadPoint;
    std::vector<std::pair<int, std::string>> expected;  // type and the fields the dump must show
    // Gives each field a value made from its place in the group, so neighbours differ and a
    // swapped field shows. The third field becomes "t3" in quotes for text, 3.5 for a type
    // starting with f, and 3 otherwise.
    auto fieldsOf = [](const ListedGroup& g) {
        std::string items;
        int n = 0;
        for (const auto& [name, type] : g.fields) {
            ++n;
            items += ' ' + name + '=';
            if (type.rfind("text", 0) == 0) items += "\"t" + std::to_string(n) + "\"";
            else if (type[0] == 'f') items += std::to_string(n) + ".5";
            else items += std::to_string(n);
        }
        return items;
    };
    std::string header = "header\n";
    for (const ListedGroup& g : groups) {
        if (g.title == "header") {
            header = "header mark=59111 version=302\n";
            continue;
        }
        if (g.title == "thread points") threadPoint = fieldsOf(g);
        for (int type : g.types) expected.emplace_back(type, fieldsOf(g));
    }
    ASSERT_FALSE(threadPoint.empty());
    std::sort(expected.begin(), expected.end());
    auto thread = std::find_if(expected.begin(), expected.end(),
                               [](const auto& e) { return e.first == 84; });
    ASSERT_NE(thread, expected.end());
    // Moves the thread record to the end and keeps the others in order: 83, 84, 85 becomes 83, 85,
    // 84.
    std::rotate(thread, thread + 1, expected.end());
    // Added after the sort, which would otherwise carry the type 0 entry to the front, away from
    // the thread record it must follow.
    expected.emplace_back(0, threadPoint);
    expected.emplace_back(80, "");
    text = header;
    for (const auto& [type, items] : expected) text += std::to_string(type) + items + "\n";

    writeFile(dir / "types.txt", text);
    Result compose = runProgram({ZEFTRAN_COMPOSE_EXE, (dir / "types.txt").string(), "-o",
                                 (dir / "types.inc").string()}, dir);
    ASSERT_EQ(compose.status, 0) << compose.err << "\n" << text;
    Result dump = runProgram({ZEFTRAN_DUMP_EXE, (dir / "types.inc").string()}, dir);
    ASSERT_EQ(dump.status, 0) << dump.err;
    std::istringstream lines(dump.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "header mark=59111 version=302");
    for (const auto& [type, items] : expected) {
        // Dump lines are matched with the composed records one to one and in order, so a missing
        // line fails here.
        ASSERT_TRUE(std::getline(lines, line)) << type;
        std::istringstream want(items);
        for (std::string item; want >> item;)
            EXPECT_NE(line.find(' ' + item), std::string::npos) << item << " in " << line;
        EXPECT_EQ(line.find(" @", 1), std::string::npos) << line;
    }
}

TEST(ManPage, ListsTheSwitchesOfTheHelpText) {
    Scratch dir;
    Result help = runProgram({ZEFTRAN_EXE, "--help"}, dir);
    ASSERT_EQ(help.status, 0);
    std::set<std::string> fromHelp = helpSwitches(help.out);
    // Guards against a parse that finds next to nothing, where two empty sets would compare equal.
    EXPECT_GT(fromHelp.size(), 20u);
    EXPECT_EQ(manSwitches(readFile(fs::path(ZEFTRAN_SOURCE_DIR) / "man" / "zeftran.1")), fromHelp);
}

TEST(ManPage, ToolPagesListTheirOptions) {
    Scratch dir;
    for (auto [exe, page] : {std::pair{ZEFTRAN_DUMP_EXE, "zeftran-dump.1"},
                             std::pair{ZEFTRAN_COMPOSE_EXE, "zeftran-compose.1"}}) {
        Result usage = runProgram({exe, "--help"}, dir);
        ASSERT_EQ(usage.status, 0);
        std::set<std::string> fromUsage;
        // The synopsis lines: the first, and those indented under it.
        std::istringstream lines(usage.out);
        for (std::string line; std::getline(lines, line);) {
            // The first line is read whatever its indent, because the set is still empty; after
            // that a line not indented by two spaces ends the synopsis.
            if (!fromUsage.empty() && line.rfind("  ", 0) != 0) break;
            for (size_t i = 1; i < line.size(); ++i) {
                const char before = line[i - 1];
                // A hyphen starts a switch only after a blank or an opening bracket, which leaves
                // out those inside names such as zeftran-dump and the second one of "--types".
                if (line[i] != '-' || !(before == ' ' || before == '\t' || before == '[')) continue;
                if (std::string name = switchAt(line, i); !name.empty()) fromUsage.insert(name);
            }
            // Makes the set non-empty when the first line shows no switch, so that the end of the
            // synopsis is still noticed on the next line.
            if (fromUsage.empty()) fromUsage.insert("--help");
        }
        // The manual page must list these two whether or not the synopsis shows them.
        fromUsage.insert("--help");
        fromUsage.insert("--version");
        EXPECT_EQ(manSwitches(readFile(fs::path(ZEFTRAN_SOURCE_DIR) / "man" / page)), fromUsage)
            << page;
    }
}

}  // namespace
}  // namespace zeftran
