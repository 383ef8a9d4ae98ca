// Preloaded into the program under test (LD_PRELOAD) to make its file reads
// and writes misbehave on cue, as a failing disk or a slow one would. Only
// regular files other than the standard streams are affected. Environment:
//   ZEFTRAN_SHIM_READ_FAIL_AT=N    pread from offset N on fails with EIO
//   ZEFTRAN_SHIM_WRITE_ZERO=1      write returns 0 (nothing written, no error)
//   ZEFTRAN_SHIM_WRITE_AT_MOST=N   write writes at most N bytes and says so
//   ZEFTRAN_SHIM_STOP_AFTER_WRITES=N  after the Nth write the process stops
//   ZEFTRAN_SHIM_STOP_AFTER_READS=N   (SIGSTOP) until the test continues it
//   ZEFTRAN_SHIM_NO_THREADS=1      no thread can be started (EAGAIN)
//   ZEFTRAN_SHIM_CREATE_FAIL=E     no new file can be made (open with O_CREAT
//                                  and O_EXCL fails with errno E), as in a
//                                  read-only folder (13) or with no free inode (28)
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <type_traits>

namespace {

long envNumber(const char* name) {
    const char* v = getenv(name);
    return v ? atol(v) : -1;
}

bool affected(int fd) {
    struct stat st;
    return fd > 2 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void countAndMaybeStop(const char* variable, long& count) {
    const long stopAfter = envNumber(variable);
    if (stopAfter > 0 && ++count == stopAfter) raise(SIGSTOP);
}

long writes = 0, reads = 0;

ssize_t faultyPread(const char* name, int fd, void* buf, size_t n, off_t offset) {
    using Pread = ssize_t (*)(int, void*, size_t, off_t);
    static Pread next = real<Pread>(name);
    if (affected(fd)) {
        const long failAt = envNumber("ZEFTRAN_SHIM_READ_FAIL_AT");
        if (failAt >= 0 && offset >= failAt) {
            errno = EIO;
            return -1;
        }
    }
    ssize_t got = next(fd, buf, n, offset);
    if (affected(fd)) countAndMaybeStop("ZEFTRAN_SHIM_STOP_AFTER_READS", reads);
    return got;
}

// Whether an open that makes a new file is to fail.
bool createFails(int flags) {
    const long e = envNumber("ZEFTRAN_SHIM_CREATE_FAIL");
    if (e <= 0 || (flags & (O_CREAT | O_EXCL)) != (O_CREAT | O_EXCL)) return false;
    errno = static_cast<int>(e);
    return true;
}

template <typename Open>
int faultyOpen(const char* name, int dir, const char* path, int flags, mode_t mode) {
    if (createFails(flags)) return -1;
    static Open next = real<Open>(name);
    if constexpr (std::is_same_v<Open, int (*)(const char*, int, ...)>)
        return next(path, flags, mode);
    else
        return next(dir, path, flags, mode);
}

mode_t modeArgument(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return faultyOpen<int (*)(const char*, int, ...)>("open", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return faultyOpen<int (*)(const char*, int, ...)>("open64", AT_FDCWD, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return faultyOpen<int (*)(int, const char*, int, ...)>("openat", dir, path, flags, mode);
}

ssize_t write(int fd, const void* buf, size_t n) {
    using Write = ssize_t (*)(int, const void*, size_t);
    static Write next = real<Write>("write");
    if (!affected(fd)) return next(fd, buf, n);
    if (envNumber("ZEFTRAN_SHIM_WRITE_ZERO") == 1) return 0;
    const long atMost = envNumber("ZEFTRAN_SHIM_WRITE_AT_MOST");
    if (atMost > 0 && n > static_cast<size_t>(atMost)) n = static_cast<size_t>(atMost);
    ssize_t done = next(fd, buf, n);
    countAndMaybeStop("ZEFTRAN_SHIM_STOP_AFTER_WRITES", writes);
    return done;
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static Create next = real<Create>("pthread_create");
    if (envNumber("ZEFTRAN_SHIM_NO_THREADS") == 1) return EAGAIN;
    return next(thread, attr, start, arg);
}

ssize_t pread(int fd, void* buf, size_t n, off_t offset) {
    return faultyPread("pread", fd, buf, n, offset);
}

ssize_t pread64(int fd, void* buf, size_t n, off_t offset) {
    return faultyPread("pread64", fd, buf, n, offset);
}

}  // extern "C"
