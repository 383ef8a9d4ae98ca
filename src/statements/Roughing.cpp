// Lathe roughing cycle: the CYCLE/TURN or CYCLE/FACE group written from
// record 245 with the formats of the string table, and the SHAPE markers.
#include "statements/Roughing.h"

#include <algorithm>

#include "resources/StringTable.h"

namespace zeftran {

void appendFormatted(std::string& out, std::string_view format,
                     std::initializer_list<FormatArg> args) {
    // One cursor runs through the arguments, and each conversion except %% takes the next one even
    // when its letter and the argument's kind disagree. A mismatch therefore does not shift later
    // values: "%d %f" with 1.5 and 2.0 writes nothing for %d and still 2.000000 for %f.
    const FormatArg* next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // A lone % at the very end has no letter behind it and is copied as text, which also keeps
        // the read of the next character inside the format.
        if (c != '%' || i + 1 == format.size()) {
            out += c;
            continue;
        }
        // Exactly one character after the % is the conversion; widths and precisions are not
        // parsed. "%5d" would use up an argument on the 5 and then print a plain d.
        const char conv = format[++i];
        if (conv == '%') {
            out += '%';
            continue;
        }
        if (next == args.end()) continue;
        const FormatArg& a = *next++;
        if (conv == 'f' && a.kind == FormatArg::Kind::Real)
            appendFixed(out, a.real, 6);
        else if (conv == 's' && a.kind == FormatArg::Kind::Text)
            out += a.text;
        else if (conv == 'd' && a.kind == FormatArg::Kind::Integer)
            appendInt(out, a.integer);
    }
}

namespace {

void writeFormatted(RunContext& ctx, int id, std::initializer_list<FormatArg> args) {
    std::string text;
    appendFormatted(text, loadString(id), args);
    ctx.out.emitStatement(text);
}

std::string_view feedWord(const RoughingCycle& cycle) {
    if (cycle.metricFeed) return loadString(cycle.perRevolutionFeed ? 218 : 216);
    return loadString(cycle.perRevolutionFeed ? 217 : 215);
}

}  // namespace

void writeRoughingGroup(RunContext& ctx, const RoughingCycle& cycle, ByteView r) {
    constexpr const RecordLayout& L = layout::kRoughing;
    const std::string_view feed = feedWord(cycle);
    // Any operation code other than 1 opens the group with string 214. The statements come out in
    // the order of these calls.
    writeFormatted(ctx, cycle.operationCode == 1 ? 200 : 214, {});
    writeFormatted(ctx, 201, {r.f64(L.f64("depth1")), r.f64(L.f64("depth2"))});
    writeFormatted(ctx, 202, {r.f64(L.f64("rapidApproach"))});
    writeFormatted(ctx, 203, {r.f64(L.f64("retract"))});
    writeFormatted(ctx, 204, {r.f64(L.f64("clearance"))});
    writeFormatted(ctx, 205, {r.f64(L.f64("stock1")), r.f64(L.f64("stock2"))});
    writeFormatted(ctx, 206, {r.f64(L.f64("cuttingAngle"))});
    writeFormatted(ctx, 207, {r.f64(L.f64("retractAngle"))});
    writeFormatted(ctx, 208, {r.f64(L.f64("leadInAngle")), r.f64(L.f64("leadInLength"))});
    writeFormatted(ctx, 209, {r.f64(L.f64("leadOutAngle")), r.f64(L.f64("leadOutLength"))});
    writeFormatted(ctx, 210, {feed, r.f64(L.f64("feed"))});
    writeFormatted(ctx, 211, {feed, r.f64(L.f64("plungeFeed"))});
    writeFormatted(ctx, 212, {r.s32(L.s32("finishingPasses"))});
    writeFormatted(ctx, 213, {r.s32(L.s32("springPasses"))});
}

bool translateRoughingData(RunContext& ctx, int size) {
    // The size byte counts 16-bit words, so a 128-byte payload arrives as 64.
    const size_t bytes = static_cast<size_t>(size) * 2;
    if (!ctx.options.latheRoughingCycle || !ctx.state.roughingCycle) {
        // Passed over unread. A payload cut off by the end of the file is no
        // failure: the skip stops at the end, where the next type byte is missing.
        const uint64_t length = ctx.in.fileLength();
        // Taking the minimum first keeps the unsigned subtraction from wrapping if the offset lies
        // beyond the file length. With 128 bytes to skip and 50 left, the skip is 50.
        const uint64_t left = length - std::min(length, ctx.in.currentOffset());
        ctx.in.skipBytes(std::min<uint64_t>(bytes, left));
        return true;
    }
    // The size is checked only when the cycle is to be written; a skipped record may have any
    // size.
    if (bytes != kRoughingDataSize)
        return ctx.malformed(wrongSize(size, static_cast<int>(kRoughingDataSize / 2)));
    if (!ctx.readPayload(bytes)) return ctx.malformed(truncatedPayload(ctx.payload().size(), bytes));
    writeRoughingGroup(ctx, *ctx.state.roughingCycle, ctx.payload());
    return true;
}

void translateRoughingContour(RunContext& ctx, int type) {
    if (!ctx.options.latheRoughingCycle) return;
    ctx.out.emitStatement(loadString(type == 247 ? 219 : 220));
}

}  // namespace zeftran
