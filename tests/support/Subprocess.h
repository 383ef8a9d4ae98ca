// Runs the zeftran executable as a child process with a chosen environment,
// optionally on a pseudo-terminal, and collects its exit status and output.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zeftran::test {

struct ProcessResult {
    int status = -1;
    std::string out;  // stdout; on a pty, everything the terminal showed
    std::string err;  // stderr when not on a pty
};

// A scratch folder removed when the test ends.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zeftran-XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
    std::filesystem::path path;
};

inline std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

inline std::vector<std::string> childEnvironment(const std::string& configHome) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            v.rfind("XDG_CONFIG_HOME=", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("XDG_CONFIG_HOME=" + configHome);
    return env;
}

inline std::string drain(int fd) {
    std::string s;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        s.append(buf, static_cast<size_t>(n));
    }
    return s;
}

// Runs the program with `args`; stdin is /dev/null unless `onTerminal`, in
// which case the child runs on a pty (all three streams) and `terminalInput`
// is typed into it.
inline ProcessResult runProgram(const std::vector<std::string>& args, const std::string& configHome,
                                bool onTerminal = false, const std::string& terminalInput = "") {
    std::vector<std::string> env = childEnvironment(configHome);
    std::vector<char*> argv, envp;
    std::string exe = ZEFTRAN_EXE;
    argv.push_back(exe.data());
    std::vector<std::string> a = args;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);

    char errTemplate[] = "/tmp/zeftran-stderr-XXXXXX";
    int errFd = mkstemp(errTemplate);
    ProcessResult r;
    pid_t pid;
    int master = -1;
    int outPipe[2] = {-1, -1};
    if (onTerminal) {
        pid = forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        if (!terminalInput.empty())
            (void)!::write(master, terminalInput.data(), terminalInput.size());
        // Read until the child closes the terminal.
        char buf[4096];
        for (;;) {
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            r.out.append(buf, static_cast<size_t>(n));
        }
    } else {
        (void)!pipe(outPipe);
        pid = fork();
        if (pid == 0) {
            int nul = open("/dev/null", O_RDONLY);
            dup2(nul, 0);
            dup2(outPipe[1], 1);
            dup2(errFd, 2);
            close(outPipe[0]);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(outPipe[1]);
        r.out = drain(outPipe[0]);
        close(outPipe[0]);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (master >= 0) close(master);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = readFile(errTemplate);
    close(errFd);
    unlink(errTemplate);
    return r;
}

// Starts the program with `args`, `extraEnv` in its environment (replacing
// variables of the same names), stdin
// and stdout on /dev/null and stderr into the file `errPath`; `inChild` runs
// in the child just before the program (limits, signal dispositions).
// Returns the child's pid; the caller waits for it.
inline pid_t startProgram(const std::vector<std::string>& args, const std::string& configHome,
                          const std::vector<std::string>& extraEnv, const std::string& errPath,
                          const std::function<void()>& inChild = {}) {
    std::vector<std::string> env = childEnvironment(configHome);
    for (const std::string& e : extraEnv) {
        const std::string name = e.substr(0, e.find('=') + 1);
        std::erase_if(env, [&](const std::string& v) { return v.rfind(name, 0) == 0; });
        env.push_back(e);
    }
    std::vector<std::string> a = args;
    a.insert(a.begin(), ZEFTRAN_EXE);
    std::vector<char*> argv, envp;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int nul = open("/dev/null", O_RDWR);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(nul, 0);
        dup2(nul, 1);
        dup2(err, 2);
        if (inChild) inChild();
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

}  // namespace zeftran::test
