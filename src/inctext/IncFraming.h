// How the record loop frames the records of an INC file, as a state machine
// over type and size bytes: none-read types take no payload whatever their
// size byte says, and a thread record 84 reads its start point and path
// records itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zeftran::inctext {

// What the record at the current position is to the record loop.
enum class RecordRole : uint8_t {
    Record,       // a record the loop dispatches by its type
    ThreadStart,  // the record after a thread record: its start point, any type
    ThreadPath,   // a record of the thread sequence other than its end marker
    ThreadEnd,    // the record 80 or 220 that ends and is consumed by the sequence
};

class IncFramer {
public:
    // Whether the file may end here: not inside a thread sequence.
    bool endAllowed() const { return state_ == State::Records; }
    // What is missing when the file ends here; empty where it may end.
    std::string_view missingAtEnd() const;
    RecordRole roleOf(int type) const;
    // Payload bytes the loop reads after the size byte.
    size_t payloadBytes(int type, int size) const;
    // Whether the loop takes this size byte; false where the run would stop
    // with a malformed record (a fixed-size type of another size, a thread
    // start point not of 6 words, a thread path record not of 0 or 6).
    bool sizeAccepted(int type, int size) const;
    // Moves past a record of this type and size byte.
    void advance(int type, int size);

private:
    enum class State : uint8_t { Records, ThreadStart, AfterStart, Sequence };
    State state_ = State::Records;
};

// The name of a record as the dump shows it: the catalogue's name, the
// look-ahead name, "unrecognised", or the part it plays in a thread sequence.
std::string_view recordDisplayName(RecordRole role, int type, int size);

}  // namespace zeftran::inctext
