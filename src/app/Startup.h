// Program start-up: settle the options, choose between the direct run and the
// options dialog, run the one translation, store the precisions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "context/Services.h"
#include "context/TranslatorOptions.h"
#include "resources/StringTable.h"

namespace zeftran {

// Exit statuses.
constexpr int kExitTranslated = 0;
constexpr int kExitFailed = 1;
constexpr int kExitNothingToRun = 2;

enum class DialogOutcome { Accepted, Cancelled, Unavailable };

// What start-up needs from the console or the desktop.
class Frontend {
public:
    virtual ~Frontend() = default;
    // Shows the options dialog over a copy of the options; on Accepted the
    // copy holds the dialog's values.
    virtual DialogOutcome showOptionsDialog(TranslatorOptions& options,
                                            const std::string& helpPath) = 0;
    // The overwrite question (string 102); true only for an explicit yes.
    virtual bool confirmOverwrite() = 0;
    virtual ProgressReporter& progress() = 0;
    virtual MessageSink& messages() = 0;
    // A failure of the shell itself (a file that cannot be opened or written).
    virtual void reportError(const std::string& text) = 0;
    // A remark that needs no answer; one line on stderr.
    virtual void reportNotice(const std::string& text);
};

// The refusal text when the output path names the input file or the
// settings file (whatever the spelling or link), or nothing.
std::optional<std::string> outputRefusal(const TranslatorOptions& options);


// The whole program after argv has been split; returns the exit status.
int runApplication(const std::vector<std::string>& args, Frontend& frontend);

// The help file: the folder of the running executable, then "Help/VELMARC.chm";
// when that is missing, the installed data folder.
std::string helpFilePath();

// A string-table format of two "%s" filled with a path and a reason.
std::string fillPathReason(int id, const std::string& path, const std::string& reason);

}  // namespace zeftran
