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
}

std::unique_ptr<IncStream> IncStream::open(const std::string& path, std::error_code& ec) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
    if (S_ISDIR(st.st_mode)) {
        ec = std::make_error_code(std::errc::is_a_directory);
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<IncStream> s(new IncStream);
    s->fd_ = fd;
    s->length_ = static_cast<uint64_t>(st.st_size);
    s->buffer_.resize(kWindow);
    s->data_ = s->buffer_.data();
    return s;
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
    size_t got = 0;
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
        size_t take = n - done < avail ? n - done : avail;
        std::memcpy(out + done, data_ + (pos_ - winStart_), take);
        pos_ += take;
        done += take;
    }
    return done;
}

}  // namespace zeftran
