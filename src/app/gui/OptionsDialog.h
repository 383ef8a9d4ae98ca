// The options dialog CZEFTRANDlg: both files and every option but the
// force-dialog switch, with the data exchange and checks of its fields.
#pragma once

#include <functional>
#include <map>
#include <optional>

#include <QDialog>
#include <QString>

#include "context/TranslatorOptions.h"

class QCheckBox;
class QLineEdit;
class QToolButton;

namespace zeftran {

// What a browse button asks of the file chooser.
struct FileChooserRequest {
    QStringList nameFilters;  // "INC (*.inc *.INC)", "All (*)"
    QString defaultSuffix;    // the extension, in lower case, of a name typed without one
    bool fileMustExist = true;
};

// The windows the dialog opens besides itself; tests replace them.
struct DialogServices {
    // A refused field: the message, shown with an OK button.
    std::function<void(QWidget* parent, const QString& text)> warn;
    // The overwrite question; true only for Yes.
    std::function<bool(QWidget* parent)> confirmOverwrite;
    // The chosen file's full path, or empty when the chooser was cancelled.
    std::function<QString(QWidget* parent, const FileChooserRequest& request)> chooseFile;
    // The about box, shown modally.
    std::function<void(QWidget* parent)> showAbout;
    // The help command: the dialog does not handle it itself.
    std::function<void(QWidget* parent)> help;
    // The toolpath viewer on the options' input with their switches, started
    // as a program of its own; false when it could not be started.
    std::function<bool(QWidget* parent, const TranslatorOptions& options)> preview;
};

// Message boxes, the platform's file chooser, the about box and the viewer;
// no help.
DialogServices standardDialogServices();

// The viewer's command line for the options: the input's full path, then
// every switch that shapes the translation (-M stands for -W as well, as the
// run after the dialog reads it).
QStringList previewArguments(const TranslatorOptions& options);
// zeftran-view beside the running program, else in the installed program
// folder, else by name on the search path.
QString previewProgram();
// Starts a program that lives on by itself: this process is not its parent
// and leaves nothing to reap. False when it could not be started.
bool startDetachedProgram(const QString& program, const QStringList& arguments);

class CZEFTRANDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids of the template.
    enum : int {
        kInputPath = 1000,
        kBrowseInput = 1001,
        kOutputPath = 1002,
        kBrowseOutput = 1003,
        kFeedAngleLimit = 1004,
        kRapidAngleLimit = 1005,
        kWorldCoordinates = 1006,
        kToolVectors = 1007,
        kRapidLevels = 1008,
        kDecimalPrecision = 1009,
        kVectorPrecision = 1010,
        kRowStatements = 1011,
        kCviewInfo = 1012,
        kOutputMatrix = 1013,
        kOperationInfo = 1014,
        kQuadrantMoves = 1015,
        kToolInfo = 1016,
        kWarnOverwrite = 1017,
        kFeedAfterRapid = 1018,
        kToolPreselect = 1019,
        kEventOutput = 1021,
        kDebugComments = 1022,
        kLatheRoughingCycle = 1023,
        kOk = 1,
        kCancel = 2,
        kHelp = 57670,
    };

    explicit CZEFTRANDlg(DialogServices services = standardDialogServices(),
                         QWidget* parent = nullptr);

    // Every option but forceDialog, into and out of the dialog's fields.
    void copyFrom(const TranslatorOptions& options);
    void copyTo(TranslatorOptions& options) const;

    // Fields to controls (false) or controls to fields with the checks
    // (true); a refused field gets the message and the focus, and the
    // exchange stops there with false.
    bool updateData(bool saveAndValidate);

    // The control with a template id, or null.
    QWidget* control(int id) const;
    // The small button that opens the window menu.
    QToolButton* menuButton() const { return menuButton_; }

protected:
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void onBrowse(bool input);
    void onOk();
    void onPreview();
    void addWindowMenuItems(QMenu* menu);
    QLineEdit* edit(int id) const;
    QCheckBox* check(int id) const;

    DialogServices services_;
    TranslatorOptions fields_;
    std::map<int, QWidget*> controls_;
    QToolButton* menuButton_ = nullptr;
    bool initialised_ = false;
};

// The file a chooser's answer names: an existing file, or a name with an
// extension, as it is; otherwise the name with `extension` added, or the
// existing file of that name with the extension in another case
// ("pocket" gives "pocket.inc", or "pocket.INC" when only that exists).
QString completeChosenPath(const QString& chosen, const QString& extension);

// The dialog's number texts: up to 15 significant digits, no trailing
// zeros (360 for 360.0).
QString formatDialogDouble(double value);
// A whole field as a decimal number (blanks around it allowed), or nothing.
std::optional<double> parseDialogDouble(const QString& text);
// A whole field as a decimal integer; values beyond 32 bits saturate.
std::optional<int64_t> parseDialogInt(const QString& text);

}  // namespace zeftran
