// Writes the text form of an INC file, framing its records as the record loop
// does and decoding each payload by the record layouts.
#include "inctext/IncDump.h"

#include <array>
#include <cstring>
#include <vector>

#include "inc/Bytes.h"
#include "inc/IncStream.h"
#include "inc/RecordLayouts.h"
#include "inc/Records.h"
#include "inc/ScanCursor.h"
#include "inctext/IncFraming.h"
#include "inctext/TextValues.h"

namespace zeftran::inctext {

namespace {

constexpr size_t kRawBytesPerLine = 16;
// A group of uncovered bytes ends at a run of this many zero bytes.
constexpr size_t kZeroBreak = 4;

// The text goes out in pieces of about kFlushAt bytes. Before each line the
// buffer is given kLineRoom bytes of room, more than the longest line with
// its raw hex can take (a 510-byte payload quoted as text is 2042 bytes).
constexpr size_t kFlushAt = size_t{1} << 20;
constexpr size_t kLineRoom = 16 * 1024;

class Output {
public:
    explicit Output(const std::function<void(std::string_view)>& write)
        : write_(write), buf_(kFlushAt + kLineRoom) {}

    // Room for one more line; flushes what is there when the buffer is full.
    void startLine() {
        if (used_ >= kFlushAt) flush();
    }
    void flush() {
        if (used_) write_({buf_.data(), used_});
        used_ = 0;
    }

    Output& str(std::string_view s) {
        std::memcpy(at(), s.data(), s.size());
        used_ += s.size();
        return *this;
    }
    Output& ch(char c) {
        buf_[used_++] = c;
        return *this;
    }
    Output& num(int64_t v) { return moved(putInt(at(), v)); }
    Output& f32(float v) { return moved(putFloat(at(), v)); }
    Output& f64(double v) { return moved(putDouble(at(), v)); }
    Output& hex(const uint8_t* p, size_t n) { return moved(putHex(at(), p, n)); }
    Output& quoted(const uint8_t* p, size_t n) { return moved(putQuoted(at(), p, n)); }

private:
    char* at() { return buf_.data() + used_; }
    Output& moved(char* end) {
        used_ = static_cast<size_t>(end - buf_.data());
        return *this;
    }

    const std::function<void(std::string_view)>& write_;
    std::vector<char> buf_;
    size_t used_ = 0;
};

// " name=value" for one field of a payload that the layout fits.
void putField(Output& out, const FieldLayout& f, ByteView v) {
    out.ch(' ').str(f.name).ch('=');
    switch (f.type) {
    case FieldType::U8: out.num(v.u8(f.offset)); break;
    case FieldType::U16: out.num(v.u16(f.offset)); break;
    case FieldType::S16: out.num(v.s16(f.offset)); break;
    case FieldType::S32: out.num(v.s32(f.offset)); break;
    case FieldType::F32: out.f32(v.f32(f.offset)); break;
    case FieldType::F64: out.f64(v.f64(f.offset)); break;
    case FieldType::Text: {
        // Zero bytes at the end of the field are left out; the composer
        // fills the field up with them again.
        size_t n = fieldBytes(f, v.size());
        while (n > 0 && v.data()[f.offset + n - 1] == 0) --n;
        out.quoted(v.data() + f.offset, n);
        break;
    }
    }
}

// " @offset=hex" for the bytes that no field covers and that are not zero,
// in groups that a run of kZeroBreak zero bytes or a field ends.
void putUncovered(Output& out, const uint8_t* p, size_t n, const bool* covered) {
    size_t i = 0;
    while (i < n) {
        if (covered[i] || p[i] == 0) {
            ++i;
            continue;
        }
        size_t last = i;  // the last non-zero byte of the group
        for (size_t j = i + 1; j < n && !covered[j] && j - last <= kZeroBreak; ++j)
            if (p[j] != 0) last = j;
        out.str(" @").num(static_cast<int64_t>(i)).ch('=').hex(p + i, last + 1 - i);
        i = last + 1;
    }
}

void putFields(Output& out, const RecordLayout& layout, const uint8_t* p, size_t n) {
    std::array<bool, kPayloadBuffer> covered;
    std::memset(covered.data(), 0, n);
    ByteView v(p, n);
    for (const FieldLayout& f : layout.fields) {
        putField(out, f, v);
        const size_t end = f.offset + fieldBytes(f, n);
        for (size_t i = f.offset; i < end && i < n; ++i) covered[i] = true;
    }
    putUncovered(out, p, n, covered.data());
}

// Comment lines with the hex of `n` bytes, the offset of each line's first
// byte right-aligned in four columns.
void putRawLines(Output& out, const uint8_t* p, size_t n) {
    for (size_t at = 0; at < n; at += kRawBytesPerLine) {
        out.str("#   ");
        if (at < 100) out.ch(' ');
        if (at < 10) out.ch(' ');
        out.num(static_cast<int64_t>(at)).ch(':');
        for (size_t i = at; i < n && i < at + kRawBytesPerLine; ++i) out.ch(' ').hex(p + i, 1);
        out.ch('\n');
    }
}

class Dumper {
public:
    Dumper(IncStream& in, const DumpOptions& options,
           const std::function<void(std::string_view)>& write)
        : in_(in), options_(options), out_(write) {}

    DumpStatus run() {
        DumpStatus status = header();
        if (headerRead_ && !records()) status = DumpStatus::Malformed;
        out_.flush();
        return status;
    }

private:
    DumpStatus header() {
        uint8_t h[kHeaderSize];
        const size_t got = in_.readBytes(h, kHeaderSize);
        out_.startLine();
        if (got < kHeaderSize) {
            std::string what = "header cut off: " + std::to_string(got) + " of 94 bytes";
            tail(0, what, h, got);
            return DumpStatus::Malformed;
        }
        headerRead_ = true;
        ByteView v(h, kHeaderSize);
        out_.str("header");
        putFields(out_, layout::kHeader, h, kHeaderSize);
        const bool valid = v.u16(layout::kHeader.u16("mark")) == kFileMark &&
                           v.u16(layout::kHeader.u16("version")) == kFormatVersion;
        if (!valid) out_.str(" # not an INC header: mark 59111 and version 302 expected");
        out_.ch('\n');
        if (options_.raw) putRawLines(out_, h, kHeaderSize);
        return valid ? DumpStatus::Ok : DumpStatus::Malformed;
    }

    // False when the file ends in a malformed tail.
    bool records() {
        uint8_t payload[kPayloadBuffer];
        for (;;) {
            out_.startLine();
            const uint64_t offset = in_.currentOffset();
            const int type = in_.readByte();
            if (type < 0) {
                if (framer_.endAllowed()) return true;
                tail(offset, framer_.missingAtEnd(), nullptr, 0);
                return false;
            }
            const int size = in_.readByte();
            const RecordRole role = framer_.roleOf(type);
            if (size < 0) {
                const uint8_t b = static_cast<uint8_t>(type);
                tail(offset, "record " + std::to_string(type) + ": size byte missing", &b, 1);
                return false;
            }
            const size_t n = framer_.payloadBytes(type, size);
            const size_t got = in_.readBytes(payload, n);
            if (got < n) {
                cutOff(offset, role, type, size, payload, got, n);
                return false;
            }
            recordLine(offset, role, type, size, payload, n);
            framer_.advance(type, size);
        }
    }

    void recordLine(uint64_t offset, RecordRole role, int type, int size, const uint8_t* p,
                    size_t n) {
        out_.ch('@').num(static_cast<int64_t>(offset)).ch(' ').num(type).str(" (");
        out_.str(recordDisplayName(role, type, size)).str(") size=").num(size);

        const RecordLayout* layout = nullptr;
        if (role == RecordRole::Record) layout = recordLayout(type);
        else if (n) layout = &threadPointLayout();
        if (layout && layout->fits(n)) {
            putFields(out_, *layout, p, n);
        } else if (n) {
            out_.str(" hex=").hex(p, n);
        }
        note(role, type, size);
        out_.ch('\n');
        if (options_.raw) putRawLines(out_, p, n);
    }

    // Says where the loop reads a record otherwise than its size byte says.
    void note(RecordRole role, int type, int size) {
        const RecordInfo& info = recordInfo(type);
        if (!framer_.sizeAccepted(type, size)) {
            switch (role) {
            case RecordRole::Record: out_.str(" # the type takes ").num(info.words).str(" words"); break;
            case RecordRole::ThreadStart: out_.str(" # a thread start point takes 6 words"); break;
            default: out_.str(" # a thread path record takes 0 or 6 words"); break;
            }
            out_.str("; the translation stops here");
            return;
        }
        if (role != RecordRole::Record) return;
        if (framedApart(type, size)) {
            out_.str(" # size byte not read: the ").num(2 * size);
            out_.str(" bytes after it are read as records");
        } else if (info.rule == SizeRule::Roughing && size != info.words) {
            out_.str(" # 64 words when the roughing cycle is translated");
        }
    }

    void cutOff(uint64_t offset, RecordRole role, int type, int size, const uint8_t* payload,
                size_t got, size_t wanted) {
        std::string what = "record " + std::to_string(type) + ", ";
        what += recordDisplayName(role, type, size);
        what += ": " + std::to_string(got) + " of " + std::to_string(wanted) + " payload bytes";
        if (role == RecordRole::Record && recordInfo(type).rule == SizeRule::Roughing)
            what += "; passed over unless the roughing cycle is translated";
        uint8_t bytes[2 + kPayloadBuffer];
        bytes[0] = static_cast<uint8_t>(type);
        bytes[1] = static_cast<uint8_t>(size);
        std::memcpy(bytes + 2, payload, got);
        tail(offset, what, bytes, 2 + got);
    }

    void tail(uint64_t offset, std::string_view what, const uint8_t* bytes, size_t n) {
        out_.ch('@').num(static_cast<int64_t>(offset)).str(" tail (").str(what).ch(')');
        if (n) out_.str(" hex=").hex(bytes, n);
        out_.ch('\n');
    }

    IncStream& in_;
    const DumpOptions& options_;
    Output out_;
    IncFramer framer_;
    bool headerRead_ = false;
};

}  // namespace

DumpStatus dumpInc(IncStream& in, const DumpOptions& options,
                   const std::function<void(std::string_view)>& write) {
    Dumper d(in, options, write);
    return d.run();
}

}  // namespace zeftran::inctext
