// The viewer's main window: the toolpath view with its view, colour and
// section controls, the tool list, the totals, the checks' findings, the APT
// text pane kept in step with the view, the play bar in machining time, and
// loading in the background with a progress bar, and a second file laid over
// the first and compared with it.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include <QIcon>
#include <QMainWindow>

#include "view/Loader.h"
#include "view/ToolpathView.h"

class QAction;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QApplication;
class QLocale;
class QTranslator;
class QPlainTextEdit;
class QProgressBar;
class QSlider;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zeftran::report {
struct Comparison;
}

namespace zeftran::view {

// The program's icon, drawn as its SVG file (icons/zeftran-view.svg) shows it.
QIcon viewerIcon();

// The viewer speaks Finnish; where the locale's language is English, the
// English translation is installed for the windows made after it. Returns it
// (owned by the application), or null where none was installed.
QTranslator* installViewerTranslation(QApplication& app, const QLocale& locale);
// The same for the translation file `qm` (a resource path) of a part of the
// viewer.
QTranslator* installEnglishTranslation(QApplication& app, const QLocale& locale, const QString& qm);

// Speeds of play: statement by statement, or times machining time.
enum class PlaySpeed { Statements, x1, x10, x100, x1000 };

class ViewerWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ViewerWindow(QWidget* parent = nullptr);
    ~ViewerWindow() override;

    // Starts loading in the background; what was shown stays until it ends.
    void open(const LoadRequest& request);
    bool isLoading() const { return loader_.joinable(); }
    // What the file shown was opened with (empty path before any).
    const LoadRequest& shownRequest() const { return shownRequest_; }

    // Loads a second file in the background, lays its path over the one
    // shown and compares the two within the tolerance box's value, listing
    // the differences under "Vertailu". Waits for a load under way; a file
    // opened after it ends the comparison.
    void compare(const LoadRequest& request);
    bool isComparing() const { return comparer_.joinable() || pendingCompare_.has_value(); }
    const ViewModel* overlay() const { return overlay_.get(); }
    QTreeWidget* comparisonList() const { return comparison_; }
    QDoubleSpinBox* toleranceBox() const { return tolerance_; }

    const ViewModel* model() const { return model_.get(); }
    const AptText* aptText() const { return aptText_.get(); }
    ToolpathView* view() const { return view_; }
    QTreeWidget* toolList() const { return tools_; }
    QPlainTextEdit* textPane() const { return text_; }
    QSlider* playSlider() const { return slider_; }
    QToolButton* playButton() const { return play_; }
    QLabel* messageLabel() const { return message_; }
    QLabel* positionLabel() const { return position_; }
    QLabel* timeLabel() const { return time_; }
    QLabel* measureLabel() const { return measure_; }
    QTreeWidget* findingList() const { return findings_; }
    QTreeWidget* operationList() const { return operations_; }
    QComboBox* speedBox() const { return speed_; }
    QComboBox* colourBox() const { return colour_; }
    QComboBox* sectionBox() const { return section_; }
    QDoubleSpinBox* sectionLevelBox() const { return sectionLevel_; }
    QLineEdit* lineJump() const { return jump_; }
    bool isPlaying() const;
    void setPlaySpeed(PlaySpeed speed);
    // Plays on by `seconds` of machining time, as the play timer does.
    void advancePlay(double seconds);
    // The machining time at the play position.
    double playClock() const { return playClock_; }
    // Text pane, view and play position on the statement of `line`.
    void jumpToLine(size_t line);
    // The value shown for a total ("Aika", "Syöttöliikkeet", ...), or empty.
    QString totalText(const QString& name) const;
    // The APT line the text pane's cursor is on.
    size_t currentLine() const;
    // Puts the text pane's cursor on a line, as the user would.
    void moveTextCursor(size_t line);

signals:
    void loaded();
    // A comparison ended: listed, or its message shown.
    void compared();

private:
    void buildActions();
    QWidget* buildSidePanel();
    QWidget* buildPlayBar();
    void finishLoad(unsigned generation);
    void fillTools();
    void fillTotals();
    void showLine(size_t line);  // text pane on `line`, its statement highlighted
    void onVertexClicked(size_t vertex);
    void onTextCursor();
    void onToolItemChanged(QTreeWidgetItem* item, int column);
    void onSlider(int value);
public:
    void togglePlay();

private:
    void onMeasured();
    void onPlayTick();
    void setSliderFromPlay(size_t vertex);
    void showTime(size_t vertex);  // the play clock and the statement's time
    QString secondsText(double seconds) const;
    double statementSeconds(size_t vertex) const;  // of the statement at a vertex
    double endTime() const;  // the machining time at the end of the program
    void fillFindings();
    void fillOperations();
    QString checkName(const std::string& id) const;
    void step(int direction);
    void chooseFile();
    void chooseCompareFile();
    void startCompare(const LoadRequest& request);
    void finishCompare(unsigned generation);
    void stopCompare();  // and takes the overlay away
    void fillComparison(const report::Comparison& c);

    ToolpathView* view_ = nullptr;
    QTreeWidget* tools_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QLabel* lineLabel_ = nullptr;
    QSlider* slider_ = nullptr;
    QToolButton* play_ = nullptr;
    QLabel* position_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* measure_ = nullptr;
    QLabel* message_ = nullptr;
    QTreeWidget* findings_ = nullptr;
    QTreeWidget* operations_ = nullptr;
    QTreeWidget* comparison_ = nullptr;
    QDoubleSpinBox* tolerance_ = nullptr;
    QTabWidget* lists_ = nullptr;
    QWidget* comparisonTab_ = nullptr;
    QComboBox* speed_ = nullptr;
    QComboBox* colour_ = nullptr;
    QComboBox* section_ = nullptr;
    QDoubleSpinBox* sectionLevel_ = nullptr;
    QLineEdit* jump_ = nullptr;
    tools::Language language_ = tools::Language::Finnish;  // of the window's texts
    double playClock_ = 0.0;
    bool playMoving_ = false;  // the play timer moves the slider
    QProgressBar* progress_ = nullptr;
    QTimer* playTimer_ = nullptr;
    QTimer* progressTimer_ = nullptr;
    QAction* axesAction_ = nullptr;
    std::map<QString, QLabel*> totals_;

    std::unique_ptr<ViewModel> model_;
    std::unique_ptr<AptText> aptText_;
    QString fileName_;
    size_t windowFirst_ = 1;  // first line held by the text pane
    size_t windowLines_ = 0;
    bool syncing_ = false;

    std::thread loader_;
    std::atomic<bool> cancel_{false};
    std::atomic<int> permille_{0};
    Loaded result_;
    unsigned generation_ = 0;  // of the latest load
    QString loadingName_;
    LoadRequest loadingRequest_, shownRequest_;

    // The comparison: the second file loaded and compared on a thread.
    struct CompareResult {
        Loaded loaded;
        std::unique_ptr<report::Comparison> comparison;
        std::string error;  // why it could not compare
    };
    std::unique_ptr<ViewModel> overlay_;
    std::thread comparer_;
    std::atomic<bool> cancelCompare_{false};
    CompareResult compareResult_;
    std::optional<LoadRequest> pendingCompare_;  // until the load under way ends
    LoadRequest compareRequest_;
    unsigned compareGeneration_ = 0;
};

}  // namespace zeftran::view
