// The desktop front end: the options dialog, the progress window and
// message boxes when the program has a display; the console otherwise.
#pragma once

#include <string>
#include <vector>

#include "app/Startup.h"
#include "app/gui/HelpViewer.h"
#include "app/gui/OptionsDialog.h"
#include "app/gui/ProgressDialog.h"

namespace zeftran {

// True when DISPLAY names an X server that accepts a connection, or
// WAYLAND_DISPLAY a Wayland socket that does and Qt has its Wayland plugin.
// A QT_QPA_PLATFORM of "offscreen" or "minimal" counts as no display.
bool displayAvailable();

// Message 104 and the run's other messages as message boxes over the
// progress window, each also written to stderr for the calling program.
class DesktopMessages : public MessageSink {
public:
    explicit DesktopMessages(CProgressDlg* progress = nullptr) : progress_(progress) {}
    void showMessage(int stringId, std::string_view file, std::string_view detail) override;

private:
    CProgressDlg* progress_;
};

class DesktopFrontend : public Frontend {
public:
    explicit DesktopFrontend(DialogServices services = standardDialogServices(),
                             HelpService::Opener helpOpener = openCompiledHelp);
    DialogOutcome showOptionsDialog(TranslatorOptions& options,
                                    const std::string& helpPath) override;
    bool confirmOverwrite() override;
    ProgressReporter& progress() override { return progress_; }
    MessageSink& messages() override { return messages_; }
    void reportError(const std::string& text) override;

    HelpService& help() { return help_; }

private:
    DialogServices services_;
    HelpService help_;
    CProgressDlg progress_;
    DesktopMessages messages_{&progress_};
};

// The program after --help and --version: with a display, a QApplication and
// the desktop front end for both the dialog and the direct run; without one,
// the console front end.
int runWithDesktop(int argc, char** argv, const std::vector<std::string>& args);

}  // namespace zeftran
