// The options the tools translate an INC file with in memory: zeftran's
// remembered precisions and its own command-line switches; and the small
// parsers the tools' command lines share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "context/TranslatorOptions.h"

namespace zeftran {

// The options zeftran takes from its settings store and from `switches`
// ("-5", "-PRECISION", "8", ...), for `incPath` and no output file.
TranslatorOptions toolTranslatorOptions(const std::string& incPath, const std::vector<std::string>& switches);

// The whole of `s` as a finite number; `out` is left alone otherwise.
bool parseNumber(const std::string& s, double& out);
// Whether `s` ends with `suffix`, ASCII case aside (".apt", ".PLY").
bool endsWithNoCase(std::string_view s, std::string_view suffix);

}  // namespace zeftran
