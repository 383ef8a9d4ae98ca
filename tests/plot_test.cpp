// zeftran-plot: the scene of a small path, its SVG and PNG output, thinning of
// dense paths, and the command line with its exit statuses.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QXmlStreamReader>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/wait.h>

#include "PlotCommand.h"
#include "Subprocess.h"
#include "plot/PlotOutput.h"
#include "plot/PlotScene.h"

// Fontconfig, under Qt's font database, keeps caches it never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace zeftran::plot {
namespace {

namespace fs = std::filesystem;
using apt::Vec3;

// Builds the one Qt application that the PNG tests and the text of the scenes can use. GoogleTest
// calls SetUp once before the first test, so no test creates an application of its own; a second
// one in the process is not allowed by Qt.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // If an application already exists, nothing here is changed: the platform, the message
        // handler and app_ stay as they were.
        if (QCoreApplication::instance()) return;
        // The platform is read when the application is constructed, so it must be set before that.
        // A value already in the environment wins; otherwise the tests run without a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Debug, info and warning messages are dropped, so the test output holds only critical and
        // fatal ones.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
            if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(m));
        });
        // QGuiApplication keeps references to argc and argv, which must stay valid as long as it
        // lives. Static storage gives them that; plain locals would be gone when SetUp returns.
        static int argc = 1;
        static char name[] = "plot_test";
        static char* argv[] = {name, nullptr};
        app_ = new QGuiApplication(argc, argv);
    }

private:
    // Stays null when SetUp found an existing application.
    QGuiApplication* app_ = nullptr;
};
// The initialiser runs before main, so the environment is registered before the tests start.
// GoogleTest takes ownership of the object; the pointer must not be deleted here.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Every line gets its own CR LF, the last one too, so the text ends like a complete file. An empty
// list gives an empty text.
std::string crlf(const std::vector<std::string>& lines) {
    std::string t;
    for (const auto& l : lines) t += l + "\r\n";
    return t;
}

// A pocket with a counter-clockwise corner arc (tool 3), three drilled holes
// (tool 5) and a few five-axis points.
const std::string kPocket = crlf({
    "$$ VELMARC INC to APT Translator $Revision: 161 $ ", "PARTNO/POCKET-1", "UNITS/MM",
    "CUTTER/10.000000,0.500000", "LOADTL/3,LENGTH,100.000000,OSETNO,3", "MULTAX/OFF", "RAPID",
    "GOTO/10.000000,10.000000,50.000000", "FEDRAT/MMPM,250.000000",
    "GOTO/10.000000,10.000000,-5.000000", "GOTO/40.000000,10.000000,-5.000000",
    "CIRCLE/40.000000,20.000000,-5.000000,0.0000000000,0.0000000000,$", "1.0000000000,10.000000",
    "GOTO/50.000000,20.000000,-5.000000", "GOTO/50.000000,40.000000,-5.000000",
    "GOTO/10.000000,40.000000,-5.000000", "GOTO/10.000000,10.000000,-5.000000", "RAPID",
    "GOTO/10.000000,10.000000,50.000000", "CUTTER/6.000000", "LOADTL/5,LENGTH,90.000000,OSETNO,5",
    "CYCLE/DRILL,FEDTO,-10.000000,MMPM,100.000000", "GOTO/20.000000,25.000000,0.000000",
    "GOTO/30.000000,25.000000,0.000000", "GOTO/40.000000,30.000000,0.000000", "CYCLE/OFF",
    "MULTAX/ON", "GOTO/30.000000,30.000000,10.000000,$", "0.0000000000,0.0000000000,1.0000000000",
    "GOTO/35.000000,30.000000,10.000000,$", "0.6000000000,0.0000000000,0.8000000000", "END", "FINI"});

// Builds a scene from text in memory, under the name pocket.apt. A failure is recorded with its
// message but does not stop the test: the scene is returned as far as it was filled, and later
// lookups in it may throw.
PlotScene build(const std::string& text, PlotOptions options = {}) {
    PlotScene scene;
    std::string error;
    EXPECT_TRUE(buildScene(PlotInput::text(text, "pocket.apt"), options, scene, error)) << error;
    return scene;
}

// The result refers into the scene, so the scene must be a variable that outlives it, not a
// temporary. A missing view throws, which ends the test as failed with the name in the message.
const View& viewNamed(const PlotScene& s, const std::string& name) {
    for (const View& v : s.views)
        if (v.name == name) return v;
    throw std::runtime_error("no view " + name);
}

// Like viewNamed, this returns a reference into its argument and throws on an unknown id. Ids
// carry the view as a prefix, so "top-rapid" is found only in the top view.
const Layer& layerNamed(const View& v, const std::string& id) {
    for (const Layer& l : v.layers)
        if (l.id == id) return l;
    throw std::runtime_error("no layer " + id);
}

// A bounding box in page coordinates. It starts inside out, with the minima at plus infinity and
// the maxima at minus infinity, so the first point sets all four sides. Without points it stays
// infinite.
struct Box {
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    void add(P2 p) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
};

// Takes in every point of the layer regardless of the runs. Circles are held apart from the points
// and do not count.
Box boxOf(const Layer& l) {
    Box b;
    for (P2 p : l.points) b.add(p);
    return b;
}

// Distance from p to the nearest polyline of the layer.
double distanceTo(const Layer& l, P2 p) {
    // Starts at infinity, so a layer without segments passes any "farther than" check and fails
    // any "nearer than" check. A test that something is absent therefore needs a second check that
    // the layer has lines.
    double best = INFINITY;
    // runs holds the index of each polyline's first point. Starting at the second point of a run
    // keeps the last point of one polyline from being joined to the first of the next; a run of
    // one point gives no segment.
    for (size_t r = 0; r < l.runs.size(); ++r)
        for (size_t i = l.runs[r] + 1; i < l.runEnd(r); ++i) {
            P2 a = l.points[i - 1], b = l.points[i];
            double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
            // t is the place of the nearest point along the segment, held to 0..1 so that it stays
            // between the ends. From (0,0) to (10,0) with p at (13,4), t is 1.3, cut to 1, and the
            // distance is 5. Two equal points have length 0 and use t = 0 instead of dividing by
            // it.
            double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
            best = std::min(best, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
        }
    return best;
}

TEST(PlotScene, ViewsLayersAndProjection) {
    PlotScene s = build(kPocket);
    std::vector<std::string> names;
    for (const View& v : s.views) names.push_back(v.name);
    EXPECT_EQ(names, (std::vector<std::string>{"top", "front", "side", "iso"}));
    ASSERT_EQ(s.summary.tools.size(), 2u);
    EXPECT_EQ(s.summary.arcs, 1u);
    EXPECT_EQ(s.summary.holes, 3u);

    const View& top = viewNamed(s, "top");
    const View& front = viewNamed(s, "front");
    // The number in a layer id is the place of the tool in the program, counted from 1, not its
    // number in LOADTL: tool 3 is feed-1 and tool 5 is feed-2. toolColour counts from 0.
    const Layer& feed = layerNamed(top, "top-feed-1");
    EXPECT_EQ(feed.cls, "feed tool-1");
    EXPECT_EQ(feed.colour, toolColour(0));
    EXPECT_EQ(layerNamed(top, "top-feed-2").colour, toolColour(1));
    const Layer& rapid = layerNamed(top, "top-rapid");
    EXPECT_TRUE(rapid.dashed);
    EXPECT_EQ(rapid.colour, kRapidColour);
    EXPECT_FALSE(feed.dashed);

    // The pocket spans 40 by 30 at the common scale; the front view lines up
    // with the top view in x.
    Box b = boxOf(feed);
    // The feed moves of the first tool run from x 10 to 50 and from y 10 to 40. The tolerance is
    // in pixels and leaves room for points dropped or shifted by less than one.
    EXPECT_NEAR(b.x1 - b.x0, 40 * s.scale, 0.6);
    EXPECT_NEAR(b.y1 - b.y0, 30 * s.scale, 0.6);
    Box f = boxOf(layerNamed(front, "front-feed-1"));
    EXPECT_NEAR(f.x0, b.x0, 0.01);
    EXPECT_NEAR(f.x1, b.x1, 0.01);
    EXPECT_EQ(front.scale, top.scale);

    // Y and Z point up the page; the corner arc turns counter-clockwise, so
    // it bulges towards (47.07, 12.93), not the mirror point (32.93, 27.07).
    EXPECT_LT(top.project({0, 40, 0}).y, top.project({0, 10, 0}).y);
    // Pixel y grows down the page, so the higher point must have the smaller y.
    EXPECT_LT(front.project({0, 0, 50}).y, front.project({0, 0, -5}).y);
    const double h = 10.0 / std::sqrt(2.0);
    // A straight chord in place of the arc would miss this point by 10 - 7.07 = 2.93 mm. An arc
    // turned the other way round would miss it and run through the mirror point, which the next
    // check rules out.
    EXPECT_LT(distanceTo(feed, top.project({40 + h, 20 - h, -5})), 1.0);
    EXPECT_GT(distanceTo(feed, top.project({40 - h, 20 + h, -5})), 20.0);

    // Holes: circles of the 6 mm drill in the top view, flat ellipses in the front.
    const Layer& holes = layerNamed(top, "top-holes-2");
    ASSERT_EQ(holes.circles.size(), 3u);
    EXPECT_NEAR(holes.circles[0].radius, 3 * s.scale, 1e-3);
    // The first hole is at GOTO/20,25,0. The centre is compared exactly, so it must come from the
    // same projection, without rounding on the way.
    P2 c = top.project({20, 25, 0});
    EXPECT_EQ(holes.circles[0].centre, c);
    EXPECT_EQ(layerNamed(front, "front-holes-2").runs.size(), 3u);

    // Tool-axis ticks: one per five-axis point here.
    EXPECT_EQ(s.axisEvery, 1);
    EXPECT_EQ(layerNamed(top, "top-axes").runs.size(), 1u);  // the (0, 0, 1) tick is a dot from above
    // The second axis, (0.6, 0, 0.8), leans in x and so shows from above as well as from the
    // front. The upright one has a length only in the front view, which makes one run there
    // against two here.
    EXPECT_EQ(layerNamed(front, "front-axes").runs.size(), 2u);
}

// The ids of all groups in an SVG document; fails the test if it is not well-formed.
std::set<std::string> svgGroups(const std::string& svg, int* circlesInTopHoles = nullptr) {
    std::set<std::string> ids;
    QXmlStreamReader xml(QByteArray::fromStdString(svg));
    // The ids of the elements now open, outermost first. An id is pushed only after the checks, so
    // back() is the direct parent of the element being read. Elements without an id push an empty
    // string, which keeps pushes and pops in step.
    std::vector<std::string> open;
    int circles = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            std::string id = xml.attributes().value("id").toString().toStdString();
            if (xml.name() == QLatin1String("g")) ids.insert(id);
            if (xml.name() == QLatin1String("circle") && !open.empty() && open.back() == "top-holes-2")
                ++circles;
            open.push_back(id);
        } else if (xml.isEndElement()) {
            open.pop_back();
        }
    }
    // The reader also stops at the first error, so only this check tells a complete document from
    // one broken off midway.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line " << xml.lineNumber();
    if (circlesInTopHoles) *circlesInTopHoles = circles;
    return ids;
}

TEST(PlotSvg, WellFormedWithTheLayers) {
    PlotScene s = build(kPocket);
    int circles = 0;
    std::set<std::string> ids = svgGroups(renderSvg(s), &circles);
    for (const char* id : {"view-top", "view-front", "view-side", "view-iso", "top-rapid", "top-feed-1",
                           "top-feed-2", "top-holes-2", "front-axes", "iso-feed-1", "top-extents",
                           "legend", "extents", "scale-bar", "title"})
        EXPECT_TRUE(ids.count(id)) << id;
    EXPECT_EQ(circles, 3);

    // Texts from the file and the title are escaped, whatever their bytes.
    PlotOptions o;
    // The byte ff is never valid in UTF-8 and 01 is not allowed in XML 1.0 even when escaped,
    // while c3 a4 is a valid letter that must come through unchanged.
    o.title = "<T&1> \"x\" \xff\x01 \xc3\xa4";
    std::string odd = "UNITS/M<M\r\nCYCLE/D&R\xfe,FEDTO,1\r\nGOTO/0,0,0\r\nGOTO/1,1,0\r\n";
    std::string svg = renderSvg(build(odd, o));
    // The ids are not needed; the call is made for its check that the document is well-formed.
    svgGroups(svg);
    EXPECT_NE(svg.find("&lt;T&amp;1&gt;"), std::string::npos);
    EXPECT_NE(svg.find("\xc3\xa4"), std::string::npos);
}

TEST(PlotSvg, EmptyPathStillDraws) {
    PlotScene s = build(crlf({"PARTNO/NOTHING", "UNITS/INCH", "END", "FINI"}));
    // The text has no GOTO at all, so there are no bounds to scale from, yet a valid document with
    // a note must come out.
    EXPECT_EQ(s.stats.drawnPoints, 0u);
    std::string svg = renderSvg(s);
    svgGroups(svg);
    EXPECT_NE(svg.find("no motion"), std::string::npos);
}

// A dense raster (stepover far below a pixel) and a fine spiral.
std::string densePath() {
    std::string t = "UNITS/MM\r\nLOADTL/1\r\nRAPID\r\nGOTO/0,0,10\r\nFEDRAT/MMPM,100\r\n";
    char buf[128];
    for (int pass = 0; pass < 400; ++pass) {
        double y = pass * 0.05;
        for (int i = 0; i <= 200; ++i) {
            // Odd passes run backwards, so the raster is one zigzag: pass 0 ends at x = 100 and
            // pass 1 starts there. 400 passes of 201 points give 80400 points.
            double x = (pass % 2 ? 200 - i : i) * 0.5;
            std::snprintf(buf, sizeof buf, "GOTO/%.6f,%.6f,%.6f\r\n", x, y, std::sin(x * 0.05) * 3);
            t += buf;
        }
    }
    t += "LOADTL/2\r\n";
    for (int i = 0; i < 40000; ++i) {
        // The radius grows from 5 to about 45 over 40000 points. The axis leans in y by 0.5
        // sin(a), and its z part is chosen so that the squares add up to 1.
        double a = i * 0.01, r = 5 + i * 0.001;
        std::snprintf(buf, sizeof buf, "GOTO/%.6f,%.6f,%.6f,$\r\n%.10f,%.10f,%.10f\r\n",
                      50 + r * std::cos(a), 40 + r * std::sin(a), 5.0 + i * 1e-4, 0.0, std::sin(a) * 0.5,
                      std::sqrt(1 - 0.25 * std::sin(a) * std::sin(a)));
        t += buf;
    }
    return t + "END\r\nFINI\r\n";
}

TEST(PlotThinning, KeepsTheExtentsOfEveryLayer) {
    const std::string text = densePath();
    PlotOptions thin, full;
    full.fullDetail = true;
    PlotScene a = build(text, thin), b = build(text, full);
    // The thinned scene must draw less than a tenth of the points; with full detail no point may
    // be dropped.
    EXPECT_LT(a.stats.drawnPoints * 10, b.stats.drawnPoints);
    EXPECT_EQ(b.stats.drawnPoints, b.stats.inputPoints);
    for (size_t v = 0; v < 4; ++v)
        for (size_t l = 0; l < a.views[v].layers.size(); ++l) {
            // Layers are paired by position, so thinning must leave their number and order alone.
            // If thinning emptied a layer that has points in full detail, its box would stay
            // infinite and fail the checks below.
            const Layer& la = a.views[v].layers[l];
            const Layer& lb = b.views[v].layers[l];
            if (lb.points.empty() || la.kind == LayerKind::Axes) continue;
            SCOPED_TRACE(la.id);
            Box ba = boxOf(la), bb = boxOf(lb);
            EXPECT_NEAR(ba.x0, bb.x0, 1.0);
            EXPECT_NEAR(ba.y0, bb.y0, 1.0);
            EXPECT_NEAR(ba.x1, bb.x1, 1.0);
            EXPECT_NEAR(ba.y1, bb.y1, 1.0);
        }
    EXPECT_LT(renderSvg(a).size() * 5, renderSvg(b).size());
}

TEST(PlotPng, WrittenAtTheRequestedSize) {
    PlotOptions o;
    o.width = 800;
    o.height = 600;
    PlotScene s = build(kPocket, o);
    test::TempDir scratch;
    const fs::path out = scratch.path / "plot.png";
    std::string error;
    ASSERT_TRUE(writePng(s, out.string(), error)) << error;
    QImage img(QString::fromStdString(out.string()));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), 800);
    EXPECT_EQ(img.height(), 600);
    // The feed moves of tool 1 are there in its colour (blue), the rapids in red.
    int blue = 0, red = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            QColor c = img.pixelColor(x, y);
            // White, grey and black have equal channels and count as neither colour. The margins
            // let pixels blended at the edge of a line count while the mix is still clearly
            // coloured.
            if (c.blue() > c.red() + 80 && c.blue() > c.green() + 30) ++blue;
            if (c.red() > c.green() + 80 && c.red() > c.blue() + 80) ++red;
        }
    EXPECT_GT(blue, 200);
    EXPECT_GT(red, 50);
}

TEST(PlotCommandLine, Arguments) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    // ok means that parsing leaves error empty. The refused cases cover a missing input or output,
    // an option without its value, an unknown format, a second input, a malformed or too small
    // size, and negative numbers.
    const Case cases[] = {
        {{"a.apt", "-o", "a.svg"}, true},
        {{"a.apt", "-o", "a.SVG", "--output", "a.png", "--size", "640x480", "--full",
          "--axis-every", "0", "--title", "T"},
         true},
        {{"--help"}, true},
        {{}, false},
        {{"a.apt"}, false},
        {{"a.apt", "-o"}, false},
        {{"a.apt", "-o", "a.pdf"}, false},
        {{"a.apt", "b.apt", "-o", "a.svg"}, false},
        {{"a.apt", "-o", "a.svg", "--size", "640"}, false},
        {{"a.apt", "-o", "a.svg", "--size", "20x20"}, false},
        {{"a.apt", "-o", "a.svg", "--axis-every", "-1"}, false},
        {{"a.apt", "-o", "a.svg", "--bogus"}, false},
        {{"a.apt", "-o", "a.svg", "--lathe", "--rapid-rate", "5000", "--tool-change-time", "4"}, true},
        {{"a.apt", "-o", "a.svg", "--rapid-rate", "-1"}, false},
        {{"--version"}, true},
    };
    for (const Case& c : cases) {
        PlotCommand cmd = parsePlotArguments(c.args);
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(cmd.error.empty(), c.ok) << joined << "-> " << cmd.error;
    }
    // Repeated -o options add up in the order given, and the extension decides the format whatever
    // its case.
    PlotCommand cmd = parsePlotArguments({"a.apt", "-o", "a.SVG", "-o", "b.png", "--size", "640x480"});
    ASSERT_EQ(cmd.outputs.size(), 2u);
    EXPECT_EQ(cmd.outputs[0].format, OutputFormat::Svg);
    EXPECT_EQ(cmd.outputs[1].format, OutputFormat::Png);
    EXPECT_EQ(cmd.options.width, 640);
    EXPECT_EQ(cmd.options.height, 480);
    EXPECT_EQ(cmd.input, "a.apt");
}

// What the plot once got wrong: cycles drawn at the surface, FROM and GODLTA
// passed over, a lathe program in milling views.
TEST(PlotScene, DrillingCycleDrawnToDepth) {
    PlotScene s = build(crlf({"UNITS/MM", "CUTTER/6.000000", "LOADTL/1", "SPINDL/RPM,1000,CLW", "RAPID",
                              "GOTO/0,0,20",
                              "CYCLE/DRILL,FEDTO,-8.000000,MMPM,100.000000,RAPTO,2.000000,RTRCTO,5.000000",
                              "GOTO/10,0,0", "GOTO/30,0,0", "CYCLE/OFF", "END", "FINI"}));
    EXPECT_EQ(s.summary.bounds.min.z, -8.0);
    const View& front = viewNamed(s, "front");
    // The surface is at z = 0, so a feed line drawn only there would have no height. With the
    // larger y lower on the page, y1 is the bottom of the hole at -8 and y0 the start of the feed
    // at 2.
    Box feed = boxOf(layerNamed(front, "front-feed-1"));
    EXPECT_NEAR(feed.y1, front.project({0, 0, -8}).y, 0.01);  // down to the depth
    EXPECT_NEAR(feed.y0, front.project({0, 0, 2}).y, 0.01);   // from the rapid level
    // The travel between the holes runs at the clearance level.
    EXPECT_LT(distanceTo(layerNamed(front, "front-rapid"), front.project({20, 0, 5})), 0.5);
    EXPECT_GT(distanceTo(layerNamed(front, "front-rapid"), front.project({20, 0, 0})), 5.0);
}

TEST(PlotScene, FromAndGoDeltaAreDrawn) {
    // Each GODLTA adds to the position before it: (0,0,50) plus (40,0,-50) is (40,0,0), and plus
    // (0,30,0) is (40,30,0). The checks take the midpoints of both moves; the top view ignores z.
    PlotScene s = build(crlf({"UNITS/MM", "FROM/0,0,50", "FEDRAT/MMPM,100", "GODLTA/40,0,-50",
                              "GODLTA/0,30,0", "END", "FINI"}));
    EXPECT_TRUE(s.summary.passedOver.empty());
    const View& top = viewNamed(s, "top");
    const Layer& feed = layerNamed(top, "top-feed-1");
    EXPECT_LT(distanceTo(feed, top.project({20, 0, 0})), 0.5);
    EXPECT_LT(distanceTo(feed, top.project({40, 15, 0})), 0.5);
    EXPECT_TRUE(s.hasEnds);
    EXPECT_EQ(s.start.z, 50.0);
    EXPECT_EQ(s.end.y, 30.0);
    EXPECT_GE(s.stats.arrows, 1u);
}

const std::string kLathe = crlf({"UNITS/MM", "CUTTER/0.800000", "TURRET/1,1,50.000000,0.000000,REAR",
                                 "SPINDL/SMM,180,CLW", "RAPID", "GOTO/20.000000,0.000000,2.000000",
                                 "FEDRAT/MMPR,0.250000", "GOTO/20.000000,0.000000,-30.000000",
                                 "THRDSQ/RIGHT,OUT,START,2.000000,1,LENGTH,27.000000,DIAMTR,40.000000,$",
                                 "37.599998,INCR,0.300000,0.100000,ATANGL,29.500000,PULBAC,1.000000,$",
                                 "2.000000,PITCH,1.000000,REPEAT,4", "END", "FINI"});

TEST(PlotScene, LatheProgramInOneZxView) {
    PlotScene s = build(kLathe);
    ASSERT_EQ(s.views.size(), 1u);
    const View& lathe = s.views[0];
    EXPECT_EQ(lathe.name, "lathe");
    // Z to the right, X up the page; the thread's root drawn inside its crest.
    EXPECT_GT(lathe.project({0, 0, 10}).x, lathe.project({0, 0, 0}).x);
    EXPECT_LT(lathe.project({10, 0, 0}).y, lathe.project({0, 0, 0}).y);
    const Layer& feed = layerNamed(lathe, "lathe-feed-1");
    EXPECT_LT(distanceTo(feed, lathe.project({18.8, 0, -10})), 0.5);
    EXPECT_LT(distanceTo(feed, lathe.project({20, 0, -25})), 0.5);
    // The thread's root is given as a diameter, 37.599998, while x in GOTO is a radius. Half of it
    // is 18.799999, which is why the comparison needs a tolerance.
    EXPECT_NEAR(s.summary.bounds.min.x, 18.8, 1e-5);
    PlotOptions mill;
    // An explicit view mode overrides the choice made from the program, so the same lathe text
    // gives the four milling views.
    mill.view = ViewMode::Mill;
    EXPECT_EQ(build(kLathe, mill).views.size(), 4u);
}

TEST(PlotLegend, ToolColoursLabelsAndTimes) {
    // Any two of the first 99 colours are far apart.
    for (int a = 0; a < 99; ++a)
        for (int b = a + 1; b < 99; ++b) {
            uint32_t x = toolColour(a), y = toolColour(b);
            // The channels are turned to int before subtracting, since an unsigned difference
            // below zero would wrap to a huge number. The red part is not masked, so the bits
            // above it must be zero.
            int dr = int(x >> 16) - int(y >> 16), dg = int((x >> 8) & 255) - int((y >> 8) & 255),
                db = int(x & 255) - int(y & 255);
            EXPECT_GT(std::sqrt(dr * dr + dg * dg + db * db), 40.0) << a << " " << b;
        }
    // Sixty tools: each has its label in the views and its time in the legend.
    std::vector<std::string> lines = {"UNITS/MM", "FEDRAT/MMPM,600", "GOTO/0,0,0"};
    // Tool 1 feeds 1 + 10 mm, which at 600 mm a minute takes 1.1 s. Each later tool feeds about
    // 10.05 + 10 mm, or 2 s.
    for (int t = 1; t <= 60; ++t) {
        lines.push_back("LOADTL/" + std::to_string(t));
        lines.push_back("SPINDL/RPM,1000,CLW");
        lines.push_back("GOTO/" + std::to_string(t) + ",0,0");
        lines.push_back("GOTO/" + std::to_string(t) + ",10,0");
    }
    PlotScene s = build(crlf(lines));
    ASSERT_EQ(s.summary.tools.size(), 60u);
    size_t labels = 0;
    for (const Decor& d : viewNamed(s, "top").decor) labels += d.group == "top-labels";
    EXPECT_EQ(labels, 60u);
    size_t timed = 0;
    // A legend line of a tool starts with T and holds a time under a minute, as 0:00 and the
    // seconds. Other legend texts fail one of the two conditions.
    for (const Decor& d : s.decor)
        if (d.group == "legend" && d.text.rfind("T", 0) == 0 && d.text.find(" 0:00:") != std::string::npos) ++timed;
    EXPECT_EQ(timed, 60u);
}

struct ExeRun {
    int status = -1;
    std::string err;
};

// The shell gets args as they are, so callers must quote their paths. Standard output is dropped,
// and stderr.txt in dir is overwritten by each run.
ExeRun runPlotExe(const std::string& args, const fs::path& dir) {
    fs::path err = dir / "stderr.txt";
    std::string cmd = std::string("'") + ZEFTRAN_PLOT_EXE + "' " + args + " >/dev/null 2>'" + err.string() + "'";
    ExeRun r;
    int st = std::system(cmd.c_str());
    // system returns a wait status, not an exit status. A run that did not exit normally is
    // reported as -1, which no exit status can equal.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream f(err);
    std::stringstream ss;
    ss << f.rdbuf();
    r.err = ss.str();
    return r;
}

TEST(PlotCommandLine, ExitStatuses) {
    test::TempDir scratch;
    const fs::path dir = scratch.path;
    // The unnamed stream is closed at the end of the statement, so the file is complete before a
    // program reads it. Binary mode keeps the CR LF as written.
    std::ofstream(dir / "pocket.apt", std::ios::binary) << kPocket;
    std::ofstream(dir / "bad.apt", std::ios::binary) << "UNITS/MM\r\nGOTO/1,2\r\n";
    // Holds the opening quote and the folder; each use adds the file name and the closing quote,
    // as in d + "p.svg'". The folder's path must not contain a single quote itself.
    std::string d = "'" + dir.string() + "/";

    ExeRun ok = runPlotExe(d + "pocket.apt' -o " + d + "p.svg' -o " + d + "p.png' --size 400x300", dir);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_TRUE(fs::file_size(dir / "p.svg") > 1000);
    EXPECT_EQ(QImage(QString::fromStdString((dir / "p.png").string())).width(), 400);

    // A pipe can be read once only: its bytes serve both passes, and the
    // picture is the file's.
    const std::string piped = "cat " + d + "pocket.apt' | '" + ZEFTRAN_PLOT_EXE + "' /dev/stdin -o " + d +
                              "r.svg' --title p >/dev/null 2>&1";
    EXPECT_EQ(std::system(piped.c_str()), 0);
    // Both runs are given the same title, so the names of their inputs cannot make the pictures
    // differ.
    EXPECT_EQ(runPlotExe(d + "pocket.apt' -o " + d + "s.svg' --title p", dir).status, 0);
    EXPECT_EQ(test::readFile((dir / "r.svg").string()), test::readFile((dir / "s.svg").string()));

    ExeRun missing = runPlotExe(d + "none.apt' -o " + d + "n.svg'", dir);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none.apt"), std::string::npos) << missing.err;

    ExeRun bad = runPlotExe(d + "bad.apt' -o " + d + "b.svg'", dir);
    // Status 1 stands for a file that could not be read, understood or written, and status 2 for a
    // wrong command line, which also prints the usage.
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("bad.apt:2: GOTO needs 3 or 6 numbers"), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(dir / "b.svg"));

    ExeRun unwritable = runPlotExe(d + "pocket.apt' -o " + d + "no/such/dir/p.svg'", dir);
    EXPECT_EQ(unwritable.status, 1);

    ExeRun usage = runPlotExe(d + "pocket.apt' -o " + d + "p.pdf'", dir);
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("usage:"), std::string::npos);
    EXPECT_EQ(runPlotExe("", dir).status, 2);
    EXPECT_EQ(runPlotExe("--help", dir).status, 0);
}

}  // namespace
}  // namespace zeftran::plot
