// printf-exact number conversions appended to a text, without printf:
// "%.*lf" / "%.*f", "%*lf", "%f" and "%d", in the C locale.
#pragma once

#include <array>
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
// Three floats as "x,y,z" for precisions 0 to 16, one per precision: the
// text at `dest` (kFloatTripleRoom bytes of room, stores beyond its end
// within them), returning its end; or null when a value lies outside the
// float path (non-finite, or of a magnitude of 2^(23-precision) or more).
inline constexpr int kMaxFloatPrecision = 16;
inline constexpr size_t kFloatTripleRoom = 3 * 32;
using WriteFloatTriple = char* (*)(char* dest, float x, float y, float z);
extern const std::array<WriteFloatTriple, kMaxFloatPrecision + 1> kWriteFloatTriple;
// Every value at every precision.
void appendFixedGeneral(std::string& out, double value, int precision);
void appendFixedGeneral(TextBuffer& out, double value, int precision);
}  // namespace detail

// Digit counts and field widths above this are taken as this: printf would
// need gigabytes for one number at the extremes a command line can give,
// and a double has no digit beyond its 1074th decimal that is not zero.
inline constexpr int kMaxPrintedDigits = 65536;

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
// "%.*lf,%.*lf,%.*lf" of three floats, all with `precision`.
inline void appendFixedTriple(TextBuffer& out, float x, float y, float z, int precision) {
    if (static_cast<unsigned>(precision) <= detail::kMaxFloatPrecision) {
        char* room = out.room(detail::kFloatTripleRoom);
        if (char* end = detail::kWriteFloatTriple[static_cast<size_t>(precision)](room, x, y, z)) {
            out.commit(end);
            return;
        }
    }
    appendFixed(out, x, precision);
    out += ',';
    appendFixed(out, y, precision);
    out += ',';
    appendFixed(out, z, precision);
}
// "%*lf": `width` is the field width (negative: left-aligned), six decimals.
// A width beyond kMaxPrintedDigits either way is taken as kMaxPrintedDigits.
void appendFixedWidth(std::string& out, double value, int width);
void appendFixedWidth(TextBuffer& out, double value, int width);
// "%d".
void appendInt(std::string& out, int64_t value);
void appendInt(TextBuffer& out, int64_t value);

inline std::string formatFixed(double value, int precision) {
    std::string s;
    appendFixed(s, value, precision);
    return s;
}

}  // namespace zeftran
