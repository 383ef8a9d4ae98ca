// View records and frame transforms.
#include "motion/Frame.h"

#include <cmath>
#include <string>

#include "apt/NumberFormat.h"
#include "inc/RecordLayouts.h"

namespace zeftran {

namespace {

// ONXY and FROMXY use this decimal factor, not the exact 180/π.
constexpr double kDegreesPerRadian = 57.29577951;

// Named views with this number or a higher one write nothing and leave the stored frame as it was.
constexpr uint16_t kFirstSkippedView = 32767;
// Record 208 holds a name and number before a whole record 206.
constexpr TextField kViewName = layout::kNamedView.text("name");
constexpr uint16_t kNamedMatrix = layout::kNamedView.f64("xi");
// Both records keep the twelve doubles in one unbroken run, the last one 88 bytes after the first.
// readMatrix depends on this and needs only the starting offset.
static_assert(layout::kView.f64("xi") == 0 && layout::kView.f64("oz") == 88 &&
              layout::kNamedView.f64("oz") == kNamedMatrix + 88);

void appendRow(std::string& s, const std::array<double, 3>& row, int precision) {
    appendFixed(s, row[0], precision);
    s += ',';
    appendFixed(s, row[1], precision);
    s += ',';
    appendFixed(s, row[2], precision);
}

}  // namespace

Vec3f toFrame(const Vec3f& value, const McsMatrix& matrix, bool isVector) {
    const auto& m = matrix.m;
    double d0 = value.x, d1 = value.y, d2 = value.z;
    // Only points depend on the origin. With identity axes and the origin (10,0,0), the point
    // (12,0,0) becomes (2,0,0), while as a vector it stays (12,0,0).
    if (!isVector) {
        d0 -= m[3][0];
        d1 -= m[3][1];
        d2 -= m[3][2];
    }
    Vec3f q;
    q.x = static_cast<float>(m[0][0] * d0 + m[0][1] * d1 + m[0][2] * d2);
    q.y = static_cast<float>(m[1][0] * d0 + m[1][1] * d1 + m[1][2] * d2);
    q.z = static_cast<float>(m[2][0] * d0 + m[2][1] * d1 + m[2][2] * d2);
    return q;
}

Vec3f fromFrame(const Vec3f& value, const McsMatrix& matrix, bool isVector) {
    const auto& m = matrix.m;
    const double x = value.x, y = value.y, z = value.z;
    double q[3];
    for (int c = 0; c < 3; ++c) {
        // Sums down the columns, which is multiplying by the transposed axes. This undoes toFrame
        // as long as the rows are orthogonal unit vectors.
        q[c] = x * m[0][c] + y * m[1][c] + z * m[2][c];
        if (!isVector) q[c] += m[3][c];
    }
    return {static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2])};
}

McsMatrix invertFrame(const McsMatrix& matrix) {
    const auto& m = matrix.m;
    McsMatrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = m[j][i];
    // With identity axes and the origin (10,0,5) the new origin is (-10,-0,-5). Row i of the given
    // axes goes with component i, so m is read here and not the transposed copy.
    for (int i = 0; i < 3; ++i)
        r.m[3][i] = (m[i][0] * m[3][0] + m[i][1] * m[3][1] + m[i][2] * m[3][2]) * -1.0;
    return r;
}

Vec3f surfaceVectorToFrame(const Vec3f& vector, const McsMatrix& stored, bool worldCoordinates) {
    if (worldCoordinates) return fromFrame(vector, stored, true);
    // fromFrame multiplies by the transposed axes, so passing it the inverse applies the rows of
    // the view as read.
    return fromFrame(vector, invertFrame(stored), true);
}

void applyView(RunContext& ctx, const McsMatrix& matrix, bool skip, bool withViewInfo,
               int viewNumber, std::string_view viewName) {
    if (skip) return;
    const TranslatorOptions& o = ctx.options;
    const int vp = o.vectorPrecision;

    if (o.cviewInfo && withViewInfo) {
        std::string& s = ctx.line();
        s += "PPRINT/CView ";
        appendInt(s, viewNumber);
        s += ", ";
        s += viewName;
        ctx.emitOrDefer(s);

        const auto& z = matrix.m[2];
        // Both angles come from the third row, the z axis of the view. For (0,1,0) they are 90 and
        // 0; for (0,0,1) the first is atan2(0,0), which is 0, and the second is 90.
        const double onxy = std::atan2(z[1], z[0]) * kDegreesPerRadian;
        const double fromxy = std::atan2(z[2], std::sqrt(z[0] * z[0] + z[1] * z[1])) * kDegreesPerRadian;
        std::string& p = ctx.line();
        p += "PPRINT/ONXY=";
        appendFixed(p, onxy, vp);
        p += ", FROMXY=";
        appendFixed(p, fromxy, vp);
        ctx.emitOrDefer(p);

        std::string& d = ctx.line();
        d += "DEFCV/ONXY,";
        appendFixed(d, onxy, vp);
        d += ",FROMXY,";
        appendFixed(d, fromxy, vp);
        ctx.emitOrDefer(d);
    }

    McsMatrix m = matrix;
    // Under world coordinates the stored frame is always the inverse; outputMatrix only decides
    // which one is printed. Without it the inversion comes before the printing, with it the view
    // is printed as read and inverted afterwards, so exactly one inversion takes place.
    if (o.worldCoordinates && !o.outputMatrix) m = invertFrame(m);

    ctx.emitOrDefer("MCS/$");
    for (int row = 0; row < 3; ++row) {
        std::string& s = ctx.line();
        appendRow(s, m.m[row], vp);
        s += ",$";
        ctx.emitOrDefer(s);
    }
    std::string& s = ctx.line();
    // The origin is a position and takes the coordinate precision, unlike the three axis rows.
    appendRow(s, m.m[3], o.decimalPrecision);
    ctx.emitOrDefer(s);

    if (o.worldCoordinates && o.outputMatrix) m = invertFrame(m);
    ctx.modal.mcsMatrix = m;
}

McsMatrix readMatrix(ByteView payload, size_t offset) {
    McsMatrix m;
    // i = 7 reads the double at offset + 56 into row 2, column 1.
    for (size_t i = 0; i < 12; ++i) m.m[i / 3][i % 3] = payload.f64(offset + 8 * i);
    return m;
}

void translateViewRecord(RunContext& ctx, int type, ByteView payload) {
    if (type == 206) {
        // This record has neither name nor number, so the view information is switched off and the
        // last two arguments go unused.
        applyView(ctx, readMatrix(payload, layout::kView.f64("xi")), false, false, 0, {});
        return;
    }
    // The name ends at its first zero byte; a name filling the whole field
    // is printed with all its bytes and nothing beyond.
    const std::string_view name = payload.text(kViewName.offset, kViewName.length);
    const uint16_t number = payload.u16(layout::kNamedView.u16("number"));
    applyView(ctx, readMatrix(payload, kNamedMatrix), number >= kFirstSkippedView, true, number, name);
}

}  // namespace zeftran
