// Look-ahead walks along the scan trunk (context/ScanTrunk.h): a query
// visits the records from where it starts up to the trunk as a plain scan
// does, and on the trunk only the stops of its kind, which the trunk finds
// walking each kind's stops once. Queries that go on apart from the trunk
// fall back to the remembered walks (RememberedWalk.h).
#pragma once

#include <cstdint>

#include "context/LookAheadState.h"
#include "inc/ScanCursor.h"
#include "statements/RememberedWalk.h"

namespace zeftran {

// Where the scans from `at` reach the trunk (`at` itself when it lies on it;
// kNoOffset when they end first), starting the trunk afresh at `at` where
// they go on apart from it and that is allowed; false where it is not.
inline bool reachTrunk(IncStream& in, LookAheadState& la, uint64_t at, uint64_t* join) {
    ScanTrunk& trunk = la.trunk;
    if (trunk.rooted() && trunk.locate(in, at, la.loopNotesFraming, la.lastParted, join)) return true;
    if (!trunk.mayRoot(at)) return false;
    trunk.root(at);
    *join = at;
    return true;
}

// Calls `visit(cursor, answer)` at each record a plain scan from the cursor's
// start would visit up to `join`, and from there at each stop of kind `k`.
template <class Answer, class Visit>
void walkToStop(ScanCursor& cur, IncStream& in, ScanTrunk& trunk, ScanTrunk::Kind k, uint64_t join,
                Visit&& visit, Answer& answer) {
    bool on = false;
    for (;;) {
        const uint64_t node = cur.nextOffset();
        if (!on && node == join) on = true;
        if (on) cur.jumpTo(trunk.nextStop(in, k, node));
        if (!cur.next()) break;
        if (visit(cur, answer) == Step::Done) break;
    }
}

// Walks from the current offset of `in` along the trunk, as above, and
// returns there; false, with nothing visited, where the trunk cannot be used.
template <class Answer, class Visit>
bool trunkWalk(IncStream& in, LookAheadState& la, ScanTrunk::Kind k, Visit&& visit, Answer& answer) {
    ScanCursor cur(in);
    uint64_t join;
    if (!reachTrunk(in, la, cur.start(), &join)) return false;
    if (join == cur.start() && la.trunk.noStopFrom(k, join)) return true;  // nothing to visit
    walkToStop(cur, in, la.trunk, k, join, visit, answer);
    return true;
}

// A query's answer from the trunk, or from its remembered walks where the
// trunk cannot give it; from a plain scan with `plainScans`.
template <class Answer, class Visit>
Answer lookAheadWalk(IncStream& in, LookAheadState& la, ScanTrunk::Kind k, WalkMemo<Answer>& memo,
                     Visit&& visit) {
    // One named answer, built in the caller's place (answers can be large).
    Answer answer;
    if (la.plainScans)
        answer = rememberedWalk(in, static_cast<WalkMemo<Answer>*>(nullptr), visit);
    else if (!trunkWalk(in, la, k, visit, answer))
        answer = rememberedWalk(in, &memo, visit);
    return answer;
}

}  // namespace zeftran
