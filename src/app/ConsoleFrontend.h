// The console front end: questions on the terminal, progress and messages on
// stderr, no dialog.
#pragma once

#include <cstdio>

#include "app/Console.h"
#include "app/Startup.h"

namespace zeftran {

class ConsoleFrontend : public Frontend {
public:
    ConsoleFrontend();
    DialogOutcome showOptionsDialog(TranslatorOptions& options,
                                    const std::string& helpPath) override;
    bool confirmOverwrite() override;
    ProgressReporter& progress() override { return progress_; }
    MessageSink& messages() override { return messages_; }
    void reportError(const std::string& text) override;

private:
    ConsoleProgress progress_;
    ConsoleMessages messages_;
};

// True for the answers that mean yes: k, kyllä, y, yes (any case).
bool isYesAnswer(const std::string& answer);

}  // namespace zeftran
