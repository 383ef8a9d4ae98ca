// Thread cycle: record 84 reads its start point and the path records up to
// the end marker itself and writes one THRDSQ statement from the first and
// last point.
#include "statements/Thread.h"

#include <array>
#include <cmath>
#include <string>

#include "inc/RecordLayouts.h"

namespace zeftran {

namespace {

constexpr const RecordLayout& kPoint = layout::kThreadPoint;
constexpr size_t kPointBytes = kPoint.size;

// Where a follow-on record was found, for the error report.
struct FollowOn {
    uint64_t offset = 0;
    int type = -1;
};

bool malformedAt(RunContext& ctx, const FollowOn& rec, RecordFault what) {
    ctx.recordType = rec.type;
    ctx.recordOffset = rec.offset;
    return ctx.malformed(what);
}

// Reads the 12-byte point payload of a follow-on record.
bool readPoint(RunContext& ctx, const FollowOn& rec, Vec3f& point) {
    std::array<uint8_t, kPointBytes> buf{};
    const size_t got = ctx.in.readBytes(buf.data(), buf.size());
    if (got != buf.size()) return malformedAt(ctx, rec, truncatedPayload(got, buf.size()));
    ByteView p(buf.data(), buf.size());
    point = {p.f32(kPoint.f32("x")), p.f32(kPoint.f32("y")), p.f32(kPoint.f32("z"))};
    return true;
}

// Reads the type and size byte of the next follow-on record; `size` is -1
// when it is missing.
bool readHeader(RunContext& ctx, FollowOn& rec, int& size, RecordFault::Kind missingWhat) {
    rec.offset = ctx.in.currentOffset();
    rec.type = ctx.in.readByte();
    if (rec.type < 0) return ctx.malformed({missingWhat});
    size = ctx.in.readByte();
    if (size < 0) return malformedAt(ctx, rec, kSizeByteMissing);
    return true;
}

void appendNumber(RunContext& ctx, double v) {
    appendFixed(ctx.out.pending(), v, ctx.options.decimalPrecision);
}

}  // namespace

ThreadParameters ThreadParameters::read(ByteView p) {
    constexpr const RecordLayout& L = layout::kThread;
    ThreadParameters t;
    t.flags = p.u16(L.u16("flags"));
    t.depth = p.f32(L.f32("depth"));
    t.firstIncrement = p.f32(L.f32("increment1"));
    t.secondIncrement = p.f32(L.f32("increment2"));
    t.threadsPerUnit = p.f32(L.f32("threadsPerUnit"));
    t.infeedAngle = p.f32(L.f32("infeedAngle"));
    t.repeatCount = p.u16(L.u16("repeat"));
    t.startInteger = p.u16(L.u16("start"));
    t.firstPullBack = p.f32(L.f32("pullback1"));
    t.secondPullBack = p.f32(L.f32("pullback2"));
    return t;
}

void writeThread(RunContext& ctx, const ThreadParameters& p, const Vec3f& a, const Vec3f& b) {
    const bool bit0 = (p.flags & 1) != 0;
    const bool inward = (p.flags & 2) != 0;
    TextBuffer& s = ctx.out.pending();

    s += "THRDSQ/";
    s += bit0 != inward ? "LEFT" : "RIGHT";
    s += inward ? ",IN" : ",OUT";
    s += ",START,";
    appendNumber(ctx, a.x);
    s += ',';
    appendInt(s, p.startInteger);
    s += ",LENGTH,";
    appendNumber(ctx, std::fabs(b.x - a.x));

    const float d = a.y - b.y;
    if (std::fabs(static_cast<double>(d)) > 0.0001) {
        s += ",DIAMTR,";
        appendNumber(ctx, 0.0);
        s += ',';
        appendNumber(ctx, 2.0f * p.depth);

        const float dz = std::fabs(b.x - a.x);
        const double dr = static_cast<double>(b.y) - static_cast<double>(a.y);
        double angle;
        if (static_cast<double>(dz) < 1e-8)
            angle = dr < 0.0 ? -90.0 : 90.0;
        else
            angle = std::atan(dr / static_cast<double>(dz)) * 57.29577951;
        if (inward) angle = -angle;

        s += ",TAPER,";
        appendNumber(ctx, a.x);
        s += ',';
        appendNumber(ctx, 2.0f * a.y);
        s += ',';
        appendNumber(ctx, angle);
    } else {
        s += ",DIAMTR,";
        appendNumber(ctx, 2.0f * a.y);
        s += ',';
        appendNumber(ctx, inward ? 2.0f * (a.y + p.depth) : 2.0f * (a.y - p.depth));
    }

    s += ",INCR,";
    appendNumber(ctx, p.firstIncrement);
    s += ',';
    appendNumber(ctx, p.secondIncrement);
    s += ",ATANGL,";
    appendNumber(ctx, p.infeedAngle);
    s += ",PULBAC,";
    appendNumber(ctx, p.firstPullBack);
    s += ',';
    appendNumber(ctx, p.secondPullBack);
    s += ",PITCH,";
    appendNumber(ctx, static_cast<double>(p.threadsPerUnit) > 1e-8 ? 1.0f / p.threadsPerUnit : 0.0f);
    s += ",REPEAT,";
    appendInt(s, p.repeatCount);
    ctx.out.writeStatement();
}

bool translateThread(RunContext& ctx, ByteView payload) {
    const ThreadParameters parameters = ThreadParameters::read(payload);

    // The start point: one record of 12 bytes, whatever its type.
    FollowOn rec;
    int size = 0;
    if (!readHeader(ctx, rec, size, RecordFault::Kind::ThreadStartMissing)) return false;
    if (size != 6) return malformedAt(ctx, rec, wrongSize(size, RecordFault::Expected::ThreadStart));
    Vec3f start;
    if (!readPoint(ctx, rec, start)) return false;
    Vec3f end = start;

    // The path up to the end marker 80 or 220, which is consumed with it; an
    // end marker right behind the start point is left to the record loop.
    int t = peekRecordType(ctx.in);
    while (t != 80 && t != 220) {
        if (!readHeader(ctx, rec, size, RecordFault::Kind::ThreadEndMissing))
            return false;
        t = rec.type;
        if (size == 6) {
            if (!readPoint(ctx, rec, end)) return false;
        } else if (size != 0) {
            return malformedAt(ctx, rec, wrongSize(size, RecordFault::Expected::ThreadEnd));
        }
    }

    writeThread(ctx, parameters, start, end);
    return true;
}

}  // namespace zeftran
