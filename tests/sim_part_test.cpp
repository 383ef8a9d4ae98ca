// The simulation against a design part: the true signed distance, the
// deviation on the result's surface and its PLY and JSON forms, the lathe's
// comparison, and drilling and boring cycles measured by their volumes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numbers>
#include <string>

#include <QColor>
#include <QImage>
#include <tbb/global_control.h>

#include "JsonSchema.h"
#include "SimRun.h"
#include "Subprocess.h"
#include "sim/SimFormat.h"
#include "sim/Simulation.h"

using namespace zeftran::sim;

namespace {

constexpr double kPi = std::numbers::pi;
const char* kHeader = "SPINDL/RPM,1000,CLW\nFEDRAT/MMPM,500\n";

using zeftran::test::box;
using zeftran::test::simulate;

TriangleMesh meshOf(std::vector<std::array<Vec3, 3>> triangles) {
    TriangleMesh m;
    m.triangles = std::move(triangles);
    for (const auto& t : m.triangles)
        for (const Vec3& v : t) m.box.add(v);
    return m;
}

// A prism: the polygon `yz` (convex pieces given as triangles over its
// points) in the Y-Z plane, from x0 to x1.
TriangleMesh prism(const std::vector<std::pair<double, double>>& yz, const std::vector<std::array<int, 3>>& caps,
                   double x0, double x1) {
    std::vector<std::array<Vec3, 3>> t;
    auto at = [&](size_t k, double x) { return Vec3{x, yz[k].first, yz[k].second}; };
    for (size_t k = 0; k < yz.size(); ++k) {
        const size_t n = (k + 1) % yz.size();
        t.push_back({at(k, x0), at(n, x0), at(n, x1)});
        t.push_back({at(k, x0), at(n, x1), at(k, x1)});
    }
    for (const auto& c : caps) {
        t.push_back({at(static_cast<size_t>(c[0]), x0), at(static_cast<size_t>(c[2]), x0), at(static_cast<size_t>(c[1]), x0)});
        t.push_back({at(static_cast<size_t>(c[0]), x1), at(static_cast<size_t>(c[1]), x1), at(static_cast<size_t>(c[2]), x1)});
    }
    return meshOf(std::move(t));
}

TriangleMesh cube(double x0, double y0, double z0, double x1, double y1, double z1) {
    return prism({{y0, z0}, {y1, z0}, {y1, z1}, {y0, z1}}, {{0, 1, 2}, {0, 2, 3}}, x0, x1);
}

// A turned part: the profile (radius, z) from the axis round to the axis,
// revolved about Z in `segments` steps, the first at angle 0.
TriangleMesh revolved(const std::vector<std::pair<double, double>>& profile, int segments) {
    std::vector<std::array<Vec3, 3>> t;
    auto at = [&](size_t k, int a) {
        const double th = 2 * kPi * a / segments;
        return Vec3{profile[k].first * std::cos(th), profile[k].first * std::sin(th), profile[k].second};
    };
    for (size_t k = 0; k + 1 < profile.size(); ++k)
        for (int a = 0; a < segments; ++a) {
            const Vec3 p = at(k, a), q = at(k, a + 1), r = at(k + 1, a + 1), s = at(k + 1, a);
            if (profile[k].first > 0) t.push_back({p, q, r});
            if (profile[k + 1].first > 0) t.push_back({p, r, s});
        }
    return meshOf(std::move(t));
}

void writeStl(const std::string& path, const TriangleMesh& m) {
    std::string bytes(80, '\0');
    const auto n = static_cast<uint32_t>(m.triangles.size());
    bytes.append(reinterpret_cast<const char*>(&n), 4);
    for (const auto& t : m.triangles) {
        float rec[12] = {};
        for (int v = 0; v < 3; ++v) {
            rec[3 + 3 * v] = static_cast<float>(t[static_cast<size_t>(v)].x);
            rec[4 + 3 * v] = static_cast<float>(t[static_cast<size_t>(v)].y);
            rec[5 + 3 * v] = static_cast<float>(t[static_cast<size_t>(v)].z);
        }
        bytes.append(reinterpret_cast<const char*>(rec), 48);
        bytes.append(2, '\0');
    }
    zeftran::test::writeFile(path, bytes);
}

}  // namespace

// The nearest point of the part, not the nearest along an axis: beyond an
// edge or a corner and over a slope the two differ.
TEST(PartDistance, TrueSignedDistance) {
    const TriangleMesh block = cube(0, 0, 0, 10, 10, 10);
    // The solid under the plane z = x over [0,10] x [0,10].
    const TriangleMesh slope = meshOf([] {
        std::vector<std::array<Vec3, 3>> t;
        const Vec3 a{0, 0, 0}, b{10, 0, 0}, c{10, 0, 10}, d{0, 10, 0}, e{10, 10, 0}, f{10, 10, 10};
        for (auto q : {std::array{a, b, e, d}, std::array{b, c, f, e}, std::array{a, d, f, c}}) {
            t.push_back({q[0], q[1], q[2]});
            t.push_back({q[0], q[2], q[3]});
        }
        t.push_back({a, c, b});
        t.push_back({d, e, f});
        return t;
    }());
    struct Case {
        const char* name;
        const TriangleMesh* part;
        Vec3 p;
        double expected;
    };
    for (const Case& c : {Case{"centre", &block, {5, 5, 5}, -5.0}, Case{"under a face", &block, {5, 5, 9.5}, -0.5},
                          Case{"above a face", &block, {5, 5, 12}, 2.0}, Case{"beyond an edge", &block, {12, 13, 5}, std::sqrt(13.0)},
                          Case{"beyond a corner", &block, {-1, -2, 12}, 3.0}, Case{"on a face", &block, {10, 4, 4}, 0.0},
                          Case{"over a slope", &slope, {2, 5, 6}, 4 / std::sqrt(2.0)},
                          Case{"under a slope", &slope, {8, 5, 3}, -std::min(5 / std::sqrt(2.0), 2.0)}}) {
        PartDistance d(*c.part, 1.0);
        EXPECT_NEAR(d(c.p), c.expected, 1e-9) << c.name;
    }
}

// A channel through the stock, cut 0.2 deeper than the part's: -0.2 on its
// floor, 0 within the resolution on every face the cutter left alone.
TEST(SurfaceDeviation, SlotTooDeepByItsDepthElsewhereNothing) {
    // The part: the stock [0,60] x [-20,20] x [-10,0] less a channel |y| <= 5
    // down to z = -2.8 along X.
    const TriangleMesh part = prism({{-20, -10}, {20, -10}, {20, 0}, {5, 0}, {5, -2.8}, {-5, -2.8}, {-5, 0}, {-20, 0}},
                                    {{0, 1, 4}, {0, 4, 5}, {1, 2, 3}, {1, 3, 4}, {0, 5, 6}, {0, 6, 7}}, 0, 60);
    SimOptions o;
    o.box = box(0, -20, -10, 60, 20, 0);
    o.resolution = 0.1;
    o.part = &part;
    o.keepSurface = true;
    const std::string program = std::string("LOADTL/1\nCUTTER/10\n") + kHeader +
                                "RAPID\nGOTO/-10,0,5\nGOTO/-10,0,-3\nGOTO/70,0,-3\nGOTO/70,0,5\n";
    std::unique_ptr<Simulator> sim;
    SimResult r = simulate(program, o, &sim);
    ASSERT_TRUE(r.deviationMeasured);
    const SurfaceMesh* mesh = sim->surface();
    ASSERT_NE(mesh, nullptr);
    const std::vector<float>& dev = sim->deviation();
    ASSERT_EQ(dev.size(), mesh->vertices());
    size_t floor = 0, faces = 0;
    for (size_t v = 0; v < dev.size(); ++v) {
        const Vec3 p = mesh->vertex(v);
        if (std::fabs(p.y) < 4.8 && p.z < -2.9 && p.z > -3.1 && p.x > 0.2 && p.x < 59.8) {
            EXPECT_NEAR(dev[v], -0.2, 0.01) << p.x << " " << p.y << " " << p.z;
            ++floor;
        } else if (!(std::fabs(p.y) < 5.2 && p.z < -2.7 && p.z > -3.1)) {
            EXPECT_NEAR(dev[v], 0.0, o.resolution) << p.x << " " << p.y << " " << p.z;
            ++faces;
        }
    }
    EXPECT_GT(floor, 1000u);
    EXPECT_GT(faces, 10000u);
    // By area: the floor (60 x 10) and the walls' lowest 0.15 gouged, of a
    // surface of 7100.
    EXPECT_NEAR(r.deviation.largestGouge, 0.2, 0.01);
    EXPECT_NEAR(r.deviation.largestLeftover, 0.0, o.resolution);
    EXPECT_NEAR(r.deviation.area, 7100, 0.01 * 7100);
    EXPECT_NEAR(r.deviation.gougeShare, 618.0 / 7100, 0.005);
    EXPECT_NEAR(r.deviation.withinShare + r.deviation.gougeShare + r.deviation.leftoverShare, 1.0, 1e-9);
    // The gouge finding: the pass at its line, 0.2 deep, on the floor.
    const SimFinding* gouge = nullptr;
    for (const SimFinding& f : r.findings)
        if (f.kind == "gouge") gouge = &f;
    ASSERT_NE(gouge, nullptr);
    EXPECT_EQ(gouge->line, 8u);
    EXPECT_NEAR(gouge->depth, 0.2, 1e-3);
    EXPECT_NEAR(gouge->where.z, -3.0, 1e-3);
    // The same on one thread.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
    std::unique_ptr<Simulator> one;
    SimResult single = simulate(program, o, &one);
    EXPECT_EQ(single.deviation.largestGouge, r.deviation.largestGouge);
    EXPECT_EQ(single.deviation.gougeShare, r.deviation.gougeShare);
    EXPECT_EQ(one->deviation(), sim->deviation());
}

// A part file with a triangle of coordinates that are not numbers and a
// stray triangle far away: the one is left out, the other opens the mesh
// and widens its box, and the gouge is found as with the clean part.
TEST(SurfaceDeviation, StrayAndBrokenTrianglesInThePartFile) {
    TriangleMesh part = prism({{-20, -10}, {20, -10}, {20, 0}, {5, 0}, {5, -2.8}, {-5, -2.8}, {-5, 0}, {-20, 0}},
                              {{0, 1, 4}, {0, 4, 5}, {1, 2, 3}, {1, 3, 4}, {0, 5, 6}, {0, 6, 7}}, 0, 60);
    const std::string program = std::string("LOADTL/1\nCUTTER/10\n") + kHeader +
                                "RAPID\nGOTO/-10,0,5\nGOTO/-10,0,-3\nGOTO/70,0,-3\nGOTO/70,0,5\n";
    zeftran::test::TempDir dir;
    const std::string clean = dir.file("clean.stl"), broken = dir.file("broken.stl");
    writeStl(clean, part);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    part.triangles.push_back({Vec3{1e30, 0, 0}, Vec3{1e30, 1, 0}, Vec3{1e30, 0, 1}});
    part.triangles.push_back({Vec3{nan, 0, 0}, Vec3{1, 1, 0}, Vec3{1, 0, 1}});
    writeStl(broken, part);
    TriangleMesh a, b;
    std::string error;
    ASSERT_TRUE(readStl(clean, a, error)) << error;
    ASSERT_TRUE(readStl(broken, b, error)) << error;
    EXPECT_EQ(a.leftOut, 0u);
    EXPECT_EQ(a.openEdges, 0u);
    EXPECT_EQ(b.leftOut, 1u);
    EXPECT_EQ(b.openEdges, 3u);
    SimOptions o;
    o.box = box(0, -20, -10, 60, 20, 0);
    o.resolution = 0.5;
    auto gougeOf = [&](const TriangleMesh& m) {
        o.part = &m;
        double depth = 0.0;
        for (const SimFinding& f : simulate(program, o).findings)
            if (f.kind == "gouge") depth = f.depth;
        return depth;
    };
    const double expected = gougeOf(a);
    EXPECT_NEAR(expected, 0.2, 1e-3);
    EXPECT_NEAR(gougeOf(b), expected, 1e-6);
}

struct HoleCase {
    const char* name;
    bool lathe;
    std::string cutter, cycle;
    double exact;
};

void PrintTo(const HoleCase& c, std::ostream* os) { *os << c.name; }

class HoleVolume : public ::testing::TestWithParam<HoleCase> {};

// One hole at the origin from a face at Z 0, on a lathe bar of 40 by 50 or in
// a milling box around it.
TEST_P(HoleVolume, WithinHalfAPercentOfTheExactVolume) {
    const HoleCase& c = GetParam();
    SimOptions o;
    o.resolution = 0.1;
    if (c.lathe) {
        o.machine = Machine::Lathe;
        o.stockDiameter = 40;
        o.stockLength = 50;
        o.stockFace = 0;
    } else {
        o.box = box(-20, -20, -30, 20, 20, 0);
    }
    const std::string program = std::string(c.lathe ? "TURRET/1\n" : "LOADTL/1\n") + c.cutter + "\n" + kHeader +
                                "RAPID\nGOTO/0,0,10\n" + c.cycle + "\nGOTO/0,0,0\nCYCLE/OFF\nRAPID\nGOTO/0,0,10\n";
    SimResult r = simulate(program, o);
    EXPECT_EQ(r.lathe, c.lathe);
    EXPECT_NEAR(r.removed, c.exact, 0.005 * c.exact) << c.name;
    EXPECT_TRUE(r.findings.empty()) << c.name << ": " << r.findings[0].kind << " line " << r.findings[0].line;
    EXPECT_TRUE(r.notes.empty()) << r.notes[0];
}

// The drill's 118° point: a cone of R / tan 59° under the cylinder.
double drilled(double R, double depth) {
    const double h = R / std::tan(59.0 * kPi / 180.0);
    return kPi * R * R * (depth - h) + kPi * R * R * h / 3;
}

// A bull nose's bore: the cylinder above the corner and, over the corner's
// height, discs of radius R - r + sqrt(r² - (r - u)²).
double boredBullNose(double R, double r, double depth) {
    double v = kPi * R * R * (depth - r);
    const int n = 100000;
    for (int k = 0; k < n; ++k) {
        const double u = r * (k + 0.5) / n, w = R - r + std::sqrt(r * r - (r - u) * (r - u));
        v += kPi * w * w * r / n;
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HoleVolume,
    ::testing::Values(
        HoleCase{"lathe_drill", true, "CUTTER/8", "CYCLE/DRILL,FEDTO,-20,MMPM,100,RAPTO,2", drilled(4, 20)},
        HoleCase{"lathe_deep_pecks", true, "CUTTER/8", "CYCLE/DEEP,FEDTO,-20,INCR,4,MMPM,100,RAPTO,2", drilled(4, 20)},
        HoleCase{"lathe_chip_breaking", true, "CUTTER/6", "CYCLE/BRKCHP,FEDTO,-15,INCR,3,MMPM,100,RAPTO,2",
                 drilled(3, 15)},
        HoleCase{"lathe_bore_flat", true, "CUTTER/10", "CYCLE/BORE,FEDTO,-15,MMPM,100,RAPTO,2", kPi * 25 * 15},
        HoleCase{"lathe_bore_bull_nose", true, "CUTTER/10,2", "CYCLE/BKBORE,FEDTO,-15,MMPM,100,RAPTO,2",
                 boredBullNose(5, 2, 15)},
        HoleCase{"lathe_ream", true, "CUTTER/6", "CYCLE/REAM,FEDTO,-10,MMPM,100,RAPTO,2", kPi * 9 * 10},
        HoleCase{"mill_bore_flat", false, "CUTTER/10", "CYCLE/BORE,FEDTO,-12,MMPM,100,RAPTO,2", kPi * 25 * 12},
        HoleCase{"mill_bore_ball", false, "CUTTER/10,5", "CYCLE/BORE,FEDTO,-12,MMPM,100,RAPTO,2",
                 kPi * 25 * 7 + 2.0 / 3.0 * kPi * 125},
        HoleCase{"mill_ream", false, "CUTTER/6", "CYCLE/REAM,FEDTO,-10,MMPM,100,RAPTO,2", kPi * 9 * 10},
        HoleCase{"mill_drill", false, "CUTTER/8", "CYCLE/DRILL,FEDTO,-20,MMPM,100,RAPTO,2", drilled(4, 20)}),
    [](const ::testing::TestParamInfo<HoleCase>& i) { return std::string(i.param.name); });

// A turned part of radius 19 down to a shoulder at Z -30, radius 20 beyond:
// a pass 0.2 too deep between Z -10 and -20 is a gouge at its line, and so
// is a hole the part does not have, drilled 10 deep from the face (its tip
// found from the axis); the nose's round in the shoulder's corner is left
// over.
TEST(LatheComparison, GougesAtTheirLinesAndTheCornerLeftOver) {
    const TriangleMesh part = revolved({{0, 0}, {19, 0}, {19, -30}, {20, -30}, {20, -50}, {0, -50}}, 720);
    SimOptions o;
    o.machine = Machine::Lathe;
    o.stockDiameter = 40;
    o.stockLength = 50;
    o.stockFace = 0;
    o.resolution = 0.1;
    o.part = &part;
    // Turning on lines 6 to 12, the hole on line 21.
    SimResult r = simulate(std::string("TURRET/1\nCUTTER/0.8,0.4\n") + kHeader +
                               "RAPID\nGOTO/19.4,0,2\nGOTO/19.4,0,-10\nGOTO/19.2,0,-10\nGOTO/19.2,0,-20\n"
                               "GOTO/19.4,0,-20\nGOTO/19.4,0,-29.6\nGOTO/22,0,-29.6\nRAPID\nGOTO/22,0,10\n"
                               "TURRET/2\nCUTTER/8\nSPINDL/RPM,1000,CLW\nRAPID\nGOTO/0,0,10\n"
                               "CYCLE/DRILL,FEDTO,-10,MMPM,100,RAPTO,2\nGOTO/0,0,0\nCYCLE/OFF\n",
                           o);
    ASSERT_TRUE(r.partCompared);
    std::map<size_t, const SimFinding*> gouges;
    const SimFinding* left = nullptr;
    for (const SimFinding& f : r.findings) {
        if (f.kind == "gouge") gouges[f.line] = &f;
        if (f.kind == "leftover") left = &f;
    }
    ASSERT_EQ(gouges.count(9), 1u) << formatSimulation(r, "turned");
    EXPECT_NEAR(gouges[9]->depth, 0.2, 0.01);
    EXPECT_NEAR(gouges[9]->where.x, 18.8, 0.01);
    EXPECT_GE(gouges[9]->where.z, -20.0);
    EXPECT_LE(gouges[9]->where.z, -10.0);
    ASSERT_EQ(gouges.count(21), 1u);
    EXPECT_NEAR(gouges[21]->depth, 10.0, 0.1);
    EXPECT_LT(gouges[21]->where.x, 0.2);
    for (const auto& [line, f] : gouges) EXPECT_TRUE(line == 8 || line == 9 || line == 21) << line;  // the plunge at Z -10 too
    EXPECT_NEAR(r.gougeDepth, gouges[21]->depth, 1e-12);
    ASSERT_NE(left, nullptr);
    // The round's deepest point, at 45°, lies between the surface points:
    // found within the resolution, never beyond it.
    const double round = 0.4 * (std::sqrt(2.0) - 1);
    EXPECT_LE(left->depth, round + 1e-3);
    EXPECT_GE(left->depth, round - o.resolution);
    EXPECT_NEAR(left->where.z, -29.9, 0.15);
    EXPECT_EQ(left->line, 11u);  // the pass down to the shoulder, whose nose leaves the round
    // Over the revolved surface: the same gouge, and the corner's leftover.
    ASSERT_TRUE(r.deviationMeasured);
    EXPECT_NEAR(r.deviation.largestGouge, 10.0, 0.15);
    EXPECT_LE(r.deviation.largestLeftover, round + 1e-3);
    EXPECT_GE(r.deviation.largestLeftover, round - o.resolution);
}

// The program's outputs with a part: the PLY surface closed and manifold with
// a deviation per vertex, the JSON summary against the schema, the picture.
TEST(SimProgram, PlyJsonAndPictureWithAPart) {
    zeftran::test::TempDir dir;
    const std::string program = dir.file("slot.apt"), part = dir.file("part.stl");
    zeftran::test::writeFile(program, std::string("LOADTL/1\nCUTTER/10\n") + kHeader +
                                          "RAPID\nGOTO/-10,0,5\nGOTO/-10,0,-3\nGOTO/40,0,-3\nGOTO/40,0,5\nEND\n");
    writeStl(part, cube(0, -20, -10, 60, 20, -2));
    const std::string ply = dir.file("result.ply"), png = dir.file("result.png"), out = dir.file("out.json");
    auto run = [&](const std::string& args) {
        const std::string cmd = "QT_QPA_PLATFORM=offscreen '" + std::string(ZEFTRAN_SIM_EXE) + "' '" + program +
                                "' --stock 0,-20,-10,60,20,0 --resolution 0.2 -q " + args + " >'" + out + "' 2>/dev/null";
        return std::system(cmd.c_str());
    };
    ASSERT_EQ(run("--part '" + part + "' --json -o '" + ply + "' --png '" + png + "'"), 0);
    // The picture in the deviation's colours: the slot's floor a gouge (deep
    // red, beyond the finding's rings), the top a leftover (deep blue), the
    // sides within the tolerance (green).
    QImage picture;
    ASSERT_TRUE(picture.load(QString::fromStdString(png)));
    size_t red = 0, blue = 0, green = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            red += c.red() > 60 && c.green() < 20 && c.blue() < 20;
            blue += c.blue() > 60 && c.red() < 20 && c.green() < 0.3 * c.blue();
            green += c.green() > 60 && c.green() > 2 * c.red() && c.green() > 2 * c.blue();
        }
    EXPECT_GT(red, 20000u);
    EXPECT_GT(blue, 100000u);
    EXPECT_GT(green, 20000u);

    const nlohmann::json v = nlohmann::json::parse(zeftran::test::readFile(out));
    std::ifstream sf(std::string(ZEFTRAN_SOURCE_DIR) + "/docs/zeftran-sim.schema.json");
    const nlohmann::json schema = nlohmann::json::parse(sf);
    std::vector<std::string> errors;
    zeftran::test::validateJson(v, schema, schema, "$", errors);
    EXPECT_TRUE(errors.empty()) << errors.front();
    const nlohmann::json& d = v["part"]["deviation"];
    ASSERT_TRUE(d.is_object());
    EXPECT_NEAR(d["largest_gouge"].get<double>(), 1.0, 0.02);
    EXPECT_NEAR(d["largest_leftover"].get<double>(), 2.0, 0.02);
    EXPECT_NEAR(d["largest_gouge_at"][2].get<double>(), -3.0, 0.02);

    // The PLY file: its header, then vertices with x, y, z and the deviation,
    // then triangles; every edge in two triangles, once each way.
    const std::string bytes = zeftran::test::readFile(ply);
    const size_t end = bytes.find("end_header\n");
    ASSERT_NE(end, std::string::npos);
    const std::string header = bytes.substr(0, end);
    EXPECT_EQ(header.rfind("ply\nformat binary_little_endian 1.0\n", 0), 0u) << header;
    EXPECT_NE(header.find("property float z\nproperty float deviation\nelement face "), std::string::npos) << header;
    const size_t nv = std::stoul(header.substr(header.find("element vertex ") + 15));
    const size_t nf = std::stoul(header.substr(header.find("element face ") + 13));
    EXPECT_EQ(nv, d["points"].get<size_t>());
    ASSERT_EQ(bytes.size(), end + 11 + nv * 16 + nf * 13);
    const char* p = bytes.data() + end + 11;
    std::vector<float> vert(nv * 4);
    std::memcpy(vert.data(), p, nv * 16);
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    double volume = 0.0, deepest = 0.0;
    for (size_t f = 0; f < nf; ++f) {
        const char* q = p + nv * 16 + f * 13;
        ASSERT_EQ(q[0], 3);
        uint32_t idx[3];
        std::memcpy(idx, q + 1, 12);
        Vec3 c[3];
        for (int k = 0; k < 3; ++k) {
            ASSERT_LT(idx[k], nv);
            c[k] = {vert[4 * idx[k]], vert[4 * idx[k] + 1], vert[4 * idx[k] + 2]};
            ++edges[{idx[k], idx[(k + 1) % 3]}];
        }
        volume += zeftran::apt::dot(c[0], zeftran::apt::cross(c[1], c[2])) / 6.0;
    }
    // Each vertex with its own value: -1 on the slot's floor, +2 on the top.
    size_t floor = 0, top = 0;
    for (size_t k = 0; k < nv; ++k) {
        const float x = vert[4 * k], y = vert[4 * k + 1], z = vert[4 * k + 2], d = vert[4 * k + 3];
        deepest = std::min<double>(deepest, d);
        if (z < -2.9f && z > -3.1f && std::fabs(y) < 4.5f && x > 1 && x < 39) {
            EXPECT_NEAR(d, -1.0, 0.05) << x << " " << y << " " << z;
            ++floor;
        } else if (z > -0.05f && std::fabs(y) > 5.5f && std::fabs(y) < 19 && x > 1 && x < 59) {
            EXPECT_NEAR(d, 2.0, 0.05) << x << " " << y << " " << z;
            ++top;
        }
    }
    EXPECT_GT(floor, 1000u);
    EXPECT_GT(top, 10000u);
    for (const auto& [e, n] : edges) {
        ASSERT_EQ(n, 1);
        ASSERT_EQ(edges.count({e.second, e.first}), 1u);
    }
    const double left = v["stock"]["final_volume"].get<double>();
    EXPECT_NEAR(volume, left, 0.005 * left);
    EXPECT_NEAR(deepest, -1.0, 0.02);

    ASSERT_EQ(run("--part '" + part + "'"), 0);
    EXPECT_NE(zeftran::test::readFile(out).find("Deviation over the surface ("), std::string::npos);
    // Without a part: no deviation, in the PLY or the JSON.
    ASSERT_EQ(run("--json -o '" + ply + "'"), 0);
    EXPECT_EQ(zeftran::test::readFile(ply).find("deviation"), std::string::npos);
    EXPECT_TRUE(nlohmann::json::parse(zeftran::test::readFile(out))["part"]["deviation"].is_null());
}
