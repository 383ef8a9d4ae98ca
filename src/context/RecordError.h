// Where and why the input is malformed, and the detail line that says so.
#pragma once

#include <cstdint>
#include <string>

namespace zeftran {

// What is wrong with a record, with the numbers that say so; its text comes
// from the translator's string table or, for the tools, their catalogue.
struct RecordFault {
    enum class Kind : uint8_t {
        HeaderShort,         // the header is shorter than 94 bytes
        HeaderMark,          // the header's mark or version is wrong
        SizeByteMissing,     // the file ends after a type byte
        Truncated,           // the file ends inside a payload: got of wanted bytes
        WrongSize,           // a size byte the record may not have: size, expected
        ThreadStartMissing,  // the file ends before the thread's start point
        ThreadEndMissing,    // the file ends before the thread's end marker
        UnknownOrientation,  // a lathe tool's orientation code: value
    };
    // What a wrong size was expected to be: a number of words, or one of the
    // thread records' rules.
    enum class Expected : uint8_t { Words, ThreadStart, ThreadEnd };

    Kind kind = Kind::HeaderShort;
    Expected expected = Expected::Words;
    int64_t value = 0;  // Truncated: bytes got; WrongSize: the size; UnknownOrientation: the code
    int64_t limit = 0;  // Truncated: bytes wanted; WrongSize with Words: the words expected
};

struct RecordError {
    uint64_t offset = 0;  // of the record's type byte
    int type = -1;        // -1 for the header
    RecordFault fault;
};

// The language of a detail line: the translator's own, or the tools' English.
enum class TextLanguage : uint8_t { Translator, English };

// "tietuetyyppi T (name) kohdassa N: what", the detail line of message 104:
// the record type with its catalogue name and the byte offset of the record.
std::string describeRecordError(const RecordError& e, TextLanguage language = TextLanguage::Translator);
std::string describeRecordFault(const RecordFault& f, TextLanguage language = TextLanguage::Translator);

// The malformed-record faults that the record loop, the translations reading
// follow-on records and the look-ahead scans share.
inline constexpr RecordFault kSizeByteMissing{RecordFault::Kind::SizeByteMissing};
inline RecordFault truncatedPayload(uint64_t got, uint64_t wanted) {
    return {RecordFault::Kind::Truncated, RecordFault::Expected::Words, static_cast<int64_t>(got),
            static_cast<int64_t>(wanted)};
}
inline RecordFault wrongSize(int size, int words) {
    return {RecordFault::Kind::WrongSize, RecordFault::Expected::Words, size, words};
}
inline RecordFault wrongSize(int size, RecordFault::Expected expected) {
    return {RecordFault::Kind::WrongSize, expected, size, 0};
}

}  // namespace zeftran
