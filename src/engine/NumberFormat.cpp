// Fixed-point conversions with std::to_chars, which rounds the exact binary
// value as glibc's printf does. NaN and infinity are spelt as printf spells them.
#include "engine/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace zeftran {

namespace {

// A double has at most 1074 fractional binary digits, so its exact decimal
// expansion ends within 1074 decimals; beyond that only zeros follow.
constexpr int kMaxExactDecimals = 1100;
// Largest integer part: 309 digits, plus sign and point.
constexpr int kIntegerRoom = 320;

void appendNonFinite(std::string& out, double value) {
    if (std::signbit(value)) out += '-';
    out += std::isnan(value) ? "nan" : "inf";
}

}  // namespace

void appendFixed(std::string& out, double value, int precision) {
    if (precision < 0) precision = 6;
    if (!std::isfinite(value)) {
        appendNonFinite(out, value);
        return;
    }
    int exact = precision < kMaxExactDecimals ? precision : kMaxExactDecimals;
    if (exact <= 40) {
        char buf[kIntegerRoom + 48];
        auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, exact);
        out.append(buf, r.ptr);
    } else {
        size_t start = out.size();
        out.resize(start + kIntegerRoom + static_cast<size_t>(exact) + 2);
        auto r = std::to_chars(out.data() + start, out.data() + out.size(), value,
                               std::chars_format::fixed, exact);
        out.resize(static_cast<size_t>(r.ptr - out.data()));
    }
    if (precision > exact) out.append(static_cast<size_t>(precision - exact), '0');
}

void appendFixedWidth(std::string& out, double value, int width) {
    std::string text;
    appendFixed(text, value, 6);
    bool left = width < 0;
    // -INT_MIN is not an int; the pad is then as wide as any other huge width.
    uint64_t w = left ? static_cast<uint64_t>(-static_cast<int64_t>(width))
                      : static_cast<uint64_t>(width);
    size_t pad = w > text.size() ? static_cast<size_t>(w - text.size()) : 0;
    if (!left) out.append(pad, ' ');
    out += text;
    if (left) out.append(pad, ' ');
}

void appendInt(std::string& out, int64_t value) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

}  // namespace zeftran
