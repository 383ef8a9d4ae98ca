// The records found by the last tool scans of the look-ahead, and the answers
// the scans remember so that a later query need not read the same records again.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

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
// Offsets behind the record loop are dropped from time to time.
template <class Answer>
struct AheadAnswers {
    std::unordered_map<uint64_t, Answer> at;
    size_t pruneAt = 4096;
    std::vector<uint64_t> pending;  // scratch of the walk in progress

    void clear() {
        at.clear();
        pruneAt = 4096;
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
};

struct WireAnswer {
    int32_t value = -1;
    bool malformed = false;  // the wire query's message 104
    std::string detail;
};

struct ThickAnswer {
    double real = 0.0;
};

// What `findNextToolDefinition` stopped at.
struct ToolDefinitionAnswer {
    bool found = false;  // a record 8, 10 or 17
    size_t length = 0;   // bytes of it that went into the buffer
    std::array<uint8_t, 196> bytes{};
};

// What `findNextToolChange` read: the last record 199 and 201 it passed over
// (both whole), and the one it stopped at.
struct ToolChangeAnswer {
    uint64_t passed199 = kNoOffset;
    std::array<uint8_t, 196> passed199Bytes{};
    uint64_t passed201 = kNoOffset;
    std::array<uint8_t, 36> passed201Bytes{};
    int stopType = 0;  // 199, 201, or 0 when nothing was found
    size_t stopLength = 0;
    std::array<uint8_t, 196> stopBytes{};
    // The answer can be given again from another start only when it does
    // not hang on bytes an earlier scan left in the buffers: every record
    // read carried its tool number, and the last ones passed over filled
    // their buffers.
    bool numbersRead = true;
    bool passed199Whole = true;
    bool passed201Whole = true;

    bool keepable() const { return numbersRead && passed199Whole && passed201Whole; }
};

// The units that the part-info scan of a tool definition found.
struct UnitsAnswer {
    bool found = false;  // a tool change was read whole
    int32_t units = 0;
};

using PartInfoMemo = WalkMemo<UnitsAnswer>;

// For the texts behind a tool change: the offset of the next record the
// walk acts at (a record 214 or one that ends it), or where the file ends.
struct TextsMemo {
    std::unordered_map<uint64_t, uint64_t> at;
    size_t pruneAt = 4096;
    std::vector<uint64_t> pending;
};

struct LookAheadState {
    bool toolDefinitionFound = false;
    std::array<uint8_t, 196> toolDefinition{};
    bool toolChange201Found = false;
    std::array<uint8_t, 36> toolChange201{};
    bool toolChange199Found = false;
    std::array<uint8_t, 196> toolChange199{};

    // Answers every query by scanning, ignoring what is remembered (the
    // scans are the reference the remembered answers are tested against).
    bool plainScans = false;

    WalkMemo<CycleAnswer> cycle;
    WalkMemo<WireAnswer> wire;
    std::array<WalkMemo<ThickAnswer>, 2> thick;  // records 60 and 61
    WalkMemo<ToolDefinitionAnswer> definition;
    std::array<WalkMemo<ToolChangeAnswer>, 2> change;
    unsigned changeNext = 0;  // slot that the next new tool number replaces
    TextsMemo texts;
};

}  // namespace zeftran
