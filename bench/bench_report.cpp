// Benchmark of zeftran-report: writes a large five-axis APT file (DomeApt.h),
// then times zeftran-report on it and reports the peak memory, which must not
// grow with the file; then times its JSON for files of n and 4 n distinct
// words it does not know, which must grow linearly (it was quadratic: 100 000
// words took 8.6 s, a million more than 120 s).
//   zeftran-bench-report MEGABYTES REPORT_EXE WORK_DIR
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

    // Distinct unknown words: the JSON's time at n and 4 n of them.
    double seconds[2] = {};
    for (int k = 0; k < 2; ++k) {
        const int words = (k == 0 ? 1 : 4) * 250000;
        {
            std::ofstream f(apt, std::ios::binary);
            for (int i = 0; i < words; ++i) f << "WORD" << i << "/1\r\n";
            f << "END\r\nFINI\r\n";
        }
        std::fflush(stdout);  // the child must not print it again
        const bench::ChildRun w = bench::runChild({exe, apt, "--json"}, out);
        std::filesystem::remove(apt);
        if (!w.ok) {
            std::fprintf(stderr, "zeftran-bench-report: zeftran-report failed on %d words\n", words);
            return 1;
        }
        seconds[k] = w.seconds;
        std::printf("zeftran-report --json: %d distinct unknown words in %.2f s\n", words, w.seconds);
    }
    const double ratio = seconds[1] / std::max(seconds[0], 1e-3);
    std::printf("zeftran-report --json: 4 times the words take %.1f times as long (4 is linear)\n", ratio);
    return r.seconds < 10.0 && r.peakMegabytes < 64.0 && ratio < 8.0 ? 0 : 1;
}
