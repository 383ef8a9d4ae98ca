// Look-ahead queries. Each is a forward scan of the input from the record
// boundary behind the record being translated, returning there before it
// returns. A scan's answer is remembered with the stretch it passed over: a
// later query of the same kind asked from a record boundary inside that
// stretch has the same answer, so files where many records ask about a record
// far ahead (or missing) are read once, not once per asking record.
//
// The record loop reads the same framing as the scans (type, size, twice the
// size in payload bytes) everywhere except at a "none read" type carrying a
// non-zero size, where the loop goes on directly behind the size byte. A
// remembered stretch therefore ends at the first such record.
#include "statements/LookAhead.h"

#include <algorithm>
#include <array>

#include "inc/Bytes.h"
#include "context/Convert.h"
#include "inc/Records.h"

namespace zeftran {

namespace {

using PayloadBuffer = std::array<uint8_t, kPayloadBuffer>;

// Walks the records from the current offset; the destructor returns to the
// offset where the walk started.
class Scan {
public:
    explicit Scan(IncStream& in) : in_(in), start_(in.currentOffset()), offset_(start_) {}
    ~Scan() { in_.seekTo(start_); }
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;

    // Reads the next record's type and size bytes; false at the end of the
    // file, also when the file ends after a type byte.
    bool next() {
        offset_ = in_.currentOffset();
        int t = in_.readByte();
        if (t < 0) return false;
        int s = in_.readByte();
        if (s < 0) return false;
        type_ = t;
        length_ = static_cast<size_t>(s) * 2;
        if (divergence_ == kNoOffset && s != 0 && recordInfo(t).rule == SizeRule::NoneRead)
            divergence_ = offset_;
        return true;
    }
    void pass() { in_.skipBytes(length_); }
    // Reads the whole payload; false when it runs past the end of the file.
    bool read(PayloadBuffer& buf, size_t* got = nullptr) {
        size_t n = in_.readBytes(buf.data(), length_);
        if (got) *got = n;
        return n == length_;
    }

    int type() const { return type_; }
    size_t length() const { return length_; }
    // The record in hand, or where the walk ended.
    uint64_t offset() const { return offset_; }
    // The stretch of record boundaries from which a walk meets the same
    // records up to this one.
    ScanSpan span() const { return {true, start_, std::min(offset_, divergence_)}; }

private:
    IncStream& in_;
    uint64_t start_;
    uint64_t offset_;
    int type_ = -1;
    size_t length_ = 0;
    uint64_t divergence_ = kNoOffset;
};

// Copies a payload into a fixed buffer: no more than the buffer holds, and
// the buffer's bytes beyond a shorter payload stay as they were.
template <size_t N>
size_t copyInto(std::array<uint8_t, N>& dest, const uint8_t* src, size_t length) {
    size_t n = std::min(length, N);
    std::copy_n(src, n, dest.begin());
    return n;
}

template <size_t N, class Memo>
Memo* findSlot(std::array<Memo, N>& slots, int32_t key, uint64_t at) {
    for (Memo& m : slots)
        if (m.key == key && m.span.covers(at)) return &m;
    return nullptr;
}

// The slot a new answer for `key` goes to: the one holding that key, else
// the older one.
template <size_t N, class Memo>
Memo& slotFor(std::array<Memo, N>& slots, unsigned& next, int32_t key) {
    for (Memo& m : slots)
        if (m.span.valid && m.key == key) return m;
    Memo& m = slots[next];
    next = (next + 1) % N;
    return m;
}

std::string recordDetail(uint64_t offset, int type, std::string what) {
    return describeRecordError(RecordError{offset, type, std::move(what)});
}

}  // namespace

void flushDeferredTexts(RunContext& ctx) {
    for (const std::string& text : ctx.modal.deferredTexts) ctx.out.emitStatement(text);
    ctx.modal.deferredTexts.clear();
}

void writeTextsAfterToolChange(RunContext& ctx) {
    PayloadBuffer buf;
    Scan scan(ctx.in);
    while (scan.next()) {
        switch (scan.type()) {
        case 7: case 8: case 9: case 10: case 17: case 199: case 201: case 243:
            return;
        case 214:
            if (!scan.read(buf)) return;  // cut off by the end of the file: not written
            ctx.out.emitStatement(ByteView(buf.data(), scan.length()).text());
            break;
        default:
            scan.pass();
        }
    }
}

bool isDrillingOperation(int32_t code) {
    return code == 5 || code == 8 || code == 15 || code == 20 || code == 25;
}

bool isWireOperation(int32_t code) { return code == 26 || code == 28 || code == 34 || code == 39; }

int32_t nextCycleType(RunContext& ctx) {
    LookAheadState& la = ctx.state.lookAhead;
    if (!la.plainScans && la.cycle.span.covers(ctx.in.currentOffset())) return la.cycle.value;

    int32_t result = -1;
    PayloadBuffer buf;
    Scan scan(ctx.in);
    while (scan.next()) {
        if (scan.type() == 81 || scan.type() == 83) {
            if (scan.read(buf)) {
                // The record's own buffer (36 or 72 bytes) reads zero beyond a shorter payload.
                std::array<uint8_t, 72> local{};
                copyInto(local, buf.data(), std::min(scan.length(), size_t{scan.type() == 81 ? 36u : 72u}));
                result = ByteView(local.data(), local.size()).u16(0);
            }
            break;
        }
        scan.pass();
    }
    la.cycle.span = scan.span();
    la.cycle.value = result;
    return result;
}

int32_t nextWireValue(RunContext& ctx) {
    LookAheadState& la = ctx.state.lookAhead;
    ValueMemo& memo = la.wire;
    if (la.plainScans || !memo.span.covers(ctx.in.currentOffset())) {
        memo.value = -1;
        memo.malformed = false;
        memo.detail.clear();
        PayloadBuffer buf;
        Scan scan(ctx.in);
        while (scan.next()) {
            if (scan.type() == 4) {
                size_t got = 0;
                if (scan.length() != 40) {
                    std::string what = "koko ";
                    appendInt(what, static_cast<int64_t>(scan.length() / 2));
                    what += " sanaa, odotettiin 20";
                    memo.malformed = true;
                    memo.detail = recordDetail(scan.offset(), 4, std::move(what));
                } else if (!scan.read(buf, &got)) {
                    std::string what = "tietue katkeaa: ";
                    appendInt(what, static_cast<int64_t>(got));
                    what += " tavua 40 tavusta";
                    memo.malformed = true;
                    memo.detail = recordDetail(scan.offset(), 4, std::move(what));
                } else {
                    memo.value = truncateToInt32(ByteView(buf.data(), 40).f32(24));
                }
                break;
            }
            scan.pass();
        }
        memo.span = scan.span();
    }
    if (memo.malformed) {
        ctx.messages.showMessage(104, ctx.options.inputPath, memo.detail);
        return -1;
    }
    return memo.value;
}

double nextThickValue(RunContext& ctx, int type) {
    LookAheadState& la = ctx.state.lookAhead;
    const uint64_t at = ctx.in.currentOffset();
    if (!la.plainScans) {
        if (ValueMemo* m = findSlot(la.thick, type, at)) return m->real;
    }

    double result = 0.0;
    PayloadBuffer buf;
    Scan scan(ctx.in);
    while (scan.next()) {
        if (scan.type() == type) {
            if (scan.read(buf)) {
                // Zero beyond a payload shorter than the double.
                std::array<uint8_t, 8> local{};
                copyInto(local, buf.data(), scan.length());
                result = ByteView(local.data(), local.size()).f64(0);
            }
            break;
        }
        // Reading the payload and seeking over it differ in nothing observable.
        scan.pass();
    }
    ValueMemo& m = slotFor(la.thick, la.thickNext, type);
    m.span = scan.span();
    m.key = type;
    m.real = result;
    return result;
}

void findNextToolDefinition(RunContext& ctx) {
    LookAheadState& la = ctx.state.lookAhead;
    ToolDefinitionMemo& memo = la.definition;
    la.toolDefinitionFound = false;
    if (!la.plainScans && memo.span.covers(ctx.in.currentOffset())) {
        if (memo.found) {
            copyInto(la.toolDefinition, memo.bytes.data(), memo.length);
            la.toolDefinitionFound = true;
        }
        return;
    }

    memo.found = false;
    PayloadBuffer buf;
    Scan scan(ctx.in);
    while (scan.next()) {
        const int t = scan.type();
        if (t == 7 || t == 9) break;
        if (t == 8 || t == 10 || t == 17) {
            if (scan.read(buf)) {
                memo.length = copyInto(la.toolDefinition, buf.data(), scan.length());
                copyInto(memo.bytes, buf.data(), memo.length);
                memo.found = true;
                la.toolDefinitionFound = true;
            }
            break;
        }
        scan.pass();
    }
    memo.span = scan.span();
}

void findNextToolChange(RunContext& ctx, int32_t toolNumber) {
    LookAheadState& la = ctx.state.lookAhead;
    const uint64_t at = ctx.in.currentOffset();
    la.toolChange201Found = false;
    la.toolChange199Found = false;

    if (!la.plainScans) {
        if (const ToolChangeMemo* m = findSlot(la.change, toolNumber, at)) {
            if (m->passed199 != kNoOffset && m->passed199 >= at) la.toolChange199 = m->passed199Bytes;
            if (m->passed201 != kNoOffset && m->passed201 >= at) la.toolChange201 = m->passed201Bytes;
            if (m->stopType == 199) {
                copyInto(la.toolChange199, m->stopBytes.data(), m->stopLength);
                la.toolChange199Found = true;
            } else if (m->stopType == 201) {
                copyInto(la.toolChange201, m->stopBytes.data(), m->stopLength);
                la.toolChange201Found = true;
            }
            return;
        }
    }

    // The answer can be replayed from another start only when it does not
    // hang on bytes an earlier scan left in the buffers: every record read
    // carries its tool number, and the last one passed over fills its buffer.
    ToolChangeMemo scratch;
    ToolChangeMemo& memo = la.plainScans ? scratch : slotFor(la.change, la.changeNext, toolNumber);
    memo = ToolChangeMemo{};
    memo.key = toolNumber;
    bool replayable = true;
    bool passed199Whole = true, passed201Whole = true;

    PayloadBuffer buf;
    Scan scan(ctx.in);
    while (scan.next()) {
        const int t = scan.type();
        if (t != 199 && t != 201) {
            scan.pass();
            continue;
        }
        if (!scan.read(buf)) break;  // cut off: not found, the buffer as it was
        const size_t length = scan.length();
        int32_t number;
        if (t == 201) {
            copyInto(la.toolChange201, buf.data(), length);
            number = ByteView(la.toolChange201.data(), la.toolChange201.size()).s16(6);
            if (length < 8) replayable = false;
        } else {
            copyInto(la.toolChange199, buf.data(), length);
            number = ByteView(la.toolChange199.data(), la.toolChange199.size()).s32(60);
            if (length < 64) replayable = false;
        }
        if (number == toolNumber) {
            if (t == 201) {
                memo.passed201 = scan.offset();
                memo.passed201Bytes = la.toolChange201;
                passed201Whole = length >= la.toolChange201.size();
            } else {
                memo.passed199 = scan.offset();
                memo.passed199Bytes = la.toolChange199;
                passed199Whole = length >= la.toolChange199.size();
            }
            continue;
        }
        memo.stopType = t;
        memo.stopLength = copyInto(memo.stopBytes, buf.data(), length);
        if (t == 201)
            la.toolChange201Found = true;
        else
            la.toolChange199Found = true;
        break;
    }
    memo.span = scan.span();
    memo.span.valid = replayable && passed199Whole && passed201Whole;
}

int32_t nextToolIsTurret(RunContext& ctx) {
    findNextToolDefinition(ctx);
    findNextToolChange(ctx, -1);
    const LookAheadState& la = ctx.state.lookAhead;
    if (!la.toolDefinitionFound || !la.toolChange199Found) return 0;
    const int32_t t = ByteView(la.toolDefinition.data(), la.toolDefinition.size()).s32(0);
    if (t == 2 || t == 3) return 1;
    if ((t == 0 || t == 1) && (la.toolChange199[100] & 1)) return 1;
    return 0;
}

int32_t preselectedToolNumber(const LookAheadState& la) {
    if (la.toolChange201Found)
        return ByteView(la.toolChange201.data(), la.toolChange201.size()).s16(6);
    if (la.toolChange199Found)
        return ByteView(la.toolChange199.data(), la.toolChange199.size()).s32(60);
    return 0;
}

}  // namespace zeftran
