// The detail line of a malformed record, from the translator's string table
// or the tools' catalogue.
#include "context/RecordError.h"

#include "apt/NumberFormat.h"
#include "inc/Records.h"
#include "resources/StringTable.h"
#include "resources/ToolTexts.h"

namespace zeftran {

namespace {

std::string number(int64_t v) {
    std::string s;
    appendInt(s, v);
    return s;
}

std::string translatorText(const RecordFault& f) {
    using K = RecordFault::Kind;
    switch (f.kind) {
    case K::HeaderShort: return std::string(loadString(kStrHeaderShort));
    case K::HeaderMark: return std::string(loadString(kStrHeaderMark));
    case K::SizeByteMissing: return std::string(loadString(kStrSizeByteMissing));
    case K::Truncated: return fillString(kStrRecordCut, {number(f.value), number(f.limit)});
    case K::WrongSize: {
        std::string expected = f.expected == RecordFault::Expected::ThreadStart ? std::string(loadString(kStrThreadStartWords))
                             : f.expected == RecordFault::Expected::ThreadEnd   ? std::string(loadString(kStrThreadEndWords))
                                                                                 : number(f.limit);
        return fillString(kStrWrongSize, {number(f.value), expected});
    }
    case K::ThreadStartMissing: return std::string(loadString(kStrThreadStartMissing));
    case K::ThreadEndMissing: return std::string(loadString(kStrThreadEndMissing));
    case K::UnknownOrientation: return fillString(kStrUnknownOrientation, {number(f.value)});
    }
    return {};
}

std::string englishText(const RecordFault& f) {
    using K = RecordFault::Kind;
    using tools::Text;
    switch (f.kind) {
    case K::HeaderShort: return std::string(tools::text(Text::HeaderShort));
    case K::HeaderMark: return std::string(tools::text(Text::HeaderMark));
    case K::SizeByteMissing: return std::string(tools::text(Text::SizeByteMissing));
    case K::Truncated: return tools::fill(Text::RecordCut, {number(f.value), number(f.limit)});
    case K::WrongSize: {
        std::string expected = f.expected == RecordFault::Expected::ThreadStart ? std::string(tools::text(Text::ThreadStartWords))
                             : f.expected == RecordFault::Expected::ThreadEnd   ? std::string(tools::text(Text::ThreadEndWords))
                                                                                 : number(f.limit);
        return tools::fill(Text::WrongSize, {number(f.value), expected});
    }
    case K::ThreadStartMissing: return std::string(tools::text(Text::ThreadStartMissing));
    case K::ThreadEndMissing: return std::string(tools::text(Text::ThreadEndMissing));
    case K::UnknownOrientation: return tools::fill(Text::UnknownOrientation, {number(f.value)});
    }
    return {};
}

}  // namespace

std::string describeRecordFault(const RecordFault& f, TextLanguage language) {
    return language == TextLanguage::English ? englishText(f) : translatorText(f);
}

std::string describeRecordError(const RecordError& e, TextLanguage language) {
    const bool english = language == TextLanguage::English;
    std::string s;
    if (e.type < 0) {
        s = english ? std::string(tools::text(tools::Text::HeaderAt)) : std::string(loadString(kStrHeaderAt));
    } else {
        std::string_view name = recordInfo(e.type).name;
        if (name.empty()) name = lookAheadRecordName(e.type);
        if (name.empty())
            name = english ? tools::text(tools::Text::UnknownRecordName) : loadString(kStrUnknownRecordName);
        std::initializer_list<std::string> args = {number(e.type), std::string(name),
                                                   number(static_cast<int64_t>(e.offset))};
        s = english ? tools::fill(tools::Text::RecordAt, args) : fillString(kStrRecordAt, args);
    }
    s += describeRecordFault(e.fault, language);
    return s;
}

}  // namespace zeftran
