// What the look-ahead queries leave for the translation (the buffers the
// scans read tool records into) and what they keep between queries.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "inc/RecordLayouts.h"

namespace zeftran {

class KeptAnswers;
struct KeptAnswersDeleter {
    void operator()(KeptAnswers* k) const;
};

// The bytes between the checkpoints of the kept answers (log 2), and the
// fewest tests may ask for.
constexpr int kSparseShift = 16;
constexpr int kMinSparseShift = 7;

// Which kinds of kept answer the queries use (see lookahead/Kinds.h).
struct Layers {
    bool nextStops = true;
    bool followed = true;  // the followed chain in front of the next-stop tables
    bool runs = true;
    bool records = true;
    int sparseShift = kSparseShift;
};

struct LookAheadState {
    bool toolDefinitionFound = false;
    std::array<uint8_t, layout::kMillTool.size> toolDefinition{};
    bool toolChange201Found = false;
    std::array<uint8_t, layout::kShortToolChange.size> toolChange201{};
    bool toolChange199Found = false;
    std::array<uint8_t, layout::kToolChange.size> toolChange199{};

    // Answers every query by a plain scan, keeping nothing (the reference
    // the kept answers are tested against).
    bool plainScans = false;
    Layers layers;
    // Whether the last wire query met a malformed record 4.
    bool wireMalformed = false;

    // Made at the first query that keeps answers.
    std::unique_ptr<KeptAnswers, KeptAnswersDeleter> kept;
};

}  // namespace zeftran
