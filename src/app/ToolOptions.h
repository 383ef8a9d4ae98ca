// The options the tools translate an INC file with in memory: zeftran's
// remembered precisions and its own command-line switches.
#pragma once

#include <string>
#include <vector>

#include "context/TranslatorOptions.h"

namespace zeftran {

// The options zeftran takes from its settings store and from `switches`
// ("-5", "-PRECISION", "8", ...), for `incPath` and no output file.
TranslatorOptions toolTranslatorOptions(const std::string& incPath, const std::vector<std::string>& switches);

}  // namespace zeftran
