// The cutting simulation: removed volumes against volumes computed by hand,
// the findings with their lines, and the exact ray intervals of swept cutters.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "sim/Simulation.h"

using namespace zeftran::sim;
using zeftran::apt::MemorySource;

namespace {

constexpr double kPi = std::numbers::pi;

SimResult simulate(const std::string& apt, SimOptions options, std::unique_ptr<Simulator>* keep = nullptr) {
    Survey survey;
    std::string error;
    MemorySource first(apt);
    EXPECT_TRUE(surveyToolpath(first, survey, error)) << error;
    auto sim = std::make_unique<Simulator>(options, survey);
    MemorySource second(apt);
    EXPECT_TRUE(sim->run(second, error)) << error;
    SimResult r = sim->result();
    if (keep) *keep = std::move(sim);
    return r;
}

Box box(double x0, double y0, double z0, double x1, double y1, double z1) {
    Box b;
    b.add(Vec3{x0, y0, z0});
    b.add(Vec3{x1, y1, z1});
    return b;
}

const char* kHeader = "SPINDL/RPM,1000,CLW\nFEDRAT/MMPM,500\n";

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

class RemovedVolume : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(RemovedVolume, WithinHalfAPercentOfTheExactVolume) {
    const VolumeCase& c = GetParam();
    SimOptions o;
    o.box = c.stock;
    o.resolution = 0.1;
    SimResult r = simulate(c.program, o);
    EXPECT_NEAR(r.removed, c.exact, 0.005 * c.exact) << c.name;
    EXPECT_NEAR(r.stockVolume - r.finalVolume, r.removed, 1e-6 * r.stockVolume) << c.name;
    EXPECT_TRUE(r.findings.empty()) << c.name << ": " << r.findings[0].kind << " line " << r.findings[0].line;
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
        // The axis tilted 15° in XZ while moving along Y into the stock from
        // outside it: its projection (a rectangle in XZ) along Y over the
        // length inside, and half the tilted cylinder below the top at the end.
        VolumeCase{"five-axis pass, tilted flat end mill",
                   std::string("LOADTL/1\nCUTTER/10\n") + kHeader +
                       [] {
                           double s = std::sin(15 * kPi / 180), c = std::cos(15 * kPi / 180);
                           std::string a = "," + std::to_string(s) + ",0," + std::to_string(c);
                           return "RAPID\nGOTO/30,10,10" + a + "\nGOTO/30,10,-3" + a + "\nGOTO/30,40,-3" + a +
                                  "\nGOTO/30,40,10" + a + "\n";
                       }(),
                   box(0, 20, -10, 60, 60, 0),
                   [] {
                       double c = std::cos(15 * kPi / 180);
                       return 3 * kPi * 25 / c / 2 + 20 * 10 * 3 / c;
                   }()}),
    [](const ::testing::TestParamInfo<VolumeCase>& i) {
        std::string n;
        for (const char* p = i.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });
