// The program's string table: every text shown to the user, by number.
#pragma once

#include <string>
#include <string_view>

namespace zeftran {

// The text of string `id`, or an empty text for an unknown id.
std::string_view loadString(int id);

// String `id` about a file: "file: text", or the text alone for no file.
std::string fileMessage(int id, std::string_view file);

// Ids of the program's own texts beyond the historical table.
enum StringId : int {
    kStrAboutMenu = 101,
    kStrOverwriteQuestion = 102,
    kStrBadRecord = 104,
    kStrProgressTitle = 105,
    kStrInputOpenFailed = 300,   // path, reason
    kStrOutputOpenFailed = 301,  // path, reason
    kStrOutputWriteFailed = 302, // path, reason
    kStrInputReadFailed = 303,   // path, reason
    kStrOutputIsInput = 310,      // output path, input path
    kStrOutputIsSettings = 311,   // output path, settings file
    kStrRunAborted = 312,         // reason
    kStrPrecisionNotStored = 313, // switch, value
    kStrOutputNoTemporary = 314,  // output path, reason
    kStrOutputNoRename = 315,     // output path
    kStrSettingsIsInput = 316,    // settings file, input path
    kStrYesNoPrompt = 304,
    kStrUsage = 305,
    kStrNoTerminal = 306,
    kStrHelp = 307,
    kStrEnterNumber = 320,        // a dialog field that is not a number
    kStrEnterInteger = 321,       // a dialog field that is not an integer
    kStrEnterIntegerRange = 322,  // low, high
};

}  // namespace zeftran
