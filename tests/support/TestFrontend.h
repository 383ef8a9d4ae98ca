// A front end for running the application in process: no dialog, no
// overwrite, messages dropped, the shell's errors collected, and a hook run
// once at the first progress position the run passes on.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/Startup.h"

namespace zeftran::test {

class TestFrontend : public Frontend {
public:
    explicit TestFrontend(std::function<void()> atFirstPosition) : progress_(std::move(atFirstPosition)) {}
    DialogOutcome showOptionsDialog(TranslatorOptions&, const std::string&) override {
        return DialogOutcome::Unavailable;
    }
    bool confirmOverwrite() override { return false; }
    ProgressReporter& progress() override { return progress_; }
    MessageSink& messages() override { return messages_; }
    void reportError(const std::string& text) override { errors.push_back(text); }
    std::vector<std::string> errors;

private:
    struct Progress : NullProgress {
        explicit Progress(std::function<void()> h) : hook(std::move(h)) {}
        void positionChanged(int64_t) override {
            if (hook) std::exchange(hook, nullptr)();
        }
        std::function<void()> hook;
    } progress_;
    struct : MessageSink {
        void showMessage(int, std::string_view, std::string_view) override {}
    } messages_;
};

}  // namespace zeftran::test
