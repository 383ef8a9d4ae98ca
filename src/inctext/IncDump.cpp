// Writes the text form of an INC file, framing its records as the record loop
// does and decoding each payload by the record layouts.
#include "inctext/IncDump.h"

#include <array>

#include "engine/Bytes.h"
#include "engine/IncStream.h"
#include "engine/RecordLayouts.h"
#include "engine/Records.h"
#include "inctext/IncFraming.h"
#include "inctext/TextValues.h"

namespace zeftran::inctext {

namespace {

// Renders a binary INC stream as text, one line for each record, with hex rows below it when the
// raw option is set. The header comes first; after it the loop reads a type byte, a size byte and
// as many payload bytes as the framer says, and prints the fields of a layout that fits or else
// plain hex. The framer carries the state between records, so it is asked about a record before it
// is advanced past it. Text gathers in one buffer that goes to the caller's callback in large
// pieces. Input that breaks off ends in a tail line holding the bytes that were read.
constexpr size_t kFlushAt = size_t{1} << 20;
constexpr size_t kRawBytesPerLine = 16;

// Appends " name=value" for one field of a payload that the layout fits.
void appendField(std::string& out, const FieldLayout& f, ByteView v) {
    out += ' ';
    out += f.name;
    out += '=';
    switch (f.type) {
    case FieldType::U8: appendInt(out, v.u8(f.offset)); break;
    case FieldType::U16: appendInt(out, v.u16(f.offset)); break;
    case FieldType::S16: appendInt(out, v.s16(f.offset)); break;
    case FieldType::S32: appendInt(out, v.s32(f.offset)); break;
    case FieldType::F32: appendFloat(out, v.f32(f.offset)); break;
    case FieldType::F64: appendDouble(out, v.f64(f.offset)); break;
    case FieldType::Text: {
        // Zero bytes at the end of the field are left out; the composer
        // fills the field up with them again.
        size_t n = fieldBytes(f, v.size());
        while (n > 0 && v.data()[f.offset + n - 1] == 0) --n;
        appendQuoted(out, v.data() + f.offset, n);
        break;
    }
    }
}

// Appends " @offset=hex" for the bytes that no field covers and that are not
// zero, in groups that a run of kZeroBreak zero bytes or a field ends.
constexpr size_t kZeroBreak = 4;

// Keeps the dump complete: a non-zero byte that no field explains still shows up with its offset.
// Zero bytes outside a group are dropped without a trace.
void appendUncovered(std::string& out, const uint8_t* p, size_t n, const bool* covered) {
    size_t i = 0;
    while (i < n) {
        if (covered[i] || p[i] == 0) {
            ++i;
            continue;
        }
        size_t last = i;  // the last non-zero byte of the group
        // The distance is measured from the last non-zero byte. With last = 10, j runs to 14, so a
        // non-zero byte at 14 joins the group after three zeros, while one at 15, after four,
        // starts a new group.
        for (size_t j = i + 1; j < n && !covered[j] && j - last <= kZeroBreak; ++j)
            if (p[j] != 0) last = j;
        out += " @";
        appendInt(out, static_cast<int64_t>(i));
        out += '=';
        appendHex(out, p + i, last + 1 - i);
        // Zeros looked at behind the group are scanned again and skipped at the top of the loop.
        // As last is never below i, each pass moves forward.
        i = last + 1;
    }
}

// The caller must have checked that the layout fits n bytes, because the fields are read without a
// further test. n may not exceed kPayloadBuffer, the size of the coverage map.
void appendFields(std::string& out, const RecordLayout& layout, const uint8_t* p, size_t n) {
    std::array<bool, kPayloadBuffer> covered{};
    ByteView v(p, n);
    for (const FieldLayout& f : layout.fields) {
        appendField(out, f, v);
        size_t end = f.offset + fieldBytes(f, n);
        for (size_t i = f.offset; i < end && i < n; ++i) covered[i] = true;
    }
    appendUncovered(out, p, n, covered.data());
}

void appendRawLines(std::string& out, const uint8_t* p, size_t n) {
    // A payload of 40 bytes gives rows at 0, 16 and 32, the last with 8 bytes; an empty payload
    // gives none.
    for (size_t at = 0; at < n; at += kRawBytesPerLine) {
        // "#", then the offset in the payload right-aligned in four columns.
        out += "#   ";
        if (at < 100) out += ' ';
        if (at < 10) out += ' ';
        appendInt(out, static_cast<int64_t>(at));
        out += ':';
        for (size_t i = at; i < n && i < at + kRawBytesPerLine; ++i) {
            out += ' ';
            appendHex(out, p + i, 1);
        }
        out += '\n';
    }
}

// Serves a single run: the framer state, the text buffer and the header flag are not reset
// afterwards. The stream, the options and the callback are held by reference and must outlive the
// object.
class Dumper {
public:
    Dumper(IncStream& in, const DumpOptions& options,
           const std::function<void(std::string_view)>& write)
        : in_(in), options_(options), write_(write) {}

    DumpStatus run() {
        DumpStatus status = header();
        // A complete header with a wrong mark or version still has its records dumped, and the
        // status stays Malformed. Only a header that is cut off ends the dump here.
        if (status == DumpStatus::Ok || headerRead_) {
            if (!records()) status = DumpStatus::Malformed;
        }
        if (!out_.empty()) write_(out_);
        return status;
    }

private:
    DumpStatus header() {
        uint8_t h[kHeaderSize];
        size_t got = in_.readBytes(h, kHeaderSize);
        if (got < kHeaderSize) {
            std::string what = "header cut off: ";
            appendInt(what, static_cast<int64_t>(got));
            what += " of 94 bytes";
            // Only the first `got` bytes of h have been filled, so no more than those are shown.
            tail(0, what, h, got);
            return DumpStatus::Malformed;
        }
        headerRead_ = true;
        ByteView v(h, kHeaderSize);
        out_ += "header mark=";
        appendInt(out_, v.u16(0));
        out_ += " version=";
        appendInt(out_, v.u16(2));
        std::array<bool, kHeaderSize> covered{};
        // Mark and version are already printed by name. The other header bytes appear only where
        // they are not zero.
        for (size_t i = 0; i < 4; ++i) covered[i] = true;
        appendUncovered(out_, h, kHeaderSize, covered.data());
        bool valid = v.u16(0) == kFileMark && v.u16(2) == kFormatVersion;
        if (!valid) out_ += " # not an INC header: mark 59111 and version 302 expected";
        out_ += '\n';
        if (options_.raw) appendRawLines(out_, h, kHeaderSize);
        return valid ? DumpStatus::Ok : DumpStatus::Malformed;
    }

    // False when the file ends in a malformed tail.
    bool records() {
        uint8_t payload[kPayloadBuffer];
        for (;;) {
            // Taken before the type byte is read, so that the @ offset of a record or tail line
            // points to the first byte of the record.
            uint64_t offset = in_.currentOffset();
            int type = in_.readByte();
            if (type < 0) {
                // The end of the file is good only between records and outside a thread sequence;
                // the framer knows which applies.
                if (framer_.endAllowed()) return true;
                tail(offset, "end of file inside a thread sequence: end marker 80 or 220 missing",
                     nullptr, 0);
                return false;
            }
            int size = in_.readByte();
            RecordRole role = framer_.roleOf(type);
            if (size < 0) {
                uint8_t b = static_cast<uint8_t>(type);
                std::string what = "record ";
                appendInt(what, type);
                what += ": size byte missing";
                tail(offset, what, &b, 1);
                return false;
            }
            // The length comes from the framer and not from the size byte alone, since some types
            // are read with another length than that byte states. It must not exceed
            // kPayloadBuffer.
            size_t n = framer_.payloadBytes(type, size);
            size_t got = in_.readBytes(payload, n);
            if (got < n) {
                std::string what = "record ";
                appendInt(what, type);
                what += ", ";
                what += recordDisplayName(role, type, size);
                what += ": ";
                appendInt(what, static_cast<int64_t>(got));
                what += " of ";
                appendInt(what, static_cast<int64_t>(n));
                what += " payload bytes";
                if (role == RecordRole::Record && recordInfo(type).rule == SizeRule::Roughing)
                    what += "; passed over unless the roughing cycle is translated";
                // Puts type, size and the partial payload back together in file order. With 5
                // payload bytes read, the tail shows 7 bytes.
                uint8_t bytes[2 + kPayloadBuffer];
                bytes[0] = static_cast<uint8_t>(type);
                bytes[1] = static_cast<uint8_t>(size);
                for (size_t i = 0; i < got; ++i) bytes[2 + i] = payload[i];
                tail(offset, what, bytes, 2 + got);
                return false;
            }
            recordLine(offset, role, type, size, payload, n);
            // Must follow recordLine, whose note asks the framer whether the size is accepted in
            // the state before this record.
            framer_.advance(type, size);
            // Tested only between records, so each piece handed over ends with a whole line. A
            // piece can be longer than kFlushAt by part of the last record's text.
            if (out_.size() >= kFlushAt) {
                write_(out_);
                out_.clear();
            }
        }
    }

    void recordLine(uint64_t offset, RecordRole role, int type, int size, const uint8_t* p,
                    size_t n) {
        out_ += '@';
        appendInt(out_, static_cast<int64_t>(offset));
        out_ += ' ';
        appendInt(out_, type);
        out_ += " (";
        out_ += recordDisplayName(role, type, size);
        out_ += ") size=";
        appendInt(out_, size);

        const RecordLayout* layout = nullptr;
        // Inside a thread sequence the type byte does not select a layout: points with a payload
        // share one layout, and records without a payload need none.
        if (role == RecordRole::Record) layout = recordLayout(type);
        else if (n) layout = &threadPointLayout();
        // The fit test guards the field reads. A payload of unexpected length is printed as hex
        // instead, so none of its bytes are lost.
        if (layout && layout->fits(n)) {
            appendFields(out_, *layout, p, n);
        } else if (n) {
            out_ += " hex=";
            appendHex(out_, p, n);
        }
        appendNote(role, type, size);
        out_ += '\n';
        if (options_.raw) appendRawLines(out_, p, n);
    }

    // Says where the loop reads a record otherwise than its size byte says.
    void appendNote(RecordRole role, int type, int size) {
        const RecordInfo& info = recordInfo(type);
        // A refused size outweighs the other notes, hence the return at the end of this block.
        if (!framer_.sizeAccepted(type, size)) {
            out_ += " # ";
            switch (role) {
            case RecordRole::Record:
                out_ += "the type takes ";
                appendInt(out_, info.words);
                out_ += " words";
                break;
            case RecordRole::ThreadStart: out_ += "a thread start point takes 6 words"; break;
            default: out_ += "a thread path record takes 0 or 6 words"; break;
            }
            out_ += "; the translation stops here";
            return;
        }
        if (role != RecordRole::Record) return;
        // With a size byte of 3 the note speaks of 6 bytes: sizes count words of two bytes, and
        // the loop takes these bytes as the next records.
        if (info.rule == SizeRule::NoneRead && size != 0) {
            out_ += " # size byte not read: the ";
            appendInt(out_, 2 * size);
            out_ += " bytes after it are read as records";
        } else if (info.rule == SizeRule::Roughing && size != info.words) {
            out_ += " # 64 words when the roughing cycle is translated";
        }
    }

    // `bytes` may be null only when n is 0, as for an end of file inside a thread sequence.
    void tail(uint64_t offset, std::string_view what, const uint8_t* bytes, size_t n) {
        out_ += '@';
        appendInt(out_, static_cast<int64_t>(offset));
        out_ += " tail (";
        out_ += what;
        out_ += ')';
        if (n) {
            out_ += " hex=";
            appendHex(out_, bytes, n);
        }
        out_ += '\n';
    }

    IncStream& in_;
    const DumpOptions& options_;
    const std::function<void(std::string_view)>& write_;
    IncFramer framer_;
    std::string out_;
    // Tells a complete header with wrong values, after which the records are still read, from one
    // that is cut off.
    bool headerRead_ = false;
};

}  // namespace

DumpStatus dumpInc(IncStream& in, const DumpOptions& options,
                   const std::function<void(std::string_view)>& write) {
    Dumper d(in, options, write);
    return d.run();
}

}  // namespace zeftran::inctext
