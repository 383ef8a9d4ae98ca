// Runs a program as a child process and measures it: wall time, peak memory
// and exit status, for the benchmarks of the tools.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace zeftran::bench {

struct ChildRun {
    bool ok = false;  // started and exited with status 0
    int status = 0;
    double seconds = 0;
    double peakMegabytes = 0;
};

// Runs `argv`, its standard output to `stdoutPath` when one is given.
inline ChildRun runChild(const std::vector<std::string>& argv, const std::string& stdoutPath = {}) {
    ChildRun r;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
        if (!stdoutPath.empty() && !std::freopen(stdoutPath.c_str(), "w", stdout)) _exit(126);
        execv(args[0], args.data());
        _exit(127);
    }
    struct rusage usage {};
    wait4(pid, &r.status, 0, &usage);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peakMegabytes = usage.ru_maxrss / 1024.0;
    r.ok = WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0;
    return r;
}

}  // namespace zeftran::bench
