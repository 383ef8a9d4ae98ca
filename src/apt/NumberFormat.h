// printf-exact number conversions appended to a text, without printf:
// "%.*lf" / "%.*f", "%*lf", "%f" and "%d", in the C locale.
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <string>

#include "apt/TextBuffer.h"

namespace zeftran {

namespace detail {
// The integer paths for precisions 0 to 27, one per precision. Each writes
// the text at `dest`, which has kScaledRoom bytes of room (it may store
// beyond the text's end within them), and returns the text's end; or null for
// a value it does not hold (non-finite, or too large for 128 bits).
inline constexpr int kMaxFastPrecision = 27;
inline constexpr size_t kScaledRoom = 48;
using WriteScaled = char* (*)(char* dest, double value);
extern const std::array<WriteScaled, kMaxFastPrecision + 1> kWriteScaled;
// The integer path for `precision`, or null where it has none.
inline WriteScaled scaledWriter(int precision) {
    return static_cast<unsigned>(precision) <= kMaxFastPrecision ? kWriteScaled[precision] : nullptr;
}
// Writers of three floats as "x,y,z": one per precision from 0 to 16, and one
// for any number of digits (0 to kMaxPrintedDigits). Each writes the text at
// `dest`, which has fixedTripleRoom bytes of room for that precision (stores
// may go beyond the text's end within them), and returns its end.
inline constexpr int kMaxFloatPrecision = 16;
using WriteFloatTriple = char* (*)(char* dest, float x, float y, float z);
extern const std::array<WriteFloatTriple, kMaxFloatPrecision + 1> kWriteFloatTriple;
char* writeFloatTripleGeneral(char* dest, float x, float y, float z, int digits);
// A float's sign, 39 integer digits and point, and the word stores beyond them.
inline constexpr size_t kFloatIntegerRoom = 48;
// Every value at every precision.
void appendFixedGeneral(std::string& out, double value, int precision);
void appendFixedGeneral(TextBuffer& out, double value, int precision);
}  // namespace detail

// Digit counts and field widths above this are taken as this: printf would
// need gigabytes for one number at the extremes a command line can give,
// and a double has no digit beyond its 1074th decimal that is not zero.
inline constexpr int kMaxPrintedDigits = 65536;

// The decimals "%.*lf" prints at `precision`: six for a negative one, as in
// C, and at most kMaxPrintedDigits.
constexpr int printedDigits(int precision) {
    return precision < 0 ? 6 : precision < kMaxPrintedDigits ? precision : kMaxPrintedDigits;
}

// Room for the text of a float and of three floats at `precision`.
constexpr size_t floatTextRoom(int digits) { return detail::kFloatIntegerRoom + static_cast<size_t>(digits); }
constexpr size_t fixedTripleRoom(int precision) {
    // A constant for the precisions of the float path, tested as writeFixedTriple tests them.
    return static_cast<unsigned>(precision) <= detail::kMaxFloatPrecision
               ? 3 * floatTextRoom(detail::kMaxFloatPrecision)
               : 3 * floatTextRoom(printedDigits(precision));
}

// "%.*lf,%.*lf,%.*lf" of three floats, all with `precision`, at `dest`, which
// has fixedTripleRoom(precision) bytes of room; returns the text's end.
inline char* writeFixedTriple(char* dest, float x, float y, float z, int precision) {
    if (static_cast<unsigned>(precision) <= detail::kMaxFloatPrecision)
        return detail::kWriteFloatTriple[static_cast<size_t>(precision)](dest, x, y, z);
    return detail::writeFloatTripleGeneral(dest, x, y, z, printedDigits(precision));
}

// "%.*lf" with `precision`; a negative precision means six digits, as in C.
inline void appendFixed(std::string& out, double value, int precision) {
    detail::appendFixedGeneral(out, value, precision);
}
inline void appendFixed(TextBuffer& out, double value, int precision) {
    if (detail::WriteScaled write = detail::scaledWriter(precision)) {
        if (char* end = write(out.room(detail::kScaledRoom), value)) {
            out.commit(end);
            return;
        }
    }
    detail::appendFixedGeneral(out, value, precision);
}
// The same appended.
inline void appendFixedTriple(TextBuffer& out, float x, float y, float z, int precision) {
    out.commit(writeFixedTriple(out.room(fixedTripleRoom(precision)), x, y, z, precision));
}
// "%*lf": `width` is the field width (negative: left-aligned), six decimals.
// A width beyond kMaxPrintedDigits either way is taken as kMaxPrintedDigits.
void appendFixedWidth(std::string& out, double value, int width);
void appendFixedWidth(TextBuffer& out, double value, int width);
// "%d".
void appendInt(std::string& out, int64_t value);
inline void appendInt(TextBuffer& out, int64_t value) {
    char* p = out.room(24);
    out.commit(std::to_chars(p, p + 24, value).ptr);
}

inline std::string formatFixed(double value, int precision) {
    std::string s;
    appendFixed(s, value, precision);
    return s;
}

}  // namespace zeftran
