// Benchmark of zeftran-sim: writes the 3-axis test program (a Z-level pocket
// around a dome, then a ball-end raster over the dome, about 58 000 moves)
// and times the simulation at 0.1 and 0.2 mm, and at 0.1 mm against its
// design part (PocketDomePart.h); then the 200 MB 3-axis and five-axis INC
// files of zeftran-bench-gen and the 200 MB five-axis APT file (DomeApt.h) at
// 0.1 mm. Prints time, moves per second and peak memory; a run still going at
// twice the target's 60 s is stopped there and reported as such.
//   zeftran-bench-sim SIM_EXE BENCH_GEN_EXE WORK_DIR [MEGABYTES]
// MEGABYTES 0 times the test program only; "write" writes it and its part
// (bench_sim_part.stl) to WORK_DIR and stops (for the README's pictures).

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ChildRun.h"
#include "DomeApt.h"
#include "PocketDomeApt.h"
#include "PocketDomePart.h"

using namespace zeftran;

namespace {

// The "segments" of the simulation's JSON.
double segmentsOf(const std::string& json) {
    std::ifstream f(json);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t at = text.find("\"segments\": ");
    return at == std::string::npos ? 0.0 : std::atof(text.c_str() + at + 12);
}

constexpr double kLimitSeconds = 120.0;

bool run(const std::string& label, const std::vector<std::string>& argv, const std::string& out) {
    std::fflush(stdout);
    bench::ChildRun r = bench::runChild(argv, out, kLimitSeconds);
    if (r.stopped) {
        std::printf("%-40s stopped after %.0f s (peak %7.1f MB so far): far from the target\n", label.c_str(), r.seconds,
                    r.peakMegabytes);
        return false;
    }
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
    const size_t moves = bench::writePocketDome(apt);
    if (argc > 4 && std::string(argv[4]) == "write") {
        bench::writePocketDomePart((dir / "bench_sim_part.stl").string());
        return 0;
    }
    bool ok = true;
    std::printf("3-axis test program: %zu moves\n", moves);
    for (const char* res : {"0.2", "0.1"})
        ok &= run(std::string("3-axis program at ") + res + " mm", {sim, apt, "--stock", "0,0,-30,100,80,0", "--resolution", res, "--json", "-q"},
                  out);
    // The same against its design part: the comparison and the deviation at
    // every vertex of the result's surface.
    const std::string part = (dir / "bench_sim_part.stl").string();
    bench::writePocketDomePart(part);
    ok &= run("3-axis program at 0.1 mm with its part",
              {sim, apt, "--stock", "0,0,-30,100,80,0", "--resolution", "0.1", "--part", part, "--json", "-q"}, out);
    std::filesystem::remove(part);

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
    const std::string inc5 = (dir / "bench_sim_axis5.inc").string();
    std::fflush(stdout);
    bench::ChildRun g5 = bench::runChild({gen, "axis5", std::to_string(megabytes), inc5});
    if (g5.ok) {
        ok &= run("five-axis INC (" + std::to_string(static_cast<int>(megabytes)) + " MB) at 0.1 mm",
                  {sim, inc5, "--resolution", "0.1", "--json", "-q"}, out);
        std::filesystem::remove(inc5);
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
