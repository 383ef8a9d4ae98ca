// The tools' translation options from the settings store and switches.
#include "app/ToolOptions.h"

#include "app/CommandLine.h"
#include "app/Settings.h"

namespace zeftran {

TranslatorOptions toolTranslatorOptions(const std::string& incPath, const std::vector<std::string>& switches) {
    TranslatorOptions options;
    LoadSettings(options, {incPath});
    ParseCommandLine(options, switches);
    options.inputPath = incPath;
    options.outputPath.clear();
    return options;
}

}  // namespace zeftran
