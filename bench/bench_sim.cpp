// Benchmark of zeftran-sim: writes the 3-axis test program (a Z-level pocket
// around a dome, then a ball-end raster over the dome, about 58 000 moves)
// and times the simulation at 0.1 and 0.2 mm; then the 200 MB 3-axis INC file
// of zeftran-bench-gen and the 200 MB five-axis APT file (DomeApt.h) at 0.1 mm.
// Prints time, moves per second and peak memory.
//   zeftran-bench-sim SIM_EXE BENCH_GEN_EXE WORK_DIR [MEGABYTES]
// MEGABYTES 0 times the test program only; "write" writes it to WORK_DIR
// and stops (for the README's picture).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ChildRun.h"
#include "DomeApt.h"

using namespace zeftran;

namespace {

// The dome: a sphere of radius 60 whose cap stands 18 above the pocket floor
// at Z -20, in a pocket of 100 x 80 in a stock of 100 x 80 x 30.
constexpr double kSphere = 60, kFloor = -20, kCapTop = -2;
constexpr double kCx = 50, kCy = 40, kCz = kCapTop - kSphere;

size_t writeProgram(const std::string& path) {
    std::ofstream f(path, std::ios::binary);
    size_t moves = 0;
    char buf[128];
    auto go = [&](double x, double y, double z) {
        std::snprintf(buf, sizeof buf, "GOTO/%.4f,%.4f,%.4f\r\n", x, y, z);
        f << buf;
        ++moves;
    };
    f << "PARTNO/SIM BENCH\r\nUNITS/MM\r\nLOADTL/1,LENGTH,100\r\nCUTTER/10.000000\r\nSPINDL/RPM,8000,CLW\r\n"
         "FEDRAT/MMPM,2000\r\nRAPID\r\nGOTO/5,5,10\r\n";
    // Z-level roughing: lines along X every 4 mm (the tool's edge 5 from the
    // stock's sides), stopping short of the dome
    // (its section at that level, the tool radius and 0.5 mm to spare); the
    // tool leaves the cut at feed and travels at rapid above the stock.
    const double safe = 2;
    for (double z = -2; z >= kFloor - 1e-9; z -= 2) {
        double rz = z >= kCapTop ? 0 : std::sqrt(std::max(0.0, kSphere * kSphere - (z - kCz) * (z - kCz)));
        double keep = rz > 0 ? rz + 5.5 : 0;
        for (double y = 10; y <= 70 + 1e-9; y += 4) {
            double dy = std::fabs(y - kCy);
            auto pass = [&](double from, double to) {
                if (to <= from) return;  // the dome fills the line
                f << "RAPID\r\n";
                go(from, y, safe);
                go(from, y, z);
                for (double x = from; x < to - 1e-9; x += 2) go(std::min(x + 2, to), y, z);
                go(to, y, safe);
            };
            if (keep > dy) {
                double half = std::sqrt(keep * keep - dy * dy);
                pass(10, kCx - half);
                pass(kCx + half, 90);
            } else {
                pass(10, 90);
            }
        }
    }
    // Ball-end finishing: a raster along X over the dome, 0.18 mm apart,
    // points every 0.4 mm, the ball's centre on the offset surface.
    f << "LOADTL/2,LENGTH,100\r\nCUTTER/6.000000,3.000000\r\nSPINDL/RPM,12000,CLW\r\nFEDRAT/MMPM,3000\r\nRAPID\r\n";
    go(18, kCy - 31, 10);
    const double rb = 3;
    bool forward = true;
    for (double y = kCy - 31; y <= kCy + 31 + 1e-9; y += 0.18) {
        for (int k = 0; k <= 160; ++k) {
            double x = forward ? 18 + 0.4 * k : 82 - 0.4 * k;
            // The lowest tip height at which the ball clears the dome here.
            double tip = kFloor;
            double r = std::hypot(x - kCx, y - kCy);
            if (r < kSphere + rb) {
                double c = std::sqrt((kSphere + rb) * (kSphere + rb) - r * r);
                tip = std::max(kFloor, kCz + c - rb);
            }
            go(x, y, tip);
        }
        forward = !forward;
    }
    f << "RAPID\r\n";
    go(50, 40, 20);
    f << "END\r\n";
    return moves;
}

// The "segments" of the simulation's JSON.
double segmentsOf(const std::string& json) {
    std::ifstream f(json);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t at = text.find("\"segments\": ");
    return at == std::string::npos ? 0.0 : std::atof(text.c_str() + at + 12);
}

bool run(const std::string& label, const std::vector<std::string>& argv, const std::string& out) {
    std::fflush(stdout);
    bench::ChildRun r = bench::runChild(argv, out);
    if (!r.ok) {
        std::fprintf(stderr, "zeftran-bench-sim: %s failed (status %d)\n", label.c_str(), r.status);
        return false;
    }
    const double moves = segmentsOf(out);
    std::printf("%-40s %7.2f s  %10.0f moves/s  peak %7.1f MB\n", label.c_str(), r.seconds, moves / r.seconds,
                r.peakMegabytes);
    return r.seconds <= 60.0 && r.peakMegabytes < 2048.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: zeftran-bench-sim SIM_EXE BENCH_GEN_EXE WORK_DIR [MEGABYTES]\n");
        return 2;
    }
    const std::string sim = argv[1], gen = argv[2];
    const std::filesystem::path dir = argv[3];
    const double megabytes = argc > 4 ? std::atof(argv[4]) : 200;
    const std::string apt = (dir / "bench_sim_3axis.apt").string(), out = (dir / "bench_sim.json").string();
    const size_t moves = writeProgram(apt);
    if (argc > 4 && std::string(argv[4]) == "write") return 0;
    bool ok = true;
    std::printf("3-axis test program: %zu moves\n", moves);
    for (const char* res : {"0.2", "0.1"})
        ok &= run(std::string("3-axis program at ") + res + " mm", {sim, apt, "--stock", "0,0,-30,100,80,0", "--resolution", res, "--json", "-q"},
                  out);

    if (megabytes <= 0) {
        std::filesystem::remove(apt);
        return ok ? 0 : 1;
    }
    const std::string inc = (dir / "bench_sim_axis3.inc").string();
    std::fflush(stdout);
    bench::ChildRun g = bench::runChild({gen, "axis3", std::to_string(megabytes), inc});
    if (g.ok) {
        ok &= run("3-axis INC (" + std::to_string(static_cast<int>(megabytes)) + " MB) at 0.1 mm",
                  {sim, inc, "--resolution", "0.1", "--json", "-q"}, out);
        std::filesystem::remove(inc);
    }
    const std::string five = (dir / "bench_sim_axis5.apt").string();
    if (bench::writeDome(five, megabytes)) {
        ok &= run("five-axis APT (" + std::to_string(static_cast<int>(megabytes)) + " MB) at 0.1 mm",
                  {sim, five, "--resolution", "0.1", "--json", "-q"}, out);
        std::filesystem::remove(five);
    }
    std::filesystem::remove(apt);
    std::printf("(moves: the toolpath's segments; peak memory of the whole process)\n");
    return ok ? 0 : 1;
}
