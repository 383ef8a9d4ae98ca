// Benchmark of zeftran-report: writes a large five-axis APT file (DomeApt.h),
// then times zeftran-report on it and reports the peak memory, which must not
// grow with the file.
//   zeftran-bench-report MEGABYTES REPORT_EXE WORK_DIR
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ChildRun.h"
#include "DomeApt.h"

using namespace zeftran;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zeftran-bench-report MEGABYTES REPORT_EXE WORK_DIR\n");
        return 2;
    }
    const double megabytes = std::atof(argv[1]);
    const std::string exe = argv[2];
    const std::filesystem::path dir = argv[3];
    const std::string apt = (dir / "bench_report.apt").string();
    const std::string out = (dir / "bench_report.json").string();
    if (!zeftran::bench::writeDome(apt, megabytes)) {
        std::fprintf(stderr, "zeftran-bench-report: cannot write %s\n", apt.c_str());
        return 1;
    }
    const double size = static_cast<double>(std::filesystem::file_size(apt)) / 1e6;

    const bench::ChildRun r = bench::runChild({exe, apt, "--json"}, out);
    std::filesystem::remove(apt);
    if (!r.ok) {
        std::fprintf(stderr, "zeftran-bench-report: zeftran-report failed (status %d)\n", r.status);
        return 1;
    }
    std::printf("zeftran-report: %.1f MB of APT in %.2f s (%.0f MB/s), peak memory %.1f MB\n", size,
                r.seconds, size / r.seconds, r.peakMegabytes);
    return r.seconds < 10.0 && r.peakMegabytes < 64.0 ? 0 : 1;
}
