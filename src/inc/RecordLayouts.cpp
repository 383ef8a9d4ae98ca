// The payload layouts of the record types, one table per layout.
#include "inc/RecordLayouts.h"

#include <array>

namespace zeftran {

namespace {

using T = FieldType;

constexpr FieldLayout f32(std::string_view n, uint16_t off) { return {n, off, T::F32, 0}; }
constexpr FieldLayout f64(std::string_view n, uint16_t off) { return {n, off, T::F64, 0}; }
constexpr FieldLayout s32(std::string_view n, uint16_t off) { return {n, off, T::S32, 0}; }
constexpr FieldLayout s16(std::string_view n, uint16_t off) { return {n, off, T::S16, 0}; }
constexpr FieldLayout u16(std::string_view n, uint16_t off) { return {n, off, T::U16, 0}; }
constexpr FieldLayout u8(std::string_view n, uint16_t off) { return {n, off, T::U8, 0}; }
constexpr FieldLayout text(std::string_view n, uint16_t off, uint16_t len) {
    return {n, off, T::Text, len};
}

constexpr std::array kPosition = {f32("x", 0), f32("y", 4), f32("z", 8)};

constexpr std::array kCircle = {
    f32("cx", 0), f32("cy", 4), f32("cz", 8), f32("i", 12), f32("j", 16),
    f32("k", 20), f32("x", 24), f32("y", 28), f32("z", 32), f32("radius", 36),
};

constexpr std::array kSurfaceMove = {
    f32("x", 0), f32("y", 4), f32("z", 8), f32("si", 12), f32("sj", 16), f32("sk", 20),
};

constexpr std::array kAxisMove = {
    f32("x", 0), f32("y", 4), f32("z", 8), f32("i", 12), f32("j", 16), f32("k", 20),
};

constexpr std::array kPathPoint = {
    f32("x", 0),  f32("y", 4),  f32("z", 8),  f32("i", 12), f32("j", 16),
    f32("k", 20), f32("si", 24), f32("sj", 28), f32("sk", 32),
};

constexpr std::array kCyclePoint = {f32("x", 0), f32("y", 4), f32("z", 8), f32("fedto", 12)};

constexpr std::array kCyclePointAxis = {
    f32("x", 0),  f32("y", 4),  f32("z", 8),  f32("fedto", 12),
    f32("i", 16), f32("j", 20), f32("k", 24),
};

constexpr std::array kWire = {
    f32("power1", 0),        f32("power2", 4), f32("taper", 8),
    f32("spark", 12),        f32("wire", 16),  f32("compensation", 20),
    f32("operationValue", 24),
};

constexpr std::array kShortMillTool = {
    f32("cornerRadius", 0), f32("toolRadius", 4), u8("flags", 16), u8("libraryNumber", 17),
};

constexpr std::array kMillTool = {
    s32("toolType", 0),     s32("libraryNumber", 4), text("description", 8, 40),
    s32("materialNumber", 48), s32("tipFlag", 56),   s32("flutes", 60),
    f64("cornerRadius", 76),   f64("toolRadius", 84), f64("taperAngle", 124),
};

constexpr std::array kTool = {
    s32("toolType", 0),     s32("libraryNumber", 4), text("description", 8, 40),
    s32("materialNumber", 48), s32("tipFlag", 56),   s32("flutes", 60),
    f64("cornerRadius", 76),   f64("toolRadius", 84),
};

constexpr std::array kShortLatheTool = {
    f32("tipRadius", 0), u8("flags", 16), u8("libraryNumber", 17), s16("orientation", 18),
};

constexpr std::array kLatheTool = {
    s32("toolType", 0),     s32("libraryNumber", 4), text("description", 8, 40),
    s32("materialNumber", 48), s32("tipFlag", 56),   s32("orientation", 60),
    f64("tipRadius", 80),
};

constexpr std::array kSplineHeader = {
    u16("firstCount", 0),      u16("secondCount", 2), f64("firstParameter", 4),
    f64("secondParameter", 12), u8("flags", 20),
};

constexpr std::array kKnot = {f64("knot", 0)};

constexpr std::array kControlPoint = {
    f64("c0", 0), f64("c1", 8), f64("c2", 16), f64("c3", 24), f64("c4", 32),
};

constexpr std::array kControlMatrix = {
    f64("m0", 0),  f64("m1", 8),  f64("m2", 16), f64("m3", 24),
    f64("m4", 32), f64("m5", 40), f64("m6", 48), f64("m7", 56),
};

constexpr std::array kFlushing = {s32("flushing", 0)};
constexpr std::array kThickness = {f64("thickness", 0)};

constexpr std::array kCycleShort = {
    u16("cycleType", 0),    f32("dwell", 2),   f32("feedRate", 6),       f32("increment", 14),
    f32("orientation", 18), f32("retract", 26), f32("rapidApproach", 30),
};

constexpr std::array kCycleLong = {
    u16("cycleType", 0),    f32("dwell", 2),    f32("feedRate", 6),
    f32("increment", 14),   f32("orientation", 18), f32("retract", 26),
    f32("rapidApproach", 30), u16("retractMode", 34),
};

constexpr std::array kThread = {
    u16("flags", 0),          f32("depth", 2),        f32("increment1", 6),
    f32("increment2", 10),    f32("threadsPerUnit", 14), f32("infeedAngle", 18),
    u16("repeat", 22),        u16("start", 24),       f32("pullback1", 26),
    f32("pullback2", 30),
};

constexpr std::array kDwell = {u16("dwell", 0), u16("kind", 2)};

constexpr std::array kToolChange = {
    s32("unitsCode", 44),
    s32("partNumber", 48),
    s32("toolNumber", 60),
    s32("compensationRegister", 64),
    s32("offsetNumber", 68),
    s32("selectNumber", 72),
    s32("turretPosition", 76),
    s32("spindleSpeed", 80),
    s32("constantSurfaceSpeed", 84),
    s32("feedPerRevolution", 88),
    s32("coolant", 92),
    s32("turretFlags", 100),
    s32("sameToolValue", 104),
    s32("maxSpindleSpeed", 108),
    f64("turretValue", 112),
    f64("toolLength", 120),
};

constexpr std::array kShortToolChange = {
    s16("partNumber", 0),     s16("toolNumber", 6),   s16("compensationRegister", 8),
    s16("offsetNumber", 10),  s16("turretPosition", 12), s16("spindleSpeed", 14),
    s16("coolant", 16),       f32("turretValue", 20), f32("toolLength", 24),
    u16("flags", 32),         s16("selectNumber", 34),
};

constexpr std::array kFeed = {f32("feedRate", 0)};

// The view matrix: three axis rows and the origin row, twelve doubles.
constexpr std::array<FieldLayout, 12> matrixAt(uint16_t base) {
    constexpr std::array<std::string_view, 12> names = {"xi", "xj", "xk", "yi", "yj", "yk",
                                                        "zi", "zj", "zk", "ox", "oy", "oz"};
    std::array<FieldLayout, 12> m{};
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = f64(names[i], static_cast<uint16_t>(base + 8 * i));
    return m;
}

constexpr std::array kView = matrixAt(0);

constexpr std::array<FieldLayout, 14> kNamedView = [] {
    std::array<FieldLayout, 14> a{};
    a[0] = text("name", 0, 30);
    a[1] = u16("number", 30);
    std::array<FieldLayout, 12> m = matrixAt(32);
    for (size_t i = 0; i < m.size(); ++i) a[i + 2] = m[i];
    return a;
}();

constexpr std::array kFocusLine = {
    u16("axisControl", 2), f64("px", 4),  f64("py", 12), f64("pz", 20),
    f64("di", 28),         f64("dj", 36), f64("dk", 44),
};

constexpr std::array kText = {text("text", 0, 0)};
constexpr std::array kSpindle = {s32("spindleSpeed", 0)};
constexpr std::array kOperation = {s32("operationCode", 0)};

constexpr std::array kRoughing = {
    f64("depth1", 0),        f64("depth2", 8),         f64("feed", 16),
    f64("retract", 24),      f64("rapidApproach", 32), f64("clearance", 40),
    f64("stock1", 48),       f64("stock2", 56),        f64("cuttingAngle", 64),
    f64("retractAngle", 72), f64("leadInAngle", 80),   f64("leadInLength", 88),
    f64("leadOutAngle", 96), f64("leadOutLength", 104), f64("plungeFeed", 112),
    s32("finishingPasses", 120), s32("springPasses", 124),
};

constexpr std::array kThreadPoint = {f32("x", 0), f32("y", 4), f32("z", 8)};

template <size_t N>
constexpr RecordLayout exact(const std::array<FieldLayout, N>& fields, uint16_t bytes) {
    return {fields, bytes, LayoutFit::Exact};
}

struct Layouts {
    std::array<const RecordLayout*, 256> byType{};
    std::array<RecordLayout, 48> storage{};
    size_t used = 0;

    void set(std::initializer_list<int> types, RecordLayout layout) {
        storage[used] = layout;
        for (int t : types) byType[static_cast<size_t>(t)] = &storage[used];
        ++used;
    }

    Layouts() {
        set({0, 1, 11, 40, 41, 42}, exact(kPosition, 12));
        set({2, 3, 12, 13}, exact(kCircle, 40));
        set({4}, exact(kWire, 40));
        set({7}, exact(kShortMillTool, 18));
        set({8}, exact(kMillTool, 196));
        set({9}, exact(kShortLatheTool, 34));
        set({10}, exact(kLatheTool, 176));
        set({14, 15, 16}, exact(kSurfaceMove, 24));
        set({17}, exact(kTool, 196));
        set({20, 120}, exact(kSplineHeader, 36));
        set({21}, exact(kKnot, 8));
        set({22}, exact(kControlPoint, 40));
        set({50, 51, 52, 100, 101, 111}, exact(kAxisMove, 24));
        set({57}, exact(kFlushing, 4));
        set({59}, exact(kThickness, 8));
        set({60, 61}, {kThickness, 8, LayoutFit::AtLeast});
        set({81}, exact(kCycleShort, 34));
        set({82}, exact(kCyclePoint, 16));
        set({83}, exact(kCycleLong, 72));
        set({84}, exact(kThread, 42));
        set({85}, exact(kDwell, 4));
        set({114, 115, 116}, exact(kPathPoint, 36));
        set({122}, exact(kControlMatrix, 64));
        set({182}, exact(kCyclePointAxis, 28));
        set({199}, exact(kToolChange, 196));
        set({201}, exact(kShortToolChange, 36));
        set({204, 205}, exact(kFeed, 4));
        set({206}, exact(kView, 96));
        set({207}, exact(kFocusLine, 52));
        set({208}, exact(kNamedView, 128));
        set({210, 211, 213, 214, 244}, {kText, 0, LayoutFit::Any});
        set({237}, exact(kSpindle, 20));
        set({243}, exact(kOperation, 4));
        set({245}, exact(kRoughing, 128));
        set({}, exact(kThreadPoint, 12));  // last: the thread point
    }
};

const Layouts& layouts() {
    static const Layouts l;
    return l;
}

}  // namespace

const FieldLayout* RecordLayout::field(std::string_view name) const {
    for (const FieldLayout& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

size_t fieldBytes(const FieldLayout& f, size_t payloadBytes) {
    switch (f.type) {
    case FieldType::U8: return 1;
    case FieldType::U16:
    case FieldType::S16: return 2;
    case FieldType::S32:
    case FieldType::F32: return 4;
    case FieldType::F64: return 8;
    case FieldType::Text:
        if (f.length) return f.length;
        return payloadBytes > f.offset ? payloadBytes - f.offset : 0;
    }
    return 0;
}

const RecordLayout* recordLayout(int type) {
    if (type < 0 || type > 255) return nullptr;
    return layouts().byType[static_cast<size_t>(type)];
}

const RecordLayout& threadPointLayout() {
    const Layouts& l = layouts();
    return l.storage[l.used - 1];
}

}  // namespace zeftran
