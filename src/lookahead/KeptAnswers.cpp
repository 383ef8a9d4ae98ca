// The kept answers and the walk to a kind's next stop.
#include "lookahead/KeptAnswers.h"

#include <algorithm>
#include <cstring>

namespace zeftran {

void KeptAnswersDeleter::operator()(KeptAnswers* k) const { delete k; }

void KeptWalk::thin() {
    sparse_ = true;
    std::erase_if(kept_, [&](uint64_t o) { return !(o & kCheckpoint) && (o & ~kCheckpoint) - start_ >= kDenseBytes; });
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

// From `x`, behind a record of type 0 without payload: the first offset
// that does not hold such a record too, or where fewer than two bytes
// remain. No kind stops at one, so a run of them is passed whole.
uint64_t passZeroWords(IncStream& in, uint64_t x) {
    const uint64_t length = in.fileLength();
    while (x + 2 <= length) {
        size_t n;
        const uint8_t* p = in.peek(x, &n);
        if (n < 2) {
            uint8_t framing[2];
            readFraming(in, x, framing);
            if ((framing[0] | framing[1]) != 0) return x;
            x += 2;
            continue;
        }
        size_t i = 0;
        uint64_t word;
        while (i + 8 <= n && (std::memcpy(&word, p + i, 8), word == 0)) i += 8;
        while (i + 2 <= n && (p[i] | p[i + 1]) == 0) i += 2;
        x += i;
        if (i + 2 <= n) return x;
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

uint64_t KeptAnswers::nextStop(IncStream& in, Kind k, uint64_t from, uint64_t queryStart) {
    const int kind = static_cast<int>(k);
    OffsetMap<uint64_t>& table = stops_[kind];
    const uint8_t bit = static_cast<uint8_t>(1u << kind);
    const uint64_t length = in.fileLength();
    KeptWalk walk(queryStart);
    uint64_t x = from, answer;
    // From an offset the last near walk passed, with no stop of this kind
    // behind it: on at that walk's first crossing.
    bool crossed = false;
    for (int i = 0; i < near_.count && near_.nodes[i] <= from; ++i)
        if (near_.nodes[i] == from && !(near_.kinds[i] & bit)) {
            x = near_.crossing;
            walk.resume(near_.prev);
            crossed = true;
        }
    Near near;  // this walk's, up to its first crossing
    for (;;) {
        if (x + 2 > length) {
            answer = kEnd;
            break;
        }
        const uint64_t prev = walk.previous();
        const bool crossing = walk.crossing(x);
        if (crossing) {
            if (!crossed) {
                crossed = true;
                if (near.count <= kNearNodes) {
                    near.crossing = x;
                    near.prev = prev;
                    for (int i = near.count - 1; i > 0; --i) near.kinds[i - 1] |= near.kinds[i];
                    near_ = near;
                }
            }
            if (lastHit_[kind] == x) {
                answer = lastAnswer_[kind];
                break;
            }
            if (const uint64_t* kept = table.find(x)) {
                answer = *kept;
                lastHit_[kind] = x;
                lastAnswer_[kind] = answer;
                break;
            }
        }
        uint8_t framing[2];
        readFraming(in, x, framing);
        if (!crossed && near.count < kNearNodes) {
            near.nodes[near.count] = x;
            near.kinds[near.count++] = kStopKinds[framing[0]];
        } else if (!crossed) {
            near.count = kNearNodes + 1;  // too many to keep
        }
        if (stopsAt(k, framing[0])) {
            answer = x;
            break;
        }
        if (crossing) walk.keep(x);
        if ((framing[0] | framing[1]) == 0)
            x = passZeroWords(in, x + 2);
        else
            x += 2 + 2 * static_cast<uint64_t>(framing[1]);
    }
    walk.settle([&](uint64_t o) { table.assign(o, answer); });
    return answer;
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
    kept_->startQuery(start_);
}

uint64_t StopWalk::nextStop(Kind k, uint64_t from) {
    if (!kept_ || !la_.layers.nextStops) return plainNextStop(in_, k, from);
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
