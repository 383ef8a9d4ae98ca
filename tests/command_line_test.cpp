// Command-line parsing: switch names, value markers in their fixed order,
// scanf-like conversions, silent ignoring.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace zeftran {
namespace {

// Each test gives an argument list, without a program name, to the parser on freshly defaulted
// options and then reads the option fields. A switch either sets a flag at once or leaves a marker
// pending. The next argument that is not a switch goes to one pending marker, chosen by a fixed
// order and not by which switch was typed last. Text that fails its conversion is used up all the
// same and leaves the option as it was.
TranslatorOptions parse(std::vector<std::string> args) {
    TranslatorOptions o;
    ParseCommandLine(o, args);
    return o;
}

// Switch names match in any case, but a value keeps its own spelling: Part.APT comes back as
// typed.
TEST(CommandLine, PathsAndFlagsAnyCase) {
    TranslatorOptions o = parse({"-i", "part.inc", "-o", "Part.APT", "-d", "-Toolinfo", "-tc"});
    EXPECT_EQ(o.inputPath, "part.inc");
    EXPECT_EQ(o.outputPath, "Part.APT");
    EXPECT_EQ(o.forceDialog, 1);
    EXPECT_EQ(o.toolInfo, 1);
    EXPECT_EQ(o.latheRoughingCycle, 1);
    EXPECT_EQ(o.worldCoordinates, 0);
}

TEST(CommandLine, EveryFlagSwitchSetsItsOption) {
    struct Case {
        const char* sw;
        int32_t TranslatorOptions::*field;
    } cases[] = {
        {"-W", &TranslatorOptions::worldCoordinates}, {"-5", &TranslatorOptions::toolVectors},
        {"-X", &TranslatorOptions::quadrantMoves},    {"-B", &TranslatorOptions::rowStatements},
        {"-N", &TranslatorOptions::rapidLevels},      {"-OP", &TranslatorOptions::operationInfo},
        {"-TOOLINFO", &TranslatorOptions::toolInfo},  {"-CVIEW", &TranslatorOptions::cviewInfo},
        {"-EVENT", &TranslatorOptions::eventOutput},  {"-DEBUG", &TranslatorOptions::debugComments},
        {"-TC", &TranslatorOptions::latheRoughingCycle}, {"-C", &TranslatorOptions::warnOverwrite},
        {"-FAR", &TranslatorOptions::feedAfterRapid}, {"-P", &TranslatorOptions::toolPreselect},
        {"-D", &TranslatorOptions::forceDialog},      {"-M", &TranslatorOptions::outputMatrix},
    };
    for (const auto& c : cases) {
        // Giving the switch twice must still leave 1, so a flag is set, not toggled or counted.
        TranslatorOptions o = parse({c.sw, c.sw});
        EXPECT_EQ(o.*c.field, 1) << c.sw;
    }
    // The -M switch turns on worldCoordinates along with its own outputMatrix.
    TranslatorOptions m = parse({"-M"});
    EXPECT_EQ(m.worldCoordinates, 1);
}

TEST(CommandLine, ValueConversions) {
    // Conversion reads the leading numeric part: 12.5mm gives 12.5 and 1e gives 1. The word inf
    // and hexadecimal are not understood, so inf leaves 360 and 0x10 stops after its 0. An integer
    // keeps its low 32 bits, so 4294967297, which is 2^32 + 1, ends as 1. The leading blanks in
    // the -1.5e1x row keep it from being taken for a switch.
    struct Case {
        std::vector<std::string> args;
        double feed;
        double rapid;
        int32_t precision;
        int32_t vprecision;
    } cases[] = {
        {{"-F", "abc"}, 360.0, 360.0, 6, 10},
        {{"-F", "12.5mm"}, 12.5, 360.0, 6, 10},
        {{"-R", " \t-1.5e1x"}, 360.0, -15.0, 6, 10},
        {{"-F", "1e"}, 1.0, 360.0, 6, 10},
        {{"-F", ".5"}, 0.5, 360.0, 6, 10},
        {{"-F", "inf"}, 360.0, 360.0, 6, 10},
        {{"-F", "0x10"}, 0.0, 360.0, 6, 10},
        {{"-F", "1e400"}, HUGE_VAL, 360.0, 6, 10},
        {{"-PRECISION", "7.9"}, 360.0, 360.0, 7, 10},
        {{"-PRECISION", "0"}, 360.0, 360.0, 0, 10},
        {{"-VPRECISION", "+16"}, 360.0, 360.0, 6, 16},
        {{"-PRECISION", "4294967297"}, 360.0, 360.0, 1, 10},
        {{"-PRECISION", "-2147483649"}, 360.0, 360.0, 6, 10},  // "-..." is a switch
        {{"-PRECISION", "x", "-VPRECISION", "3"}, 360.0, 360.0, 6, 3},
        {{"-F30"}, 360.0, 360.0, 6, 10},
        {{"-F"}, 360.0, 360.0, 6, 10},
    };
    for (const auto& c : cases) {
        TranslatorOptions o = parse(c.args);
        std::string what = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        // All four values are compared in every row, so a number that lands in another switch's
        // option shows up too.
        EXPECT_EQ(o.feedAngleLimit, c.feed) << what;
        EXPECT_EQ(o.rapidAngleLimit, c.rapid) << what;
        EXPECT_EQ(o.decimalPrecision, c.precision) << what;
        EXPECT_EQ(o.vectorPrecision, c.vprecision) << what;
    }
}

TEST(CommandLine, PendingMarkersTakeArgumentsInFixedOrder) {
    TranslatorOptions o = parse({"-O", "-I", "a", "b"});
    EXPECT_EQ(o.inputPath, "a");
    EXPECT_EQ(o.outputPath, "b");

    // -3 is an unrecognised switch; part.inc goes to the still pending
    // PRECISION, fails its conversion and is consumed; I stays pending.
    o = parse({"-PRECISION", "-3", "-I", "part.inc"});
    EXPECT_EQ(o.decimalPrecision, 6);
    EXPECT_EQ(o.inputPath, "");
    o = parse({"-PRECISION", "-3", "-I", "part.inc", "next.inc"});
    EXPECT_EQ(o.inputPath, "next.inc");

    o = parse({"-F", "-R", "-I", "in.inc", "10", "20"});
    // F takes "in.inc" (conversion fails), R takes 10, I takes 20.
    EXPECT_EQ(o.feedAngleLimit, 360.0);
    EXPECT_EQ(o.rapidAngleLimit, 10.0);
    EXPECT_EQ(o.inputPath, "20");
}

// With no marker pending, a plain argument has nowhere to go and both paths stay empty.
TEST(CommandLine, PlainArgumentsWithoutSwitchAreIgnored) {
    TranslatorOptions o = parse({"a.inc", "b.apt"});
    EXPECT_EQ(o.inputPath, "");
    EXPECT_EQ(o.outputPath, "");
}

TEST(CommandLine, SlashBeginsAPathNotASwitch) {
    TranslatorOptions o = parse({"-I", "/tmp/part.inc", "-O", "/tmp/part.apt", "/W"});
    EXPECT_EQ(o.inputPath, "/tmp/part.inc");
    EXPECT_EQ(o.outputPath, "/tmp/part.apt");
    EXPECT_EQ(o.worldCoordinates, 0);
}

// Taking a value clears the marker; a repeated switch sets it anew, and the second value
// overwrites the first.
TEST(CommandLine, LaterValuesReplaceEarlierOnes) {
    TranslatorOptions o = parse({"-I", "a", "-I", "b", "-PRECISION", "3", "-PRECISION", "4"});
    EXPECT_EQ(o.inputPath, "b");
    EXPECT_EQ(o.decimalPrecision, 4);
}

}  // namespace
}  // namespace zeftran
