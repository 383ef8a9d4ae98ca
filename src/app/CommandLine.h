// The command-line parser: switches set options, value switches wait for the
// next plain argument, everything unknown is ignored.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/TranslatorOptions.h"

namespace zeftran {

class CZFNCommandLineInfo {
public:
    explicit CZFNCommandLineInfo(TranslatorOptions& options) : options_(options) {}

    // One argument with its switch mark already removed.
    void ParseParam(std::string_view param, bool isFlag, bool isLast);

private:
    enum Marker { F, R, Precision, VPrecision, I, O, kMarkers };
    TranslatorOptions& options_;
    bool pending_[kMarkers] = {};
};

// Hands every argument to the parser; only a leading "-" marks a switch, so
// "/path" is a plain argument.
void ParseCommandLine(TranslatorOptions& options, const std::vector<std::string>& args);

// scanf-like conversions: "%lf" over decimal numbers only, "%d" wrapping
// modulo 2^32.
std::optional<double> scanDouble(std::string_view text);
std::optional<int32_t> scanInt(std::string_view text);

}  // namespace zeftran
