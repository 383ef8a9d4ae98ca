// printf-exact number conversions appended to a text, without printf:
// "%.*lf" / "%.*f", "%*lf", "%f" and "%d", in the C locale.
#pragma once

#include <cstdint>
#include <string>

namespace zeftran {

// "%.*lf" with `precision`; a negative precision means six digits, as in C.
void appendFixed(std::string& out, double value, int precision);
// "%*lf": `width` is the field width (negative: left-aligned), six decimals.
void appendFixedWidth(std::string& out, double value, int width);
// "%d".
void appendInt(std::string& out, int64_t value);

inline std::string formatFixed(double value, int precision) {
    std::string s;
    appendFixed(s, value, precision);
    return s;
}

}  // namespace zeftran
