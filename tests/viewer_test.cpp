// The toolpath viewer on Qt's offscreen platform: APT and INC files opened in
// the background, the tool list and totals, picking a piece, the text pane and
// the view in step, playing to the end, and files that cannot be read.
#include <gtest/gtest.h>

#ifdef ZEFTRAN_HAVE_GUI

#include <cstdlib>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QLocale>
#include <QTranslator>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>
#include <QToolButton>
#include <QTreeWidget>

#include "Subprocess.h"
#include "TestApplication.h"
#include "TestRun.h"
#include "toolpath/AptReader.h"
#include "report/ToolpathReport.h"
#include "view/Loader.h"
#include "view/ViewerWindow.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace zeftran::view {
namespace {

using test::TempDir;
using test::writeFile;

const std::string kExamples = std::string(ZEFTRAN_SOURCE_DIR) + "/examples/";

QApplication& app() { return test::testApplication(); }

// Lines of the test program; line numbers count from 1.
const char* const kApt =
    "PARTNO/VIEW\r\n"                 // 1
    "UNITS/MM\r\n"                    // 2
    "CUTTER/10.000000\r\n"            // 3
    "LOADTL/1\r\n"                    // 4
    "GOTO/0.000000,0.000000,10.000000\r\n"  // 5
    "GOTO/0.000000,0.000000,0.000000\r\n"   // 6
    "GOTO/100.000000,0.000000,0.000000\r\n" // 7
    "GOTO/100.000000,50.000000,0.000000\r\n" // 8
    "FEDRAT/MMPM,500.000000\r\n"      // 9
    "CUTTER/6.000000\r\n"             // 10
    "LOADTL/2\r\n"                    // 11
    "RAPID\r\n"                       // 12
    "GOTO/0.000000,50.000000,0.000000\r\n"  // 13
    "GOTO/0.000000,50.000000,-5.000000\r\n" // 14
    "END\r\n"                         // 15
    "FINI\r\n";                       // 16

void click(QWidget* w, QPointF at) {
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(w, &release);
}

void key(QWidget* w, int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

class Viewer : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(1000, 700);
        window.show();
    }
    // Opens a file and waits for it to be shown.
    void openAndWait(const LoadRequest& request) {
        window.open(request);
        QElapsedTimer t;
        t.start();
        bool done = false;
        auto c = QObject::connect(&window, &ViewerWindow::loaded, [&] { done = true; });
        while (!done && t.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 20);
        QObject::disconnect(c);
        ASSERT_TRUE(done) << "not loaded";
    }
    void openApt(const std::string& text) {
        writeFile(dir.file("part.apt"), text);
        openAndWait({dir.file("part.apt"), false, {}});
    }
    size_t selectedLine() const {
        const size_t v = window.view()->selected();
        return v == ViewModel::npos ? 0 : window.model()->vertices[v].line;
    }

    TempDir dir;
    struct AppFirst {
        AppFirst() { app(); }
    } appFirst;
    ViewerWindow window;
};

TEST_F(Viewer, AptFileToolListAndTotals) {
    openApt(kApt);
    EXPECT_FALSE(window.messageLabel()->isVisible());
    QTreeWidget* tools = window.toolList();
    ASSERT_EQ(tools->topLevelItemCount(), 2);
    EXPECT_EQ(tools->topLevelItem(0)->text(0), "1");
    EXPECT_EQ(tools->topLevelItem(0)->text(2), "10.000");
    EXPECT_EQ(tools->topLevelItem(1)->text(0), "2");
    EXPECT_EQ(tools->topLevelItem(1)->text(2), "6.000");
    // Ten seconds per tool change; the first tool's moves have no feed rate,
    // the second rapids 100 mm at 10000 mm/min and feeds 5 mm at 500 mm/min.
    EXPECT_EQ(tools->topLevelItem(0)->text(3), "0:00:10");
    EXPECT_EQ(tools->topLevelItem(1)->text(3), "0:00:11");
    EXPECT_EQ(tools->topLevelItem(1)->text(1), "CUTTER/6.000000");
    EXPECT_EQ(window.totalText("Syöttöliikkeet"), "165.000");  // 10 + 100 + 50 + 5
    EXPECT_EQ(window.totalText("Pikaliikkeet"), "100.000");
    EXPECT_EQ(window.totalText("X"), "0.000 … 100.000");
    EXPECT_EQ(window.totalText("Z"), "-5.000 … 10.000");
    EXPECT_EQ(window.totalText("Yksiköt"), "MM");
    EXPECT_EQ(window.totalText("Aika"), "0:00:21");
    EXPECT_FALSE(window.totalText("Tarkistukset").startsWith("kaikki"));

    // Hiding a tool through its check box hides its pieces from picking.
    window.view()->setPreset(ViewPreset::Top);
    const QPointF onRapid = (window.view()->project(4) + window.view()->project(3)) / 2;
    EXPECT_NE(window.view()->vertexAt(onRapid), ViewModel::npos);
    tools->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(window.view()->toolVisible(0));
    EXPECT_TRUE(window.view()->toolVisible(1));
}

TEST_F(Viewer, ClickOnAPieceShowsItsLineAndTheTextPaneSelectsThePiece) {
    openApt(kApt);
    ToolpathView* view = window.view();
    view->setPreset(ViewPreset::Top);
    QApplication::processEvents();
    // The middle of GOTO/100,0,0 (line 7), seen from above.
    const ViewModel& m = *window.model();
    size_t v7 = m.vertexAtLine(7);
    ASSERT_NE(v7, ViewModel::npos);
    ASSERT_EQ(m.vertices[v7].line, 7u);
    const QPointF mid = (view->project(v7 - 1) + view->project(v7)) / 2;
    click(view, mid);
    EXPECT_EQ(selectedLine(), 7u);
    EXPECT_EQ(window.currentLine(), 7u);
    EXPECT_EQ(window.textPane()->textCursor().block().text(), "GOTO/100.000000,0.000000,0.000000");

    // A click beside the path selects nothing.
    click(view, QPointF(3, 3));
    EXPECT_EQ(view->selected(), ViewModel::npos);

    // Moving down in the text pane: the piece of each motion line, and the
    // last motion before a line that moves nothing.
    QPlainTextEdit* pane = window.textPane();
    pane->setFocus();
    key(pane, Qt::Key_Down);
    EXPECT_EQ(window.currentLine(), 8u);
    EXPECT_EQ(selectedLine(), 8u);
    key(pane, Qt::Key_Down);
    EXPECT_EQ(selectedLine(), 8u);  // FEDRAT
    window.moveTextCursor(14);
    EXPECT_EQ(selectedLine(), 14u);
}

// Played in machining time: 10 s for each tool change, nothing for the first
// tool's moves (no feed rate), 0.6 s for the rapid of line 13 and 0.6 s for
// the feed of line 14.
TEST_F(Viewer, PlayByTimeReachesTheEndAtTheProgramsTime) {
    openApt(kApt);
    QSlider* slider = window.playSlider();
    ASSERT_GT(slider->maximum(), 0);
    slider->setValue(0);
    // The first GOTO only sets the start: the path begins with the second.
    EXPECT_EQ(window.positionLabel()->text().left(7), "Rivi 6 ");
    EXPECT_TRUE(window.timeLabel()->text().startsWith("Aika 0:00:10 / 0:00:21")) << window.timeLabel()->text().toStdString();
    EXPECT_DOUBLE_EQ(window.playClock(), 10.0);
    const ViewModel& m = *window.model();
    struct Step {
        double seconds;   // played on by
        size_t line;      // of the vertex reached
        double fraction;  // along the piece after it
    };
    // Half way along the rapid of line 13 at 20.3 s, a third along the feed
    // of line 14 at 20.8 s, the end.
    for (const Step& s : {Step{10.3, 8, 0.5}, Step{0.5, 13, 1.0 / 3.0}, Step{0.5, 14, 0.0}}) {
        window.advancePlay(s.seconds);
        EXPECT_EQ(m.vertices[static_cast<size_t>(slider->value())].line, s.line) << s.seconds;
        if (s.fraction > 0) {
            EXPECT_NEAR(window.view()->playFraction(), s.fraction, 1e-4) << s.seconds;
        }
    }
    EXPECT_EQ(slider->value(), slider->maximum());
    EXPECT_NEAR(window.playClock(), 21.2, 1e-6);
    EXPECT_TRUE(window.timeLabel()->text().startsWith("Aika 0:00:21 / 0:00:21  lause 0.60 s"))
        << window.timeLabel()->text().toStdString();

    // Played by the timer at ×1000, from the start to the end.
    window.setPlaySpeed(PlaySpeed::x1000);
    window.playButton()->click();
    EXPECT_EQ(window.playButton()->text(), "Pysäytä");
    EXPECT_EQ(slider->value(), 0);
    QElapsedTimer t;
    t.start();
    while (window.playButton()->text() != "Toista" && t.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(slider->value(), slider->maximum());
    EXPECT_EQ(window.playButton()->text(), "Toista");
    EXPECT_TRUE(window.positionLabel()->text().startsWith("Rivi 14 "));
    EXPECT_NEAR(window.playClock(), 21.2, 1e-6);

    // Statement by statement: each step ends one statement on.
    window.setPlaySpeed(PlaySpeed::Statements);
    slider->setValue(0);
    window.playButton()->click();
    std::vector<size_t> lines;
    t.restart();
    while (window.isPlaying() && t.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        const size_t line = m.vertices[static_cast<size_t>(slider->value())].line;
        if (lines.empty() || lines.back() != line) lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<size_t>{6, 7, 8, 13, 14}));
}

// A tool change after the last move takes its time at the last vertex: play
// ends at the program's time, not at the last move's.
TEST_F(Viewer, PlayEndsAfterATrailingToolChange) {
    openApt("UNITS/MM\r\nFEDRAT/MMPM,600.000000\r\nGOTO/0,0,0\r\nGOTO/100,0,0\r\nLOADTL/2\r\nFINI\r\n");
    const ViewModel& m = *window.model();
    ASSERT_NEAR(m.elapsed.back(), 10.0, 1e-6);
    ASSERT_NEAR(m.totals.seconds, 20.0, 1e-6);
    window.playSlider()->setValue(0);
    window.playButton()->click();
    window.advancePlay(15.0);
    EXPECT_TRUE(window.isPlaying());  // at the last vertex, changing the tool
    EXPECT_EQ(window.playSlider()->value(), window.playSlider()->maximum());
    window.advancePlay(10.0);
    EXPECT_FALSE(window.isPlaying());
    EXPECT_NEAR(window.playClock(), 20.0, 1e-6);
    EXPECT_TRUE(window.timeLabel()->text().startsWith("Aika 0:00:20 / 0:00:20"));
}

// A jump to a line puts the text pane, the selection and the play position on
// its statement.
TEST_F(Viewer, JumpToLine) {
    openApt(kApt);
    window.lineJump()->setText("7");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(window.lineJump(), &enter);
    EXPECT_EQ(window.currentLine(), 7u);
    EXPECT_EQ(selectedLine(), 7u);
    EXPECT_EQ(window.model()->vertices[static_cast<size_t>(window.playSlider()->value())].line, 7u);
}

void shiftClick(QWidget* w, QPointF at) {
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    QApplication::sendEvent(w, &release);
}

// A click gives the point under it and its statement; a shift-click the
// distance to a second point.
TEST_F(Viewer, ClickMeasuresAPointAndShiftClickTheDistance) {
    openApt(kApt);
    ToolpathView* view = window.view();
    view->setPreset(ViewPreset::Top);
    QApplication::processEvents();
    const ViewModel& m = *window.model();
    const size_t v7 = m.vertexAtLine(7), v8 = m.vertexAtLine(8);
    // A quarter along GOTO/100,0,0 from (0,0,0), then half along GOTO/100,50,0.
    click(view, view->project(v7 - 1) * 0.75 + view->project(v7) * 0.25);
    ASSERT_TRUE(view->measureFirst().valid());
    EXPECT_EQ(view->measureFirst().vertex, v7);
    EXPECT_NEAR(view->measureFirst().point.x, 25.0, 0.3);
    EXPECT_EQ(view->measureFirst().point.y, 0.0);
    EXPECT_EQ(selectedLine(), 7u);
    EXPECT_EQ(window.currentLine(), 7u);
    EXPECT_TRUE(window.measureLabel()->text().startsWith("Piste X 25.")) << window.measureLabel()->text().toStdString();
    EXPECT_TRUE(window.measureLabel()->text().endsWith("Y 0.000  Z 0.000  rivi 7"));

    shiftClick(view, (view->project(v8 - 1) + view->project(v8)) / 2);
    ASSERT_TRUE(view->measureSecond().valid());
    const apt::Vec3 a = view->measureFirst().point, b = view->measureSecond().point;
    EXPECT_EQ(b.x, 100.0);
    EXPECT_NEAR(b.y, 25.0, 0.3);
    const QString expected = QStringLiteral("Etäisyys %1  ΔX %2  ΔY %3  ΔZ 0.000  (rivit 7 → 8)")
                                 .arg(QString::number(apt::length(b - a), 'f', 3), QString::number(b.x - a.x, 'f', 3),
                                      QString::number(b.y - a.y, 'f', 3));
    EXPECT_EQ(window.measureLabel()->text(), expected);
    // The selection stays with the first point; a plain click starts again.
    EXPECT_EQ(selectedLine(), 7u);
    click(view, QPointF(3, 3));
    EXPECT_FALSE(view->measureFirst().valid());
    EXPECT_TRUE(window.measureLabel()->text().isEmpty());
}

// A section hides what lies beyond it, from picking and from the drawing.
TEST_F(Viewer, SectionHidesOneSideOfThePath) {
    openApt(kApt);
    ToolpathView* view = window.view();
    const ViewModel& m = *window.model();
    const size_t v7 = m.vertexAtLine(7), v13 = m.vertexAtLine(13), v14 = m.vertexAtLine(14);
    auto middle = [&](size_t v) { return (view->project(v - 1) + view->project(v)) / 2; };
    struct Case {
        ViewPreset preset;
        Section section;
        double level;
        bool line7, line13, line14;  // pickable
    };
    // Z level -1: only the lower part of the plunge of line 14 (Z 0 to -5).
    // The plane across the front view through Y 25: the half nearer the
    // viewer (Y below 25) is hidden.
    for (const Case& c : {Case{ViewPreset::Top, Section::None, NAN, true, true, true},
                          Case{ViewPreset::Iso, Section::ZLevel, -1.0, false, false, true},
                          Case{ViewPreset::Iso, Section::ZLevel, 0.0, true, true, true},
                          Case{ViewPreset::Front, Section::ViewPlane, -25.0, false, true, true},
                          Case{ViewPreset::Front, Section::ViewPlane, NAN, false, true, true}}) {
        SCOPED_TRACE(static_cast<int>(c.section) * 100 + static_cast<int>(c.preset));
        view->setSection(Section::None);
        view->setPreset(c.preset);
        view->setSection(c.section, c.level);
        QApplication::processEvents();
        view->grab();
        EXPECT_EQ(view->vertexAt(middle(v7)) == v7, c.line7);
        EXPECT_EQ(view->vertexAt(middle(v13)) == v13, c.line13);
        // The plunge seen from above is a point: picked at its lower end.
        EXPECT_EQ(view->vertexAt(view->project(v14)) == v14, c.line14);
        if (c.section == Section::ZLevel && c.level < 0) {
            EXPECT_EQ(view->stats().drawnPieces, 1u);
        }
    }
    // Through the window: the Z level starts at the middle of the extents.
    window.sectionBox()->setCurrentIndex(1);
    EXPECT_EQ(view->section(), Section::ZLevel);
    EXPECT_DOUBLE_EQ(window.sectionLevelBox()->value(), 2.5);
    window.sectionLevelBox()->setValue(-1.0);
    EXPECT_DOUBLE_EQ(view->sectionLevel(), -1.0);
}

// A finding's row takes the text pane and the selection to its line.
TEST_F(Viewer, FindingsListGoesToTheLine) {
    openApt(kApt);
    QTreeWidget* list = window.findingList();
    const ViewModel& m = *window.model();
    ASSERT_EQ(static_cast<size_t>(list->topLevelItemCount()), m.findings.size());
    ASSERT_GT(list->topLevelItemCount(), 0);
    // The first tool's moves have no feed rate: findings on lines 6 to 8.
    QTreeWidgetItem* row = list->topLevelItem(list->topLevelItemCount() - 1);
    const size_t line = row->text(0).toULongLong();
    ASSERT_GT(line, 0u);
    list->scrollToItem(row);
    click(list->viewport(), list->visualItemRect(row).center());
    EXPECT_EQ(window.currentLine(), line);
    EXPECT_EQ(selectedLine(), m.vertices[m.vertexAtLine(line)].line);
}

// The operations of OPERTN with their tools and times; a row's click goes to
// its line.
TEST_F(Viewer, OperationsListGoesToTheOperation) {
    openAndWait(parseViewerArguments({kExamples + "operations.inc", "-OP"}));
    const ViewModel& m = *window.model();
    QTreeWidget* list = window.operationList();
    ASSERT_GT(m.operations.size(), 1u);
    ASSERT_EQ(static_cast<size_t>(list->topLevelItemCount()), m.operations.size());
    QTreeWidgetItem* row = list->topLevelItem(list->topLevelItemCount() - 1);
    const OperationRow& last = m.operations.back();
    ASSERT_GT(last.line, 0u);
    EXPECT_EQ(row->text(0).toULongLong(), last.line);
    EXPECT_EQ(row->text(3).toStdString(), last.time);
    EXPECT_TRUE(window.aptText()->lines(last.line, 1).front().starts_with("OPERTN"));
    list->parentWidget()->parentWidget()->show();
    static_cast<QTabWidget*>(list->parentWidget()->parentWidget())->setCurrentWidget(list);
    list->scrollToItem(row);
    click(list->viewport(), list->visualItemRect(row).center());
    EXPECT_EQ(window.currentLine(), last.line);
}

// Colour by feed: the pieces of one feed share a colour, and the legend
// names each feed.
TEST_F(Viewer, ColourByFeedWithItsLegend) {
    openApt(kApt);
    ToolpathView* view = window.view();
    const ViewModel& m = *window.model();
    window.colourBox()->setCurrentIndex(1);
    EXPECT_EQ(view->colourBy(), ColourBy::Feed);
    const auto legend = view->legend();
    std::vector<QString> names;
    for (const auto& row : legend) names.push_back(row.second);
    EXPECT_EQ(names, (std::vector<QString>{"ei syöttöä", "syöttö 500", "pikaliike"}));
    const Vertex& fed = m.vertices[m.vertexAtLine(14)];
    EXPECT_EQ(view->colourOf(fed), legend[1].first);
    EXPECT_EQ(view->colourOf(m.vertices[m.vertexAtLine(7)]), legend[0].first);
    window.colourBox()->setCurrentIndex(2);
    EXPECT_EQ(view->legend().size(), 11u);  // ten Z levels and the rapids
}

// A second file laid over the first: its contour moved 1.5 down and a
// comment put in before it, so that its lines are one on. The largest
// deviation is the move, with the line in each file; a click on it goes to
// the line in the first. Another file opened takes the overlay away.
TEST_F(Viewer, ComparedFileIsLaidOverWithItsDeviationListed) {
    std::string moved = kApt;
    moved.insert(moved.find("UNITS"), "$$ MOVED\r\n");
    for (const char* line : {"0.000000,0.000000,0.000000", "100.000000,0.000000,0.000000",
                             "100.000000,50.000000,0.000000"}) {
        const std::string from = std::string("GOTO/") + line + "\r\n";
        std::string to = from;
        to.replace(to.rfind("0.000000"), 8, "-1.500000");
        moved.replace(moved.find(from), from.size(), to);
    }
    writeFile(dir.file("moved.apt"), moved);
    openApt(kApt);
    window.compare(withSameSwitches(window.shownRequest(), dir.file("moved.apt")));
    bool done = false;
    auto c = QObject::connect(&window, &ViewerWindow::compared, [&] { done = true; });
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    QObject::disconnect(c);
    ASSERT_TRUE(done) << "not compared";
    ASSERT_NE(window.overlay(), nullptr);
    EXPECT_EQ(window.view()->overlay(), window.overlay());
    EXPECT_EQ(window.overlay()->vertices.size(), window.model()->vertices.size());

    QTreeWidget* list = window.comparisonList();
    QTreeWidgetItem* deviation = nullptr;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(2) == "poikkeama") deviation = list->topLevelItem(i);
    ASSERT_NE(deviation, nullptr);
    EXPECT_TRUE(deviation->text(3).startsWith("1.500 ")) << deviation->text(3).toStdString();
    const size_t oldLine = deviation->text(0).toULongLong();
    EXPECT_GE(oldLine, 6u);
    EXPECT_LE(oldLine, 8u);
    EXPECT_EQ(deviation->text(1).toULongLong(), oldLine + 1);
    ASSERT_EQ(window.view()->deviations().size(), 1u);
    EXPECT_DOUBLE_EQ(window.view()->deviations()[0].second.z, -1.5);
    // The changed statements with both lines as well.
    size_t statements = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(2) == "lause") {
            ++statements;
            EXPECT_EQ(list->topLevelItem(i)->text(1).toULongLong(), list->topLevelItem(i)->text(0).toULongLong() + 1);
        }
    EXPECT_EQ(statements, 3u);

    // The overlay's path is drawn in its own colour (beside its legend row).
    const auto overlayPixels = [&] {
        const QImage shot = window.view()->grab().toImage();
        size_t n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                n += QColor(shot.pixel(x, y)) == ToolpathView::overlayColour() ? 1 : 0;
        return n;
    };
    window.view()->setDeviations({});
    const size_t withPath = overlayPixels();
    window.view()->setOverlay(nullptr);
    // The legend's swatch alone is some 160 pixels; the dashed contour more.
    EXPECT_GT(withPath, overlayPixels() + 400);
    window.view()->setOverlay(window.overlay());

    list->scrollToItem(deviation);
    click(list->viewport(), list->visualItemRect(deviation).center());
    EXPECT_EQ(window.currentLine(), oldLine);
    EXPECT_EQ(selectedLine(), oldLine);

    openApt(kApt);
    EXPECT_EQ(window.overlay(), nullptr);
    EXPECT_EQ(window.view()->overlay(), nullptr);
    EXPECT_EQ(list->topLevelItemCount(), 0);
}

// One language per window: Finnish, or English where the locale asks for it,
// the texts made in the window as well as its labels.
TEST(ViewerLanguage, EnglishWhereTheLocaleAsksForIt) {
    app();
    EXPECT_EQ(installViewerTranslation(app(), QLocale(QLocale::Finnish)), nullptr);
    EXPECT_EQ(installViewerTranslation(app(), QLocale(QLocale::C)), nullptr);
#ifdef ZEFTRAN_VIEW_ENGLISH
    QTranslator* english = installViewerTranslation(app(), QLocale(QLocale::English, QLocale::UnitedKingdom));
    ASSERT_NE(english, nullptr);
    {
        TempDir dir;
        writeFile(dir.file("part.apt"), kApt);
        ViewerWindow window;
        window.show();
        window.open({dir.file("part.apt"), false, {}});
        QElapsedTimer t;
        t.start();
        bool done = false;
        QObject::connect(&window, &ViewerWindow::loaded, [&] { done = true; });
        while (!done && t.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(done);
        EXPECT_EQ(window.playButton()->text(), "Play");
        const Totals& totals = window.model()->totals;
        EXPECT_EQ(window.totalText("Tarkistukset"),
                  QString("%1 of %2 failed").arg(totals.failedChecks).arg(totals.checks));
        EXPECT_TRUE(window.timeLabel()->text().startsWith("Time 0:00:21 / 0:00:21")) << window.timeLabel()->text().toStdString();
        EXPECT_EQ(window.view()->legend().back().second, "rapid");
        EXPECT_EQ(window.findingList()->headerItem()->text(2), "Finding");
        window.open({dir.file("missing.apt"), false, {}});
        done = false;
        while (!done && t.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(window.messageLabel()->text().toStdString(),
                  "cannot open " + dir.file("missing.apt") + ": No such file or directory");
    }
    QCoreApplication::removeTranslator(english);
    delete english;
#endif
    ViewerWindow finnish;
    EXPECT_EQ(finnish.playButton()->text(), "Toista");
}

TEST_F(Viewer, IncFileIsTranslatedInMemoryWithTheSwitches) {
    const std::string path = kExamples + "five_axis.inc";
    LoadRequest r = parseViewerArguments({path, "-5", "-Precision", "3"});
    EXPECT_TRUE(r.inc);
    EXPECT_EQ(r.options.toolVectors, 1);
    openAndWait(r);
    EXPECT_FALSE(window.messageLabel()->isVisible());

    // The very text zeftran writes with the same switches.
    const std::string bytes = test::readFile(path);
    const test::RunOutput out = test::runBytes({bytes.begin(), bytes.end()}, r.options);
    ASSERT_EQ(out.result, 0);
    const AptText* text = window.aptText();
    ASSERT_EQ(text->lineCount(), out.lines.size());
    EXPECT_EQ(text->lines(1, out.lines.size()), out.lines);
    EXPECT_EQ(text->size(), out.text.size());

    // The continuation line of a five-axis GOTO belongs to that GOTO (the
    // second one: the first only sets the start).
    size_t gotoLine = 0, seen = 0;
    for (size_t i = 0; i < out.lines.size() && !gotoLine; ++i)
        if (out.lines[i].starts_with("GOTO/") && out.lines[i].ends_with("$") && ++seen == 2) gotoLine = i + 1;
    ASSERT_NE(gotoLine, 0u);
    window.moveTextCursor(gotoLine + 1);
    EXPECT_EQ(selectedLine(), gotoLine);
    EXPECT_TRUE(window.model()->vertices[window.view()->selected()].hasAxis());

    // A lathe program opens in the lathe view with its turret tool; a load
    // still running when the next file is chosen is dropped.
    window.open(parseViewerArguments({kExamples + "pocket.inc"}));
    openAndWait(parseViewerArguments({kExamples + "lathe.inc"}));
    QApplication::processEvents();
    EXPECT_TRUE(window.model()->lathe);
    EXPECT_EQ(window.toolList()->topLevelItem(0)->text(1), "CUTTER/0.800000");
}

TEST_F(Viewer, FilesThatCannotBeReadShowTheirMessage) {
    // A header, then a record whose size runs past the end of the file.
    std::string bytes = test::readFile(kExamples + "pocket.inc").substr(0, 94);
    bytes += std::string("\x05\x40\x01\x02", 4);
    writeFile(dir.file("bad.inc"), bytes);
    openAndWait(parseViewerArguments({dir.file("bad.inc")}));
    EXPECT_TRUE(window.messageLabel()->isVisible());
    EXPECT_TRUE(window.messageLabel()->text().startsWith(
        QString::fromStdString(dir.file("bad.inc")) + ": Virheelinen muoto luettaessa INC tietuetta."))
        << window.messageLabel()->text().toStdString();

    openAndWait(parseViewerArguments({dir.file("missing.inc")}));
    EXPECT_TRUE(window.messageLabel()->text().contains("missing.inc"));
    EXPECT_TRUE(window.model()->vertices.empty());
    // In the window's language, the system's reason too.
    openAndWait(parseViewerArguments({dir.file("missing.apt")}));
    EXPECT_EQ(window.messageLabel()->text().toStdString(),
              "tiedostoa " + dir.file("missing.apt") + " ei voi avata: tiedostoa tai hakemistoa ei ole");

    // An APT statement the reader cannot use: the line is named, what came
    // before it is shown.
    openApt("GOTO/1,2,3\r\nGOTO/4,5,6\r\nGOTO/1,x,3\r\n");
    EXPECT_TRUE(window.messageLabel()->text().contains(":3:")) << window.messageLabel()->text().toStdString();
    EXPECT_EQ(window.model()->totals.moves, 1u);
}

TEST_F(Viewer, LongFileKeepsTheTextPaneOnTheChosenLine) {
    // Five-axis statements over two lines each: more than one compressed
    // block, many pieces read on separate threads, many text-pane windows.
    std::string text;
    const size_t n = 100000;
    auto first = [](size_t k) { return "GOTO/" + std::to_string(k % 1000) + ".000000,0.000000,0.000000,$"; };
    for (size_t k = 0; k < n; ++k) text += first(k) + "\r\n0.0000000000,0.0000000000,1.0000000000\r\n";
    openApt(text);
    ASSERT_EQ(window.aptText()->lineCount(), 2 * n);
    EXPECT_GT(window.aptText()->size(), AptText::kBlock);
    ASSERT_EQ(window.model()->vertices.size(), n);  // the first GOTO only sets the start
    for (size_t line : {size_t{3}, size_t{120001}, size_t{120002}, 2 * n, size_t{4000}}) {
        window.moveTextCursor(line);
        EXPECT_EQ(window.currentLine(), line);
        const size_t statement = (line + 1) / 2;  // from 1
        EXPECT_EQ(selectedLine(), 2 * statement - 1) << line;
        if (line % 2) {
            EXPECT_EQ(window.textPane()->textCursor().block().text().toStdString(), first(statement - 1));
        }
    }
    EXPECT_EQ(window.aptText()->lines(2 * n - 1, 5).size(), 2u);
}

TEST(View, LargePathIsDrawnReducedWhileMovingAndWholeAtRest) {
    app();
    // A zig-zag of 600000 points over 0..100 x 0..100, one tool.
    ViewModel m;
    m.tools.push_back({});
    for (uint32_t i = 0; i < 600000; ++i) {
        Vertex v;
        v.x = static_cast<float>(i % 2000) * 0.05f;
        v.y = static_cast<float>(i / 2000) / 3.0f;
        v.flags = i % 2000 == 0 ? 0 : Vertex::kJoined;
        v.line = i + 1;
        m.vertices.push_back(v);
        m.totals.bounds.add({v.x, v.y, v.z});
    }
    ToolpathView view;
    view.resize(400, 300);
    view.setModel(&m);
    view.setPreset(ViewPreset::Top);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    // The tool's colour at the vertex or a pixel beside it.
    auto colouredAt = [&](size_t vertex) {
        const QPoint p = view.project(vertex).toPoint();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (image.valid(p + QPoint(dx, dy)) && image.pixelColor(p + QPoint(dx, dy)) == view.toolColour(0))
                    return true;
        return false;
    };
    view.render(&image);
    const size_t whole = view.stats().drawnPieces;
    EXPECT_TRUE(colouredAt(1000) && colouredAt(599000));
    view.setInteractive(true);
    view.rotate(0.0, 0.0);
    view.render(&image);
    EXPECT_LT(view.stats().drawnPieces, whole);
    EXPECT_TRUE(colouredAt(1000) && colouredAt(599000));
    // Played to the middle: nothing drawn beyond it.
    view.setInteractive(false);
    view.setPlaying(true);
    view.setPlayPosition(300000);
    view.render(&image);
    EXPECT_TRUE(colouredAt(1000));
    EXPECT_FALSE(colouredAt(599000));
}

// The model built by the loading threads against the same statements read in
// one thread, and its totals against the report of the same text: equal to
// the last bit.
TEST(ViewerLoad, ModelAndTotalsEqualTheReportOfTheSameText) {
    app();
    TempDir dir;
    // Five-axis moves over many chunks: tilts that change, rapids, feeds, a
    // second tool, arcs, an axis that is not of unit length and one of none.
    std::string big = "UNITS/MM\r\nMULTAX/ON\r\nCUTTER/12.000000\r\nLOADTL/1\r\nSPINDL/RPM,6000,CLW\r\n"
                      "FEDRAT/MMPM,1200.000000\r\n";
    for (int k = 0; k < 60000; ++k) {
        const double a = k * 0.001;
        char line[160];
        if (k % 97 == 0) big += "RAPID\r\n";
        if (k % 5000 == 0) big += "FEDRAT/MMPM," + std::to_string(800 + k / 100) + ".000000\r\n";
        if (k == 30000) big += "CUTTER/6.000000\r\nLOADTL/2\r\nSPINDL/RPM,9000,CLW\r\n";
        if (k % 1000 == 500) {
            std::snprintf(line, sizeof line, "CIRCLE/%.6f,%.6f,-1.000000,0.0,0.0,1.0,2.000000\r\n", k * 0.01 - 2.0,
                          std::sin(a));
            big += line;
        }
        const double ax = k == 777 ? 0.0 : std::sin(a) * 0.5, az = k == 777 ? 0.0 : std::cos(a * 3.0);
        const double ay = k == 1234 ? 0.7 : k == 777 ? 0.0 : std::sqrt(std::max(0.0, 1.0 - ax * ax - az * az));
        std::snprintf(line, sizeof line, "GOTO/%.6f,%.6f,%.6f,$\r\n%.10f,%.10f,%.10f\r\n", k * 0.01, std::sin(a),
                      -1.0 + std::cos(a * 7.0), ax, ay, az);
        big += line;
    }
    big += "END\r\nFINI\r\n";
    writeFile(dir.file("big.apt"), big);

    struct Case {
        std::string path;
        bool inc;
    };
    for (const Case& c : {Case{dir.file("big.apt"), false}, Case{kExamples + "five_axis.inc", true},
                          Case{kExamples + "lathe.inc", true}, Case{kExamples + "cycles.inc", true},
                          Case{kExamples + "all_records.inc", true}}) {
        SCOPED_TRACE(c.path);
        LoadRequest request = parseViewerArguments({c.path});
        std::atomic<bool> cancel{false};
        const Loaded loaded = load(request, {}, cancel);
        ASSERT_TRUE(loaded.error.empty()) << loaded.error;
        std::string text = test::readFile(c.path);
        if (c.inc) text = test::runBytes({text.begin(), text.end()}, request.options).text;

        // The same statements in one thread.
        ViewModel expected;
        ViewModelBuilder builder(expected);
        report::ReportBuilder report({}, &builder);
        builder.setClock(&report);
        apt::StatementReader reader{std::string_view(text)};
        apt::Statement s;
        while (reader.next(s)) ASSERT_TRUE(report.add(s));
        report.finish();
        builder.finish(report.report());
        const ViewModel& got = *loaded.model;
        ASSERT_EQ(got.vertices.size(), expected.vertices.size());
        for (size_t i = 0; i < got.vertices.size(); ++i) {
            const Vertex &a = got.vertices[i], &b = expected.vertices[i];
            ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.ax == b.ax && a.ay == b.ay && a.az == b.az &&
                        a.flags == b.flags && a.tool == b.tool && a.feed == b.feed && a.line == b.line)
                << "vertex " << i;
        }
        EXPECT_EQ(got.elapsed, expected.elapsed);
        EXPECT_EQ(got.pauses, expected.pauses);
        // Row 0 is no feed (NaN).
        EXPECT_EQ(std::vector<float>(got.feeds.begin() + 1, got.feeds.end()),
                  std::vector<float>(expected.feeds.begin() + 1, expected.feeds.end()));

        // The totals are those of the report on the text, as zeftran-report makes it.
        report::ToolpathReport r;
        std::string error;
        apt::MemorySource source(text);
        ASSERT_TRUE(report::reportToolpath(source, {}, r, error)) << error;
        const Totals& t = got.totals;
        EXPECT_EQ(t.feedLength, r.total.feedLength);
        EXPECT_EQ(t.rapidLength, r.total.rapidLength);
        EXPECT_EQ(t.time, report::formatDuration(r.total.seconds()));
        EXPECT_EQ(t.holes, r.total.holes);
        EXPECT_EQ(t.statements, r.summary.statements);
        EXPECT_EQ(t.moves, expected.totals.moves);
        EXPECT_EQ(t.checks, expected.totals.checks);
        EXPECT_EQ(t.failedChecks, r.failedChecks());
        ASSERT_EQ(got.findings.size(), expected.findings.size());
        for (size_t i = 0; i < got.findings.size(); ++i) EXPECT_EQ(got.findings[i].line, expected.findings[i].line);
        ASSERT_EQ(got.tools.size(), r.tools.size());
        for (size_t i = 0; i < got.tools.size(); ++i) {
            EXPECT_EQ(got.tools[i].number, r.tools[i].tool.number);
            EXPECT_EQ(got.tools[i].time, report::formatDuration(r.tools[i].totals.seconds()));
            EXPECT_EQ(got.tools[i].pieces, expected.tools[i].pieces);
        }
        // Every total of the report, per tool as well, and every check.
        auto sameTotals = [](const report::Totals& a, const report::Totals& b) {
            auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
            return same(a.feedLength, b.feedLength) && same(a.rapidLength, b.rapidLength) &&
                   same(a.feedSeconds, b.feedSeconds) && same(a.rapidSeconds, b.rapidSeconds) &&
                   same(a.dwellSeconds, b.dwellSeconds) && same(a.toolChangeSeconds, b.toolChangeSeconds) &&
                   a.feedMoves == b.feedMoves && a.rapidMoves == b.rapidMoves && a.arcs == b.arcs &&
                   a.holes == b.holes && a.threads == b.threads && a.cycles == b.cycles &&
                   a.toolChanges == b.toolChanges && a.dwells == b.dwells && a.untimed == b.untimed &&
                   same(a.bounds.min.x, b.bounds.min.x) && same(a.bounds.min.y, b.bounds.min.y) &&
                   same(a.bounds.min.z, b.bounds.min.z) && same(a.bounds.max.x, b.bounds.max.x) &&
                   same(a.bounds.max.y, b.bounds.max.y) && same(a.bounds.max.z, b.bounds.max.z) &&
                   same(a.deepestZ, b.deepestZ) && same(a.lowestRapidZ, b.lowestRapidZ) &&
                   same(a.minTilt, b.minTilt) && same(a.maxTilt, b.maxTilt) && a.firstLine == b.firstLine &&
                   a.lastLine == b.lastLine;
        };
        const report::ToolpathReport& lr = loaded.report;
        EXPECT_TRUE(sameTotals(lr.total, r.total));
        ASSERT_EQ(lr.tools.size(), r.tools.size());
        for (size_t i = 0; i < r.tools.size(); ++i) EXPECT_TRUE(sameTotals(lr.tools[i].totals, r.tools[i].totals)) << i;
        for (size_t k = 0; k < report::kChecks; ++k) {
            EXPECT_EQ(lr.checks[k].count, r.checks[k].count) << r.checks[k].id;
            ASSERT_EQ(lr.checks[k].findings.size(), r.checks[k].findings.size()) << r.checks[k].id;
            for (size_t i = 0; i < r.checks[k].findings.size(); ++i)
                EXPECT_EQ(lr.checks[k].findings[i].line, r.checks[k].findings[i].line) << r.checks[k].id;
        }
    }
}

// A load that stops part-way, over many chunks: at a statement the model
// cannot use, when it is cancelled, and at an INC file cut off in a record.
// Each returns, with what came before kept.
TEST(ViewerLoad, StopsPartWayWithoutHanging) {
    app();
    TempDir dir;
    std::string big = "UNITS/MM\r\nCUTTER/12.000000\r\nLOADTL/1\r\nFEDRAT/MMPM,1200.000000\r\n";
    for (int k = 0; k < 200000; ++k) {
        if (k == 150000) big += "GOTO/1,2\r\n";  // line 150005
        big += "GOTO/" + std::to_string(k) + ".000000,1.000000,2.000000\r\n";
    }
    big += "END\r\nFINI\r\n";
    writeFile(dir.file("bad.apt"), big);
    {
        std::atomic<bool> cancel{false};
        const Loaded loaded = load(parseViewerArguments({dir.file("bad.apt")}), {}, cancel);
        EXPECT_NE(loaded.error.find(":150005: "), std::string::npos) << loaded.error;
        EXPECT_FALSE(loaded.cancelled);
        EXPECT_GT(loaded.model->vertices.size(), 100000u);
    }
    {
        std::atomic<bool> cancel{false};
        const Loaded loaded = load(parseViewerArguments({dir.file("bad.apt")}), [&](double f) {
            if (f > 0.2) cancel = true;
        }, cancel);
        EXPECT_TRUE(loaded.cancelled);
        EXPECT_TRUE(loaded.error.empty()) << loaded.error;
    }
    {
        const std::string inc = test::readFile(kExamples + "all_records.inc");
        writeFile(dir.file("cut.inc"), inc.substr(0, inc.size() / 2 + 1));
        std::atomic<bool> cancel{false};
        const Loaded loaded = load(parseViewerArguments({dir.file("cut.inc")}), {}, cancel);
        EXPECT_FALSE(loaded.error.empty());
        EXPECT_FALSE(loaded.cancelled);
    }
}

// The model of a small program, built as the loader builds it.
ViewModel modelOf(const std::string& text) {
    ViewModel m;
    ViewModelBuilder builder(m);
    report::ReportBuilder report({}, &builder);
    builder.setClock(&report);
    apt::StatementReader reader{std::string_view(text)};
    apt::Statement s;
    while (reader.next(s)) report.add(s);
    report.finish();
    builder.finish(report.report());
    return m;
}

// A quarter arc first, so that its statement begins at vertex 0, then lines.
const char* const kArcFirst =
    "UNITS/MM\r\n"                          // 1
    "FEDRAT/MMPM,600.000000\r\n"            // 2
    "GOTO/10.000000,0.000000,0.000000\r\n"  // 3: the start only
    "CIRCLE/0.000000,0.000000,0.000000,0.0000000000,0.0000000000,1.0000000000,10.000000\r\n"  // 4
    "GOTO/0.000000,10.000000,0.000000\r\n"  // 5
    "PPRINT/NOTHING DRAWN\r\n"              // 6
    "GOTO/0.000000,20.000000,0.000000\r\n"  // 7
    "GOTO/5.000000,20.000000,0.000000\r\n"  // 8
    "FINI\r\n";                             // 9

TEST(ViewModel, VertexAtLineAndStatementVerticesOnAnArcAndAtVertexZero) {
    const ViewModel m = modelOf(kArcFirst);
    // The arc's 16 chords of a 64th of a turn: its start and 16 points, then
    // one vertex for each line.
    ASSERT_EQ(m.vertices.size(), 19u);
    const uint32_t arc = m.vertices[0].line;
    ASSERT_TRUE(arc == 4 || arc == 5) << arc;
    for (size_t i = 0; i <= 16; ++i) ASSERT_EQ(m.vertices[i].line, arc) << i;
    struct AtLine {
        size_t line, vertex;
    };
    for (const AtLine& c : {AtLine{1, ViewModel::npos}, AtLine{3, ViewModel::npos}, AtLine{arc, 0}, AtLine{6, 0},
                            AtLine{7, 17}, AtLine{8, 18}, AtLine{9, 18}, AtLine{100, 18}})
        EXPECT_EQ(m.vertexAtLine(c.line), c.vertex) << "line " << c.line;
    struct Span {
        size_t vertex, first, last;
    };
    for (const Span& c : {Span{0, 0, 16}, Span{1, 0, 16}, Span{8, 0, 16}, Span{16, 0, 16}, Span{17, 17, 17},
                          Span{18, 18, 18}}) {
        const auto [a, b] = m.statementVertices(c.vertex);
        EXPECT_EQ(a, c.first) << "vertex " << c.vertex;
        EXPECT_EQ(b, c.last) << "vertex " << c.vertex;
    }
    // Time along the arc: a quarter of a circle of radius 10 at 600 mm/min.
    const double arcSeconds = 2 * std::acos(-1.0) * 10 / 4 / 10.0;
    EXPECT_NEAR(m.elapsed[16], arcSeconds, 1e-4);
    EXPECT_NEAR(m.elapsed[8], arcSeconds / 2, 1e-4);
    EXPECT_EQ(m.vertexAtTime(0.0), 0u);
    EXPECT_EQ(m.vertexAtTime(arcSeconds / 2 + 1e-3), 8u);
    EXPECT_EQ(m.vertexAtTime(1e9), 18u);
}

// A drilling cycle: each hole from the clearance level at rapid to RAPTO, at
// the cycle's feed to FEDTO and back; the travel between holes at the
// clearance level. A thread: its crest and its root 1.2 mm inside.
TEST(ViewModel, HolesReachTheirDepthAndThreadsHaveCrestAndRoot) {
    const ViewModel m = modelOf(
        "UNITS/MM\r\nCUTTER/8.000000\r\nLOADTL/1\r\nSPINDL/RPM,1000,CLW\r\nFEDRAT/MMPM,300.000000\r\n"
        "GOTO/0.000000,0.000000,50.000000\r\n"
        "CYCLE/DRILL,FEDTO,-12.000000,MMPM,100.000000,RAPTO,2.000000,RTRCTO,10.000000\r\n"
        "GOTO/5.000000,5.000000,0.000000\r\n"
        "GOTO/25.000000,5.000000,0.000000\r\n"
        "CYCLE/OFF\r\nFINI\r\n");
    struct Expected {
        float x, y, z;
        bool rapid, hole, mark;
    };
    const Expected want[] = {
        {0, 0, 50, true, false, false}, {5, 5, 10, true, false, false},  // to the first clearance point
        {5, 5, 2, true, true, false},    {5, 5, -12, false, true, true},  {5, 5, 10, true, true, false},
        {25, 5, 10, true, false, false},  // at the clearance level to the next
        {25, 5, 2, true, true, false},   {25, 5, -12, false, true, true}, {25, 5, 10, true, true, false},
    };
    ASSERT_EQ(m.vertices.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const Vertex& v = m.vertices[i];
        EXPECT_TRUE(v.x == want[i].x && v.y == want[i].y && v.z == want[i].z) << i << ": " << v.z;
        EXPECT_EQ(v.rapid(), want[i].rapid) << i;
        EXPECT_EQ(v.hole(), want[i].hole) << i;
        EXPECT_EQ(v.mark(), want[i].mark) << i;
        EXPECT_EQ(v.joined(), i > 0) << i;
    }
    // To depth at the cycle's feed, 14 mm at 100 mm/min; the rapids at
    // 10 m/min: 8 mm down, 22 mm up.
    EXPECT_EQ(m.feeds[m.vertices[3].feed], 100.0f);
    EXPECT_NEAR(m.elapsed[2] - m.elapsed[1], 8.0 / 10000.0 * 60.0, 1e-4);
    EXPECT_NEAR(m.elapsed[3] - m.elapsed[2], 14.0 / 100.0 * 60.0, 1e-4);
    EXPECT_NEAR(m.elapsed[4] - m.elapsed[3], 22.0 / 10000.0 * 60.0, 1e-4);

    std::string lathe = test::readFile(kExamples + "lathe.inc");
    LoadRequest request = parseViewerArguments({kExamples + "lathe.inc"});
    const ViewModel t = modelOf(test::runBytes({lathe.begin(), lathe.end()}, request.options).text);
    std::vector<Vertex> thread;
    for (const Vertex& v : t.vertices)
        if (v.thread()) thread.push_back(v);
    ASSERT_EQ(thread.size(), 5u);
    // DIAMTR 40 on the crest, 1.2 mm deep (OUT: inside it), 27 mm long from Z 2.
    const float crest = 20.0f, root = 18.8f;
    const float xs[] = {crest, crest, root, root, crest}, zs[] = {2, -25, -25, 2, 2};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(thread[i].x, xs[i], 1e-4) << i;
        EXPECT_NEAR(thread[i].z, zs[i], 1e-4) << i;
    }
}

// One block of text, held where its compressed size fits the budget and
// written to the file where it is one byte over.
TEST(AptTextStore, SpillsABlockOnlyBeyondTheBudget) {
    std::string text;
    while (text.size() < AptText::kBlock / 2) text += "GOTO/" + std::to_string(text.size() * 7 % 100003) + ",1,2\r\n";
    uint64_t compressed = 0;
    {
        AptText store(UINT64_MAX);
        store.append(text);
        store.finish();
        compressed = store.compressedSize();
        ASSERT_GT(compressed, 0u);
        EXPECT_EQ(store.spilledSize(), 0u);
    }
    struct Case {
        uint64_t budget;
        bool spilled;
    };
    for (const Case& c : {Case{compressed - 1, true}, Case{compressed, false}, Case{compressed + 1, false}}) {
        AptText store(c.budget);
        store.append(text);
        store.finish();
        EXPECT_EQ(store.spilledSize(), c.spilled ? compressed : 0u) << c.budget;
        // Read back alike from memory and from the file.
        const size_t second = text.find('\n') + 1;
        EXPECT_EQ(store.lines(2, 1), std::vector<std::string>{text.substr(second, text.find('\r', second) - second)});
    }
}

// At the play position the tool is drawn as its cutter, seen from the front:
// a flat end mill's square corners, a ball's round end, a bull nose's corner
// radius, a drill's point; its width the diameter, upwards along the axis.
TEST(View, CutterAtThePlayPositionHasItsShape) {
    app();
    struct Case {
        const char* cutter;  // CUTTER, or a CYCLE for a drill
        bool corner;         // filled near the bottom, 0.45 diameters out
        bool tipSide;        // filled near the bottom, a quarter of the diameter out
    };
    for (const Case& c : {Case{"CUTTER/10.000000", true, true}, Case{"CUTTER/10.000000,5.000000", false, false},
                          Case{"CUTTER/10.000000,2.000000", false, true},
                          Case{"CUTTER/10.000000\r\nCYCLE/DRILL,FEDTO,-40.000000,MMPM,100.000000,RAPTO,2.000000", false,
                               false}}) {
        SCOPED_TRACE(c.cutter);
        const ViewModel m = modelOf(std::string("UNITS/MM\r\n") + c.cutter +
                                    "\r\nLOADTL/1\r\nFEDRAT/MMPM,100.000000\r\nGOTO/0.000000,0.000000,50.000000\r\n"
                                    "GOTO/100.000000,0.000000,50.000000\r\nGOTO/200.000000,0.000000,50.000000\r\n"
                                    "FINI\r\n");
        ToolpathView view;
        view.resize(800, 600);
        view.setModel(&m);
        view.setGridVisible(false);
        view.setPreset(ViewPreset::Front);
        // The tool at X 100: at the end of the first line, or at the depth of
        // the second hole.
        const bool drilled = m.totals.holes > 0;
        size_t at = ViewModel::npos;
        for (size_t i = 0; i < m.vertices.size(); ++i)
            if (m.vertices[i].x == 100.0f && m.vertices[i].mark() == drilled && at == ViewModel::npos) at = i;
        ASSERT_NE(at, ViewModel::npos);
        view.setPlayPosition(at);
        const QImage image = view.grab().toImage();
        const QPointF tip = view.project(at);
        // Pixels in units of the diameter from the tip: x across, h upwards.
        // The first and last vertices lie 200 mm apart along X.
        const double d = 10.0 * (view.project(m.vertices.size() - 1).x() - view.project(0).x()) / 200.0;
        auto filled = [&](double x, double h) {
            const QColor p = image.pixelColor((tip + QPointF(x * d, -h * d)).toPoint());
            return p.red() > 200 && p.green() > 150 && p.blue() < 180;  // the cutter's yellow
        };
        EXPECT_TRUE(filled(0.2, 1.5));    // the body, beside the axis drawn along it
        EXPECT_FALSE(filled(0.6, 1.5));   // beyond its radius
        EXPECT_EQ(filled(0.45, 0.06), c.corner);
        EXPECT_EQ(filled(0.25, 0.06), c.tipSide);
    }
}

TEST(AptTextStore, BlocksBeyondTheBudgetAreReadBackFromTheFile) {
    std::string text;
    for (int i = 0; i < 400000; ++i) text += "GOTO/" + std::to_string(i) + ",0,0\r\n";
    text += "FINI";  // a last line without a line end
    for (uint64_t budget : {uint64_t{0}, AptText::kMemoryBudget}) {
        AptText store(budget);
        for (size_t at = 0; at < text.size(); at += 999) store.append(std::string_view(text).substr(at, 999));
        store.finish();
        EXPECT_EQ(store.spilledSize() > 0, budget == 0);
        ASSERT_EQ(store.lineCount(), 400001u);
        EXPECT_EQ(store.lines(1, 1), std::vector<std::string>{"GOTO/0,0,0"});
        const std::vector<std::string> across = store.lines(250000, 3);
        EXPECT_EQ(across, (std::vector<std::string>{"GOTO/249999,0,0", "GOTO/250000,0,0", "GOTO/250001,0,0"}));
        EXPECT_EQ(store.lines(400000, 10), (std::vector<std::string>{"GOTO/399999,0,0", "FINI"}));
    }
}

}  // namespace
}  // namespace zeftran::view

#else
TEST(Viewer, NotBuilt) { GTEST_SKIP() << "built without the desktop dialog"; }
#endif
