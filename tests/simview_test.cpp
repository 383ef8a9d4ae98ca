// The viewer's simulation mode on Qt's offscreen platform: it opens on a
// program, follows the play bar to the simulation's final volume and back
// from a kept state, a click on a finding's mark selects its line, and a
// part gives the stock its deviation colours.
#include <gtest/gtest.h>

#ifdef ZEFTRAN_HAVE_GUI

#include <array>
#include <cmath>
#include <cstdlib>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QAction>
#include <QLocale>
#include <QSlider>
#include <QTranslator>
#include <QTreeWidget>

#include "Subprocess.h"
#include "TestApplication.h"
#include "TestRun.h"
#include "sim/Mesh.h"
#include "simview/SimulationMode.h"
#include "simview/StockDialog.h"
#include "view/ViewerWindow.h"

// LeakSanitizer looks this function up by its exact C name, hence extern "C". It drops reported
// leaks whose stack passes through one of the newline-separated patterns, so allocations held by
// the font and OpenGL libraries don't fail a run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libGLX\nleak:libEGL\n"; }

namespace zeftran::simview {
namespace {

using test::TempDir;
using test::writeFile;
using view::LoadRequest;
using view::ViewerWindow;

// Ends in a slash, so an example's file name is appended as it is.
const std::string kExamples = std::string(ZEFTRAN_SOURCE_DIR) + "/examples/";

// Qt needs its one application object before the first widget. Tests without the fixture call this
// themselves.
QApplication& app() { return test::testApplication(); }

// A slot, a step across and a rapid into the stock at line 15.
const char* const kRapidIntoStock =
    "PARTNO/SIMVIEW\r\n"                        // 1
    "UNITS/MM\r\n"                              // 2
    "LOADTL/1\r\n"                              // 3
    "CUTTER/10.000000\r\n"                      // 4
    "SPINDL/RPM,1000,CLW\r\n"                   // 5
    "FEDRAT/MMPM,500.000000\r\n"                // 6
    "RAPID\r\n"                                 // 7
    "GOTO/0.000000,0.000000,10.000000\r\n"      // 8
    "GOTO/0.000000,0.000000,-2.000000\r\n"      // 9
    "GOTO/40.000000,0.000000,-2.000000\r\n"     // 10
    "GOTO/40.000000,20.000000,-2.000000\r\n"    // 11
    "RAPID\r\n"                                 // 12
    "GOTO/40.000000,20.000000,10.000000\r\n"    // 13
    "RAPID\r\n"                                 // 14
    "GOTO/20.000000,-8.000000,-1.000000\r\n"    // 15
    "END\r\n"                                   // 16
    "FINI\r\n";                                 // 17

// Facing down to a part's top at Z -5: three rows on it, the fourth 0.6
// deeper (a gouge at line 16), and the rest of the top left over.
const char* const kFacing =
    "PARTNO/DEVIATION\r\n"                      // 1
    "UNITS/MM\r\n"                              // 2
    "LOADTL/1\r\n"                              // 3
    "CUTTER/10.000000\r\n"                      // 4
    "SPINDL/RPM,1000,CLW\r\n"                   // 5
    "FEDRAT/MMPM,500.000000\r\n"                // 6
    "RAPID\r\n"                                 // 7
    "GOTO/-6.000000,0.000000,5.000000\r\n"      // 8
    "GOTO/-6.000000,0.000000,-5.000000\r\n"     // 9
    "GOTO/66.000000,0.000000,-5.000000\r\n"     // 10
    "GOTO/66.000000,8.000000,-5.000000\r\n"     // 11
    "GOTO/-6.000000,8.000000,-5.000000\r\n"     // 12
    "GOTO/-6.000000,16.000000,-5.000000\r\n"    // 13
    "GOTO/66.000000,16.000000,-5.000000\r\n"    // 14
    "GOTO/66.000000,24.000000,-5.600000\r\n"    // 15
    "GOTO/-6.000000,24.000000,-5.600000\r\n"    // 16
    "RAPID\r\n"                                 // 17
    "GOTO/-6.000000,24.000000,5.000000\r\n"     // 18
    "END\r\n";                                  // 19

// A box as ASCII STL, its faces outwards.
std::string boxStl(const double lo[3], const double hi[3]) {
    std::string s = "solid box\n";
    // The bits of k choose the corner: bit 0 for X, bit 1 for Y, bit 2 for Z, each set bit taking
    // hi. So k = 5 is (hi X, lo Y, hi Z).
    auto corner = [&](int k) {
        return std::to_string(k & 1 ? hi[0] : lo[0]) + " " + std::to_string(k & 2 ? hi[1] : lo[1]) + " " +
               std::to_string(k & 4 ? hi[2] : lo[2]);
    };
    // Each row runs counterclockwise seen from outside the box. In the first, 0 to 2 goes along +Y
    // and on to 3 along +X, so its normal points to -Z, out of the bottom. Reordering the indices
    // would turn a face inwards.
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    // Each face is split along the diagonal from its first to its third corner. Both halves keep
    // the face's winding, which gives 12 triangles in all.
    for (const auto& f : faces)
        for (const std::array<int, 3> tri : {std::array<int, 3>{f[0], f[1], f[2]}, std::array<int, 3>{f[0], f[2], f[3]}}) {
            // The normal is left zero, so the facet's direction is given by the order of its
            // vertices alone.
            s += "facet normal 0 0 0\nouter loop\n";
            for (int k = 0; k < 3; ++k) s += "vertex " + corner(tri[k]) + "\n";
            s += "endloop\nendfacet\n";
        }
    return s + "endsolid box\n";
}

// Sends a left press and release at one point of the widget, with no move between them. sendEvent
// delivers at once, so the effects can be checked as soon as this returns. The release carries
// NoButton as its state because the button is already up by then.
void click(QWidget* w, QPointF at) {
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(w, &release);
}

// Takes the lower corner first and then the upper one, the order of StockSettings::box. For
// example (-10, -10, -10, 50, 30, 0) is a block of 60 x 40 x 10 with its top at Z 0. Fields not
// set here keep their defaults.
StockSettings boxStock(double x0, double y0, double z0, double x1, double y1, double z1, double resolution) {
    StockSettings s;
    s.stock = StockSettings::Stock::Box;
    const double b[6] = {x0, y0, z0, x1, y1, z1};
    std::copy(b, b + 6, s.box);
    s.resolution = resolution;
    return s;
}

// Each test gets its own folder, viewer window and simulation mode. Loading and simulating report
// by signal, so the helpers run the event loop until the signal has come.
class Simulation : public ::testing::Test {
protected:
    void SetUp() override {
        // A child widget counts as visible only while its window is shown, so the visibility
        // checks need this. The size gives the views a real area to project marks into.
        window.resize(1200, 800);
        window.show();
    }
    // Runs the event loop in short passes until the condition holds, for at most 60 seconds. The
    // assertion needs a void function and leaves only this one, so the caller carries on after a
    // timeout.
    void waitFor(const std::function<bool()>& done, const char* what) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
        // The condition is asked once more, so one met in the very last pass still counts.
        ASSERT_TRUE(done()) << what;
    }
    void openApt(const std::string& text) {
        writeFile(dir.file("part.apt"), text);
        bool loaded = false;
        // Connected before open, so the signal is caught even if it comes during that call. It is
        // cut again below because the lambda refers to a local variable.
        auto c = QObject::connect(&window, &ViewerWindow::loaded, [&] { loaded = true; });
        LoadRequest request;
        request.path = dir.file("part.apt");
        window.open(request);
        waitFor([&] { return loaded; }, "not loaded");
        QObject::disconnect(c);
    }
    // Starts the run, switches the mode on and waits for the outcome. Afterwards session() holds
    // the result that the tests read.
    void simulate(const StockSettings& settings) {
        bool ended = false, ok = false;
        auto c = QObject::connect(&mode, &SimulationMode::simulated, [&](bool good) {
            ended = true;
            ok = good;
        });
        mode.simulate(settings);
        mode.setActive(true);
        waitFor([&] { return ended; }, "no simulation");
        QObject::disconnect(c);
        // A failed run puts its reason in the summary label, so the label's text serves as the
        // failure message.
        ASSERT_TRUE(ok) << mode.summaryLabel()->text().toStdString();
        // Events still queued are handled before the test looks at the widgets.
        QApplication::processEvents();
    }

    TempDir dir;
    // Members are built in the order they are declared, so this one creates the application before
    // the window below is constructed. Moved under the window, it would come too late.
    struct AppFirst {
        AppFirst() { app(); }
    } appFirst;
    ViewerWindow window;
    // Declared after the window it works on, and so destroyed before it.
    SimulationMode mode{window};
};

TEST_F(Simulation, OpensOnAnExampleWithTheStockShaded) {
    bool loaded = false;
    QObject::connect(&window, &ViewerWindow::loaded, [&] { loaded = true; });
    LoadRequest request;
    request.path = kExamples + "pocket.apt";
    window.open(request);
    waitFor([&] { return loaded; }, "not loaded");
    // Default settings must be enough to simulate an example; no stock is described here.
    simulate(StockSettings());
    EXPECT_TRUE(mode.isActive());
    EXPECT_TRUE(mode.stockView()->isVisible());
    EXPECT_FALSE(window.view()->isVisible());
    const sim::SimResult& r = mode.session()->result;
    EXPECT_GT(r.removed, 0.0);
    // A bare box needs 12 triangles, so the bound asks for clearly more than that.
    EXPECT_GT(mode.stockView()->stockTriangles(), 100u);
    // Back to the path and again: the simulation is kept.
    mode.setActive(false);
    EXPECT_TRUE(window.view()->isVisible());
    // Compared by address below: the mode must still hold the same session object, not merely an
    // equal result from a second run.
    const SimSession* kept = mode.session();
    mode.setActive(true);
    EXPECT_EQ(mode.session(), kept);
    // The options are remembered for the file.
    EXPECT_TRUE(StockSettings::known(QString::fromStdString(kExamples + "pocket.apt")));
}

TEST_F(Simulation, TheLatheExampleTurnsARevolvedBar) {
    bool loaded = false;
    QObject::connect(&window, &ViewerWindow::loaded, [&] { loaded = true; });
    // Takes the route of the command line: the request comes from parsed arguments instead of
    // being filled in by hand.
    window.open(view::parseViewerArguments({kExamples + "lathe.inc"}));
    waitFor([&] { return loaded; }, "not loaded");
    simulate(StockSettings());
    const sim::SimResult& r = mode.session()->result;
    ASSERT_TRUE(r.lathe);
    EXPECT_LT(r.finalVolume, r.stockVolume);
    EXPECT_GT(mode.stockView()->stockTriangles(), 1000u);
    // Every finding has its mark, at the end of its move.
    const auto& marks = mode.stockView()->markers();
    // Marks and findings run in parallel, the mark at index k belonging to the finding at k. The
    // loop relies on the equal counts.
    ASSERT_EQ(marks.size(), r.findings.size());
    for (size_t k = 0; k < marks.size(); ++k) {
        EXPECT_EQ(marks[k].line, r.findings[k].line);
        // project turns a point of the model into widget coordinates, so this checks that every
        // mark falls inside the view as it first opens.
        const QPointF at = mode.stockView()->project(marks[k].where);
        EXPECT_TRUE(mode.stockView()->rect().contains(at.toPoint())) << at.x() << "," << at.y();
    }
}

TEST_F(Simulation, PlayReachesTheFinalVolumeAndStepsBackFromAKeptState) {
    openApt(kRapidIntoStock);
    simulate(boxStock(-10, -10, -10, 50, 30, 0, 0.5));
    const sim::SimResult& r = mode.session()->result;
    // The box in numbers: X from -10 to 50, Y from -10 to 30, Z from -10 to 0, which is 24000
    // cubic millimetres.
    const double initial = 60.0 * 40.0 * 10.0;
    EXPECT_DOUBLE_EQ(r.stockVolume, initial);
    ASSERT_LT(r.finalVolume, initial);
    // After a run the view stands at the end of the program, so the displayed stock has the final
    // volume before the slider is touched.
    EXPECT_DOUBLE_EQ(mode.stockVolume(), r.finalVolume);

    QSlider* slider = window.playSlider();
    slider->setValue(0);
    // At the start point nothing is cut yet.
    EXPECT_DOUBLE_EQ(mode.stockVolume(), initial);
    window.togglePlay();
    ASSERT_TRUE(window.isPlaying());
    // The step is far longer than the program, so a single call reaches the end and the test
    // needn't wait for a timer. Playing must stop by itself there.
    window.advancePlay(1e6);
    EXPECT_FALSE(window.isPlaying());
    EXPECT_EQ(slider->value(), slider->maximum());
    EXPECT_DOUBLE_EQ(mode.stockVolume(), r.finalVolume);

    // One statement back, before the rapid of line 15: its cut is undone.
    const view::ViewModel& m = *window.model();
    const size_t v15 = m.vertexAtLine(15);
    ASSERT_NE(v15, view::ViewModel::npos);
    // The slider counts path vertices. The one before this statement's first is where the previous
    // motion ended, at (40, 20, 10) above the stock. The check for zero keeps the unsigned
    // subtraction from wrapping.
    const size_t first = m.statementVertices(v15).first;
    ASSERT_GT(first, 0u);
    slider->setValue(static_cast<int>(first - 1));
    const double before = mode.stockVolume();
    EXPECT_GT(before, r.finalVolume);
    // The tool stands at the play position, along its axis.
    ASSERT_TRUE(mode.stockView()->tool().has_value());
    // The diameter comes from the program's CUTTER/10 statement.
    EXPECT_DOUBLE_EQ(mode.stockView()->tool()->shape.diameter, 10.0);
    slider->setValue(slider->maximum());
    EXPECT_DOUBLE_EQ(mode.stockVolume(), r.finalVolume);
    // Back again gives the same stock as before.
    slider->setValue(static_cast<int>(first - 1));
    EXPECT_DOUBLE_EQ(mode.stockVolume(), before);
}

// The rapid falls from Z 10 to Z -1. After 10/11 of the way the tip is at Z 0, near X 21.8 and Y
// -5.5, which is over the stock, so the last stretch cuts material at rapid speed.
TEST_F(Simulation, AClickOnAFindingsMarkSelectsItsLine) {
    openApt(kRapidIntoStock);
    simulate(boxStock(-10, -10, -10, 50, 30, 0, 0.5));
    const auto& findings = mode.session()->result.findings;
    const auto rapid = std::find_if(findings.begin(), findings.end(),
                                    [](const sim::SimFinding& f) { return f.kind == "rapid_cut"; });
    ASSERT_NE(rapid, findings.end());
    EXPECT_EQ(rapid->line, 15u);
    ASSERT_EQ(mode.findingList()->topLevelItemCount(), static_cast<int>(findings.size()));
    StockView* view = mode.stockView();
    // The view is turned before anything is projected, because a projected point holds only for
    // the current view.
    view->setPreset(view::ViewPreset::Top);
    int mark = -1;
    for (size_t k = 0; k < view->markers().size(); ++k)
        if (view->markers()[k].line == 15) mark = static_cast<int>(k);
    ASSERT_GE(mark, 0);
    EXPECT_NEAR(view->markers()[static_cast<size_t>(mark)].where.y, -8.0, 1e-6);
    window.moveTextCursor(1);
    click(view, view->project(view->markers()[static_cast<size_t>(mark)].where));
    EXPECT_EQ(window.currentLine(), 15u);
    EXPECT_EQ(view->selectedMarker(), mark);
    ASSERT_NE(mode.findingList()->currentItem(), nullptr);
    EXPECT_EQ(mode.findingList()->currentItem()->text(0), "15");
    // A click beside every mark selects nothing new.
    click(view, QPointF(2, 2));
    EXPECT_EQ(window.currentLine(), 15u);

    // The list goes the other way: its row takes the line and the mark.
    window.moveTextCursor(1);
    // Rows stand in the order of the findings, so the finding's index is also its row.
    QTreeWidgetItem* row = mode.findingList()->topLevelItem(static_cast<int>(rapid - findings.begin()));
    // Emitting the tree's own signal stands in for a mouse click on the row.
    emit mode.findingList()->itemClicked(row, 0);
    EXPECT_EQ(window.currentLine(), 15u);
    EXPECT_EQ(view->selectedMarker(), mark);
}

// The part's top lies 5 below the stock's. With a cutter radius of 5 the rows at Y 0, 8 and 16
// clear the top up to Y 21, the row at Y 24 cuts Y 19 to 29 to Z -5.6, and beyond Y 29 the stock
// stays whole.
TEST_F(Simulation, APartGivesTheDeviationColoursAndTheGougesLine) {
    const double lo[3] = {0, 0, -15}, hi[3] = {60, 40, -5};
    writeFile(dir.file("part.stl"), boxStl(lo, hi));
    openApt(kFacing);
    StockSettings s = boxStock(0, 0, -15, 60, 40, 0, 0.5);
    s.partFile = QString::fromStdString(dir.file("part.stl"));
    s.tolerance = 0.1;
    simulate(s);
    const auto& findings = mode.session()->result.findings;
    const auto gouge =
        std::find_if(findings.begin(), findings.end(), [](const sim::SimFinding& f) { return f.kind == "gouge"; });
    ASSERT_NE(gouge, findings.end());
    EXPECT_EQ(gouge->line, 16u);
    EXPECT_NEAR(gouge->depth, 0.6, 0.05);
    EXPECT_EQ(gouge->statement, "GOTO/-6.000000,24.000000,-5.600000");

    StockView* view = mode.stockView();
    ASSERT_TRUE(view->deviationVisible());
    const sim::DisplayMesh mesh = view->stockMesh();
    // Positions are packed as x, y, z, so there is one deviation for every three numbers.
    ASSERT_EQ(mesh.values.size(), mesh.positions.size() / 3);
    // Colours of the faced rows, the gouged row and the top left over, away
    // from the part's sides (where the distance along X is the smaller).
    size_t gouged = 0, within = 0, left = 0;
    for (size_t k = 0; k < mesh.values.size(); ++k) {
        const double x = mesh.positions[3 * k], y = mesh.positions[3 * k + 1], z = mesh.positions[3 * k + 2];
        if (x < 10 || x > 50) continue;
        const double v = mesh.values[k];
        const QColor c = deviationColour(v, 0.1);
        // Negative deviation means material missing from the part: the floor at -5.6 lies 0.6
        // under the top at -5. Y 21 to 27 stays clear of the row's edges at 19 and 29.
        if (std::fabs(y - 24) < 3 && std::fabs(z + 5.6) < 0.01) {
            ++gouged;
            EXPECT_NEAR(v, -0.6, 0.02);
            EXPECT_GT(c.red(), 2 * c.green());
        } else if (y > 2 && y < 18 && std::fabs(z + 5) < 0.01) {
            ++within;
            EXPECT_LE(std::fabs(v), 0.1);
            // Whatever lies within the tolerance has the same colour as an exact surface, with no
            // shading by amount.
            EXPECT_EQ(c, deviationColour(0, 0.1));
        } else if (y > 32 && y < 38 && std::fabs(z) < 0.01) {
            ++left;
            // Positive deviation is material still to remove: the uncut top at Z 0 stands 5 above
            // the part.
            EXPECT_NEAR(v, 5.0, 0.01);
            EXPECT_GT(c.blue(), 2 * c.red());
        }
    }
    // Without these counts the loop would also pass if no vertex fell into one of the three
    // regions.
    EXPECT_GT(gouged, 10u);
    EXPECT_GT(within, 10u);
    EXPECT_GT(left, 10u);
    // The legend in the model's units.
    const auto legend = view->legend();
    ASSERT_EQ(legend.size(), 5u);
    // The middle entry states the tolerance with three decimals and the unit set by UNITS/MM.
    EXPECT_TRUE(legend[2].second.contains("0.100 MM")) << legend[2].second.toStdString();
    // Without deviation colours the stock has one colour.
    view->setDeviationVisible(false);
    EXPECT_TRUE(view->legend().empty());

    // The machined stock as STL, closed, with the simulation's volume.
    QString error;
    ASSERT_TRUE(mode.exportStl(QString::fromStdString(dir.file("stock.stl")), error)) << error.toStdString();
    sim::TriangleMesh out;
    std::string readError;
    ASSERT_TRUE(sim::readStl(dir.file("stock.stl"), out, readError)) << readError;
    // The volume is measured on the file read back, so writing and reading are both covered. One
    // per cent is allowed between the mesh and the simulation's own figure.
    EXPECT_NEAR(out.volume(), mode.session()->result.finalVolume, 0.01 * mode.session()->result.finalVolume);
}

TEST_F(Simulation, AnUnreadablePartStopsTheRunWithItsReason) {
    openApt(kRapidIntoStock);
    StockSettings s = boxStock(-10, -10, -10, 50, 30, 0, 0.5);
    // Nothing has written this file into the temporary folder, so reading the part must fail.
    s.partFile = QString::fromStdString(dir.file("missing.stl"));
    // ok starts as true, so the false expected below must come from the signal. The fixture's
    // simulate is not used because it requires success.
    bool ended = false, ok = true;
    QObject::connect(&mode, &SimulationMode::simulated, [&](bool good) {
        ended = true;
        ok = good;
    });
    mode.simulate(s);
    waitFor([&] { return ended; }, "no simulation");
    EXPECT_FALSE(ok);
    // A failed run leaves no session behind, so callers have to expect null here.
    EXPECT_EQ(mode.session(), nullptr);
    EXPECT_TRUE(mode.summaryLabel()->text().startsWith("Simulointi keskeytyi: ")) << mode.summaryLabel()->text().toStdString();
    EXPECT_TRUE(mode.summaryLabel()->text().contains("missing.stl"));
}

TEST(StockOptions, TheDialogAndTheStoreGiveBackWhatTheyWereGiven) {
    app();
    StockSettings s;
    s.stock = StockSettings::Stock::Bar;
    // The six numbers all differ, so two exchanged fields would show in the comparison.
    const double box[6] = {-1.5, 2, -30, 100.25, 80, 0.5};
    std::copy(box, box + 6, s.box);
    s.diameter = 42;
    s.length = 120;
    s.stockFile = "casting.stl";
    s.resolution = 0.125;
    s.toolsFile = "tools.txt";
    s.partFile = "part.stl";
    s.tolerance = 0.02;
    // The dialog is never shown: its fields are filled from the settings and read straight back.
    EXPECT_TRUE(StockDialog(s).settings() == s);
    TempDir dir;
    const QString file = QString::fromStdString(dir.file("a.apt"));
    EXPECT_FALSE(StockSettings::known(file));
    s.save(file);
    EXPECT_TRUE(StockSettings::known(file));
    EXPECT_TRUE(StockSettings::load(file) == s);
    // Another file keeps its own.
    EXPECT_TRUE(StockSettings::load(QString::fromStdString(dir.file("b.apt"))) == StockSettings());
}

TEST(SimulationLanguage, EnglishWhereTheLocaleAsksForIt) {
    app();
    // The texts in the source are Finnish, so for that locale there is nothing to install and null
    // is returned.
    EXPECT_EQ(installSimulationTranslation(app(), QLocale(QLocale::Finnish)), nullptr);
    QTranslator* english = installSimulationTranslation(app(), QLocale(QLocale::English));
    ASSERT_NE(english, nullptr);
    {
        // Window and mode live in an inner block, created once the translator is in place and gone
        // before it is removed.
        ViewerWindow window;
        SimulationMode mode(window);
        EXPECT_EQ(mode.modeAction()->text(), "Simulation");
        EXPECT_EQ(SimulationMode::kindText("holder_contact"), "holder touches material");
    }
    // The translator belongs to the caller. Left installed, it would turn the texts English for
    // the other tests of this process, some of which compare Finnish ones.
    QCoreApplication::removeTranslator(english);
    delete english;
    ViewerWindow window;
    SimulationMode mode(window);
    EXPECT_EQ(mode.modeAction()->text(), "Simulointi");
}

}  // namespace
}  // namespace zeftran::simview

#endif  // ZEFTRAN_HAVE_GUI
