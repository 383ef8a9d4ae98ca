// Runs a program as a child process and measures it: wall time, peak memory
// and exit status, for the benchmarks of the tools.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace zeftran::bench {

struct ChildRun {
    bool ok = false;  // started and exited with status 0
    int status = 0;
    double seconds = 0;
    double peakMegabytes = 0;
    bool stopped = false;  // killed at the time limit
};

// Runs `argv`, its standard output to `stdoutPath` when one is given; a
// child still running after `limitSeconds` is killed and marked stopped.
inline ChildRun runChild(const std::vector<std::string>& argv, const std::string& stdoutPath = {},
                         double limitSeconds = std::numeric_limits<double>::infinity()) {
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
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    if (limitSeconds == std::numeric_limits<double>::infinity()) {
        wait4(pid, &r.status, 0, &usage);
    } else {
        while (wait4(pid, &r.status, WNOHANG, &usage) == 0) {
            if (elapsed() > limitSeconds) {
                kill(pid, SIGKILL);
                wait4(pid, &r.status, 0, &usage);
                r.stopped = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    r.seconds = elapsed();
    r.peakMegabytes = usage.ru_maxrss / 1024.0;
    r.ok = !r.stopped && WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0;
    return r;
}

}  // namespace zeftran::bench
