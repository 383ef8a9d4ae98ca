// The open INC file: read-only byte access with an offset, buffered so that
// the byte-at-a-time framing of the record loop costs no system call per byte.
// A stream can also be made over bytes in memory (tests, fuzzing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "inc/Bytes.h"

namespace zeftran {

// A read of the open input that the system refused (not the end of the file).
class InputError : public std::runtime_error {
public:
    InputError(const std::string& what, std::error_code ec)
        : std::runtime_error(what), code(ec) {}
    std::error_code code;
};

// The code of an InputError for a file whose length changed while it was read.
const std::error_category& incStreamCategory();
inline std::error_code inputChangedError() { return {1, incStreamCategory()}; }

class IncStream {
public:
    // Opens `path` for reading; other programs may go on reading and writing it.
    // Only a regular file is opened: a FIFO, socket or device gives
    // errc::invalid_seek at once (without waiting for a writer), a folder
    // errc::is_a_directory. On failure returns null and sets `ec`.
    static std::unique_ptr<IncStream> open(const std::string& path, std::error_code& ec);
    // A stream over `bytes`, which must outlive it.
    static std::unique_ptr<IncStream> fromMemory(std::span<const uint8_t> bytes);

    ~IncStream();
    IncStream(const IncStream&) = delete;
    IncStream& operator=(const IncStream&) = delete;

    // Reads up to n bytes; fewer only at the end of the file.
    size_t readBytes(void* buffer, size_t n) {
        if (pos_ >= winStart_ && pos_ <= winEnd_ && n <= winEnd_ - pos_) {
            if (n) std::memcpy(buffer, data_ + (pos_ - winStart_), n);
            pos_ += n;
            return n;
        }
        return readBytesSlow(buffer, n);
    }
    // Reads up to n bytes (fewer only at the end of the file) and returns
    // them: in place where the window holds them all, else copied into
    // `spill` (room for n bytes). The bytes stay as they are, whatever is
    // read or sought after, until the next readView: the window they lie in
    // is kept, and refills go to a second one meanwhile.
    ByteView readView(size_t n, uint8_t* spill) {
        if (pos_ >= winStart_ && pos_ <= winEnd_ && n <= winEnd_ - pos_) {
            const uint8_t* p = data_ + (pos_ - winStart_);
            pos_ += n;
            held_ = data_;
            return {p, n};
        }
        held_ = nullptr;
        return {spill, readBytes(spill, n)};
    }
    // The bytes from `offset` that the window holds, in place (`*n` of
    // them, none where it holds none); nothing is read or sought. They stay
    // as they are until the next read or readView.
    const uint8_t* peek(uint64_t offset, size_t* n) const {
        if (offset >= winStart_ && offset < winEnd_) {
            *n = static_cast<size_t>(winEnd_ - offset);
            return data_ + (offset - winStart_);
        }
        *n = 0;
        return nullptr;
    }
    // One byte, or -1 at the end of the file.
    int readByte() {
        if (pos_ >= winStart_ && pos_ < winEnd_) return data_[pos_++ - winStart_];
        return readByteSlow();
    }
    uint64_t currentOffset() const { return pos_; }
    void seekTo(uint64_t offset) { pos_ = offset; }
    void skipBytes(uint64_t n) { pos_ += n; }
    uint64_t fileLength() const { return length_; }

    // Whether the open file is the one `path` names (the same device and
    // inode, whatever the spelling or link).
    bool isFile(const std::string& path) const;
    // Whether the file's length has changed since it was opened, as far as
    // the reads so far and its present length show.
    bool changedSinceOpen() const;

private:
    IncStream() = default;
    int readByteSlow();
    size_t readBytesSlow(void* buffer, size_t n);
    bool fill(uint64_t offset);  // loads the window at offset; false at EOF

    int fd_ = -1;
    uint64_t device_ = 0, inode_ = 0;
    bool lengthChanged_ = false;  // a read ended before or went past length_
    uint64_t length_ = 0;
    uint64_t pos_ = 0;
    const uint8_t* data_ = nullptr;  // window contents
    uint64_t winStart_ = 0, winEnd_ = 0;
    const uint8_t* held_ = nullptr;  // the window of the last readView in place
    std::vector<uint8_t> buffer_, spare_;  // the window and the one swapped in
};

// The next type byte without consuming it, or -1 at the end of the file
// (then the offset is not restored).
inline int peekRecordType(IncStream& in) {
    const uint64_t start = in.currentOffset();
    int b = in.readByte();
    if (b < 0) return -1;
    in.seekTo(start);
    return b;
}

}  // namespace zeftran
