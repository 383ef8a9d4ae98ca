// The text form of an INC file: the header, then one line per record as the
// record loop frames it, with the payload decoded field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zeftran {
class IncStream;
}

namespace zeftran::inctext {

struct DumpOptions {
    bool raw = false;  // add comment lines with the hex of every payload
};

enum class DumpStatus {
    Ok,
    Malformed,  // the header is not an INC header, or the file ends in a malformed tail
};

// Writes the text form of the file to `write`, in pieces of bounded size.
// Throws what the stream throws for a refused read.
DumpStatus dumpInc(IncStream& in, const DumpOptions& options,
                   const std::function<void(std::string_view)>& write);

}  // namespace zeftran::inctext
