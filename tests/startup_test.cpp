// The program from its command line: direct runs, exit statuses, the
// overwrite question, error reports, and the persisted precisions.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "IncBuilder.h"
#include "Subprocess.h"
#include "TestFrontend.h"
#include "app/Settings.h"
#include "app/Startup.h"

namespace zeftran {
namespace {

using test::readFile;
using test::runProgram;
using test::TempDir;
using test::writeFile;

// Each test runs on a small INC file in its own temporary folder. The configuration folder lies
// there too, so the settings of the user running the tests are not involved.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        IncBuilder b;
        b.record(5, Payload().zeros(2));
        writeFile(dir.file("part.inc"), b.str());
    }
    std::string config() const { return dir.file("config"); }
    // Tests take an empty string to mean that nothing was stored; a settings file that was never
    // created reads as empty too.
    std::string settings() const { return readFile(dir.file("config/BRONDELL/ZEFTRAN.conf")); }
    TempDir dir;
};

TEST_F(Startup, DirectRunTranslatesAndStoresThePrecisions) {
    auto r = runProgram({"-I", dir.file("part.inc"), "-O", dir.file("part.apt")}, config());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The whole file is compared, so the CR LF line ends and the closing END and FINI count as
    // well.
    EXPECT_EQ(readFile(dir.file("part.apt")),
              "$$ VELMARC INC to APT Translator $Revision: 161 $ \r\nPARTNO/0\r\nUNITS/INCH\r\n"
              "END\r\nFINI\r\n");
    // No switch was given, so these are the defaults, 6 and 10. The space in the second key is
    // stored as %20.
    EXPECT_NE(settings().find("Precision=6"), std::string::npos);
    EXPECT_NE(settings().find("Vector%20Precision=10"), std::string::npos);
}

// One value lies inside the range 1 - 16 and one outside, so a single run shows that each
// precision is judged by itself. The second switch is in lower case and is accepted as well.
TEST_F(Startup, PrecisionSwitchPersistsToTheNextStartWithinRange) {
    // 65536 serves this run, but is not remembered: the stored 10 stays.
    auto r = runProgram({"-PRECISION", "3", "-vprecision", "65536", "-I", dir.file("part.inc"),
                         "-O", dir.file("part.apt")},
                        config());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "zeftran: -VPRECISION 65536 on välin 1 - 16 ulkopuolella: käytetään tässä ajossa, "
              "ei tallenneta.\n");
    EXPECT_NE(settings().find("Precision=3"), std::string::npos);
    EXPECT_NE(settings().find("Vector%20Precision=10"), std::string::npos);
    // Next start without the switches begins from the stored values and stores them again.
    r = runProgram({"-I", dir.file("part.inc"), "-O", dir.file("part.apt")}, config());
    EXPECT_EQ(r.err, "");
    EXPECT_NE(settings().find("Precision=3"), std::string::npos);
}

TEST_F(Startup, CommandLinePrecisionsServeTheRunAndOnlyThoseInRangeAreStored) {
    // A five-axis move, so that both precisions are used: x = 1.5, axis (0, 0, 1).
    IncBuilder b;
    b.record(101, Payload::of(101).values({1.5, 2, 3, 0, 0, 1}));
    writeFile(dir.file("move.inc"), b.str());
    // One value goes to both switches. precision is the number the run must print with, and stored
    // says whether it must reach the settings file.
    struct Case {
        std::string arg;  // a leading "-" would make a switch: -1 is given as 2^32 - 1, which wraps
        int precision;
        bool stored;
    };
    // The program has not run yet, so the folder for the prepared settings file has to be made
    // here.
    std::filesystem::create_directories(dir.file("config/BRONDELL"));
    // The values stand on both sides of each limit: 0 and 1 at the lower one, 16 and 17 at the
    // upper one.
    for (const Case& c : {Case{"4294967295", -1, false}, Case{"0", 0, false}, Case{"1", 1, true},
                          Case{"16", 16, true}, Case{"17", 17, false}, Case{"65536", 65536, false}}) {
        SCOPED_TRACE(c.arg);
        // Written anew for every case. 5 and 9 are none of the values tried, so a kept value can't
        // be mistaken for a stored one.
        writeFile(dir.file("config/BRONDELL/ZEFTRAN.conf"), "[Settings]\nPrecision=5\nVector%20Precision=9\n");
        const std::string p = std::to_string(c.precision);
        auto r = runProgram({"-5", "-PRECISION", c.arg, "-VPRECISION", c.arg, "-I", dir.file("move.inc"), "-O",
                             dir.file("move.apt")},
                            config());
        EXPECT_EQ(r.status, 0) << r.err;
        // The run prints with the value given, whether it is stored or not.
        std::string text = readFile(dir.file("move.apt"));
        // A long statement is broken by "$" and CR LF. Taking these three characters out joins the
        // pieces again, so that a number with thousands of decimals can be found as one string.
        for (size_t at; (at = text.find("$\r\n")) != std::string::npos;) text.erase(at, 3);
        // The longest number has 65536 decimals, two characters before them and the ending zero,
        // 65539 in all.
        std::vector<char> x(70000), k(70000);
        // The C library makes the expected text. It treats a negative precision as not given, so
        // -1 prints 1.500000, while 0 rounds 1.5 to 2.
        std::snprintf(x.data(), x.size(), "%.*f", c.precision, 1.5);
        std::snprintf(k.data(), k.size(), "%.*f", c.precision, 1.0);
        EXPECT_NE(text.find("GOTO/" + std::string(x.data()) + ","), std::string::npos) << text.substr(0, 200);
        // The axis comes last in the statement, so its final 1 is followed by the line end.
        EXPECT_NE(text.find("," + std::string(k.data()) + "\r\n"), std::string::npos);
        // Only a value the dialog would accept replaces the stored one.
        const std::string want = c.stored ? "Precision=" + p + "\n" : "Precision=5\n";
        const std::string wantVector = c.stored ? "Vector%20Precision=" + p + "\n" : "Vector%20Precision=9\n";
        // The newline in front ties the match to the start of a line; otherwise the vector key,
        // which also ends in "Precision", could satisfy it.
        EXPECT_NE(settings().find("\n" + want), std::string::npos) << settings();
        EXPECT_NE(settings().find(wantVector), std::string::npos) << settings();
        // A warning appears exactly when the value was not stored.
        EXPECT_EQ(r.err.empty(), c.stored) << r.err;
    }
}

TEST_F(Startup, MissingInputIsReportedAndStoresNothing) {
    writeFile(dir.file("keep.apt"), "old");
    // The precision 4 is within range, so it is the failed run alone that keeps it out of the
    // settings.
    auto r = runProgram({"-I", dir.file("missing.inc"), "-O", dir.file("keep.apt"), "-PRECISION",
                         "4"},
                        config());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("INC tiedoston avaaminen epäonnistui: " + dir.file("missing.inc") +
                         ": tiedostoa tai hakemistoa ei ole"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(dir.file("keep.apt")), "old");
    EXPECT_EQ(settings(), "");
}

TEST_F(Startup, MalformedInputExitsOneAfterMessage104NamingTheFile) {
    // Five bytes, where the header alone takes 94.
    writeFile(dir.file("bad.inc"), "short");
    auto r = runProgram({"-I", dir.file("bad.inc"), "-O", dir.file("bad.apt")}, config());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zeftran: " + dir.file("bad.inc") +
                         ": Virheelinen muoto luettaessa INC tietuetta.\n"
                         "zeftran: otsikko: otsikko on lyhyempi kuin 94 tavua\n");
    EXPECT_EQ(readFile(dir.file("bad.apt")), "");
    EXPECT_EQ(settings(), "");  // only a run that went well stores its precisions

    IncBuilder b;
    // The record's frame is consistent, 7 words being 14 bytes, but a record 3 needs 20 words. It
    // begins at 108: the header's 94 bytes and 14 for the move before it.
    b.move(1, 0, 0, 0).recordWithSize(3, 7, std::vector<uint8_t>(14, 0));
    writeFile(dir.file("arc.inc"), b.str());
    r = runProgram({"-I", dir.file("arc.inc"), "-O", dir.file("arc.apt")}, config());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zeftran: " + dir.file("arc.inc") +
                         ": Virheelinen muoto luettaessa INC tietuetta.\n"
                         "zeftran: tietuetyyppi 3 (circular feed move) kohdassa 108: "
                         "koko 7 sanaa, odotettiin 20\n");
}

TEST_F(Startup, Message104OfTheWireLookAheadEndsTheRunWithStatusOne) {
    // The wire operation's look-ahead finds a record 4 of the wrong size. The
    // record loop never meets it: record 53 reads no payload, so the loop
    // takes its two bytes as the frame of a record 5 that covers the 4.
    IncBuilder b;
    // The payload 5, 11 reads as a record of type 5 with 11 words. Those 22 bytes are just the
    // two-byte frame of record 4 and its 20 zeros, so the loop ends exactly at the end of the
    // file.
    b.record(243, Payload().s32(26)).recordWithSize(53, 1, {5, 11}).record(4, Payload().zeros(20));
    writeFile(dir.file("wire.inc"), b.str());
    auto r = runProgram({"-OP", "-I", dir.file("wire.inc"), "-O", dir.file("wire.apt")}, config());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Virheelinen muoto luettaessa INC tietuetta."), std::string::npos) << r.err;
    const std::string apt = readFile(dir.file("wire.apt"));
    // The last 11 characters are the closing statements: the output is finished properly although
    // the status is 1.
    EXPECT_EQ(apt.substr(apt.size() - 11), "END\r\nFINI\r\n");
}

TEST(SettingsFile, LiesUnderTheUsersConfigFolderOrNowhere) {
    // A null here means that the variable is not set at all, as opposed to set but empty.
    struct Case {
        const char* config;
        const char* home;
        std::string path;
    };
    // An absolute configuration path wins. A relative one is passed over for the home folder, and
    // with neither the path is empty.
    const Case cases[] = {
        {"/x/cfg", "/h", "/x/cfg/BRONDELL/ZEFTRAN.conf"},
        {nullptr, "/h", "/h/.config/BRONDELL/ZEFTRAN.conf"},
        {"relative", "/h", "/h/.config/BRONDELL/ZEFTRAN.conf"},
        {nullptr, nullptr, ""},
        {"", "", ""},
    };
    // Copied into strings, since the pointers getenv returns may not survive the setenv calls
    // below. An unset variable is saved as empty, which the last case shows to give the same path.
    const std::string savedConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    for (const Case& c : cases) {
        c.config ? ::setenv("XDG_CONFIG_HOME", c.config, 1) : ::unsetenv("XDG_CONFIG_HOME");
        c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
        EXPECT_EQ(settingsFilePath(), c.path);
    }
    // Nowhere to store: nothing is written, not even at the root.
    const bool rootHadIt = std::filesystem::exists("/.config/BRONDELL");
    TranslatorOptions options;
    SaveSettings(options);
    EXPECT_EQ(std::filesystem::exists("/.config/BRONDELL"), rootHadIt);
    ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    ::setenv("HOME", savedHome.c_str(), 1);
}

TEST(SettingsFile, KeepsWhatElseTheFileHolds) {
    TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
    std::filesystem::create_directories(dir.file("BRONDELL"));
    const std::string file = dir.file("BRONDELL/ZEFTRAN.conf");
    struct Case {
        std::string before, after;
    };
    // Saving changes only its own two keys. A known key is replaced where it stands, a missing one
    // goes to the end of its section ahead of the blank line, and a missing section is added last.
    // The final case also turns an unescaped key, a quoted value and CR LF ends into the usual
    // form.
    const Case cases[] = {
        {"", "[Settings]\nPrecision=3\nVector%20Precision=12\n"},
        {"[Other]\nx=1\n", "[Other]\nx=1\n\n[Settings]\nPrecision=3\nVector%20Precision=12\n"},
        {"[Settings]\nPrecision=9\nFoo=bar\n\n[Other]\nx=1\n",
         "[Settings]\nPrecision=3\nFoo=bar\nVector%20Precision=12\n\n[Other]\nx=1\n"},
        {"[Settings]\r\nVector Precision=\"7\"\r\n",
         "[Settings]\nVector%20Precision=12\nPrecision=3\n"},
    };
    for (const Case& c : cases) {
        writeFile(file, c.before);
        TranslatorOptions loaded;
        LoadSettings(loaded);
        // Saved from fresh options, so the values loaded just before have no part in the result.
        TranslatorOptions options;
        options.decimalPrecision = 3;
        options.vectorPrecision = 12;
        SaveSettings(options);
        EXPECT_EQ(readFile(file), c.after) << c.before;
        LoadSettings(loaded);
        EXPECT_EQ(loaded.decimalPrecision, 3);
        EXPECT_EQ(loaded.vectorPrecision, 12);
    }
    // Values as the old store wrote them, and what is not a number.
    writeFile(file, "[Settings]\nPrecision=-5\nVector%20Precision=4294967297\n");
    TranslatorOptions loaded;
    LoadSettings(loaded);
    // Loading applies no range: -5 is taken as it is, and 4294967297, which is 2^32 + 1, wraps to
    // 1.
    EXPECT_EQ(loaded.decimalPrecision, -5);
    EXPECT_EQ(loaded.vectorPrecision, 1);
    writeFile(file, "[Settings]\nPrecision=abc\nVector%20Precision=7.5\n");
    TranslatorOptions kept;
    LoadSettings(kept);
    // Text that isn't a whole number leaves the option as it was, here at the defaults.
    EXPECT_EQ(kept.decimalPrecision, 6);
    EXPECT_EQ(kept.vectorPrecision, 10);
}

TEST_F(Startup, FailedWriteIsReportedAndStoresNothing) {
    // On Linux /dev/full opens normally and refuses every write for lack of space, so the failure
    // comes when writing and not when opening.
    auto r = runProgram({"-I", dir.file("part.inc"), "-O", "/dev/full"}, config());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("APT tiedoston kirjoittaminen epäonnistui: /dev/full: laitteella ei ole tilaa"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(settings(), "");
}

TEST_F(Startup, OutputThatCannotBeOpenedIsReported) {
    // The folders on the way don't exist, and the program doesn't create them.
    auto r = runProgram({"-I", dir.file("part.inc"), "-O", dir.file("no/such/dir.apt")}, config());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("APT tiedoston avaaminen epäonnistui"), std::string::npos) << r.err;
}

TEST_F(Startup, NothingToRunWithoutBothPaths) {
    // No arguments, one path only, and two names without switches. The last list has both paths,
    // yet with -D it doesn't run either. Each gives status 2 and the usage text.
    for (std::vector<std::string> args :
         {std::vector<std::string>{}, {"-I", dir.file("part.inc")}, {"a.inc", "b.apt"},
          {"-I", dir.file("part.inc"), "-O", dir.file("x.apt"), "-D"}}) {
        auto r = runProgram(args, config());
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("zeftran -I"), std::string::npos) << r.err;
        EXPECT_EQ(settings(), "");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.apt")));
}

TEST_F(Startup, OverwriteQuestion) {
    const std::string out = dir.file("exists.apt");
    // -C turns the question on.
    std::vector<std::string> args = {"-C", "-I", dir.file("part.inc"), "-O", out};

    // No terminal to ask: nothing is overwritten.
    writeFile(out, "old");
    // Status 2 stands for a run that never started, both here and when the answer is no.
    auto r = runProgram(args, config());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(readFile(out), "old");
    EXPECT_EQ(settings(), "");

    // Asked on the terminal: "e" declines, "k" continues.
    r = runProgram(args, config(), true, "e\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("Apt tiedosto jo olemassa.\r\nKorvataanko se? (k/e)"), std::string::npos) << r.out;
    EXPECT_EQ(readFile(out), "old");
    r = runProgram(args, config(), true, "k\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(readFile(out).find("FINI"), std::string::npos);

    // No question for a file that does not exist yet.
    r = runProgram({"-C", "-I", dir.file("part.inc"), "-O", dir.file("new.apt")}, config());
    EXPECT_EQ(r.status, 0);
}

// Called inside this process, because the failing display has to be handed over as an object. That
// is why the configuration folder is set in the test's own environment.
TEST_F(Startup, AnyExceptionOutOfTheRunEndsItWithoutStoring) {
    ::setenv("XDG_CONFIG_HOME", config().c_str(), 1);
    writeFile(dir.file("part.apt"), "old");
    // The progress display fails in the middle of the run, as an exhausted
    // memory would: the run ends, nothing is stored, the status says so.
    test::TestFrontend frontend([] { throw std::runtime_error("no memory"); });
    // A value the run is not expected to return, so an exception that got out would leave it
    // visible.
    int status = -1;
    EXPECT_NO_THROW(status = runApplication(
                        {"-PRECISION", "3", "-I", dir.file("part.inc"), "-O", dir.file("part.apt")},
                        frontend));
    EXPECT_EQ(status, kExitFailed);
    EXPECT_EQ(frontend.errors, std::vector<std::string>{"Kääntäminen keskeytyi: odottamaton virhe"});
    EXPECT_EQ(settings(), "");
    // The old APT file stays, and no temporary file is left beside it.
    EXPECT_EQ(readFile(dir.file("part.apt")), "old");
    // The two entries are part.inc and part.apt. A configuration folder would be a third, so the
    // count also shows that none was made.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path),
                            std::filesystem::directory_iterator()),
              2);
}

TEST_F(Startup, ProgressIsShownOnlyOnATerminal) {
    auto r = runProgram({"-I", dir.file("part.inc"), "-O", dir.file("p.apt")}, config());
    EXPECT_EQ(r.err, "");
    r = runProgram({"-I", dir.file("part.inc"), "-O", dir.file("p.apt")}, config(), true);
    EXPECT_EQ(r.status, 0);
    // The carriage return in front takes the cursor to the start of the line, so that a figure
    // overwrites the one before it.
    EXPECT_EQ(r.out, "\r100%\r\n");
}

TEST_F(Startup, HelpAndVersion) {
    auto r = runProgram({"--help"}, config());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("-TOOLINFO"), std::string::npos);
    EXPECT_NE(r.out.find("Tulosta työkaluinformaatio"), std::string::npos);
    EXPECT_NE(r.out.find("Desimaalitarkkuus (oletus 6; arvo muistetaan"), std::string::npos);
    r = runProgram({"--version"}, config());
    EXPECT_EQ(r.status, 0);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test of the prefix.
    EXPECT_EQ(r.out.rfind("zeftran ", 0), 0u);
    EXPECT_EQ(settings(), "");
}

}  // namespace
}  // namespace zeftran
