// The detail line of message 104 and the malformed-record texts.
#include "context/RecordError.h"

#include "apt/NumberFormat.h"
#include "inc/Records.h"

namespace zeftran {

// Builds the Finnish error texts by plain appending: the helpers below word a fault, and this
// function puts the place in front of it. A negative type gives the header prefix, without type or
// offset.
std::string describeRecordError(const RecordError& e) {
    std::string s;
    if (e.type < 0) {
        s = "otsikko: ";
    } else {
        std::string_view name = recordInfo(e.type).name;
        // The look-ahead's name is asked for only when the catalogue has none.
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

std::string truncatedPayload(uint64_t got, uint64_t wanted) {
    std::string s = "tietue katkeaa: ";
    appendInt(s, static_cast<int64_t>(got));
    s += " tavua ";
    appendInt(s, static_cast<int64_t>(wanted));
    s += " tavusta";
    return s;
}

std::string wrongSize(int size, std::string_view expected) {
    std::string s = "koko ";
    appendInt(s, size);
    s += " sanaa, odotettiin ";
    s += expected;
    return s;
}

std::string wrongSize(int size, int words) {
    // The empty phrase leaves the text open after "odotettiin ", so the number completes it: 3 and
    // 5 give "koko 3 sanaa, odotettiin 5".
    std::string s = wrongSize(size, std::string_view());
    appendInt(s, words);
    return s;
}

}  // namespace zeftran
