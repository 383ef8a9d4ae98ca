// Buffered reading of the INC file with pread, one window ahead, or straight
// from memory.
#include "inc/IncStream.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace zeftran {

namespace {
constexpr size_t kWindow = 1 << 20;

class IncStreamCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "inc"; }
    std::string message(int) const override { return "file length changed while it was read"; }
};
// Fills `window` from `offset` as far as the file goes; the bytes read, or
// the errno of a failed read as a negative number.
long readWindow(int fd, std::vector<uint8_t>& window, uint64_t offset) {
    size_t got = 0;
    while (got < window.size()) {
        ssize_t n = ::pread(fd, window.data() + got, window.size() - got,
                            static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -errno;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<long>(got);
}
}  // namespace

// Reads one window on a thread of its own while the stream uses the one
// before it. The thread takes no signals: their handlers run on the others.
class IncStream::ReadAhead {
public:
    ReadAhead(int fd, size_t size) : fd_(fd), window_(size) {}
    ~ReadAhead() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    // Whether the window at `offset` has been asked for.
    bool holds(uint64_t offset) const { return asked_ && offset_ == offset; }
    // Asks for the window at `offset`, once the one asked before is read.
    void ask(uint64_t offset) {
        if (holds(offset)) return;
        if (!thread_.joinable()) {
            sigset_t all, old;
            sigfillset(&all);
            pthread_sigmask(SIG_BLOCK, &all, &old);
            try {
                thread_ = std::thread([this] { run(); });
            } catch (const std::system_error&) {
            }
            pthread_sigmask(SIG_SETMASK, &old, nullptr);
            if (!thread_.joinable()) return;  // read when needed, then
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !reading_; });
        offset_ = offset;
        asked_ = reading_ = true;
        lock.unlock();
        changed_.notify_all();
    }
    // The window asked for, into `window` (whose storage takes its place);
    // the result of readWindow.
    long take(std::vector<uint8_t>& window) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !reading_; });
        asked_ = false;
        window.swap(window_);
        return result_;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return ending_ || reading_; });
            if (ending_) return;
            const uint64_t offset = offset_;
            lock.unlock();
            const long result = readWindow(fd_, window_, offset);
            lock.lock();
            result_ = result;
            reading_ = false;
            changed_.notify_all();
        }
    }

    const int fd_;
    std::vector<uint8_t> window_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
    uint64_t offset_ = 0;
    bool asked_ = false;    // a window is asked for and not yet taken
    bool reading_ = false;  // the thread reads it
    bool ending_ = false;
    long result_ = 0;
};

IncStream::IncStream() = default;

const std::error_category& incStreamCategory() {
    static const IncStreamCategory category;
    return category;
}

std::unique_ptr<IncStream> IncStream::open(const std::string& path, std::error_code& ec) {
    // Not blocking: a FIFO without a writer would hold the open for ever.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        ec = std::error_code(errno, std::generic_category());
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ec = std::error_code(errno, std::generic_category());
        ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        ec = std::make_error_code(S_ISDIR(st.st_mode) ? std::errc::is_a_directory
                                                      : std::errc::invalid_seek);
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::unique_ptr<IncStream> s(new IncStream);
    s->fd_ = fd;
    s->device_ = static_cast<uint64_t>(st.st_dev);
    s->inode_ = static_cast<uint64_t>(st.st_ino);
    s->length_ = static_cast<uint64_t>(st.st_size);
    s->buffer_.resize(kWindow);
    s->data_ = s->buffer_.data();
    s->ahead_ = std::make_unique<ReadAhead>(fd, kWindow);
    return s;
}

bool IncStream::isFile(const std::string& path) const {
    struct stat st {};
    return fd_ >= 0 && ::stat(path.c_str(), &st) == 0 &&
           static_cast<uint64_t>(st.st_dev) == device_ && static_cast<uint64_t>(st.st_ino) == inode_;
}

bool IncStream::changedSinceOpen() const {
    if (fd_ < 0) return false;
    struct stat st {};
    return lengthChanged_ || ::fstat(fd_, &st) != 0 || static_cast<uint64_t>(st.st_size) != length_;
}

std::unique_ptr<IncStream> IncStream::fromMemory(std::span<const uint8_t> bytes) {
    std::unique_ptr<IncStream> s(new IncStream);
    s->length_ = bytes.size();
    s->data_ = bytes.data();
    s->winStart_ = 0;
    s->winEnd_ = bytes.size();
    return s;
}

IncStream::~IncStream() {
    ahead_.reset();
    if (fd_ >= 0) ::close(fd_);
}

bool IncStream::fill(uint64_t offset) {
    if (fd_ < 0) return false;  // memory streams hold everything already
    if (data_ == held_) {  // the bytes of the last readView stay where they are
        if (spare_.empty()) spare_.resize(buffer_.size());
        buffer_.swap(spare_);
        data_ = buffer_.data();
    }
    const long result = ahead_->holds(offset) ? ahead_->take(buffer_) : readWindow(fd_, buffer_, offset);
    data_ = buffer_.data();
    if (result < 0) {
        winStart_ = winEnd_ = offset;  // what the window held is gone
        throw InputError("read failed", std::error_code(static_cast<int>(-result), std::generic_category()));
    }
    const size_t got = static_cast<size_t>(result);
    // The file as read must end where it ended when it was opened.
    const uint64_t end = offset + got;
    if ((got > 0 && end > length_) || (got < buffer_.size() && end < length_)) lengthChanged_ = true;
    winStart_ = offset;
    winEnd_ = offset + got;
    if (got == buffer_.size() && winEnd_ < length_) ahead_->ask(winEnd_);
    return got > 0;
}

int IncStream::readByteSlow() {
    if (!fill(pos_)) return -1;
    return data_[pos_++ - winStart_];
}

size_t IncStream::readBytesSlow(void* buffer, size_t n) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < n) {
        if (!(pos_ >= winStart_ && pos_ < winEnd_)) {
            if (!fill(pos_)) break;
        }
        size_t avail = static_cast<size_t>(winEnd_ - pos_);
        size_t take = n - done < avail ? n - done : avail;
        std::memcpy(out + done, data_ + (pos_ - winStart_), take);
        pos_ += take;
        done += take;
    }
    return done;
}

}  // namespace zeftran
