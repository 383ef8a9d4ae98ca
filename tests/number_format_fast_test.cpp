// The integer fast path of the fixed-point formatter against the C library's
// printf on millions of values: random bit patterns, exact ties, every binary
// exponent, and the edges where the formatter leaves the 128-bit path.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "apt/NumberFormat.h"

namespace zeftran {
namespace {

struct Mismatch {
    double value;
    int precision;
    std::string got, expected;
};

// Compares appendFixed with snprintf("%.*lf") and keeps the first mismatches.
// The text goes to the writer's kind of buffer, begun small so that the
// rooms the formatter asks for make it grow. Floats are also checked three
// at a time, as the motion statements print them (appendFixedTriple): each
// float joins the last two of its precision.
class Checker {
public:
    void check(double v, int precision) {
        char expected[1500];
        std::snprintf(expected, sizeof expected, "%.*lf", precision, v);
        got_.truncate(0);
        got_ += '#';  // appendFixed appends: what stands before must stay
        appendFixed(got_, v, precision);
        if (got_.view(1) != expected) note(v, precision, std::string(got_.view(1)), expected);
        const float f = static_cast<float>(v);
        if (static_cast<double>(f) == v || std::isnan(v)) checkAsTriple(f, precision, expected);
    }
    std::vector<Mismatch> mismatches;

private:
    struct Held {
        float value;
        std::string text;
    };
    void checkAsTriple(float f, int precision, const std::string& text) {
        std::vector<Held>& held = held_[precision];
        held.push_back({f, text});
        if (held.size() < 3) return;
        const std::string expected = held[0].text + ',' + held[1].text + ',' + held[2].text;
        got_.truncate(0);
        got_ += '#';
        appendFixedTriple(got_, held[0].value, held[1].value, held[2].value, precision);
        if (got_.view(1) != expected) note(held[2].value, precision, std::string(got_.view(1)), expected);
        held.clear();
    }
    void note(double v, int precision, std::string got, std::string expected) {
        if (mismatches.size() < 10) mismatches.push_back({v, precision, std::move(got), std::move(expected)});
    }
    TextBuffer got_{8};
    std::map<int, std::vector<Held>> held_;  // by precision
};

// Runs `body(checker, rng, slice)` on `slices` slices spread over a few threads
// (snprintf is slow; the cases are many), then reports mismatches.
void runSliced(int slices, uint64_t seed,
               const std::function<void(Checker&, std::mt19937_64&, int)>& body) {
    const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::vector<Checker> checkers(static_cast<size_t>(slices));
    std::vector<std::thread> pool;
    std::mutex next;
    int nextSlice = 0;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (;;) {
                int slice;
                {
                    std::lock_guard lock(next);
                    if (nextSlice == slices) return;
                    slice = nextSlice++;
                }
                std::mt19937_64 rng(seed * 1000003u + static_cast<uint64_t>(slice));
                body(checkers[static_cast<size_t>(slice)], rng, slice);
            }
        });
    }
    for (auto& t : pool) t.join();
    for (const Checker& c : checkers) {
        for (const Mismatch& m : c.mismatches)
            ADD_FAILURE() << std::hexfloat << m.value << std::defaultfloat << " at " << m.precision
                          << ": got " << m.got << ", printf " << m.expected;
    }
}

double fromBits(uint64_t bits) { return std::bit_cast<double>(bits); }

TEST(NumberFormatFast, RandomFloatBitPatternsWidened) {
    // Every finite float pattern class, at every precision up to 17.
    runSliced(64, 1, [](Checker& c, std::mt19937_64& rng, int) {
        for (int i = 0; i < 80000; ++i) {
            const float f = std::bit_cast<float>(static_cast<uint32_t>(rng()));
            if (!std::isfinite(f)) continue;
            c.check(static_cast<double>(f), static_cast<int>(rng() % 18));
        }
    });
}

TEST(NumberFormatFast, FloatsOfToolpathMagnitudes) {
    // Coordinates and vector components as INC files carry them: floats from
    // 1e-6 to 1e6 with both signs, at the precisions a user may choose.
    runSliced(64, 2, [](Checker& c, std::mt19937_64& rng, int) {
        std::uniform_real_distribution<double> decade(-6.0, 6.0);
        for (int i = 0; i < 100000; ++i) {
            float f = static_cast<float>(std::pow(10.0, decade(rng)));
            if (rng() & 1) f = -f;
            c.check(static_cast<double>(f), static_cast<int>(rng() % 18));
        }
    });
}

TEST(NumberFormatFast, RandomDoubleBitPatterns) {
    runSliced(32, 3, [](Checker& c, std::mt19937_64& rng, int) {
        for (int i = 0; i < 8000; ++i) {
            const double v = fromBits(rng());
            if (!std::isfinite(v)) continue;
            c.check(v, static_cast<int>(rng() % 18));
        }
    });
    // Doubles of ordinary magnitudes use the whole 53-bit significand.
    runSliced(64, 4, [](Checker& c, std::mt19937_64& rng, int) {
        std::uniform_real_distribution<double> decade(-8.0, 8.0);
        for (int i = 0; i < 40000; ++i) {
            double v = std::pow(10.0, decade(rng));
            v = fromBits((std::bit_cast<uint64_t>(v) & ~uint64_t{0xfffff}) | (rng() & 0xfffff));
            if (rng() & 1) v = -v;
            c.check(v, static_cast<int>(rng() % 18));
        }
    });
}

TEST(NumberFormatFast, ExactTiesRoundHalfToEven) {
    // value·10^p = k + 1/2 exactly when value = t / 2^(p+1) with t odd; such a
    // value is a double when t < 2^53. Their neighbours check the direction.
    runSliced(36, 5, [](Checker& c, std::mt19937_64& rng, int slice) {
        const int p = slice % 18;
        const double scale = std::ldexp(1.0, -(p + 1));
        for (int i = 0; i < 20000; ++i) {
            const int bits = 1 + static_cast<int>(rng() % 53);
            uint64_t t = (rng() >> (64 - bits)) | 1;
            if (bits < 53) t |= uint64_t{1} << (bits - 1);
            double v = static_cast<double>(t) * scale;
            if (rng() & 1) v = -v;
            c.check(v, p);
            c.check(std::nextafter(v, 0.0), p);
            c.check(std::nextafter(v, 2 * v), p);
        }
        // The small ties in order: 0.5, 1.5, 2.5, ... scaled to precision p.
        for (uint64_t t = 1; t < 4000; t += 2) {
            c.check(static_cast<double>(t) * scale, p);
            c.check(-static_cast<double>(t) * scale, p);
        }
    });
}

TEST(NumberFormatFast, EveryBinaryExponentAndFallbackEdges) {
    // Each biased exponent, subnormals included, at precisions on both sides of
    // the 128-bit path's limit (27) and of the widest integers it holds.
    runSliced(64, 6, [](Checker& c, std::mt19937_64& rng, int slice) {
        for (int biased = slice; biased < 2047; biased += 64) {
            for (int p = 0; p <= 31; ++p) {
                for (int i = 0; i < 3; ++i) {
                    uint64_t frac = rng() & ((uint64_t{1} << 52) - 1);
                    if (i == 0) frac = 0;                                // 2^e itself
                    if (i == 1) frac = (uint64_t{1} << 52) - 1;          // just below 2^(e+1)
                    const uint64_t bits = (static_cast<uint64_t>(biased) << 52) | frac;
                    c.check(fromBits(bits), p);
                    c.check(-fromBits(bits), p);
                }
            }
        }
    });
    // value·10^p near 2^128, where the exact path gives way to the fallback.
    runSliced(28, 7, [](Checker& c, std::mt19937_64&, int p) {
        const double limit = std::ldexp(1.0, 128) / std::pow(10.0, p);
        double v = limit;
        for (int i = 0; i < 2000; ++i) v = std::nextafter(v, 0.0);
        for (int i = 0; i < 4000; ++i, v = std::nextafter(v, 1e300)) c.check(v, p);
    });
}

TEST(NumberFormatFast, FloatsAtEveryExponentAndTheFloatPathsEdges) {
    // Every float exponent at the precisions of the float path and beyond,
    // and at each precision the magnitudes where it ends (2^(23-p)), with
    // non-finite values among them: a triple with one value outside it is
    // printed by the general path, whole.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    runSliced(18, 8, [&](Checker& c, std::mt19937_64& rng, int p) {
        for (uint32_t biased = 0; biased < 255; ++biased) {
            for (uint32_t frac : {0u, 0x7fffffu, static_cast<uint32_t>(rng()) & 0x7fffffu, 1u}) {
                const float f = std::bit_cast<float>((biased << 23) | frac);
                c.check(f, p);
                c.check(-f, p);
            }
        }
        const float edge = std::ldexp(1.0f, 23 - p);
        for (float f : {edge, std::nextafter(edge, 0.0f), std::nextafter(edge, inf), inf, -inf, nan, -nan,
                        0.0f, -0.0f, 0.5f, -2.5f}) {
            for (float g : {1.5f, -0.0f, std::nextafter(edge, 0.0f)}) {
                for (int at = 0; at < 3; ++at)  // f first, second and third of a triple
                    for (int i = 0; i < 3; ++i) c.check(i == at ? f : g, p);
            }
        }
    });
}

TEST(NumberFormatFast, EveryFractionDigitPosition) {
    // A digit 1, 5 or 9 alone at each decimal place, and runs of nines just
    // below a carry into the next group, as doubles and as floats: every digit
    // group of the fraction and the joins between them.
    Checker c;
    for (int p = 1; p <= 17; ++p) {
        for (int k = 1; k <= p + 1; ++k) {
            const double place = std::pow(10.0, -k);
            for (double v : {place, 5 * place, 9 * place, 1 - place, 12.0 + place, 999.0 + (1 - place)}) {
                for (double w : {v, -v, static_cast<double>(static_cast<float>(v))}) c.check(w, p);
            }
        }
    }
    for (const Mismatch& m : c.mismatches)
        ADD_FAILURE() << m.value << " at " << m.precision << ": got " << m.got << ", printf " << m.expected;
}

TEST(NumberFormatFast, SignedZeroAndValuesThatRoundToZero) {
    Checker c;
    const double tiny[] = {0.0, -0.0, 4.9e-324, -4.9e-324, 1e-30, -1e-30, 4e-7, -4e-7, 5e-7, -5e-7,
                           6e-7, -6e-7, 0.49, -0.49, 0.5, -0.5, 0.51, -0.51};
    for (double v : tiny)
        for (int p = 0; p <= 30; ++p) c.check(v, p);
    for (const Mismatch& m : c.mismatches)
        ADD_FAILURE() << m.value << " at " << m.precision << ": got " << m.got << ", printf "
                      << m.expected;
    EXPECT_EQ(formatFixed(-0.0, 3), "-0.000");
    EXPECT_EQ(formatFixed(-0.0, 0), "-0");
    EXPECT_EQ(formatFixed(-0.0004, 3), "-0.000");
}

TEST(NumberFormatFast, NonFiniteAndNegativePrecision) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(formatFixed(inf, 3), "inf");
    EXPECT_EQ(formatFixed(-inf, 0), "-inf");
    EXPECT_EQ(formatFixed(nan, 6), "nan");
    EXPECT_EQ(formatFixed(-nan, 6), "-nan");
    EXPECT_EQ(formatFixed(2.5, -1), "2.500000");
    EXPECT_EQ(formatFixed(0.1f, -7), "0.100000");
    // Long precisions leave the integer path and stay exact.
    Checker c;
    for (int p : {28, 40, 41, 80, 400, 1074, 1100, 1200}) {
        c.check(static_cast<double>(0.1f), p);
        c.check(-1.0 / 3.0, p);
        c.check(4.9e-324, p);
    }
    for (const Mismatch& m : c.mismatches)
        ADD_FAILURE() << m.value << " at " << m.precision << ": got " << m.got;
}

TEST(NumberFormatFast, FieldWidthPadsInPlace) {
    struct Case {
        double v;
        int width;
    } cases[] = {{1.5, 6}, {1.5, 12}, {-1.5, 12}, {1.5, -12}, {-0.0, 10}, {1e20, 4}, {0.1, -3}};
    for (auto c : cases) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%*lf", c.width, c.v);
        std::string s = "x";
        appendFixedWidth(s, c.v, c.width);
        EXPECT_EQ(s, std::string("x") + expected) << c.v << " width " << c.width;
    }
}

}  // namespace
}  // namespace zeftran
