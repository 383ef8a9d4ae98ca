// Benchmark of zeftran-dump: writes a large INC file of typical records and
// times the dump of it to /dev/null, with its peak memory.
//   zeftran-bench-dump [SIZE_MB] [ZEFTRAN_DUMP] [WORK_DIR]
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "IncBuilder.h"

using zeftran::IncBuilder;
using zeftran::Payload;

namespace {

// Peak memory above which the dump is taken not to run in bounded memory.
constexpr long kMemoryLimitKb = 64 * 1024;

// A linear congruential generator with a fixed seed, so the numbers come in the same sequence on
// each run; main passes one instance through all blocks, so the sequence runs on from block to
// block.
class Values {
public:
    float next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        // The top 31 bits of the state are never negative as int64_t, so the remainder is 0 to
        // 1999999 and the result -1000.000 to 999.999; a remainder of 1234567 gives 234.567.
        return static_cast<float>(static_cast<int64_t>(state_ >> 33) % 2000000) / 1000.0f - 1000.0f;
    }

private:
    uint64_t state_ = 1;
};

// About 64 KiB of records in the mix of a five-axis finishing program.
std::vector<uint8_t> block(Values& v, uint64_t& records) {
    IncBuilder b;
    // A new builder already holds the file header, which must not recur between blocks.
    b.bytes.clear();
    Payload change = Payload::of(199)
                         .set("unitsCode", 1)
                         .set("toolNumber", 7)
                         .set("spindleSpeed", 3000)
                         .set("toolLength", 80.0);
    b.record(199, change).text(210, "finishing pass\tstep 0.2");
    records += 2;
    while (b.bytes.size() < 64 * 1024) {
        for (int i = 0; i < 40; ++i) {
            b.axisMove(101, v.next(), v.next(), v.next(), 0.0f, 0.6f, 0.8f);
            b.move(1, v.next(), v.next(), v.next());
        }
        b.fields(3, {v.next(), v.next(), -5.0f, 0, 0, 1, v.next(), v.next(), -5.0f, 10.0f});
        b.fields(115, {v.next(), v.next(), v.next(), 0, 0, 1, 0, 0.6f, 0.8f});
        b.move(0, v.next(), v.next(), 50.0f).fields(204, {v.next()});
        b.fields(84, {1, 1.5f}).move(1, 10, 20, 0).move(1, 40, 20, 0).record(80);
        b.record(130).record(5, Payload().u32(0xdeadbeef));
        // Counted by hand: 40 rounds of two moves, then the ten records chained after them. It
        // must follow a change to the mix, or the printed record count is wrong.
        records += 80 + 10;
    }
    return b.bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const long sizeMb = argc > 1 ? std::atol(argv[1]) : 200;
    std::string self = argv[0];
    // By default the tool beside this program: "build/zeftran-bench-dump" gives
    // "build/zeftran-dump". Without a slash, npos + 1 wraps to 0 and the bare name remains, which
    // execl looks up in the current directory, not in PATH.
    std::string dumpExe = argc > 2 ? argv[2]
                                   : self.substr(0, self.rfind('/') + 1) + "zeftran-dump";
    std::string dir = argc > 3 ? argv[3] : "/tmp";
    std::string path = dir + "/zeftran-bench-dump.inc";

    Values values;
    uint64_t records = 0;
    {
        // The stream's scope ends before the fork, so its buffer is in the file when the child
        // reads it.
        std::ofstream f(path, std::ios::binary);
        IncBuilder header;
        f.write(reinterpret_cast<const char*>(header.bytes.data()), 94);
        uint64_t written = 94;
        while (written < static_cast<uint64_t>(sizeMb) * 1000 * 1000) {
            std::vector<uint8_t> b = block(values, records);
            f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
            written += b.size();
        }
        if (!f) {
            std::fprintf(stderr, "zeftran-bench-dump: cannot write %s\n", path.c_str());
            return 2;
        }
    }

    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execl(dumpExe.c_str(), dumpExe.c_str(), path.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit leaves the stdio buffers copied from the parent
        // unflushed.
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!std::getenv("ZEFTRAN_BENCH_KEEP")) std::remove(path.c_str());

    // A child killed by a signal has no exit status; -1 makes it fail the test below.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::printf("zeftran-dump: %ld MB, %.1f million records: %.2f s, peak memory %ld KiB, exit %d\n",
                sizeMb, static_cast<double>(records) / 1e6, seconds, usage.ru_maxrss, code);
    if (code != 0) return 1;
    if (usage.ru_maxrss > kMemoryLimitKb) {
        std::printf("peak memory above %ld KiB: not bounded\n", kMemoryLimitKb);
        return 1;
    }
    return 0;
}
