// The viewer's simulation mode ("Simulointi"): a button and a key in the
// viewer's window switch its drawing area to the machined stock in 3-D. The
// stock follows the window's play bar, the tool stands at the play position,
// the findings are listed beside it, and the stock can be exported as STL
// and the view saved as PNG.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include <QObject>
#include <QString>

#include "simview/SimSession.h"
#include "simview/StockView.h"

class QAction;
class QApplication;
class QDockWidget;
class QLabel;
class QLocale;
class QProgressBar;
class QTimer;
class QTranslator;
class QTreeWidget;

namespace zeftran::view {
class ViewerWindow;
}

namespace zeftran::simview {

// Installs the mode's English beside the viewer's where the locale asks for
// it; null where none was installed.
QTranslator* installSimulationTranslation(QApplication& app, const QLocale& locale);

class SimulationMode : public QObject {
    Q_OBJECT
public:
    explicit SimulationMode(view::ViewerWindow& window);
    ~SimulationMode() override;

    // Switches to the simulation, running it first with the file's stored
    // options (asking for them the first time), or back to the path.
    void setActive(bool on);
    bool isActive() const { return active_; }
    // Runs the simulation of the file shown with these options, storing them
    // for the file; the mode shows it when done.
    void simulate(const StockSettings& settings);
    bool isRunning() const { return worker_.joinable(); }
    // Opens the options dialog and simulates again when accepted.
    void chooseOptions();

    const SimSession* session() const { return session_.get(); }
    StockView* stockView() const { return stock_; }
    QTreeWidget* findingList() const { return findings_; }
    QAction* modeAction() const { return modeAction_; }
    QLabel* summaryLabel() const { return summary_; }
    // Material in the stock at the play position.
    double stockVolume() const;
    // The stock at the play position as a closed STL; the view as PNG. Each
    // file is written whole or not at all.
    bool exportStl(const QString& path, QString& error);
    bool savePicture(const QString& path, QString& error);

    // A finding's kind as the window names it.
    static QString kindText(const std::string& kind);

signals:
    // A run ended, with its result or an error (shown in the summary).
    void simulated(bool ok);

private:
    void finishRun(unsigned generation);
    void showSession();
    void fillFindings();
    void followPlay();
    size_t jobsAt(size_t vertex) const;
    void selectFinding(int index, bool jump);
    void fileLoaded();

    view::ViewerWindow& window_;
    StockView* stock_ = nullptr;
    QDockWidget* dock_ = nullptr;
    QTreeWidget* findings_ = nullptr;
    QLabel* summary_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTimer* progressTimer_ = nullptr;
    QAction* modeAction_ = nullptr;
    std::vector<QAction*> sessionActions_;
    bool active_ = false;

    std::unique_ptr<SimSession> session_;  // shown
    QString sessionFile_;                  // the file it simulated
    const void* sessionModel_ = nullptr;   // the viewer's model it was made for
    std::unique_ptr<SimSession> running_;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    std::atomic<int> permille_{0};
    bool runOk_ = false;
    std::string runError_;
    unsigned generation_ = 0;
    QString runFile_;
    QString failedFile_;  // whose last run stopped with an error
    std::vector<size_t> markerFinding_;  // finding of each mark
};

}  // namespace zeftran::simview
