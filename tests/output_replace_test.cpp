// How the program treats the files around a run: the APT file is replaced
// whole or not at all (signals, failed writes, failed reads), the input is
// never the output, non-regular files are used as they are, and an input
// that changes while it is read does not pass for a whole toolpath.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>

#include "IncBuilder.h"
#include "Subprocess.h"
#include "TestFrontend.h"
#include "app/Startup.h"

namespace zeftran {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::runProgram;
using test::startProgram;
using test::TempDir;
using test::writeFile;

constexpr const char* kOld = "old APT file\r\n";

// A tool change and an operation marker, which end the scans of the preamble
// and of the tool change at once, then moves enough for several megabytes of
// APT text: many writes of the output.
constexpr size_t kMovesStart = 94 + 2 + 36 + 2 + 4;
std::string largeInput() {
    IncBuilder b;
    b.record(201, Payload().zeros(36)).record(243, Payload().s32(7));
    for (int i = 0; i < 150000; ++i) b.move(1, static_cast<float>(i), 2.5f, -1.0f);
    return b.str();
}

// The environment the fault shim needs in the program (also under the
// sanitizers, whose runtime then is not the first library loaded).
std::vector<std::string> shimEnvironment(std::vector<std::string> settings) {
    std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
    if (const char* a = std::getenv("ASAN_OPTIONS")) asan += std::string(":") + a;
    settings.push_back(asan);
    settings.push_back(std::string("LD_PRELOAD=") + ZEFTRAN_FAULT_SHIM);
    return settings;
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class OutputReplace : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir.file("part.apt"), kOld);
        IncBuilder small;
        small.move(1, 1, 2, 3);
        writeFile(dir.file("part.inc"), small.str());
    }
    std::string config() const { return scratch.file("config"); }
    bool settingsStored() const { return fs::exists(scratch.file("config/BRONDELL/ZEFTRAN.conf")); }
    // What the folder of the files holds besides the input and the output.
    std::vector<std::string> strays() const {
        std::vector<std::string> names = namesIn(dir.path);
        std::erase_if(names, [](const std::string& n) { return n == "part.inc" || n == "part.apt"; });
        return names;
    }
    int waitFor(pid_t pid) const {
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
    TempDir dir;      // the INC and APT files
    TempDir scratch;  // settings and the program's stderr
};

TEST_F(OutputReplace, SignalDuringTheRunLeavesTheOldFileAndEndsByTheSignal) {
    writeFile(dir.file("part.inc"), largeInput());
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        // The program stops itself after its first write of the output.
        pid_t pid = startProgram({"-I", dir.file("part.inc"), "-O", dir.file("part.apt")},
                                 config(), shimEnvironment({"ZEFTRAN_SHIM_STOP_AFTER_WRITES=1"}),
                                 scratch.file("err"));
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(status)) << readFile(scratch.file("err"));
        // Meanwhile the new text is in a temporary file beside the old one.
        const std::vector<std::string> during = strays();
        ASSERT_EQ(during.size(), 1u);
        EXPECT_EQ(during[0].rfind(".part.apt.zeftran-", 0), 0u) << during[0];
        EXPECT_GT(fs::file_size(dir.path / during[0]), 0u);

        kill(pid, signal);
        kill(pid, SIGCONT);
        status = waitFor(pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(readFile(dir.file("part.apt")), kOld);
        EXPECT_EQ(strays(), std::vector<std::string>{});
        EXPECT_FALSE(settingsStored());
    }
}

// Limits the files of the child to `bytes`; the file-size signal is ignored
// (the write fails) or left as it is (it ends the program).
std::function<void()> fileSizeLimit(rlim_t bytes, bool ignoreSignal) {
    return [=] {
        signal(SIGXFSZ, ignoreSignal ? SIG_IGN : SIG_DFL);
        struct rlimit limit {bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
}

TEST_F(OutputReplace, FailedWriteLeavesTheOldFile) {
    writeFile(dir.file("part.inc"), largeInput());
    struct Case {
        const char* name;
        std::vector<std::string> env;
        std::function<void()> inChild;
        const char* reason;
    };
    const Case cases[] = {
        {"file size limit", {}, fileSizeLimit(1 << 20, true), "tiedosto on liian suuri"},
        // The output blocks before it have been handed over and written.
        {"file size limit at a later block", {}, fileSizeLimit(3 << 20, true),
         "tiedosto on liian suuri"},
        {"write returns 0", shimEnvironment({"ZEFTRAN_SHIM_WRITE_ZERO=1"}), {}, "siirräntävirhe"},
        {"write returns 0, written without a thread",
         shimEnvironment({"ZEFTRAN_SHIM_WRITE_ZERO=1", "ZEFTRAN_SHIM_NO_THREADS=1"}), {},
         "siirräntävirhe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pid_t pid = startProgram({"-I", dir.file("part.inc"), "-O", dir.file("part.apt")},
                                 config(), c.env, scratch.file("err"), c.inChild);
        int status = waitFor(pid);
        const std::string err = readFile(scratch.file("err"));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << err;
        EXPECT_NE(err.find("APT tiedoston kirjoittaminen epäonnistui: " + dir.file("part.apt") +
                           ": " + c.reason),
                  std::string::npos)
            << err;
        EXPECT_EQ(readFile(dir.file("part.apt")), kOld);
        EXPECT_EQ(strays(), std::vector<std::string>{});
        EXPECT_FALSE(settingsStored());
    }
}

TEST_F(OutputReplace, WithoutAThreadForTheWritesTheOutputIsTheSame) {
    writeFile(dir.file("part.inc"), largeInput());
    auto whole = runProgram({"-I", dir.file("part.inc"), "-O", dir.file("whole.apt")}, config());
    ASSERT_EQ(whole.status, 0) << whole.err;
    pid_t pid = startProgram({"-I", dir.file("part.inc"), "-O", dir.file("part.apt")}, config(),
                             shimEnvironment({"ZEFTRAN_SHIM_NO_THREADS=1"}), scratch.file("err"));
    const int status = waitFor(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << readFile(scratch.file("err"));
    EXPECT_TRUE(readFile(dir.file("part.apt")) == readFile(dir.file("whole.apt")));
}

TEST_F(OutputReplace, PartialWritesStillGiveTheWholeOutput) {
    IncBuilder b;
    for (int i = 0; i < 3000; ++i) b.move(1, static_cast<float>(i), 2.5f, -1.0f);
    writeFile(dir.file("part.inc"), b.str());
    auto whole = runProgram({"-I", dir.file("part.inc"), "-O", dir.file("whole.apt")}, config());
    ASSERT_EQ(whole.status, 0) << whole.err;
    // Each write writes fewer bytes than asked, down to one: the rest must be
    // written by the writes after it.
    for (const char* atMost : {"4096", "7", "1"}) {
        for (bool thread : {true, false}) {
            SCOPED_TRACE(std::string(atMost) + (thread ? " bytes a write" : " bytes a write, without a thread"));
            std::vector<std::string> env = {std::string("ZEFTRAN_SHIM_WRITE_AT_MOST=") + atMost};
            if (!thread) env.push_back("ZEFTRAN_SHIM_NO_THREADS=1");
            writeFile(dir.file("part.apt"), kOld);
            pid_t pid = startProgram({"-I", dir.file("part.inc"), "-O", dir.file("part.apt")}, config(),
                                     shimEnvironment(env), scratch.file("err"));
            const int status = waitFor(pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << readFile(scratch.file("err"));
            EXPECT_TRUE(readFile(dir.file("part.apt")) == readFile(dir.file("whole.apt")));
            EXPECT_EQ(strays(), std::vector<std::string>{"whole.apt"});
        }
    }
}

TEST_F(OutputReplace, FileSizeSignalLeavesTheOldFileAndEndsByTheSignal) {
    // The signal comes to the thread whose write passes the limit.
    writeFile(dir.file("part.inc"), largeInput());
    pid_t pid = startProgram({"-I", dir.file("part.inc"), "-O", dir.file("part.apt")}, config(),
                             {}, scratch.file("err"), fileSizeLimit(2 << 20, false));
    const int status = waitFor(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    EXPECT_EQ(readFile(dir.file("part.apt")), kOld);
    EXPECT_EQ(strays(), std::vector<std::string>{});
    EXPECT_FALSE(settingsStored());
}

TEST_F(OutputReplace, OutputThatIsTheInputIsRefusedBeforeAnythingIsWritten) {
    const std::string inc = readFile(dir.file("part.inc"));
    fs::create_hard_link(dir.file("part.inc"), dir.file("hard.apt"));
    fs::create_symlink(dir.file("part.inc"), dir.file("soft.apt"));
    for (const std::string& out :
         {dir.file("part.inc"), (dir.path / "." / "part.inc").string(), dir.file("hard.apt"),
          dir.file("soft.apt")}) {
        SCOPED_TRACE(out);
        for (bool warn : {false, true}) {
            std::vector<std::string> args = {"-I", dir.file("part.inc"), "-O", out};
            if (warn) args.push_back("-C");
            auto r = runProgram(args, config());
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "zeftran: APT tiedosto " + out + " on sama tiedosto kuin INC tiedosto " +
                                 dir.file("part.inc") + "; mitään ei kirjoitettu.\n");
            EXPECT_EQ(readFile(dir.file("part.inc")), inc);
        }
    }
    EXPECT_TRUE(fs::is_symlink(dir.file("soft.apt")));
    EXPECT_FALSE(settingsStored());

    // The settings file is refused the same way, whether or not it exists yet.
    const std::string settings = scratch.file("config/BRONDELL/ZEFTRAN.conf");
    for (int existing = 0; existing < 2; ++existing) {
        auto r = runProgram({"-I", dir.file("part.inc"), "-O", settings}, config());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "zeftran: APT tiedosto " + settings + " on ohjelman asetustiedosto " +
                             settings + "; mitään ei kirjoitettu.\n");
        fs::create_directories(scratch.file("config/BRONDELL"));
        writeFile(settings, "[Settings]\nPrecision=4\n");
    }
    EXPECT_EQ(readFile(settings), "[Settings]\nPrecision=4\n");
}

TEST_F(OutputReplace, NonRegularOutputsAreWrittenDirectlyAndLinksStay) {
    // A FIFO: the reader gets the whole text.
    ASSERT_EQ(mkfifo(dir.file("fifo.apt").c_str(), 0600), 0);
    pid_t pid = startProgram({"-I", dir.file("part.inc"), "-O", dir.file("fifo.apt")}, config(), {},
                             scratch.file("err"));
    int fifo = open(dir.file("fifo.apt").c_str(), O_RDONLY);
    const std::string viaFifo = test::drain(fifo);
    close(fifo);
    int status = waitFor(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(scratch.file("err"));
    EXPECT_NE(viaFifo.find("GOTO/1.000000,2.000000,3.000000\r\nEND\r\nFINI\r\n"), std::string::npos)
        << viaFifo;

    // The standard output.
    auto r = runProgram({"-I", dir.file("part.inc"), "-O", "/dev/stdout"}, config());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, viaFifo);

    // A symbolic link: the file it points to is replaced, with its mode.
    writeFile(dir.file("real.apt"), kOld);
    chmod(dir.file("real.apt").c_str(), 0640);
    fs::create_symlink("real.apt", dir.file("link.apt"));
    r = runProgram({"-I", dir.file("part.inc"), "-O", dir.file("link.apt")}, config());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir.file("link.apt")));
    EXPECT_EQ(readFile(dir.file("real.apt")), viaFifo);
    EXPECT_EQ(fs::status(dir.file("real.apt")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(OutputReplace, FifoInputIsRefusedAtOnce) {
    ASSERT_EQ(mkfifo(dir.file("fifo.inc").c_str(), 0600), 0);
    auto r = runProgram({"-I", dir.file("fifo.inc"), "-O", dir.file("part.apt")}, config());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zeftran: INC tiedoston avaaminen epäonnistui: " + dir.file("fifo.inc") +
                         ": ei ole tavallinen tiedosto (putki tai laite)\n");
    EXPECT_EQ(readFile(dir.file("part.apt")), kOld);
}

TEST_F(OutputReplace, ReadFailureKeepsEveryStatementTranslatedBeforeIt) {
    const std::string input = largeInput();
    writeFile(dir.file("part.inc"), input);
    auto whole = runProgram({"-I", dir.file("part.inc"), "-O", dir.file("whole.apt")}, config());
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string full = readFile(dir.file("whole.apt"));

    // Reads from 1 MiB on fail: the records before it are all translated.
    constexpr long kFailAt = 1 << 20;
    pid_t pid = startProgram({"-I", dir.file("part.inc"), "-O", dir.file("part.apt")}, config(),
                             shimEnvironment({"ZEFTRAN_SHIM_READ_FAIL_AT=" + std::to_string(kFailAt)}),
                             scratch.file("err"));
    int status = waitFor(pid);
    const std::string err = readFile(scratch.file("err"));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << err;
    EXPECT_NE(err.find("INC tiedoston lukeminen epäonnistui: " + dir.file("part.inc") +
                       ": siirräntävirhe"),
              std::string::npos)
        << err;
    const std::string kept = readFile(dir.file("part.apt"));
    EXPECT_EQ(full.compare(0, kept.size(), kept), 0);
    // 14 bytes a move.
    const int lastWhole = static_cast<int>((kFailAt - kMovesStart) / 14) - 1;
    const std::string lastLine = "GOTO/" + std::to_string(lastWhole) + ".000000,2.500000,-1.000000\r\n";
    EXPECT_NE(kept.find(lastLine), std::string::npos) << kept.substr(kept.size() - std::min<size_t>(kept.size(), 200));
    EXPECT_EQ(kept.find("END\r\n"), std::string::npos);
}

TEST_F(OutputReplace, InputWhoseLengthChangesWhileReadEndsWithStatusOne) {
    IncBuilder b;
    for (int i = 0; i < 4; ++i) b.move(1, static_cast<float>(i), 0, 0);
    const std::string input = b.str();
    const std::string path = dir.file("part.inc");
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"cut at a record boundary", [&] { fs::resize_file(path, input.size() - 14); }},
        {"grown", [&] { writeFile(path, input + input.substr(94)); }},
    };
    ::setenv("XDG_CONFIG_HOME", config().c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, input);
        // Another program changes the input at the first record.
        test::TestFrontend frontend(c.change);
        EXPECT_EQ(runApplication({"-I", path, "-O", dir.file("part.apt")}, frontend), kExitFailed);
        EXPECT_EQ(frontend.errors, std::vector<std::string>{"INC tiedoston lukeminen epäonnistui: " +
                                                            path +
                                                            ": sen pituus muuttui kesken lukemisen"});
        const std::string out = readFile(dir.file("part.apt"));
        EXPECT_NE(out.find("GOTO/0.000000"), std::string::npos) << out;
        EXPECT_EQ(out.find("END\r\n"), std::string::npos) << out;
    }
}

TEST_F(OutputReplace, StaleSettingsLockDoesNotDelayTheRun) {
    fs::create_directories(scratch.file("config/BRONDELL"));
    writeFile(scratch.file("config/BRONDELL/ZEFTRAN.conf.lock"), "");
    writeFile(scratch.file("config/BRONDELL/ZEFTRAN.conf.lock.rmlock"), "");
    const auto start = std::chrono::steady_clock::now();
    auto r = runProgram({"-PRECISION", "5", "-I", dir.file("part.inc"), "-O", dir.file("part.apt")},
                        config());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(settingsStored());
    // A lock that stops the run is waited out for half a minute.
    EXPECT_LT(took, std::chrono::seconds(5));
}

}  // namespace
}  // namespace zeftran
