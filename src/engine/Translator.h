// One translation run: opens both files, walks the records, closes them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "context/RunContext.h"
#include "context/Services.h"
#include "context/TranslatorOptions.h"

namespace zeftran {

// Why a run could not start.
struct OpenFailure {
    // SameFile: the output path names the input file; NoTemporary, NoRename:
    // the existing output cannot be replaced whole, and writing it in place
    // was not asked for.
    enum Kind { Input, Output, SameFile, NoTemporary, NoRename };
    Kind kind = Input;
    std::string path;
    std::error_code code;
};

struct RunResult {
    int result = 0;  // 0 translated, -1 not started or stopped
    std::optional<OpenFailure> openFailure;
    std::optional<RecordError> recordError;
    // A read of the input failed, or its length changed (inputChangedError),
    // in the middle: what was translated before is in the output.
    std::optional<std::error_code> readFailure;
    // Message 104 was shown, also where the run went on to its end.
    bool malformedReported = false;
};

// Translates options.inputPath into options.outputPath. The input is opened
// first; an output that names the input file is refused before it is
// touched. The output is replaced only once the run is over, also after
// message 104 or a failed read; a failed write (OutputError, thrown) or any
// other exception leaves the old output as it was. Open failures and read
// failures are not shown (the caller reports them); message 104 is shown
// through `messages`.
RunResult translate(const TranslatorOptions& options, ModalState& modal,
                    ProgressReporter& progress, MessageSink& messages);

// The record loop over an open input and writer; result 0 or -1. The writer
// is flushed before it returns normally. An input whose length changed while
// it was read ends the loop before "END" with InputError(inputChangedError()).
int runRecordLoop(const TranslatorOptions& options, ModalState& modal, IncStream& in,
                  AptWriter& out, ProgressReporter& progress, MessageSink& messages,
                  std::optional<RecordError>* errorOut = nullptr);


}  // namespace zeftran
