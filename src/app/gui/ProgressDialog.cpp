// The progress window: title string 105, the percent text above the bar, no
// buttons and no way to close it by hand.
#include "app/gui/ProgressDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "app/gui/MessageBoxes.h"
#include "app/gui/ProgramIcon.h"
#include "resources/StringTable.h"

namespace zeftran {

namespace {

// Handling the waiting events costs about a microsecond even when there are
// none, several times what a record costs to translate. The window needs them
// no more often than every few milliseconds, and the clock is read only
// every few calls.
constexpr auto kPumpInterval = std::chrono::milliseconds(5);
constexpr int kCallsPerClockReading = 16;

// Nothing the user does in the window ends the run.
class ProgressWindow : public QDialog {
public:
    ProgressWindow()
        : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {}
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

CProgressDlg::CProgressDlg(QWidget* owner) : owner_(owner) {}

CProgressDlg::~CProgressDlg() { Close(); }

bool CProgressDlg::Open() {
    Close();
    window_ = std::make_unique<ProgressWindow>();
    window_->setWindowTitle(stringText(kStrProgressTitle));
    window_->setWindowIcon(programIcon());
    percent_ = new QLabel(QStringLiteral(" 0 %"));
    percent_->setAlignment(Qt::AlignCenter);
    bar_ = new QProgressBar;
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    auto* layout = new QVBoxLayout(window_.get());
    layout->addWidget(percent_);
    layout->addWidget(bar_);
    const QFontMetrics fm = window_->fontMetrics();
    window_->setFixedSize(187 * fm.averageCharWidth() / 4 + fm.averageCharWidth() * 8,
                          window_->sizeHint().height());
    if (owner_ && owner_->isEnabled()) {
        owner_->setEnabled(false);
        ownerDisabled_ = true;
    }
    shownPercent_ = -1;
    callsSinceClock_ = kCallsPerClockReading;
    lastPump_ = std::chrono::steady_clock::now() - kPumpInterval;
    window_->show();
    return true;
}

void CProgressDlg::SetRange(int64_t low, int64_t high) {
    low_ = low;
    high_ = high;
}

void CProgressDlg::positionChanged(int64_t position) {
    if (!window_) return;
    if (++callsSinceClock_ >= kCallsPerClockReading) {
        callsSinceClock_ = 0;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastPump_ >= kPumpInterval) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            lastPump_ = now;
        }
    }
    if (high_ <= low_) return;
    // The text is a function of the percentage alone, so comparing the
    // numbers compares the texts.
    const int64_t percent = (position - low_) * 100 / (high_ - low_);
    if (percent == shownPercent_) return;
    shownPercent_ = percent;
    QString text = QString::number(percent);
    text += QLatin1Char('%');
    percent_->setText(text);
    bar_->setValue(static_cast<int>(percent));
    ++updates_;
}

void CProgressDlg::Close() {
    if (ownerDisabled_) {
        if (owner_) owner_->setEnabled(true);
        ownerDisabled_ = false;
    }
    percent_ = nullptr;
    bar_ = nullptr;
    window_.reset();
}

QString CProgressDlg::percentText() const { return percent_ ? percent_->text() : QString(); }

int CProgressDlg::barValue() const { return bar_ ? bar_->value() : 0; }

}  // namespace zeftran
