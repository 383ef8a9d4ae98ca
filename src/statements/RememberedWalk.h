// Remembered walks: a look-ahead query's forward walk of the input, whose
// answer is kept so that later queries of the same kind are answered without
// reading the same records again, in time independent of how far they look.
// The queries use them where the scans from their start go on apart from the
// trunk of TrunkWalk.h.
//
// Where the record loop and the scans frame the records alike, a walk's
// answer holds for every loop boundary it passed (`ScanSpan`). Past a record
// they frame differently the walk follows a framing of its own, which later
// walks may join anywhere (`AheadTrail`): it looks up, and keeps, answers
// only at the offsets where it crosses a kNearBytes boundary, which are the
// same for two walks once they have joined; it keeps one at each such
// crossing near its start and one per kFarBytes further on. A walk that meets
// one of those far answers goes on to the next kept offset without acting,
// keeping its answer at the crossings on the way, so that each wide stretch
// between kept offsets is walked once: a file is walked about twice per query
// kind in all (once to where the first answer lies, once filling), each query
// walks a few records beyond where it joins, and the kept answers ahead of
// the record loop number about one per kFarBytes.
#pragma once

#include <algorithm>
#include <cstdint>

#include "context/LookAheadState.h"
#include "inc/ScanCursor.h"

namespace zeftran {

// What a walk does at the record in hand.
enum class Step { Next, Done };

constexpr uint64_t kNearBytes = 32;
constexpr uint64_t kFarBytes = 8192;
constexpr uint64_t kCloseBytes = 65536;  // how far from its start a walk keeps densely
static_assert(kFarBytes % kNearBytes == 0);

// The offsets of a walk past a framing difference, and what it does at each.
class AheadTrail {
public:
    enum Act { Pass, LookUp, Keep, KeepSparse };

    // For the next offset the walk reaches: look up a kept answer there, and
    // keep the walk's answer there when none is found.
    Act at(uint64_t p) {
        if (start_ == kNoOffset) {
            start_ = prev_ = p;
            return Keep;
        }
        const bool near = p / kNearBytes != prev_ / kNearBytes;
        const bool far = p / kFarBytes != prev_ / kFarBytes;
        prev_ = p;
        if (!near) return Pass;
        if (p - start_ < kCloseBytes) return Keep;
        return far ? KeepSparse : LookUp;
    }
    // After a kept answer was met at `p`, going on to the next kept offset:
    // whether to look up and keep at `q`, and whether it went far enough.
    void filling(uint64_t p) { start_ = prev_ = p; }
    bool fillCrossing(uint64_t q) {
        const bool near = q / kNearBytes != prev_ / kNearBytes;
        prev_ = q;
        return near;
    }
    bool filledEnough(uint64_t q) const { return q - start_ > 2 * kFarBytes + 2 * kPayloadBuffer; }

private:
    uint64_t start_ = kNoOffset;
    uint64_t prev_ = 0;
};

// After a kept answer whose next kept offsets lie far ahead was met: walks
// on while `more()` reads a record, keeping offsets at the crossings, until
// one that is kept already or far enough from where the answer was met.
template <class Answers, class More>
void fillToNextKept(ScanCursor& cur, AheadTrail& trail, Answers& kept, More&& more) {
    while (more()) {
        const uint64_t q = cur.nextOffset();
        if (!trail.fillCrossing(q)) continue;
        if (kept.find(q) || trail.filledEnough(q)) break;
        kept.keep(q);
    }
}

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

    Answer answer;
    uint64_t divergence = kNoOffset;
    uint64_t stop;
    if (memo) memo->ahead.pending.clear();
    {
        ScanCursor cur(in);
        AheadTrail trail;
        bool met = false;
        for (;;) {
            if (memo && divergence != kNoOffset) {
                const uint64_t p = cur.nextOffset();
                const AheadTrail::Act act = trail.at(p);
                if (act != AheadTrail::Pass) {
                    bool sparse = false;
                    if (const Answer* kept = memo->ahead.find(p, &sparse)) {
                        join(answer, *kept, p);
                        met = sparse;
                        trail.filling(p);
                        break;
                    }
                    if (act != AheadTrail::LookUp) memo->ahead.keep(p, act == AheadTrail::KeepSparse);
                }
            }
            if (!cur.next()) break;
            if (visit(cur, answer) == Step::Done) break;
            if (divergence == kNoOffset && cur.framedApart()) divergence = cur.offset();
        }
        stop = cur.offset();
        if (met) {
            // On to the next kept offset, up to the record the answer comes from.
            Answer scratch{};
            fillToNextKept(cur, trail, memo->ahead,
                           [&] { return cur.next() && visit(cur, scratch) == Step::Next; });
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
