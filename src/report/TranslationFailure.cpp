// English forms of the translator's malformed-record texts.
#include "report/TranslationFailure.h"

#include <array>
#include <utility>

namespace zeftran::report {

namespace {

// substr clamps the count, so a text shorter than the prefix compares unequal instead of throwing.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The texts that stand alone, and the phrases inside "expected ...".
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kTexts{{
    {"tietueen koko puuttuu", "the record's size byte is missing"},
    {"otsikko on lyhyempi kuin 94 tavua", "the header is shorter than 94 bytes"},
    {"otsikon tunniste tai versio on väärä", "the header's tag or version is wrong"},
    {"tiedosto loppuu ennen kierteen alkupistettä", "the file ends before the thread's start point"},
    {"tiedosto loppuu ennen kierteen päätemerkkiä", "the file ends before the thread's end marker"},
    {"6 (kierteen alkupiste)", "6 (the thread's start point)"},
    {"0 tai 6", "0 or 6"},
    {"tuntematon", "unknown"},
}};

// Only a match of the whole text translates; anything else comes back unchanged, so numbers, names
// and unlisted texts still reach the reader.
std::string phrase(std::string_view s) {
    for (const auto& [fi, en] : kTexts)
        if (s == fi) return std::string(en);
    return std::string(s);
}

// What is wrong with the record.
std::string what(std::string_view s) {
    if (startsWith(s, "tietue katkeaa: ")) {
        // "tietue katkeaa: GOT tavua WANTED tavusta"
        std::string_view rest = s.substr(16);
        size_t a = rest.find(" tavua ");
        size_t b = rest.rfind(" tavusta");
        // WANTED must not be empty: with b below a + 7 the length b - a - 7 would wrap around.
        if (a != std::string_view::npos && b != std::string_view::npos && b > a + 7)
            return "the record is cut off: " + std::string(rest.substr(0, a)) + " of " +
                   std::string(rest.substr(a + 7, b - a - 7)) + " bytes";
    }
    if (startsWith(s, "koko ")) {
        // "koko SIZE sanaa, odotettiin EXPECTED"
        size_t a = s.find(" sanaa, odotettiin ");
        // EXPECTED goes through phrase() because it may be words: "koko 5 sanaa, odotettiin 0 tai
        // 6" gives "size 5 words, expected 0 or 6".
        if (a != std::string_view::npos)
            return "size " + std::string(s.substr(5, a - 5)) + " words, expected " + phrase(s.substr(a + 19));
    }
    if (startsWith(s, "tuntematon suuntauskoodi "))
        return "unknown orientation code " + std::string(s.substr(25));
    return phrase(s);
}

}  // namespace

// Strips the outer frame, header or record type, and hands the rest to what(). A text that does
// not fit its pattern falls through whole, so no detail is lost. The literal offsets are the
// prefix lengths in bytes and must change with them.
std::string englishRecordDetail(std::string_view d) {
    if (startsWith(d, "otsikko: ")) return "header: " + what(d.substr(9));
    if (startsWith(d, "tietuetyyppi ")) {
        // "tietuetyyppi T (NAME) kohdassa N: WHAT"
        size_t open = d.find(" (");
        size_t at = d.find(") kohdassa ");
        // The search starts at the offset part, so a colon in NAME is passed over, and the first
        // one found leaves any colon inside WHAT, as in "tietue katkeaa: ", for what().
        size_t colon = at == std::string_view::npos ? at : d.find(": ", at);
        if (open != std::string_view::npos && at != std::string_view::npos && colon != std::string_view::npos)
            return "record type " + std::string(d.substr(13, open - 13)) + " (" +
                   phrase(d.substr(open + 2, at - open - 2)) + ") at offset " +
                   std::string(d.substr(at + 11, colon - at - 11)) + ": " + what(d.substr(colon + 2));
    }
    return what(d);
}

std::string translationFailure(int id, std::string_view detail) {
    std::string s = id == 104 ? "the INC file is malformed (message 104)" : "message " + std::to_string(id);
    // The detail is translated whatever the id.
    if (!detail.empty()) s += ": " + englishRecordDetail(detail);
    return s;
}

}  // namespace zeftran::report
