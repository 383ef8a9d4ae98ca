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
    bool input = true;  // false: the output file
    std::string path;
    std::error_code code;
};

struct RunResult {
    int result = 0;  // 0 translated, -1 not started or stopped
    std::optional<OpenFailure> openFailure;
    std::optional<RecordError> recordError;
};

// Translates options.inputPath into options.outputPath. Open failures are not
// shown (the caller reports them); message 104 is shown through `messages`.
// A failed write of the output throws OutputError, a failed read InputError.
RunResult translate(const TranslatorOptions& options, ModalState& modal,
                    ProgressReporter& progress, MessageSink& messages);

// The record loop over an open input and writer; result 0 or -1. The writer
// is flushed before it returns normally.
int runRecordLoop(const TranslatorOptions& options, ModalState& modal, IncStream& in,
                  AptWriter& out, ProgressReporter& progress, MessageSink& messages,
                  std::optional<RecordError>* errorOut = nullptr);


}  // namespace zeftran
