// Where and why the input is malformed, and the detail line that says so.
#pragma once

#include <cstdint>
#include <string>

namespace zeftran {

struct RecordError {
    uint64_t offset = 0;  // of the record's type byte
    int type = -1;        // -1 for the header
    std::string what;
};

// "tietuetyyppi T (name) kohdassa N: what", the detail line of message 104:
// the record type with its catalogue name and the byte offset of the record.
std::string describeRecordError(const RecordError& e);

}  // namespace zeftran
