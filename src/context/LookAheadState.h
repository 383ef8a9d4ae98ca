// The records found by the last tool scans of the look-ahead, and the answers
// the scans remember so that a later query need not read the same records again.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "context/OffsetTable.h"
#include "context/ScanTrunk.h"
#include "inc/RecordLayouts.h"

namespace zeftran {

constexpr uint64_t kNoOffset = std::numeric_limits<uint64_t>::max();

// The stretch of the input over which a remembered answer holds: a scan of
// the same kind started at any record boundary of the record loop from
// `from` to `limit` would stop where the remembered one stopped.
struct ScanSpan {
    bool valid = false;
    uint64_t from = 0;
    uint64_t limit = 0;

    bool covers(uint64_t at) const { return valid && from <= at && at <= limit; }
};

// Answers at offsets that walks reached after a record that the record loop
// frames differently from the scans, where the loop's boundaries say nothing:
// a walk of the same kind reaching one of these offsets has that answer.
// Offsets share their answers; those behind the record loop are dropped
// from time to time.
template <class Answer>
struct AheadAnswers {
    // Offset -> index into `answers`, with kSparse where the next kept
    // offsets on that walk lie far ahead.
    OffsetTable at;
    std::vector<Answer> answers;
    std::vector<uint64_t> pending;  // offsets reached by the walk in progress, with kPendingSparse
    static constexpr uint32_t kSparse = 1u << 31;
    static constexpr uint64_t kPendingSparse = uint64_t{1} << 63;
    static constexpr size_t kPruneMin = 16384;
    size_t pruneAt = kPruneMin;

    const Answer* find(uint64_t offset, bool* sparse = nullptr) const {
        const uint32_t* i = at.find(offset);
        if (!i) return nullptr;
        if (sparse) *sparse = (*i & kSparse) != 0;
        return &answers[*i & ~kSparse];
    }
    void keep(uint64_t offset, bool sparse = false) { pending.push_back(offset | (sparse ? kPendingSparse : 0)); }
    // The index of this answer: the last one again when they are equal.
    uint32_t add(const Answer& answer) {
        if (answers.empty() || !(answers.back() == answer)) answers.push_back(answer);
        return static_cast<uint32_t>(answers.size() - 1);
    }
    // Gives the pending offsets this answer.
    void settle(const Answer& answer) {
        if (pending.empty()) return;
        const uint32_t i = add(answer);
        for (uint64_t p : pending) at.assign(p & ~kPendingSparse, i | ((p & kPendingSparse) ? kSparse : 0));
        pending.clear();
    }
    // Drops the offsets behind `from`, where no walk starts any more, once
    // there are many.
    void forgetBehind(uint64_t from) {
        if (at.size() + answers.size() < pruneAt) return;
        constexpr uint32_t kUnused = std::numeric_limits<uint32_t>::max();
        std::vector<uint32_t> moved(answers.size(), kUnused);
        std::vector<Answer> kept;
        at.retain([&](uint64_t offset, uint32_t& i) {
            if (offset < from) return false;
            const uint32_t index = i & ~kSparse;
            if (moved[index] == kUnused) {
                moved[index] = static_cast<uint32_t>(kept.size());
                kept.push_back(std::move(answers[index]));
            }
            i = moved[index] | (i & kSparse);
            return true;
        });
        answers.swap(kept);
        pruneAt = std::max<size_t>(kPruneMin, 2 * (at.size() + answers.size()));
    }
    void clear() {
        at.clear();
        answers.clear();
        pruneAt = kPruneMin;
    }
};

// What a query kind remembers: its last answer (the base), the loop
// boundaries it holds for, and the answers kept ahead.
template <class Answer>
struct WalkMemo : Answer {
    ScanSpan span;
    int32_t key = 0;  // the query's argument, where it has one
    AheadAnswers<Answer> ahead;

    void reset(int32_t newKey) {
        static_cast<Answer&>(*this) = Answer{};
        span = {};
        key = newKey;
        ahead.clear();
    }
};

struct CycleAnswer {
    int32_t value = -1;

    bool operator==(const CycleAnswer&) const = default;
};

struct WireAnswer {
    int32_t value = -1;
    bool malformed = false;  // the wire query's message 104
    std::string detail;

    bool operator==(const WireAnswer&) const = default;
};

struct ThickAnswer {
    double real = 0.0;

    bool operator==(const ThickAnswer&) const = default;
};

// The first `n` bytes of two buffers are the same.
template <size_t N>
bool sameBytes(const std::array<uint8_t, N>& a, const std::array<uint8_t, N>& b, size_t n) {
    return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(n, N)), b.begin());
}

// What `findNextToolDefinition` stopped at. The buffers of the answers below
// hold bytes only where their lengths and offsets say so (they are not
// cleared for each query).
struct ToolDefinitionAnswer {
    bool found = false;  // a record 8, 10 or 17
    size_t length = 0;   // bytes of it that went into the buffer
    std::array<uint8_t, layout::kMillTool.size> bytes;

    bool operator==(const ToolDefinitionAnswer& o) const {
        return found == o.found && length == o.length && sameBytes(bytes, o.bytes, length);
    }
};

// What `findNextToolChange` read: the last record 199 and 201 it passed over,
// and the one it stopped at. Passing records writes the start of their
// buffer, as long as the longest of them: `passed199Length` and
// `passed201Length` bytes of the buffers as the walk left them, the rest
// staying as an earlier scan left it.
struct ToolChangeAnswer {
    uint64_t passed199 = kNoOffset;
    std::array<uint8_t, layout::kToolChange.size> passed199Bytes;
    size_t passed199Length = 0;
    uint64_t passed201 = kNoOffset;
    std::array<uint8_t, layout::kShortToolChange.size> passed201Bytes;
    size_t passed201Length = 0;
    int stopType = 0;  // 199, 201, or 0 when nothing was found
    size_t stopLength = 0;
    std::array<uint8_t, layout::kToolChange.size> stopBytes;
    // Every record read carried its tool number: the walk's course did not
    // hang on bytes an earlier scan left in the buffers.
    bool numbersRead = true;
    // The last records 199 and 201 passed over filled their buffers.
    bool passed199Whole = true;
    bool passed201Whole = true;

    // The answer can be given again for a walk from any offset up to its
    // last passed records.
    bool keepable() const { return numbersRead && passed199Whole && passed201Whole; }
    // The answer as a walk starting at `offset` would give it, the records
    // passed from there writing so many bytes of each buffer.
    ToolChangeAnswer seenFrom(uint64_t offset, size_t length199, size_t length201) const {
        ToolChangeAnswer a = *this;
        if (a.passed199 < offset) a.passed199 = kNoOffset;
        if (a.passed201 < offset) a.passed201 = kNoOffset;
        a.passed199Length = a.passed199 == kNoOffset ? 0 : length199;
        a.passed201Length = a.passed201 == kNoOffset ? 0 : length201;
        return a;
    }

    bool operator==(const ToolChangeAnswer& o) const {
        return passed199 == o.passed199 && passed201 == o.passed201 && stopType == o.stopType &&
               passed199Length == o.passed199Length && passed201Length == o.passed201Length &&
               stopLength == o.stopLength && numbersRead == o.numbersRead && passed199Whole == o.passed199Whole &&
               passed201Whole == o.passed201Whole && sameBytes(passed199Bytes, o.passed199Bytes, passed199Length) &&
               sameBytes(passed201Bytes, o.passed201Bytes, passed201Length) &&
               sameBytes(stopBytes, o.stopBytes, stopLength);
    }
};

// The records of one type that a walk passed over and that no later one of
// them outgrows, with their lengths (falling): a walk from an offset writes
// as many bytes of that type's buffer as the first of them behind it.
struct PassedLengths {
    std::vector<std::pair<uint64_t, size_t>> steps;
    void pass(uint64_t offset, size_t length) {
        while (!steps.empty() && steps.back().second <= length) steps.pop_back();
        steps.emplace_back(offset, length);
    }
    // The bytes that the records passed behind `offset` write.
    size_t behind(uint64_t offset) const {
        for (const auto& s : steps)
            if (s.first > offset) return s.second;
        return 0;
    }
};

// The next tool-change record that a walk meets from an offset, with the
// bytes of it that the scan reads into its buffer.
struct ToolChangeAhead {
    uint64_t offset = kNoOffset;  // none: the file ends first, or cuts it off
    int type = 0;
    size_t length = 0;  // its payload length
    std::array<uint8_t, layout::kToolChange.size> bytes{};

    bool operator==(const ToolChangeAhead&) const = default;
};

// The units that the part-info scan of a tool definition found.
struct UnitsAnswer {
    bool found = false;  // a tool change was read whole
    int32_t units = 0;

    bool operator==(const UnitsAnswer&) const = default;
};

using PartInfoMemo = WalkMemo<UnitsAnswer>;

// For the texts behind a tool change: the offset of the next record the
// walk acts at (a record 214 or one that ends it), or where the file ends.
using TextsMemo = AheadAnswers<uint64_t>;

struct LookAheadState {
    bool toolDefinitionFound = false;
    std::array<uint8_t, layout::kMillTool.size> toolDefinition{};
    bool toolChange201Found = false;
    std::array<uint8_t, layout::kShortToolChange.size> toolChange201{};
    bool toolChange199Found = false;
    std::array<uint8_t, layout::kToolChange.size> toolChange199{};

    // Answers every query by scanning, ignoring what is remembered (the
    // scans are the reference the remembered answers are tested against).
    bool plainScans = false;
    // Whether the last wire query met a malformed record 4.
    bool wireMalformed = false;

    // The record loop notes where its framing and the scans' part, so that
    // a query knows without a walk that it starts on the trunk.
    bool loopNotesFraming = false;
    uint64_t lastParted = kNoOffset;

    ScanTrunk trunk;
    // The last answers of the tool-change query on the trunk, by tool number:
    // they hold for a query starting on the trunk from `from` to `stop`.
    struct TrunkChange {
        uint64_t generation = 0;  // of the trunk; 0: none
        int32_t key = 0;
        uint64_t from = 0, stop = 0;
        ToolChangeAnswer answer;
    };
    std::array<TrunkChange, 2> trunkChange;
    unsigned trunkChangeNext = 0;

    WalkMemo<CycleAnswer> cycle;
    WalkMemo<WireAnswer> wire;
    std::array<WalkMemo<ThickAnswer>, 2> thick;  // records 60 and 61
    WalkMemo<ToolDefinitionAnswer> definition;
    std::array<WalkMemo<ToolChangeAnswer>, 2> change;  // by tool number
    unsigned changeNext = 0;  // slot that the next new tool number replaces
    // Past a framing difference, where answers cannot be kept by tool
    // number: the next tool change from an offset, and what follows a tool
    // change that was passed over for naming the tool asked for.
    AheadAnswers<ToolChangeAhead> nextChange;
    AheadAnswers<ToolChangeAnswer> afterChange;
    // Of the tool-change walk in progress on the trunk.
    PassedLengths passed199Lengths, passed201Lengths;
    TextsMemo texts;
};

}  // namespace zeftran
