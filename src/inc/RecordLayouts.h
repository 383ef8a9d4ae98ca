// Payload layouts of the INC record types: one constexpr table per layout
// (field name, byte offset, type, meaning), read by the translations through
// compile-time offset look-ups and by the tools that show, compose and list
// records field by field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace zeftran {

// Describes payloads as constant data: field arrays are wrapped into RecordLayout objects with a
// size and a fit rule, and those are entered by type number into a 256-entry table that
// recordLayout() reads. Nothing here touches payload bytes; a caller gets offsets and applies them
// to its own view. There are two ways in: the consteval look-ups turn a field name into a plain
// number while compiling, and field() searches by name at run time. Layouts hold spans and the
// table holds pointers, so the arrays and layouts they refer to must have static storage. Shared
// fields, arrays, layouts and the type table build on one another in that order.
enum class FieldType : uint8_t { U8, U16, S16, S32, F32, F64, Text };

// An aggregate filled by position in the field helpers below, so the order of its members matters:
// name, offset, type, length, meaning. The views refer to text they do not own; the tables here
// give them string literals, which live for the whole run.
struct FieldLayout {
    std::string_view name;
    // Counted from the first byte of the payload, not from the record's type byte.
    uint16_t offset = 0;
    FieldType type = FieldType::U8;
    // Bytes of a Text field; 0 means the rest of the payload.
    uint16_t length = 0;
    // What the field holds: its meaning, unit and the codes it takes.
    std::string_view meaning;
};

// Which payload sizes a layout describes.
enum class LayoutFit : uint8_t {
    Exact,    // exactly `size` bytes
    AtLeast,  // `size` bytes or more; the fields lie in the first `size`
    Any,      // any size (text records)
};

// A text field's place for ByteView::text.
struct TextField {
    uint16_t offset = 0;
    uint16_t length = 0;
};

// A view of a field array plus the payload size it belongs to. The size is stated apart from the
// fields because a payload may hold bytes that no field describes: kSpindle has one 4-byte field
// in a 20-byte payload.
struct RecordLayout {
    std::span<const FieldLayout> fields;
    uint16_t size = 0;
    LayoutFit fit = LayoutFit::Exact;

    // Checks the size only, never the contents. With a size of 8, Exact takes 8 alone, while
    // AtLeast takes 8 or 12 but not 7. A text layout takes an empty payload too. Field offsets may
    // be used on a payload only once its length is known to cover them.
    constexpr bool fits(size_t payloadBytes) const {
        switch (fit) {
        case LayoutFit::Exact: return payloadBytes == size;
        case LayoutFit::AtLeast: return payloadBytes >= size;
        case LayoutFit::Any: return true;
        }
        // Reached only if fit holds a value outside the enumerators; such a layout matches
        // nothing.
        return false;
    }
    // The field named `name`, or null.
    constexpr const FieldLayout* field(std::string_view name) const {
        // The first match wins, so a name must occur once in a layout or the later field can't be
        // reached.
        for (const FieldLayout& f : fields)
            if (f.name == name) return &f;
        return nullptr;
    }

    // Offsets for the translations, looked up when compiling: a name the
    // layout lacks, or a field of another type, does not compile.
    consteval uint16_t u8(std::string_view name) const { return at(name, FieldType::U8); }
    // Like the other typed look-ups, this leaves just a number in the compiled code:
    // kThread.u16("repeat") is 22. Changing a field's type in its table makes each look-up that
    // names the old type fail to compile, which keeps the reads in step with the tables.
    consteval uint16_t u16(std::string_view name) const { return at(name, FieldType::U16); }
    consteval uint16_t s16(std::string_view name) const { return at(name, FieldType::S16); }
    consteval uint16_t s32(std::string_view name) const { return at(name, FieldType::S32); }
    consteval uint16_t f32(std::string_view name) const { return at(name, FieldType::F32); }
    consteval uint16_t f64(std::string_view name) const { return at(name, FieldType::F64); }
    // Gives the length along with the offset, since text has no size of its own: "description" in
    // kMillTool gives {8, 40}, and "text" in kText gives {0, 0}, where the zero length stands for
    // the rest of the payload.
    consteval TextField text(std::string_view name) const {
        const FieldLayout& f = named(name, FieldType::Text);
        return {f.offset, f.length};
    }

private:
    consteval uint16_t at(std::string_view name, FieldType type) const {
        return named(name, type).offset;
    }
    // Found by reference, not through field(): comparing an element's address
    // with null is no constant expression in the sanitizer build.
    consteval const FieldLayout& named(std::string_view name, FieldType type) const {
        // The name is compared before the type, so a known name asked for with the wrong type
        // stops at its own message instead of the one for a missing name.
        for (const FieldLayout& f : fields) {
            if (f.name != name) continue;
            // A throw reached during constant evaluation is no constant expression, so this is
            // never thrown at run time; it ends the compilation at the call.
            if (f.type != type) throw "the field has another type";
            return f;
        }
        throw "no field of that name";
    }
};

// Bytes a field occupies in a payload of `payloadBytes`.
size_t fieldBytes(const FieldLayout& f, size_t payloadBytes);

namespace layout {

namespace field {
using T = FieldType;
using Name = std::string_view;
using Meaning = std::string_view;
// The numeric helpers pass 0 as the length, which has a meaning for Text fields only; the width of
// a number follows from its type.
constexpr FieldLayout f32(Name n, uint16_t off, Meaning m) { return {n, off, T::F32, 0, m}; }
constexpr FieldLayout f64(Name n, uint16_t off, Meaning m) { return {n, off, T::F64, 0, m}; }
constexpr FieldLayout s32(Name n, uint16_t off, Meaning m) { return {n, off, T::S32, 0, m}; }
constexpr FieldLayout s16(Name n, uint16_t off, Meaning m) { return {n, off, T::S16, 0, m}; }
constexpr FieldLayout u16(Name n, uint16_t off, Meaning m) { return {n, off, T::U16, 0, m}; }
constexpr FieldLayout u8(Name n, uint16_t off, Meaning m) { return {n, off, T::U8, 0, m}; }
// Takes the length as well; 0 makes the field run to the end of the payload.
constexpr FieldLayout text(std::string_view n, uint16_t off, uint16_t len, std::string_view m) {
    return {n, off, T::Text, len, m};
}

// The view matrix: three axis rows and the origin row, twelve doubles.
constexpr std::array<FieldLayout, 12> matrixAt(uint16_t base) {
    // Row by row, in the order the doubles lie in the payload; the loop below relies on three
    // names to each row.
    constexpr std::array<std::string_view, 12> names = {"xi", "xj", "xk", "yi", "yj", "yk",
                                                        "zi", "zj", "zk", "ox", "oy", "oz"};
    constexpr std::array<std::string_view, 4> rows = {
        "the view's X axis in world coordinates", "the view's Y axis in world coordinates",
        "the view's Z axis in world coordinates", "the view's origin in world coordinates, file units"};
    std::array<FieldLayout, 12> m{};
    // Each double takes 8 bytes and each run of three shares a row's meaning. With base 32, i = 4
    // gives "yj" at 32 + 8 * 4 = 64 with rows[4 / 3] = rows[1], the Y axis.
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = f64(names[i], static_cast<uint16_t>(base + 8 * i), rows[i / 3]);
    return m;
}
}  // namespace field

using namespace field;

// The file header; bytes 4 to 93 are not interpreted.
inline constexpr std::array kHeaderFields = {
    u16("mark", 0, "file mark, 59111 (hexadecimal E6E7)"), u16("version", 2, "format version, 302")};
// This layout has no record type and so is not in kByType; it is used by its own name.
inline constexpr RecordLayout kHeader = {kHeaderFields, 94, LayoutFit::Exact};

inline constexpr std::array kPositionFields = {
    f32("x", 0, "position x, file units"), f32("y", 4, "position y, file units"),
    f32("z", 8, "position z, file units")};

// Ten floats without gaps, 40 bytes: centre, circle axis, end point, radius. The start point is
// not among them.
inline constexpr std::array kCircleFields = {
    f32("cx", 0, "centre x, file units"),  f32("cy", 4, "centre y, file units"),
    f32("cz", 8, "centre z, file units"),  f32("i", 12, "circle axis i"),
    f32("j", 16, "circle axis j"),         f32("k", 20, "circle axis k"),
    f32("x", 24, "end point x, file units"), f32("y", 28, "end point y, file units"),
    f32("z", 32, "end point z, file units"), f32("radius", 36, "radius, file units"),
};

// Same offsets as kAxisMoveFields, but the second vector is the surface vector. The different
// names keep the two apart: asking this layout for "i" does not compile.
inline constexpr std::array kSurfaceMoveFields = {
    f32("x", 0, "position x, file units"), f32("y", 4, "position y, file units"),
    f32("z", 8, "position z, file units"), f32("si", 12, "surface vector i"),
    f32("sj", 16, "surface vector j"),     f32("sk", 20, "surface vector k"),
};

inline constexpr std::array kAxisMoveFields = {
    f32("x", 0, "position x, file units"), f32("y", 4, "position y, file units"),
    f32("z", 8, "position z, file units"), f32("i", 12, "tool axis i"),
    f32("j", 16, "tool axis j"),           f32("k", 20, "tool axis k"),
};

// The tool axis comes before the surface vector, so "si" lies at 24 here and at 12 in
// kSurfaceMoveFields. An offset looked up in one layout must not be used with the other.
inline constexpr std::array kPathPointFields = {
    f32("x", 0, "position x, file units"), f32("y", 4, "position y, file units"),
    f32("z", 8, "position z, file units"), f32("i", 12, "tool axis i"),
    f32("j", 16, "tool axis j"),           f32("k", 20, "tool axis k"),
    f32("si", 24, "surface vector i"),     f32("sj", 28, "surface vector j"),
    f32("sk", 32, "surface vector k"),
};

inline constexpr std::array kCyclePointFields = {
    f32("x", 0, "hole position x, file units"), f32("y", 4, "hole position y, file units"),
    f32("z", 8, "hole position z, file units"),
    f32("fedto", 12, "FEDTO depth of the cycle, file units; a new value starts a new CYCLE"),
};

// The first four fields lie where kCyclePointFields has them, and the tool axis follows at 16.
inline constexpr std::array kCyclePointAxisFields = {
    f32("x", 0, "hole position x, file units"), f32("y", 4, "hole position y, file units"),
    f32("z", 8, "hole position z, file units"),
    f32("fedto", 12, "FEDTO depth of the cycle, file units; a new value starts a new CYCLE"),
    f32("i", 16, "tool axis i"), f32("j", 20, "tool axis j"), f32("k", 24, "tool axis k"),
};

// The seven floats end at byte 28 of the 40-byte payload; the remaining 12 bytes are not
// described.
inline constexpr std::array kWireFields = {
    f32("power1", 0, "first power value (SET/POWER)"),
    f32("power2", 4, "second power value (SET/POWER)"),
    f32("taper", 8, "taper (SET/TAPER)"),
    f32("spark", 12, "spark value (SET/SPARK)"),
    f32("wire", 16, "wire value: above 0.1 is SET/WIRE,1, else SET/WIRE,0"),
    f32("compensation", 20, "compensation register for CUTCOM, truncated to an integer"),
    f32("operationValue", 24, "value the operation marker reports for wire operations"),
};

// The flags byte packs two values: 0x51 has bit 0 set, so positions refer to the tip, and 0x51 >>
// 4 = 5 is the tool type. Bytes 8 to 15 are not described.
inline constexpr std::array kShortMillToolFields = {
    f32("cornerRadius", 0, "corner radius, file units (0 is used for tool type 1)"),
    f32("toolRadius", 4, "tool radius, file units"),
    u8("flags", 16, "bit 0: tip flag (positions refer to the tool tip); bits 4 to 7: tool type number, "
       "as in record 8"),
    u8("libraryNumber", 17, "tool library number"),
};

// Records 8 and 17 and the tool record they replace share the first fields.
inline constexpr FieldLayout kToolTypeField = s32("toolType", 0,
    "tool type number: 1 has no corner radius (record 8); for the tool change, 2 and 3 are "
    "lathe tools (TURRET), 5 writes neither tool statement nor COOLNT");
inline constexpr FieldLayout kLibraryField = s32("libraryNumber", 4, "tool library number");
// Bytes 8 to 47, ending where the material number starts. A description that fills all 40 bytes
// leaves no room for a zero byte, so the length has to bound the read.
inline constexpr FieldLayout kDescriptionField =
    text("description", 8, 40, "description, zero-ended; printed in capitals with -TOOLINFO");
inline constexpr FieldLayout kMaterialField = s32("materialNumber", 48, "material number");
inline constexpr FieldLayout kTipFlagField =
    s32("tipFlag", 56, "tip flag: non-zero when positions refer to the tool tip");
// Shares byte 60 with kOrientationField: the same four bytes are a flute count in a mill tool and
// an orientation code in a lathe tool.
inline constexpr FieldLayout kFlutesField = s32("flutes", 60, "number of flutes");
inline constexpr FieldLayout kCornerRadiusField = f64("cornerRadius", 76, "corner radius, file units");
inline constexpr FieldLayout kToolRadiusField = f64("toolRadius", 84, "tool radius, file units");
inline constexpr FieldLayout kTaperAngleField = f64("taperAngle", 124, "taper angle, degrees");
// From 10 on, two codes ten apart name the same orientation, such as 11 and 21 for ODGROOVE. Codes
// 8 and 9 have no name.
inline constexpr FieldLayout kOrientationField = s32(
    "orientation", 60,
    "orientation code: 0 FACING, 1 ODTURNING, 2 ODTHREADING, 3 ODBACKTURN, 4 BACKFACE, "
    "5 IDBACKBORE, 6 IDTHREADING, 7 IDBORING; 10 and 20 ODFACEGROOVE, 11 and 21 ODGROOVE, "
    "12 and 22 ODBACKGROOVE, 13 and 23 ODBACKFACEGROOVE, 14 and 24 IDBACKFACEGROOVE, "
    "15 and 25 IDBACKGROOVE, 16 and 26 IDGROOVE, 17 and 27 IDFACEGROOVE; any other code "
    "stops the run with -TOOLINFO");
// Bytes 80 to 87 overlap the mill tool's corner radius (76 to 83) and tool radius (84 to 91).
// Which of them is meaningful depends on the kind of tool, so read none of them before that is
// known.
inline constexpr FieldLayout kTipRadiusField = f64("tipRadius", 80, "tip radius, file units");

inline constexpr std::array kMillToolFields = {
    kToolTypeField,     kLibraryField,   kDescriptionField, kMaterialField,   kTipFlagField,
    kFlutesField,       kCornerRadiusField, kToolRadiusField, kTaperAngleField,
};

// The mill tool's fields without the taper angle, at the same offsets and in a payload of the same
// size.
inline constexpr std::array kToolFields = {
    kToolTypeField, kLibraryField,      kDescriptionField, kMaterialField,
    kTipFlagField,  kFlutesField,       kCornerRadiusField, kToolRadiusField,
};

// Holds the orientation as 16 bits, where kOrientationField has 32, so a conversion to the long
// form must widen it. The flags byte is split as in kShortMillToolFields.
inline constexpr std::array kShortLatheToolFields = {
    f32("tipRadius", 0, "tip radius, file units"),
    u8("flags", 16, "bit 0: tip flag (positions refer to the tool tip); bits 4 to 7: tool type number, "
       "as in record 8"),
    u8("libraryNumber", 17, "tool library number"),
    s16("orientation", 18, "orientation code, as in record 10"),
};

inline constexpr std::array kLatheToolFields = {
    kToolTypeField, kLibraryField,     kDescriptionField, kMaterialField,
    kTipFlagField,  kOrientationField, kTipRadiusField,
};

// The current tool as the record loop keeps it: records 8 and 17 whole, the
// first 176 bytes of record 10, or records 7 and 9 converted into it.
inline constexpr std::array kToolRecordFields = {
    kToolTypeField,     kLibraryField,   kDescriptionField, kMaterialField,
    kTipFlagField,      kFlutesField,    kCornerRadiusField, kTipRadiusField,
    kToolRadiusField,   kTaperAngleField,
};

// The doubles start at 4 and 12, which are not multiples of 8. A C++ struct with these members
// would normally be padded differently, so the values are to be copied out by offset, not reached
// through a cast pointer. Several later layouts are packed in the same way.
inline constexpr std::array kSplineHeaderFields = {
    u16("firstCount", 0, "first count"),
    u16("secondCount", 2, "second count"),
    f64("firstParameter", 4, "first parameter"),
    f64("secondParameter", 12, "second parameter"),
    u8("flags", 20, "bit 0: rational spline (RTNL)"),
};

inline constexpr std::array kKnotFields = {f64("knot", 0, "knot value")};

inline constexpr std::array kControlPointFields = {
    f64("c0", 0, "first value"),  f64("c1", 8, "second value"), f64("c2", 16, "third value"),
    f64("c3", 24, "fourth value"), f64("c4", 32, "fifth value"),
};

// Eight doubles, 64 bytes. The first five match kControlPointFields in place but go by other
// names.
inline constexpr std::array kControlMatrixFields = {
    f64("m0", 0, "first value"),   f64("m1", 8, "second value"),
    f64("m2", 16, "third value"),  f64("m3", 24, "fourth value"),
    f64("m4", 32, "fifth value"),  f64("m5", 40, "sixth value, printed with the vector precision"),
    f64("m6", 48, "seventh value, printed with the vector precision"),
    f64("m7", 56, "eighth value, printed with the vector precision"),
};

inline constexpr std::array kFlushingFields = {s32("flushing", 0, "flushing value (WIRE/FLOOD)")};
inline constexpr std::array kThicknessFields = {f64("thickness", 0, "stock thickness, file units")};
// Same name and offset as in kThicknessFields; the difference is in the layout, which lets the
// payload be longer than 8 bytes.
inline constexpr std::array kThickValueFields = {
    f64("thickness", 0, "thickness value that the next record 59 reports, file units")};

inline constexpr FieldLayout kCycleTypeField = u16(
    "cycleType", 0,
    "cycle type: 0 DRILL, 1 DEEP, 2 TAP, 3 REAM, 4 BORE, 5 BKBORE, 6 LTAP, 10 CUSTM1, "
    "11 CUSTM2, 12 CUSTM3, 13 RIGID, 14 LRIGID, and in the long form 15 FACE, 16 BRKCHP; "
    "other types write no CYCLE");
// Bytes 10 to 13 and 22 to 25 are not described, so the offsets can't be worked out by adding up
// the field sizes.
inline constexpr std::array kCycleShortFields = {
    kCycleTypeField,
    f32("dwell", 2, "dwell (DWELL)"),
    f32("feedRate", 6, "feed rate, per minute or per revolution as the tool change says"),
    f32("increment", 14, "increment, peck depth (INCR), file units"),
    f32("orientation", 18, "spindle orientation (ORIENT)"),
    f32("retract", 26, "retract level (RTRCTO), file units"),
    f32("rapidApproach", 30, "rapid-approach level (RAPTO), file units"),
};

// The long form begins with the short one, and its own field follows at 34, where the short
// payload ends. The short fields are copied by index, so a field added to kCycleShortFields does
// not appear here until it is listed too.
inline constexpr std::array kCycleLongFields = {
    kCycleShortFields[0], kCycleShortFields[1], kCycleShortFields[2], kCycleShortFields[3],
    kCycleShortFields[4], kCycleShortFields[5], kCycleShortFields[6],
    u16("retractMode", 34, "retract mode: 0 PULBAC,98, any other value PULBAC,99"),
};

// The two low flag bits combine into direction and hand: 0 is outward RIGHT, 1 outward LEFT, 2
// inward LEFT, 3 inward RIGHT. Inward or outward can be read from bit 1 alone, but the hand needs
// both bits.
inline constexpr std::array kThreadFields = {
    u16("flags", 0,
        "bit 1: 1 inward, 0 outward; bits 0 and 1 equal give RIGHT, different give LEFT"),
    f32("depth", 2, "thread depth, radial, file units"),
    f32("increment1", 6, "first increment (INCR), file units"),
    f32("increment2", 10, "second increment (INCR), file units"),
    f32("threadsPerUnit", 14, "threads per unit length; PITCH is its reciprocal"),
    f32("infeedAngle", 18, "infeed angle (ATANGL), degrees"),
    u16("repeat", 22, "repeat count (REPEAT)"),
    u16("start", 24, "start integer (START, second value)"),
    f32("pullback1", 26, "first pull-back value (PULBAC)"),
    f32("pullback2", 30, "second pull-back value (PULBAC)"),
};

inline constexpr std::array kDwellFields = {
    u16("dwell", 0, "dwell value (DELAY)"),
    u16("kind", 2, "dwell kind: 0 time, 1 revolutions (DELAY/n,REV), other kinds write nothing"),
};

// Kept apart from its array so that the short tool change can reuse the meaning text. Only the low
// three bits are the code: a value of 9 has low bits 001 and means FLOOD.
inline constexpr FieldLayout kCoolantField = s32(
    "coolant", 92,
    "coolant code, bits 0 to 2: 0 OFF, 1 FLOOD, 2 MIST, 3 FLOOD,LOW, 4 FLOOD,HIGH, "
    "5 THRU,LOW, 6 THRU,HIGH, 7 ON");
// The full form of a tool change, with 32-bit fields where the short form has 16-bit ones. The
// fields whose names begin with "short" give the short form's uninterpreted values a place here.
// Bytes 4 to 43, and those from 136 on, are not described.
inline constexpr std::array kToolChangeFields = {
    s32("shortFlagsHigh", 0, "bits 6 to 15 of a short tool change's flags, carried over; not read"),
    s32("unitsCode", 44, "units code: bit 0 set for millimetre input, clear for inch"),
    s32("partNumber", 48, "part number (PARTNO when the file names no part)"),
    s32("shortWord2", 52, "word 2 of a short tool change, carried over; not read"),
    s32("shortWord4", 56, "word 4 of a short tool change, carried over; not read"),
    s32("toolNumber", 60, "tool number"),
    s32("compensationRegister", 64, "compensation register for CUTCOM"),
    s32("offsetNumber", 68, "offset number"),
    s32("selectNumber", 72, "select number (SELECT)"),
    s32("turretPosition", 76, "turret position: 1 FRONT, 2 SADDLE, 3 MAIN, 4 RAIL, any other REAR"),
    s32("spindleSpeed", 80,
        "spindle speed, rpm or surface speed; negative for counter-clockwise (CCLW)"),
    s32("constantSurfaceSpeed", 84,
        "non-zero when the speed is a surface speed (SFM for inch, SMM for millimetre)"),
    s32("feedPerRevolution", 88, "bit 0 set for feeds per revolution, clear for per minute"),
    kCoolantField,
    s32("shortWord18", 96, "word 18 of a short tool change, carried over; not read"),
    s32("turretFlags", 100,
        "bit 0: turret-style change for tool types 0 and 1; bit 1: maximum spindle speed given"),
    s32("sameToolValue", 104,
        "value compared by the same-tool test and reported by the operation marker"),
    s32("maxSpindleSpeed", 108, "maximum spindle speed, rpm (MAXRPM)"),
    f64("turretValue", 112, "turret value, file units"),
    f64("toolLength", 120, "tool length, file units"),
    f64("shortValue28", 128, "the float at byte 28 of a short tool change, carried over; not read"),
};

// Several settings that have a field each in kToolChangeFields are packed into "flags" here. A
// value of 5 (binary 101) means feed per revolution, no constant surface speed and units code 1,
// which is millimetre. Signed 16-bit fields must be sign-extended when widened, or a negative
// spindle speed loses its CCLW sense.
inline constexpr std::array kShortToolChangeFields = {
    s16("partNumber", 0, "part number"),
    s16("word2", 2, "carried over uninterpreted (shortWord2 of the tool change)"),
    s16("word4", 4, "carried over uninterpreted (shortWord4 of the tool change)"),
    s16("toolNumber", 6, "tool number"),
    s16("compensationRegister", 8, "compensation register for CUTCOM"),
    s16("offsetNumber", 10, "offset number"),
    s16("turretPosition", 12, "turret position: 1 FRONT, 2 SADDLE, 3 MAIN, 4 RAIL, any other REAR"),
    s16("spindleSpeed", 14, "spindle speed; negative for counter-clockwise (CCLW)"),
    s16("coolant", 16, kCoolantField.meaning),
    s16("word18", 18, "carried over uninterpreted (shortWord18 of the tool change)"),
    f32("turretValue", 20, "turret value, file units"),
    f32("toolLength", 24, "tool length, file units"),
    f32("value28", 28, "carried over uninterpreted (shortValue28 of the tool change)"),
    u16("flags", 32,
        "bit 0: feed per revolution; bit 1: constant surface speed; bits 2 to 5: units code "
        "(bit 2 set for millimetre); bits 6 to 15: carried over uninterpreted"),
    s16("selectNumber", 34, "select number (SELECT)"),
};

inline constexpr std::array kFeedFields = {
    f32("feedRate", 0, "feed rate, file units per minute or per revolution")};

// The matrix alone: twelve doubles from byte 0, 96 bytes.
inline constexpr std::array kViewFields = matrixAt(0);

// Built by a lambda because the twelve matrix fields come as an array and have to be joined with
// two fields of their own. The name takes bytes 0 to 29 and the number 30 and 31, which puts the
// matrix at 32.
inline constexpr std::array<FieldLayout, 14> kNamedViewFields = [] {
    std::array<FieldLayout, 14> a{};
    a[0] = text("name", 0, 30, "view name, zero-ended");
    a[1] = u16("number", 30, "view number");
    std::array<FieldLayout, 12> m = matrixAt(32);
    // The first two places are taken, so the matrix fills a[2] to a[13]. The last double, "oz",
    // lies at 32 + 88 = 120 and ends at 128, the size of kNamedView.
    for (size_t i = 0; i < m.size(); ++i) a[i + 2] = m[i];
    return a;
}();

// Bytes 0 and 1 are not described; the six doubles run from 4 to the end of the payload at 52.
inline constexpr std::array kFocusLineFields = {
    u16("axisControl", 2, "axis-control kind: 3 switches the focus line on, any other value off"),
    f64("px", 4, "focus point x, file units"),  f64("py", 12, "focus point y, file units"),
    f64("pz", 20, "focus point z, file units"), f64("di", 28, "focus direction i"),
    f64("dj", 36, "focus direction j"),         f64("dk", 44, "focus direction k"),
};

// Both the offset and the length are 0, so the field covers the whole payload, however long it is.
inline constexpr std::array kTextFields = {text("text", 0, 0, "the text, up to its first zero byte")};
inline constexpr std::array kSpindleFields = {
    s32("spindleSpeed", 0, "spindle speed, rpm; negative for counter-clockwise (CCLW)")};
inline constexpr std::array kOperationFields = {s32(
    "operationCode", 0,
    "operation code: 42 and 56 defer output to the next tool definition, 54 to 56 hold "
    "the spindle speed, 1 and 2 start a lathe roughing cycle; 0 to 58 give OPERTN")};

// Fifteen doubles take bytes 0 to 119 and the two pass counts the last eight, so the payload is
// described without gaps.
inline constexpr std::array kRoughingFields = {
    f64("depth1", 0, "first depth value (SET/DEPTH)"),
    f64("depth2", 8, "second depth value (SET/DEPTH)"),
    f64("feed", 16, "cutting feed (SET/FEED)"),
    f64("retract", 24, "retract value (SET/RTRCTO)"),
    f64("rapidApproach", 32, "rapid-approach value (SET/RAPTO)"),
    f64("clearance", 40, "safety clearance (SET/SCLEAR)"),
    f64("stock1", 48, "first stock allowance (SET/STOCK)"),
    f64("stock2", 56, "second stock allowance (SET/STOCK)"),
    f64("cuttingAngle", 64, "cutting angle (SET/CUTANG), degrees"),
    f64("retractAngle", 72, "retract angle (SET/RETAND), degrees"),
    f64("leadInAngle", 80, "lead-in angle (SET/LEAD,IN), degrees"),
    f64("leadInLength", 88, "lead-in length (SET/LEAD,IN)"),
    f64("leadOutAngle", 96, "lead-out angle (SET/LEAD,OUT), degrees"),
    f64("leadOutLength", 104, "lead-out length (SET/LEAD,OUT)"),
    f64("plungeFeed", 112, "plunge feed (SET/PLUNGE)"),
    s32("finishingPasses", 120, "number of finishing passes (SET/FINPAS)"),
    s32("springPasses", 124, "number of spring passes (SET/SPRPAS)"),
};

// The field called "y" is a radius and "z" is unused, so a point must not be handled as a position
// in space although it has the shape of one.
inline constexpr std::array kThreadPointFields = {
    f32("x", 0, "along the thread, file units"), f32("y", 4, "radius, file units"),
    f32("z", 8, "not used, file units")};

// Takes the array by reference because the layout keeps a span into it: pass an array with static
// storage, never a temporary. The byte count is not checked against the fields, so whoever adds a
// field must see that it ends within that count.
template <size_t N>
constexpr RecordLayout exact(const std::array<FieldLayout, N>& fields, uint16_t bytes) {
    return {fields, bytes, LayoutFit::Exact};
}

inline constexpr RecordLayout kPosition = exact(kPositionFields, 12);
inline constexpr RecordLayout kCircle = exact(kCircleFields, 40);
inline constexpr RecordLayout kWire = exact(kWireFields, 40);
inline constexpr RecordLayout kShortMillTool = exact(kShortMillToolFields, 18);
inline constexpr RecordLayout kMillTool = exact(kMillToolFields, 196);
inline constexpr RecordLayout kShortLatheTool = exact(kShortLatheToolFields, 34);
inline constexpr RecordLayout kLatheTool = exact(kLatheToolFields, 176);
inline constexpr RecordLayout kSurfaceMove = exact(kSurfaceMoveFields, 24);
inline constexpr RecordLayout kTool = exact(kToolFields, 196);
// The record loop's own form of the tool, not entered in kByType. It lists the corner, tip and
// tool radius together although their bytes overlap, so storing one of them changes part of
// another.
inline constexpr RecordLayout kToolRecord = exact(kToolRecordFields, 196);
inline constexpr RecordLayout kSplineHeader = exact(kSplineHeaderFields, 36);
inline constexpr RecordLayout kKnot = exact(kKnotFields, 8);
inline constexpr RecordLayout kControlPoint = exact(kControlPointFields, 40);
inline constexpr RecordLayout kAxisMove = exact(kAxisMoveFields, 24);
inline constexpr RecordLayout kFlushing = exact(kFlushingFields, 4);
inline constexpr RecordLayout kThickness = exact(kThicknessFields, 8);
// Written out instead of using exact(), since longer payloads are accepted; the field still lies
// within the first 8 bytes.
inline constexpr RecordLayout kThickValue = {kThickValueFields, 8, LayoutFit::AtLeast};
inline constexpr RecordLayout kCycleShort = exact(kCycleShortFields, 34);
inline constexpr RecordLayout kCyclePoint = exact(kCyclePointFields, 16);
inline constexpr RecordLayout kCycleLong = exact(kCycleLongFields, 72);
inline constexpr RecordLayout kThread = exact(kThreadFields, 42);
inline constexpr RecordLayout kDwell = exact(kDwellFields, 4);
inline constexpr RecordLayout kPathPoint = exact(kPathPointFields, 36);
inline constexpr RecordLayout kControlMatrix = exact(kControlMatrixFields, 64);
inline constexpr RecordLayout kCyclePointAxis = exact(kCyclePointAxisFields, 28);
inline constexpr RecordLayout kToolChange = exact(kToolChangeFields, 196);
inline constexpr RecordLayout kShortToolChange = exact(kShortToolChangeFields, 36);
inline constexpr RecordLayout kFeed = exact(kFeedFields, 4);
inline constexpr RecordLayout kView = exact(kViewFields, 96);
inline constexpr RecordLayout kFocusLine = exact(kFocusLineFields, 52);
inline constexpr RecordLayout kNamedView = exact(kNamedViewFields, 128);
// The size of 0 is a filler: with LayoutFit::Any it is not compared with anything.
inline constexpr RecordLayout kText = {kTextFields, 0, LayoutFit::Any};
inline constexpr RecordLayout kSpindle = exact(kSpindleFields, 20);
inline constexpr RecordLayout kOperation = exact(kOperationFields, 4);
inline constexpr RecordLayout kRoughing = exact(kRoughingFields, 128);
// One point of the sequence that a thread record 84 reads itself.
inline constexpr RecordLayout kThreadPoint = exact(kThreadPointFields, 12);

// Which layout each record type's payload has, and whether it has one (a
// flag as well as the pointer: with -fsanitize=null the compiler cannot fold
// the comparison of a table's address with null in a constant expression).
struct LayoutsByType {
    // Indexed by the record's type byte. The braces set all entries to null first, so a type that
    // is not entered below stays null.
    std::array<const RecordLayout*, 256> layout{};
    std::array<bool, 256> has{};
};
// Runs while compiling, so the table is ready before any code uses it, whatever the order in which
// other static objects are set up.
inline constexpr LayoutsByType kByType = [] {
    LayoutsByType t;
    // Takes the layout by reference because its address is stored; it must be one of the named
    // layouts above, not a temporary.
    auto set = [&t](std::initializer_list<int> types, const RecordLayout& l) {
        for (int type : types) {
            // A type entered twice would silently keep the later layout. A number outside 0 to 255
            // would index past the array, which a constant expression does not allow, so it fails
            // to compile.
            t.layout[static_cast<size_t>(type)] = &l;
            // Must be set together with the pointer, since code that tests the flag relies on both
            // agreeing.
            t.has[static_cast<size_t>(type)] = true;
        }
    };
    set({0, 1, 11, 40, 41, 42}, kPosition);
    set({2, 3, 12, 13}, kCircle);
    set({4}, kWire);
    set({7}, kShortMillTool);
    set({8}, kMillTool);
    set({9}, kShortLatheTool);
    set({10}, kLatheTool);
    set({14, 15, 16}, kSurfaceMove);
    set({17}, kTool);
    set({20, 120}, kSplineHeader);
    set({21}, kKnot);
    set({22}, kControlPoint);
    set({50, 51, 52, 100, 101, 111}, kAxisMove);
    set({57}, kFlushing);
    set({59}, kThickness);
    set({60, 61}, kThickValue);
    set({81}, kCycleShort);
    set({82}, kCyclePoint);
    set({83}, kCycleLong);
    set({84}, kThread);
    set({85}, kDwell);
    set({114, 115, 116}, kPathPoint);
    set({122}, kControlMatrix);
    set({182}, kCyclePointAxis);
    set({199}, kToolChange);
    set({201}, kShortToolChange);
    set({204, 205}, kFeed);
    set({206}, kView);
    set({207}, kFocusLine);
    set({208}, kNamedView);
    set({210, 211, 213, 214, 244}, kText);
    set({237}, kSpindle);
    set({243}, kOperation);
    set({245}, kRoughing);
    return t;
}();

}  // namespace layout

// The layout of a record type's payload as the record loop or a look-ahead
// scan reads it, or null for types that carry no payload of known layout
// (unrecognised and none-read types).
constexpr const RecordLayout* recordLayout(int type) {
    // The check comes before the cast: -1, which peekRecordType() gives at the end of the file,
    // would otherwise become a huge index. It gives null here, the same answer as for a type
    // without a layout.
    if (type < 0 || type > 255) return nullptr;
    // recordLayout(82) gives kCyclePoint, while recordLayout(5) gives null, as no layout is
    // entered for type 5. Callers must test the result before using it.
    return layout::kByType.layout[static_cast<size_t>(type)];
}

// One point of the sequence that a thread record 84 reads itself: three
// floats, the first along the thread, the second the radius.
inline const RecordLayout& threadPointLayout() { return layout::kThreadPoint; }

}  // namespace zeftran
