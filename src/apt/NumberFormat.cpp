// Fixed-point conversions equal to glibc's printf. A finite double is m·2^e, so
// value·10^p = m·5^p·2^(e+p): for precisions up to 27 the product m·5^p is an
// exact 128-bit integer, and the shift by e+p with round-half-to-even on the
// bits shifted out gives exactly the digits printf prints. Floats, the bulk
// of a translation's numbers, take a shorter form of the same rounding on
// their 24-bit significand (exact in a double's product up to precision 12,
// in 64-bit integers up to 16), three at a time for the motion statements.
// The digits come from small tables and from word arithmetic on eight digits
// at a time, with no branch on the sign, the rounding or the number of
// digits. Values whose scaled integer does not fit 128 bits, and longer
// precisions, go to std::to_chars, which also rounds the exact binary value.
// Building with ZEFTRAN_PLAIN_NUMBER_FORMAT uses std::to_chars alone (the
// reference build).
#include "apt/NumberFormat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

namespace zeftran {

namespace {

// A double has at most 1074 fractional binary digits, so its exact decimal
// expansion ends within 1074 decimals; beyond that only zeros follow.
constexpr int kMaxExactDecimals = 1100;
// Largest integer part: 309 digits, plus sign and point.
constexpr int kIntegerRoom = 320;

// "nan" or "inf" with the value's sign, at `dest` (4 bytes of room).
char* writeNonFinite(char* dest, double value) {
    *dest = '-';
    dest += std::signbit(value);
    std::memcpy(dest, std::isnan(value) ? "nan" : "inf", 3);
    return dest + 3;
}

void appendNonFinite(std::string& out, double value) {
    char buf[4];
    out.append(buf, writeNonFinite(buf, value));
}

// A finite value with `digits` decimals at `dest`, which has `integerRoom`
// bytes for the sign, the integer part and the point, and room for the
// digits; returns the text's end.
char* writeWithToChars(char* dest, size_t integerRoom, double value, int digits) {
    const int exact = digits < kMaxExactDecimals ? digits : kMaxExactDecimals;
    char* end = std::to_chars(dest, dest + integerRoom + static_cast<size_t>(exact), value,
                              std::chars_format::fixed, exact)
                    .ptr;
    if (digits > exact) {
        std::memset(end, '0', static_cast<size_t>(digits - exact));
        end += digits - exact;
    }
    return end;
}

void appendWithToChars(std::string& out, double value, int digits) {
    const size_t start = out.size();
    out.resize(start + kIntegerRoom + static_cast<size_t>(digits));
    out.resize(static_cast<size_t>(writeWithToChars(out.data() + start, kIntegerRoom, value, digits) - out.data()));
}

#ifndef ZEFTRAN_PLAIN_NUMBER_FORMAT

using u128 = unsigned __int128;

// 5^27 < 2^63 and a significand has 53 bits, so m·5^p < 2^116 for p <= 27.
using detail::kMaxFastPrecision;
static_assert(kMaxFastPrecision == 27);

constexpr auto kPow5 = [] {
    struct Table {
        uint64_t v[kMaxFastPrecision + 1];
    } t{};
    uint64_t x = 1;
    for (int i = 0; i <= kMaxFastPrecision; ++i, x *= 5) t.v[i] = x;
    return t;
}();

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void putPair(char*& p, uint64_t& v) {
    const uint64_t q = v / 100;
    p -= 2;
    std::memcpy(p, kDigitPairs + (v - q * 100) * 2, 2);
    v = q;
}

// The eight decimal digits of x < 10^8 as ASCII, most significant first in
// memory order, worked out in parallel lanes of one 64-bit word.
[[gnu::always_inline]] inline uint64_t eightDigits(uint64_t x) {
    const uint64_t top = x / 10000, bottom = x % 10000;
    uint64_t v = top | (bottom << 32);  // two lanes below 10^4
    const uint64_t hundreds = ((v * 10486) >> 20) & 0x0000007F0000007Full;
    v = hundreds | ((v - hundreds * 100) << 16);  // four lanes below 100
    const uint64_t tens = ((v * 103) >> 10) & 0x000F000F000F000Full;
    return tens | ((v - tens * 10) << 8);  // eight lanes below 10
}

constexpr uint64_t kAsciiZeros = 0x3030303030303030ull;

// Fractions up to this many digits are written in groups of three, each
// group found from the fraction by its own division by a constant, so that
// the groups do not wait for one another; longer ones in blocks of eight.
constexpr int kTripleDecimals = 12;

// The three digits of 0 to 999, zero-padded, in the low bytes of a word.
constexpr auto kDigitTriples = [] {
    struct Table {
        uint32_t v[1000];
    } t{};
    for (uint32_t i = 0; i < 1000; ++i)
        t.v[i] = ((i % 10 + 48) << 16) | ((i / 10 % 10 + 48) << 8) | (i / 100 + 48);
    return t;
}();

// The text of 0 to 999 in the low bytes of a word, its length in the top byte.
constexpr auto kSmallIntegers = [] {
    struct Table {
        uint32_t v[1000];
    } t{};
    for (uint32_t i = 0; i < 1000; ++i) {
        const uint32_t h = i / 100, d = i / 10 % 10, u = i % 10;
        if (i >= 100)
            t.v[i] = (3u << 24) | ((u + 48) << 16) | ((d + 48) << 8) | (h + 48);
        else if (i >= 10)
            t.v[i] = (2u << 24) | ((u + 48) << 8) | (d + 48);
        else
            t.v[i] = (1u << 24) | (u + 48);
    }
    return t;
}();

// The digits of v ending just before `end`; returns their start.
char* writeDigits(char* end, uint64_t v) {
    char* p = end;
    while (v >= 100) putPair(p, v);
    if (v >= 10) {
        p -= 2;
        std::memcpy(p, kDigitPairs + v * 2, 2);
    } else {
        *--p = static_cast<char>('0' + v);
    }
    return p;
}

constexpr uint64_t pow10(int p) {
    uint64_t x = 1;
    for (int i = 0; i < p; ++i) x *= 10;
    return x;
}

// Writes "[-]integer.fraction" at `dest`, for an integer part below 10^8 and
// a fraction below 10^P, and returns the end. The digits are put together in
// registers and stored in whole words (up to 48 bytes from `dest` change), so
// nothing is read back from a half-written buffer.
template <int P>
[[gnu::always_inline]] inline char* writeFixedDigits(char* dest, uint64_t integer, uint64_t fraction,
                                                     bool negative) {
    *dest = '-';
    dest += negative;
    if (integer < 1000) {
        // The usual coordinate or vector component: one table word.
        const uint32_t entry = kSmallIntegers.v[integer];
        std::memcpy(dest, &entry, 4);
        dest += entry >> 24;
    } else {
        const uint64_t digits = eightDigits(integer);
        const int zeros = std::countr_zero(digits | (uint64_t{1} << 56)) / 8;
        const uint64_t chars = (digits + kAsciiZeros) >> (8 * zeros);
        std::memcpy(dest, &chars, 8);
        dest += 8 - zeros;
    }
    if constexpr (P > 0 && P <= kTripleDecimals) {
        // Groups of three digits from the table of padded triples, each found
        // by its own division by a constant; the first group may be shorter,
        // and needs no remainder, the fraction being below 10^P.
        *dest++ = '.';
        constexpr int kGroups = (P + 2) / 3;
        constexpr int kLead = P - 3 * (kGroups - 1);
        // The two halves of six digits, in 32-bit arithmetic from here on.
        const uint32_t halves[2] = {static_cast<uint32_t>(P > 6 ? fraction % 1000000 : fraction),
                                    static_cast<uint32_t>(P > 6 ? fraction / 1000000 : 0)};
        uint32_t groups[kGroups];  // most significant first
        for (int i = 0; i < kGroups; ++i) {
            const int g = kGroups - 1 - i;  // counted from the right
            const uint32_t half = halves[g / 2];
            groups[i] = kDigitTriples.v[g % 2 ? half / 1000 : (i == 0 ? half : half % 1000)];
        }
        groups[0] >>= 8 * (3 - kLead);
        std::memcpy(dest, &groups[0], 4);
        dest += kLead;
        for (int i = 1; i < kGroups; ++i) {
            std::memcpy(dest, &groups[i], 4);
            dest += 3;
        }
    } else if constexpr (P > kTripleDecimals) {
        *dest++ = '.';
        constexpr int kBlocks = (P + 7) / 8;
        uint64_t blocks[kBlocks];
        constexpr int kFirst = P - 8 * (kBlocks - 1);  // digits of the first block
        for (int i = kBlocks - 1; i >= 0; --i) {
            const uint64_t q = fraction / 100000000;
            const uint64_t rest = fraction - q * 100000000;
            if (i == 0 && kFirst <= 3)  // a short first block comes from the table
                blocks[i] = uint64_t{kDigitTriples.v[rest]} << (8 * (8 - 3));
            else
                blocks[i] = eightDigits(rest) + kAsciiZeros;
            fraction = q;
        }
        const uint64_t first = blocks[0] >> (8 * (8 - kFirst));
        std::memcpy(dest, &first, 8);
        dest += kFirst;
        for (int i = 1; i < kBlocks; ++i) {
            std::memcpy(dest, &blocks[i], 8);
            dest += 8;
        }
    }
    return dest;
}

// Writes v / 10^P with P decimals at `dest` when the integer part is below
// 10^8 and returns the end; null otherwise.
template <int P>
[[gnu::always_inline]] inline char* writeShortScaled(char* dest, uint64_t v, bool negative) {
    uint64_t integer = 0, fraction = v;  // v < 2^64 < 10^20
    if constexpr (P < 20) {
        integer = v / pow10(P);
        fraction = v - integer * pow10(P);
    }
    if (integer >= 100000000) [[unlikely]]
        return nullptr;
    return writeFixedDigits<P>(dest, integer, fraction, negative);
}

// Writes v / 10^precision with `precision` decimals so that the text ends
// just before `end`; returns its start. For what the short form leaves:
// integer parts of 10^8 or more, scaled integers of 2^64 or more.
char* writeLongScaled(char* end, u128 v, int precision) {
    constexpr uint64_t kTen19 = 10000000000000000000ull;
    // Above 2^64: the 19 low digits, zero-padded, then the rest.
    char* p = end;
    while (static_cast<uint64_t>(v >> 64) != 0) {
        const u128 q = v / kTen19;
        uint64_t r = static_cast<uint64_t>(v - q * kTen19);
        for (int i = 0; i < 19; ++i) {
            const uint64_t d = r / 10;
            *--p = static_cast<char>('0' + (r - d * 10));
            r = d;
        }
        v = q;
    }
    p = writeDigits(p, static_cast<uint64_t>(v));
    if (precision > 0) {
        // The point goes `precision` digits from the end, behind at least one digit.
        char* const point = end - precision;
        while (p >= point) *--p = '0';
        std::memmove(p - 1, p, static_cast<size_t>(point - p));
        --p;
        point[-1] = '.';
    }
    return p;
}

int bitLength(u128 x) {
    const uint64_t hi = static_cast<uint64_t>(x >> 64);
    if (hi != 0) return 128 - std::countl_zero(hi);
    return 64 - std::countl_zero(static_cast<uint64_t>(x));
}

// x / 2^drop rounded half to even, for x below 2^63 and drop from 1 to 63.
// Half a unit less one, plus the lowest kept bit, carries into the kept bits
// exactly when the dropped bits exceed half a unit or equal it with the kept
// part odd; x below 2^63 keeps the sum from wrapping. No branch.
[[gnu::always_inline]] inline uint64_t shiftRoundingHalfToEven(uint64_t x, int drop) {
    const uint64_t half = uint64_t{1} << (drop - 1);
    return (x + (half - 1) + ((x >> drop) & 1)) >> drop;
}

// value·10^P rounded half to even, when that integer fits 128 bits (never
// for infinity and NaN, whose exponent field makes the shift too large).
template <int P>
[[gnu::always_inline]] inline bool scaledInteger(double value, u128& scaled) {
    constexpr int precision = P;
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    uint64_t m = bits & ((uint64_t{1} << 52) - 1);
    int e = -1074;
    if (biased != 0) {
        m |= uint64_t{1} << 52;
        e = biased - 1075;
    }
    if (m == 0) {
        scaled = 0;
        return true;
    }
    const int shift = e + precision;
    // A widened float has at most 24 significant bits: once its trailing zero
    // bits are gone, m·5^p and the rounding usually fit 64-bit arithmetic.
    const int zeros = std::countr_zero(m);
    const uint64_t odd = m >> zeros;
    const int oddShift = shift + zeros;
    if (oddShift < 0 && oddShift > -64 &&
        std::bit_width(odd) + std::bit_width(kPow5.v[precision]) <= 63) {
        scaled = shiftRoundingHalfToEven(odd * kPow5.v[precision], -oddShift);
        return true;
    }
    const u128 x = static_cast<u128>(m) * kPow5.v[precision];
    if (shift >= 0) {
        if (bitLength(x) + shift > 128) return false;
        scaled = x << shift;
        return true;
    }
    const int drop = -shift;
    // x < 2^116 <= 2^(drop-1): less than half a unit, rounds to zero.
    if (drop > 116) {
        scaled = 0;
        return true;
    }
    u128 n = x >> drop;
    const u128 rest = x & ((u128{1} << drop) - 1);
    const u128 half = u128{1} << (drop - 1);
    n += (rest > half) | ((rest == half) & (n & 1));  // half to even, no branch
    scaled = n;
    return true;
}

// "%.*lf" at precision P written at `dest` (kScaledRoom bytes of room);
// returns the end of the text, or null when the value leaves the 128-bit path.
template <int P>
[[gnu::noinline]] char* writeScaledGeneral(char* dest, double value) {
    u128 scaled;
    if (!scaledInteger<P>(value, scaled)) return nullptr;
    if (static_cast<uint64_t>(scaled >> 64) == 0) {
        if (char* end = writeShortScaled<P>(dest, static_cast<uint64_t>(scaled), std::signbit(value)))
            return end;
    }
    // 39 digits at most, a point and a sign.
    char buf[48];
    char* const end = buf + sizeof buf;
    char* start = writeLongScaled(end, scaled, P);
    if (std::signbit(value)) *--start = '-';
    const size_t n = static_cast<size_t>(end - start);
    std::memcpy(dest, start, n);
    return dest + n;
}

// Floats. A float whose biased exponent is at most 149 - P (a magnitude below
// 2^(23-P)) has an integer part below 2^23, and value·10^P = m·5^P / 2^drop
// with m its 24-bit significand and drop >= 1. Up to P = 12, m·5^P has at
// most 52 bits: the product of the float and 10^P is exact in a double and
// below 2^51, and adding 2^52 rounds it half to even to the integer that then
// stands in the low bits of the sum (a double's arithmetic, as on x86-64).
// Up to P = 16, m·5^P stays below 2^62 and the shifted-out bits are rounded
// in 64-bit integer arithmetic. Either way the result is printf's.
using detail::kMaxFloatPrecision;
static_assert(kMaxFloatPrecision == 16);
constexpr int kMaxFloatProductPrecision = 12;

// Non-negative when `bits` is a float that the float path holds at P.
template <int P>
[[gnu::always_inline]] inline int32_t floatHeadroom(uint32_t bits) {
    constexpr uint32_t kLimit = static_cast<uint32_t>(150 - P) << 23;
    return static_cast<int32_t>(kLimit - 1 - (bits & 0x7fffffff));
}

// |value|·10^P rounded half to even, for a value that floatHeadroom allows.
// Zero and subnormals need no case of their own: they round to zero (in the
// integer form their shift is clamped to 63 bits, and the product of at most
// 62 bits stays below half of that).
template <int P>
[[gnu::always_inline]] inline uint64_t scaledFloat(float value) {
    if constexpr (P <= kMaxFloatProductPrecision) {
        constexpr double kRoundingBias = 0x1p52;
        const double sum = std::fabs(static_cast<double>(value)) * static_cast<double>(pow10(P)) + kRoundingBias;
        return std::bit_cast<uint64_t>(sum) - std::bit_cast<uint64_t>(kRoundingBias);
    } else {
        const uint32_t bits = std::bit_cast<uint32_t>(value);
        const int biased = static_cast<int>(bits >> 23 & 0xff);
        const uint64_t m = (bits & 0x7fffff) | 0x800000;
        return shiftRoundingHalfToEven(m * kPow5.v[P], std::min(150 - P - biased, 63));
    }
}

// "%.*lf" of a float at P, when floatHeadroom allows it.
template <int P>
[[gnu::always_inline]] inline char* writeFloatDigits(char* dest, float value) {
    const uint64_t n = scaledFloat<P>(value);
    const uint64_t integer = n / pow10(P);
    return writeFixedDigits<P>(dest, integer, n - integer * pow10(P), (std::bit_cast<uint32_t>(value) >> 31) != 0);
}

// Three floats with commas between them, each digit path inline, so that the
// three numbers' arithmetic overlaps; all three by the general form when one
// of them lies outside.
template <int P>
char* writeFloatTriple(char* dest, float x, float y, float z) {
    if ((floatHeadroom<P>(std::bit_cast<uint32_t>(x)) | floatHeadroom<P>(std::bit_cast<uint32_t>(y)) |
         floatHeadroom<P>(std::bit_cast<uint32_t>(z))) < 0) [[unlikely]]
        return detail::writeFloatTripleGeneral(dest, x, y, z, P);
    dest = writeFloatDigits<P>(dest, x);
    *dest++ = ',';
    dest = writeFloatDigits<P>(dest, y);
    *dest++ = ',';
    return writeFloatDigits<P>(dest, z);
}

// The same for one double: a widened float takes the float path, everything
// else the general form.
template <int P>
char* writeScaled(char* dest, double value) {
    if constexpr (P <= kMaxFloatPrecision) {
        const float f = static_cast<float>(value);
        if (static_cast<double>(f) == value && floatHeadroom<P>(std::bit_cast<uint32_t>(f)) >= 0)
            return writeFloatDigits<P>(dest, f);
    }
    return writeScaledGeneral<P>(dest, value);
}

#else

template <int P>
char* writeScaled(char*, double) {
    return nullptr;
}

template <int P>
char* writeFloatTriple(char* dest, float x, float y, float z) {
    return detail::writeFloatTripleGeneral(dest, x, y, z, P);
}

#endif  // ZEFTRAN_PLAIN_NUMBER_FORMAT

}  // namespace

namespace detail {

// One instance per precision, so that every division and loop is by a constant.
constexpr std::array<WriteScaled, kMaxFastPrecision + 1> kWriteScaled =
    []<int... P>(std::integer_sequence<int, P...>) {
        return std::array<WriteScaled, sizeof...(P)>{&writeScaled<P>...};
    }(std::make_integer_sequence<int, kMaxFastPrecision + 1>{});

constexpr std::array<WriteFloatTriple, kMaxFloatPrecision + 1> kWriteFloatTriple =
    []<int... P>(std::integer_sequence<int, P...>) {
        return std::array<WriteFloatTriple, sizeof...(P)>{&writeFloatTriple<P>...};
    }(std::make_integer_sequence<int, kMaxFloatPrecision + 1>{});

// A float at `dest`, with floatTextRoom(digits) bytes of room.
char* writeAnyFloat(char* dest, float value, int digits) {
    if (!std::isfinite(value)) return writeNonFinite(dest, value);
    if (digits <= kMaxFastPrecision)
        if (char* end = kWriteScaled[static_cast<size_t>(digits)](dest, value)) return end;
    return writeWithToChars(dest, kFloatIntegerRoom, value, digits);
}

char* writeFloatTripleGeneral(char* dest, float x, float y, float z, int digits) {
    dest = writeAnyFloat(dest, x, digits);
    *dest++ = ',';
    dest = writeAnyFloat(dest, y, digits);
    *dest++ = ',';
    return writeAnyFloat(dest, z, digits);
}

void appendFixedGeneral(std::string& out, double value, int precision) {
    precision = printedDigits(precision);
    if (!std::isfinite(value)) {
        appendNonFinite(out, value);
        return;
    }
    if (precision <= kMaxFastPrecision) {
        char buf[kScaledRoom];
        if (char* end = kWriteScaled[static_cast<size_t>(precision)](buf, value)) {
            out.append(buf, end);
            return;
        }
    }
    appendWithToChars(out, value, precision);
}

void appendFixedGeneral(TextBuffer& out, double value, int precision) {
    std::string text;
    appendFixedGeneral(text, value, precision);
    out += text;
}

}  // namespace detail

void appendFixedWidth(std::string& out, double value, int width) {
    const size_t start = out.size();
    appendFixed(out, value, 6);
    const size_t length = out.size() - start;
    const bool left = width < 0;
    const int64_t magnitude = left ? -static_cast<int64_t>(width) : width;
    const uint64_t w = static_cast<uint64_t>(magnitude < kMaxPrintedDigits ? magnitude : kMaxPrintedDigits);
    if (w <= length) return;
    const size_t pad = static_cast<size_t>(w - length);
    if (left)
        out.append(pad, ' ');
    else
        out.insert(start, pad, ' ');
}

void appendFixedWidth(TextBuffer& out, double value, int width) {
    std::string text;
    appendFixedWidth(text, value, width);
    out += text;
}

void appendInt(std::string& out, int64_t value) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

}  // namespace zeftran
