// Where and why the input is malformed, and the detail line that says so.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zeftran {

struct RecordError {
    uint64_t offset = 0;  // of the record's type byte
    int type = -1;        // -1 for the header
    std::string what;
};

// "tietuetyyppi T (name) kohdassa N: what", the detail line of message 104:
// the record type with its catalogue name and the byte offset of the record.
std::string describeRecordError(const RecordError& e);

// The malformed-record texts that the record loop, the translations reading
// follow-on records and the look-ahead scans share.
inline constexpr std::string_view kSizeByteMissing = "tietueen koko puuttuu";
// "tietue katkeaa: GOT tavua WANTED tavusta": the file ends inside a payload.
std::string truncatedPayload(uint64_t got, uint64_t wanted);
// "koko SIZE sanaa, odotettiin EXPECTED": a size byte the record may not have;
// `expected` is the number of words or a phrase naming them.
std::string wrongSize(int size, std::string_view expected);
std::string wrongSize(int size, int words);

}  // namespace zeftran
