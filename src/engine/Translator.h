// One translation run: opens both files, walks the records, closes them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/RunContext.h"
#include "engine/Services.h"
#include "engine/TranslatorOptions.h"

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

// Scans ahead to the first tool change for the part name, part number and
// units; the stream offset is left as it was.
int32_t readPartInfo(IncStream& in, std::string& partName, int32_t& units);

// readPartInfo for its effect on `units` alone, as the tool definitions use
// it. The answer is remembered with the stretch it read, so that records
// asking from inside that stretch do not read it again.
void readUnitsAhead(RunContext& ctx);

// "tietue T (offset N): what", the detail line of message 104.
std::string describeRecordError(const RecordError& e);

// The next type byte without consuming it, or -1 at the end of the file
// (then the offset is not restored).
int peekRecordType(IncStream& in);

}  // namespace zeftran
