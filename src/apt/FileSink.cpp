// The APT file on disk: a regular file is replaced through a temporary file
// and one rename, anything else is written directly; the writes run on a
// thread of their own.
#include "apt/AptWriter.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeftran {

namespace {

// The temporary file of the sink now open; read by signal handlers.
std::atomic<const char*> pendingTemporary{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

// Keeps the interrupting signals (but `except`) waiting on this thread while
// it lives: while a temporary file comes into being or goes, so that a
// handler never sees it half-registered, and while the writing thread starts,
// which keeps the mask it is started with.
class InterruptsHeld {
public:
    explicit InterruptsHeld(int except = 0) {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kInterruptSignals)
            if (s != except) sigaddset(&set, s);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};

// Writes all bytes to fd; the error of the write that failed, if one did.
std::error_code writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        if (n == 0)  // no progress, and none to expect from trying again
            return std::make_error_code(std::errc::io_error);
        data += n;
        size -= static_cast<size_t>(n);
    }
    return {};
}

// The folder part of a path with its trailing slash, or empty.
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a path names once every symbolic link is followed; empty when the
// links cannot be followed (a loop, say).
std::string followLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<size_t>(n) >= link.size()) return {};
        link.resize(static_cast<size_t>(n));
        path = link[0] == '/' ? link : folderOf(path) + link;
    }
    return {};
}

// Creates ".NAME.zeftran-XXXXXX" beside `target`; -1 with errno on failure.
int createTemporary(const std::string& target, std::string& name) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string folder = folderOf(target);
    // Room for the mark and the suffix within the 255 bytes of a file name.
    const std::string base = target.substr(folder.size(), 200);
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (getrandom(random, sizeof random, GRND_NONBLOCK) != sizeof random) {
            const unsigned long mix = static_cast<unsigned long>(::getpid()) * 2654435761u +
                                      static_cast<unsigned long>(attempt) * 40503u +
                                      static_cast<unsigned long>(::time(nullptr));
            for (size_t i = 0; i < sizeof random; ++i)
                random[i] = static_cast<unsigned char>(mix >> (i * 5));
        }
        name = folder + "." + base + ".zeftran-";
        for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Whether a rename over `target` can be made by this process: not when the
// folder is sticky and neither it nor the file is ours.
bool renameAllowed(const std::string& target, const struct stat& file) {
    const std::string folder = folderOf(target);
    struct stat dir {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &dir) != 0) return false;
    const uid_t me = ::geteuid();
    return !(dir.st_mode & S_ISVTX) || me == 0 || dir.st_uid == me || file.st_uid == me;
}

}  // namespace

// Writes the blocks queued to it, in order, on its own thread, started with
// the first block. The thread leaves the hang-up, interrupt and termination
// signals to the others, so that their handlers run where they always did;
// the file-size signal is raised on the thread whose write passes the limit,
// and its handler may run there, because the temporary file stays
// registered as long as the thread lives. After a failed write nothing more
// is written, and the failure is thrown to the caller from then on.
class FileSink::Writer {
public:
    explicit Writer(int fd) : fd_(fd) {}
    // Ends the thread after the write in progress; what waits is dropped.
    ~Writer() {
        {
            std::lock_guard lock(mutex_);
            queued_.clear();
            ending_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    // A block to fill, with at least `capacity` bytes of room, once one is
    // free.
    std::unique_ptr<TextBuffer> take(size_t capacity) {
        if (!thread_.joinable() && !direct_) {
            InterruptsHeld held(SIGXFSZ);
            try {
                thread_ = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                direct_ = true;  // no thread to be had: the caller writes
            }
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return failure_ || !free_.empty() || made_ < kBlocks; });
        if (failure_) throw OutputError("write failed", failure_);
        if (free_.empty()) {
            ++made_;
            return std::make_unique<TextBuffer>(capacity);
        }
        std::unique_ptr<TextBuffer> block = std::move(free_.back());
        free_.pop_back();
        block->truncate(0);
        return block;
    }
    // Queues a block taken and filled.
    void queue(std::unique_ptr<TextBuffer> block) {
        if (direct_) {
            failure_ = writeAll(fd_, block->data(), block->size());
            free_.push_back(std::move(block));
            if (failure_) throw OutputError("write failed", failure_);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            queued_.push_back(std::move(block));
        }
        changed_.notify_all();
    }
    // Waits until everything queued is written and ends the thread.
    void finish() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
        if (failure_) throw OutputError("write failed", failure_);
    }

private:
    // The output, one block to fill while one is written and one waits.
    static constexpr size_t kBlocks = 3;

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return ending_ || !queued_.empty(); });
            if (queued_.empty()) return;
            std::unique_ptr<TextBuffer> block = std::move(queued_.front());
            queued_.pop_front();
            lock.unlock();
            const std::error_code failure = writeAll(fd_, block->data(), block->size());
            lock.lock();
            free_.push_back(std::move(block));
            if (failure) {
                failure_ = failure;
                queued_.clear();
            }
            changed_.notify_all();
            if (failure_) return;
        }
    }

    const int fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<TextBuffer>> queued_;  // to be written, first first
    std::vector<std::unique_ptr<TextBuffer>> free_;
    size_t made_ = 0;              // blocks made so far
    bool ending_ = false;          // no more blocks come
    bool direct_ = false;          // written by the caller, without a thread
    std::error_code failure_;      // of the write that failed
    std::thread thread_;
};

FileSink::FileSink(int fd, std::string target, std::string temporary)
    : fd_(fd), target_(std::move(target)), temporary_(std::move(temporary)),
      writer_(std::make_unique<Writer>(fd)) {}

std::unique_ptr<FileSink> FileSink::open(const std::string& path, std::error_code& ec) {
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists ? S_ISREG(st.st_mode) : errno == ENOENT) {
        const std::string target = followLinks(path);
        if (!target.empty() && (!exists || renameAllowed(target, st))) {
            InterruptsHeld held;
            std::string temporary;
            int fd = createTemporary(target, temporary);
            if (fd >= 0) {
                if (exists) {
                    // The new file takes the old one's owner (where the
                    // process may give it) and mode.
                    struct stat own {};
                    if (::fstat(fd, &own) == 0 &&
                        (own.st_uid != st.st_uid || own.st_gid != st.st_gid) &&
                        ::fchown(fd, st.st_uid, st.st_gid) != 0)
                        (void)!::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
                    (void)!::fchmod(fd, st.st_mode & 07777);
                }
                std::unique_ptr<FileSink> sink(new FileSink(fd, target, std::move(temporary)));
                pendingTemporary.store(sink->temporary_.c_str());
                return sink;
            }
            // A folder where no new file can be made: the file is written in
            // place, as far as it can be.
        }
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        ec = lastError();
        return nullptr;
    }
    return std::unique_ptr<FileSink>(new FileSink(fd, path, {}));
}

FileSink::~FileSink() { discard(); }

void FileSink::discard() {
    writer_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) {
        InterruptsHeld held;
        ::unlink(temporary_.c_str());
        pendingTemporary.store(nullptr);
        temporary_.clear();
    }
}

void FileSink::write(const char* data, size_t size) {
    std::unique_ptr<TextBuffer> block = writer_->take(size);
    block->append(data, size);
    writer_->queue(std::move(block));
}

// The block goes to the writing thread as it is; the caller goes on in a
// free one, which receives what followed the bytes to write.
void FileSink::writeFront(TextBuffer& block, size_t size) {
    std::unique_ptr<TextBuffer> next = writer_->take(block.capacity());
    next->append(block.data() + size, block.size() - size);
    block.truncate(size);
    block.swap(*next);
    writer_->queue(std::move(next));
}

void FileSink::close() {
    if (fd_ < 0) return;
    writer_->finish();
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
        throw OutputError("close failed", lastError());
    if (temporary_.empty()) return;
    InterruptsHeld held;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        throw OutputError("rename failed", lastError());
    pendingTemporary.store(nullptr);
    temporary_.clear();
}

void removePendingTemporaryFile() {
    if (const char* path = pendingTemporary.load()) ::unlink(path);
}

}  // namespace zeftran
