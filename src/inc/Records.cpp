// The record catalogue and the short-record conversions.
#include "inc/Records.h"

#include <algorithm>

namespace zeftran {

namespace {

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

}  // namespace

constexpr std::array<RecordInfo, 256> kRecordCatalogue = Catalogue().info;

// Every framed type with a payload has a layout of the size the loop reads.
constexpr bool layoutsFitTheCatalogue() {
    for (int type = 0; type < 256; ++type) {
        const RecordInfo& info = kRecordCatalogue[static_cast<size_t>(type)];
        const RecordLayout* l = recordLayout(type);
        switch (info.rule) {
        case SizeRule::Fixed:
        case SizeRule::Roughing:
            if (!l || l->fit != LayoutFit::Exact || l->size != 2 * info.words) return false;
            break;
        case SizeRule::Any:
            if (!l || l->fit != LayoutFit::Any) return false;
            break;
        case SizeRule::NoneRead:
            if (l) return false;
            break;
        case SizeRule::Unrecognised:
            break;
        }
    }
    return true;
}
// The sanitizer build cannot fold a comparison of a table's address with null,
// so the check is made by the other builds.
#ifndef ZEFTRAN_SANITIZE_BUILD
static_assert(layoutsFitTheCatalogue());
#endif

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
    size_t n = std::min({count, payload.size(), bytes.size()});
    span().copy(0, payload.data(), n);
}

void ToolRecord::convertShortMill(ByteView rec7) {
    constexpr const RecordLayout& R = layout::kShortMillTool;
    ByteSpan s = span();
    s.f64(L.f64("cornerRadius"), static_cast<double>(rec7.f32(R.f32("cornerRadius"))));
    s.f64(L.f64("toolRadius"), static_cast<double>(rec7.f32(R.f32("toolRadius"))));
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
    s.s32(L.s32("flutes"), rec9.s16(R.s16("orientation")));
}

void ToolChangeRecord::replace(ByteView payload) {
    size_t n = std::min(payload.size(), bytes.size());
    span().copy(0, payload.data(), n);
}

void ToolChangeRecord::convertShort(ByteView r) {
    constexpr const RecordLayout& R = layout::kShortToolChange;
    ByteSpan s = span();
    // The words of record 201 and where they go; the pairs without a field
    // name are carried over uninterpreted.
    static constexpr std::array<std::pair<size_t, size_t>, 10> kWords = {{
        {R.s16("partNumber"), L.s32("partNumber")},
        {2, 52},
        {4, 56},
        {R.s16("toolNumber"), L.s32("toolNumber")},
        {R.s16("compensationRegister"), L.s32("compensationRegister")},
        {R.s16("offsetNumber"), L.s32("offsetNumber")},
        {R.s16("turretPosition"), L.s32("turretPosition")},
        {R.s16("spindleSpeed"), L.s32("spindleSpeed")},
        {R.s16("coolant"), L.s32("coolant")},
        {18, 96},
    }};
    for (auto [from, to] : kWords) s.s32(to, r.s16(from));
    s.f64(L.f64("turretValue"), static_cast<double>(r.f32(R.f32("turretValue"))));
    s.f64(L.f64("toolLength"), static_cast<double>(r.f32(R.f32("toolLength"))));
    s.f64(128, static_cast<double>(r.f32(28)));
    uint16_t flags = r.u16(R.u16("flags"));
    s.s32(L.s32("feedPerRevolution"), flags & 1);
    s.s32(L.s32("constantSurfaceSpeed"), (flags >> 1) & 1);
    s.s32(L.s32("unitsCode"), (flags >> 2) & 0xF);
    s.s32(0, flags >> 6);
    s.s32(L.s32("selectNumber"), r.s16(R.s16("selectNumber")));
}

}  // namespace zeftran
