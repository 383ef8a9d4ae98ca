// The look-ahead's kept answers (terms in lookahead/Kinds.h): the next-stop
// table of each kind with the followed chain in front of it, the run table
// of the tool changes and the cache of stop records, the tables kept by one
// protocol (KeptWalk); and the walk that finds a kind's next stop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "inc/IncStream.h"
#include "inc/RecordLayouts.h"
#include "inc/Records.h"
#include "lookahead/Kinds.h"
#include "lookahead/LookAheadState.h"

namespace zeftran {

// A walk looks up answers, and keeps its own, only where it crosses into
// another kNearBytes block: two walks that have met cross at the same
// offsets. It keeps its answer at each crossing within the fill length (twice
// the sparse spacing and a little) of where its query started; past that
// only at those within a sixteenth of the spacing of the start and at
// checkpoints, the crossings into another block of the sparse spacing
// (kSparseShift; tests use less). A later walk from a stretch between
// checkpoints reaches one within the spacing and keeps the crossings on the
// way. Each offset is thus walked about twice per kind, a query walks about
// kNearBytes to the first crossing, and a walk's kept offsets number about
// the fill length / kNearBytes plus one per spacing of its length.
// (On the crafted benchmark files, keeping every offset instead costs about
// 3 times the time.)
constexpr uint64_t kNearBytes = 64;
static_assert(kMinSparseShift >= 7 && kSparseShift >= kMinSparseShift, "a checkpoint is a crossing");

// A table from input offsets to values, open-addressed.
template <class V>
class OffsetMap {
public:
    const V* find(uint64_t key) const {
        if (size_ == 0) return nullptr;
        for (size_t i = slot(key);; i = (i + 1) & mask_) {
            if (keys_[i] == key) return &values_[i];
            if (keys_[i] == kEmpty) return nullptr;
        }
    }
    void assign(uint64_t key, const V& value) { at(key, value) = value; }
    // The value of `key`, made `init` where there was none.
    V& at(uint64_t key, const V& init) {
        if (2 * (size_ + 1) > keys_.size()) rebuild(keys_.empty() ? 64 : 2 * keys_.size(), 0);
        size_t i = slot(key);
        while (keys_[i] != kEmpty && keys_[i] != key) i = (i + 1) & mask_;
        if (keys_[i] == kEmpty) {
            ++size_;
            keys_[i] = key;
            values_[i] = init;
        }
        return values_[i];
    }
    size_t size() const { return size_; }
    // Drops the keys below `low`, keeping the room (which the next walks
    // would grow again).
    void dropBelow(uint64_t low) {
        if (size_ != 0) rebuild(keys_.size(), low);
    }

private:
    static constexpr uint64_t kEmpty = kEnd;
    size_t slot(uint64_t key) const {
        const uint64_t h = key * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h ^ (h >> 29)) & mask_;
    }
    // Into the spare arrays, which are then swapped in: the memory is reused.
    void rebuild(size_t capacity, uint64_t low) {
        spareKeys_.assign(capacity, kEmpty);
        spareValues_.resize(capacity);
        spareKeys_.swap(keys_);
        spareValues_.swap(values_);
        mask_ = capacity - 1;
        size_ = 0;
        for (size_t i = 0; i < spareKeys_.size(); ++i)
            if (spareKeys_[i] != kEmpty && spareKeys_[i] >= low) assign(spareKeys_[i], spareValues_[i]);
    }

    std::vector<uint64_t> keys_, spareKeys_;
    std::vector<V> values_, spareValues_;
    size_t size_ = 0;
    size_t mask_ = 0;
};

// The offsets at which a walk keeps its answer, as it reaches them.
class KeptWalk {
public:
    // For a walk of a query that started at `start`.
    KeptWalk(uint64_t start, int sparseShift)
        : start_(start),
          shift_(sparseShift),
          fill_((uint64_t{2} << sparseShift) + 2 * kPayloadBuffer),
          dense_(uint64_t{1} << (sparseShift - 4)) {}
    // Whether to look up an answer at `x`, the next offset the walk reaches.
    bool crossing(uint64_t x) {
        const bool near = !first_ && x / kNearBytes != prev_ / kNearBytes;
        checkpoint_ = !first_ && x >> shift_ != prev_ >> shift_;
        first_ = false;
        prev_ = x;
        return near;
    }
    // Where none was kept at that crossing: keeps the walk's answer there,
    // as far as the rule above says.
    void keep(uint64_t x) {
        if (!sparse_ && x - start_ >= fill_) thin();
        if (!sparse_ || checkpoint_) kept_.push_back(x | (checkpoint_ ? kCheckpoint : 0));
    }
    // Calls `keep(offset)` for each offset to be given the walk's answer.
    template <class Keep>
    void settle(Keep&& keep) const {
        for (uint64_t o : kept_) keep(o & ~kCheckpoint);
    }

private:
    static constexpr uint64_t kCheckpoint = uint64_t{1} << 63;
    void thin();

    uint64_t start_;
    int shift_;
    uint64_t fill_, dense_;
    uint64_t prev_ = 0;
    bool first_ = true, checkpoint_ = false, sparse_ = false;
    std::vector<uint64_t> kept_;
};

// A record the scans frame at a stop, read whole or as far as the file goes.
struct StopRecord {
    uint64_t offset = kEnd;
    int type = 0;
    int size = 0;
    size_t got = 0;  // payload bytes read: fewer than length() where the file cuts it off
    std::array<uint8_t, kPayloadBuffer> bytes{};  // zero beyond `got`

    size_t length() const { return 2 * static_cast<size_t>(size); }
    bool whole() const { return got == length(); }
    uint64_t next() const { return offset + 2 + length(); }
};

// Reads the record at `at` (at least its type and size lie in the file).
void readStopRecord(IncStream& in, uint64_t at, StopRecord& r);

// The bytes of a passed tool change that went into its buffer.
struct PassedChange {
    uint64_t offset = 0;
    std::vector<uint8_t> bytes;
};

// The tool changes of one type, among the records from an offset to the end
// of a run, whose bytes the buffer holds after passing them all: each one's
// bytes outlast the earlier, longer ones' (ascending offsets, falling lengths).
struct Stair {
    std::vector<PassedChange> steps;
    void pass(PassedChange c) {
        while (!steps.empty() && steps.back().bytes.size() <= c.bytes.size()) steps.pop_back();
        steps.push_back(std::move(c));
    }
};

// From a tool change carrying its whole tool number: the following tool
// changes that carry the same whole number, up to `end`, the first that does
// not (another number, a cut-off one, one too short to hold its number), or
// kEnd; with what the records from each kept offset to `end` leave in the
// buffers (the steps at and after that offset).
struct Run {
    uint64_t end = kEnd;
    Stair of199, of201;
};

class KeptAnswers {
public:
    // A query starts at `at`: offsets below the lowest start are dropped
    // from time to time.
    void startQuery(uint64_t at);

    // The first stop of each kind a walk met, kUnknown for none, and where
    // it stopped looking (kEnd at the end of the chain).
    struct Seen {
        std::array<uint64_t, kKinds> first;
        uint64_t end = kEnd;
    };
    // The first stop of kind `k` on the chain from `from`, or kEnd, for a
    // query that started at `queryStart`; with `seen`, what the walk met.
    uint64_t nextStop(IncStream& in, Kind k, uint64_t from, uint64_t queryStart, Seen* seen = nullptr);
    // The sparse spacing of the walks (log 2 of the bytes).
    int sparseShift = kSparseShift;
    // The same from a query start, through the followed chain.
    uint64_t nextStopFollowed(IncStream& in, Kind k, uint64_t start);
    const StopRecord& record(IncStream& in, uint64_t at);

    std::unordered_map<uint64_t, std::shared_ptr<const Run>> runs;

private:
    // By kind: offset -> the next stop from there.
    std::array<OffsetMap<uint64_t>, kKinds> stops_;
    // The followed chain: that of the last query start that was not on it.
    // `at` is its node at the last query start, and by kind `next` its first
    // stop from there (kUnknown until asked), which holds for every later
    // query start the chain reaches before that stop. Nearly all queries
    // start on it; stepping it to their starts walks it once for all kinds.
    // (On the far-cycle benchmark files, a marker every 22 bytes, it takes
    // the run from about 9.8 to 6.5 ms per MB.)
    static constexpr uint64_t kUnknown = kEnd - 1;
    // By kind, `from` is where its walk may begin: no stop of it lies
    // between `at` and there (a walk of another kind passed them).
    struct Followed {
        uint64_t at = kEnd;
        std::array<uint64_t, kKinds> next, from;
    } followed_;
    static constexpr size_t kRecords = 16;
    std::array<StopRecord, kRecords> records_;
    uint64_t low_ = 0;
    size_t pruneAt_ = kPruneMin;
    static constexpr size_t kPruneMin = 4096;
};

// The first stop of kind `k` on the chain from `from`, or kEnd, by a walk
// that keeps nothing.
uint64_t plainNextStop(IncStream& in, Kind k, uint64_t from);

// The look-ahead's walks for one query: next stops and stop records through
// the kept answers the layers allow; the stream's offset is restored when
// the query ends.
class StopWalk {
public:
    StopWalk(LookAheadState& la, IncStream& in);
    ~StopWalk() { in_.seekTo(start_); }
    StopWalk(const StopWalk&) = delete;
    StopWalk& operator=(const StopWalk&) = delete;

    uint64_t start() const { return start_; }
    uint64_t nextStop(Kind k, uint64_t from);
    // The record at a stop: kept in the cache, or read into scratch.
    const StopRecord& record(uint64_t at);
    // The run table, or null where that layer is off.
    KeptAnswers* runs() { return la_.plainScans || !la_.layers.runs ? nullptr : kept_; }
    IncStream& in() { return in_; }

private:
    LookAheadState& la_;
    IncStream& in_;
    uint64_t start_;
    KeptAnswers* kept_ = nullptr;
    std::unique_ptr<StopRecord> scratch_;  // for records read without the cache
};

}  // namespace zeftran
