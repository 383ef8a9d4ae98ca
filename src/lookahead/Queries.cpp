// The look-ahead queries: each asks the next stop of its kind, reads the
// record there and acts as its kind's table says.
#include "lookahead/Queries.h"

#include <algorithm>
#include <array>
#include <memory>

#include "inc/Bytes.h"
#include "inc/RecordLayouts.h"
#include "lookahead/KeptAnswers.h"

namespace zeftran {

namespace {

// Copies a payload into a fixed buffer: no more than the buffer holds, and
// the buffer's bytes beyond a shorter payload stay as they were.
template <size_t N>
size_t copyInto(std::array<uint8_t, N>& dest, const uint8_t* src, size_t length) {
    const size_t n = std::min(length, N);
    std::copy_n(src, n, dest.begin());
    return n;
}

constexpr size_t k199Number = layout::kToolChange.s32("toolNumber");
constexpr size_t k201Number = layout::kShortToolChange.s16("toolNumber");

// Whether a tool change carries its whole tool number, so that the number
// does not hang on what earlier records left in the buffer.
bool carriesNumber(const StopRecord& r) {
    return r.length() >= (r.type == 201 ? k201Number + 2 : k199Number + 4);
}
int32_t ownNumber(const StopRecord& r) {
    const ByteView p(r.bytes.data(), r.bytes.size());
    return r.type == 201 ? p.s16(k201Number) : p.s32(k199Number);
}

// Reads a tool change into its buffer as the scan does; its tool number as
// the buffer then holds it.
int32_t readIntoBuffer(LookAheadState& la, const StopRecord& r) {
    if (r.type == 201) {
        copyInto(la.toolChange201, r.bytes.data(), r.length());
        return ByteView(la.toolChange201.data(), la.toolChange201.size()).s16(k201Number);
    }
    copyInto(la.toolChange199, r.bytes.data(), r.length());
    return ByteView(la.toolChange199.data(), la.toolChange199.size()).s32(k199Number);
}

void passInto(Run& run, const StopRecord& r) {
    const size_t n = std::min<size_t>(r.length(), r.type == 201 ? layout::kShortToolChange.size : layout::kToolChange.size);
    (r.type == 201 ? run.of201 : run.of199).pass({r.offset, {r.bytes.begin(), r.bytes.begin() + n}});
}

// The run from `c`, a tool change read whole that carries its number: kept,
// or walked and kept.
std::shared_ptr<const Run> runFrom(StopWalk& w, KeptAnswers& kept, uint64_t c) {
    if (auto it = kept.runs.find(c); it != kept.runs.end()) return it->second;
    auto run = std::make_shared<Run>();
    StopRecord r;
    readStopRecord(w.in(), c, r);
    const int32_t number = ownNumber(r);
    KeptWalk walk(w.start(), kept.sparseShift);
    walk.crossing(c);
    walk.keep(c);
    passInto(*run, r);
    for (;;) {
        const uint64_t y = w.nextStop(Kind::Change, r.next());
        if (y == kEnd) break;
        readStopRecord(w.in(), y, r);
        if (!r.whole() || !carriesNumber(r) || ownNumber(r) != number) {
            run->end = y;
            break;
        }
        const bool crossing = walk.crossing(y);
        if (auto it = crossing ? kept.runs.find(y) : kept.runs.end(); it != kept.runs.end()) {
            // A run kept from here on: its end, and its steps from here.
            const Run& rest = *it->second;
            run->end = rest.end;
            for (const PassedChange& s : rest.of199.steps)
                if (s.offset >= y) run->of199.pass(s);
            for (const PassedChange& s : rest.of201.steps)
                if (s.offset >= y) run->of201.pass(s);
            break;
        }
        if (crossing) walk.keep(y);
        passInto(*run, r);
    }
    std::shared_ptr<const Run> done = std::move(run);
    walk.settle([&](uint64_t o) { kept.runs[o] = done; });
    return done;
}

// Puts what the run's records after `c` leave into the buffers.
void applyRun(LookAheadState& la, const Run& run, uint64_t c) {
    for (const PassedChange& s : run.of199.steps)
        if (s.offset > c) std::copy(s.bytes.begin(), s.bytes.end(), la.toolChange199.begin());
    for (const PassedChange& s : run.of201.steps)
        if (s.offset > c) std::copy(s.bytes.begin(), s.bytes.end(), la.toolChange201.begin());
}

PartInfoLook partInfoOf(const StopRecord& r) {
    // The bytes beyond a shorter payload read zero.
    const ByteView p(r.bytes.data(), r.bytes.size());
    PartInfoLook a;
    a.found = true;
    a.units = r.type == 201 ? (p.u16(layout::kShortToolChange.u16("flags")) >> 2) & 1
                            : p.s32(layout::kToolChange.s32("unitsCode")) & 1;
    a.partNumber = r.type == 201 ? p.s16(layout::kShortToolChange.s16("partNumber"))
                                 : p.s32(layout::kToolChange.s32("partNumber"));
    return a;
}

}  // namespace

int32_t lookCycleType(LookAheadState& la, IncStream& in) {
    StopWalk w(la, in);
    const uint64_t c = w.nextStop(Kind::Cycle, w.start());
    if (c == kEnd) return -1;
    const StopRecord& r = w.record(c);
    if (!r.whole()) return -1;
    // The record's own buffer (36 or 72 bytes) reads zero beyond a shorter
    // payload, as the record's bytes do here: the field lies within both.
    constexpr size_t kType = layout::kCycleShort.u16("cycleType");
    static_assert(kType + 2 <= 36);
    return ByteView(r.bytes.data(), r.bytes.size()).u16(kType);
}

WireLook lookWire(LookAheadState& la, IncStream& in) {
    WireLook a;
    {
        StopWalk w(la, in);
        const uint64_t c = w.nextStop(Kind::Wire, w.start());
        if (c != kEnd) {
            const StopRecord& r = w.record(c);
            a.offset = c;
            a.size = r.size;
            a.got = r.got;
            if (r.length() != layout::kWire.size) {
                a.malformed = a.wrongSize = true;
            } else if (!r.whole()) {
                a.malformed = true;
            } else {
                a.raw = ByteView(r.bytes.data(), r.length()).f32(layout::kWire.f32("operationValue"));
                a.found = true;
            }
        }
    }
    la.wireMalformed = a.malformed;
    return a;
}

double lookThick(LookAheadState& la, IncStream& in, int type) {
    StopWalk w(la, in);
    const uint64_t c = w.nextStop(type == 61 ? Kind::Thick61 : Kind::Thick60, w.start());
    if (c == kEnd) return 0.0;
    const StopRecord& r = w.record(c);
    if (!r.whole()) return 0.0;
    // Zero beyond a payload shorter than the double.
    std::array<uint8_t, 8> local{};
    copyInto(local, r.bytes.data(), r.length());
    return ByteView(local.data(), local.size()).f64(layout::kThickValue.f64("thickness"));
}

void lookToolDefinition(LookAheadState& la, IncStream& in) {
    StopWalk w(la, in);
    la.toolDefinitionFound = false;
    const uint64_t c = w.nextStop(Kind::Definition, w.start());
    if (c == kEnd) return;
    const StopRecord& r = w.record(c);
    if (actOf(Kind::Definition, r.type) != Act::Answer || !r.whole()) return;
    la.toolDefinitionFound = true;
    copyInto(la.toolDefinition, r.bytes.data(), r.length());
}

void lookToolChange(LookAheadState& la, IncStream& in, int32_t toolNumber) {
    la.toolChange201Found = false;
    la.toolChange199Found = false;
    StopWalk w(la, in);
    uint64_t c = w.nextStop(Kind::Change, w.start());
    while (c != kEnd) {
        const StopRecord& r = w.record(c);
        if (!r.whole()) return;  // cut off: not found, the buffers as they were
        if (readIntoBuffer(la, r) != toolNumber) {
            (r.type == 201 ? la.toolChange201Found : la.toolChange199Found) = true;
            return;
        }
        // A change to the tool asked for: passed, and with it the run of
        // changes to that tool behind it.
        if (KeptAnswers* kept = w.runs(); kept && carriesNumber(r)) {
            const std::shared_ptr<const Run> run = runFrom(w, *kept, c);
            applyRun(la, *run, c);
            c = run->end;
        } else {
            c = w.nextStop(Kind::Change, r.next());
        }
    }
}

void lookTexts(LookAheadState& la, IncStream& in, const std::function<void(std::string_view)>& text) {
    StopWalk w(la, in);
    for (uint64_t c = w.nextStop(Kind::Texts, w.start()); c != kEnd;) {
        const StopRecord& r = w.record(c);
        if (actOf(Kind::Texts, r.type) != Act::Take) return;
        if (!r.whole()) return;  // cut off by the end of the file: not written
        text(ByteView(r.bytes.data(), r.length()).text());
        c = w.nextStop(Kind::Texts, r.next());
    }
}

PartInfoLook lookPartInfo(LookAheadState& la, IncStream& in, std::string& partName) {
    StopWalk w(la, in);
    for (uint64_t c = w.nextStop(Kind::PartInfo, w.start()); c != kEnd;) {
        const StopRecord& r = w.record(c);
        if (!r.whole()) return {};
        if (actOf(Kind::PartInfo, r.type) != Act::Take) return partInfoOf(r);
        partName.assign(ByteView(r.bytes.data(), r.length()).text());
        c = w.nextStop(Kind::PartInfo, r.next());
    }
    return {};
}

PartInfoLook lookUnits(LookAheadState& la, IncStream& in) {
    std::string name;
    if (la.plainScans) return lookPartInfo(la, in, name);
    // Only the tool changes matter: a record 244 cut off by the end of the
    // file, which ends the plain scan, has no tool change behind it.
    StopWalk w(la, in);
    const uint64_t c = w.nextStop(Kind::Change, w.start());
    if (c == kEnd) return {};
    const StopRecord& r = w.record(c);
    if (!r.whole()) return {};
    return partInfoOf(r);
}

}  // namespace zeftran
