// Remembered walks: a look-ahead query's forward walk of the input, whose
// answer is kept so that later queries of the same kind are answered without
// reading the same records again, in time independent of how far they look.
//
// Where the record loop and the scans frame the records alike, a walk's
// answer holds for every loop boundary it passed (`ScanSpan`). Past a record
// they frame differently the walk follows a framing of its own, which later
// walks may join anywhere: there it keeps its answer at the offsets it
// reaches (all of the first few, then fewer the further it goes), and it
// looks up each offset it reaches in what earlier walks kept. A walk joining
// an earlier one so meets a kept answer after a fraction of the distance the
// earlier one had come, and every walk keeps a number of answers logarithmic
// in its length.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "context/LookAheadState.h"
#include "inc/ScanCursor.h"

namespace zeftran {

// What a walk does at the record in hand.
enum class Step { Next, Done };

// Whether the k-th offset a walk reaches past a framing difference keeps
// its answer: the first 16, then 8 for each doubling of k.
inline bool keepsAnswer(uint64_t k) {
    return k < 16 || (k & ((std::bit_floor(k) >> 3) - 1)) == 0;
}

// Drops kept answers at offsets behind `at`, where no walk starts any more,
// once there are many of them.
template <class Map>
void forgetBehind(Map& map, size_t& pruneAt, uint64_t at) {
    if (map.size() < pruneAt) return;
    std::erase_if(map, [at](const auto& entry) { return entry.first < at; });
    pruneAt = std::max<size_t>(4096, 2 * map.size());
}

// The answer as a walk starting at `offset` would give it.
template <class Answer>
Answer seenFrom(const Answer& answer, uint64_t) {
    return answer;
}
inline ToolChangeAnswer seenFrom(const ToolChangeAnswer& answer, uint64_t offset) {
    ToolChangeAnswer a = answer;
    if (a.passed199 < offset) a.passed199 = kNoOffset;
    if (a.passed201 < offset) a.passed201 = kNoOffset;
    return a;
}

template <class Answer>
bool keepable(const Answer&) {
    return true;
}
inline bool keepable(const ToolChangeAnswer& answer) { return answer.keepable(); }

// Walks from the current offset of `in` and returns there. `visit(cursor,
// answer)` is called at each record, with its type and size read, and says
// whether the answer is complete. `join(answer, kept, offset)` takes over a
// kept answer met at `offset`. Without a memo (plain scans) nothing is looked
// up or kept. A remembered answer for the current offset is returned at once
// with `*remembered` set.
template <class Answer, class Visit, class Join>
Answer rememberedWalk(IncStream& in, WalkMemo<Answer>* memo, Visit&& visit, Join&& join,
                      bool* remembered = nullptr) {
    const uint64_t at = in.currentOffset();
    if (remembered) *remembered = false;
    if (memo && memo->span.covers(at)) {
        if (remembered) *remembered = true;
        return static_cast<const Answer&>(*memo);
    }

    Answer answer{};
    uint64_t divergence = kNoOffset;
    uint64_t stop;
    if (memo) memo->ahead.pending.clear();
    {
        ScanCursor cur(in);
        uint64_t reached = 0;
        for (;;) {
            if (memo && divergence != kNoOffset) {
                const uint64_t p = cur.nextOffset();
                if (auto it = memo->ahead.at.find(p); it != memo->ahead.at.end()) {
                    join(answer, it->second, p);
                    break;
                }
                if (keepsAnswer(reached++)) memo->ahead.pending.push_back(p);
            }
            if (!cur.next()) break;
            if (visit(cur, answer) == Step::Done) break;
            if (divergence == kNoOffset && cur.framedApart()) divergence = cur.offset();
        }
        stop = cur.offset();
    }
    if (!memo) return answer;
    if (!keepable(answer)) {
        memo->span.valid = false;
        return answer;
    }
    memo->span = {true, at, std::min(stop, divergence)};
    static_cast<Answer&>(*memo) = answer;
    auto& kept = memo->ahead;
    for (uint64_t p : kept.pending) kept.at.insert_or_assign(p, seenFrom(answer, p));
    forgetBehind(kept.at, kept.pruneAt, at);
    return answer;
}

// The same for answers that a kept one simply replaces.
template <class Answer, class Visit>
Answer rememberedWalk(IncStream& in, WalkMemo<Answer>* memo, Visit&& visit, bool* remembered = nullptr) {
    return rememberedWalk(
        in, memo, visit, [](Answer& answer, const Answer& kept, uint64_t) { answer = kept; }, remembered);
}

}  // namespace zeftran
