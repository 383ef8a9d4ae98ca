// The cutting simulation: removed volumes against volumes computed by hand,
// the findings with their lines, and the exact ray intervals of swept cutters.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include <sys/stat.h>
#include <tbb/global_control.h>
#include <unistd.h>

#include "JsonSchema.h"
#include "SimRun.h"
#include "Subprocess.h"
#include "sim/SimFormat.h"
#include "sim/Simulation.h"
#include "sim/Surface.h"

using namespace zeftran::sim;

namespace {

constexpr double kPi = std::numbers::pi;

using zeftran::test::box;
using zeftran::test::simulate;

const char* kHeader = "SPINDL/RPM,1000,CLW\nFEDRAT/MMPM,500\n";

// Into the stock along Y from outside it, the axis tilted 15° in XZ.
std::string tiltedPass() {
    double s = std::sin(15 * kPi / 180), c = std::cos(15 * kPi / 180);
    const std::string a = std::string(",") + std::to_string(s) + ",0," + std::to_string(c);
    std::string text = "RAPID\n";
    for (const char* at : {"GOTO/30,10,10", "GOTO/30,10,-3", "GOTO/30,40,-3"}) text += at + a + "\n";
    return text;
}

// Volume of the bull nose D 2R, corner r, below a plane `depth` above its
// tip (depth >= r), and the area of its projection along a horizontal line.
double bullVolume(double R, double r, double depth) {
    double inner = R - r;
    // Integral over the corner of pi (inner + sqrt(r² - u²))², u from 0 to r.
    double corner = inner * inner * r + 2.0 * inner * (kPi * r * r / 4.0) + r * r * r - r * r * r / 3.0;
    return kPi * corner + kPi * R * R * (depth - r);
}
double bullArea(double R, double r, double depth) {
    double inner = R - r;
    return 2.0 * (inner * r + kPi * r * r / 4.0 + R * (depth - r));
}

}  // namespace

struct VolumeCase {
    const char* name;
    std::string program;
    Box stock;
    double exact;
};

void PrintTo(const VolumeCase& c, std::ostream* os) { *os << c.name; }

class RemovedVolume : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(RemovedVolume, WithinHalfAPercentOfTheExactVolume) {
    const VolumeCase& c = GetParam();
    SimOptions o;
    o.box = c.stock;
    o.resolution = 0.1;
    std::unique_ptr<Simulator> sim;
    SimResult r = simulate(c.program, o, &sim);
    EXPECT_NEAR(r.removed, c.exact, 0.005 * c.exact) << c.name;
    EXPECT_NEAR(r.stockVolume - r.finalVolume, r.removed, 1e-6 * r.stockVolume) << c.name;
    EXPECT_TRUE(r.findings.empty()) << c.name << ": " << r.findings[0].kind << " line " << r.findings[0].line;
    // The surface written as STL encloses the stock less the same volume.
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    SurfaceStats stats;
    ASSERT_TRUE(writeSurfaceStl(DexelField(*sim->mill()), f, stats));
    std::fclose(f);
    double stock = 1.0;
    for (int k = 0; k < 3; ++k) stock *= c.stock.hi[k] - c.stock.lo[k];
    EXPECT_NEAR(stock - stats.volume, c.exact, 0.005 * c.exact) << c.name << " removed " << r.removed;
}

// For a convex cutter moved along a line parallel to the top: the cutter's
// volume below the top plus the length times its projection along the move.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemovedVolume,
    ::testing::Values(
        VolumeCase{"flat slot",
                   std::string("LOADTL/1\nCUTTER/10\n") + kHeader +
                       "RAPID\nGOTO/20,0,10\nGOTO/20,0,-3\nGOTO/40,0,-3\nGOTO/40,0,10\n",
                   box(0, -20, -10, 60, 20, 0), kPi * 25 * 3 + 20 * 10 * 3},
        // The same slot under a frame turned a quarter about Z and moved
        // to (100, 50): cut where the frame puts it.
        VolumeCase{"flat slot in an MCS frame",
                   std::string("MCS/0,1,0,-1,0,0,0,0,1,100,50,0\nLOADTL/1\nCUTTER/10\n") + kHeader +
                       "RAPID\nGOTO/20,0,10\nGOTO/20,0,-3\nGOTO/40,0,-3\nGOTO/40,0,10\n",
                   box(80, 50, -10, 120, 110, 0), kPi * 25 * 3 + 20 * 10 * 3},
        VolumeCase{"ball groove",
                   std::string("LOADTL/1\nCUTTER/10,5\n") + kHeader +
                       "RAPID\nGOTO/20,0,10\nGOTO/20,0,-3\nGOTO/40,0,-3\nGOTO/40,0,10\n",
                   box(0, -20, -10, 60, 20, 0),
                   kPi * 9 * (15 - 3) / 3 + 20 * (25 * std::acos(0.4) - 2 * std::sqrt(21.0))},
        // A rectangle of 20 by 4 traced with a stepover inside the flat of
        // the bottom: the cutter swept over the whole rectangle.
        VolumeCase{"bull-nose pocket",
                   std::string("LOADTL/1\nCUTTER/10,2\n") + kHeader +
                       "RAPID\nGOTO/20,0,10\nGOTO/20,0,-3\nGOTO/40,0,-3\nGOTO/40,4,-3\nGOTO/20,4,-3\n"
                       "GOTO/20,0,-3\nGOTO/20,0,10\n",
                   box(0, -20, -10, 60, 20, 0),
                   bullVolume(5, 2, 3) + (20 + 4) * bullArea(5, 2, 3) + 20 * 4 * 3},
        VolumeCase{"ring of two half circles",
                   std::string("LOADTL/1\nCUTTER/6\n") + kHeader +
                       "RAPID\nGOTO/70,50,5\nGOTO/70,50,-2\nCIRCLE/50,50,-2,0,0,1,20\nGOTO/30,50,-2\n"
                       "CIRCLE/50,50,-2,0,0,1,20\nGOTO/70,50,-2\nGOTO/70,50,5\n",
                   box(20, 20, -10, 80, 80, 0), 2 * kPi * (23 * 23 - 17 * 17)},
        VolumeCase{"drilled hole with pecks",
                   std::string("LOADTL/1\nCUTTER/8\n") + kHeader +
                       "RAPID\nGOTO/30,30,10\nCYCLE/DEEP,FEDTO,-20.0,INCR,4.0,MMPM,100,RAPTO,2.0\nGOTO/30,30,0\n"
                       "CYCLE/OFF\nRAPID\nGOTO/30,30,10\n",
                   box(0, 0, -30, 60, 60, 0),
                   [] {
                       double h = 4.0 / std::tan(59.0 * kPi / 180.0);
                       return kPi * 16 * (20 - h) + kPi * 16 * h / 3;
                   }()},
        // A side tapered by 10°: the trapezoid of the slot's section along
        // its length, and the frustum below the top at its ends.
        VolumeCase{"tapered slot",
                   std::string("LOADTL/1\nCUTTER/10,0,5,0,0,10,30\n") + kHeader +
                       "RAPID\nGOTO/20,0,10\nGOTO/20,0,-3\nGOTO/40,0,-3\nGOTO/40,0,10\n",
                   box(0, -20, -10, 60, 20, 0),
                   [] {
                       double t = std::tan(10 * kPi / 180);
                       return 20 * (2 * 5 * 3 + 9 * t) + kPi * (25 * 3 + 5 * t * 9 + t * t * 9);
                   }()},
        // A point of 45° from the plane across the axis, 4 deep: a triangle
        // along the groove, a cone at its ends.
        VolumeCase{"V groove",
                   std::string("LOADTL/1\nCUTTER/10,0,5,0,45,0,30\n") + kHeader +
                       "RAPID\nGOTO/20,0,10\nGOTO/20,0,-4\nGOTO/40,0,-4\nGOTO/40,0,10\n",
                   box(0, -20, -10, 60, 20, 0), 20 * 16 + kPi * 64 / 3},
        // The axis tilted 15° in XZ while moving along Y into the stock from
        // outside it: its projection (a rectangle in XZ) along Y over the
        // length inside, and half the tilted cylinder below the top at the end
        // (where the program ends: a straight retract would sweep more).
        VolumeCase{"five-axis pass, tilted flat end mill",
                   std::string("LOADTL/1\nCUTTER/10\n") + kHeader +
                       tiltedPass(),
                   box(0, 20, -10, 60, 60, 0),
                   [] {
                       double c = std::cos(15 * kPi / 180);
                       return 3 * kPi * 25 / c / 2 + 20 * 10 * 3 / c;
                   }()},
        // The same pass with a bull nose D10 R2: its axial section below
        // the top along the length, and half the tilted tool below the top
        // at the end, both integrated across the corner.
        VolumeCase{"five-axis pass, tilted bull nose",
                   std::string("LOADTL/1\nCUTTER/10,2\n") + kHeader +
                       tiltedPass(),
                   box(0, 20, -10, 60, 60, 0),
                   [] {
                       const double s = std::sin(15 * kPi / 180), c = std::cos(15 * kPi / 180), R = 5, rc = 2;
                       const double inner = R - rc;
                       // Radius at height h above the tip, and height of the underside at radius w.
                       auto radius = [&](double h) { return h >= rc ? R : inner + std::sqrt(rc * rc - (rc - h) * (rc - h)); };
                       auto under = [&](double w) {
                           double u = std::max(0.0, std::fabs(w) - inner);
                           return rc - std::sqrt(std::max(0.0, rc * rc - u * u));
                       };
                       // At w across the axis (in the plane of the tilt) the top lies (3 + w s) / c up the axis.
                       const int n = 4000;
                       double area = 0;
                       for (int i = 0; i < n; ++i) {
                           double w = -R + 2 * R * (i + 0.5) / n;
                           area += std::max(0.0, (3 + w * s) / c - under(w)) * 2 * R / n;
                       }
                       // Below the top: the angles about the axis where rho cos(angle) s >= h c - 3.
                       double volume = 0;
                       const double top = (3 + R * s) / c;
                       for (int i = 0; i < n; ++i) {
                           double h = top * (i + 0.5) / n, rmax = radius(h);
                           for (int j = 0; j < n / 4; ++j) {
                               double rho = rmax * (j + 0.5) / (n / 4);
                               double k = std::clamp((h * c - 3) / (rho * s), -1.0, 1.0);
                               volume += 2 * std::acos(k) * rho * (rmax / (n / 4)) * (top / n);
                           }
                       }
                       return 20 * area + volume / 2;
                   }()}),
    [](const ::testing::TestParamInfo<VolumeCase>& i) {
        std::string n;
        for (const char* p = i.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

struct LatheCase {
    const char* name;
    std::string program;
    double exact;
};

void PrintTo(const LatheCase& c, std::ostream* os) { *os << c.name; }

class LatheVolume : public ::testing::TestWithParam<LatheCase> {};

// A bar of 40 by 50 with its face at Z 0; a tool of nose radius 0.4 whose
// path is the nose centre.
TEST_P(LatheVolume, WithinHalfAPercentOfTheExactVolume) {
    const LatheCase& c = GetParam();
    SimOptions o;
    o.machine = Machine::Lathe;
    o.stockDiameter = 40;
    o.stockLength = 50;
    o.stockFace = 0;
    o.resolution = 0.1;
    SimResult r = simulate(c.program, o);
    EXPECT_TRUE(r.lathe);
    EXPECT_NEAR(r.removed, c.exact, 0.005 * c.exact) << c.name;
    EXPECT_NEAR(r.stockVolume, kPi * 400 * 50, 1e-6 * r.stockVolume);
    EXPECT_TRUE(r.findings.empty()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LatheVolume,
    ::testing::Values(
        // Facing 0.5 off the end, across the centre.
        LatheCase{"facing", std::string("TURRET/1\nCUTTER/0.8,0.4\n") + kHeader +
                                "RAPID\nGOTO/22,0,-0.1\nGOTO/-0.5,0,-0.1\nRAPID\nGOTO/-0.5,0,5\n",
                  kPi * 400 * 0.5},
        // Turning to 18 over 30, the nose's round left at the shoulder.
        LatheCase{"turning", std::string("TURRET/1\nCUTTER/0.8,0.4\n") + kHeader +
                                 "RAPID\nGOTO/18.4,0,2\nGOTO/18.4,0,-30\nGOTO/22,0,-30\n",
                  [] {
                      double v = kPi * (400 - 18 * 18) * 30;
                      const int n = 100000;
                      for (int k = 0; k < n; ++k) {
                          double u = 0.4 * (k + 0.5) / n, lo = 18.4 - std::sqrt(0.16 - u * u);
                          v += kPi * (400 - lo * lo) * 0.4 / n;
                      }
                      return v;
                  }()},
        // A thread from diameter 40 to its root at 38, from Z 2 over 20:
        // its passes turn the bar to the root from the face to Z -18.
        LatheCase{"thread", std::string("TURRET/1\nCUTTER/0.8,0.4\n") + kHeader +
                                "THRDSQ/RIGHT,OUT,START,2,1,LENGTH,20,DIAMTR,40,38,INCR,0.3,0.1,PITCH,1,REPEAT,2\n",
                  kPi * (400 - 19 * 19) * 18}),
    [](const ::testing::TestParamInfo<LatheCase>& i) { return std::string(i.param.name); });

struct FindingCase {
    const char* name;
    std::string program;
    std::string tools;  // a tools file
    std::string kind;
    size_t line;        // of the first finding of that kind
    size_t count;       // statements with that finding
};

void PrintTo(const FindingCase& c, std::ostream* os) { *os << c.name; }

class Findings : public ::testing::TestWithParam<FindingCase> {};

TEST_P(Findings, FoundWithTheirLine) {
    const FindingCase& c = GetParam();
    SimOptions o;
    o.box = box(0, -20, -40, 60, 20, 0);
    o.resolution = 0.1;
    std::string error;
    ASSERT_TRUE(parseToolAssemblies(c.tools, o.tools, error)) << error;
    SimResult r = simulate(c.program, o);
    ASSERT_FALSE(r.findings.empty()) << c.name;
    EXPECT_EQ(r.findings[0].kind, c.kind) << c.name;
    EXPECT_EQ(r.findings[0].line, c.line) << c.name;
    size_t n = 0;
    for (const SimFinding& f : r.findings) n += f.kind == c.kind;
    EXPECT_EQ(n, c.count) << c.name;
    EXPECT_TRUE(r.crashed());
}

// A slot 35 deep in levels of 5 with flutes of 20 and a shank of 10: the
// holder reaches the stock at the last level (line 25) and stays there until
// the tool leaves (line 28).
std::string deepSlot() {
    std::string s = std::string("LOADTL/1\nCUTTER/10\n") + kHeader + "RAPID\nGOTO/10,0,5\n";
    for (int z = -5; z >= -35; z -= 5)
        s += "GOTO/10,0," + std::to_string(z) + "\nGOTO/50,0," + std::to_string(z) + "\nGOTO/10,0," +
             std::to_string(z) + "\n";
    return s + "GOTO/10,0,5\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Findings,
    ::testing::Values(
        FindingCase{"rapid_into_stock",
                    std::string("LOADTL/1\nCUTTER/10\n") + kHeader +
                        "RAPID\nGOTO/-10,0,-2\nGOTO/-10,0,-2\nRAPID\nGOTO/20,0,-2\nGOTO/40,0,-2\n",
                    "", "rapid_cut", 9, 1},
        FindingCase{"holder_in_deep_pocket", deepSlot(), "T1 flute 20\nT1 shank 10 10\nT1 holder 30 40\n",
                    "holder_contact", 25, 4},
        // A shank of 12 in the slot of 10: it meets the walls once the tip
        // is below the flutes' 20 (line 19) and until the tool leaves.
        FindingCase{"shank_in_deep_pocket", deepSlot(), "T1 flute 20\nT1 shank 12 40\n", "shank_contact", 19, 10},
        FindingCase{"spindle_off", std::string("LOADTL/1\nCUTTER/10\n") + kHeader +
                                       "RAPID\nGOTO/-10,0,5\nGOTO/-10,0,-2\nSPINDL/OFF\nGOTO/20,0,-2\n",
                    "", "spindle_off_cut", 9, 1}),
    [](const ::testing::TestParamInfo<FindingCase>& i) { return std::string(i.param.name); });

// Per tool: a slot 3 deep across the 60 of the stock in one move of 80 at
// 500 per minute removes 1800 in 0.16 min; the plunge and the retract of 8
// each cut air for 0.016 min.
TEST(ToolUse, LargestRateWithItsLineAndAirCutTime) {
    SimOptions o;
    o.box = box(0, -20, -10, 60, 20, 0);
    o.resolution = 0.1;
    const SimResult r = simulate(std::string("LOADTL/1\nCUTTER/10\n") + kHeader +
                                     "RAPID\nGOTO/-10,0,5\nGOTO/-10,0,-3\nGOTO/70,0,-3\nGOTO/70,0,5\n",
                                 o);
    ASSERT_EQ(r.tools.size(), 1u);
    EXPECT_NEAR(r.tools[0].largestRate, 1800 / 0.16, 0.005 * 1800 / 0.16);
    EXPECT_EQ(r.tools[0].largestRateLine, 8u);
    EXPECT_NEAR(r.tools[0].airCutSeconds, 2 * 0.016 * 60, 1e-6);
}

// A part whose top lies 2 below the stock's, a slot cut 3 deep into it.
TEST(PartComparison, GougeWithItsDepthAndLine) {
    std::string dir = ::testing::TempDir() + "sim_part_XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    std::string path = dir + "/part.stl";
    {
        // A box [0,60] x [-20,20] x [-10,-2] as ASCII STL, outward normals.
        const double x[2] = {0, 60}, y[2] = {-20, 20}, z[2] = {-10, -2};
        auto v = [&](int i, int j, int k) { return Vec3{x[i], y[j], z[k]}; };
        std::string t = "solid part\n";
        auto tri = [&](Vec3 a, Vec3 b, Vec3 c) {
            t += "facet normal 0 0 0\nouter loop\n";
            for (Vec3 p : {a, b, c})
                t += "vertex " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\n";
            t += "endloop\nendfacet\n";
        };
        auto quad = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
            tri(a, b, c);
            tri(a, c, d);
        };
        quad(v(0, 0, 0), v(0, 1, 0), v(1, 1, 0), v(1, 0, 0));
        quad(v(0, 0, 1), v(1, 0, 1), v(1, 1, 1), v(0, 1, 1));
        quad(v(0, 0, 0), v(1, 0, 0), v(1, 0, 1), v(0, 0, 1));
        quad(v(0, 1, 0), v(0, 1, 1), v(1, 1, 1), v(1, 1, 0));
        quad(v(0, 0, 0), v(0, 0, 1), v(0, 1, 1), v(0, 1, 0));
        quad(v(1, 0, 0), v(1, 1, 0), v(1, 1, 1), v(1, 0, 1));
        t += "endsolid part\n";
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(t.c_str(), f);
        std::fclose(f);
    }
    TriangleMesh part;
    std::string error;
    ASSERT_TRUE(readStl(path, part, error)) << error;
    std::remove(path.c_str());
    rmdir(dir.c_str());
    EXPECT_NEAR(part.volume(), 60 * 40 * 8, 1e-6);

    SimOptions o;
    o.box = box(0, -20, -10, 60, 20, 0);
    o.resolution = 0.1;
    o.part = &part;
    o.tolerance = 0.05;
    SimResult r = simulate(std::string("LOADTL/1\nCUTTER/10\n") + kHeader +
                               "RAPID\nGOTO/-10,0,5\nGOTO/-10,0,-3\nGOTO/40,0,-3\nGOTO/40,0,5\n",
                           o);
    ASSERT_TRUE(r.partCompared);
    const SimFinding* gouge = nullptr;
    const SimFinding* left = nullptr;
    for (const SimFinding& f : r.findings) {
        if (f.kind == "gouge" && !gouge) gouge = &f;
        if (f.kind == "leftover") left = &f;
    }
    ASSERT_NE(gouge, nullptr);
    EXPECT_EQ(gouge->line, 8u);
    EXPECT_NEAR(gouge->depth, 1.0, 1e-3);
    EXPECT_NEAR(gouge->where.z, -3.0, 1e-3);
    EXPECT_NEAR(r.gougeDepth, 1.0, 1e-3);
    ASSERT_NE(left, nullptr);
    EXPECT_NEAR(left->depth, 2.0, 1e-3);
    EXPECT_TRUE(r.crashed());
}

// Rays are independent and each batch's sums are taken in a fixed order, so
// the result does not depend on the number of threads.
TEST(Parallel, SameResultWhateverTheThreadCount) {
    std::string program = std::string("LOADTL/1\nCUTTER/10,2\n") + kHeader + "RAPID\nGOTO/5,5,5\n";
    for (int k = 0; k < 40; ++k)
        program += "GOTO/" + std::to_string(5 + k) + "," + std::to_string(5 + (k * 7) % 30) + ",-" +
                   std::to_string(1 + k % 4) + "\n";
    SimOptions o;
    o.box = box(0, 0, -10, 50, 50, 0);
    o.resolution = 0.2;
    o.batch = 7;
    std::unique_ptr<Simulator> a, b;
    SimResult one, many;
    {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
        one = simulate(program, o, &a);
    }
    many = simulate(program, o, &b);
    EXPECT_EQ(one.removed, many.removed);
    EXPECT_EQ(one.finalVolume, many.finalVolume);
    for (int g = 0; g < 3; ++g)
        for (int i = 0; i < a->mill()->n1(g); ++i)
            for (int j = 0; j < a->mill()->n2(g); ++j) {
                const Ray& ra = a->mill()->ray(g, i, j);
                const Ray& rb = b->mill()->ray(g, i, j);
                ASSERT_EQ(ra.size(), rb.size());
                for (size_t q = 0; q < ra.size(); ++q) {
                    ASSERT_EQ(ra[q].lo, rb[q].lo);
                    ASSERT_EQ(ra[q].hi, rb[q].hi);
                }
            }
}

// Each piece of a swept cutter meets a ray where a dense sampling of the
// cutter's positions along the move says it does.
TEST(SweptSpans, AgreeWithSampledPositions) {
    struct Probe {
        Primitive p;
        Vec3 move;
        double slack = 1e-9;  // the primitive's own precision
    };
    Vec3 tilt{0.3, -0.2, 0.93};
    tilt = (1.0 / zeftran::apt::length(tilt)) * tilt;
    std::vector<Probe> probes;
    for (Vec3 move : {Vec3{7, 2, -1.5}, Vec3{0, 0, -6}, Vec3{3, 0, 0}, Vec3{0.5, 4, 3}}) {
        probes.push_back({sweptCylinder({1, 2, 3}, tilt, 2.5, 6, move), move});
        probes.push_back({sweptCylinder({1, 2, 3}, {0, 0, 1}, 2.5, 6, move), move});
        probes.push_back({sweptBall({1, 2, 3}, 2.0, move), move});
        probes.push_back({sweptBullNose({1, 2, 3}, 2, 1.0, 3.0, 1.0, 6, move), move});
        probes.push_back({sweptBullNose({1, 2, 3}, 0, -1.0, 3.0, 1.2, 6, move), move});
        probes.push_back({sweptTiltedBullNose({1, 2, 3}, tilt, 3.0, 1.2, 6, move, 1e-4), move, 1e-3});
        probes.push_back({sweptCone({1, 2, 3}, tilt, 2.0, 3.0, 6, move), move});
        probes.push_back({sweptCone({1, 2, 3}, {0, 0, 1}, 0.0, 2.85, 4, move), move});
        probes.push_back({sweptCone({1, 2, 3}, {-1, 0, 0}, 2.85, 2.15, 5, move), move});
    }
    int checked = 0;
    for (const Probe& pr : probes)
        for (int g = 0; g < 3; ++g)
            for (double u = -6; u <= 12; u += 0.61)
                for (double v = -6; v <= 12; v += 0.67) {
                    if (!((pr.p.grids >> g) & 1)) continue;
                    double c[3] = {0, 0, 0};
                    c[(g + 1) % 3] = u;
                    c[(g + 2) % 3] = v;
                    Vec3 o{c[0], c[1], c[2]};
                    Span exact = raySpan(pr.p, o, g);
                    Span sampled;
                    for (int k = 0; k <= 2000; ++k) {
                        Primitive at = pr.p;
                        at.base = pr.p.base + (k / 2000.0) * pr.move;
                        at.move = {0, 0, 0};
                        sampled.hull(raySpan(at, o, g));
                    }
                    ASSERT_EQ(exact.empty(), sampled.empty()) << &pr - &probes[0] << ": " << g << " " << u << " " << v;
                    if (exact.empty()) continue;
                    // Sampling finds less; by at most the scallop between samples.
                    EXPECT_LE(exact.lo, sampled.lo + pr.slack) << &pr - &probes[0] << ": " << g << " " << u << " " << v;
                    EXPECT_GE(exact.hi, sampled.hi - pr.slack);
                    EXPECT_NEAR(exact.lo, sampled.lo, 0.05);
                    EXPECT_NEAR(exact.hi, sampled.hi, 0.05);
                    ++checked;
                }
    EXPECT_GT(checked, 1000);
}

// The tilted bull nose against a ring of balls: the ring inscribed in the
// torus (balls spaced so that it departs by at most tol) meets a ray in less
// than the bull nose, and the ring grown by tol in more; both within tol.
TEST(SweptSpans, TiltedBullNoseBetweenRingsOfBalls) {
    const double R = 6.0, rc = 1.5, L = 14.0, tol = 0.01;  // tol: a tenth of a 0.1 mm resolution
    auto ring = [&](Vec3 tip, Vec3 axis, Vec3 move, double grow) {
        std::vector<Primitive> out;
        const double inner = R - rc;
        Vec3 centre = tip + rc * axis;
        out.push_back(sweptCylinder(centre - grow * axis, axis, R + grow, L - rc + 2 * grow, move));
        out.push_back(sweptCylinder(tip - grow * axis, axis, inner + grow, L + 2 * grow, move));
        int n = static_cast<int>(std::ceil(2 * kPi * std::sqrt(inner * (inner + rc) / (8 * rc * tol))));
        Vec3 e1 = zeftran::apt::cross(axis, std::fabs(axis.x) < 0.6 ? Vec3{1, 0, 0} : Vec3{0, 1, 0});
        e1 = (1.0 / zeftran::apt::length(e1)) * e1;
        Vec3 e2 = zeftran::apt::cross(axis, e1);
        for (int k = 0; k < n; ++k) {
            double th = 2 * kPi * k / n;
            out.push_back(sweptBall(centre + (inner * std::cos(th)) * e1 + (inner * std::sin(th)) * e2, rc + grow, move));
        }
        return out;
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    int checked = 0, corner = 0, grazing = 0;
    const Vec3 tip{1, 2, 3};
    for (Vec3 axis : {Vec3{0.3, -0.2, 0.93}, Vec3{0.64, 0.0, 0.77}, Vec3{-0.1, 0.6, -0.8}})
        for (Vec3 move : {Vec3{7, 2, -1.5}, Vec3{0, 0, 0}, Vec3{0, 0, -6}, Vec3{0.8, -0.3, 0.05}}) {
            axis = (1.0 / zeftran::apt::length(axis)) * axis;
            if (move.z == -6) move = -6.0 * axis;  // a plunge along the axis
            Primitive exact = sweptTiltedBullNose(tip, axis, R, rc, L, move, tol / 10);
            std::vector<Primitive> in = ring(tip, axis, move, 0.0), out = ring(tip, axis, move, tol);
            for (int n = 0; n < 1500; ++n) {
                int g = n % 3;
                // Rays about the tool's lower end, where the corner is.
                Vec3 c = tip + 2.0 * axis + 0.5 * move + Vec3{9 * uni(rng), 9 * uni(rng), 9 * uni(rng)};
                double oc[3] = {c.x, c.y, c.z};
                oc[g] = 0;
                Vec3 o{oc[0], oc[1], oc[2]};
                Span e = raySpan(exact, o, g), lo, hi;
                for (const Primitive& p : in) lo.hull(raySpan(p, o, g));
                for (const Primitive& p : out) hi.hull(raySpan(p, o, g));
                ASSERT_TRUE(e.empty() || !hi.empty()) << n;
                if (lo.empty()) continue;
                ASSERT_FALSE(e.empty()) << n;
                EXPECT_LE(e.lo, lo.lo + 1e-3) << n;
                EXPECT_GE(e.hi, lo.hi - 1e-3) << n;
                EXPECT_GE(e.lo, hi.lo - 1e-3) << n;
                EXPECT_LE(e.hi, hi.hi + 1e-3) << n;
                const double apart = std::max(std::fabs(e.lo - lo.lo), std::fabs(e.hi - lo.hi));
                if (apart > 1e-4) ++corner;
                if (apart > tol + 1e-3) ++grazing;
                ++checked;
            }
        }
    EXPECT_GT(checked, 5000);
    EXPECT_GT(corner, 500);  // ends on the corner, where the ring and the torus part
    // Along the ray more than tol apart only where it grazes the surface.
    EXPECT_LT(grazing, checked / 20);
}

// The program: exit statuses, the JSON against its schema, the outputs.
struct ProgramRun {
    int status = -1;
    std::string out;
};

ProgramRun runSimExe(const zeftran::test::TempDir& dir, const std::string& args) {
    std::string o = dir.file("out.txt");
    std::string cmd = "XDG_CONFIG_HOME='" + dir.path.string() + "' QT_QPA_PLATFORM=offscreen '" + ZEFTRAN_SIM_EXE +
                      "' " + args + " >'" + o + "' 2>/dev/null";
    int status = std::system(cmd.c_str());
    ProgramRun r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = zeftran::test::readFile(o);
    return r;
}

TEST(SimProgram, ExitStatusJsonAndOutputs) {
    zeftran::test::TempDir dir;
    const std::string clean = dir.file("slot.apt"), crash = dir.file("crash.apt");
    zeftran::test::writeFile(clean, std::string("LOADTL/1\nCUTTER/10,2\n") + kHeader +
                                        "RAPID\nGOTO/20,0,10\nGOTO/20,0,-3\nGOTO/40,0,-3\nGOTO/40,0,10\nEND\n");
    zeftran::test::writeFile(crash, std::string("LOADTL/1\nCUTTER/10\n") + kHeader +
                                        "RAPID\nGOTO/-10,0,-2\nRAPID\nGOTO/20,0,-2\nEND\n");
    const std::string stock = " --stock 0,-20,-10,60,20,0 --resolution 0.2 -q";

    ProgramRun ok = runSimExe(dir, clean + stock + " --check");
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_NE(ok.out.find("Stock: box given by --stock"), std::string::npos) << ok.out;
    ProgramRun bad = runSimExe(dir, crash + stock + " --check");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("line 8: rapid_cut: GOTO/20,0,-2"), std::string::npos) << bad.out;
    EXPECT_EQ(runSimExe(dir, crash + stock).status, 0);  // without --check: reported, status 0

    std::ifstream sf(std::string(ZEFTRAN_SOURCE_DIR) + "/docs/zeftran-sim.schema.json");
    const nlohmann::json schema = nlohmann::json::parse(sf);
    for (const std::string& f : {clean, crash}) {
        ProgramRun j = runSimExe(dir, f + stock + " --json");
        ASSERT_EQ(j.status, 0);
        nlohmann::json v = nlohmann::json::parse(j.out);
        std::vector<std::string> errors;
        zeftran::test::validateJson(v, schema, schema, "$", errors);
        EXPECT_TRUE(errors.empty()) << errors.front() << "\n" << j.out;
        EXPECT_EQ(v["schema"], kSimSchema);
    }
    nlohmann::json v = nlohmann::json::parse(runSimExe(dir, crash + stock + " --json").out);
    ASSERT_EQ(v["findings"].size(), 1u);
    EXPECT_EQ(v["findings"][0]["kind"], "rapid_cut");
    EXPECT_EQ(v["findings"][0]["line"], 8);
    EXPECT_EQ(v["findings"][0]["statement"], "GOTO/20,0,-2");
    EXPECT_GT(v["removed_volume"]["per_tool"][0]["volume"].get<double>(), 0.0);

    // The STL is closed and manifold: admesh finds nothing to fix.
    const std::string stl = dir.file("result.stl"), png = dir.file("result.png");
    ASSERT_EQ(runSimExe(dir, clean + stock + " -o " + stl + " --png " + png).status, 0);
    EXPECT_EQ(zeftran::test::readFile(png).substr(1, 3), "PNG");
    if (std::system("command -v admesh >/dev/null 2>&1") == 0) {
        std::string report = dir.file("admesh.txt");
        ASSERT_EQ(std::system(("admesh '" + stl + "' >'" + report + "' 2>&1").c_str()), 0);
        std::string a = zeftran::test::readFile(report);
        for (const char* line : {"Edges fixed           :     0", "Facets removed        :     0",
                                 "Facets added          :     0", "Backwards edges       :     0",
                                 "Degenerate facets     :     0", "Number of parts       :     1"})
            EXPECT_NE(a.find(line), std::string::npos) << line << "\n" << a;
    }
    // Arguments it cannot use.
    for (const std::string& args : {std::string(" --stock 1,2,3"), std::string(" --resolution 0"),
                                    std::string(" --bogus"), std::string(" --stock 0,0,0,1,1,1 --stock-stl x.stl"),
                                    std::string(" --stock 0,0,-10,60,40,0 --resolution 1e-5")})  // too many rays
        EXPECT_EQ(runSimExe(dir, clean + args).status, 2) << args;
}

// An INC file is simulated as the APT text zeftran writes for it.
TEST(SimProgram, IncInputAsItsApt) {
    zeftran::test::TempDir dir;
    const std::string ex = std::string(ZEFTRAN_SOURCE_DIR) + "/examples/pocket";
    nlohmann::json inc = nlohmann::json::parse(runSimExe(dir, ex + ".inc --json -q").out);
    nlohmann::json apt = nlohmann::json::parse(runSimExe(dir, ex + ".apt --json -q").out);
    EXPECT_GT(inc["removed_volume"]["total"].get<double>(), 0.0);
    EXPECT_EQ(inc["removed_volume"], apt["removed_volume"]);
    EXPECT_EQ(inc["stock"]["min"], apt["stock"]["min"]);
}

// Findings that need an option or a missing statement.
TEST(Findings, NoFeedAndBelowFloor) {
    SimOptions o;
    o.box = box(0, -20, -10, 60, 20, 0);
    o.resolution = 0.2;
    o.floor = -2.5;
    SimResult r = simulate("LOADTL/1\nCUTTER/10\nSPINDL/RPM,1000,CLW\nRAPID\nGOTO/-10,0,5\nGOTO/-10,0,-2\n"
                           "GOTO/20,0,-2\nFEDRAT/MMPM,100\nGOTO/20,0,-3\nGOTO/30,0,-3\n",
                           o);
    std::vector<std::pair<std::string, size_t>> got;
    for (const SimFinding& f : r.findings) got.emplace_back(f.kind, f.line);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, size_t>>{
                       {"no_feed_cut", 7}, {"below_floor", 9}, {"below_floor", 10}}));
    EXPECT_TRUE(r.crashed());  // cutting with no feed
}

TEST(Tools, AssemblyFileAndCutterForms) {
    struct Case {
        const char* text;
        bool ok;
        const char* error;
    };
    for (const Case& c : {Case{"# holders\nT1 flute 25\nT1 shank 10 40\nT1 holder 32 50 20\n\nT12 holder 50 40  # top\n", true, ""},
                          Case{"1 flute 25\n", false, "line 1: a line starts with T<number>, not 1"},
                          Case{"T1 flute\n", false, "line 1: flute takes a length"},
                          Case{"T1 shank 10\n", false, "line 1: shank takes a diameter and a length"},
                          Case{"T1\n\nT2 holder -5 4\n", false, "line 1: flute, shank or holder after T1"},
                          Case{"T2 holder 5 -4\n", false, "line 1: not a positive number: -4"},
                          Case{"T2 arbor 5 4\n", false, "line 1: flute, shank or holder, not arbor"}}) {
        ToolAssemblies a;
        std::string error;
        EXPECT_EQ(parseToolAssemblies(c.text, a, error), c.ok) << c.text;
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << c.text;
        if (c.ok) {
            ASSERT_EQ(a.pieces[1].size(), 2u);
            EXPECT_EQ(a.pieces[1][1].upperDiameter, 50.0);
            EXPECT_TRUE(a.pieces[1][1].holder);
            EXPECT_FALSE(a.pieces[1][0].holder);
            EXPECT_EQ(a.flutes[1], 25.0);
            EXPECT_EQ(a.pieces[12][0].length, 40.0);
        }
    }
    // The seven-value CUTTER gives the flute length; LOADTL LENGTH the gauge.
    CutterShape seven = cutterShape(10, 1, "CUTTER/10,1,4,1,0,0,22", 90, nullptr, 0);
    EXPECT_EQ(seven.fluteLength, 22.0);
    ASSERT_EQ(seven.pieces.size(), 2u);
    EXPECT_EQ(seven.pieces[0].length, 90.0 - 22.0);  // shank up to the gauge length
    // Tapers without a corner are swept; with one they are left out, and said so.
    CutterShape tapered = cutterShape(10, 0, "CUTTER/10,0,4,0,30,5,22", 90, nullptr, 0);
    EXPECT_EQ(tapered.diameter, 8.0);
    EXPECT_NEAR(tapered.pointHeight, 4 * std::tan(30 * kPi / 180), 1e-12);
    EXPECT_NEAR(tapered.taper, std::tan(5 * kPi / 180), 1e-12);
    EXPECT_TRUE(tapered.note.empty());
    CutterShape cornered = cutterShape(10, 1, "CUTTER/10,1,4,1,0,5,22", 90, nullptr, 0);
    EXPECT_EQ(cornered.taper, 0.0);
    EXPECT_EQ(cornered.note, "taper not simulated");
    CutterShape plain = cutterShape(6, 3, "CUTTER/6,3", zeftran::apt::kNaN, nullptr, 0);
    EXPECT_EQ(plain.fluteLength, 18.0);
    EXPECT_EQ(plain.pieces[0].length, 30.0 - 18.0);
}
