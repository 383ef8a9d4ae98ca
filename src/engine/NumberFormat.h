// printf-exact number conversions appended to a text, without printf:
// "%.*lf" / "%.*f", "%*lf", "%f" and "%d", in the C locale.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zeftran {

namespace detail {
// The integer paths for precisions 0 to 27, one per precision; each returns
// false for a value it does not hold (non-finite, or too large for 128 bits).
inline constexpr int kMaxFastPrecision = 27;
using AppendScaled = bool (*)(std::string& out, double value);
extern const std::array<AppendScaled, kMaxFastPrecision + 1> kAppendScaled;
// Every value at every precision.
void appendFixedGeneral(std::string& out, double value, int precision);
}  // namespace detail

// Digit counts and field widths above this are taken as this: printf would
// need gigabytes for one number at the extremes a command line can give,
// and a double has no digit beyond its 1074th decimal that is not zero.
inline constexpr int kMaxPrintedDigits = 65536;

// "%.*lf" with `precision`; a negative precision means six digits, as in C.
inline void appendFixed(std::string& out, double value, int precision) {
    if (static_cast<unsigned>(precision) <= detail::kMaxFastPrecision &&
        detail::kAppendScaled[precision](out, value))
        return;
    detail::appendFixedGeneral(out, value, precision);
}
// "%*lf": `width` is the field width (negative: left-aligned), six decimals.
// A width beyond kMaxPrintedDigits either way is taken as kMaxPrintedDigits.
void appendFixedWidth(std::string& out, double value, int width);
// "%d".
void appendInt(std::string& out, int64_t value);

inline std::string formatFixed(double value, int precision) {
    std::string s;
    appendFixed(s, value, precision);
    return s;
}

}  // namespace zeftran
