// Buffered reading of the INC file with pread, or straight from memory.
#include "inc/IncStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
}  // namespace

const std::error_category& incStreamCategory() {
    // std::error_code compares categories by address, so one static object serves for the codes of
    // this kind.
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
        // errno is saved before close(), which may overwrite it.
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
    // From here the stream owns the descriptor and its destructor closes it. The window starts
    // empty, so the first read of a byte goes through fill().
    std::unique_ptr<IncStream> s(new IncStream);
    s->fd_ = fd;
    s->device_ = static_cast<uint64_t>(st.st_dev);
    s->inode_ = static_cast<uint64_t>(st.st_ino);
    s->length_ = static_cast<uint64_t>(st.st_size);
    s->buffer_.resize(kWindow);
    s->data_ = s->buffer_.data();
    return s;
}

bool IncStream::isFile(const std::string& path) const {
    struct stat st {};
    // A path that does not exist yet fails stat() and so counts as another file.
    return fd_ >= 0 && ::stat(path.c_str(), &st) == 0 &&
           static_cast<uint64_t>(st.st_dev) == device_ && static_cast<uint64_t>(st.st_ino) == inode_;
}

bool IncStream::changedSinceOpen() const {
    if (fd_ < 0) return false;
    struct stat st {};
    // lengthChanged_ remembers a change that a read met, even if the length is back at its old
    // value now; a failing fstat() counts as a change too.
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
    if (fd_ >= 0) ::close(fd_);
}

bool IncStream::fill(uint64_t offset) {
    if (fd_ < 0) return false;  // memory streams hold everything already
    // vector::swap keeps pointers valid, so the held bytes move to spare_ unharmed. On further
    // refills data_ no longer equals held_, and the same second window is loaded again.
    if (data_ == held_) {  // the bytes of the last readView stay where they are
        if (spare_.empty()) spare_.resize(buffer_.size());
        buffer_.swap(spare_);
        data_ = buffer_.data();
    }
    size_t got = 0;
    // pread may return less than asked for, so the loop goes on until the window is full or 0
    // marks the end.
    while (got < buffer_.size()) {
        ssize_t n = ::pread(fd_, buffer_.data() + got, buffer_.size() - got,
                            static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw InputError("read failed", std::error_code(errno, std::generic_category()));
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    // The file as read must end where it ended when it was opened.
    const uint64_t end = offset + got;
    // For a length of 100, a read ending at 120 or a short one ending at 90 shows a change; a seek
    // to 150 that gets nothing does not, hence the test got > 0.
    if ((got > 0 && end > length_) || (got < buffer_.size() && end < length_)) lengthChanged_ = true;
    winStart_ = offset;
    winEnd_ = offset + got;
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
        // With 4 bytes left in the window and 10 wanted, 4 are copied, the window is refilled at
        // the new pos_ and the other 6 follow.
        size_t take = n - done < avail ? n - done : avail;
        std::memcpy(out + done, data_ + (pos_ - winStart_), take);
        pos_ += take;
        done += take;
    }
    return done;
}

}  // namespace zeftran
