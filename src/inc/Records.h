// INC file framing: the header, the record catalogue with the size each type
// requires, and the 196-byte tool and tool-change records (their fields from
// the record layouts) with the conversions of the short records 7, 9, 10 and
// 201 into them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "inc/Bytes.h"
#include "inc/RecordLayouts.h"

namespace zeftran {

constexpr size_t kHeaderSize = layout::kHeader.size;
constexpr uint16_t kFileMark = 59111;  // 0xE6E7
constexpr uint16_t kFormatVersion = 302;
constexpr size_t kPayloadBuffer = 512;

// How the record loop frames a type.
enum class SizeRule : uint8_t {
    Unrecognised,  // payload read and dropped
    Fixed,         // the size byte must equal `words`
    Any,           // text types
    NoneRead,      // nothing is read after the size byte
    Roughing,      // record 245: fixed size only when it is translated
};

struct RecordInfo {
    std::string_view name;  // empty for unrecognised types
    SizeRule rule = SizeRule::Unrecognised;
    uint8_t words = 0;  // for Fixed and Roughing
};

// The catalogue: the size rule of each record type and its name.
namespace detail {
struct Catalogue {
    std::array<RecordInfo, 256> info{};

    constexpr void fixed(int type, uint8_t words, std::string_view name) {
        info[type] = {name, SizeRule::Fixed, words};
    }
    constexpr void none(int type, std::string_view name) { info[type] = {name, SizeRule::NoneRead, 0}; }
    constexpr void any(int type, std::string_view name) { info[type] = {name, SizeRule::Any, 0}; }

    constexpr Catalogue() {
        fixed(0, 6, "rapid move");
        fixed(1, 6, "feed move");
        fixed(2, 20, "circular feed move, axis reversed");
        fixed(3, 20, "circular feed move");
        fixed(4, 20, "wire-EDM settings");
        fixed(7, 9, "short mill tool definition");
        fixed(8, 98, "mill tool definition");
        fixed(9, 17, "short lathe tool definition");
        fixed(10, 88, "lathe tool definition");
        fixed(11, 6, "move at second feed rate");
        fixed(12, 20, "circular move at second feed rate, axis reversed");
        fixed(13, 20, "circular move at second feed rate");
        fixed(14, 12, "rapid move with surface vector");
        fixed(15, 12, "feed move with surface vector");
        fixed(16, 12, "second-feed move with surface vector");
        fixed(17, 98, "tool definition");
        fixed(20, 18, "spline header");
        fixed(21, 4, "spline knot");
        fixed(22, 20, "spline control point");
        fixed(40, 6, "feed move, cutter compensation off");
        fixed(41, 6, "feed move, cutter compensation left");
        fixed(42, 6, "feed move, cutter compensation right");
        fixed(50, 12, "feed move with tool axis, cutter compensation off");
        fixed(51, 12, "feed move with tool axis, cutter compensation left");
        fixed(52, 12, "feed move with tool axis, cutter compensation right");
        none(53, "wire mode thread");
        none(54, "wire mode cut");
        none(55, "wire mode drill");
        none(56, "wire mode sub");
        fixed(57, 2, "wire flushing");
        fixed(59, 4, "stock thickness");
        none(80, "end of cycle");
        fixed(81, 17, "drilling-cycle parameters, short form");
        fixed(82, 8, "drilling-cycle point");
        fixed(83, 36, "drilling-cycle parameters, long form");
        fixed(84, 21, "thread");
        fixed(85, 2, "dwell");
        fixed(100, 12, "rapid move with tool axis");
        fixed(101, 12, "feed move with tool axis");
        fixed(111, 12, "second-feed move with tool axis");
        fixed(114, 18, "rapid move with tool axis and surface vector");
        fixed(115, 18, "feed move with tool axis and surface vector");
        fixed(116, 18, "second-feed move with tool axis and surface vector");
        fixed(120, 18, "rational spline header");
        fixed(122, 32, "spline control matrix");
        none(130, "program stop");
        none(131, "optional stop");
        fixed(182, 14, "drilling-cycle point with tool axis");
        fixed(199, 98, "tool change");
        fixed(201, 18, "short tool change");
        none(202, "multi-axis mode on");
        none(203, "multi-axis mode as options say");
        fixed(204, 2, "feed rate");
        fixed(205, 2, "second feed rate");
        fixed(206, 48, "view");
        fixed(207, 26, "tool-axis focus line");
        fixed(208, 64, "named view");
        any(210, "display text");
        any(211, "text line");
        any(213, "text for next tool change");
        none(220, "end of row");
        none(222, "start of row");
        none(223, "event LDIN_S");
        none(224, "event LDIN_E");
        none(225, "event LOUT_S");
        none(226, "event LOUT_E");
        none(227, "event ZLVL_S");
        none(228, "event ZLVL_E");
        none(231, "event SSTP_S");
        none(232, "event SSTP_E");
        none(233, "event RTCT_S");
        none(234, "event RTCT_E");
        none(235, "event PLNG_S");
        none(236, "event PLNG_E");
        fixed(237, 10, "spindle speed");
        fixed(243, 2, "operation marker");
        info[245] = {"roughing-cycle data", SizeRule::Roughing, 64};
        none(247, "start of roughing contour");
        none(248, "end of roughing contour");
    }
};

}  // namespace detail

// A constant in the header, so that a dispatch on a known type folds its framing.
inline constexpr std::array<RecordInfo, 256> kRecordCatalogue = detail::Catalogue().info;
constexpr const RecordInfo& recordInfo(int type) { return kRecordCatalogue[static_cast<uint8_t>(type)]; }

// Types that the record loop treats as unrecognised but that look-ahead scans
// read; their names are still useful when showing a file.
std::string_view lookAheadRecordName(int type);

constexpr size_t kToolRecordSize = layout::kToolRecord.size;

// Tool definition of records 8 and 17 (and 10, 7, 9 converted into it). The
// bytes are the record itself; fields are read at their offsets, so the
// overlapping doubles at 76, 80 and 84 behave as in the file.
struct ToolRecord {
    static constexpr const RecordLayout& L = layout::kToolRecord;
    std::array<uint8_t, kToolRecordSize> bytes{};

    ByteView view() const { return {bytes.data(), bytes.size()}; }
    ByteSpan span() { return {bytes.data(), bytes.size()}; }

    int32_t toolType() const { return view().s32(L.s32("toolType")); }
    int32_t libraryNumber() const { return view().s32(L.s32("libraryNumber")); }
    std::string_view description() const {
        constexpr TextField f = L.text("description");
        return view().text(f.offset, f.length);
    }
    int32_t materialNumber() const { return view().s32(L.s32("materialNumber")); }
    int32_t tipFlag() const { return view().s32(L.s32("tipFlag")); }
    // The orientation code for record 10.
    int32_t flutes() const { return view().s32(L.s32("flutes")); }
    double cornerRadius() const { return view().f64(L.f64("cornerRadius")); }
    double tipRadius() const { return view().f64(L.f64("tipRadius")); }
    double toolRadius() const { return view().f64(L.f64("toolRadius")); }
    double taperAngle() const { return view().f64(L.f64("taperAngle")); }

    // Records 8 and 17 replace the whole record, record 10 its first 176 bytes.
    void replace(ByteView payload, size_t count);
    // Records 7 and 9 write only the fields they carry.
    void convertShortMill(ByteView rec7);
    void convertShortLathe(ByteView rec9);
};

struct ToolChangeRecord {
    static constexpr const RecordLayout& L = layout::kToolChange;
    std::array<uint8_t, kToolRecordSize> bytes{};

    ByteView view() const { return {bytes.data(), bytes.size()}; }
    ByteSpan span() { return {bytes.data(), bytes.size()}; }

    int32_t unitsCode() const { return view().s32(L.s32("unitsCode")); }
    int32_t partNumber() const { return view().s32(L.s32("partNumber")); }
    int32_t toolNumber() const { return view().s32(L.s32("toolNumber")); }
    int32_t compensationRegister() const { return view().s32(L.s32("compensationRegister")); }
    int32_t offsetNumber() const { return view().s32(L.s32("offsetNumber")); }
    int32_t selectNumber() const { return view().s32(L.s32("selectNumber")); }
    int32_t turretPosition() const { return view().s32(L.s32("turretPosition")); }
    int32_t spindleSpeed() const { return view().s32(L.s32("spindleSpeed")); }
    int32_t constantSurfaceSpeed() const { return view().s32(L.s32("constantSurfaceSpeed")); }
    int32_t feedPerRevolution() const { return view().s32(L.s32("feedPerRevolution")); }
    int32_t coolant() const { return view().s32(L.s32("coolant")); }
    int32_t turretFlags() const { return view().s32(L.s32("turretFlags")); }
    int32_t sameToolValue() const { return view().s32(L.s32("sameToolValue")); }
    int32_t maxSpindleSpeed() const { return view().s32(L.s32("maxSpindleSpeed")); }
    double turretValue() const { return view().f64(L.f64("turretValue")); }
    double toolLength() const { return view().f64(L.f64("toolLength")); }

    void setCompensationRegister(int32_t v) { span().s32(L.s32("compensationRegister"), v); }
    void setSpindleSpeed(int32_t v) { span().s32(L.s32("spindleSpeed"), v); }

    // Record 199 copies the whole record.
    void replace(ByteView payload);
    // Record 201 writes only the offsets it carries.
    void convertShort(ByteView rec201);
};

}  // namespace zeftran
