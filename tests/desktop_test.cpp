// The desktop shell on Qt's offscreen platform: the options dialog's data
// exchange, checks, browse buttons, overwrite question and window menu; the
// dialog branch of start-up; the progress window; message boxes; help; and
// the fall-back to the console without a display.
#include <gtest/gtest.h>

#ifdef ZEFTRAN_HAVE_GUI

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "IncBuilder.h"
#include "Subprocess.h"
#include "app/CommandLine.h"
#include "app/gui/AboutDialog.h"
#include "app/gui/DesktopFrontend.h"
#include "resources/StringTable.h"

// Fontconfig, under Qt's font database, keeps caches it never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace zeftran {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// Every widget test calls this before it builds a widget, since Qt needs a QApplication to exist
// first. The first call creates the one instance and later calls return the same one. It is held
// by pointer and not deleted, so no Qt teardown runs among the static destructors at exit.
// QApplication keeps references to argc and argv, which is why they are static too.
QApplication& app() {
    static int argc = 1;
    static char name[] = "desktop_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// The length is passed along because a string_view need not end in a null character.
QString str(int id) {
    std::string_view s = loadString(id);
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Dialog services that record what the dialog asked for.
struct Recorder {
    std::vector<QString> warnings;
    int questions = 0;
    // Given back to the dialog when it asks the overwrite question: true lets OK go on, false
    // keeps the dialog open.
    bool answer = true;
    std::vector<FileChooserRequest> requests;
    // The path the file chooser hands back. Left empty it stands for a cancelled chooser.
    QString chosen;
    int abouts = 0;
    std::vector<TranslatorOptions> previews;
    // What the preview service reports. With false the dialog has to warn that the viewer did not
    // start, though the request is still recorded in previews.
    bool previewStarts = true;

    // The callbacks capture this recorder by address, so it has to stay in place for as long as a
    // dialog made from them can call it. No help callback is set here; the help tests add their
    // own before they build the dialog.
    DialogServices services() {
        DialogServices s;
        s.warn = [this](QWidget*, const QString& text) { warnings.push_back(text); };
        s.confirmOverwrite = [this](QWidget*) {
            ++questions;
            return answer;
        };
        s.chooseFile = [this](QWidget*, const FileChooserRequest& r) {
            requests.push_back(r);
            return chosen;
        };
        s.showAbout = [this](QWidget*) { ++abouts; };
        s.preview = [this](QWidget*, const TranslatorOptions& o) {
            previews.push_back(o);
            return previewStarts;
        };
        return s;
    }
};

// GoogleTest builds a new fixture for each test, so counts, warnings and the temporary folder
// start empty every time. Within one test they add up over all dialogs opened, which is why later
// expectations name running totals.
class Dialog : public ::testing::Test {
protected:
    void SetUp() override { app(); }
    // A dialog filled from `options` and shown, as start-up shows it.
    std::unique_ptr<CZEFTRANDlg> open(const TranslatorOptions& options = {}) {
        auto d = std::make_unique<CZEFTRANDlg>(rec.services());
        d->copyFrom(options);
        d->show();
        return d;
    }
    // The casts here and in check() are unchecked: the id passed must belong to a control of that
    // kind.
    static QLineEdit* edit(CZEFTRANDlg& d, int id) { return static_cast<QLineEdit*>(d.control(id)); }
    static QCheckBox* check(CZEFTRANDlg& d, int id) { return static_cast<QCheckBox*>(d.control(id)); }
    // click() runs the connected slots before it returns, so a test can look at the outcome on the
    // next line.
    static void press(CZEFTRANDlg& d, int id) { static_cast<QAbstractButton*>(d.control(id))->click(); }
    // Both halves are needed: a refused OK leaves the dialog visible, and a cancelled dialog is
    // hidden but has the other result.
    static bool accepted(CZEFTRANDlg& d) { return !d.isVisible() && d.result() == QDialog::Accepted; }

    Recorder rec;
    TempDir dir;
};

TEST_F(Dialog, FieldChecksAtOk) {
    const QString number = str(kStrEnterNumber);
    const QString integer = str(kStrEnterInteger);
    // Written out in full instead of loaded by id, so that the limits 1 and 16 filled into the
    // message are checked as well.
    const QString range = QStringLiteral("Anna kokonaisluku väliltä 1 - 16.");
    struct Case {
        int id;
        const char* text;
        QString message;  // empty: accepted
    };
    // The precision rows separate two refusals. Text that is no whole number ("7.9" or nothing)
    // gets the integer message, while a whole number outside 1 to 16 gets the range message, even
    // 99999999999999, which does not fit 32 bits. Blanks around a number are accepted. For the
    // angles, trailing text ("12.5mm") and an exponent without digits ("1e") are refused, and
    // negative values pass.
    const Case cases[] = {
        {CZEFTRANDlg::kDecimalPrecision, "0", range},
        {CZEFTRANDlg::kDecimalPrecision, "17", range},
        {CZEFTRANDlg::kDecimalPrecision, "1", {}},
        {CZEFTRANDlg::kDecimalPrecision, " 16 ", {}},
        {CZEFTRANDlg::kDecimalPrecision, "-3", range},
        {CZEFTRANDlg::kDecimalPrecision, "99999999999999", range},
        {CZEFTRANDlg::kDecimalPrecision, "7.9", integer},
        {CZEFTRANDlg::kDecimalPrecision, "", integer},
        {CZEFTRANDlg::kVectorPrecision, "0", range},
        {CZEFTRANDlg::kVectorPrecision, "17", range},
        {CZEFTRANDlg::kVectorPrecision, "1", {}},
        {CZEFTRANDlg::kVectorPrecision, "16", {}},
        {CZEFTRANDlg::kFeedAngleLimit, "abc", number},
        {CZEFTRANDlg::kFeedAngleLimit, "12.5mm", number},
        {CZEFTRANDlg::kFeedAngleLimit, "1e", number},
        {CZEFTRANDlg::kFeedAngleLimit, "", number},
        {CZEFTRANDlg::kFeedAngleLimit, "45.5", {}},
        {CZEFTRANDlg::kFeedAngleLimit, ".5", {}},
        {CZEFTRANDlg::kRapidAngleLimit, "abc", number},
        {CZEFTRANDlg::kRapidAngleLimit, "-2.5e1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " \"" + c.text + "\"");
        // The recorder is shared by all rows, so the warnings of the previous row have to go
        // before this one is counted.
        rec.warnings.clear();
        // A new dialog with default options for each row, so the field under test is the only one
        // that can be refused.
        auto d = open();
        edit(*d, c.id)->setText(QString::fromUtf8(c.text));
        press(*d, CZEFTRANDlg::kOk);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(accepted(*d));
            EXPECT_TRUE(rec.warnings.empty());
        } else {
            EXPECT_TRUE(d->isVisible());
            ASSERT_EQ(rec.warnings.size(), 1u);
            EXPECT_EQ(rec.warnings[0], c.message);
            EXPECT_EQ(d->focusWidget(), d->control(c.id));
            // A refused field has its whole text selected, so typing replaces it. For the rows
            // with empty text both sides are empty and the comparison still holds.
            EXPECT_EQ(edit(*d, c.id)->selectedText(), edit(*d, c.id)->text());
        }
    }
}

TEST_F(Dialog, TypedNumbersAreReadAsTyped) {
    auto d = open();
    edit(*d, CZEFTRANDlg::kFeedAngleLimit)->setText("45.5");
    // Leading blanks and a trailing tab are skipped, and in the next field a plus sign is
    // accepted.
    edit(*d, CZEFTRANDlg::kRapidAngleLimit)->setText(" 1e-3\t");
    edit(*d, CZEFTRANDlg::kDecimalPrecision)->setText("+3");
    press(*d, CZEFTRANDlg::kOk);
    ASSERT_TRUE(accepted(*d));
    TranslatorOptions o;
    d->copyTo(o);
    EXPECT_EQ(o.feedAngleLimit, 45.5);
    EXPECT_EQ(o.rapidAngleLimit, 0.001);
    EXPECT_EQ(o.decimalPrecision, 3);
}

TEST_F(Dialog, ValuesAreCopiedInAndOutExceptForceDialog) {
    TranslatorOptions in;
    in.inputPath = dir.file("osa ä.inc");
    in.outputPath = "/tmp/osa\xe4.apt";  // Latin-1: not UTF-8, must come back byte for byte
    // The sum is slightly more than 0.3 as a double. The field shows the shorter "0.3", and that
    // text is what OK reads back, so the value that comes out is not bit for bit the one that went
    // in. 1e-5 below survives, since its text "1e-05" reads back as the same double.
    in.feedAngleLimit = 0.1 + 0.2;
    in.rapidAngleLimit = 1e-5;
    in.decimalPrecision = 3;
    in.vectorPrecision = 16;
    in.forceDialog = 1;
    // The input has to exist, because OK refuses a path that cannot be opened.
    writeFile(in.inputPath, "");
    auto d = open(in);
    EXPECT_EQ(edit(*d, CZEFTRANDlg::kInputPath)->text(), QString::fromStdString(in.inputPath));
    EXPECT_EQ(edit(*d, CZEFTRANDlg::kFeedAngleLimit)->text(), "0.3");
    EXPECT_EQ(edit(*d, CZEFTRANDlg::kRapidAngleLimit)->text(), "1e-05");
    EXPECT_EQ(edit(*d, CZEFTRANDlg::kDecimalPrecision)->text(), "3");
    press(*d, CZEFTRANDlg::kOk);
    ASSERT_TRUE(accepted(*d));
    TranslatorOptions out;
    d->copyTo(out);
    EXPECT_EQ(out.inputPath, in.inputPath);
    EXPECT_EQ(out.outputPath, in.outputPath);
    EXPECT_EQ(out.feedAngleLimit, 0.3);  // what the field showed
    EXPECT_EQ(out.rapidAngleLimit, 1e-5);
    EXPECT_EQ(out.vectorPrecision, 16);
    EXPECT_EQ(out.forceDialog, 0);

    // The defaults show as the command line would give them.
    auto fresh = open();
    EXPECT_EQ(edit(*fresh, CZEFTRANDlg::kFeedAngleLimit)->text(), "360");
    EXPECT_EQ(edit(*fresh, CZEFTRANDlg::kVectorPrecision)->text(), "10");
}

TEST_F(Dialog, EachCheckBoxIsItsOwnOption) {
    // Pairs a control id with a pointer to the option member, so that one loop can set and read
    // any option through `in.*f.field`.
    struct Flag {
        int id;
        int32_t TranslatorOptions::*field;
    };
    const Flag flags[] = {
        {1006, &TranslatorOptions::worldCoordinates}, {1013, &TranslatorOptions::outputMatrix},
        {1007, &TranslatorOptions::toolVectors},      {1014, &TranslatorOptions::operationInfo},
        {1019, &TranslatorOptions::toolPreselect},    {1011, &TranslatorOptions::rowStatements},
        {1016, &TranslatorOptions::toolInfo},         {1015, &TranslatorOptions::quadrantMoves},
        {1017, &TranslatorOptions::warnOverwrite},    {1018, &TranslatorOptions::feedAfterRapid},
        {1008, &TranslatorOptions::rapidLevels},      {1012, &TranslatorOptions::cviewInfo},
        {1021, &TranslatorOptions::eventOutput},      {1022, &TranslatorOptions::debugComments},
        {1023, &TranslatorOptions::latheRoughingCycle},
    };
    // The two directions are tested with separate dialogs. A pair of boxes swapped alike in
    // copyFrom and copyTo would cancel out in a round trip; here each direction is held against
    // the ids on its own. Every round also looks at all the other boxes, so a box tied to two
    // options shows up.
    for (const Flag& f : flags) {
        SCOPED_TRACE(f.id);
        // Into the dialog: only the option's own box is checked.
        TranslatorOptions in;
        in.*f.field = 1;
        auto d = open(in);
        for (const Flag& g : flags) EXPECT_EQ(check(*d, g.id)->isChecked(), g.id == f.id) << g.id;
        // Out of it: checking the box alone sets the option alone.
        auto e = open();
        check(*e, f.id)->setChecked(true);
        // In the round for the overwrite box the dialog could ask its question; the recorder's
        // default answer is yes, so OK would still close it.
        press(*e, CZEFTRANDlg::kOk);
        ASSERT_TRUE(accepted(*e));
        TranslatorOptions out;
        e->copyTo(out);
        for (const Flag& g : flags) EXPECT_EQ(out.*g.field, g.id == f.id ? 1 : 0) << g.id;
    }
}

// The dialog keeps the two options apart: copyTo gives the matrix option 1 and the world option 0.
// World coordinates are switched on for a matrix later, on the way to the run or the preview, as
// the tests for those show.
TEST_F(Dialog, MatrixBoxLeavesWorldBoxUnchecked) {
    auto d = open();
    check(*d, CZEFTRANDlg::kOutputMatrix)->click();
    EXPECT_FALSE(check(*d, CZEFTRANDlg::kWorldCoordinates)->isChecked());
    press(*d, CZEFTRANDlg::kOk);
    TranslatorOptions out;
    d->copyTo(out);
    EXPECT_EQ(out.outputMatrix, 1);
    EXPECT_EQ(out.worldCoordinates, 0);
}

// Values out of range are shown as stored and not clamped. OK stops at the first field it refuses,
// so the two bad values take two presses: the first ends on the decimal precision, the second on
// the vector precision, with one warning each.
TEST_F(Dialog, StoredPrecisionOutsideTheRangeIsShownAndMustBeCorrected) {
    TranslatorOptions in;
    in.decimalPrecision = 0;
    in.vectorPrecision = 40;
    auto d = open(in);
    EXPECT_EQ(edit(*d, CZEFTRANDlg::kDecimalPrecision)->text(), "0");
    EXPECT_EQ(edit(*d, CZEFTRANDlg::kVectorPrecision)->text(), "40");
    press(*d, CZEFTRANDlg::kOk);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->focusWidget(), d->control(CZEFTRANDlg::kDecimalPrecision));
    edit(*d, CZEFTRANDlg::kDecimalPrecision)->setText("6");
    press(*d, CZEFTRANDlg::kOk);
    EXPECT_EQ(d->focusWidget(), d->control(CZEFTRANDlg::kVectorPrecision));
    edit(*d, CZEFTRANDlg::kVectorPrecision)->setText("10");
    press(*d, CZEFTRANDlg::kOk);
    EXPECT_TRUE(accepted(*d));
    EXPECT_EQ(rec.warnings.size(), 2u);
}

TEST_F(Dialog, OverwriteQuestionOnOkOnlyWithTheBoxCheckedAndAnExistingFile) {
    writeFile(dir.file("old.apt"), "keep");
    TranslatorOptions in;
    in.outputPath = dir.file("old.apt");
    in.warnOverwrite = 1;

    // With the answer no, a question has a visible effect: the dialog stays open and keeps the
    // path it showed.
    rec.answer = false;
    auto d = open(in);
    press(*d, CZEFTRANDlg::kOk);
    EXPECT_EQ(rec.questions, 1);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(edit(*d, CZEFTRANDlg::kOutputPath)->text(), QString::fromStdString(in.outputPath));
    // A new file closes the dialog without a question.
    edit(*d, CZEFTRANDlg::kOutputPath)->setText(QString::fromStdString(dir.file("new.apt")));
    // The answer is still no here, so the dialog closing shows that no question was asked, as does
    // the unchanged count.
    press(*d, CZEFTRANDlg::kOk);
    EXPECT_TRUE(accepted(*d));
    EXPECT_EQ(rec.questions, 1);

    // Yes closes it; an unchecked box asks nothing; a folder counts as existing.
    rec.answer = true;
    auto yes = open(in);
    press(*yes, CZEFTRANDlg::kOk);
    EXPECT_TRUE(accepted(*yes));
    EXPECT_EQ(rec.questions, 2);
    // The options still carry the overwrite flag and the existing file. Clearing the box on screen
    // is enough to stop the question, so OK goes by the box and not by the options the dialog was
    // filled from.
    auto unchecked = open(in);
    check(*unchecked, CZEFTRANDlg::kWarnOverwrite)->setChecked(false);
    press(*unchecked, CZEFTRANDlg::kOk);
    EXPECT_TRUE(accepted(*unchecked));
    EXPECT_EQ(rec.questions, 2);
    in.outputPath = dir.path.string();
    auto folder = open(in);
    press(*folder, CZEFTRANDlg::kOk);
    EXPECT_EQ(rec.questions, 3);
    // Pressing OK, even after a yes, leaves the file alone; writing is left to the run that
    // follows.
    EXPECT_EQ(readFile(dir.file("old.apt")), "keep");
}

TEST_F(Dialog, OkRefusesAnOutputThatIsTheInput) {
    writeFile(dir.file("part.inc"), "toolpath");
    // The two paths differ as text and lead to one file through the link, so comparing the strings
    // would not find the clash.
    std::filesystem::create_symlink(dir.file("part.inc"), dir.file("link.apt"));
    TranslatorOptions in;
    in.inputPath = dir.file("part.inc");
    in.outputPath = dir.file("link.apt");
    in.warnOverwrite = 1;
    auto d = open(in);
    press(*d, CZEFTRANDlg::kOk);
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_EQ(rec.warnings[0].toStdString(),
              "APT tiedosto " + in.outputPath + " on sama tiedosto kuin INC tiedosto " +
                  in.inputPath + "; mitään ei kirjoitettu.");
    // The link exists and the overwrite box is checked, yet no question comes: the same-file check
    // runs first, and a yes could not get past it.
    EXPECT_EQ(rec.questions, 0);
    EXPECT_TRUE(d->isVisible());
    edit(*d, CZEFTRANDlg::kOutputPath)->setText(QString::fromStdString(dir.file("part.apt")));
    press(*d, CZEFTRANDlg::kOk);
    EXPECT_TRUE(accepted(*d));
    EXPECT_EQ(readFile(dir.file("part.inc")), "toolpath");
}

TEST_F(Dialog, BrowseReadsTheFieldsFirst) {
    // A refused field: the message and no chooser.
    TranslatorOptions zero;
    // A value the fields refuse, to show that browsing reads and checks the whole dialog before it
    // opens the chooser.
    zero.decimalPrecision = 0;
    auto d = open(zero);
    press(*d, CZEFTRANDlg::kBrowseInput);
    EXPECT_EQ(rec.warnings.size(), 1u);
    EXPECT_TRUE(rec.requests.empty());
    EXPECT_EQ(d->focusWidget(), d->control(CZEFTRANDlg::kDecimalPrecision));

    // Cancelled: nothing changes on screen.
    auto c = open();
    // The trailing zero tells whether the controls were rewritten. "45.50" is what was typed, and
    // it becomes "45.5" once the dialog shows the number it read. A cancelled chooser leaves the
    // typed form, a completed one does not.
    edit(*c, CZEFTRANDlg::kFeedAngleLimit)->setText("45.50");
    press(*c, CZEFTRANDlg::kBrowseInput);
    ASSERT_EQ(rec.requests.size(), 1u);
    EXPECT_EQ(edit(*c, CZEFTRANDlg::kFeedAngleLimit)->text(), "45.50");
    EXPECT_EQ(edit(*c, CZEFTRANDlg::kInputPath)->text(), "");

    // Chosen: the path is set, completed with the extension, and every
    // control shown again from the fields.
    const QString folder = QString::fromStdString(dir.path.string());
    // The file must be there before it is chosen, since a chosen input is tried out at once.
    writeFile(dir.file("osa.inc"), "");
    rec.chosen = folder + "/osa";
    press(*c, CZEFTRANDlg::kBrowseInput);
    EXPECT_EQ(edit(*c, CZEFTRANDlg::kInputPath)->text(), folder + "/osa.inc");
    EXPECT_EQ(edit(*c, CZEFTRANDlg::kFeedAngleLimit)->text(), "45.5");
    rec.chosen = folder + "/osa";
    // No osa.apt exists, and the choice is taken all the same: an output need not be there yet.
    // The input path set before has to survive this second browse.
    press(*c, CZEFTRANDlg::kBrowseOutput);
    EXPECT_EQ(edit(*c, CZEFTRANDlg::kOutputPath)->text(), folder + "/osa.apt");
    EXPECT_EQ(edit(*c, CZEFTRANDlg::kInputPath)->text(), folder + "/osa.inc");
    // An input that cannot be opened is refused with the run's message.
    rec.chosen = folder + "/puuttuu.inc";
    press(*c, CZEFTRANDlg::kBrowseInput);
    // Two warnings in all: the refused field at the start of the test and the missing input here.
    ASSERT_EQ(rec.warnings.size(), 2u);
    EXPECT_EQ(rec.warnings[1], "INC tiedoston avaaminen epäonnistui: " + folder +
                                   "/puuttuu.inc: tiedostoa tai hakemistoa ei ole");
    EXPECT_EQ(edit(*c, CZEFTRANDlg::kInputPath)->text(), folder + "/osa.inc");

    // The four requests are, in order, the cancelled input, the accepted input, the output and the
    // missing input. The refused field at the start added none, so index 1 is an input request and
    // index 2 the output request.
    ASSERT_EQ(rec.requests.size(), 4u);
    const FileChooserRequest& inc = rec.requests[1];
    EXPECT_EQ(inc.nameFilters, QStringList({"INC (*.inc *.INC)", "All (*)"}));
    EXPECT_EQ(inc.defaultSuffix, "inc");
    EXPECT_TRUE(inc.fileMustExist);
    const FileChooserRequest& apt = rec.requests[2];
    EXPECT_EQ(apt.nameFilters, QStringList({"Apt (*.apt *.APT)", "All (*)"}));
    EXPECT_EQ(apt.defaultSuffix, "apt");
    EXPECT_FALSE(apt.fileMustExist);
}

TEST_F(Dialog, ChosenNamesGetTheLowerCaseExtensionOrTheExistingFile) {
    const QString folder = QString::fromStdString(dir.path.string()) + "/";
    // mixed.Inc and mixed.inc are two files only where the file system tells case apart, and the
    // row for "mixed" relies on that. x.apt.bak is there to show that a longer existing name does
    // not affect "x.apt".
    for (const char* name : {"pocket.inc", "upper.INC", "mixed.Inc", "mixed.inc", "plain", "x.apt.bak"})
        writeFile(dir.file(name), "");
    struct Case {
        const char* typed;
        const char* extension;
        const char* want;
    };
    const Case cases[] = {
        {"pocket", "inc", "pocket.inc"},      // exists in lower case
        {"upper", "inc", "upper.INC"},        // only in another case: that file
        {"mixed", "inc", "mixed.inc"},        // the exact case wins
        {"new", "apt", "new.apt"},            // nothing there: lower case added
        {"pocket.INC", "inc", "pocket.INC"},  // an extension typed is kept
        {"plain", "inc", "plain"},            // an existing file as it is
        {"x.apt", "apt", "x.apt"},
    };
    // For "upper" with "inc", upper.inc is not there but upper.INC is, so that name is returned.
    // For "new" neither case is found and the lower-case extension is added.
    for (const Case& c : cases)
        EXPECT_EQ(completeChosenPath(folder + c.typed, c.extension), folder + c.want) << c.typed;
}

TEST_F(Dialog, OkWithAnInputThatCannotBeOpenedKeepsTheDialogAndItsOptions) {
    TranslatorOptions in;
    in.inputPath = dir.file("missing.inc");
    in.outputPath = dir.file("out.apt");
    auto d = open(in);
    // Changed away from the options the dialog was opened with, so that the later checks can tell
    // kept edits from a dialog filled again.
    check(*d, CZEFTRANDlg::kToolInfo)->setChecked(true);
    edit(*d, CZEFTRANDlg::kDecimalPrecision)->setText("4");
    press(*d, CZEFTRANDlg::kOk);
    EXPECT_TRUE(d->isVisible());
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_EQ(rec.warnings[0], QString::fromStdString("INC tiedoston avaaminen epäonnistui: " +
                                                      in.inputPath +
                                                      ": tiedostoa tai hakemistoa ei ole"));
    EXPECT_TRUE(check(*d, CZEFTRANDlg::kToolInfo)->isChecked());
    EXPECT_EQ(edit(*d, CZEFTRANDlg::kDecimalPrecision)->text(), "4");
    EXPECT_EQ(d->focusWidget(), d->control(CZEFTRANDlg::kInputPath));
    // A refused input must not leave an empty output file behind.
    EXPECT_FALSE(std::filesystem::exists(in.outputPath));

    // A folder cannot be translated either; a file that opens closes the dialog.
    edit(*d, CZEFTRANDlg::kInputPath)->setText(QString::fromStdString(dir.path.string()));
    press(*d, CZEFTRANDlg::kOk);
    ASSERT_EQ(rec.warnings.size(), 2u);
    EXPECT_TRUE(rec.warnings[1].endsWith(": on hakemisto")) << rec.warnings[1].toStdString();
    // The same dialog that was refused twice now closes, and the options read from it still hold
    // the edits made before the first refusal.
    writeFile(in.inputPath, "");
    edit(*d, CZEFTRANDlg::kInputPath)->setText(QString::fromStdString(in.inputPath));
    press(*d, CZEFTRANDlg::kOk);
    EXPECT_TRUE(accepted(*d));
    TranslatorOptions out;
    d->copyTo(out);
    EXPECT_EQ(out.toolInfo, 1);
    EXPECT_EQ(out.decimalPrecision, 4);
}

TEST_F(Dialog, WidensForLongPathsAndExplainsItsButtons) {
    auto d = open();
    QWidget* path = d->control(CZEFTRANDlg::kInputPath);
    // Measured once the dialog is shown, when the layout has given the controls their sizes. The
    // checks below compare with these values and not with fixed pixels, which depend on font and
    // style.
    const int width = d->width(), fieldWidth = path->width(), height = d->height();
    d->resize(width + 400, height + 300);
    // Layout work can wait in the event queue, so it is let through before the sizes are read.
    QApplication::processEvents();
    EXPECT_EQ(d->width(), width + 400);
    // The path field gets all of the extra 400 pixels, while the height stays fixed although 300
    // more were asked for.
    EXPECT_EQ(path->width(), fieldWidth + 400);
    EXPECT_EQ(d->height(), height);
    EXPECT_EQ(d->control(CZEFTRANDlg::kBrowseInput)->toolTip(), "Valitse luettava INC tiedosto");
    EXPECT_EQ(d->control(CZEFTRANDlg::kBrowseOutput)->toolTip(), "Valitse tulostettava APT tiedosto");
    EXPECT_EQ(d->menuButton()->toolTip(), "Tietoja ZEFTRAN-ohjelmasta");
}

TEST_F(Dialog, CancelReadsNothing) {
    auto d = open();
    edit(*d, CZEFTRANDlg::kInputPath)->setText("typed.inc");
    press(*d, CZEFTRANDlg::kCancel);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Rejected);
    // copyTo hands out the dialog's stored values and not the text on screen. Cancel does not move
    // the typed path into them, so the path comes out empty.
    TranslatorOptions out;
    d->copyTo(out);
    EXPECT_EQ(out.inputPath, "");
}

TEST_F(Dialog, KeyboardOrderTitleAndButtons) {
    auto d = open();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("VELMARC  INC --> APT tiedostokääntäjä"));
    EXPECT_EQ(static_cast<QPushButton*>(d->control(CZEFTRANDlg::kCancel))->text(), "Peru");
    EXPECT_EQ(static_cast<QPushButton*>(d->control(CZEFTRANDlg::kHelp))->text(), "Op&astus");
    EXPECT_TRUE(static_cast<QPushButton*>(d->control(CZEFTRANDlg::kOk))->isDefault());
    EXPECT_EQ(d->focusWidget(), d->control(CZEFTRANDlg::kInputPath));

    // Maps each control back to its id, so that the focus walk below can be compared as a list of
    // numbers.
    std::map<QWidget*, int> ids;
    for (int id : {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012,
                   1013, 1014, 1015, 1016, 1017, 1018, 1019, 1021, 1022, 1023, 1, 2, 57670})
        ids[d->control(id)] = id;
    std::vector<int> order;
    QWidget* w = d->control(CZEFTRANDlg::kInputPath);
    // The focus chain is a ring that also holds widgets without an id in the map, such as labels;
    // those are stepped over. The walk ends on coming back to the input path. The limit of 40,
    // above the 26 ids listed, ends a walk that keeps meeting known controls without getting back.
    do {
        if (ids.count(w)) order.push_back(ids[w]);
        w = w->nextInFocusChain();
    } while (w != d->control(CZEFTRANDlg::kInputPath) && order.size() < 40);
    // Tab order is not id order: 1013 follows 1006, and 1023 comes last, after the buttons.
    EXPECT_EQ(order, (std::vector<int>{1000, 1001, 1002, 1003, 1004, 1005, 1006, 1013, 1007, 1014,
                                       1019, 1011, 1016, 1015, 1017, 1018, 1008, 1012, 1021, 1022,
                                       1009, 1010, 1, 2, 57670, 1023}));
}

// The item of a menu with the given text, or null.
QAction* item(QMenu* menu, const QString& text) {
    // The text must match exactly, with the & of the keyboard shortcut included.
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

TEST_F(Dialog, AboutItemInTheMenuButtonAndTheContextMenu) {
    auto d = open();
    ASSERT_NE(d->menuButton()->menu(), nullptr);
    QMenu* menu = d->menuButton()->menu();
    QAction* aboutItem = item(menu, "&Tietoja ZEFTRAN...");
    ASSERT_NE(aboutItem, nullptr);
    EXPECT_EQ(menu->actions().back(), aboutItem);
    aboutItem->trigger();
    EXPECT_EQ(rec.abouts, 1);

    // The context menu offers the same items; choose the about item as soon
    // as it shows.
    QTimer::singleShot(0, [] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        ASSERT_NE(item(popup, "Esikatselu..."), nullptr);
        QAction* a = item(popup, "&Tietoja ZEFTRAN...");
        ASSERT_NE(a, nullptr);
        a->trigger();
        popup->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), d->mapToGlobal(QPoint(5, 5)));
    // Sent to a check box and not to the dialog. Qt passes a context menu event the control does
    // not take on to its parent, so the menu also has to open from above a control.
    QApplication::sendEvent(d->control(CZEFTRANDlg::kWorldCoordinates), &event);
    EXPECT_EQ(rec.abouts, 2);

    // Window title and labels are set in the constructor, so the about dialog need not be shown to
    // be checked.
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle(), " INC --> APT");
    bool found = false;
    for (QLabel* l : about.findChildren<QLabel*>())
        found |= l->text() == QStringLiteral("VELMARC INC --> APT tiedostokääntäjä");
    EXPECT_TRUE(found);
}

TEST_F(Dialog, PreviewStartsTheViewerWithTheSwitchesAsShownAndStoresNothing) {
    TranslatorOptions o;
    o.inputPath = dir.file("part.inc");
    o.outputPath = dir.file("part.apt");
    writeFile(o.inputPath, "");
    auto d = open(o);
    // These changes stay on screen without OK being pressed; the preview has to pick them up from
    // the controls.
    edit(*d, CZEFTRANDlg::kFeedAngleLimit)->setText("45.5");
    check(*d, CZEFTRANDlg::kOutputMatrix)->setChecked(true);
    check(*d, CZEFTRANDlg::kToolVectors)->setChecked(true);
    QAction* preview = item(d->menuButton()->menu(), "Esikatselu...");
    ASSERT_NE(preview, nullptr);
    preview->trigger();
    ASSERT_EQ(rec.previews.size(), 1u);
    // Refers into the recorder's vector, so it is read before a later preview adds an entry and
    // may move the contents.
    const TranslatorOptions& seen = rec.previews[0];
    EXPECT_EQ(seen.inputPath, o.inputPath);
    EXPECT_EQ(seen.feedAngleLimit, 45.5);
    EXPECT_EQ(seen.toolVectors, 1);
    // -M runs in world coordinates, as after OK.
    EXPECT_EQ(seen.worldCoordinates, 1);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(std::filesystem::exists(o.outputPath));

    // A refused field starts nothing; a viewer that does not start is reported.
    edit(*d, CZEFTRANDlg::kDecimalPrecision)->setText("0");
    preview->trigger();
    EXPECT_EQ(rec.previews.size(), 1u);
    ASSERT_EQ(rec.warnings.size(), 1u);
    edit(*d, CZEFTRANDlg::kDecimalPrecision)->setText("6");
    // The viewer is asked for and reports failure. That adds one warning and also one recorded
    // preview, since the recorder stores the request before it answers.
    rec.previewStarts = false;
    preview->trigger();
    ASSERT_EQ(rec.warnings.size(), 2u);
    EXPECT_TRUE(rec.warnings[1].contains("zeftran-view"));
    rec.previewStarts = true;

    // An input the viewer could not open is refused with OK's message for it,
    // and nothing is started.
    const std::string missing = dir.file("missing.inc");
    // Taken afresh at this point because the failed start above was recorded too: there are 2
    // entries by now, not 1.
    const size_t started = rec.previews.size();
    // An empty path, a missing file and a folder. Each has to be refused before the viewer is
    // asked for, so the number of previews stays the same through the loop.
    for (const std::string& input : {std::string(), missing, dir.path.string()}) {
        SCOPED_TRACE(input);
        edit(*d, CZEFTRANDlg::kInputPath)->setText(QString::fromStdString(input));
        const size_t warned = rec.warnings.size();
        preview->trigger();
        ASSERT_EQ(rec.warnings.size(), warned + 1);
        EXPECT_TRUE(rec.warnings[warned].startsWith("INC tiedoston avaaminen epäonnistui: "))
            << rec.warnings[warned].toStdString();
        // OK lets an empty input through to the run, which says the same.
        if (!input.empty()) {
            press(*d, CZEFTRANDlg::kOk);
            ASSERT_EQ(rec.warnings.size(), warned + 2);
            // The preview's warning is followed directly by OK's for the same input, and the two
            // texts have to be equal.
            EXPECT_EQ(rec.warnings[warned], rec.warnings[warned + 1]);
        }
        EXPECT_EQ(rec.previews.size(), started);
        EXPECT_TRUE(d->isVisible());
    }
}

// The program started for the preview is not a child of the dialog's
// process: nothing is left to reap when it ends.
TEST(Preview, StartedProgramLeavesNoZombie) {
    app();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(startDetachedProgram("/bin/true", {}));
    // A program that cannot be started is reported as false to the caller, which is what lets the
    // dialog warn about the viewer.
    ASSERT_FALSE(startDetachedProgram("/nonexistent/zeftran-view", {}));
    ::usleep(300 * 1000);
    // No child at all: waitpid finds none to wait for.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    // waitpid also returns -1 for other errors; ECHILD is the one that says this process has no
    // child, running or ended.
    EXPECT_EQ(errno, ECHILD);
}

TEST(Preview, ArgumentsReadBackAsTheSameOptions) {
    TranslatorOptions o;
    o.inputPath = "/data/part one.inc";
    o.feedAngleLimit = 0.1 + 0.2;  // needs all 17 digits
    // A negative value, to check that its minus sign is not taken for the start of a switch when
    // the arguments are read back. The two precisions below differ from the defaults 6 and 10, so
    // a lost argument would show.
    o.rapidAngleLimit = -7.25;
    o.decimalPrecision = 3;
    o.vectorPrecision = 16;
    for (int32_t TranslatorOptions::*f :
         {&TranslatorOptions::worldCoordinates, &TranslatorOptions::toolVectors,
          &TranslatorOptions::quadrantMoves, &TranslatorOptions::rowStatements,
          &TranslatorOptions::rapidLevels, &TranslatorOptions::operationInfo,
          &TranslatorOptions::toolInfo, &TranslatorOptions::cviewInfo, &TranslatorOptions::eventOutput,
          &TranslatorOptions::debugComments, &TranslatorOptions::latheRoughingCycle,
          &TranslatorOptions::feedAfterRapid, &TranslatorOptions::toolPreselect}) {
        // One switch at a time, so a switch that reads back as another option cannot hide behind
        // that option being set as well.
        TranslatorOptions one = o;
        one.*f = 1;
        const QStringList args = previewArguments(one);
        ASSERT_FALSE(args.isEmpty());
        // The input path comes first as a plain argument. The rest are switches for
        // ParseCommandLine, which is why the path is cut off below and set by hand.
        EXPECT_EQ(args[0], "/data/part one.inc");
        std::vector<std::string> argv;
        for (const QString& a : args.mid(1)) argv.push_back(a.toStdString());
        TranslatorOptions back;
        back.inputPath = one.inputPath;
        ParseCommandLine(back, argv);
        EXPECT_EQ(back.feedAngleLimit, one.feedAngleLimit);
        EXPECT_EQ(back.rapidAngleLimit, one.rapidAngleLimit);
        EXPECT_EQ(back.decimalPrecision, 3);
        EXPECT_EQ(back.vectorPrecision, 16);
        EXPECT_EQ(back.*f, 1);
        // With the tested option cleared, the sum of all the switches has to be 0; a second option
        // set by the same argument would make it nonzero.
        back.*f = 0;
        EXPECT_EQ(back.worldCoordinates + back.toolVectors + back.quadrantMoves + back.rowStatements +
                      back.rapidLevels + back.operationInfo + back.toolInfo + back.cviewInfo +
                      back.eventOutput + back.debugComments + back.latheRoughingCycle +
                      back.feedAfterRapid + back.toolPreselect + back.outputMatrix,
                  0);
    }
    // The viewer is looked for beside the running program first.
    EXPECT_TRUE(previewProgram().endsWith("zeftran-view"));
}

// A help file that counts how often it was opened.
struct FakeHelp : HelpDocument {
    // Answers to this one path, leading slash included, and has nothing for any other. A wrong
    // topic path would therefore show up as a missing title and text.
    std::optional<QByteArray> read(const QString& path) override {
        if (path != "/Zeftran/zeftranINC_To_APT.htm") return std::nullopt;
        return QByteArray("<html><head><title>Ohje</title></head><body>Valitsimet</body></html>");
    }
};

TEST_F(Dialog, HelpFileIsOpenedOnceAndKept) {
    int opened = 0;
    // Stands in for opening a help file. The counter goes up on each call, so a second call for
    // the same file would be seen.
    HelpService help([&](const QString& file) -> std::unique_ptr<HelpDocument> {
        ++opened;
        EXPECT_EQ(file, "/x/Help/VELMARC.chm");
        return std::make_unique<FakeHelp>();
    });
    DialogServices s = rec.services();
    // Set before the dialog is built from these services. The callback refers to the help service
    // above, which is declared first and so outlives the dialog.
    s.help = [&](QWidget* parent) { help.showTopic("/x/Help/VELMARC.chm", helpTopic(), parent); };
    CZEFTRANDlg withHelp(s);
    withHelp.show();
    press(withHelp, CZEFTRANDlg::kHelp);
    press(withHelp, CZEFTRANDlg::kHelp);
    // Two presses, one opening: the second uses the document kept from the first.
    EXPECT_EQ(opened, 1);
    ASSERT_NE(help.window(), nullptr);
    EXPECT_TRUE(help.window()->isVisible());
    EXPECT_EQ(help.window()->windowTitle(), "Ohje");
    EXPECT_NE(static_cast<QTextBrowser*>(help.window())->toPlainText().indexOf("Valitsimet"), -1);

    // Esc and Ctrl+W close the window; help opens it again.
    for (auto [key, modifiers] : {std::pair{Qt::Key_Escape, Qt::NoModifier},
                                  std::pair{Qt::Key_W, Qt::ControlModifier}}) {
        QKeyEvent keyPress(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(help.window(), &keyPress);
        // After closing, the window may be hidden or gone, and both count as closed.
        EXPECT_FALSE(help.window() && help.window()->isVisible()) << key;
        press(withHelp, CZEFTRANDlg::kHelp);
        ASSERT_NE(help.window(), nullptr);
        EXPECT_TRUE(help.window()->isVisible());
    }
}

TEST_F(Dialog, WithoutAHelpFileHelpShowsNothingAndTheDialogGoesOn) {
    int opened = 0;
    HelpService help([&](const QString&) -> std::unique_ptr<HelpDocument> {
        ++opened;
        return nullptr;
    });
    DialogServices s = rec.services();
    s.help = [&](QWidget* parent) { help.showTopic("/none/VELMARC.chm", helpTopic(), parent); };
    CZEFTRANDlg d(s);
    d.show();
    press(d, CZEFTRANDlg::kHelp);
    press(d, CZEFTRANDlg::kHelp);
    // The failed opening is remembered as well: the second press does not try the file again.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(help.window(), nullptr);
    // Both paths are empty here and OK still closes the dialog. Empty paths are dealt with after
    // the dialog, when there turns out to be nothing to run.
    press(d, CZEFTRANDlg::kOk);
    EXPECT_TRUE(accepted(d));
}

TEST(Help, ShippedHelpFileHoldsTheTopic) {
    const std::string exe = ZEFTRAN_EXE;
    // The help file is looked for in a Help folder beside the program: for /b/zeftran that is
    // /b/Help/VELMARC.chm.
    const QString file =
        QString::fromStdString(exe.substr(0, exe.rfind('/'))) + "/Help/VELMARC.chm";
    if (!QFile::exists(file)) GTEST_SKIP() << "no help file was built (chmcmd missing)";
    std::unique_ptr<HelpDocument> doc = openCompiledHelp(file);
    ASSERT_NE(doc, nullptr);
    std::optional<QByteArray> page = doc->read("/" + helpTopic());
    ASSERT_TRUE(page.has_value());
    const QString text = QString::fromUtf8(*page);
    // A few switch names and one heading word, enough to tell the right page from another or an
    // undecoded one.
    for (const char* s : {"-TOOLINFO", "-VPRECISION", "-CVIEW", "-FAR", "Paluuarvo"})
        EXPECT_NE(text.indexOf(QString::fromUtf8(s)), -1) << s;
    EXPECT_EQ(openCompiledHelp(file + ".missing"), nullptr);
}

TEST(Progress, PercentTextAndBar) {
    app();
    struct Case {
        int64_t high, position;
        const char* text;
    };
    // The percentage is cut off and not rounded: 425 of 1000 is 42.5 and shows as 42%. In the
    // third row 50,000,000 * 100 is already 5,000,000,000, more than 32 bits hold, and in the last
    // row the positions themselves are.
    const Case cases[] = {
        {1000, 425, "42%"},
        {1000, 1000, "100%"},
        {100'000'000, 50'000'000, "50%"},
        {50'000'000'000, 30'000'000'000, "60%"},  // needs 64-bit products
    };
    for (const Case& c : cases) {
        CProgressDlg p;
        ASSERT_TRUE(p.Open());
        EXPECT_EQ(p.window()->windowTitle(), str(kStrProgressTitle));
        // The text before any position is set is spelled with blanks, unlike the "0%" of a
        // computed position.
        EXPECT_EQ(p.percentText(), " 0 %");
        p.SetRange(0, c.high);
        p.SetPosition(c.position);
        EXPECT_EQ(p.percentText(), c.text);
        // The percent sign is cut from the expected text, so "42%" has to match a bar value of 42.
        EXPECT_EQ(p.barValue(), QString(c.text).chopped(1).toInt());
        p.Close();
        EXPECT_EQ(p.window(), nullptr);
    }
}

TEST(Progress, WindowIsTouchedOncePerPercentStep) {
    app();
    CProgressDlg p;
    p.Open();
    p.SetRange(0, 1000);
    // 1001 positions, ten to a percent. Positions 0 to 9 give the same text and cost one update
    // between them, so the work on the window does not grow with the number of calls.
    for (int64_t pos = 0; pos <= 1000; ++pos) p.SetPosition(pos);
    EXPECT_EQ(p.updates(), 101);  // 0% (differs from " 0 %") up to 100%
    p.SetPosition(1000);
    EXPECT_EQ(p.updates(), 101);
}

TEST(Progress, PumpsWaitingEventsAndDisablesItsOwnerWhileOpen) {
    app();
    QWidget owner;
    owner.show();
    CProgressDlg p(&owner);
    p.Open();
    EXPECT_FALSE(owner.isEnabled());
    bool ran = false;
    // A queued call runs only when events are processed. The test starts no event loop, so the
    // flag can be set only if SetPosition lets waiting events through.
    QMetaObject::invokeMethod(&app(), [&] { ran = true; }, Qt::QueuedConnection);
    p.SetRange(0, 10);
    p.SetPosition(1);
    EXPECT_TRUE(ran);
    p.Close();
    EXPECT_TRUE(owner.isEnabled());

    // An owner that was disabled already stays so.
    owner.setEnabled(false);
    CProgressDlg q(&owner);
    q.Open();
    q.Close();
    EXPECT_FALSE(owner.isEnabled());
    // After Close nothing is updated.
    q.SetPosition(5);
    // Opening and closing do not count as updates, so the position set after Close would be the
    // first one.
    EXPECT_EQ(q.updates(), 0);
}

// Answers the next modal message box from inside its own event loop.
template <typename Check>
void answerNextBox(QMessageBox::StandardButton button, Check check) {
    // Has to be called right before the box is opened: exec() blocks the caller, and the queued
    // function runs inside the box's own loop. The check is captured by copy because this function
    // has returned by then. A failed assertion leaves only the inner function, not the test.
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // The contents are checked first, since the click ends the box.
        check(*box);
        box->button(button)->click();
    });
}

TEST(MessageBoxes, Message104CarriesTheDetailAndTheQuestionIsYesNo) {
    app();
    const QString detail =
        QStringLiteral("tietuetyyppi 7 (short mill tool definition) kohdassa 94: koko 3 sanaa, odotettiin 9");
    // Shows that the box really came up. Without it, a showMessage that opened nothing would skip
    // the expectations inside the check unnoticed.
    bool seen = false;
    answerNextBox(QMessageBox::Ok, [&](QMessageBox& box) {
        seen = true;
        EXPECT_EQ(box.windowTitle(), "ZEFTRAN");
        EXPECT_EQ(box.text(), "/work/part.inc: " + str(kStrBadRecord));
        EXPECT_EQ(box.detailedText(), detail);
        EXPECT_EQ(box.icon(), QMessageBox::Warning);
    });
    DesktopMessages messages;
    messages.showMessage(kStrBadRecord, "/work/part.inc", detail.toStdString());
    EXPECT_TRUE(seen);

    // No is tried as well as Yes, so an answer that does not depend on the button fails in one of
    // the rounds.
    for (auto [button, expected] : {std::pair{QMessageBox::No, false}, std::pair{QMessageBox::Yes, true}}) {
        answerNextBox(button, [](QMessageBox& box) {
            EXPECT_EQ(box.text(), str(kStrOverwriteQuestion));
            EXPECT_EQ(box.icon(), QMessageBox::Question);
            EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::No);
        });
        EXPECT_EQ(standardDialogServices().confirmOverwrite(nullptr), expected);
    }
}

// Start-up with the desktop front end and an automated user.
class DesktopStartup : public ::testing::Test {
protected:
    // Settings are sent to the temporary folder, where settings() looks for them, so a run does
    // not touch those of the user running the tests.
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        app();
        // A view turned a quarter about Z and moved, then a feed move to
        // (1, 2, 3) of the view: (8, 21, 33) in world coordinates.
        IncBuilder b;
        Payload view;
        // Three axis vectors followed by the origin. For the point (1, 2, 3): 1*(0, 1, 0) + 2*(-1,
        // 0, 0) + 3*(0, 0, 1) = (-2, 1, 3), and adding (10, 20, 30) gives (8, 21, 33).
        for (double v : {0.0, 1.0, 0.0, -1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 10.0, 20.0, 30.0}) view.f64(v);
        b.record(206, view).move(1, 1.0f, 2.0f, 3.0f);
        writeFile(dir.file("part.inc"), b.str());
    }
    std::vector<std::string> args(std::vector<std::string> extra) {
        std::vector<std::string> a = {"-I", dir.file("part.inc"), "-O", dir.file("part.apt")};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    // The whole stored file as text. The tests take an empty result as nothing stored.
    std::string settings() { return readFile(dir.file("config/BRONDELL/ZEFTRAN.conf")); }
    // Acts on the options dialog as soon as it is open.
    void whenDialogOpens(std::function<void(CZEFTRANDlg&)> act) {
        // Queued before runApplication is called: the options dialog blocks in its own event loop,
        // and the action runs there with the dialog as the active modal widget.
        QTimer::singleShot(0, [act] {
            auto* d = qobject_cast<CZEFTRANDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            act(*d);
        });
    }
    static void press(CZEFTRANDlg& d, int id) { static_cast<QAbstractButton*>(d.control(id))->click(); }

    TempDir dir;
    Recorder rec;
};

TEST_F(DesktopStartup, MatrixAloneInTheDialogRunsInWorldCoordinates) {
    DesktopFrontend frontend(rec.services());
    const QString input = QString::fromStdString(dir.file("part.inc"));
    whenDialogOpens([input](CZEFTRANDlg& d) {
        EXPECT_EQ(static_cast<QLineEdit*>(d.control(CZEFTRANDlg::kInputPath))->text(), input);
        static_cast<QCheckBox*>(d.control(CZEFTRANDlg::kOutputMatrix))->setChecked(true);
        press(d, CZEFTRANDlg::kOk);
    });
    // Both paths are given, so there is enough for a direct run; -D still brings up the dialog.
    EXPECT_EQ(runApplication(args({"-D"}), frontend), kExitTranslated);
    const std::string apt = readFile(dir.file("part.apt"));
    // The position comes out in world coordinates although only the matrix box was checked; in the
    // view's own coordinates it would read 1, 2, 3.
    EXPECT_NE(apt.find("GOTO/8.000000,21.000000,33.000000\r\n"), std::string::npos) << apt;
    // The options are stored once the run has gone ahead; the two tests below show the ways that
    // store nothing.
    EXPECT_NE(settings().find("Precision=6"), std::string::npos);
}

TEST_F(DesktopStartup, CancelOrEmptyPathsRunNothingAndStoreNothing) {
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "empty paths");
        DesktopFrontend frontend(rec.services());
        whenDialogOpens([cancel](CZEFTRANDlg& d) {
            // A value other than the default, so there is something that could be stored by
            // mistake. The expectation of empty settings covers it.
            static_cast<QLineEdit*>(d.control(CZEFTRANDlg::kDecimalPrecision))->setText("3");
            // With Cancel the emptied path is not read. With OK it is, and a missing output alone
            // is enough to leave nothing to run, although the input is still given.
            static_cast<QLineEdit*>(d.control(CZEFTRANDlg::kOutputPath))->clear();
            press(d, cancel ? CZEFTRANDlg::kCancel : CZEFTRANDlg::kOk);
        });
        EXPECT_EQ(runApplication(args({"-D"}), frontend), kExitNothingToRun);
        EXPECT_FALSE(std::filesystem::exists(dir.file("part.apt")));
        EXPECT_EQ(settings(), "");
    }
}

TEST_F(DesktopStartup, DirectRunAsksBeforeOverwritingWithC) {
    writeFile(dir.file("part.apt"), "old");
    {
        // A refused overwrite ends the run before anything is written: the old contents stay, and
        // the options are not stored either.
        rec.answer = false;
        DesktopFrontend frontend(rec.services());
        EXPECT_EQ(runApplication(args({"-C"}), frontend), kExitNothingToRun);
        EXPECT_EQ(rec.questions, 1);
        EXPECT_EQ(readFile(dir.file("part.apt")), "old");
        EXPECT_EQ(settings(), "");
    }
    rec.answer = true;
    DesktopFrontend frontend(rec.services());
    EXPECT_EQ(runApplication(args({"-C"}), frontend), kExitTranslated);
    // The recorder is shared by both front ends, so this is the total: one question in each run.
    EXPECT_EQ(rec.questions, 2);
    EXPECT_NE(readFile(dir.file("part.apt")).find("FINI"), std::string::npos);
}

// Runs the program with exactly `env` and no arguments; returns the status
// and stderr.
std::pair<int, std::string> runWithEnvironment(std::vector<std::string> env, const TempDir& dir) {
    env.push_back("XDG_CONFIG_HOME=" + dir.file("config"));
    std::vector<char*> envp;
    // The pointers go into the strings of env, so they are collected after the last string has
    // been added; a later push_back could move the strings and leave them dangling.
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string exe = ZEFTRAN_EXE;
    char* argv[] = {exe.data(), nullptr};
    const std::string errPath = dir.file("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Only standard error is caught, in a file read after the program has ended. Standard output
    // stays that of the test.
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return {-1, "spawn failed"};
    int status = 0;
    waitpid(pid, &status, 0);
    // An exit status lies between 0 and 255, a failed start gives -1, and an end by signal gives
    // -1000 less the signal number, so signal 11 becomes -1011. The three cannot be mistaken for
    // each other.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status), readFile(errPath)};
}

// An X display number that no server uses, held for the life of the object
// by its lock file, as an X server holds it: a server started meanwhile
// finds the lock of a live process and leaves the number alone.
class FreeDisplay {
public:
    FreeDisplay() {
        for (int i = 0; i < 1000 && number_ < 0; ++i) {
            // Starting from the process id keeps test programs that run side by side from trying
            // the same numbers in the same order. The result lies between 1000 and 30999: process
            // 4242 begins with 5242, then tries 5243.
            const int n = 1000 + (static_cast<int>(::getpid()) + i) % 30000;
            if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
                abstractSocketInUse(n))
                continue;
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            // Exclusive creation is what claims the number: the check and the creation are one
            // step, so of two processes trying the same number one fails and moves on. The socket
            // checks above only skip numbers already served without such a lock.
            const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
            if (fd < 0) continue;
            char pid[16];
            // The process id padded to ten characters and a newline, 11 bytes in all, the form in
            // which X servers write their lock files.
            const int len = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
            (void)!::write(fd, pid, static_cast<size_t>(len));
            ::close(fd);
            // Set only after the lock has been created. It also ends the loop, so at most one lock
            // is held; if no number could be claimed it stays -1.
            number_ = n;
            lock_ = lock;
        }
    }
    ~FreeDisplay() {
        // The path is set only when this object created the file, so a lock held by someone else
        // is not removed.
        if (!lock_.empty()) ::unlink(lock_.c_str());
    }
    // A copy would remove the lock a second time, or free the number while the other object still
    // relies on it.
    FreeDisplay(const FreeDisplay&) = delete;
    FreeDisplay& operator=(const FreeDisplay&) = delete;

    // Has to be true before name() is used, which would otherwise give ":-1".
    bool found() const { return number_ >= 0; }
    std::string name() const { return ":" + std::to_string(number_); }

private:
    // Servers on Linux also listen on an abstract socket of the same name.
    static bool abstractSocketInUse(int n) {
        const std::string sockets = readFile("/proc/net/unix");
        const std::string name = "@/tmp/.X11-unix/X" + std::to_string(n);
        // The name must end its line to count. A search for X1000 also finds X10001, where the
        // next character is 1 and not a newline, so the search goes on from the next position.
        for (size_t at = sockets.find(name); at != std::string::npos; at = sockets.find(name, at + 1)) {
            const size_t end = at + name.size();
            if (end == sockets.size() || sockets[end] == '\n') return true;
        }
        return false;
    }

    int number_ = -1;
    std::string lock_;
};

TEST(NoDisplay, DisplaysThatCannotBeOpenedFallBackToTheConsole) {
    TempDir dir;
    // Lives to the end of the test, so the number stays claimed while the programs below are
    // started one after another.
    const FreeDisplay unused;
    ASSERT_TRUE(unused.found());
    const std::string usage(loadString(kStrUsage));
    // No display at all, an X display without a server, a Wayland name with no socket in its
    // folder, and the X display again with a platform asked for by name. The offscreen platform
    // needs no server, yet naming it must not bring up a dialog nobody can see.
    const std::vector<std::vector<std::string>> environments = {
        {},
        {"DISPLAY=" + unused.name()},
        {"WAYLAND_DISPLAY=wayland-4711", "XDG_RUNTIME_DIR=" + dir.path.string()},
        {"DISPLAY=" + unused.name(), "QT_QPA_PLATFORM=xcb"},
        {"DISPLAY=" + unused.name(), "QT_QPA_PLATFORM=offscreen"},
    };
    for (const auto& env : environments) {
        // The first variable labels the round; the empty environment has none, so it gets a label
        // of its own.
        SCOPED_TRACE(env.empty() ? std::string("(none)") : env[0]);
        auto [status, err] = runWithEnvironment(env, dir);
        EXPECT_EQ(status, kExitNothingToRun);
        // The usage text has to be all there is on standard error, so a message from Qt about a
        // display it could not open would fail here.
        EXPECT_EQ(err, usage);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The same rule asked inside this process: the offscreen platform these tests themselves run
    // on does not count as a display.
    EXPECT_FALSE(displayAvailable());
}

}  // namespace
}  // namespace zeftran

#else

// Keeps one test in a build without the dialog, so the missing coverage is reported as skipped and
// not passed over in silence.
TEST(Desktop, NotBuilt) { GTEST_SKIP() << "built without the desktop dialog"; }

#endif
