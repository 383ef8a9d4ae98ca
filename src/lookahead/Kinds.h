// The look-ahead's terms, and its query kinds: the record types each kind
// stops at and what it does there.
//
// Terms:
// - scan: a look-ahead query's forward walk of the input from the record
//   boundary behind the record being translated. It frames records its own
//   way: type, size, twice the size in payload bytes, whatever the type. The
//   record loop frames a "none read" type with a size as two bytes (it reads
//   the payload as the next records); there the two framings part.
// - chain: the offsets a scan from an offset reaches. Two chains that meet at
//   an offset go on alike from there; a chain ends where fewer than the two
//   bytes of a record's type and size remain (the end, kEnd).
// - kind: a query kind. Its table below lists the types it stops at, and
//   what it does at each; every other type it passes without reading it.
// - stop: a record of a type its kind stops at. The next stop of a kind from
//   an offset is the first stop on that offset's chain, or kEnd.
// - kept answer: an answer found once and kept, keyed by an offset: the next
//   stop of a kind (next-stop tables), the run of tool changes to one tool
//   from a tool change (run table), and the bytes of a stop record (record
//   cache). Each is a fact of the input at its offset, whichever walk found
//   it, so a kept answer is the plain scan's answer by construction. A walk keeps its answer
//   at the offsets it reached near where it started (dense) and at one per
//   64 KiB beyond (checkpoints), so that a later walk joins within that many
//   bytes and keeps the offsets on the way; offsets behind the lowest query
//   start are dropped.
// - followed chain: the chain of the query starts, stepped along with them.
//   It holds each kind's next stop from the last start, so that a query from
//   a later start on it, before that stop, walks nothing.
// - layer: the next-stop tables, the followed chain, the run table and the
//   record cache. Each can be turned off (tests); with all off every query
//   is a plain scan.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>

namespace zeftran {

constexpr uint64_t kEnd = std::numeric_limits<uint64_t>::max();

// What a kind does at a record of a type.
enum class Act : uint8_t {
    Pass,    // not a stop: the walk goes on without reading the record
    Answer,  // reads the record, which answers the query (or, for tool changes, may be passed)
    Take,    // reads the record and goes on (texts, part name)
    End,     // ends the query without an answer
};

enum class Kind : uint8_t { Cycle, Wire, Thick60, Thick61, Definition, Change, Texts, PartInfo };
constexpr int kKinds = 8;

struct StopAt {
    uint8_t type;
    Act act;
};

struct KindTable {
    Kind kind;
    std::initializer_list<StopAt> stops;
};

// The one list of what each kind stops at. To add a query kind: a row here,
// an entry in Kind, and its query in Queries.cpp, which asks `nextStop` of
// its kind and reads the acts it finds.
inline constexpr KindTable kKindTables[] = {
    {Kind::Cycle, {{81, Act::Answer}, {83, Act::Answer}}},
    {Kind::Wire, {{4, Act::Answer}}},
    {Kind::Thick60, {{60, Act::Answer}}},
    {Kind::Thick61, {{61, Act::Answer}}},
    {Kind::Definition,
     {{8, Act::Answer}, {10, Act::Answer}, {17, Act::Answer}, {7, Act::End}, {9, Act::End}}},
    {Kind::Change, {{199, Act::Answer}, {201, Act::Answer}}},
    {Kind::Texts,
     {{214, Act::Take}, {7, Act::End}, {8, Act::End}, {9, Act::End}, {10, Act::End}, {17, Act::End},
      {199, Act::End}, {201, Act::End}, {243, Act::End}}},
    {Kind::PartInfo, {{244, Act::Take}, {199, Act::Answer}, {201, Act::Answer}}},
};

using ActTable = std::array<std::array<Act, 256>, kKinds>;

constexpr ActTable makeActs() {
    ActTable acts{};
    for (const KindTable& k : kKindTables)
        for (const StopAt& s : k.stops) acts[static_cast<int>(k.kind)][s.type] = s.act;
    return acts;
}

// By kind and type: what the kind does there.
inline constexpr ActTable kActs = makeActs();

constexpr Act actOf(Kind k, int type) { return kActs[static_cast<int>(k)][static_cast<uint8_t>(type)]; }
constexpr bool stopsAt(Kind k, int type) { return actOf(k, type) != Act::Pass; }

static_assert(sizeof(kKindTables) / sizeof(kKindTables[0]) == kKinds, "one table per kind");
static_assert(actOf(Kind::Texts, 214) == Act::Take && !stopsAt(Kind::Cycle, 0), "type 0 stops no kind");

}  // namespace zeftran
