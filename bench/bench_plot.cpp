// Benchmark of zeftran-plot: writes a large five-axis APT file (DomeApt.h),
// then times zeftran-plot drawing it as SVG and PNG and reports the
// peak memory.
//   zeftran-bench-plot MEGABYTES PLOT_EXE WORK_DIR
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "ChildRun.h"
#include "DomeApt.h"

using namespace zeftran;
using zeftran::bench::writeDome;

// The exit status is 2 for wrong usage and 1 when writing, drawing or the time limit fails; the
// peak memory is printed but not judged.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zeftran-bench-plot MEGABYTES PLOT_EXE WORK_DIR\n");
        return 2;
    }
    const double megabytes = std::atof(argv[1]);
    const std::string plotExe = argv[2];
    const std::filesystem::path dir = argv[3];
    const std::string apt = (dir / "bench_plot.apt").string();
    const std::string svg = (dir / "bench_plot.svg").string();
    const std::string png = (dir / "bench_plot.png").string();
    if (!writeDome(apt, megabytes)) {
        std::fprintf(stderr, "zeftran-bench-plot: cannot write %s\n", apt.c_str());
        return 1;
    }
    // The real size, since writeDome turns the megabytes asked for into a number of points by an
    // assumed length for each.
    const double size = static_cast<double>(std::filesystem::file_size(apt)) / 1e6;

    // One run draws both pictures, so the time covers reading the APT once and writing SVG and
    // PNG. No time limit is given, so runChild waits until the child ends.
    const bench::ChildRun r = bench::runChild({plotExe, apt, "-o", svg, "-o", png});
    if (!r.ok) {
        std::fprintf(stderr, "zeftran-bench-plot: zeftran-plot failed (status %d)\n", r.status);
        return 1;
    }
    std::printf("zeftran-plot: %.1f MB of APT in %.2f s (%.0f MB/s), peak memory %.1f MB\n", size,
                r.seconds, size / r.seconds, r.peakMegabytes);
    std::printf("  SVG %.2f MB, PNG %.2f MB\n", std::filesystem::file_size(svg) / 1e6,
                std::filesystem::file_size(png) / 1e6);
    std::filesystem::remove(apt);
    // The 10 s are fixed, whatever MEGABYTES is.
    return r.seconds < 10.0 ? 0 : 1;
}
