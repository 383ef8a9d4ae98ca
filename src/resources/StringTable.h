// The program's string table: every text the translator shows or writes into
// a message, by number, in its own language (Finnish). The tools' texts are
// in resources/ToolTexts.h.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace zeftran {

// The text of string `id`, or an empty text for an unknown id.
std::string_view loadString(int id);

// String `id` about a file: "file: text", or the text alone for no file.
std::string fileMessage(int id, std::string_view file);

// The "%s" of `format` filled by `args`, in order.
std::string fillFormat(std::string_view format, std::initializer_list<std::string> args);
// String `id` with its "%s" filled by `args`, in order.
std::string fillString(int id, std::initializer_list<std::string> args);

// The reason of a failed system call (errno `e`), in the program's language.
std::string systemReason(int e);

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
    // The detail line of message 104 and its parts.
    kStrRecordAt = 330,           // type, name, offset
    kStrHeaderAt = 331,
    kStrUnknownRecordName = 332,
    kStrHeaderShort = 333,
    kStrHeaderMark = 334,
    kStrSizeByteMissing = 335,
    kStrRecordCut = 336,          // bytes got, bytes wanted
    kStrWrongSize = 337,          // size, expected
    kStrThreadStartMissing = 338,
    kStrThreadEndMissing = 339,
    kStrThreadStartWords = 340,
    kStrThreadEndWords = 341,
    kStrUnknownOrientation = 342, // code
    // Why a run stopped or a read failed.
    kStrOutOfMemory = 350,
    kStrUnexpectedError = 351,
    kStrInputLengthChanged = 352,
};

}  // namespace zeftran
