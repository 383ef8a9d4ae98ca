// The tools' translation options from the settings store and switches.
#include "app/ToolOptions.h"

#include "app/CommandLine.h"
#include "app/Settings.h"

#include <charconv>
#include <cmath>

namespace zeftran {

// Prepares what the tools take from their command lines: translation options, numbers and file
// name endings. Options are layered, stored precisions first and switches over them, with the
// paths set last so that none named in the switches survives.
TranslatorOptions toolTranslatorOptions(const std::string& incPath, const std::vector<std::string>& switches) {
    TranslatorOptions options;
    LoadSettings(options, {incPath});
    ParseCommandLine(options, switches);
    options.inputPath = incPath;
    options.outputPath.clear();
    return options;
}

bool parseNumber(const std::string& s, double& out) {
    double v = 0.0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Refuses trailing text such as "8x", overflow such as "1e999", and "inf", which from_chars
    // itself accepts.
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool endsWithNoCase(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    const std::string_view end = s.substr(s.size() - suffix.size());
    for (size_t i = 0; i < end.size(); ++i)
        if (upper(end[i]) != upper(suffix[i])) return false;
    return true;
}

}  // namespace zeftran
