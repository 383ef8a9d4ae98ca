// The kept answers and the walk to a kind's next stop.
#include "lookahead/KeptAnswers.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zeftran {

void KeptAnswersDeleter::operator()(KeptAnswers* k) const { delete k; }

void KeptWalk::thin() {
    sparse_ = true;
    std::erase_if(kept_, [&](uint64_t o) { return !(o & kCheckpoint) && (o & ~kCheckpoint) - start_ >= dense_; });
}

namespace {

// The type and size bytes at `x`, which lie in the file: in place where the
// window holds them.
inline void readFraming(IncStream& in, uint64_t x, uint8_t framing[2]) {
    size_t n;
    if (const uint8_t* p = in.peek(x, &n); n >= 2) {
        framing[0] = p[0];
        framing[1] = p[1];
        return;
    }
    in.seekTo(x);
    in.readBytes(framing, 2);
}

// By type: the kinds that stop there, a bit each.
constexpr std::array<uint8_t, 256> kStopKinds = [] {
    std::array<uint8_t, 256> m{};
    for (int t = 0; t < 256; ++t)
        for (int k = 0; k < kKinds; ++k)
            if (stopsAt(static_cast<Kind>(k), t)) m[t] |= static_cast<uint8_t>(1u << k);
    return m;
}();
static_assert(kKinds <= 8, "the kinds are bits of a byte");

// From `x`, a node of a chain, on along it to the first node at or after
// `to`, or to where it ends: in place where the window holds the bytes.
uint64_t stepTo(IncStream& in, uint64_t x, uint64_t to) {
    const uint64_t length = in.fileLength();
    while (x < to && x + 2 <= length) {
        size_t n;
        const uint8_t* p = in.peek(x, &n);
        if (n < 2) {
            uint8_t framing[2];
            readFraming(in, x, framing);
            x += 2 + 2 * uint64_t{framing[1]};
            continue;
        }
        // Within the window: i is x's place in it.
        size_t i = 0;
        const size_t stop = static_cast<size_t>(std::min<uint64_t>(n, to - x));
        while (i < stop && i + 2 <= n) i += 2 + 2 * size_t{p[i + 1]};
        x += i;
    }
    return x;
}

}  // namespace

void readStopRecord(IncStream& in, uint64_t at, StopRecord& r) {
    uint8_t framing[2];
    readFraming(in, at, framing);
    r.offset = at;
    r.type = framing[0];
    r.size = framing[1];
    r.bytes.fill(0);
    in.seekTo(at + 2);
    r.got = in.readBytes(r.bytes.data(), r.length());
}

uint64_t plainNextStop(IncStream& in, Kind k, uint64_t x) {
    const uint64_t length = in.fileLength();
    for (;;) {
        if (x + 2 > length) return kEnd;
        uint8_t framing[2];
        readFraming(in, x, framing);
        if (stopsAt(k, framing[0])) return x;
        x += 2 + 2 * static_cast<uint64_t>(framing[1]);
    }
}

void KeptAnswers::startQuery(uint64_t at) {
    low_ = std::max(low_, at);
    size_t n = runs.size();
    for (const auto& t : stops_) n += t.size();
    if (n < pruneAt_) return;
    n = 0;
    for (auto& t : stops_) {
        t.dropBelow(low_);
        n += t.size();
    }
    std::erase_if(runs, [&](const auto& e) { return e.first < low_; });
    n += runs.size();
    pruneAt_ = std::max(kPruneMin, 2 * n);
}

uint64_t KeptAnswers::nextStop(IncStream& in, Kind k, uint64_t from, uint64_t queryStart, Seen* seen) {
    OffsetMap<uint64_t>& table = stops_[static_cast<int>(k)];
    uint8_t unseen = seen ? static_cast<uint8_t>(0xFF) : 0;
    const std::array<Act, 256>& acts = kActs[static_cast<int>(k)];
    const uint64_t length = in.fileLength();
    KeptWalk walk(queryStart, sparseShift);
    uint64_t x = from, answer = kEnd;
    for (bool done = false; !done;) {
        if (x + 2 > length) break;  // the chain ends: kEnd
        size_t n;
        const uint8_t* p = in.peek(x, &n);
        uint8_t framing[2];
        if (n < 2) {
            // Not in the window: the bytes read into it, one record.
            readFraming(in, x, framing);
            p = framing;
            n = 2;
        }
        // The records whose type and size lie in these n bytes from x; i is
        // the place of the one in hand. (Walking the window in place takes
        // the far-cycle files from about 5.9 to 3.9 ms per MB.)
        size_t i = 0;
        while (i + 2 <= n) {
            const uint64_t at = x + i;
            const bool crossing = walk.crossing(at);
            if (crossing)
                if (const uint64_t* kept = table.find(at)) {
                    answer = *kept;
                    if (seen) seen->end = at;
                    done = true;
                    break;
                }
            const uint8_t type = p[i], size = p[i + 1];
            if (const uint8_t here = kStopKinds[type] & unseen) {
                for (uint8_t m = here; m; m &= static_cast<uint8_t>(m - 1)) seen->first[std::countr_zero(m)] = at;
                unseen &= static_cast<uint8_t>(~here);
            }
            if (acts[type] != Act::Pass) {
                if (seen) seen->end = at;
                answer = at;
                done = true;
                break;
            }
            if (crossing) walk.keep(at);
            i += 2;
            if ((type | size) != 0) {
                i += 2 * size_t{size};
                continue;
            }
            // A run of zero words, each a record of type 0 without payload,
            // which no kind stops at: passed 8 bytes at a time.
            uint64_t word;
            while (i + 8 <= n && (std::memcpy(&word, p + i, 8), word == 0)) i += 8;
            while (i + 2 <= n && (p[i] | p[i + 1]) == 0) i += 2;
        }
        if (!done) x += i;
    }
    walk.settle([&](uint64_t o) { table.assign(o, answer); });
    return answer;
}

uint64_t KeptAnswers::nextStopFollowed(IncStream& in, Kind k, uint64_t start) {
    Followed& f = followed_;
    // Stepped on to the start, which must be a node of it.
    const uint64_t x = f.at != kEnd && f.at <= start ? stepTo(in, f.at, start) : kEnd;
    if (x != start) {
        f.next.fill(kUnknown);  // another chain: followed from here
        f.from.fill(start);
    } else {
        for (int j = 0; j < kKinds; ++j) {
            if (f.next[j] < start) f.next[j] = kUnknown;  // passed
            f.from[j] = std::max(f.from[j], start);
        }
    }
    f.at = start;
    const int kind = static_cast<int>(k);
    if (f.next[kind] != kUnknown) return f.next[kind];
    // The walk notes the first stop of every kind on its way: the kinds
    // asked after it from here need walk only beyond it.
    Seen seen;
    seen.first.fill(kUnknown);
    const uint64_t from = f.from[kind];
    f.next[kind] = nextStop(in, k, from, start, &seen);
    for (int j = 0; j < kKinds; ++j) {
        if (f.next[j] != kUnknown || f.from[j] != from) continue;
        if (seen.first[j] != kUnknown)
            f.next[j] = seen.first[j];
        else if (seen.end == kEnd)
            f.next[j] = kEnd;
        else
            f.from[j] = seen.end;
    }
    return f.next[kind];
}

const StopRecord& KeptAnswers::record(IncStream& in, uint64_t at) {
    const uint64_t h = at * 0x9E3779B97F4A7C15ull;
    StopRecord& r = records_[static_cast<size_t>(h >> 60) % kRecords];
    if (r.offset != at) readStopRecord(in, at, r);
    return r;
}

StopWalk::StopWalk(LookAheadState& la, IncStream& in) : la_(la), in_(in), start_(in.currentOffset()) {
    if (la.plainScans) return;
    if (!la.kept) la.kept.reset(new KeptAnswers);
    kept_ = la.kept.get();
    kept_->sparseShift = std::clamp(la.layers.sparseShift, kMinSparseShift, kSparseShift);
    kept_->startQuery(start_);
}

uint64_t StopWalk::nextStop(Kind k, uint64_t from) {
    if (!kept_ || !la_.layers.nextStops) return plainNextStop(in_, k, from);
    if (from == start_ && la_.layers.followed) return kept_->nextStopFollowed(in_, k, from);
    return kept_->nextStop(in_, k, from, start_);
}

const StopRecord& StopWalk::record(uint64_t at) {
    if (!kept_ || !la_.layers.records) {
        if (!scratch_) scratch_ = std::make_unique<StopRecord>();
        readStopRecord(in_, at, *scratch_);
        return *scratch_;
    }
    return kept_->record(in_, at);
}

}  // namespace zeftran
