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

extern const std::array<RecordInfo, 256> kRecordCatalogue;
inline const RecordInfo& recordInfo(int type) { return kRecordCatalogue[static_cast<uint8_t>(type)]; }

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
