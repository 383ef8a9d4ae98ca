// Tool definitions (7, 8, 9, 10, 17), tool changes (199, 201) and the
// spindle record 237.
#include "statements/ToolRecords.h"

#include <array>
#include <string>
#include <string_view>

#include "inc/RecordLayouts.h"
#include "statements/PartInfo.h"
#include "statements/CutterEvent.h"
#include "statements/LookAhead.h"

namespace zeftran {

namespace {

// Turns tool, tool-change and spindle records into cutter, PPRINT, TURRET or LOADTL, SPINDL,
// COOLNT and SELECT statements. A tool definition leaves its type and record in the translation
// state, and a later tool change picks its statement form from that type. The tool change is also
// compared with the stored previous one, so that a repeat of the same tool drops the tool line and
// the unchanged spindle and coolant words. A spindle record updates the speed in that stored
// change, which the next comparison then sees.
constexpr std::array<std::string_view, 8> kCoolantWords = {
    "OFF", "FLOOD", "MIST", "FLOOD,LOW", "FLOOD,HIGH", "THRU,LOW", "THRU,HIGH", "ON"};

// The sign of the speed carries the direction; zero counts as CLW.
std::string_view directionWord(int32_t speed) { return speed < 0 ? "CCLW" : "CLW"; }
std::string_view surfaceSpeedWord(int32_t unitsCode) { return (unitsCode & 1) ? "SMM" : "SFM"; }

// Positions 1 to 4 have their own word; any other value, 0 included, gives REAR.
std::string_view turretSuffix(int32_t position) {
    switch (position) {
    case 1: return ",FRONT";
    case 2: return ",SADDLE";
    case 3: return ",MAIN";
    case 4: return ",RAIL";
    default: return ",REAR";
    }
}

// The orientation word of a record 10, empty for a code the table does not list.
std::string_view orientationWord(int32_t code) {
    static constexpr std::array<std::string_view, 8> kPlain = {
        "FACING", "ODTURNING", "ODTHREADING", "ODBACKTURN",
        "BACKFACE", "IDBACKBORE", "IDTHREADING", "IDBORING"};
    // Codes 10-17 and 20-27 share this table, so 12 and 22 both give ODBACKGROOVE. The gaps 8, 9,
    // 18 and 19 yield the empty word, as do negative codes and those above 27.
    static constexpr std::array<std::string_view, 8> kGroove = {
        "ODFACEGROOVE", "ODGROOVE", "ODBACKGROOVE", "ODBACKFACEGROOVE",
        "IDBACKFACEGROOVE", "IDBACKGROOVE", "IDGROOVE", "IDFACEGROOVE"};
    if (code >= 0 && code <= 7) return kPlain[static_cast<size_t>(code)];
    if (code >= 10 && code <= 17) return kGroove[static_cast<size_t>(code - 10)];
    if (code >= 20 && code <= 27) return kGroove[static_cast<size_t>(code - 20)];
    return {};
}

// |s| as the 32-bit integer prints it: -2147483648 stays -2147483648.
int64_t magnitude(int32_t s) {
    if (s == INT32_MIN) return s;
    return s < 0 ? -static_cast<int64_t>(s) : s;
}

void emitNumberLine(AptWriter& out, std::string_view text, int64_t value) {
    TextBuffer& s = out.pending();
    s += text;
    appendInt(s, value);
    out.writeStatement();
}

void emitRealLine(AptWriter& out, std::string_view text, double value, int width) {
    TextBuffer& s = out.pending();
    s += text;
    appendFixedWidth(s, value, width);
    out.writeStatement();
}

// Records 8, 17 and 10 hold the description at the same place.
void emitDescription(AptWriter& out, ByteView payload) {
    // The mill tool's offset and length serve all three records. The assertion ties the offsets
    // together, so moving the field in one layout stops the build.
    constexpr TextField kDescription = layout::kMillTool.text("description");
    static_assert(kDescription.offset == layout::kTool.text("description").offset &&
                  kDescription.offset == layout::kLatheTool.text("description").offset);
    TextBuffer& s = out.pending();
    s += "PPRINT/DESCRIPTION: ";
    // Only ASCII a to z are raised; other bytes pass through unchanged, whatever the locale.
    for (char c : payload.text(kDescription.offset, kDescription.length))
        s += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    out.writeStatement();
}

// Takes the speed a spindle statement is about to write, under the hold.
void holdSpeed(TranslationState& state, int32_t s) {
    // Only the low 16 bits are kept. A speed of -1200 is stored as 64336, and translateSpindle
    // reads it back through int16_t as -1200.
    if (state.holdSpindle) state.heldSpindleSpeed = static_cast<uint16_t>(static_cast<uint32_t>(s));
}

// "SPINDL/word,|s|,dir" with an optional MAXRPM clause; `word` is "RPM" or a
// surface-speed word.
void emitSpindle(RunContext& ctx, std::string_view word, int32_t s, const int32_t* maxRpm) {
    // The signed speed is held before the text splits it into size and direction: "RPM" with -1200
    // gives SPINDL/RPM,1200,CCLW. A null maxRpm leaves out the MAXRPM clause.
    holdSpeed(ctx.state, s);
    TextBuffer& t = ctx.out.pending();
    t += "SPINDL/";
    t += word;
    t += ',';
    appendInt(t, magnitude(s));
    t += ',';
    t += directionWord(s);
    if (maxRpm) {
        t += ",MAXRPM,";
        appendInt(t, *maxRpm);
    }
    ctx.out.writeStatement();
}

void emitCoolant(AptWriter& out, int32_t coolant) {
    TextBuffer& s = out.pending();
    s += "COOLNT/";
    // The mask keeps the index inside the eight entries for any code: 9 gives entry 1, FLOOD, and
    // -1 gives entry 7, ON.
    s += kCoolantWords[static_cast<size_t>(coolant & 7)];
    out.writeStatement();
}

constexpr const RecordLayout& M7 = layout::kShortMillTool;
constexpr const RecordLayout& M8 = layout::kMillTool;
constexpr const RecordLayout& L9 = layout::kShortLatheTool;
constexpr const RecordLayout& L10 = layout::kLatheTool;
constexpr const RecordLayout& T17 = layout::kTool;

}  // namespace

// Works in a fixed order: compare with the stored tool, look ahead for units, write the deferred
// and informational text, write the cutter, and only then store the new tool. The comparison must
// stay ahead of the switch, which overwrites currentTool.
bool translateToolDefinition(RunContext& ctx, int type, ByteView payload) {
    TranslationState& state = ctx.state;
    const TranslatorOptions& opt = ctx.options;
    const bool shortRecord = type == 7 || type == 9;
    const bool lathe = type == 9 || type == 10;
    // The short records 7 and 9 share the flags and library bytes, records
    // 8, 10 and 17 the type and library words.
    static_assert(M7.u8("flags") == L9.u8("flags") && M7.u8("libraryNumber") == L9.u8("libraryNumber"));
    static_assert(M8.s32("toolType") == L10.s32("toolType") &&
                  M8.s32("toolType") == T17.s32("toolType"));
    static_assert(M8.s32("libraryNumber") == L10.s32("libraryNumber") &&
                  M8.s32("libraryNumber") == T17.s32("libraryNumber"));
    // The short records pack the type into the upper four bits of the flags byte, so flags 0x13
    // mean type 1. The longer records have a full word for it.
    const int32_t toolType =
        shortRecord ? payload.u8(M7.u8("flags")) >> 4 : payload.s32(M8.s32("toolType"));
    const int32_t library =
        shortRecord ? payload.u8(M7.u8("libraryNumber")) : payload.s32(M8.s32("libraryNumber"));

    // Any lathe record is stored as type 2 at the end of this function, so a lathe tool is matched
    // against 2 and not against its own type word. Before the first definition nothing matches,
    // and the look-ahead always runs.
    const bool sameTool = !state.firstToolDefinition &&
                          (lathe ? state.currentToolType == 2 : toolType == state.currentToolType) &&
                          library == state.currentTool.libraryNumber();
    if (!sameTool) readUnitsAhead(ctx);  // only the units count here

    // Deferred output goes ahead of the cutter statement for records 7, 8 and 17; the lathe
    // records 9 and 10 do not write it.
    if ((type == 7 || type == 8 || type == 17) && state.deferOutput)
        ctx.out.writeRaw(state.deferredOutput);

    if (opt.toolInfo) {
        emitNumberLine(ctx.out, "PPRINT/VELMARC TOOL LIBRARY NUMBER ", library);
        emitNumberLine(ctx.out, "PPRINT/VELMARC TOOL TYPE NUMBER ", toolType);
        if (type == 8 || type == 17 || type == 10) emitDescription(ctx.out, payload);
        if (type == 8)
            emitRealLine(ctx.out, "PPRINT/TAPER ANGLE: ", payload.f64(M8.f64("taperAngle")),
                         opt.decimalPrecision);
        static_assert(M8.s32("flutes") == T17.s32("flutes"));
        if (type == 8 || type == 17)
            emitNumberLine(ctx.out, "PPRINT/NUM FLUTES: ", payload.s32(M8.s32("flutes")));
        if (type == 10) {
            emitRealLine(ctx.out, "PPRINT/TIP RADIUS: ", payload.f64(L10.f64("tipRadius")),
                         opt.decimalPrecision);
            const int32_t code = payload.s32(L10.s32("orientation"));
            std::string_view word = orientationWord(code);
            if (word.empty()) {
                // The orientation is looked up only while tool information is printed. Returning
                // here skips the switch and the state updates after it, so the previously stored
                // tool remains current.
                return ctx.malformed({RecordFault::Kind::UnknownOrientation, RecordFault::Expected::Words, code});
            }
            TextBuffer& s = ctx.out.pending();
            s += "PPRINT/ORIENTATION: ";
            s += word;
            ctx.out.writeStatement();
        }
        static_assert(M8.s32("materialNumber") == T17.s32("materialNumber") &&
                      M8.s32("materialNumber") == L10.s32("materialNumber"));
        if (type != 7 && type != 9)
            emitNumberLine(ctx.out, "PPRINT/MATERIAL: ", payload.s32(M8.s32("materialNumber")));
    }

    // Each case writes the cutter and then stores the record; the short forms are converted, the
    // long ones replace the stored record. For records 7 and 8, tool type 1 forces the corner
    // radius to 0 whatever the record holds, while record 17 passes its corner radius on for every
    // type.
    switch (type) {
    case 7:
        writeCutter(ctx.out, opt, static_cast<double>(payload.f32(M7.f32("toolRadius"))),
                    toolType == 1 ? 0.0 : static_cast<double>(payload.f32(M7.f32("cornerRadius"))));
        state.currentTool.convertShortMill(payload);
        break;
    case 8:
        writeCutter(ctx.out, opt, payload.f64(M8.f64("toolRadius")),
                    toolType == 1 ? 0.0 : payload.f64(M8.f64("cornerRadius")));
        state.currentTool.replace(payload, kToolRecordSize);
        break;
    case 17:
        writeCutter(ctx.out, opt, payload.f64(T17.f64("toolRadius")),
                    payload.f64(T17.f64("cornerRadius")));
        state.currentTool.replace(payload, kToolRecordSize);
        break;
    case 9:
        writeCutterDiameter(ctx.out, opt, static_cast<double>(payload.f32(L9.f32("tipRadius"))));
        state.currentTool.convertShortLathe(payload);
        break;
    case 10:
        writeCutterDiameter(ctx.out, opt, payload.f64(L10.f64("tipRadius")));
        state.currentTool.replace(payload, L10.size);
        break;
    default:
        break;
    }
    // Tool changes test for 2 to recognise a lathe tool, so the type word of records 9 and 10 is
    // not kept here.
    state.currentToolType = lathe ? 2 : toolType;
    state.firstToolDefinition = 0;
    return true;
}

// Builds the complete new change in `rec`, updates the units, decides whether the tool is the
// same, writes the statements and stores `rec` last. Both record types run through the same steps;
// `full` marks the fields and rules that belong to record 199 alone.
void translateToolChange(RunContext& ctx, int type, ByteView payload) {
    TranslationState& state = ctx.state;
    ModalState& modal = ctx.modal;
    const TranslatorOptions& opt = ctx.options;
    // This is a reference into the state, not a copy. It shows the previous change only until
    // `rec` is assigned at the end, so every comparison must come before that.
    const ToolChangeRecord& last = state.lastToolChange;
    const bool full = type == 199;

    // The record's fields in the layout of `lastToolChange`: record 201 is
    // converted over the last change, keeping what it does not carry.
    ToolChangeRecord rec = last;
    if (full)
        rec.replace(payload);
    else
        rec.convertShort(payload);
    const int32_t ctt = state.currentToolType;

    // Saved before modal.units is overwritten, because a record 201 updates the roughing cycle's
    // metricFeed only on the first change or when its units code differs from the units in force
    // until now.
    const int32_t unitsBefore = modal.units;
    modal.units = rec.unitsCode() & 1;
    if (!full && (state.firstToolChange || rec.unitsCode() != unitsBefore) && state.roughingCycle)
        state.roughingCycle->metricFeed = rec.unitsCode() != 0 ? 1 : 0;

    const bool lathe = ctt == 2 || ctt == 3;
    // Types 2 and 3 always use TURRET. Types 0 and 1 do so only for a record 199 with turret flag
    // bit 0 set; the same tool in a record 201 gets LOADTL.
    const bool turretStyle =
        lathe || (full && (ctt == 0 || ctt == 1) && (rec.turretFlags() & 1));

    bool sameTool = !state.firstToolChange && rec.toolNumber() == last.toolNumber() &&
                    rec.offsetNumber() == last.offsetNumber();
    if (full) {
        // The turret position counts for a record 199 only when a TURRET line would show it,
        // whereas a record 201 always compares it.
        sameTool = sameTool && (!turretStyle || rec.turretPosition() == last.turretPosition()) &&
                   (rec.turretFlags() & 1) == (last.turretFlags() & 1) &&
                   rec.sameToolValue() == last.sameToolValue();
    } else {
        sameTool = sameTool && rec.turretPosition() == last.turretPosition();
    }

    const int32_t s = rec.spindleSpeed();
    const bool surfaceSpeed = rec.constantSurfaceSpeed() != 0;
    if (sameTool) {
        flushDeferredTexts(ctx);
        writeTextsAfterToolChange(ctx);
        // An unchanged speed is still due for type 2 when its meaning changes. With 800 in both
        // records and constant surface speed switched on under units code 0, SPINDL/SFM,800,CLW is
        // written. A speed of 0 writes nothing.
        const bool due =
            s != last.spindleSpeed() ||
            (ctt == 2 && (rec.constantSurfaceSpeed() != last.constantSurfaceSpeed() ||
                          (surfaceSpeed && rec.unitsCode() != last.unitsCode())));
        if (s != 0 && due) {
            if (ctt == 2 && surfaceSpeed)
                emitSpindle(ctx, surfaceSpeedWord(rec.unitsCode()), s, nullptr);
            else
                emitSpindle(ctx, "RPM", s, nullptr);
        }
        if (rec.coolant() != last.coolant() && ctt != 5) emitCoolant(ctx.out, rec.coolant());
    } else {
        flushDeferredTexts(ctx);
        if (turretStyle) {
            TextBuffer& t = ctx.out.pending();
            t += "TURRET/";
            appendInt(t, rec.toolNumber());
            t += ',';
            appendInt(t, rec.offsetNumber());
            t += ',';
            appendFixed(t, rec.toolLength(), opt.decimalPrecision);
            t += ',';
            appendFixed(t, rec.turretValue(), opt.decimalPrecision);
            t += turretSuffix(rec.turretPosition());
            ctx.out.writeStatement();
        } else if (ctt != 5) {
            // Type 5 reaches neither this branch nor TURRET, and gets no COOLNT either, but its
            // SPINDL and SELECT statements are still written.
            std::string piece = "LOADTL/";
            appendInt(piece, rec.toolNumber());
            ctx.out.appendText(piece);
            piece = ",LENGTH,";
            appendFixed(piece, rec.toolLength(), opt.decimalPrecision);
            ctx.out.appendText(piece);
            piece = ",OSETNO,";
            appendInt(piece, rec.offsetNumber());
            ctx.out.appendText(piece);
            ctx.out.writeStatement();
        }
        if (opt.toolPreselect) {
            // The search must run before preselectedToolNumber reads the look-ahead state.
            findNextToolChange(ctx, rec.toolNumber());
            emitNumberLine(ctx.out, "SELCTL/", preselectedToolNumber(state.lookAhead));
        }
        writeTextsAfterToolChange(ctx);
        if (s != 0) {
            // Flag bit 1 says that a maximum speed is given; it reaches the output only for a
            // record 199 with tool type 2 or 3.
            const bool maxRpmGiven = full && (rec.turretFlags() & 2);
            const int32_t maxRpm = rec.maxSpindleSpeed();
            if (full && lathe) {
                emitSpindle(ctx, surfaceSpeed ? surfaceSpeedWord(rec.unitsCode()) : "RPM", s,
                            maxRpmGiven ? &maxRpm : nullptr);
            } else if (!full && ctt == 2 && surfaceSpeed) {
                emitSpindle(ctx, surfaceSpeedWord(rec.unitsCode()), s, nullptr);
            } else {
                emitSpindle(ctx, "RPM", s, nullptr);
            }
        }
        // A new tool gets its coolant word even when the code equals the previous one, unlike the
        // same-tool branch.
        if (ctt != 5) emitCoolant(ctx.out, rec.coolant());
    }

    emitNumberLine(ctx.out, "SELECT/", rec.selectNumber());

    // Forgets the last written feed after every tool change, including one that repeats the same
    // tool.
    modal.lastFeedWritten = -1.0f;
    modal.feedRateMode = rec.feedPerRevolution() & 1;
    if (full && state.roughingCycle)
        state.roughingCycle->perRevolutionFeed = rec.feedPerRevolution() == 1 ? 1 : 0;

    state.lastToolChange = rec;
    state.firstToolChange = 0;
}

void translateSpindle(RunContext& ctx, ByteView payload) {
    TranslationState& state = ctx.state;
    const int32_t s = payload.s32(layout::kSpindle.s32("spindleSpeed"));
    const int32_t held = static_cast<int16_t>(state.heldSpindleSpeed);
    // The sizes are compared without direction: while 1200 is held, both 1200 and -1200 count as
    // repeats and write nothing.
    const bool repeat = state.holdSpindle && magnitude(s) == magnitude(held);
    if (!repeat) emitSpindle(ctx, "RPM", s, nullptr);
    // Stored even when the statement was suppressed, so a following change of the same tool at
    // this speed does not see a new speed.
    state.lastToolChange.setSpindleSpeed(s);
}

}  // namespace zeftran
