// The tools' texts: what zeftran-report, -plot, -dump, -compose and the
// viewer say, in English, and the viewer's texts also in Finnish. The
// translator's own texts are in the string table (StringTable.h).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace zeftran::tools {

enum class Language { English, Finnish };

enum class Text {
    // A malformed INC record, as the tools name it.
    RecordAt,            // type, name, offset
    HeaderAt,
    UnknownRecordName,
    HeaderShort,
    HeaderMark,
    SizeByteMissing,
    RecordCut,           // bytes got, bytes wanted
    WrongSize,           // size, expected
    ThreadStartMissing,
    ThreadEndMissing,
    ThreadStartWords,
    ThreadEndWords,
    UnknownOrientation,  // code
    // The APT reader.
    CannotOpen,          // path, reason
    CannotRead,          // path, reason
    LineTooLong,         // characters
    NulByte,
    ContinuationEndsFile,
    StatementTooLong,    // characters
    // The toolpath model.
    FieldNotNumber,      // statement, field number, text
    NeedsNumbers,        // statement, what it needs, numbers found
    NeedsToolNumber,     // statement
    ToolNumberRange,     // statement
    CycleNeedsWord,
    CutterNeedsDiameter,
    DelayNeedsTime,
    UnitsNeedsWord,
    CircleWithoutGoto,   // line of the CIRCLE, the statement that came first
    CircleAtEnd,
    CircleNoStart,
    CircleNoAxis,
    CircleEndOutOfRange,
    CircleOnAxis,
    ThreadNoLength,
    ThreadNoDiameter,
    // Writing a file.
    CannotWrite,         // path, reason
    NoTemporary,         // path, reason, the switch that writes in place
    NoRename,            // path, the switch that writes in place
    WriteFailed,         // path, reason
    // The viewer.
    OutOfMemory,
    StatementUnusable,
};

// The text of `id` in `language`; formats take "%s" filled in order.
std::string_view text(Text id, Language language = Language::English);
std::string fill(Text id, std::initializer_list<std::string> args, Language language = Language::English);

}  // namespace zeftran::tools
