// Benchmark of zeftran-plot: writes a large five-axis APT file (DomeApt.h),
// then times zeftran-plot drawing it as SVG and PNG and reports the
// peak memory.
//   zeftran-bench-plot MEGABYTES PLOT_EXE WORK_DIR
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "DomeApt.h"

using namespace zeftran;
using zeftran::bench::writeDome;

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
    const double size = static_cast<double>(std::filesystem::file_size(apt)) / 1e6;

    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        execl(plotExe.c_str(), plotExe.c_str(), apt.c_str(), "-o", svg.c_str(), "-o", png.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "zeftran-bench-plot: zeftran-plot failed (status %d)\n", status);
        return 1;
    }
    std::printf("zeftran-plot: %.1f MB of APT in %.2f s (%.0f MB/s), peak memory %.1f MB\n", size,
                seconds, size / seconds, usage.ru_maxrss / 1024.0);
    std::printf("  SVG %.2f MB, PNG %.2f MB\n", std::filesystem::file_size(svg) / 1e6,
                std::filesystem::file_size(png) / 1e6);
    std::filesystem::remove(apt);
    return seconds < 10.0 ? 0 : 1;
}
