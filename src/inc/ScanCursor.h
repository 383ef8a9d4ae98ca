// Record framing as the look-ahead scans read it (type, size, twice the size
// in payload bytes, whatever the type), beside the record loop's, and a
// cursor that walks it from the current offset and returns there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "inc/IncStream.h"
#include "inc/Records.h"

namespace zeftran {

using PayloadBuffer = std::array<uint8_t, kPayloadBuffer>;

// Bytes of a record with this type and size byte as the record loop frames
// it when it dispatches the record: a "none read" type takes no payload.
inline uint64_t loopRecordBytes(int type, int size) {
    return 2 + (recordInfo(type).rule == SizeRule::NoneRead ? 0 : 2 * static_cast<uint64_t>(size));
}

// Whether the record loop and the scans frame this record differently: a
// "none read" type with a size, whose payload the loop reads as the next
// record and the scans pass over.
inline bool framedApart(int type, int size) {
    return size != 0 && recordInfo(type).rule == SizeRule::NoneRead;
}

// Walks records in the scans' framing. The destructor returns the stream to
// the offset where the walk started.
class ScanCursor {
public:
    explicit ScanCursor(IncStream& in)
        : in_(in), start_(in.currentOffset()), offset_(start_), next_(start_) {}
    ~ScanCursor() { in_.seekTo(start_); }
    ScanCursor(const ScanCursor&) = delete;
    ScanCursor& operator=(const ScanCursor&) = delete;

    // Reads the type and size bytes of the next record (behind the one in
    // hand, whether its payload was read or not); false at the end of the
    // file, also when the file ends after a type byte.
    bool next() {
        offset_ = next_;
        // Checked here so that a walk ending at the end of the file leaves
        // the stream's window where it is.
        if (offset_ + 2 > in_.fileLength()) return false;
        in_.seekTo(offset_);
        uint8_t framing[2];
        if (in_.readBytes(framing, 2) != 2) return false;
        type_ = framing[0];
        size_ = framing[1];
        next_ = offset_ + 2 + 2 * static_cast<uint64_t>(size_);
        return true;
    }
    // Reads the payload of the record in hand; false when it runs past the
    // end of the file (`got` then says how much was there).
    bool read(PayloadBuffer& buf, size_t* got = nullptr) {
        const size_t n = in_.readBytes(buf.data(), length());
        if (got) *got = n;
        return n == length();
    }
    // Goes on at `offset` instead of behind the record in hand.
    void jumpTo(uint64_t offset) { next_ = offset; }

    int type() const { return type_; }
    int size() const { return size_; }
    size_t length() const { return static_cast<size_t>(size_) * 2; }
    bool framedApart() const { return zeftran::framedApart(type_, size_); }
    uint64_t start() const { return start_; }
    // The record in hand, or where the walk ended.
    uint64_t offset() const { return offset_; }
    // Where the next record starts.
    uint64_t nextOffset() const { return next_; }

private:
    IncStream& in_;
    uint64_t start_;
    uint64_t offset_;
    uint64_t next_;
    int type_ = -1;
    int size_ = 0;
};

}  // namespace zeftran
