// Hostile files and folders around every program of the suite: outputs that
// cannot be replaced whole (read-only folder, no free inode, sticky folder,
// failing writes), settings files that are links into the run, FIFOs,
// devices or too large, and toolpaths with numbers beyond the float range,
// bytes that are not UTF-8, absurd times, arcs on a lathe, small pages, piped
// input and lines without end. Each case names the fault it guards against.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>

#include "IncBuilder.h"
#include "Subprocess.h"
#include "TestApplication.h"
#include "files/ReplaceFile.h"

#ifdef ZEFTRAN_HAVE_GUI
#include <QApplication>
#include <QPlainTextEdit>
#include <QTextBlock>

#include "view/Loader.h"
#include "view/ToolpathView.h"
#include "view/ViewerWindow.h"
#endif

namespace zeftran {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// The trailing slash lets a test add a bare file name, as in kHostile + "ff.apt".
const std::string kHostile = std::string(ZEFTRAN_SOURCE_DIR) + "/tests/data/hostile/";
// Planted in an output file before a run. Because the tests compare the whole content, a file that
// was truncated, half written or replaced is told apart from one that was left alone.
constexpr const char* kOld = "old file\r\n";

// What one finished run leaves behind. As runTool() fills it, a status of 127 can also mean that
// the program could not be started, so a wrong path shows up there with an empty `err`.
struct ToolRun {
    int status = -1;  // the exit status; 128 + N for a signal N
    std::string out, err;
};

// The child's environment: the settings under `config`, and `extra` in place
// of the variables of the same names.
std::vector<std::string> environmentWith(const std::string& config, const std::vector<std::string>& extra) {
    // An entry of `extra` first removes the variable of the same name and is then appended, so no
    // name occurs twice and the program cannot pick up the old value. A later entry of `extra`
    // replaces an earlier one in the same way.
    std::vector<std::string> env = test::childEnvironment(config);
    for (const std::string& e : extra) {
        // The name keeps its '=', so "HOME=" does not match "HOMEDIR=x". Every entry therefore
        // needs a '=': without one, npos + 1 wraps to 0, the name is empty and matches every
        // variable, and the environment is emptied.
        const std::string name = e.substr(0, e.find('=') + 1);
        std::erase_if(env, [&](const std::string& v) { return v.rfind(name, 0) == 0; });
        env.push_back(e);
    }
    return env;
}

// Runs `argv` with the settings under `config`, `extra` in the environment,
// `input` on its standard input, `inChild` just before the program starts,
// and at most a minute: a run that hangs is ended by SIGALRM.
ToolRun runTool(const std::vector<std::string>& argv, const std::string& config,
            const std::vector<std::string>& extra = {}, const std::string& input = {},
            const std::function<void()>& inChild = {}) {
    // The strings in `env` and `args` own the bytes that `ev` and `av` point into, so neither
    // vector may change once its pointers are taken.
    std::vector<std::string> env = environmentWith(config, extra);
    TempDir io;
    // Files rather than pipes carry the output: the parent reads nothing until the child has
    // ended, and a child that prints a lot would block on a full pipe.
    const std::string outPath = io.file("out"), errPath = io.file("err"), inPath = io.file("in");
    // Written even when `input` is empty, so a program that reads its standard input meets the end
    // of file at once instead of waiting for a terminal.
    writeFile(inPath, input);
    std::vector<std::string> args = argv;
    std::vector<char*> av, ev;
    for (auto& a : args) av.push_back(a.data());
    av.push_back(nullptr);
    for (auto& e : env) ev.push_back(e.data());
    ev.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // These files are opened before inChild(), while the child still has the rights of the
        // tests. After asNobody() the folder of `io` might be closed to it.
        const int in = ::open(inPath.c_str(), O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Runs after the redirection, so it may read or replace descriptor 0, as
        // PlotReadsFromAPipe does, and what it changes (user, limits, descriptors) carries over
        // into the program.
        if (inChild) inChild();
        // A pending alarm survives execve(), so the limit also holds for the program, which needs
        // no timer of its own.
        alarm(60);
        execve(av[0], av.data(), ev.data());
        // Reached only when execve() fails. _exit() skips the exit handlers and leaves the output
        // buffers copied from the test program unflushed, which exit() would print a second time.
        _exit(127);
    }
    int status = 0;
    // The output files are read only after the child has ended, when what it wrote is complete.
    waitpid(pid, &status, 0);
    ToolRun r;
    // For example, a run ended by SIGALRM, signal 14, gives 142, which no expected status in these
    // tests equals.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

// Adds the preloaded fault library to `settings`, whose entries choose the fault. AddressSanitizer
// refuses to start when another library is loaded ahead of its runtime, so that check is turned
// off. The caller's own ASAN_OPTIONS are appended after a colon, since environmentWith() replaces
// the whole variable: "detect_leaks=0" becomes "verify_asan_link_order=0:detect_leaks=0".
std::vector<std::string> shim(std::vector<std::string> settings) {
    std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
    if (const char* a = std::getenv("ASAN_OPTIONS")) asan += std::string(":") + a;
    settings.push_back(asan);
    settings.push_back(std::string("LD_PRELOAD=") + ZEFTRAN_FAULT_SHIM);
    return settings;
}

// The names in a folder other than `keep`.
std::vector<std::string> strays(const fs::path& folder, const std::vector<std::string>& keep) {
    // `keep` holds bare names, not paths. The result has the order of the directory listing, which
    // is unspecified, so the tests compare it only with an empty list or look at its size.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (std::find(keep.begin(), keep.end(), e.path().filename()) == keep.end())
            names.push_back(e.path().filename());
    return names;
}

// The bytes of an INC file with a single move. The tests that use it look at what becomes of the
// files around a run, so the content only has to convert.
std::string smallInc() {
    IncBuilder b;
    b.move(1, 1, 2, 3);
    return b.str();
}

// In the child: run as the unprivileged user "nobody" when the tests run as
// root, who may write into any folder.
void asNobody() {
    // The order matters: changing groups needs root's rights, which setuid() gives up, so the user
    // comes last. There is no way back afterwards, so this may only be called in a forked child.
    // For a user other than root it does nothing.
    if (::geteuid() != 0) return;
    (void)!::setgroups(0, nullptr);
    (void)!::setgid(65534);
    (void)!::setuid(65534);
}

// A folder everyone may enter and read, for runs as nobody.
void openUp(const TempDir& dir) { ::chmod(dir.path.c_str(), 0755); }

// Whether the program and `file` can be reached as asNobody() runs it (not
// where the build lies in a folder of root's own).
bool nobodyReaches(const std::string& file) {
    // The check needs a process of its own, because the change of user cannot be undone. access()
    // judges by the real user, which setuid() also changes when called by root. When the tests do
    // not run as root, this asks about the current user.
    const pid_t pid = fork();
    if (pid == 0) {
        asNobody();
        _exit(::access(ZEFTRAN_EXE, X_OK) == 0 && ::access(file.c_str(), R_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---------------------------------------------------------------------------
// Outputs that cannot be replaced whole.

TEST(ReplaceWhole, EveryProgramKeepsTheOldFileWhereNoTemporaryCanBeMade) {
    // The settings have a folder of their own, so anything written there is not counted by
    // strays() in `dir`.
    TempDir dir, config;
    writeFile(dir.file("part.inc"), smallInc());
    writeFile(dir.file("part.txt"), "header mark=59111 version=302\n0 x=1 y=2 z=3\n");
    // One run and the fate of its old output. `output` is the bare name of the file that `argv`
    // gives with its full path; the two have to agree. An empty `says` is found in any message, so
    // the successful cases leave standard error unchecked.
    struct Case {
        const char* fault;
        std::vector<std::string> argv;
        std::string output;
        std::vector<std::string> env;
        int status;
        const char* says;  // in the message
        bool replaced;     // the old file gave way to the new one
    };
    const std::string in = dir.file("part.inc"), apt = kHostile + "lathe_arcs.apt";
    const std::string pocket = std::string(ZEFTRAN_SOURCE_DIR) + "/examples/pocket.apt";
    const std::string readOnly = "ZEFTRAN_SHIM_CREATE_FAIL=13", noInode = "ZEFTRAN_SHIM_CREATE_FAIL=28";
    const Case cases[] = {
        {"zeftran wrote the old APT file in place in a read-only folder",
         {ZEFTRAN_EXE, "-I", in, "-O", dir.file("out.apt")}, "out.apt", shim({readOnly}), 1,
         "ei voi korvata kokonaan", false},
        {"zeftran wrote the old APT file in place with no free inode",
         {ZEFTRAN_EXE, "-I", in, "-O", dir.file("out.apt")}, "out.apt", shim({noInode}), 1,
         "laitteella ei ole tilaa", false},
        {"-INPLACE is the way to write in place", {ZEFTRAN_EXE, "-I", in, "-O", dir.file("out.apt"), "-INPLACE"},
         "out.apt", shim({noInode}), 0, "", true},
        {"the plot truncated the old SVG", {ZEFTRAN_PLOT_EXE, apt, "-o", dir.file("out.svg")}, "out.svg",
         shim({readOnly}), 1, "no temporary file can be made beside it", false},
        {"--in-place writes the SVG in place", {ZEFTRAN_PLOT_EXE, apt, "-o", dir.file("out.svg"), "--in-place"},
         "out.svg", shim({readOnly}), 0, "", true},
        {"a failed write left a cut-off SVG", {ZEFTRAN_PLOT_EXE, apt, "-o", dir.file("out.svg")}, "out.svg",
         shim({"ZEFTRAN_SHIM_WRITE_ZERO=1"}), 1, "nothing was replaced", false},
        {"a failed write left an empty PNG", {ZEFTRAN_PLOT_EXE, apt, "-o", dir.file("out.png")}, "out.png",
         shim({"ZEFTRAN_SHIM_WRITE_ZERO=1"}), 1, "nothing was replaced", false},
        {"the report's JSON file is replaced whole", {ZEFTRAN_REPORT_EXE, "--json", apt, "-o", dir.file("out.json")},
         "out.json", shim({readOnly}), 1, "no temporary file can be made beside it", false},
        {"--in-place writes the JSON in place",
         {ZEFTRAN_REPORT_EXE, "--json", apt, "-o", dir.file("out.json"), "--in-place"}, "out.json", shim({readOnly}),
         0, "", true},
        {"the simulation's STL is replaced whole",
         {ZEFTRAN_SIM_EXE, "-q", pocket, "--resolution", "2", "-o", dir.file("out.stl")}, "out.stl", shim({readOnly}), 1,
         "no temporary file can be made beside it", false},
        {"--in-place writes the STL in place",
         {ZEFTRAN_SIM_EXE, "-q", pocket, "--resolution", "2", "-o", dir.file("out.stl"), "--in-place"}, "out.stl",
         shim({readOnly}), 0, "", true},
        {"a failed write of the simulation's PNG",
         {ZEFTRAN_SIM_EXE, "-q", pocket, "--resolution", "2", "--png", dir.file("out.png")}, "out.png",
         shim({"ZEFTRAN_SHIM_WRITE_ZERO=1"}), 1, "nothing was replaced", false},
        {"compose lost the old INC file", {ZEFTRAN_COMPOSE_EXE, dir.file("part.txt"), "-o", dir.file("out.inc")},
         "out.inc", shim({noInode}), 2, "no temporary file can be made beside it", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Each case plants its own old file, so none depends on what the case before it wrote.
        writeFile(dir.file(c.output), kOld);
        const ToolRun r = runTool(c.argv, config.file("config"), c.env);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        const std::string now = readFile(dir.file(c.output));
        if (c.replaced)
            EXPECT_TRUE(now != kOld && !now.empty());
        else
            EXPECT_EQ(now, kOld);
        // A temporary file left behind by a failed or finished run would be listed here.
        EXPECT_EQ(strays(dir.path, {"part.inc", "part.txt", c.output}), std::vector<std::string>{});
        // The next case may write another name, and this output would then count as a stray:
        // out.apt left in place would fail the first case that writes out.svg.
        fs::remove(dir.file(c.output));
    }
    EXPECT_FALSE(fs::exists(config.file("config/BRONDELL/ZEFTRAN.conf")));  // no run stored its precisions
}

TEST(ReplaceWhole, ASignalWhileAToolWritesLeavesTheOldFileAndNoTemporary) {
    TempDir dir, config;
    writeFile(dir.file("part.txt"), "header mark=59111 version=302\n0 x=1 y=2 z=3\n");
    const std::string apt = kHostile + "lathe_arcs.apt";
    // In each run the output path has to be the last argument, because the loop takes it from
    // there.
    const std::vector<std::vector<std::string>> runs = {
        {ZEFTRAN_PLOT_EXE, apt, "-o", dir.file("out")},
        {ZEFTRAN_REPORT_EXE, "--json", apt, "-o", dir.file("out")},
        {ZEFTRAN_COMPOSE_EXE, dir.file("part.txt"), "-o", dir.file("out")},
    };
    // A copy, since the plot's path is extended below and execve() wants pointers to characters
    // that may be changed.
    for (std::vector<std::string> argv : runs) {
        SCOPED_TRACE(argv[0]);
        // Index 3 is the path after -o and also the last argument, so `out` on the next line
        // includes the suffix.
        if (argv[0] == ZEFTRAN_PLOT_EXE) argv[3] += ".svg";
        const std::string out = argv[argv.size() - 1];
        writeFile(out, kOld);
        std::vector<std::string> env = environmentWith(config.file("config"), shim({"ZEFTRAN_SHIM_STOP_AFTER_WRITES=1"}));
        std::vector<char*> av, ev;
        for (auto& a : argv) av.push_back(a.data());
        av.push_back(nullptr);
        for (auto& e : env) ev.push_back(e.data());
        ev.push_back(nullptr);
        // runTool() returns only once its child has ended, but here the files must be examined
        // while the child is stopped half way, so the test forks by itself.
        const pid_t pid = fork();
        if (pid == 0) {
            const int nul = ::open("/dev/null", O_RDWR);
            dup2(nul, 0), dup2(nul, 1), dup2(nul, 2);
            execve(av[0], av.data(), ev.data());
            _exit(127);
        }
        // It stops itself after its first write of the new file.
        int status = 0;
        // WUNTRACED makes waitpid() return for a child that has stopped; without it the call would
        // wait for an end that does not come.
        ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(status));
        // Exactly one extra name: the new content is going into a temporary file while the old
        // file still stands.
        EXPECT_EQ(strays(dir.path, {"part.txt", fs::path(out).filename()}).size(), 1u);
        // A stopped process keeps SIGTERM pending until SIGCONT wakes it. Sent in this order, the
        // signal is already waiting when the tool resumes; the other way round, the tool could
        // finish its output first.
        kill(pid, SIGTERM);
        kill(pid, SIGCONT);
        waitpid(pid, &status, 0);
        // The tool has to die of the signal itself. One that catches it to remove its temporary
        // file and then calls exit() would fail here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        EXPECT_EQ(readFile(out), kOld);
        EXPECT_EQ(strays(dir.path, {"part.txt", fs::path(out).filename()}), std::vector<std::string>{});
        fs::remove(out);
    }
}

TEST(ReplaceWhole, ReadOnlyAndStickyFoldersKeepTheOldFile) {
    TempDir top, config;
    // Without this, nobody might not get through the top folder to the files below it.
    openUp(top);
    writeFile(top.file("part.inc"), smallInc());
    ::chmod(top.file("part.inc").c_str(), 0644);
    fs::create_directory(top.file("ro"));
    fs::create_directory(top.file("sticky"));
    const std::string inRo = top.file("ro/out.apt"), inSticky = top.file("sticky/out.apt");
    // Both old files are written before the folders get their modes: afterwards a user other than
    // root could create nothing in "ro".
    writeFile(inRo, kOld);
    writeFile(inSticky, kOld);
    ::chmod(inRo.c_str(), 0666);  // the old file itself may be written
    ::chmod(inSticky.c_str(), 0666);
    ::chmod(top.file("ro").c_str(), 0555);
    ::chmod(top.file("sticky").c_str(), 01777);
    // A user other than root who can still write into a folder of mode 0555 is on a system that
    // ignores the modes, and the case cannot arise there.
    if (::geteuid() != 0 && ::access(top.file("ro").c_str(), W_OK) == 0) GTEST_SKIP() << "permissions not enforced";
    if (!nobodyReaches(top.file("part.inc"))) GTEST_SKIP() << "the build cannot be run as another user";
    // A sticky folder stops another user's rename only for a user that owns
    // neither: the test needs root to be another user.
    const bool sticky = ::geteuid() == 0;
    for (const std::string& out : sticky ? std::vector{inRo, inSticky} : std::vector{inRo}) {
        SCOPED_TRACE(out);
        // The settings path does not exist, so no stored settings play a part in a run as nobody.
        const ToolRun r = runTool({ZEFTRAN_EXE, "-I", top.file("part.inc"), "-O", out}, "/nonexistent", {}, {}, asNobody);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("ei voi korvata kokonaan"), std::string::npos) << r.err;
        EXPECT_EQ(readFile(out), kOld);
        // Looks into the folder of the output, "ro" or "sticky", because a temporary file would be
        // made beside the file it is to replace.
        EXPECT_EQ(strays(fs::path(out).parent_path(), {"out.apt"}), std::vector<std::string>{});
        // Asked for, the file is written in place.
        const ToolRun again =
            runTool({ZEFTRAN_EXE, "-I", top.file("part.inc"), "-O", out, "-INPLACE"}, "/nonexistent", {}, {}, asNobody);
        EXPECT_EQ(again.status, 0) << again.err;
        // The old content has no FINI, so finding it proves that the new text arrived. The write
        // succeeds because the file has mode 0666, whatever its folder forbids.
        EXPECT_NE(readFile(out).find("FINI"), std::string::npos);
    }
    ::chmod(top.file("ro").c_str(), 0755);
}

TEST(ReplaceWhole, FullTmpfsWithNoFreeInodeKeepsTheOldFile) {
    TempDir dir, config;
    writeFile(dir.file("part.inc"), smallInc());
    const std::string mnt = dir.file("mnt");
    fs::create_directory(mnt);
    // The root folder and the old file take both inodes.
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=2m,nr_inodes=2") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    // This file takes the second of the two inodes, so a temporary file beside it would need a
    // third. The limit binds root as well, so the run needs no change of user.
    writeFile(mnt + "/out.apt", kOld);
    const ToolRun r = runTool({ZEFTRAN_EXE, "-I", dir.file("part.inc"), "-O", mnt + "/out.apt"}, config.file("config"));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("ei voi korvata kokonaan"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(mnt + "/out.apt"), kOld);
    EXPECT_EQ(strays(mnt, {"out.apt"}), std::vector<std::string>{});
    ::umount(mnt.c_str());
}

TEST(ReplaceWhole, HelperReplacesWholeFollowsLinksAndRefuses) {
    TempDir dir;
    writeFile(dir.file("real"), kOld);
    ::chmod(dir.file("real").c_str(), 0640);
    fs::create_symlink("real", dir.file("link"));
    // The returned error is false when the write succeeded, so EXPECT_FALSE here means success.
    EXPECT_FALSE(files::writeWholeFile(dir.file("link"), "new"));
    EXPECT_TRUE(fs::is_symlink(dir.file("link")));
    EXPECT_EQ(readFile(dir.file("real")), "new");
    // The mode 0640 set above has to survive. A replacement is a new file, which would otherwise
    // get its mode from the umask.
    EXPECT_EQ(fs::status(dir.file("real")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A dangling link is followed to where its file will be.
    fs::create_symlink(dir.file("later"), dir.file("dangling"));
    EXPECT_EQ(files::resolveLinks(dir.file("dangling")), dir.file("later"));
    files::FileError error;
    {
        // The block ends the life of `file` without a commit, and that is what is tested: the nine
        // bytes written must reach neither the target nor a leftover file.
        auto file = files::ReplaceFile::open(dir.file("real"), files::InPlace::Refuse, error);
        ASSERT_TRUE(file);
        EXPECT_FALSE(file->write("abandoned", 9));
    }  // not committed: the old file stays, no temporary file remains
    EXPECT_EQ(readFile(dir.file("real")), "new");
    EXPECT_EQ(strays(dir.path, {"real", "link", "dangling"}), std::vector<std::string>{});
    EXPECT_EQ(files::writeWholeFile(dir.file("no/such/folder"), "x").kind, files::FileError::CannotOpen);
}

// ---------------------------------------------------------------------------
// Settings files that are not what they seem.

TEST(HostileSettings, LinksFifosDevicesAndLargeFilesNeitherHangNorAreRewritten) {
    // `make` runs when part.inc and the settings folder exist but the settings file does not, so
    // it can put anything in that place or point the output at it.
    struct Case {
        const char* fault;
        std::function<void(const std::string& settings, const TempDir& dir)> make;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"a link to the INC file made zeftran rewrite the INC",
         [](const std::string& s, const TempDir& d) { fs::create_symlink(d.file("part.inc"), s); }, 1,
         "on INC tiedosto"},
        {"an output through a dangling link to the settings file was rewritten by the save",
         [](const std::string& s, const TempDir& d) { fs::create_symlink(s, d.file("out.apt")); }, 1,
         "on ohjelman asetustiedosto"},
        {"a settings link to the output not yet made",
         [](const std::string& s, const TempDir& d) { fs::create_symlink(d.file("out.apt"), s); }, 1,
         "on ohjelman asetustiedosto"},
        {"a FIFO hung the run", [](const std::string& s, const TempDir&) { ::mkfifo(s.c_str(), 0600); }, 0, ""},
        {"a link to /dev/zero grew memory without end",
         [](const std::string& s, const TempDir&) { fs::create_symlink("/dev/zero", s); }, 0, ""},
        {"a 5 MB file was read whole and then replaced",
         [](const std::string& s, const TempDir&) { writeFile(s, std::string(5 << 20, '#') + "\n[Other]\nx=1\n"); },
         0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        TempDir dir, config;
        writeFile(dir.file("part.inc"), smallInc());
        const std::string inc = readFile(dir.file("part.inc"));
        fs::create_directories(config.file("config/BRONDELL"));
        const std::string settings = config.file("config/BRONDELL/ZEFTRAN.conf");
        c.make(settings, dir);
        // symlink_status() does not follow links, so this is true only for the 5 MB file. The
        // others must not be read here: the FIFO would block the test itself, and /dev/zero has no
        // end.
        const bool regular = fs::is_regular_file(fs::symlink_status(settings));
        const std::string before = regular ? readFile(settings) : std::string();
        const auto start = std::chrono::steady_clock::now();
        // The precision gives the run a value to store, which the last check of the loop then
        // looks for in the settings file.
        const ToolRun r = runTool({ZEFTRAN_EXE, "-I", dir.file("part.inc"), "-O", dir.file("out.apt"), "-PRECISION", "3"},
                              config.file("config"), {}, {}, [] {
#ifndef __SANITIZE_ADDRESS__  // whose shadow memory takes more address space
                                  // 1 GiB of address space. The limit is inherited by the program,
                                  // so reading /dev/zero fails at an allocation long before the
                                  // machine runs short.
                                  struct rlimit memory {1u << 30, 1u << 30};  // a run that reads without end fails
                                  setrlimit(RLIMIT_AS, &memory);
#endif
                              });
        // Well under the minute after which runTool() ends a run, so a program that waits a while
        // and then recovers fails too.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(readFile(dir.file("part.inc")), inc);
        if (regular) {
            // A plain comparison, because EXPECT_EQ would print both 5 MB texts on a failure.
            EXPECT_TRUE(readFile(settings) == before);
        }
        // A refused run must not have made an output. The dangling link of the second case is not
        // a regular file by this test and may stay.
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(dir.file("out.apt"))) && c.status != 0);
        // The order of the conditions protects the test: readFile() is reached only for an
        // existing regular file, never for the FIFO or the device.
        EXPECT_EQ(fs::exists(settings) && fs::is_regular_file(fs::symlink_status(settings)) &&
                      readFile(settings).find("Precision=3") != std::string::npos,
                  false);
    }
}

TEST(HostileSettings, ToolsReadingTheSettingsDoNotHangOnAFifo) {
    TempDir dir, config;
    writeFile(dir.file("part.inc"), smallInc());
    fs::create_directories(config.file("config/BRONDELL"));
    // Opening a FIFO for reading blocks until some process opens it for writing, and none does
    // here.
    ASSERT_EQ(::mkfifo(config.file("config/BRONDELL/ZEFTRAN.conf").c_str(), 0600), 0);
    const ToolRun r = runTool({ZEFTRAN_REPORT_EXE, dir.file("part.inc")}, config.file("config"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Toolpath report"), std::string::npos);
}

TEST(HostileSettings, AnUnreadableFileIsNotReplaced) {
    TempDir dir, config;
    openUp(dir);
    openUp(config);
    writeFile(dir.file("part.inc"), smallInc());
    ::chmod(dir.file("part.inc").c_str(), 0644);
    ::chmod(dir.path.c_str(), 0777);
    const std::string folder = config.file("config/BRONDELL");
    // With the folder open to all, nobody could rename a new file over the settings, so only the
    // program's own restraint keeps the old one.
    fs::create_directories(folder);
    ::chmod(config.file("config").c_str(), 0777);
    ::chmod(folder.c_str(), 0777);
    const std::string settings = folder + "/ZEFTRAN.conf";
    writeFile(settings, "[Other]\nkeep=1\n");
    // Asked before the settings file loses its permissions, so that a skip means the build or the
    // input is out of reach.
    if (!nobodyReaches(dir.file("part.inc"))) GTEST_SKIP() << "the build cannot be run as another user";
    ::chmod(settings.c_str(), 0);
    const ToolRun r = runTool({ZEFTRAN_EXE, "-I", dir.file("part.inc"), "-O", dir.file("out.apt"), "-PRECISION", "3"},
                          config.file("config"), {}, {}, asNobody);
    // The outcome counts only where the file really was unreadable: the child was nobody, or the
    // current user is refused as well.
    if (::geteuid() == 0 || ::access(settings.c_str(), R_OK) != 0) {
        // Settings that cannot be read or stored do not make the conversion fail.
        EXPECT_EQ(r.status, 0) << r.err;
        ::chmod(settings.c_str(), 0644);
        EXPECT_EQ(readFile(settings), "[Other]\nkeep=1\n");  // its other sections stay
    }
}

// ---------------------------------------------------------------------------
// Toolpaths that break the report and the plot.

TEST(HostileToolpath, ReportAndPlotCases) {
    TempDir dir, config;
    // 20000 distinct words the report does not know, as the quadratic JSON
    // met them (bench_report times many more).
    std::string words;
    // The words run from WORD0 to WORD19999, each used once, which the check below counts.
    for (int i = 0; i < 20000; ++i) words += "WORD" + std::to_string(i) + "/1\r\n";
    writeFile(dir.file("words.apt"), words + "END\r\nFINI\r\n");
    struct Case {
        const char* fault;
        std::vector<std::string> argv;
        int status;
        std::function<void(const ToolRun&)> check;
    };
    // Text that does not parse is reported with its first 200 characters and gives a null value.
    // Looking up a key in that yields null again, so the checks that follow fail without an
    // exception.
    auto json = [](const ToolRun& r) {
        nlohmann::json j;
        EXPECT_NO_THROW(j = nlohmann::json::parse(r.out)) << r.out.substr(0, 200);
        return j;
    };
    const Case cases[] = {
        {"a byte that is not UTF-8 aborted the JSON", {ZEFTRAN_REPORT_EXE, "--json", kHostile + "ff.apt"}, 0,
         [&](const ToolRun& r) { EXPECT_EQ(json(r)["invalid_utf8_replaced"], true); }},
        {"words and texts that are not UTF-8", {ZEFTRAN_REPORT_EXE, "--json", kHostile + "not_utf8.apt"}, 0,
         [&](const ToolRun& r) {
             auto j = json(r);
             EXPECT_EQ(j["invalid_utf8_replaced"], true);
             EXPECT_NE(r.out.find("\xef\xbf\xbd"), std::string::npos);  // U+FFFD
         }},
        {"a comparison of statements that are not UTF-8 aborted its JSON",
         {ZEFTRAN_REPORT_EXE, "--json", "--compare", kHostile + "not_utf8.apt", kHostile + "ff.apt"}, 1,
         [&](const ToolRun& r) {
             // The JSON goes to standard output and the remark about the bytes to standard error,
             // so the output still parses as a whole.
             EXPECT_TRUE(json(r).is_object());
             EXPECT_NE(r.err.find("not UTF-8"), std::string::npos) << r.err;
         }},
        {"distinct unknown words", {ZEFTRAN_REPORT_EXE, "--json", dir.file("words.apt")}, 0,
         [&](const ToolRun& r) {
             auto j = json(r);
             // END and FINI, which close the file, are not among the words passed over; otherwise
             // the count would be higher.
             EXPECT_EQ(j["passed_over"].size(), 20000u);
             EXPECT_EQ(j["passed_over"]["WORD19999"], 1);
             EXPECT_EQ(j["invalid_utf8_replaced"], false);
         }},
        {"DELAY/1e300 printed a negative time and passed the checks",
         {ZEFTRAN_REPORT_EXE, "--check", kHostile + "delay_1e300.apt"}, 1,
         [](const ToolRun& r) {
             EXPECT_NE(r.out.find("FAIL  time"), std::string::npos) << r.out;
             EXPECT_NE(r.out.find("line 5: it takes 1e+300 s: DELAY/1e300"), std::string::npos) << r.out;
         }},
        {"DELAY/1e300 in the report's times", {ZEFTRAN_REPORT_EXE, kHostile + "delay_1e300.apt"}, 0,
         [](const ToolRun& r) {
             EXPECT_NE(r.out.find("Estimated time >100000000:00:00"), std::string::npos) << r.out;
             // Times are printed as hours:minutes:seconds, so a minus sign after a colon would
             // show a negative part.
             EXPECT_EQ(r.out.find(":-"), std::string::npos) << r.out;
         }},
        {"extents of 1e308 gave the time \"-\" and passed every check",
         {ZEFTRAN_REPORT_EXE, "--check", kHostile + "extents_1e308.apt"}, 1,
         [](const ToolRun& r) { EXPECT_NE(r.out.find("line 6: its time is infinite"), std::string::npos) << r.out; }},
        {"a lathe arc read the isometric view of a one-view scene",
         {ZEFTRAN_PLOT_EXE, std::string(ZEFTRAN_SOURCE_DIR) + "/examples/lathe.apt", "-o", dir.file("l.svg")}, 0,
         [&](const ToolRun&) { EXPECT_NE(readFile(dir.file("l.svg")).find("lathe-feed-1"), std::string::npos); }},
        {"the smallest page converted a negative float to size_t",
         {ZEFTRAN_PLOT_EXE, kHostile + "lathe_arcs.apt", "--size", "200x150", "-o", dir.file("s.svg")}, 0,
         [&](const ToolRun&) { EXPECT_TRUE(readFile(dir.file("s.svg")).ends_with("</svg>\n")); }},
        {"coordinates beyond the float range in the plot",
         {ZEFTRAN_PLOT_EXE, kHostile + "beyond_float.apt", "-o", dir.file("b.svg")}, 0,
         [&](const ToolRun&) {
             const std::string svg = readFile(dir.file("b.svg"));
             // The closing tag at the very end shows that the drawing was written to its end.
             EXPECT_TRUE(svg.ends_with("</svg>\n"));
             // No coordinate is (the legend may say the file's extents are).
             for (const char* bad : {"\"inf", "\"-inf", "\"nan", "\"-nan", ",inf", ",-inf", ",nan", ",-nan"})
                 EXPECT_EQ(svg.find(bad), std::string::npos) << bad;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const ToolRun r = runTool(c.argv, config.file("config"));
        EXPECT_EQ(r.status, c.status) << r.err;
        c.check(r);
    }
}

TEST(HostileToolpath, PlotReadsFromAPipe) {
    TempDir dir, config;
    const std::string lathe = readFile(std::string(ZEFTRAN_SOURCE_DIR) + "/examples/lathe.apt");
    // The same --title is given to both runs, so the two drawings cannot differ by a title taken
    // from the input's name.
    const ToolRun piped = runTool({ZEFTRAN_PLOT_EXE, "/dev/stdin", "-o", dir.file("piped.svg"), "--title", "t"},
                              config.file("config"), {}, lathe, [] {
                                  // The standard input as a pipe, as `<(cat file)` gives it.
                                  int p[2];
                                  // 126 keeps a failed pipe apart from the 127 of a program that
                                  // could not be started.
                                  if (pipe(p) != 0) _exit(126);
                                  // A second process does the copying, because a pipe holds a
                                  // limited amount: a single process that filled it before
                                  // execve() would block with nobody reading.
                                  if (fork() == 0) {
                                      char buffer[4096];
                                      ssize_t n;
                                      close(p[0]);
                                      while ((n = read(0, buffer, sizeof buffer)) > 0)
                                          if (write(p[1], buffer, static_cast<size_t>(n)) != n) break;
                                      _exit(0);
                                  }
                                  // The plot must not hold a writing end itself, or its read would
                                  // never see the end of the input once the copier has gone.
                                  close(p[1]);
                                  dup2(p[0], 0);
                              });
    EXPECT_EQ(piped.status, 0) << piped.err;
    const ToolRun file = runTool({ZEFTRAN_PLOT_EXE, std::string(ZEFTRAN_SOURCE_DIR) + "/examples/lathe.apt", "-o",
                              dir.file("file.svg"), "--title", "t"},
                             config.file("config"));
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_TRUE(readFile(dir.file("piped.svg")) == readFile(dir.file("file.svg")));
}

#ifdef ZEFTRAN_HAVE_GUI

// What the font set-up keeps to the end is no leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// Qt needs the application object before any widget is made, so the view tests call this first and
// ignore the result.
QApplication& app() { return test::testApplication(); }

// Loads with progress ignored and a cancel flag that is never set, so a result without a model is
// a failure of the load itself.
view::Loaded loadFile(const std::string& path) {
    view::LoadRequest request;
    request.path = path;
    const std::atomic<bool> cancel{false};
    return view::load(request, [](double) {}, cancel);
}

TEST(HostileView, CoordinatesBeyondTheFloatRangeAreClippedInEveryView) {
    app();
    // 0,0,0 to 1e39 wrote beyond the drawing buffer; a small path at 1e20
    // stepped its grid lines by less than the coordinates' rounding, for ever.
    for (const char* file : {"beyond_float.apt", "far_small_extent.apt"}) {
        SCOPED_TRACE(file);
        view::Loaded loaded = loadFile(kHostile + file);
        ASSERT_TRUE(loaded.model);
        ASSERT_GE(loaded.model->vertices.size(), 2u);
        view::ToolpathView widget;
        // The view gets a bare pointer. `loaded` is declared before `widget` and so destroyed
        // after it, which keeps the model alive as long as the view.
        widget.setModel(loaded.model.get());
        widget.resize(320, 240);
        for (auto preset : {view::ViewPreset::Top, view::ViewPreset::Front, view::ViewPreset::Side,
                            view::ViewPreset::Iso, view::ViewPreset::Lathe}) {
            widget.setPreset(preset);
            widget.setAxesVisible(true);
            for (double zoom : {1.0, 1e3}) {
                // The fixed point is the middle of the 320 by 240 widget.
                widget.zoom(zoom, QPointF(160, 120));
                // grab() paints the widget at once without showing it. Getting past this line is
                // the real test, since a write outside the buffer or an endless grid loop would
                // happen during the painting.
                const QImage picture = widget.grab().toImage();
                EXPECT_EQ(picture.size(), QSize(320, 240));
            }
        }
    }
}

TEST(HostileView, TheViewerReadsNoSettingsFromAFifo) {
    app();
    TempDir config;
    fs::create_directories(config.file("BRONDELL"));
    ASSERT_EQ(::mkfifo(config.file("BRONDELL/ZEFTRAN.conf").c_str(), 0600), 0);
    // Copied into a string, because setenv() may invalidate the pointer from getenv(). An unset
    // variable is later put back as an empty one, which the XDG base directory rules treat the
    // same way.
    const std::string before = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    ::setenv("XDG_CONFIG_HOME", config.path.c_str(), 1);
    // The parsing runs in the test program itself, not in a child, so runTool()'s time limit does
    // not cover it.
    alarm(30);  // hung on the FIFO, the test ends by SIGALRM
    const view::LoadRequest r = view::parseViewerArguments({"part.inc", "-PRECISION", "3"});
    // Cancels the alarm, which would otherwise end the whole test program during a later test.
    alarm(0);
    ::setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    EXPECT_EQ(r.options.decimalPrecision, 3);
    EXPECT_TRUE(r.inc);
}

TEST(HostileView, ALineWithoutEndIsShownCut) {
    app();
    TempDir dir;
    // 20 MB in one line: the text pane shows its start.
    writeFile(dir.file("long.apt"), "GOTO/1,2,3\r\n" + std::string(20 << 20, '7'));
    view::ViewerWindow window;
    QEventLoop loop;
    // Connected before open(), so the signal that ends the loop cannot be missed.
    QObject::connect(&window, &view::ViewerWindow::loaded, &loop, &QEventLoop::quit);
    window.open(view::parseViewerArguments({dir.file("long.apt")}));
    loop.exec();
    auto* text = window.findChild<QPlainTextEdit*>();
    ASSERT_TRUE(text);
    // Blocks are numbered from 0, so 1 is the second line, the one with 20971520 digits.
    const QTextBlock second = text->document()->findBlockByNumber(1);
    ASSERT_TRUE(second.isValid());
    // 4096 characters of the line, then a space and the ellipsis, which count as two.
    EXPECT_LE(second.text().size(), 4096 + 2);
    EXPECT_TRUE(second.text().endsWith(QStringLiteral(" …")));
    // Lines are numbered from 1 here, so 2 is the cut line: it can still be selected.
    window.moveTextCursor(2);
    EXPECT_EQ(window.currentLine(), 2u);
}

#endif

}  // namespace
}  // namespace zeftran
