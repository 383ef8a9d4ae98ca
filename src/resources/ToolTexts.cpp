// The tools' texts, English and, for the viewer, Finnish.
#include "resources/ToolTexts.h"

#include "resources/StringTable.h"

namespace zeftran::tools {

namespace {

struct Entry {
    std::string_view english, finnish;  // finnish empty: English only
};

Entry entry(Text id) {
    switch (id) {
    case Text::RecordAt: return {"record type %s (%s) at offset %s: ", "tietuetyyppi %s (%s) kohdassa %s: "};
    case Text::HeaderAt: return {"header: ", "otsikko: "};
    case Text::UnknownRecordName: return {"unknown", "tuntematon"};
    case Text::HeaderShort: return {"the header is shorter than 94 bytes", "otsikko on lyhyempi kuin 94 tavua"};
    case Text::HeaderMark: return {"the header's mark or version is wrong", "otsikon tunniste tai versio on väärä"};
    case Text::SizeByteMissing: return {"the size byte is missing", "tietueen koko puuttuu"};
    case Text::RecordCut: return {"the record is cut off: %s of %s bytes", "tietue katkeaa: %s tavua %s tavusta"};
    case Text::WrongSize: return {"size %s words, expected %s", "koko %s sanaa, odotettiin %s"};
    case Text::ThreadStartMissing:
        return {"the file ends before the thread's start point", "tiedosto loppuu ennen kierteen alkupistettä"};
    case Text::ThreadEndMissing:
        return {"the file ends before the thread's end marker", "tiedosto loppuu ennen kierteen päätemerkkiä"};
    case Text::ThreadStartWords: return {"6 (the thread's start point)", "6 (kierteen alkupiste)"};
    case Text::ThreadEndWords: return {"0 or 6", "0 tai 6"};
    case Text::UnknownOrientation: return {"unknown orientation code %s", "tuntematon suuntauskoodi %s"};
    case Text::CannotOpen: return {"cannot open %s: %s", "tiedostoa %s ei voi avata: %s"};
    case Text::CannotRead: return {"cannot read %s: %s", "tiedostoa %s ei voi lukea: %s"};
    case Text::CannotWrite: return {"cannot write %s: %s", {}};
    case Text::NoTemporary:
        return {"cannot replace %s whole: no temporary file can be made beside it (%s); the old file is kept "
                "(%s writes it in place)",
                {}};
    case Text::NoRename:
        return {"cannot replace %s whole: its folder is sticky and the file is another user's; the old file is "
                "kept (%s writes it in place)",
                {}};
    case Text::WriteFailed: return {"cannot write %s: %s; nothing was replaced", {}};
    case Text::LineTooLong: return {"a line longer than %s characters", {}};
    case Text::NulByte: return {"a NUL byte: this is not an APT text file", {}};
    case Text::ContinuationEndsFile: return {"the continuation mark \"$\" of the statement ends the file", {}};
    case Text::StatementTooLong: return {"a statement longer than %s characters", {}};
    case Text::FieldNotNumber: return {"%s field %s is not a number: \"%s\"", {}};
    case Text::NeedsNumbers: return {"%s needs %s, not %s", {}};
    case Text::NeedsToolNumber: return {"%s needs a tool number", {}};
    case Text::ToolNumberRange: return {"%s tool number out of range", {}};
    case Text::CycleNeedsWord: return {"CYCLE needs a cycle word", {}};
    case Text::CutterNeedsDiameter: return {"CUTTER needs a diameter", {}};
    case Text::DelayNeedsTime: return {"DELAY needs a time", {}};
    case Text::UnitsNeedsWord: return {"UNITS needs a word (MM or INCH)", {}};
    case Text::CircleWithoutGoto: return {"the CIRCLE on line %s is not followed by its end GOTO (%s comes first)", {}};
    case Text::CircleAtEnd: return {"the CIRCLE is not followed by its end GOTO (the file ends)", {}};
    case Text::CircleNoStart: return {"CIRCLE with no position before it: its end point starts the path", {}};
    case Text::CircleNoAxis: return {"CIRCLE axis has no direction: drawn as a line", {}};
    case Text::CircleEndOutOfRange: return {"CIRCLE with an end point out of range: drawn as a line", {}};
    case Text::CircleOnAxis: return {"CIRCLE whose start or end lies on its axis: drawn as a line", {}};
    case Text::ThreadNoLength: return {"THRDSQ without START and LENGTH: not drawn", {}};
    case Text::ThreadNoDiameter: return {"THRDSQ without DIAMTR: not drawn", {}};
    case Text::OutOfMemory: return {"out of memory", "muisti loppui"};
    case Text::StatementUnusable: return {"the statement cannot be used", "lausetta ei voi käyttää"};
    }
    return {};
}

}  // namespace

std::string_view text(Text id, Language language) {
    const Entry e = entry(id);
    return language == Language::Finnish && !e.finnish.empty() ? e.finnish : e.english;
}

std::string fill(Text id, std::initializer_list<std::string> args, Language language) {
    return fillFormat(text(id, language), args);
}

}  // namespace zeftran::tools
