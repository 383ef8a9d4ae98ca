// The two persisted precisions, per user, in section "Settings" of the
// program's settings file (company BRONDELL, program ZEFTRAN).
#pragma once

#include <string>

#include "context/TranslatorOptions.h"

namespace zeftran {

// The settings file, or empty when neither XDG_CONFIG_HOME nor HOME names a
// folder (then nothing is read or stored).
std::string settingsFilePath();

// Reads "Precision" and "Vector Precision"; an absent or unreadable value
// leaves the field as it is.
void LoadSettings(TranslatorOptions& options);
// Writes both; a failure is not reported.
void SaveSettings(const TranslatorOptions& options);

}  // namespace zeftran
