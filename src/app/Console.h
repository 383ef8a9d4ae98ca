// Console forms of the progress display and the message box: both write to
// stderr.
#pragma once

#include <cstdio>
#include <string>

#include "context/Services.h"

namespace zeftran {

// Prints the percentage ("42%") whenever its text changes, only when the
// stream is a terminal (or `force` is set).
class ConsoleProgress : public ProgressReporter {
public:
    explicit ConsoleProgress(std::FILE* out = stderr, bool force = false);
    bool Open() override;
    void SetRange(int64_t low, int64_t high) override;
    void Close() override;
    // Ends the percentage line so that a message starts on its own line.
    void breakLine();

protected:
    void positionChanged(int64_t position) override;

private:
    std::FILE* out_;
    bool enabled_;
    bool lineOpen_ = false;
    int64_t low_ = 0, high_ = 100;
    int64_t nextChange_ = 0;  // first position whose percentage differs from the one shown
    std::string shown_ = " 0 %";
};

// The percentage text for a position: integer percent and "%".
std::string percentText(int64_t position, int64_t low, int64_t high);

class ConsoleMessages : public MessageSink {
public:
    explicit ConsoleMessages(ConsoleProgress* progress = nullptr, std::FILE* out = stderr)
        : progress_(progress), out_(out) {}
    void showMessage(int stringId, std::string_view file, std::string_view detail) override;

private:
    ConsoleProgress* progress_;
    std::FILE* out_;
};

}  // namespace zeftran
