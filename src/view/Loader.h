// Loading a file into the viewer: an APT file as it is, or an INC file
// translated in memory with the given switches (the bytes zeftran would
// write), read into the viewer's model while the text is kept compressed.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "context/TranslatorOptions.h"
#include "report/ToolpathReport.h"
#include "resources/ToolTexts.h"
#include "view/AptText.h"
#include "view/ViewModel.h"

namespace zeftran::view {

struct LoadRequest {
    std::string path;
    bool inc = false;            // translate the file first
    TranslatorOptions options;   // switches of the translation
    // Of the window: the loader's own messages are in it.
    tools::Language language = tools::Language::Finnish;
};

// A file named *.inc (any case) is an INC file.
bool looksLikeInc(const std::string& path);

// The viewer's command line: [file [switches]], the switches read as zeftran
// reads them over the stored precisions. An INC file may also be named by -I.
LoadRequest parseViewerArguments(const std::vector<std::string>& args);

struct Loaded {
    std::unique_ptr<ViewModel> model;
    std::unique_ptr<AptText> text;
    report::ToolpathReport report;  // what the model's totals and tool list come from
    // Empty when the whole file was read; otherwise why it stopped (what was
    // read before that is kept).
    std::string error;
    bool cancelled = false;
};

// Loads in the calling thread, which takes the statements in order into the
// report, the toolpath and the vertices; the translation, the reading of
// statements and the compression of the text run beside it on threads of
// their own. `progress` gets 0..1 from the loading threads; `cancel` stops it.
Loaded load(const LoadRequest& request, const std::function<void(double)>& progress,
            const std::atomic<bool>& cancel);

}  // namespace zeftran::view
