// Remembered walks: a look-ahead query's forward walk of the input, whose
// answer is kept so that later queries of the same kind are answered without
// reading the same records again, in time independent of how far they look.
//
// Where the record loop and the scans frame the records alike, a walk's
// answer holds for every loop boundary it passed (`ScanSpan`). Past a record
// they frame differently the walk follows a framing of its own, which later
// walks may join anywhere: there it keeps its answer at the offsets it
// reaches (one in kNearSpacing near its start, one in kFarSpacing further
// on), and it looks up each offset it reaches in what earlier walks kept. A
// walk that meets a kept answer goes on to the next kept offset without
// acting, keeping its answer on the way as densely as near a start, so that
// each wide stretch between kept offsets is walked once: a file is walked
// about twice per query kind in all, each query walks a few offsets beyond
// where it joins, and the kept answers ahead of the record loop number about
// one per kFarSpacing offsets.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "context/LookAheadState.h"
#include "inc/ScanCursor.h"

namespace zeftran {

// What a walk does at the record in hand.
enum class Step { Next, Done };

constexpr uint64_t kNearOffsets = 65536;
constexpr uint64_t kNearSpacing = 4;
constexpr uint64_t kFarSpacing = 1024;
static_assert(std::has_single_bit(kNearSpacing) && std::has_single_bit(kFarSpacing));

// Whether the k-th offset a walk reaches past a framing difference keeps its answer.
inline bool keepsAnswer(uint64_t k) {
    return (k & ((k < kNearOffsets ? kNearSpacing : kFarSpacing) - 1)) == 0;
}

// Whether the k-th offset after a kept one that a walk met keeps its
// answer, on the way to the next kept offset.
inline bool fillsAnswer(uint64_t k) { return (k & (kNearSpacing - 1)) == kNearSpacing - 1; }
constexpr uint64_t kFillLimit = 2 * kFarSpacing;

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
        bool met = false;
        for (;;) {
            if (memo && divergence != kNoOffset) {
                const uint64_t p = cur.nextOffset();
                if (const Answer* kept = memo->ahead.find(p)) {
                    join(answer, *kept, p);
                    met = true;
                    break;
                }
                if (keepsAnswer(reached++)) memo->ahead.pending.push_back(p);
            }
            if (!cur.next()) break;
            if (visit(cur, answer) == Step::Done) break;
            if (divergence == kNoOffset && cur.framedApart()) divergence = cur.offset();
        }
        stop = cur.offset();
        if (met) {
            // On to the next kept offset, up to the record the answer comes from.
            Answer scratch{};
            for (uint64_t n = 0; n < kFillLimit; ++n) {
                if (!cur.next() || visit(cur, scratch) == Step::Done) break;
                const uint64_t q = cur.nextOffset();
                if (memo->ahead.find(q)) break;
                if (fillsAnswer(n)) memo->ahead.pending.push_back(q);
            }
        }
    }
    if (!memo) return answer;
    memo->span = {true, at, std::min(stop, divergence)};
    static_cast<Answer&>(*memo) = answer;
    memo->ahead.settle(answer);
    memo->ahead.forgetBehind(at);
    return answer;
}

// The same for answers that a kept one simply replaces.
template <class Answer, class Visit>
Answer rememberedWalk(IncStream& in, WalkMemo<Answer>* memo, Visit&& visit, bool* remembered = nullptr) {
    return rememberedWalk(
        in, memo, visit, [](Answer& answer, const Answer& kept, uint64_t) { answer = kept; }, remembered);
}

}  // namespace zeftran
