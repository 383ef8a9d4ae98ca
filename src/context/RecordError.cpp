// The detail line of a malformed record, from the tools' catalogue in the
// translator's language (Finnish) or in English.
#include "context/RecordError.h"

#include "apt/NumberFormat.h"
#include "inc/Records.h"
#include "resources/ToolTexts.h"

namespace zeftran {

namespace {

std::string number(int64_t v) {
    std::string s;
    appendInt(s, v);
    return s;
}

// The translator's language is the tools' catalogue's Finnish, which takes
// these texts from the translator's string table.
tools::Language catalogueLanguage(TextLanguage language) {
    return language == TextLanguage::English ? tools::Language::English : tools::Language::Finnish;
}

}  // namespace

// Picks the catalogue text by kind alone; `value` and `limit` are read just for the kinds whose
// text takes numbers, so the defaults of 0 never show for the others.
std::string describeRecordFault(const RecordFault& f, TextLanguage language) {
    using K = RecordFault::Kind;
    using tools::Text;
    const tools::Language l = catalogueLanguage(language);
    switch (f.kind) {
    case K::HeaderShort: return std::string(tools::text(Text::HeaderShort, l));
    case K::HeaderMark: return std::string(tools::text(Text::HeaderMark, l));
    case K::SizeByteMissing: return std::string(tools::text(Text::SizeByteMissing, l));
    // The order is bytes got, then bytes wanted: truncatedPayload(10, 24) passes "10" and "24".
    case K::Truncated: return tools::fill(Text::RecordCut, {number(f.value), number(f.limit)}, l);
    case K::WrongSize: {
        // The two thread rules are put in words because wrongSize() leaves `limit` at 0 for them;
        // a plain count prints `limit`, so wrongSize(5, 12) passes "5" and "12".
        std::string expected = f.expected == RecordFault::Expected::ThreadStart ? std::string(tools::text(Text::ThreadStartWords, l))
                             : f.expected == RecordFault::Expected::ThreadEnd   ? std::string(tools::text(Text::ThreadEndWords, l))
                                                                                 : number(f.limit);
        return tools::fill(Text::WrongSize, {number(f.value), expected}, l);
    }
    case K::ThreadStartMissing: return std::string(tools::text(Text::ThreadStartMissing, l));
    case K::ThreadEndMissing: return std::string(tools::text(Text::ThreadEndMissing, l));
    case K::UnknownOrientation: return tools::fill(Text::UnknownOrientation, {number(f.value)}, l);
    }
    // Reached only by a kind outside the enumerators; the detail line then ends after the
    // location.
    return {};
}

std::string describeRecordError(const RecordError& e, TextLanguage language) {
    const tools::Language l = catalogueLanguage(language);
    std::string s;
    // A negative type means the header, which has no record name to look up, and its offset is not
    // printed.
    if (e.type < 0) {
        s = std::string(tools::text(tools::Text::HeaderAt, l));
    } else {
        // Each later source is asked only while the name is still empty, so the line names
        // something even for an unknown type.
        std::string_view name = recordInfo(e.type).name;
        if (name.empty()) name = lookAheadRecordName(e.type);
        if (name.empty()) name = tools::text(tools::Text::UnknownRecordName, l);
        s = tools::fill(tools::Text::RecordAt,
                        {number(e.type), std::string(name), number(static_cast<int64_t>(e.offset))}, l);
    }
    // Appended with no separator, so any spacing has to come from the catalogue texts.
    s += describeRecordFault(e.fault, language);
    return s;
}

}  // namespace zeftran
