// The tools' texts, English and, for the viewer, Finnish.
#include "resources/ToolTexts.h"

#include "resources/StringTable.h"

namespace zeftran::tools {

namespace {

// Pairs the tools' English texts with Finnish ones and picks one by language. entry supplies both
// wordings for an id, text chooses between them and falls back to English where the Finnish is
// empty, and fill passes the choice to the string table's fillFormat. The Finnish for malformed
// records is borrowed from the string table through loadString, so a change there also changes
// what the tools say. Both wordings of a text must take the same arguments in the same order,
// because the caller fills them without knowing which was chosen.
struct Entry {
    std::string_view english, finnish;  // finnish empty: English only
};

// The switch has no default, so a compiler that checks enum switches can point out a Text value
// that was added without a case here.
Entry entry(Text id) {
    switch (id) {
    // Both formats take type, name and offset in that order. Rewording the Finnish in the string
    // table so that the order changes would swap the values here without any error.
    case Text::RecordAt: return {"record type %s (%s) at offset %s: ", loadString(kStrRecordAt)};
    case Text::HeaderAt: return {"header: ", loadString(kStrHeaderAt)};
    case Text::UnknownRecordName: return {"unknown", loadString(kStrUnknownRecordName)};
    case Text::HeaderShort: return {"the header is shorter than 94 bytes", loadString(kStrHeaderShort)};
    case Text::HeaderMark: return {"the header's mark or version is wrong", loadString(kStrHeaderMark)};
    case Text::SizeByteMissing: return {"the size byte is missing", loadString(kStrSizeByteMissing)};
    case Text::RecordCut: return {"the record is cut off: %s of %s bytes", loadString(kStrRecordCut)};
    case Text::WrongSize: return {"size %s words, expected %s", loadString(kStrWrongSize)};
    case Text::ThreadStartMissing:
        return {"the file ends before the thread's start point", loadString(kStrThreadStartMissing)};
    case Text::ThreadEndMissing:
        return {"the file ends before the thread's end marker", loadString(kStrThreadEndMissing)};
    case Text::ThreadStartWords: return {"6 (the thread's start point)", loadString(kStrThreadStartWords)};
    case Text::ThreadEndWords: return {"0 or 6", loadString(kStrThreadEndWords)};
    case Text::UnknownOrientation: return {"unknown orientation code %s", loadString(kStrUnknownOrientation)};
    // The Finnish is written out here because the string table's texts for a failed open speak of
    // the INC or the APT file, while this one fits any path.
    case Text::CannotOpen: return {"cannot open %s: %s", "tiedostoa %s ei voi avata: %s"};
    case Text::CannotRead: return {"cannot read %s: %s", "tiedostoa %s ei voi lukea: %s"};
    // An empty Finnish text is a valid entry: a caller asking for Finnish gets the English one.
    case Text::CannotWrite: return {"cannot write %s: %s", {}};
    case Text::NoTemporary:
        // Three arguments: path, reason, and the switch that writes in place.
        return {"cannot replace %s whole: no temporary file can be made beside it (%s); the old file is kept "
                "(%s writes it in place)",
                {}};
    case Text::NoRename:
        // Two arguments, with no reason between them. Passing the three of NoTemporary would print
        // the reason where the switch belongs and drop the switch.
        return {"cannot replace %s whole: its folder is sticky and the file is another user's; the old file is "
                "kept (%s writes it in place)",
                {}};
    case Text::WriteFailed: return {"cannot write %s: %s; nothing was replaced", {}};
    case Text::LineTooLong: return {"a line longer than %s characters", {}};
    case Text::NulByte: return {"a NUL byte: this is not an APT text file", {}};
    case Text::ContinuationEndsFile: return {"the continuation mark \"$\" of the statement ends the file", {}};
    case Text::StatementTooLong: return {"a statement longer than %s characters", {}};
    // The offending text stands in quotes, so an empty or blank field still shows up in the
    // message.
    case Text::FieldNotNumber: return {"%s field %s is not a number: \"%s\"", {}};
    // The middle argument carries its own noun: "GOTO", "3 numbers" and "2" give "GOTO needs 3
    // numbers, not 2".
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
    // Reached for a value outside the enum; both texts are then empty, and text returns an empty
    // view.
    return {};
}

}  // namespace

// The local entry dies on return, but its views point at string literals, so the result outlives
// it.
std::string_view text(Text id, Language language) {
    const Entry e = entry(id);
    return language == Language::Finnish && !e.finnish.empty() ? e.finnish : e.english;
}

// Inherits fillFormat's rules: a missing argument leaves its "%s" in the message, and an extra one
// is dropped.
std::string fill(Text id, std::initializer_list<std::string> args, Language language) {
    return fillFormat(text(id, language), args);
}

}  // namespace zeftran::tools
