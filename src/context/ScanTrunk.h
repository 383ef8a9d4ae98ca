// The scans' framing along one chain of records (the trunk), walked once per
// kind of stop: where each look-ahead query kind stops next on it, for
// queries that start on the trunk or reach it within a few records.
//
// A scan from an offset follows the records the scans frame from there; two
// scans that meet one offset go on alike. The trunk is the chain of the first
// query's scan. Where the record loop frames like the scans, its boundaries
// lie on the trunk; where a record parts the framings, the scans of later
// boundaries usually reach the trunk a record or two on. Each kind of stop
// (a set of types) keeps the trunk offsets of its stops from the lowest
// offset a query may still start at up to where it has looked; a kind that
// looks on takes along the kinds waiting at the same offset, so that kinds
// asked at the same record walk the trunk once together. Each kind thus
// walks the trunk about once in all, whatever the queries, and holds only
// the stops between the record loop and the next one it was asked for.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <limits>

#include "inc/IncStream.h"

namespace zeftran {

class ScanTrunk {
public:
    // The kinds of stop, each a set of record types.
    enum Kind : uint8_t { Cycle, Wire, Thick60, Thick61, Definition, Change, Texts, PartInfo, kKinds };
    static constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();

    ScanTrunk() {
        auto stopsAt = [&](Kind k, std::initializer_list<int> types) {
            for (int t : types) stops_[t] |= static_cast<uint8_t>(1u << k);
        };
        stopsAt(Cycle, {81, 83});
        stopsAt(Wire, {4});
        stopsAt(Thick60, {60});
        stopsAt(Thick61, {61});
        stopsAt(Definition, {7, 8, 9, 10, 17});
        stopsAt(Change, {199, 201});
        stopsAt(Texts, {7, 8, 9, 10, 17, 199, 201, 243, 214});
        stopsAt(PartInfo, {199, 201, 244});
        // Type 0 stops no kind: `seek` passes runs of zero words whole.
    }

    bool rooted() const { return low_ != kNone; }
    // Counts up when the trunk is started afresh; answers kept beside the
    // trunk hold only for the generation they were found in.
    uint64_t generation() const { return generation_; }

    // Starts the trunk at `at`, a record loop boundary.
    void root(uint64_t at) {
        if (!rooted()) firstRoot_ = at;
        low_ = at;
        lowIsBoundary_ = true;
        end_ = kNone;
        ++generation_;
        for (Track& t : tracks_) {
            t.from = t.walked = at;
            t.hits.clear();
        }
    }

    // Whether a new trunk may be started at `at`: the walks so far stay
    // within a few records per byte the record loop has advanced.
    bool mayRoot(uint64_t at) const {
        return !rooted() || (!rootOnce && work_ <= 4 * (at - std::min(at, firstRoot_)) + (uint64_t{1} << 20));
    }
    // The first trunk is the only one (tests: the queries apart from it
    // fall back to the remembered walks).
    bool rootOnce = false;

    // For a query starting at `at` (no lower than the last one): the first
    // trunk offset that the scans from `at` reach (`at` itself when it lies
    // on the trunk), kNone when the scans from `at` end within a few records
    // without reaching it; false when they go on apart from it. `partedAt` is
    // the last record at which the record loop's framing and the scans'
    // parted, when `loopFraming` says the loop reports them.
    bool locate(IncStream& in, uint64_t at, bool loopFraming, uint64_t partedAt, uint64_t* join) {
        if (at < low_) return false;
        if (at == low_ ||
            (loopFraming && lowIsBoundary_ && (partedAt == kNone || partedAt < low_))) {
            moveLow(at, true);
            *join = at;
            return true;
        }
        // The trunk offsets around `at`.
        uint64_t below = low_;
        uint64_t q = seek(in, low_, 0, at, &below);
        if (q == at) {
            moveLow(at, true);
            *join = at;
            return true;
        }
        moveLow(below, false);
        // The scans from `at`, a few records on, against the trunk.
        uint64_t x = at;
        for (int step = 0; step < kJoinSteps; ++step) {
            int size;
            if (!framing(in, x, nullptr, &size)) {
                *join = kNone;  // they end first: a short walk of its own
                return true;
            }
            x += 2 + 2 * static_cast<uint64_t>(size);
            while (q < x && q != end_) q = succ(in, q);
            if (q == x) {
                *join = x;
                return true;
            }
        }
        return false;
    }

    // Whether the trunk is known to hold no stop of kind `k` from `node`, an
    // offset on it no lower than the last `locate`, to its end.
    bool noStopFrom(Kind k, uint64_t node) const {
        const Track& t = tracks_[k];
        return end_ != kNone && t.walked == end_ && node >= t.from && (t.hits.empty() || t.hits.back() < node);
    }

    // The first stop of kind `k` at or after `node`, an offset on the trunk
    // no lower than the last `locate`; where the trunk ends when there is none.
    uint64_t nextStop(IncStream& in, Kind k, uint64_t node) {
        Track& t = tracks_[k];
        if (node < t.from) {
            // Behind the stops the kind holds: walked from there on to them.
            const uint64_t x = seek(in, node, static_cast<uint8_t>(1u << k), t.from);
            if (x < t.from) return x;
            node = x;
        }
        while (!t.hits.empty() && t.hits.front() < low_) t.hits.pop_front();
        if (!t.hits.empty() && t.hits.back() >= node) {
            // Queries ask near the low mark: the first few, then bisection.
            auto h = t.hits.begin();
            for (int n = 0; n < 8; ++n, ++h)
                if (*h >= node) return *h;
            return *std::lower_bound(h, t.hits.end(), node);
        }
        if (t.walked == end_) return end_;
        if (t.hits.empty() && t.walked < low_) t.from = t.walked = low_;  // nothing below is asked for
        // Kinds that wait at the same offset with no stop ahead look on too.
        const uint64_t from = t.walked;
        uint8_t along = static_cast<uint8_t>(1u << k);
        for (int j = 0; j < kKinds; ++j) {
            Track& o = tracks_[j];
            while (!o.hits.empty() && o.hits.front() < low_) o.hits.pop_front();
            if (j == k || !o.hits.empty()) continue;
            if (o.walked < low_ && from == low_) o.from = o.walked = low_;
            if (o.walked == from) along |= static_cast<uint8_t>(1u << j);
        }
        uint64_t found = kNone, behind = kNone, stop = from;
        for (;;) {
            int type = 0, size = 0;
            stop = seek(in, stop, along, kNone, nullptr, &type, &size);
            if (stop == end_) break;
            const uint8_t here = stops_[type] & along;
            const uint64_t next = stop + 2 + 2 * static_cast<uint64_t>(size);
            for (int j = 0; j < kKinds; ++j) {
                if (!(here & (1u << j))) continue;
                Track& o = tracks_[j];
                o.hits.push_back(stop);
                if (o.hits.size() > kMaxHits) {
                    o.from = o.hits.front() + 1;
                    o.hits.pop_front();
                }
                if (j == k) {
                    if (stop < node) continue;
                    found = stop;
                    behind = next;
                }
                o.walked = next;
                along &= static_cast<uint8_t>(~(1u << j));
            }
            if (found != kNone) break;
            ++work_;
            stop = next;
        }
        for (int j = 0; j < kKinds; ++j)
            if (along & (1u << j)) tracks_[j].walked = found != kNone ? behind : stop;
        return stop;
    }

private:
    static constexpr int kJoinSteps = 24;
    // At most this many stops are held per kind (those of a query that
    // passes more, the lowest are dropped).
    static constexpr size_t kMaxHits = 16384;

    struct Track {
        // The kind's stops from `from` up to `walked`, the first trunk offset
        // not looked at, ascending.
        uint64_t from = 0;
        uint64_t walked = 0;
        std::deque<uint64_t> hits;
    };

    void moveLow(uint64_t to, bool boundary) {
        low_ = to;
        lowIsBoundary_ = boundary;
    }

    // The type and size byte at `x`; false where the file has no two bytes there.
    static bool framing(IncStream& in, uint64_t x, int* type, int* size) {
        if (x + 2 > in.fileLength()) return false;
        in.seekTo(x);
        uint8_t b[2];
        if (in.readBytes(b, 2) != 2) return false;
        if (type) *type = b[0];
        *size = b[1];
        return true;
    }
    uint64_t succ(IncStream& in, uint64_t x) {
        int size;
        if (!framing(in, x, nullptr, &size)) {
            end_ = x;
            return x;
        }
        ++work_;
        return x + 2 + 2 * static_cast<uint64_t>(size);
    }

    // The first trunk record from `x` on that is a stop of one of `kinds` or
    // starts at or after `limit`, with its type and size byte, or where the
    // framing ends; `*before` becomes the last record passed (left as it is
    // when none is). Reads the input in place where its window holds it,
    // else a block at a time.
    uint64_t seek(IncStream& in, uint64_t x, uint8_t kinds, uint64_t limit, uint64_t* before = nullptr,
                  int* type = nullptr, int* size = nullptr) {
        if (x == end_) return x;
        const uint64_t length = in.fileLength();
        std::array<uint8_t, 512> block;
        uint64_t records = 0, last = kNone;
        for (bool found = false; !found;) {
            if (x + 2 > length) {
                end_ = x;
                break;
            }
            size_t n;
            const uint8_t* p = in.peek(x, &n);
            if (n < 2) {
                in.seekTo(x);
                n = in.readBytes(block.data(), static_cast<size_t>(std::min<uint64_t>(block.size(), length - x)));
                p = block.data();
                if (n < 2) {
                    end_ = x;
                    break;
                }
            }
            size_t i = 0;
            while (i + 2 <= n) {
                const uint8_t t = p[i], z = p[i + 1];
                if (x + i >= limit || (stops_[t] & kinds)) {
                    if (type) *type = t;
                    if (size) *size = z;
                    found = true;
                    break;
                }
                if ((t | z) == 0) {
                    // A run of zero words, each a record of type 0 without
                    // payload, which no kind stops at: passed 8 bytes at a time.
                    size_t j = i + 2;
                    uint64_t word;
                    while (j + 8 <= n && x + j + 6 < limit && (std::memcpy(&word, p + j, 8), word == 0)) j += 8;
                    records += (j - i) / 2;
                    last = x + j - 2;
                    i = j;
                    continue;
                }
                ++records;
                last = x + i;
                i += 2 + 2 * static_cast<size_t>(z);
            }
            x += i;
        }
        work_ += records;
        if (before && last != kNone) *before = last;
        return x;
    }

    static_assert(kKinds <= 8, "the kinds are bits of a byte");
    std::array<uint8_t, 256> stops_{};  // by type: the kinds that stop there
    std::array<Track, kKinds> tracks_;
    uint64_t low_ = kNone;          // no query starts below this trunk offset any more
    bool lowIsBoundary_ = false;    // the low mark is a record loop boundary
    uint64_t end_ = kNone;          // where the trunk ends, once walked there
    uint64_t firstRoot_ = 0;
    uint64_t generation_ = 0;
    uint64_t work_ = 0;             // records walked
};

}  // namespace zeftran
