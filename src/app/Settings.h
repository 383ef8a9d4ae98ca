// The two persisted precisions, per user, in section "Settings" of the
// program's settings file (company BRONDELL, program ZEFTRAN).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "context/TranslatorOptions.h"

namespace zeftran {

// The largest settings file that is read; a larger one is not a settings file.
constexpr size_t kMaxSettingsBytes = 4u << 20;

// What the settings file is.
enum class SettingsState {
    Absent,      // nothing there yet (or no folder for it): read as empty
    Read,        // a regular file of at most kMaxSettingsBytes, read
    Unreadable,  // not a regular file, too large, or not readable: not used
    RunFile,     // one of the run's own files (through a link, say): not used
};

// The settings file, or empty when neither XDG_CONFIG_HOME nor HOME names a
// folder (then nothing is read or stored).
std::string settingsFilePath();

// What the settings file is for a run of these files (input and output,
// existing or not).
SettingsState settingsFileState(const std::vector<std::string>& runFiles);

// Reads "Precision" and "Vector Precision" from a settings file that is
// neither of `runFiles`; an absent or unreadable value leaves the field as
// it is.
SettingsState LoadSettings(TranslatorOptions& options, const std::vector<std::string>& runFiles = {});
// Writes both, keeping the file's other lines; not over a file that cannot
// be read, nor over the run's input or output. A failure is not reported.
void SaveSettings(const TranslatorOptions& options);

}  // namespace zeftran
