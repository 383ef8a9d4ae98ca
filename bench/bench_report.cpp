// Benchmark of zeftran-report: writes a large five-axis APT file (DomeApt.h),
// then times zeftran-report on it and reports the peak memory, which must not
// grow with the file.
//   zeftran-bench-report MEGABYTES REPORT_EXE WORK_DIR
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "DomeApt.h"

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

    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        if (!std::freopen(out.c_str(), "w", stdout)) _exit(126);
        execl(exe.c_str(), exe.c_str(), apt.c_str(), "--json", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::filesystem::remove(apt);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "zeftran-bench-report: zeftran-report failed (status %d)\n", status);
        return 1;
    }
    double peak = usage.ru_maxrss / 1024.0;
    std::printf("zeftran-report: %.1f MB of APT in %.2f s (%.0f MB/s), peak memory %.1f MB\n", size,
                seconds, size / seconds, peak);
    return seconds < 10.0 && peak < 64.0 ? 0 : 1;
}
