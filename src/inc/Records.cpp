// The record catalogue's check against the layouts, and the short-record
// conversions.
#include "inc/Records.h"

#include <algorithm>

namespace zeftran {

// Every framed type with a payload has a layout of the size the loop reads.
constexpr bool layoutsFitTheCatalogue() {
    // Checks at compile time that the catalogue and the layouts agree on all 256 types, and fills
    // the 196-byte tool and tool-change records from payloads. The replace methods copy raw bytes
    // from the start of the record, while the conversions take offsets from a short layout and
    // from the long one and widen field by field. Neither clears the record first, so bytes they
    // do not write keep what an earlier record left there.
    for (int type = 0; type < 256; ++type) {
        const RecordInfo& info = kRecordCatalogue[static_cast<size_t>(type)];
        const RecordLayout* l = recordLayout(type);
        const bool has = layout::kByType.has[static_cast<size_t>(type)];
        switch (info.rule) {
        case SizeRule::Fixed:
        case SizeRule::Roughing:
            // The catalogue counts 16-bit words and the layouts bytes: type 8 has 98 words and so
            // needs a layout of 196 bytes. Testing `has` first keeps `l` from being followed for a
            // type without a layout.
            if (!has || l->fit != LayoutFit::Exact || l->size != 2 * info.words) return false;
            break;
        case SizeRule::Any:
            if (!has || l->fit != LayoutFit::Any) return false;
            break;
        case SizeRule::NoneRead:
            if (has) return false;
            break;
        // These types may have a layout or not, since the catalogue states no size to hold it
        // against.
        case SizeRule::Unrecognised:
            break;
        }
    }
    return true;
}
static_assert(layoutsFitTheCatalogue());

std::string_view lookAheadRecordName(int type) {
    switch (type) {
    case 60: return "thickness value 60";
    case 61: return "thickness value 61";
    case 214: return "text after tool change";
    case 244: return "part name";
    default: return {};
    }
}

void ToolRecord::replace(ByteView payload, size_t count) {
    // The smallest of the three bounds both the read and the write. With a count of 176, bytes 176
    // to 195 stay as they were.
    size_t n = std::min({count, payload.size(), bytes.size()});
    span().copy(0, payload.data(), n);
}

void ToolRecord::convertShortMill(ByteView rec7) {
    constexpr const RecordLayout& R = layout::kShortMillTool;
    ByteSpan s = span();
    s.f64(L.f64("cornerRadius"), static_cast<double>(rec7.f32(R.f32("cornerRadius"))));
    s.f64(L.f64("toolRadius"), static_cast<double>(rec7.f32(R.f32("toolRadius"))));
    // Bit 0 is the tip flag and the upper four bits the tool type, so 0x31 gives 1 and 3. Bits 1
    // to 3 are dropped.
    uint8_t bits = rec7.u8(R.u8("flags"));
    s.s32(L.s32("tipFlag"), bits & 1);
    s.s32(L.s32("toolType"), bits >> 4);
    s.s32(L.s32("libraryNumber"), rec7.u8(R.u8("libraryNumber")));
}

void ToolRecord::convertShortLathe(ByteView rec9) {
    constexpr const RecordLayout& R = layout::kShortLatheTool;
    ByteSpan s = span();
    s.f64(L.f64("tipRadius"), static_cast<double>(rec9.f32(R.f32("tipRadius"))));
    uint8_t bits = rec9.u8(R.u8("flags"));
    s.s32(L.s32("tipFlag"), bits & 1);
    s.s32(L.s32("toolType"), bits >> 4);
    s.s32(L.s32("libraryNumber"), rec9.u8(R.u8("libraryNumber")));
    // The orientation shares the slot that flutes() reads, so its meaning depends on the kind of
    // tool.
    s.s32(L.s32("flutes"), rec9.s16(R.s16("orientation")));
}

void ToolChangeRecord::replace(ByteView payload) {
    size_t n = std::min(payload.size(), bytes.size());
    span().copy(0, payload.data(), n);
}

void ToolChangeRecord::convertShort(ByteView r) {
    constexpr const RecordLayout& R = layout::kShortToolChange;
    ByteSpan s = span();
    // The words of record 201 and where they go; the word fields are carried
    // over uninterpreted.
    static constexpr std::array<std::pair<size_t, size_t>, 10> kWords = {{
        {R.s16("partNumber"), L.s32("partNumber")},
        {R.s16("word2"), L.s32("shortWord2")},
        {R.s16("word4"), L.s32("shortWord4")},
        {R.s16("toolNumber"), L.s32("toolNumber")},
        {R.s16("compensationRegister"), L.s32("compensationRegister")},
        {R.s16("offsetNumber"), L.s32("offsetNumber")},
        {R.s16("turretPosition"), L.s32("turretPosition")},
        {R.s16("spindleSpeed"), L.s32("spindleSpeed")},
        {R.s16("coolant"), L.s32("coolant")},
        {R.s16("word18"), L.s32("shortWord18")},
    }};
    // Each word is read as signed and widened, so -1 stays -1 in the 32-bit field.
    for (auto [from, to] : kWords) s.s32(to, r.s16(from));
    s.f64(L.f64("turretValue"), static_cast<double>(r.f32(R.f32("turretValue"))));
    s.f64(L.f64("toolLength"), static_cast<double>(r.f32(R.f32("toolLength"))));
    s.f64(L.f64("shortValue28"), static_cast<double>(r.f32(R.f32("value28"))));
    // Four fields are packed here: 0x004B gives feed per revolution 1, constant surface speed 1,
    // units code 2 and a high part of 1.
    uint16_t flags = r.u16(R.u16("flags"));
    s.s32(L.s32("feedPerRevolution"), flags & 1);
    s.s32(L.s32("constantSurfaceSpeed"), (flags >> 1) & 1);
    s.s32(L.s32("unitsCode"), (flags >> 2) & 0xF);
    s.s32(L.s32("shortFlagsHigh"), flags >> 6);
    s.s32(L.s32("selectNumber"), r.s16(R.s16("selectNumber")));
}

}  // namespace zeftran
