// The records found by the last tool scans of the look-ahead, and the answers
// the scans remember so that a later query need not read the same stretch again.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>

namespace zeftran {

constexpr uint64_t kNoOffset = std::numeric_limits<uint64_t>::max();

// The stretch of the input over which a remembered answer holds: a scan of
// the same kind started at any record boundary from `from` to `limit` would
// stop where the remembered one stopped.
struct ScanSpan {
    bool valid = false;
    uint64_t from = 0;
    uint64_t limit = 0;

    bool covers(uint64_t at) const { return valid && from <= at && at <= limit; }
};

// The answer of a query that returns a number and changes no state.
struct ValueMemo {
    ScanSpan span;
    int32_t key = 0;  // the query's argument, where it has one
    int32_t value = 0;
    double real = 0.0;
    bool malformed = false;  // the wire query's message 104
    std::string detail;
};

// What `findNextToolDefinition` stopped at.
struct ToolDefinitionMemo {
    ScanSpan span;
    bool found = false;  // a record 8, 10 or 17
    size_t length = 0;   // bytes of it that went into the buffer
    std::array<uint8_t, 196> bytes{};
};

// What `findNextToolChange` read: the last record 199 and 201 it passed over
// (both whole), and the one it stopped at.
struct ToolChangeMemo {
    ScanSpan span;
    int32_t key = 0;  // the tool number asked for
    uint64_t passed199 = kNoOffset;
    std::array<uint8_t, 196> passed199Bytes{};
    uint64_t passed201 = kNoOffset;
    std::array<uint8_t, 36> passed201Bytes{};
    int stopType = 0;  // 199, 201, or 0 when nothing was found
    size_t stopLength = 0;
    std::array<uint8_t, 196> stopBytes{};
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

    ValueMemo cycle;
    ValueMemo wire;
    std::array<ValueMemo, 2> thick;
    unsigned thickNext = 0;  // slot that the next new key replaces
    ToolDefinitionMemo definition;
    std::array<ToolChangeMemo, 2> change;
    unsigned changeNext = 0;
};

}  // namespace zeftran
