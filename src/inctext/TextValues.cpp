// Formatting and parsing of the values of the INC text form.
#include "inctext/TextValues.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace zeftran::inctext {

namespace {

// Turns numbers and byte strings into text and back without losing bits. The writers put
// characters at a caller's pointer and return the new end, with no terminator and no bounds check,
// so the caller must have the room ready. The parsers demand that the whole text is one value,
// except parseQuoted, which stops at the closing quote and reports how much it took. NaNs go
// through their own pair of functions, since plain number conversion does not keep their payload
// bits.
constexpr char kHexDigits[] = "0123456789abcdef";

// The short forms "nan" and "-nan" stand for exactly these bits, without and with the sign bit.
// putNan and parseNan must be given the same values, or a NaN would change on its way through the
// text.
constexpr uint32_t kFloatNan = 0x7fc00000u;
constexpr uint64_t kDoubleNan = 0x7ff8000000000000ull;

// `quiet` is the pattern that "nan" stands for. Any other NaN is written with all its bits, sign
// included: a float with bits 0x7fc00001 becomes nan(0x7fc00001).
template <typename Bits>
char* putNan(char* p, Bits bits, Bits quiet) {
    constexpr Bits sign = Bits{1} << (sizeof(Bits) * 8 - 1);
    auto put = [&p](std::string_view s) {
        std::memcpy(p, s.data(), s.size());
        p += s.size();
    };
    if (bits == quiet) {
        put("nan");
    } else if (bits == (quiet | sign)) {
        put("-nan");
    } else {
        put("nan(0x");
        // Starts at the top four bits (shift 28 for a float, 60 for a double) and keeps leading
        // zeros, because parseNan wants a fixed number of digits. The longest result, for a
        // double, is 23 characters and fits kMaxNumberChars.
        for (int shift = static_cast<int>(sizeof(Bits) * 8) - 4; shift >= 0; shift -= 4)
            *p++ = kHexDigits[(bits >> shift) & 0xF];
        *p++ = ')';
    }
    return p;
}

// Matches any letter case and any ending, more than parseNan accepts, so that text such as "NaN"
// or "nan(1)" gets parseNan's error and does not reach std::from_chars, which takes such forms.
bool startsWithNan(std::string_view s) {
    if (!s.empty() && s[0] == '-') s.remove_prefix(1);
    if (s.size() < 3) return false;
    auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
    return lower(s[0]) == 'n' && lower(s[1]) == 'a' && lower(s[2]) == 'n';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "nan", "-nan" or "nan(0xBITS)" for a floating type with bits `Bits`.
template <typename Bits>
std::optional<Bits> parseNan(std::string_view s, Bits quiet, std::string& error) {
    constexpr Bits sign = Bits{1} << (sizeof(Bits) * 8 - 1);
    if (s == "nan") return quiet;
    if (s == "-nan") return static_cast<Bits>(quiet | sign);
    constexpr std::string_view open = "nan(0x";
    constexpr size_t digits = sizeof(Bits) * 2;
    // The length must match exactly: 15 characters for a float, 23 for a double. A minus sign
    // before nan(0x...) is refused, as the sign is part of the bits.
    if (s.size() == open.size() + digits + 1 && s.substr(0, open.size()) == open &&
        s.back() == ')') {
        Bits bits = 0;
        for (size_t i = 0; i < digits; ++i) {
            int h = hexValue(s[open.size() + i]);
            if (h < 0) {
                error = "bad hex digit in NaN bits";
                return std::nullopt;
            }
            bits = static_cast<Bits>((bits << 4) | static_cast<Bits>(h));
        }
        using Real = std::conditional_t<sizeof(Bits) == 4, float, double>;
        // Without this check nan(0x3f800000) would quietly read as the number 1.
        if (!std::isnan(std::bit_cast<Real>(bits))) {
            error = "the bits in nan(...) are not a NaN";
            return std::nullopt;
        }
        return bits;
    }
    error = "a NaN is written nan, -nan or nan(0x" + std::string(digits, 'H') + ")";
    return std::nullopt;
}

// Shared by parseFloat and parseDouble. Parsing straight into the target type rounds once; going
// through double for a float could round twice and give other bits.
template <typename Real>
std::optional<Real> parseReal(std::string_view s, std::string& error) {
    if (s.empty()) {
        error = "number expected";
        return std::nullopt;
    }
    if (startsWithNan(s)) {
        if constexpr (sizeof(Real) == 4) {
            auto bits = parseNan<uint32_t>(s, kFloatNan, error);
            if (!bits) return std::nullopt;
            return std::bit_cast<float>(*bits);
        } else {
            auto bits = parseNan<uint64_t>(s, kDoubleNan, error);
            if (!bits) return std::nullopt;
            return std::bit_cast<double>(*bits);
        }
    }
    Real v{};
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        error = sizeof(Real) == 4 ? "number out of range for f32" : "number out of range for f64";
        return std::nullopt;
    }
    // std::from_chars stops at the first character it cannot use, so "1.5x" is caught only by
    // comparing the end pointer.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
        error = "bad number '" + std::string(s) + "'";
        return std::nullopt;
    }
    return v;
}

}  // namespace

char* putFloat(char* p, float v) {
    // std::to_chars without a format or precision gives the shortest text that reads back to the
    // same value. It would not keep the bits of a NaN, hence the branch before it.
    if (std::isnan(v)) return putNan<uint32_t>(p, std::bit_cast<uint32_t>(v), kFloatNan);
    return std::to_chars(p, p + kMaxNumberChars, v).ptr;
}

char* putDouble(char* p, double v) {
    if (std::isnan(v)) return putNan<uint64_t>(p, std::bit_cast<uint64_t>(v), kDoubleNan);
    return std::to_chars(p, p + kMaxNumberChars, v).ptr;
}

char* putInt(char* p, int64_t v) { return std::to_chars(p, p + kMaxNumberChars, v).ptr; }

char* putQuoted(char* p, const uint8_t* bytes, size_t n) {
    *p++ = '"';
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = bytes[i];
        // 0 means that no short escape applies. A zero byte does not clash with this, as its
        // escape is the character '0'.
        char escape = 0;
        switch (c) {
        case '"': escape = '"'; break;
        case '\\': escape = '\\'; break;
        case '\n': escape = 'n'; break;
        case '\r': escape = 'r'; break;
        case '\t': escape = 't'; break;
        case 0: escape = '0'; break;
        default: break;
        }
        if (escape) {
            *p++ = '\\';
            *p++ = escape;
        } else if (c >= 0x20 && c < 0x7f) {
            *p++ = static_cast<char>(c);
        } else {
            *p++ = '\\';
            *p++ = 'x';
            *p++ = kHexDigits[c >> 4];
            *p++ = kHexDigits[c & 0xF];
        }
    }
    *p++ = '"';
    return p;
}

char* putHex(char* p, const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        *p++ = kHexDigits[bytes[i] >> 4];
        *p++ = kHexDigits[bytes[i] & 0xF];
    }
    return p;
}

std::optional<float> parseFloat(std::string_view s, std::string& error) {
    return parseReal<float>(s, error);
}

std::optional<double> parseDouble(std::string_view s, std::string& error) {
    return parseReal<double>(s, error);
}

// Reads sign and magnitude apart, so "-0x10" gives -16. A "+" is refused, and so is a second "-",
// since the magnitude is parsed as unsigned.
std::optional<int64_t> parseInt(std::string_view s, int64_t lo, int64_t hi, std::string& error) {
    bool negative = !s.empty() && s[0] == '-';
    std::string_view digits = negative ? s.substr(1) : s;
    int base = 10;
    // A bare "0x" stays decimal and then fails at the "x" as a bad integer.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    uint64_t magnitude = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    // A number too large for 64 bits passes this test, because std::from_chars still moves past
    // all its digits. It is reported below as out of range, not as a bad integer.
    if (digits.empty() || r.ec == std::errc::invalid_argument ||
        r.ptr != digits.data() + digits.size()) {
        error = "bad integer '" + std::string(s) + "'";
        return std::nullopt;
    }
    bool inRange = r.ec == std::errc();
    int64_t v = 0;
    if (inRange) {
        if (negative) {
            // The negative side reaches one further than the positive: a magnitude of 2^63 is the
            // lowest int64_t. Subtracting in unsigned arithmetic avoids the signed overflow that
            // negating it would cause.
            inRange = magnitude <= uint64_t{1} << 63;
            v = static_cast<int64_t>(0 - magnitude);
        } else {
            inRange = magnitude <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
            v = static_cast<int64_t>(magnitude);
        }
    }
    if (!inRange || v < lo || v > hi) {
        error = "integer " + std::string(s) + " out of range " + std::to_string(lo) + " to " +
                std::to_string(hi);
        return std::nullopt;
    }
    return v;
}

// Empty text is valid and gives an empty vector. Both letter cases are read, though putHex writes
// lower case.
std::optional<std::vector<uint8_t>> parseHex(std::string_view s, std::string& error) {
    if (s.size() % 2) {
        error = "odd number of hex digits";
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(s.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        int hi = hexValue(s[2 * i]), lo = hexValue(s[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            error = "bad hex digit";
            return std::nullopt;
        }
        bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return bytes;
}

std::optional<std::vector<uint8_t>> parseQuoted(std::string_view s, size_t& length,
                                                size_t& errorAt, std::string& error) {
    std::vector<uint8_t> bytes;
    // Starts behind the opening quote, which the caller has already seen; s[0] is not checked
    // here.
    size_t i = 1;
    while (i < s.size()) {
        char c = s[i];
        if (c == '"') {
            length = i + 1;
            return bytes;
        }
        // Bytes outside printable ASCII are taken as they stand, so the parser accepts more than
        // putQuoted writes.
        if (c != '\\') {
            bytes.push_back(static_cast<uint8_t>(c));
            ++i;
            continue;
        }
        if (i + 1 >= s.size()) break;
        char e = s[i + 1];
        switch (e) {
        case '"': bytes.push_back('"'); break;
        case '\\': bytes.push_back('\\'); break;
        case 'n': bytes.push_back('\n'); break;
        case 'r': bytes.push_back('\r'); break;
        case 't': bytes.push_back('\t'); break;
        case '0': bytes.push_back(0); break;
        case 'x': {
            // Digits beyond the end of the text count as bad ones, so a string cut off inside \x
            // gives this error with the position of the backslash.
            int hi = i + 2 < s.size() ? hexValue(s[i + 2]) : -1;
            int lo = i + 3 < s.size() ? hexValue(s[i + 3]) : -1;
            if (hi < 0 || lo < 0) {
                errorAt = i;
                error = "\\x takes two hex digits";
                return std::nullopt;
            }
            bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
            i += 4;
            continue;
        }
        default:
            errorAt = i;
            error = std::string("unknown escape \\") + e;
            return std::nullopt;
        }
        i += 2;
    }
    // Reached when the text ends before a closing quote, also right after a lone backslash. The
    // fault is placed at the opening quote.
    errorAt = 0;
    error = "unterminated string";
    return std::nullopt;
}

}  // namespace zeftran::inctext
