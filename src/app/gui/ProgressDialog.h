// The progress window CProgressDlg: the share of the INC file read, as a bar
// and a percent text, and the event pump that keeps the program responsive
// during a run.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include <QPointer>
#include <QString>

#include "context/Services.h"

class QDialog;
class QLabel;
class QProgressBar;
class QWidget;

namespace zeftran {

class CProgressDlg : public ProgressReporter {
public:
    // `owner` is disabled while the window shows, if it was enabled.
    explicit CProgressDlg(QWidget* owner = nullptr);
    ~CProgressDlg() override;

    bool Open() override;
    void SetRange(int64_t low, int64_t high) override;
    void Close() override;

    // The window while it is open, else null.
    QDialog* window() const { return window_.get(); }
    QString percentText() const;
    int barValue() const;
    // How often the percent text and the bar were written.
    int updates() const { return updates_; }

protected:
    // Handles the window events that are waiting (never waits for one; at
    // most every few milliseconds), then shows the new percentage if its
    // text differs from the one shown. Every position reaches it: the
    // events are handled by the count of calls.
    void positionChanged(int64_t position) override;

private:
    QPointer<QWidget> owner_;
    bool ownerDisabled_ = false;
    std::unique_ptr<QDialog> window_;
    QLabel* percent_ = nullptr;
    QProgressBar* bar_ = nullptr;
    int64_t low_ = 0;
    int64_t high_ = 100;
    int64_t shownPercent_ = -1;  // none yet: the window shows " 0 %"
    int callsSinceClock_ = 0;
    std::chrono::steady_clock::time_point lastPump_;
    int updates_ = 0;
};

}  // namespace zeftran
