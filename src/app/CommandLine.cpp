// Command-line parsing.
#include "app/CommandLine.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace zeftran {

namespace {

// The six blanks of the C locale, compared directly, so the locale has no influence and a negative
// char is harmless.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Only a to z change; other bytes, UTF-8 ones included, pass through as they are.
std::string upperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

size_t skipSpace(std::string_view t, size_t i) {
    while (i < t.size() && isSpace(t[i])) ++i;
    return i;
}

}  // namespace

// Measures the number by hand first, then gives just that part to from_chars. Text after the
// number is ignored, so "12.5mm" gives 12.5; "5." and ".5" are both accepted.
std::optional<double> scanDouble(std::string_view t) {
    size_t i = skipSpace(t, 0);
    bool negative = false;
    // The sign is taken off here because from_chars refuses a leading "+"; it is put back on the
    // result at the end.
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    const size_t numStart = i;
    size_t intDigits = 0, fracDigits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++intDigits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isDigit(t[i])) ++i, ++fracDigits;
    }
    // At least one digit is required, which also keeps out "inf" and "nan", words that from_chars
    // would accept.
    if (intDigits + fracDigits == 0) return std::nullopt;
    // An exponent counts only when digits follow it ("1e" reads as 1).
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        if (j < t.size() && isDigit(t[j])) {
            while (j < t.size() && isDigit(t[j])) ++j;
            i = j;
        }
    }
    std::string_view number = t.substr(numStart, i - numStart);
    double value = 0.0;
    auto r = std::from_chars(number.data(), number.data() + number.size(), value,
                             std::chars_format::general);
    // from_chars leaves value untouched when the number is out of range and does not tell which
    // way, so the digits decide.
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow gives infinity and underflow zero, as strtod does.
        bool anyNonZero = false;
        // As a power of ten: in "250" the 2 stands at 2, in "0.004" the 4 stands at -3.
        int64_t firstNonZero = 0;  // position of the first significant digit relative to the point
        int64_t pos = static_cast<int64_t>(intDigits);
        for (char c : number) {
            if (c == 'e' || c == 'E') break;
            if (c == '.') continue;
            --pos;
            if (c != '0' && !anyNonZero) {
                anyNonZero = true;
                firstNonZero = pos;
            }
        }
        int64_t exponent = 0;
        if (size_t e = number.find_first_of("eE"); e != std::string_view::npos) {
            std::string_view ex = number.substr(e + 1);
            bool eneg = !ex.empty() && ex[0] == '-';
            if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) ex.remove_prefix(1);
            // The cap keeps a very long exponent from overflowing the integer.
            for (char c : ex) exponent = std::min<int64_t>(exponent * 10 + (c - '0'), 100000);
            if (eneg) exponent = -exponent;
        }
        // The sum is the power of ten of the first significant digit. "1e400" gives 0 + 400, hence
        // infinity; "0.004e-400" gives -3 - 400, hence zero.
        value = (anyNonZero && firstNonZero + exponent >= 0)
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
    }
    return negative ? -value : value;
}

std::optional<int32_t> scanInt(std::string_view t) {
    size_t i = skipSpace(t, 0);
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i >= t.size() || !isDigit(t[i])) return std::nullopt;
    // Unsigned arithmetic makes the wrap well defined, where a signed overflow would not be:
    // "4294967297" gives 1.
    uint32_t v = 0;
    while (i < t.size() && isDigit(t[i])) v = v * 10u + static_cast<uint32_t>(t[i++] - '0');
    if (negative) v = 0u - v;
    return static_cast<int32_t>(v);
}

// A switch either sets its option at once or marks a value as pending; a later plain argument
// fills the pending one. Names must match whole, in any case, so "P" and "PRECISION" stay
// distinct.
void CZFNCommandLineInfo::ParseParam(std::string_view param, bool isFlag, bool /*isLast*/) {
    if (isFlag) {
        const std::string s = upperAscii(param);
        struct FlagSwitch {
            const char* name;
            int32_t TranslatorOptions::*field;
        };
        static const FlagSwitch kFlags[] = {
            {"W", &TranslatorOptions::worldCoordinates},
            {"5", &TranslatorOptions::toolVectors},
            {"X", &TranslatorOptions::quadrantMoves},
            {"B", &TranslatorOptions::rowStatements},
            {"N", &TranslatorOptions::rapidLevels},
            {"OP", &TranslatorOptions::operationInfo},
            {"TOOLINFO", &TranslatorOptions::toolInfo},
            {"CVIEW", &TranslatorOptions::cviewInfo},
            {"EVENT", &TranslatorOptions::eventOutput},
            {"DEBUG", &TranslatorOptions::debugComments},
            {"TC", &TranslatorOptions::latheRoughingCycle},
            {"C", &TranslatorOptions::warnOverwrite},
            {"FAR", &TranslatorOptions::feedAfterRapid},
            {"P", &TranslatorOptions::toolPreselect},
            {"D", &TranslatorOptions::forceDialog},
            {"INPLACE", &TranslatorOptions::writeInPlace},
        };
        static const std::pair<const char*, Marker> kValues[] = {
            {"F", F}, {"R", R}, {"PRECISION", Precision}, {"VPRECISION", VPrecision},
            {"I", I}, {"O", O},
        };
        // The one switch that sets two options: matrix output also turns on world coordinates.
        if (s == "M") {
            options_.outputMatrix = 1;
            options_.worldCoordinates = 1;
            return;
        }
        for (const auto& f : kFlags)
            if (s == f.name) {
                options_.*f.field = 1;
                return;
            }
        for (const auto& [name, marker] : kValues)
            if (s == name) {
                pending_[marker] = true;
                return;
            }
        // Values already pending stay pending, so an unknown switch between a value switch and its
        // argument does no harm.
        return;  // unrecognised switch
    }

    // When several values are pending, the order of Marker decides, not the order typed: after "-O
    // -I a b", a is the input path and b the output path.
    for (int m = 0; m < kMarkers; ++m) {
        if (!pending_[m]) continue;
        // Cleared before the conversion, so an argument that is no number is used up and the
        // option keeps its former value.
        pending_[m] = false;
        switch (m) {
        case F:
            if (auto v = scanDouble(param)) options_.feedAngleLimit = *v;
            break;
        case R:
            if (auto v = scanDouble(param)) options_.rapidAngleLimit = *v;
            break;
        case Precision:
            if (auto v = scanInt(param)) options_.decimalPrecision = *v;
            break;
        case VPrecision:
            if (auto v = scanInt(param)) options_.vectorPrecision = *v;
            break;
        case I: options_.inputPath = std::string(param); break;
        case O: options_.outputPath = std::string(param); break;
        }
        return;
    }
    // No pending switch: the argument is ignored.
}

void ParseCommandLine(TranslatorOptions& options, const std::vector<std::string>& args) {
    // One parser serves the whole list, since the pending marks must last from one argument to the
    // next. Those left at the end are dropped.
    CZFNCommandLineInfo info(options);
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view a = args[i];
        // A lone "-" becomes a switch with an empty name, which matches nothing and is ignored.
        bool isFlag = !a.empty() && a[0] == '-';
        if (isFlag) a.remove_prefix(1);
        info.ParseParam(a, isFlag, i + 1 == args.size());
    }
}

}  // namespace zeftran
