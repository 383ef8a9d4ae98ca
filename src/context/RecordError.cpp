// The detail line of message 104.
#include "context/RecordError.h"

#include "apt/NumberFormat.h"
#include "inc/Records.h"

namespace zeftran {

std::string describeRecordError(const RecordError& e) {
    std::string s;
    if (e.type < 0) {
        s = "otsikko: ";
    } else {
        std::string_view name = recordInfo(e.type).name;
        if (name.empty()) name = lookAheadRecordName(e.type);
        if (name.empty()) name = "tuntematon";
        s = "tietuetyyppi ";
        appendInt(s, e.type);
        s += " (";
        s += name;
        s += ") kohdassa ";
        appendInt(s, static_cast<int64_t>(e.offset));
        s += ": ";
    }
    s += e.what;
    return s;
}

}  // namespace zeftran
