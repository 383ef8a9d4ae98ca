// Benchmark of zeftran-plot: writes a large five-axis APT file through the
// translator's own writer (GOTO pairs with their ",$" continuation, RAPID,
// FEDRAT), then times zeftran-plot drawing it as SVG and PNG and reports the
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

#include "apt/AptWriter.h"
#include "apt/NumberFormat.h"

using namespace zeftran;

namespace {

// Writes one position as two statements: the coordinates ending in the ",$" continuation, then the
// axis vector. s refers to the writer's pending text, so each half must be sent by writeStatement
// before the next is appended. The values pass through float before they are formatted.
void point(AptWriter& w, double x, double y, double z, double i, double j, double k) {
    TextBuffer& s = w.pending();
    s += "GOTO/";
    appendFixed(s, static_cast<float>(x), 6);
    s += ',';
    appendFixed(s, static_cast<float>(y), 6);
    s += ',';
    appendFixed(s, static_cast<float>(z), 6);
    s += ",$";
    w.writeStatement();
    appendFixed(s, static_cast<float>(i), 10);
    s += ',';
    appendFixed(s, static_cast<float>(j), 10);
    s += ',';
    appendFixed(s, static_cast<float>(k), 10);
    w.writeStatement();
}

// Passes across a dome of radius 90, the tool axis along its normal, with a
// rapid retract between passes.
bool writeDome(const std::string& path, double megabytes) {
    std::error_code ec;
    auto sink = FileSink::open(path, ec);
    if (!sink) return false;
    AptWriter w(*sink);
    w.emitStatement("$$ VELMARC INC to APT Translator $Revision: 161 $ ");
    w.emitStatement("PARTNO/DOME-5AX");
    w.emitStatement("UNITS/MM");
    w.emitStatement("CUTTER/10.000000,5.000000");
    w.emitStatement("LOADTL/1,LENGTH,100.000000,OSETNO,1");
    w.emitStatement("MULTAX/ON");
    const double R = 90.0;
    // Takes about 84 bytes per point, so 1 MB gives 11904 points. The size reported later is
    // measured from the file.
    const long long points = static_cast<long long>(megabytes * 1e6 / 84.0);
    const int perPass = 4000;
    long long written = 0;
    for (int pass = 0; written < points; ++pass) {
        // The fractional part scatters the passes over -60 to 60 without a fixed step: pass 0 lies
        // at x = -60, pass 1 at about 14.16, pass 2 at about -31.67.
        double x = -60.0 + 120.0 * (pass * 0.618034 - std::floor(pass * 0.618034));
        w.emitStatement("RAPID");
        point(w, x, -60.0, 60.0, 0, 0, 1);
        w.emitStatement("FEDRAT/MMPM,1500.000000");
        // written counts cutting points only; the rapid moves come on top. Dividing by perPass - 1
        // makes a full pass end exactly at y = 60.
        for (int n = 0; n < perPass && written < points; ++n, ++written) {
            double y = -60.0 + 120.0 * n / (perPass - 1);
            // x² + y² is at most 7200, below R² = 8100, so the root is real. z runs from -10 at
            // the corners to 50 at the centre, under the retract height of 60.
            double z = std::sqrt(R * R - x * x - y * y) - 40.0;
            // Adding 40 back measures from the sphere's centre, so len is R up to rounding and the
            // three quotients form a unit normal.
            double len = std::sqrt(x * x + y * y + (z + 40.0) * (z + 40.0));
            point(w, x, y, z, x / len, y / len, (z + 40.0) / len);
        }
        w.emitStatement("RAPID");
        point(w, x, 60.0, 60.0, 0, 0, 1);
    }
    w.emitStatement("END");
    w.emitStatement("FINI");
    // The writer is flushed before the sink beneath it is closed, or text it still holds could not
    // reach the file.
    w.flush();
    sink->close();
    return true;
}

}  // namespace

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

    // The clock starts before the fork, so the time includes starting the program.
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        execl(plotExe.c_str(), plotExe.c_str(), apt.c_str(), "-o", svg.c_str(), "-o", png.c_str(),
              static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit ends the child without running the exit handlers or
        // flushing the stdio buffers copied from the parent, which then sees status 127.
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    // wait4 returns the usage of this child along with its status. Linux gives ru_maxrss in
    // kilobytes, hence the division by 1024 below.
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
    // Only the input is removed; the two plots stay in the work directory.
    std::filesystem::remove(apt);
    // The exit status makes the benchmark a test: a run of 10 seconds or more fails, whatever size
    // was asked for.
    return seconds < 10.0 ? 0 : 1;
}
