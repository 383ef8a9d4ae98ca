// Drilling cycles: the CYCLE statement of either parameter form, CYCLE/OFF,
// and the cycle state that holes at the same depth share.
#include "statements/Cycles.h"

#include <algorithm>
#include <string_view>

#include "inc/RecordLayouts.h"

namespace zeftran {

namespace {

// One row of the cycle table. The two flags say which optional clauses the word takes: INCR for
// `increment`, ORIENT for `orientation`.
struct CycleWord {
    std::string_view word;  // empty: the type writes nothing
    bool increment = false;
    bool orientation = false;
};

// Indexed by cycle type; the short form knows types 0 to 14, the long form
// also 15 and 16.
constexpr CycleWord kCycleWords[] = {
    {"CYCLE/DRILL", false, false},  {"CYCLE/DEEP", true, false},    {"CYCLE/TAP", false, false},
    {"CYCLE/REAM", false, false},   {"CYCLE/BORE", false, true},    {"CYCLE/BKBORE", false, true},
    {"CYCLE/LTAP", false, false},   {},                             {},
    {},                             {"CYCLE/CUSTM1", true, true},   {"CYCLE/CUSTM2", true, true},
    {"CYCLE/CUSTM3", true, true},   {"CYCLE/RIGID", false, false},  {"CYCLE/LRIGID", false, false},
    {"CYCLE/FACE", false, false},   {"CYCLE/BRKCHP", true, false},
};
// Both bounds guard the index into `kCycleWords`, so neither may exceed its 17 rows; a row added
// at the end needs `kLongTypes` raised with it.
constexpr unsigned kShortTypes = 15;
constexpr unsigned kLongTypes = 17;

void appendNumber(RunContext& ctx, std::string_view clause, double v) {
    TextBuffer& s = ctx.out.pending();
    s += clause;
    appendFixed(s, v, ctx.options.decimalPrecision);
}

// Builds the whole statement in the pending buffer. Both early returns come before the first
// append, so a type out of range or without a word leaves no half-written text behind. The
// corrected unit and feed codes are stored in `ctx.modal`, not just used here, so later statements
// see them too.
void writeCycle(RunContext& ctx, double fedto, const CycleParameters& p, bool longForm) {
    const unsigned types = longForm ? kLongTypes : kShortTypes;
    if (p.cycleType >= types) return;
    const CycleWord& w = kCycleWords[p.cycleType];
    if (w.word.empty()) return;

    // Values outside the two known codes fall back to inch and per minute.
    if (ctx.modal.units > 1) ctx.modal.units = 0;
    if (ctx.modal.feedRateMode > 1) ctx.modal.feedRateMode = 0;

    TextBuffer& s = ctx.out.pending();
    s += w.word;
    appendNumber(ctx, ",FEDTO,", fedto);
    s += ',';
    // The unit and mode join into one word: units 1 with mode 0 gives "MMPM", units 0 with mode 1
    // gives "IPR".
    s += ctx.modal.units == 1 ? "MM" : "I";
    s += 'P';
    s += ctx.modal.feedRateMode == 1 ? "R" : "M";
    appendNumber(ctx, ",", p.feedRate);
    appendNumber(ctx, ",DWELL,", p.dwell);
    if (w.increment) appendNumber(ctx, ",INCR,", p.increment);
    appendNumber(ctx, ",RAPTO,", p.rapidLevel);
    appendNumber(ctx, ",RTRCTO,", p.retractLevel);
    // Mode 0 gives 98 and every other value 99; the short form has no such field and omits the
    // clause.
    if (longForm) s += p.retractMode == 0 ? ",PULBAC,98" : ",PULBAC,99";
    if (w.orientation) appendNumber(ctx, ",ORIENT,", p.orientation);
    ctx.out.writeStatement();
}

// Zero-fills first, so a payload shorter than the array leaves zeros and not the tail of an
// earlier record; bytes beyond N are dropped.
template <size_t N>
void store(std::array<uint8_t, N>& to, ByteView p) {
    to.fill(0);
    std::copy_n(p.data(), std::min(N, p.size()), to.begin());
}

}  // namespace

// The long form begins with the fields of the short one.
CycleParameters CycleParameters::readShort(ByteView p) {
    constexpr const RecordLayout& L = layout::kCycleShort;
    CycleParameters c;
    c.cycleType = p.u16(L.u16("cycleType"));
    c.dwell = p.f32(L.f32("dwell"));
    c.feedRate = p.f32(L.f32("feedRate"));
    c.increment = p.f32(L.f32("increment"));
    c.orientation = p.f32(L.f32("orientation"));
    c.retractLevel = p.f32(L.f32("retract"));
    c.rapidLevel = p.f32(L.f32("rapidApproach"));
    return c;
}

CycleParameters CycleParameters::readLong(ByteView p) {
    CycleParameters c = readShort(p);
    c.retractMode = p.u16(layout::kCycleLong.u16("retractMode"));
    return c;
}

void writeCycleShort(RunContext& ctx, double fedto, const CycleParameters& parameters) {
    writeCycle(ctx, fedto, parameters, false);
}

void writeCycleLong(RunContext& ctx, double fedto, const CycleParameters& parameters) {
    writeCycle(ctx, fedto, parameters, true);
}

// Records 81 and 83 write nothing themselves: they keep the raw bytes and note which form came
// last, and `writeCyclePart` decodes them at the next hole. Setting `kNoCycle` makes that hole
// write a new cycle statement even at an unchanged depth, without a CYCLE/OFF before it.
void translateCycleRecord(RunContext& ctx, int type, ByteView payload) {
    TranslationState& st = ctx.state;
    switch (type) {
    case 80:
        // Only an open cycle is closed, so a second record 80 in a row writes nothing.
        if (st.activeCycleFedto != kNoCycle) {
            ctx.out.emitFixed("CYCLE/OFF");
            st.activeCycleFedto = kNoCycle;
        }
        break;
    case 81:
        store(st.drillParameters, payload);
        ctx.modal.cycleParameterForm = 0;
        st.activeCycleFedto = kNoCycle;
        break;
    case 83:
        store(st.drillParametersLong, payload);
        ctx.modal.cycleParameterForm = 1;
        st.activeCycleFedto = kNoCycle;
        break;
    default:
        break;
    }
}

// Holes at the same depth share one cycle statement. With depths -10, -10, -15 the first hole
// writes the cycle, the second nothing, and the third CYCLE/OFF and a new cycle.
void writeCyclePart(RunContext& ctx, ByteView payload) {
    TranslationState& st = ctx.state;
    // Records 82 and 182 have different layouts; the shared offset is what lets one read serve
    // both.
    static_assert(layout::kCyclePoint.f32("fedto") == layout::kCyclePointAxis.f32("fedto"));
    const float fedto = payload.f32(layout::kCyclePoint.f32("fedto"));
    if (fedto == st.activeCycleFedto) return;
    if (st.activeCycleFedto != kNoCycle) ctx.out.emitFixed("CYCLE/OFF");
    st.activeCycleFedto = fedto;
    if (ctx.modal.cycleParameterForm == 1) {
        const auto& b = st.drillParametersLong;
        writeCycleLong(ctx, fedto, CycleParameters::readLong({b.data(), b.size()}));
    } else {
        const auto& b = st.drillParameters;
        writeCycleShort(ctx, fedto, CycleParameters::readShort({b.data(), b.size()}));
    }
}

}  // namespace zeftran
