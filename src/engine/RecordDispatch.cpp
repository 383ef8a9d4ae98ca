// Framing of one record by the catalogue and the call of its translation:
// the switch below is the map of which file translates which record types.
#include "engine/RecordDispatch.h"

#include <string>
#include <utility>

#include "motion/AxisInterpolation.h"
#include "motion/Frame.h"
#include "motion/Motion.h"
#include "motion/MotionRecords.h"
#include "statements/CutterEvent.h"
#include "statements/Cycles.h"
#include "statements/OtherRecords.h"
#include "statements/Roughing.h"
#include "statements/Thread.h"
#include "statements/ToolRecords.h"

namespace zeftran {

namespace {

[[gnu::cold, gnu::noinline]] bool shortPayload(RunContext& ctx, size_t wanted) {
    return ctx.malformed(truncatedPayload(ctx.payload().size(), wanted));
}

[[gnu::cold, gnu::noinline]] bool sizeMismatch(RunContext& ctx, int size, int words) {
    return ctx.malformed(wrongSize(size, words));
}

[[gnu::noinline]] void writeUnrecognised(RunContext& ctx, int type, size_t bytes) {
    TextBuffer& s = ctx.out.pending();
    s += "$$ Unrecognized INC record #";
    appendInt(s, type);
    s += ", Size ";
    appendInt(s, static_cast<int64_t>(bytes));
    ctx.out.writeStatement();
}

constexpr bool isCutcom(int type) { return (type >= 40 && type <= 42) || (type >= 50 && type <= 52); }

// Frames and translates one record. Inline in the per-type instances below,
// where `type` is a constant: the catalogue's rule and size, the checks and
// the switch then fold to that type's own case.
[[gnu::always_inline]] inline bool translateRecord(RunContext& ctx, int type, int size) {
    const RecordInfo& info = recordInfo(type);
    const size_t bytes = static_cast<size_t>(size) * 2;
    if (info.rule == SizeRule::Fixed) [[likely]] {  // moves among them
        if (isCutcom(type)) writeCutcom(ctx, type);
        if (size != info.words) return sizeMismatch(ctx, size, info.words);
        if (!ctx.readPayload(bytes)) return shortPayload(ctx, bytes);
    } else {
        switch (info.rule) {
        case SizeRule::Unrecognised:
            if (!ctx.readPayload(bytes)) return shortPayload(ctx, bytes);
            if (ctx.options.debugComments) writeUnrecognised(ctx, type, bytes);
            return true;
        case SizeRule::Roughing:
            return translateRoughingData(ctx, size);
        case SizeRule::Any:
            if (!ctx.readPayload(bytes)) return shortPayload(ctx, bytes);
            break;
        case SizeRule::NoneRead:
            break;
        case SizeRule::Fixed:
            break;
        }
    }

    // The record types and the file that translates each family; the
    // payload layouts are in inc/RecordLayouts.h, the sizes in inc/Records.cpp.
    // Types 60, 61, 214 and 244 are unrecognised here: the look-ahead
    // (statements/LookAhead.cpp) and the part-info scan
    // (statements/PartInfo.cpp) read them.
    const ByteView payload = info.rule == SizeRule::NoneRead ? ByteView{} : ctx.payload();
    switch (type) {
    // motion/Motion.cpp: moves, circles, multi-axis mode and feed rates; the
    // tool-axis moves step through motion/AxisInterpolation.cpp. The
    // compensation line of 40 to 42 and 50 to 52 is written above, from
    // statements/OtherRecords.cpp.
    case 0: case 1: case 2: case 3: case 11: case 12: case 13: case 14: case 15: case 16:
    case 40: case 41: case 42: case 50: case 51: case 52:
    case 100: case 101: case 111: case 114: case 115: case 116:
    case 202: case 203: case 204: case 205:
        translateMotionRecord(ctx, type, payload);
        return true;
    // motion/Frame.cpp: views.
    case 206: case 208:
        translateViewRecord(ctx, type, payload);
        return true;
    // motion/AxisInterpolation.cpp: the tool-axis focus line.
    case 207:
        translateFocusLine(ctx, payload);
        return true;
    // statements/ToolRecords.cpp: tool definitions, tool changes, spindle;
    // the look-ahead they call is statements/LookAhead.cpp.
    case 7: case 8: case 9: case 10: case 17:
        return translateToolDefinition(ctx, type, payload);
    case 199: case 201:
        translateToolChange(ctx, type, payload);
        return true;
    case 237:
        translateSpindle(ctx, payload);
        return true;
    // statements/Cycles.cpp: drilling cycles; the hole itself is a move of
    // motion/Motion.cpp.
    case 80: case 81: case 83:
        translateCycleRecord(ctx, type, payload);
        return true;
    case 82: case 182:
        writeCyclePart(ctx, payload);
        writeCyclePoint(ctx, type, payload);
        return true;
    // statements/Thread.cpp: the thread and the records that follow it.
    case 84:
        return translateThread(ctx, payload);
    // statements/OtherRecords.cpp: operation marker, wire, texts, program
    // control and splines.
    case 243:
        translateOperationMarker(ctx, payload);
        return true;
    case 4: case 53: case 54: case 55: case 56: case 57: case 59:
        translateWireRecord(ctx, type, payload);
        return true;
    case 210: case 211: case 213:
        translateTextRecord(ctx, type, payload);
        return true;
    case 85: case 130: case 131: case 220: case 222:
        translateProgramControl(ctx, type, payload);
        return true;
    case 20: case 21: case 22: case 120: case 122:
        translateSplineRecord(ctx, type, payload);
        return true;
    // statements/Roughing.cpp: the roughing contour markers (the data
    // record 245 is framed and translated there, above).
    case 247: case 248:
        translateRoughingContour(ctx, type);
        return true;
    // statements/CutterEvent.cpp: the event markers 223 to 228, 231 to 236.
    default:
        translateEventMarker(ctx, type);
        return true;
    }
}

// One instance per type; flattened, so that the payload read and what the
// translation writes inline are the instance's own code, not calls.
template <int Type>
[[gnu::flatten]] bool translateRecordOfType(RunContext& ctx, int size) {
    return translateRecord(ctx, Type, size);
}

}  // namespace

constexpr std::array<RecordTranslation, 256> kRecordTranslations =
    []<int... Type>(std::integer_sequence<int, Type...>) {
        return std::array<RecordTranslation, 256>{&translateRecordOfType<Type>...};
    }(std::make_integer_sequence<int, 256>{});

}  // namespace zeftran
