// The detail line of message 104.
#include "context/RecordError.h"

#include "apt/NumberFormat.h"

namespace zeftran {

std::string describeRecordError(const RecordError& e) {
    std::string s;
    if (e.type < 0) {
        s = "otsikko: ";
    } else {
        s = "tietue ";
        appendInt(s, e.type);
        s += " (offset ";
        appendInt(s, static_cast<int64_t>(e.offset));
        s += "): ";
    }
    s += e.what;
    return s;
}

}  // namespace zeftran
