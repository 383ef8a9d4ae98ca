// Values of the INC text form: numbers that read back to the same bits,
// quoted byte strings with escapes, and hex byte strings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeftran::inctext {

// Writers of values at `p`, each returning the end of what it wrote; the
// caller provides room for the most a value can take (kMaxNumberChars for a
// number, 4 * n + 2 for a quoted string, 2 * n for hex).
constexpr size_t kMaxNumberChars = 32;

// Shortest text that reads back to the same value; NaNs as "nan", "-nan"
// (the default quiet NaN) or "nan(0x...)" with their bits.
char* putFloat(char* p, float v);
char* putDouble(char* p, double v);
char* putInt(char* p, int64_t v);
// Bytes as a quoted string: printable ASCII as it is, \" \\ \n \r \t \0 and
// \xHH for every other byte.
char* putQuoted(char* p, const uint8_t* bytes, size_t n);
// Bytes as lower-case hex digits, two per byte, no separators.
char* putHex(char* p, const uint8_t* bytes, size_t n);

// Parsers of a whole value; each returns nothing and sets `error` when the
// text is not one value of its kind.
std::optional<float> parseFloat(std::string_view s, std::string& error);
std::optional<double> parseDouble(std::string_view s, std::string& error);
// Decimal with optional "-", or hexadecimal with "0x"; within [lo, hi].
std::optional<int64_t> parseInt(std::string_view s, int64_t lo, int64_t hi, std::string& error);
std::optional<std::vector<uint8_t>> parseHex(std::string_view s, std::string& error);

// A quoted string starting at s[0] == '"'. On success `length` is the number
// of characters taken, closing quote included. On failure `errorAt` is the
// index in s of the fault.
std::optional<std::vector<uint8_t>> parseQuoted(std::string_view s, size_t& length,
                                                size_t& errorAt, std::string& error);

}  // namespace zeftran::inctext
