// The record loop's framing as a state machine.
#include "inctext/IncFraming.h"

#include "inc/RecordLayouts.h"
#include "inc/Records.h"
#include "inc/ScanCursor.h"

namespace zeftran::inctext {

namespace {

// Tracks where a thread sequence stands, because there the same type byte means different things.
// roleOf reads the state without changing it, and payloadBytes, sizeAccepted and advance all build
// on its answer. A caller therefore asks its questions about a record first and calls advance
// last, once per record. The word counts come from the layouts' byte sizes, halved.
constexpr int kThreadType = 84;
constexpr int kThreadWords = layout::kThread.size / 2;
constexpr int kPointWords = layout::kThreadPoint.size / 2;

bool endsThread(int type) { return type == 80 || type == 220; }

}  // namespace

RecordRole IncFramer::roleOf(int type) const {
    switch (state_) {
    case State::Records: return RecordRole::Record;
    // The type is not looked at here, so even an 80 or 220 right behind a thread record is its
    // start point.
    case State::ThreadStart: return RecordRole::ThreadStart;
    case State::AfterStart:
        // An end marker right behind the start point is left to the loop.
        return endsThread(type) ? RecordRole::Record : RecordRole::ThreadPath;
    case State::Sequence: return endsThread(type) ? RecordRole::ThreadEnd : RecordRole::ThreadPath;
    }
    return RecordRole::Record;
}

std::string_view IncFramer::missingAtEnd() const {
    switch (state_) {
    case State::Records: return {};
    case State::ThreadStart: return "end of file after a thread record: its start point missing";
    case State::AfterStart:
    case State::Sequence:
        return "end of file inside a thread sequence: end marker 80 or 220 missing";
    }
    return {};
}

size_t IncFramer::payloadBytes(int type, int size) const {
    // The 2 bytes taken off are the type and size bytes. In a thread sequence the size byte always
    // counts, so size 6 gives 12 bytes.
    if (roleOf(type) == RecordRole::Record) return static_cast<size_t>(loopRecordBytes(type, size) - 2);
    return static_cast<size_t>(size) * 2;
}

bool IncFramer::sizeAccepted(int type, int size) const {
    switch (roleOf(type)) {
    case RecordRole::Record: {
        const RecordInfo& info = recordInfo(type);
        return info.rule != SizeRule::Fixed || size == info.words;
    }
    case RecordRole::ThreadStart: return size == kPointWords;
    case RecordRole::ThreadPath:
    case RecordRole::ThreadEnd: return size == 0 || size == kPointWords;
    }
    return true;
}

// The role must be taken from the state before it changes. A thread record 84 opens a sequence
// only at its layout's size, and a start point or path record of a refused size drops back to
// Records, so framing goes on with ordinary records.
void IncFramer::advance(int type, int size) {
    switch (roleOf(type)) {
    case RecordRole::Record:
        state_ = type == kThreadType && size == kThreadWords ? State::ThreadStart : State::Records;
        return;
    case RecordRole::ThreadStart:
        state_ = size == kPointWords ? State::AfterStart : State::Records;
        return;
    case RecordRole::ThreadPath:
        state_ = size == 0 || size == kPointWords ? State::Sequence : State::Records;
        return;
    case RecordRole::ThreadEnd: state_ = State::Records; return;
    }
}

std::string_view recordDisplayName(RecordRole role, int type, int size) {
    switch (role) {
    case RecordRole::Record: {
        std::string_view name = recordInfo(type).name;
        if (name.empty()) name = lookAheadRecordName(type);
        return name.empty() ? "unrecognised" : name;
    }
    case RecordRole::ThreadStart: return "thread start point";
    case RecordRole::ThreadPath: return size == 6 ? "thread path point" : "thread path record";
    case RecordRole::ThreadEnd:
        return size == 6 ? "thread end marker with end point" : "thread end marker";
    }
    return {};
}

}  // namespace zeftran::inctext
