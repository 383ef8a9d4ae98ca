// Fixed-point conversions must equal the C library's printf, digit for digit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "apt/NumberFormat.h"

namespace zeftran {
namespace {

// The first call has no buffer and only returns the length, so a value such as 1e300 with 1200
// decimals needs no guessed size. A negative precision passed through * counts as not given, which
// means six decimals.
std::string cPrintf(double v, int precision) {
    int n = std::snprintf(nullptr, 0, "%.*lf", precision, v);
    // One byte more than the length, because snprintf also writes a terminating zero. The resize
    // below drops it again, else the comparison would fail.
    std::string s(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(s.data(), s.size(), "%.*lf", precision, v);
    s.resize(static_cast<size_t>(n));
    return s;
}

TEST(NumberFormat, MatchesPrintfOnSpecialValues) {
    // Ties show the rounding: with no decimals 0.5, 1.5 and 2.5 become 0, 2 and 2. The sign of
    // -0.0 must survive.
    const double values[] = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.1, 1e-7, -1e-7, 123456.789,
                             1e22, 1e300, -1.7976931348623157e308, 4.9e-324, 0.05, 0.15, 0.25,
                             static_cast<double>(0.1f), static_cast<double>(3.4028235e38f),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN()};
    // 4.9e-324 is 2 to the power -1074 and has exactly 1074 decimals, so 1100 and 1200 must add
    // nothing but zeros.
    const int precisions[] = {-5, -1, 0, 1, 2, 3, 6, 10, 16, 17, 20, 40, 41, 100, 400, 1074, 1100, 1200};
    for (double v : values)
        for (int p : precisions) EXPECT_EQ(formatFixed(v, p), cPrintf(v, p)) << v << " at " << p;
}

TEST(NumberFormat, SweepsRandomFloatsAndDoubles) {
    std::mt19937_64 rng(42);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    for (int i = 0; i < 20000; ++i) {
        double v = mantissa(rng) * std::pow(10.0, exponent(rng));
        // Odd rounds narrow the value to a float first, so that widened floats are swept as well
        // as full doubles.
        if (i % 2) v = static_cast<double>(static_cast<float>(v));
        int p = static_cast<int>(rng() % 18);
        ASSERT_EQ(formatFixed(v, p), cPrintf(v, p)) << v << " at " << p;
    }
}

TEST(NumberFormat, FieldWidthFormKeepsSixDecimals) {
    struct Case {
        double v;
        // 1.500000 has eight characters: width 6 adds nothing, 12 puts four spaces before it and
        // -12 puts four after it.
        int width;
    } cases[] = {{1.5, 6}, {1.5, 12}, {-1.5, 12}, {1.5, -12}, {1.5, 0}, {123456.5, 3}};
    for (auto c : cases) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%*lf", c.width, c.v);
        std::string s;
        appendFixedWidth(s, c.v, c.width);
        EXPECT_EQ(s, expected) << c.v << " width " << c.width;
    }
}

TEST(NumberFormat, ExtremeDigitCountsAndWidthsAreCapped) {
    const std::string capped = formatFixed(1.5, kMaxPrintedDigits);
    EXPECT_EQ(capped, cPrintf(1.5, kMaxPrintedDigits));
    EXPECT_EQ(formatFixed(1.5, 2147483647), capped);
    // The lowest int is still just a negative precision, so six decimals come out.
    EXPECT_EQ(formatFixed(-0.0, std::numeric_limits<int>::min()), "-0.000000");
    for (int p : {kMaxPrintedDigits, 2147483647}) {  // three floats in one room
        TextBuffer triple;
        appendFixedTriple(triple, 1.5f, -0.0f, 1e38f, p);
        EXPECT_EQ(triple.view(0), capped + ',' + cPrintf(-0.0, kMaxPrintedDigits) + ',' +
                                      cPrintf(static_cast<double>(1e38f), kMaxPrintedDigits));
    }
    // The lowest int has no positive counterpart, so a width cannot simply be negated to get its
    // size.
    for (int width : {2147483647, -2147483647, std::numeric_limits<int>::min()}) {
        std::string s;
        appendFixedWidth(s, 1.5, width);
        EXPECT_EQ(s.size(), static_cast<size_t>(kMaxPrintedDigits)) << width;
        EXPECT_NE(s.find("1.500000"), std::string::npos);
    }
}

TEST(NumberFormat, Integers) {
    std::string s;
    appendInt(s, 0);
    s += ',';
    appendInt(s, -2147483648LL);
    s += ',';
    appendInt(s, 2147483647);
    EXPECT_EQ(s, "0,-2147483648,2147483647");
}

}  // namespace
}  // namespace zeftran
