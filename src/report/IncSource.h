// An INC file as the APT text zeftran would write for it: the translation
// runs in memory on a thread of its own and hands its output over through a
// small bounded buffer, so that neither file is held whole in memory.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "toolpath/AptReader.h"
#include "context/RecordError.h"
#include "context/TranslatorOptions.h"
#include "inc/IncStream.h"

namespace zeftran::report {

// What the tools say of a translation (runRecordLoop's result, its record
// error and the text of its messages): empty when it translated the whole
// file; a record error in English.
std::string translationFailure(const std::optional<RecordError>& error, int result, const std::string& messages);

class IncSource;

// The APT text of a toolpath file: the APT file at `path` itself, or for an
// INC file (`isInc`) its translation with `options`; `inc` is then that
// translation, whose failure finish() tells at the end (null for APT).
std::unique_ptr<apt::ByteSource> openToolpath(const std::string& path, bool isInc, const TranslatorOptions& options,
                                              IncSource*& inc, std::string& error);

class IncSource : public apt::ByteSource {
public:
    // Null with `error` when the INC file cannot be opened.
    static std::unique_ptr<IncSource> open(const TranslatorOptions& options, std::string& error);
    ~IncSource() override;
    size_t read(char* buffer, size_t n) override;
    // Ends the translation (stopping it when the text was not read to its
    // end) and returns its failure ("message 104: ..."), or empty when it
    // translated the whole file.
    std::string finish();

private:
    IncSource() = default;
    void write(const char* data, size_t size);  // from the translation thread
    void run(TranslatorOptions options);

    class PipeSink;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<char> buffer_;  // bytes written and not yet read
    size_t readPos_ = 0;
    bool done_ = false, cancelled_ = false;
    std::string failure_;
    std::unique_ptr<IncStream> stream_;
    std::thread thread_;
};

}  // namespace zeftran::report
