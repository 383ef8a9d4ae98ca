// Operation markers, compensation, texts, program control, wire and splines.
#include "statements/OtherRecords.h"

#include <limits>
#include <string>
#include <string_view>

#include "inc/RecordLayouts.h"
#include "statements/LookAhead.h"

namespace zeftran {

namespace {

// Counts the seven characters of "PPRINT/" as well, which leaves 64 for the text.
constexpr size_t kPprintLimit = 71;

void appendNumber(RunContext& ctx, double v) {
    appendFixed(ctx.out.pending(), v, ctx.options.decimalPrecision);
}

// Writes the code and two looked-ahead values, each -1 where it does not apply. Code 5 before a
// cycle of type 1, with no turret change ahead, gives "OPERTN/5,1,-1".
void writeOpertn(RunContext& ctx, int32_t code) {
    int32_t second = -1;
    if (isDrillingOperation(code))
        second = nextCycleType(ctx);
    else if (isWireOperation(code))
        second = nextWireValue(ctx);
    int32_t third = -1;
    // This call also fills `toolChange199`, which the next lines read, so it must come first.
    if (nextToolIsTurret(ctx) == 1) {
        const auto& b = ctx.state.lookAhead.toolChange199;
        third = ByteView(b.data(), b.size()).s32(layout::kToolChange.s32("sameToolValue"));
    }

    // Generic because the target is a `std::string` when deferring and the writer's pending buffer
    // otherwise.
    auto build = [&](auto& s) {
        s += "OPERTN/";
        appendInt(s, code);
        s += ',';
        appendInt(s, second);
        s += ',';
        appendInt(s, third);
    };
    if (ctx.state.deferOutput) {
        // The operation statement starts the deferred output afresh.
        std::string& s = ctx.line();
        build(s);
        ctx.state.deferredOutput.clear();
        deferStatement(ctx.state.deferredOutput, s);
    } else {
        build(ctx.out.pending());
        ctx.out.writeStatementWithoutBreaks();
    }
}

// Writes one PPRINT per line of text, cutting long lines without carrying the rest over. Carriage
// returns after a line feed are skipped, and a final line feed adds no empty line: "A\n\rB\n"
// gives PPRINT/A and PPRINT/B. An empty text still gives one bare PPRINT/.
void writeDisplayText(RunContext& ctx, std::string_view text) {
    ctx.emitOrDefer("DISPLY/NEXT");
    size_t pos = 0;
    for (;;) {
        const size_t lf = text.find('\n', pos);
        const std::string_view part =
            text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        std::string& s = ctx.line();
        s += "PPRINT/";
        s += part;
        if (s.size() > kPprintLimit) s.resize(kPprintLimit);
        ctx.emitOrDefer(s);
        if (lf == std::string_view::npos) break;
        pos = lf + 1;
        while (pos < text.size() && text[pos] == '\r') ++pos;
        if (pos >= text.size()) break;
    }
}

void writeSplineHeader(RunContext& ctx, std::string_view word, ByteView p) {
    constexpr const RecordLayout& L = layout::kSplineHeader;
    TextBuffer& s = ctx.out.pending();
    s += word;
    appendInt(s, p.u16(L.u16("firstCount")));
    s += ',';
    appendInt(s, p.u16(L.u16("secondCount")));
    s += ',';
    appendNumber(ctx, p.f64(L.f64("firstParameter")));
    s += ',';
    appendNumber(ctx, p.f64(L.f64("secondParameter")));
    // Only bit 0 of the flags is looked at.
    if (p.u8(L.u8("flags")) & 1) s += ",RTNL";
    ctx.out.writeStatement();
}

// `word`, then the doubles of the layout in their order; those from index
// `vectorFrom` on with the vector precision.
void writeDoubles(RunContext& ctx, std::string_view word, ByteView p, const RecordLayout& l,
                  size_t vectorFrom) {
    // The field order of the layout is the output order, so reordering a layout's fields changes
    // the statement.
    TextBuffer& s = ctx.out.pending();
    s += word;
    for (size_t i = 0; i < l.fields.size(); ++i) {
        if (i) s += ',';
        const int precision =
            i >= vectorFrom ? ctx.options.vectorPrecision : ctx.options.decimalPrecision;
        appendFixed(s, p.f64(l.fields[i].offset), precision);
    }
    ctx.out.writeStatement();
}

}  // namespace

// Types 50 to 52 write the same as 40 to 42. The register comes from `lastToolChange`, where a
// wire record 4 may have replaced it.
void writeCutcom(RunContext& ctx, int type) {
    switch (type) {
    case 40: case 50:
        ctx.out.emitFixed("CUTCOM/OFF");
        return;
    case 41: case 51:
    case 42: case 52: {
        TextBuffer& s = ctx.out.pending();
        s += type == 41 || type == 51 ? "CUTCOM/LEFT," : "CUTCOM/RIGHT,";
        appendInt(s, ctx.state.lastToolChange.compensationRegister());
        ctx.out.writeStatement();
        return;
    }
    default:
        return;
    }
}

void translateOperationMarker(RunContext& ctx, ByteView payload) {
    const int32_t code = payload.s32(layout::kOperation.s32("operationCode"));
    TranslationState& st = ctx.state;
    // Both flags are assigned anew at each marker, so an ordinary operation ends the deferring or
    // holding of the one before. `deferOutput` must be set before `writeOpertn`, which chooses its
    // target by it.
    st.deferOutput = code == 42 || code == 56;
    st.holdSpindle = code >= 54 && code <= 56;
    if (ctx.options.operationInfo && code >= 0 && code <= 58) writeOpertn(ctx, code);
    // Starts a fresh cycle in place of any pending one, with the feed fields at their defaults of
    // 0.
    if (ctx.options.latheRoughingCycle && (code == 1 || code == 2))
        st.roughingCycle.emplace(RoughingCycle{.operationCode = code});
}

// The three types differ in when the text appears: 210 follows the deferral of the operation, 211
// is written at once, and 213 waits in the queue for `flushDeferredTexts`.
void translateTextRecord(RunContext& ctx, int type, ByteView payload) {
    const std::string_view text = payload.text();
    switch (type) {
    case 210:
        writeDisplayText(ctx, text);
        return;
    case 211:
        ctx.out.emitStatement(text);
        return;
    case 213:
        ctx.modal.deferredTexts.emplace_back(text);
        return;
    default:
        return;
    }
}

void translateProgramControl(RunContext& ctx, int type, ByteView payload) {
    switch (type) {
    case 130:
        ctx.out.emitFixed("STOP");
        return;
    case 131:
        ctx.out.emitFixed("OPSTOP");
        return;
    case 85: {
        const uint16_t value = payload.u16(layout::kDwell.u16("dwell"));
        const uint16_t kind = payload.u16(layout::kDwell.u16("kind"));
        // Checked before anything is appended, so an unknown kind leaves the pending buffer
        // untouched. Dwell 3 with kind 1 gives "DELAY/3,REV".
        if (kind > 1) return;
        TextBuffer& s = ctx.out.pending();
        s += "DELAY/";
        appendInt(s, value);
        if (kind == 1) s += ",REV";
        ctx.out.writeStatement();
        return;
    }
    case 222:
        if (ctx.options.rowStatements) ctx.out.emitFixed("ROW/START");
        return;
    case 220:
        if (ctx.options.rowStatements) ctx.out.emitFixed("ROW/END");
        return;
    default:
        return;
    }
}

// `s` is the writer's own pending buffer, used again for several statements in record 4; this
// relies on `writeStatement` leaving it empty.
void translateWireRecord(RunContext& ctx, int type, ByteView payload) {
    AptWriter& out = ctx.out;
    TextBuffer& s = out.pending();
    switch (type) {
    case 53:
        out.emitFixed("WIRE/THREAD");
        return;
    case 54:
        out.emitFixed("WIRE/CUT");
        return;
    case 55:
        out.emitFixed("WIRE/DRILL");
        return;
    case 56:
        out.emitFixed("WIRE/SUB");
        return;
    case 57:
        s += "WIRE/FLOOD,";
        appendInt(s, payload.s32(layout::kFlushing.s32("flushing")));
        out.writeStatement();
        return;
    case 4: {
        constexpr const RecordLayout& L = layout::kWire;
        s += "SET/POWER,";
        appendNumber(ctx, payload.f32(L.f32("power1")));
        s += ',';
        appendNumber(ctx, payload.f32(L.f32("power2")));
        out.writeStatement();
        s += "SET/TAPER,";
        appendNumber(ctx, payload.f32(L.f32("taper")));
        out.writeStatement();
        s += "SET/SPARK,";
        appendNumber(ctx, payload.f32(L.f32("spark")));
        out.writeStatement();
        // The wire field becomes a switch: above 0.1 it counts as on.
        out.emitStatement(payload.f32(L.f32("wire")) > 0.1f ? "SET/WIRE,1" : "SET/WIRE,0");
        // Kept for later: `writeCutcom` puts this register into the next CUTCOM/LEFT or
        // CUTCOM/RIGHT. The fraction is cut off, so 7.9 becomes 7.
        ctx.state.lastToolChange.setCompensationRegister(
            truncateToInt32(payload.f32(L.f32("compensation"))));
        return;
    }
    case 59: {
        const float thickness =
            static_cast<float>(payload.f64(layout::kThickness.f64("thickness")));
        // The other two thicknesses lie in records further on and are fetched by look-ahead; a
        // missing one prints as 0. All three values are narrowed to float before formatting, which
        // limits the digits that carry meaning.
        const float next60 = static_cast<float>(nextThickValue(ctx, 60));
        const float next61 = static_cast<float>(nextThickValue(ctx, 61));
        s += "SET/THICK,";
        appendNumber(ctx, thickness);
        s += ", ";
        appendNumber(ctx, next60);
        s += ", ";
        appendNumber(ctx, next61);
        out.writeStatement();
        return;
    }
    default:
        return;
    }
}

// The last argument of `writeDoubles` is where vector precision starts: for KNOT the first value
// has decimal precision and the rest vector precision, for CTRLPT and CTRLMX the first five are
// decimal.
void translateSplineRecord(RunContext& ctx, int type, ByteView payload) {
    switch (type) {
    case 20:
        writeSplineHeader(ctx, "NCRV/", payload);
        return;
    case 120:
        writeSplineHeader(ctx, "NMXCRV/", payload);
        return;
    case 21:
        writeDoubles(ctx, "KNOT/", payload, layout::kKnot, 1);
        return;
    case 22:
        writeDoubles(ctx, "CTRLPT/", payload, layout::kControlPoint, 5);
        return;
    case 122:
        writeDoubles(ctx, "CTRLMX/", payload, layout::kControlMatrix, 5);
        return;
    default:
        return;
    }
}

}  // namespace zeftran
