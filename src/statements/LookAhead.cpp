// Look-ahead queries. Each is a forward scan of the input from the record
// boundary behind the record being translated, returning there before it
// returns. On the trunk of the scans' framing (TrunkWalk.h) a query visits
// only the records of its kind, which the trunk finds walking the file about
// once per kind; queries that go on apart from the trunk use remembered
// answers (RememberedWalk.h). Either way, files where many records ask about
// a record far ahead, or missing, are not read again for each of them,
// however the scans' framing and the record loop's differ.
#include "statements/LookAhead.h"

#include <algorithm>
#include <array>
#include <limits>

#include "context/Convert.h"
#include "context/RecordError.h"
#include "inc/Bytes.h"
#include "inc/RecordLayouts.h"
#include "inc/Records.h"
#include "inc/ScanCursor.h"
#include "statements/RememberedWalk.h"
#include "statements/TrunkWalk.h"

namespace zeftran {

namespace {

// Copies a payload into a fixed buffer: no more than the buffer holds, and
// the buffer's bytes beyond a shorter payload stay as they were.
template <size_t N>
size_t copyInto(std::array<uint8_t, N>& dest, const uint8_t* src, size_t length) {
    size_t n = std::min(length, N);
    std::copy_n(src, n, dest.begin());
    return n;
}

std::string recordDetail(uint64_t offset, int type, RecordFault what) {
    return describeRecordError(RecordError{offset, type, what});
}

bool endsTexts(int type) {
    switch (type) {
    case 7: case 8: case 9: case 10: case 17: case 199: case 201: case 243: return true;
    default: return false;
    }
}

}  // namespace

void flushDeferredTexts(RunContext& ctx) {
    for (const std::string& text : ctx.modal.deferredTexts) ctx.out.emitStatement(text);
    ctx.modal.deferredTexts.clear();
}

void writeTextsAfterToolChange(RunContext& ctx) {
    LookAheadState& la = ctx.state.lookAhead;
    if (!la.plainScans) {
        PayloadBuffer text;
        int none = 0;
        const bool done = trunkWalk(ctx.in, la, ScanTrunk::Texts, [&](ScanCursor& cur, int&) {
            if (endsTexts(cur.type())) return Step::Done;
            if (cur.type() == 214) {
                if (!cur.read(text)) return Step::Done;  // cut off by the end of the file: not written
                ctx.out.emitStatement(ByteView(text.data(), cur.length()).text());
            }
            return Step::Next;
        }, none);
        if (done) return;
    }
    TextsMemo* memo = la.plainScans ? nullptr : &la.texts;
    const uint64_t at = ctx.in.currentOffset();
    // Past a record that the loop frames differently, each offset reached
    // learns the next record the walk acts at.
    auto settle = [&](uint64_t acting) {
        if (memo) memo->settle(acting);
    };
    if (memo) memo->pending.clear();
    PayloadBuffer buf;
    {
        ScanCursor cur(ctx.in);
        AheadTrail trail;
        bool apart = false, jumped = false;
        for (;;) {
            if (memo && apart && !jumped) {
                const uint64_t p = cur.nextOffset();
                const AheadTrail::Act act = trail.at(p);
                if (act != AheadTrail::Pass) {
                    bool sparse = false;
                    if (const uint64_t* acting = memo->find(p, &sparse)) {
                        const uint64_t to = *acting;
                        // On to the next kept offset, up to the record acted at.
                        trail.filling(p);
                        if (sparse)
                            fillToNextKept(cur, trail, *memo,
                                           [&] { return cur.nextOffset() != to && cur.next(); });
                        settle(to);
                        cur.jumpTo(to);
                        jumped = true;
                        trail = AheadTrail();
                        continue;
                    }
                    if (act != AheadTrail::LookUp) memo->keep(p, act == AheadTrail::KeepSparse);
                }
            }
            jumped = false;
            if (!cur.next() || endsTexts(cur.type())) {
                settle(cur.offset());
                break;
            }
            if (cur.type() == 214) {
                settle(cur.offset());
                if (!cur.read(buf)) break;  // cut off by the end of the file: not written
                ctx.out.emitStatement(ByteView(buf.data(), cur.length()).text());
            }
            if (!apart && cur.framedApart()) apart = true;
        }
    }
    if (memo) memo->forgetBehind(at);
}

bool isDrillingOperation(int32_t code) {
    return code == 5 || code == 8 || code == 15 || code == 20 || code == 25;
}

bool isWireOperation(int32_t code) { return code == 26 || code == 28 || code == 34 || code == 39; }

int32_t nextCycleType(RunContext& ctx) {
    LookAheadState& la = ctx.state.lookAhead;
    PayloadBuffer buf;
    const CycleAnswer a = lookAheadWalk(ctx.in, la, ScanTrunk::Cycle, la.cycle, [&](ScanCursor& cur, CycleAnswer& answer) {
        if (cur.type() != 81 && cur.type() != 83) return Step::Next;
        if (cur.read(buf)) {
            // The record's own buffer (36 or 72 bytes) reads zero beyond a shorter payload.
            std::array<uint8_t, 72> local{};
            copyInto(local, buf.data(), std::min(cur.length(), size_t{cur.type() == 81 ? 36u : 72u}));
            answer.value = ByteView(local.data(), local.size()).u16(layout::kCycleShort.u16("cycleType"));
        }
        return Step::Done;
    });
    return a.value;
}

int32_t nextWireValue(RunContext& ctx) {
    LookAheadState& la = ctx.state.lookAhead;
    PayloadBuffer buf;
    const WireAnswer a = lookAheadWalk(ctx.in, la, ScanTrunk::Wire, la.wire, [&](ScanCursor& cur, WireAnswer& answer) {
        if (cur.type() != 4) return Step::Next;
        size_t got = 0;
        constexpr size_t kWireBytes = layout::kWire.size;
        if (cur.length() != kWireBytes) {
            answer.malformed = true;
            answer.detail = recordDetail(cur.offset(), 4,
                                         wrongSize(static_cast<int>(cur.size()), int{kWireBytes / 2}));
        } else if (!cur.read(buf, &got)) {
            answer.malformed = true;
            answer.detail = recordDetail(cur.offset(), 4, truncatedPayload(got, kWireBytes));
        } else {
            answer.value = truncateToInt32(
                ByteView(buf.data(), kWireBytes).f32(layout::kWire.f32("operationValue")));
        }
        return Step::Done;
    });
    la.wireMalformed = a.malformed;
    if (a.malformed) {
        ctx.messages.showMessage(104, ctx.options.inputPath, a.detail);
        return -1;
    }
    return a.value;
}

double nextThickValue(RunContext& ctx, int type) {
    LookAheadState& la = ctx.state.lookAhead;
    WalkMemo<ThickAnswer>& memo = la.thick[type == 61 ? 1 : 0];
    if (memo.key != type) memo.reset(type);
    PayloadBuffer buf;
    const ThickAnswer a = lookAheadWalk(ctx.in, la, type == 61 ? ScanTrunk::Thick61 : ScanTrunk::Thick60, memo, [&](ScanCursor& cur, ThickAnswer& answer) {
        if (cur.type() != type) return Step::Next;
        if (cur.read(buf)) {
            // Zero beyond a payload shorter than the double.
            std::array<uint8_t, 8> local{};
            copyInto(local, buf.data(), cur.length());
            answer.real = ByteView(local.data(), local.size()).f64(layout::kThickValue.f64("thickness"));
        }
        return Step::Done;
    });
    return a.real;
}

void findNextToolDefinition(RunContext& ctx) {
    LookAheadState& la = ctx.state.lookAhead;
    PayloadBuffer buf;
    const ToolDefinitionAnswer a =
        lookAheadWalk(ctx.in, la, ScanTrunk::Definition, la.definition, [&](ScanCursor& cur, ToolDefinitionAnswer& answer) {
            const int t = cur.type();
            if (t == 7 || t == 9) return Step::Done;
            if (t != 8 && t != 10 && t != 17) return Step::Next;
            if (cur.read(buf)) {
                answer.found = true;
                answer.length = copyInto(answer.bytes, buf.data(), cur.length());
            }
            return Step::Done;
        });
    la.toolDefinitionFound = a.found;
    if (a.found) copyInto(la.toolDefinition, a.bytes.data(), a.length);
}

namespace {

// Reads a tool-change record into its buffer in `la` as the scan does: its
// tool number, and whether the record carried the whole number.
int32_t readToolChange(LookAheadState& la, int type, const uint8_t* bytes, size_t length, bool* whole) {
    if (type == 201) {
        copyInto(la.toolChange201, bytes, length);
        *whole = length >= 8;
        return ByteView(la.toolChange201.data(), la.toolChange201.size()).s16(layout::kShortToolChange.s16("toolNumber"));
    }
    copyInto(la.toolChange199, bytes, length);
    *whole = length >= 64;
    return ByteView(la.toolChange199.data(), la.toolChange199.size()).s32(layout::kToolChange.s32("toolNumber"));
}

// The lengths of the records a walk on the trunk passes, by type; none for
// the other walks, whose kept answers come from last records passed whole.
struct Lengths {
    PassedLengths* of199 = nullptr;
    PassedLengths* of201 = nullptr;
};

// Notes in `answer` the tool change at `offset` that the walk passed, its
// bytes as they stand in the buffer.
void notePassedRecord(const LookAheadState& la, int type, uint64_t offset, size_t length, ToolChangeAnswer& answer,
                      Lengths lengths) {
    if (type == 201) {
        const size_t n = std::min(length, la.toolChange201.size());
        answer.passed201 = offset;
        answer.passed201Bytes = la.toolChange201;
        answer.passed201Length = std::max(answer.passed201Length, n);
        answer.passed201Whole = n == la.toolChange201.size();
        if (lengths.of201) lengths.of201->pass(offset, n);
    } else {
        const size_t n = std::min(length, la.toolChange199.size());
        answer.passed199 = offset;
        answer.passed199Bytes = la.toolChange199;
        answer.passed199Length = std::max(answer.passed199Length, n);
        answer.passed199Whole = n == la.toolChange199.size();
        if (lengths.of199) lengths.of199->pass(offset, n);
    }
}

// What follows a passed tool change is the same for every walk that passes
// it: takes a kept answer for what follows the one at `c` over into `answer`
// and the buffers; false when none is kept.
// `*joined` becomes the index of the kept answer.
constexpr uint32_t kNotJoined = std::numeric_limits<uint32_t>::max();
template <class Apply>
bool joinAfterPassed(LookAheadState& la, uint64_t c, ToolChangeAnswer& answer, Apply& apply, uint32_t* joined,
                     Lengths lengths) {
    AheadAnswers<ToolChangeAnswer>& after = la.afterChange;
    const uint32_t* at = after.at.find(c);
    if (!at) return false;
    *joined = *at & ~AheadAnswers<ToolChangeAnswer>::kSparse;
    const ToolChangeAnswer kept = after.answers[*joined];
    // The buffers as the walk left them, with the start that the records
    // passed after `c` write over them.
    if (kept.passed199 != kNoOffset) {
        answer.passed199 = kept.passed199;
        answer.passed199Bytes = la.toolChange199;
        std::copy_n(kept.passed199Bytes.begin(), kept.passed199Length, answer.passed199Bytes.begin());
        answer.passed199Length = std::max(answer.passed199Length, kept.passed199Length);
        answer.passed199Whole = kept.passed199Whole;
        if (lengths.of199) lengths.of199->pass(c + 1, kept.passed199Length);
    }
    if (kept.passed201 != kNoOffset) {
        answer.passed201 = kept.passed201;
        answer.passed201Bytes = la.toolChange201;
        std::copy_n(kept.passed201Bytes.begin(), kept.passed201Length, answer.passed201Bytes.begin());
        answer.passed201Length = std::max(answer.passed201Length, kept.passed201Length);
        answer.passed201Whole = kept.passed201Whole;
        if (lengths.of201) lengths.of201->pass(c + 1, kept.passed201Length);
    }
    apply(kept, c + 1);
    answer.stopType = kept.stopType;
    answer.stopLength = kept.stopLength;
    answer.stopBytes = kept.stopBytes;
    return true;
}

// The tool changes a walk passes are noted in `pending`: the first
// kAfterEvery of them and every kAfterEvery-th after those.
constexpr size_t kAfterEvery = 256;
void notePassed(AheadAnswers<ToolChangeAnswer>& after, uint64_t c, size_t& passed) {
    if (passed < kAfterEvery || passed % kAfterEvery == 0) after.pending.push_back(c);
    ++passed;
}

// Keeps what follows the tool changes noted, in at most four forms of the
// answer, by which of the last passed records lie behind: all that were
// noted when the walk met a kept answer (`joined`, its index; they lie
// between the record loop and that one), else the first one and every
// kAfterEvery-th, so that a later walk passing them meets a kept one within
// that many, and fills the stretch before it.
// Without `lengths`, the last records passed filled their buffers.
void keepAfterPassed(AheadAnswers<ToolChangeAnswer>& after, const ToolChangeAnswer& answer, uint32_t joined,
                     Lengths lengths) {
    // The last answers made here, for the later offsets that see the same.
    std::array<uint32_t, 8> made;
    size_t madeCount = 0, madeNext = 0;
    for (size_t n = 0; n < after.pending.size(); ++n) {
        if (joined == kNotJoined && n != 0 && n < kAfterEvery) continue;
        const uint64_t c = after.pending[n];
        const ToolChangeAnswer seen =
            answer.seenFrom(c + 1, lengths.of199 ? lengths.of199->behind(c) : answer.passed199Bytes.size(),
                            lengths.of201 ? lengths.of201->behind(c) : answer.passed201Bytes.size());
        // Mostly the same as the kept answer met, which is then shared.
        uint32_t i = std::numeric_limits<uint32_t>::max();
        if (joined != kNotJoined && after.answers[joined] == seen) i = joined;
        for (size_t k = 0; k < madeCount && i == std::numeric_limits<uint32_t>::max(); ++k)
            if (after.answers[made[k]] == seen) i = made[k];
        if (i == std::numeric_limits<uint32_t>::max()) {
            i = after.add(seen);
            made[madeNext++ % made.size()] = i;
            madeCount = std::min(madeCount + 1, made.size());
        }
        after.at.assign(c, i);
    }
    after.pending.clear();
}

// `findNextToolChange` along the trunk: false where the trunk cannot answer.
// An answer that does not hang on earlier bytes in the buffers is kept for
// the later queries for the same tool number that start on the trunk before
// the record it stopped at.
template <class Apply>
bool trunkToolChange(RunContext& ctx, int32_t toolNumber, Apply&& apply) {
    LookAheadState& la = ctx.state.lookAhead;
    ScanCursor cur(ctx.in);
    const uint64_t at = cur.start();
    uint64_t join;
    if (!reachTrunk(ctx.in, la, at, &join)) return false;
    if (join == at && la.trunk.noStopFrom(ScanTrunk::Change, at)) return true;  // none ahead: the buffers stay
    const uint64_t generation = la.trunk.generation();
    if (join == at)
        for (const LookAheadState::TrunkChange& m : la.trunkChange)
            if (m.generation == generation && m.key == toolNumber && m.from <= at && at <= m.stop) {
                apply(m.answer, at);
                return true;
            }
    ToolChangeAnswer answer;
    PayloadBuffer buf;
    la.afterChange.pending.clear();
    la.passed199Lengths.steps.clear();
    la.passed201Lengths.steps.clear();
    const Lengths lengths{&la.passed199Lengths, &la.passed201Lengths};
    uint32_t joined = kNotJoined;
    size_t passed = 0;
    walkToStop(cur, ctx.in, la.trunk, ScanTrunk::Change, join, [&](ScanCursor& c, ToolChangeAnswer& a) {
        const int t = c.type();
        if (t != 199 && t != 201) return Step::Next;
        if (!c.read(buf)) return Step::Done;  // cut off: not found, the buffers as they were
        const size_t length = c.length();
        bool whole;
        const int32_t number = readToolChange(la, t, buf.data(), length, &whole);
        if (!whole) a.numbersRead = false;
        if (number != toolNumber) {
            a.stopType = t;
            a.stopLength = copyInto(a.stopBytes, buf.data(), length);
            (t == 201 ? la.toolChange201Found : la.toolChange199Found) = true;
            return Step::Done;
        }
        notePassedRecord(la, t, c.offset(), length, a, lengths);
        if (joinAfterPassed(la, c.offset(), a, apply, &joined, lengths)) return Step::Done;
        notePassed(la.afterChange, c.offset(), passed);
        return Step::Next;
    }, answer);
    if (!answer.numbersRead) {
        la.afterChange.pending.clear();
        return true;
    }
    keepAfterPassed(la.afterChange, answer, joined, lengths);
    la.afterChange.forgetBehind(at);
    if (!answer.keepable()) return true;
    if (join == at) {
        LookAheadState::TrunkChange* slot = nullptr;
        for (LookAheadState::TrunkChange& m : la.trunkChange)
            if (m.key == toolNumber) slot = &m;
        if (!slot) {
            slot = &la.trunkChange[la.trunkChangeNext];
            la.trunkChangeNext = (la.trunkChangeNext + 1) % la.trunkChange.size();
        }
        *slot = {generation, toolNumber, at, cur.offset(), answer};
    }
    return true;
}

}  // namespace

void findNextToolChange(RunContext& ctx, int32_t toolNumber) {
    LookAheadState& la = ctx.state.lookAhead;
    const uint64_t at = ctx.in.currentOffset();
    la.toolChange201Found = false;
    la.toolChange199Found = false;

    // Puts an answer that holds from `from` into the buffers, as its scan would.
    auto apply = [&](const ToolChangeAnswer& a, uint64_t from) {
        if (a.passed199 != kNoOffset && a.passed199 >= from)
            std::copy_n(a.passed199Bytes.begin(), a.passed199Length, la.toolChange199.begin());
        if (a.passed201 != kNoOffset && a.passed201 >= from)
            std::copy_n(a.passed201Bytes.begin(), a.passed201Length, la.toolChange201.begin());
        if (a.stopType == 199) {
            copyInto(la.toolChange199, a.stopBytes.data(), a.stopLength);
            la.toolChange199Found = true;
        } else if (a.stopType == 201) {
            copyInto(la.toolChange201, a.stopBytes.data(), a.stopLength);
            la.toolChange201Found = true;
        }
    };

    if (!la.plainScans && trunkToolChange(ctx, toolNumber, apply)) return;

    WalkMemo<ToolChangeAnswer>* memo = nullptr;
    if (!la.plainScans) {
        for (auto& m : la.change)
            if (m.key == toolNumber && m.span.valid) memo = &m;
        if (memo && memo->span.covers(at)) {
            apply(*memo, at);
            return;
        }
        if (!memo) {
            memo = &la.change[la.changeNext];
            la.changeNext = (la.changeNext + 1) % la.change.size();
            memo->reset(toolNumber);
        }
    }
    const bool keep = memo != nullptr;
    auto& nextKept = la.nextChange;
    auto& afterKept = la.afterChange;
    nextKept.pending.clear();
    afterKept.pending.clear();
    // Offsets reached past a framing difference learn the tool change that
    // comes next from them.

    ToolChangeAnswer answer;
    uint32_t joined = kNotJoined;
    size_t passed = 0;
    uint64_t divergence = kNoOffset, stop = at;
    PayloadBuffer buf;
    {
        ScanCursor cur(ctx.in);
        AheadTrail trail;
        ToolChangeAhead change;
        for (;;) {
            const uint64_t p = cur.nextOffset();
            bool known = false;
            const AheadTrail::Act act = keep && divergence != kNoOffset ? trail.at(p) : AheadTrail::Pass;
            if (act != AheadTrail::Pass) {
                bool sparse = false;
                if (const ToolChangeAhead* kept = nextKept.find(p, &sparse)) {
                    change = *kept;
                    known = true;
                    // On to the next kept offset, up to that tool change.
                    trail.filling(p);
                    while (sparse && cur.nextOffset() != change.offset && cur.next()) {
                        if (cur.type() == 199 || cur.type() == 201) break;
                        const uint64_t q = cur.nextOffset();
                        if (!trail.fillCrossing(q)) continue;
                        if (nextKept.find(q) || trail.filledEnough(q)) break;
                        nextKept.keep(q);
                    }
                    trail = AheadTrail();
                } else if (act != AheadTrail::LookUp) {
                    nextKept.keep(p, act == AheadTrail::KeepSparse);
                }
            }
            if (!known) {
                if (!cur.next()) {
                    change.offset = kNoOffset;
                } else if (cur.type() != 199 && cur.type() != 201) {
                    if (divergence == kNoOffset && cur.framedApart()) divergence = cur.offset();
                    continue;
                } else if (!cur.read(buf)) {
                    change.offset = kNoOffset;  // cut off: not found, the buffer as it was
                } else {
                    change.offset = cur.offset();
                    change.type = cur.type();
                    change.length = cur.length();
                    copyInto(change.bytes, buf.data(), change.length);
                }
                stop = cur.offset();
            }
            if (keep) nextKept.settle(change);
            if (change.offset == kNoOffset) break;
            stop = change.offset;

            const int t = change.type;
            const size_t length = change.length;
            bool whole;
            const int32_t number = readToolChange(la, t, change.bytes.data(), length, &whole);
            if (!whole) answer.numbersRead = false;
            if (number != toolNumber) {
                answer.stopType = t;
                answer.stopLength = copyInto(answer.stopBytes, change.bytes.data(), length);
                (t == 201 ? la.toolChange201Found : la.toolChange199Found) = true;
                break;
            }
            notePassedRecord(la, t, change.offset, length, answer, {});
            if (keep && divergence != kNoOffset) {
                if (joinAfterPassed(la, change.offset, answer, apply, &joined, {})) break;
                notePassed(afterKept, change.offset, passed);
            }
            cur.jumpTo(change.offset + 2 + length);
        }
    }
    if (!keep) return;
    if (!answer.keepable()) {
        memo->span.valid = false;
        return;
    }
    memo->span = {true, at, std::min(stop, divergence)};
    static_cast<ToolChangeAnswer&>(*memo) = answer;
    keepAfterPassed(afterKept, answer, joined, {});
    nextKept.forgetBehind(at);
    afterKept.forgetBehind(at);
}

int32_t nextToolIsTurret(RunContext& ctx) {
    findNextToolDefinition(ctx);
    findNextToolChange(ctx, -1);
    const LookAheadState& la = ctx.state.lookAhead;
    if (!la.toolDefinitionFound || !la.toolChange199Found) return 0;
    const int32_t t = ByteView(la.toolDefinition.data(), la.toolDefinition.size()).s32(layout::kMillTool.s32("toolType"));
    if (t == 2 || t == 3) return 1;
    if ((t == 0 || t == 1) &&
        (ByteView(la.toolChange199.data(), la.toolChange199.size()).s32(layout::kToolChange.s32("turretFlags")) & 1))
        return 1;
    return 0;
}

int32_t preselectedToolNumber(const LookAheadState& la) {
    if (la.toolChange201Found)
        return ByteView(la.toolChange201.data(), la.toolChange201.size()).s16(layout::kShortToolChange.s16("toolNumber"));
    if (la.toolChange199Found)
        return ByteView(la.toolChange199.data(), la.toolChange199.size()).s32(layout::kToolChange.s32("toolNumber"));
    return 0;
}

}  // namespace zeftran
