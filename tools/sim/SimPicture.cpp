// Four shaded views of the machined stock, read straight from the rays: the
// first material each ray of a grid meets is the surface seen along it; the
// isometric view splats the Z grid's top surface with a depth buffer. With a
// part, the surface in the colours of its deviation, with their legend.
#include "SimPicture.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QBuffer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace zeftran::sim {

namespace {

constexpr int kView = 560, kMargin = 24;
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// A depth image of n1 x n2 samples: the height seen (towards the viewer).
struct DepthImage {
    int w = 0, h = 0;
    std::vector<double> d;
    std::vector<QColor> colour;  // per sample, when coloured by deviation
    double at(int x, int y) const { return d[static_cast<size_t>(y) * w + x]; }
};

QColor toQColor(Rgb c) { return QColor::fromRgbF(c.r, c.g, c.b); }

// The colours of the deviation at `points` (NaN points stay grey).
std::vector<QColor> deviationColours(const PartDistance& distance, const std::vector<Vec3>& points, double tolerance) {
    std::vector<float> values;
    signedDistances(distance, points, values);
    std::vector<QColor> out(values.size());
    for (size_t k = 0; k < values.size(); ++k) out[k] = toQColor(deviationColour(values[k], tolerance));
    return out;
}

QColor shade(double nx, double ny, double nz, QColor base) {
    double l = std::sqrt(nx * nx + ny * ny + nz * nz);
    double lx = -0.45, ly = 0.55, lz = 0.7;
    double ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    double k = std::max(0.0, (nx * lx + ny * ly + nz * lz) / (l * ll));
    double f = 0.25 + 0.75 * k;
    return QColor(std::clamp(static_cast<int>(base.red() * f), 0, 255), std::clamp(static_cast<int>(base.green() * f), 0, 255),
                  std::clamp(static_cast<int>(base.blue() * f), 0, 255));
}

QImage shaded(const DepthImage& img, double cell) {
    QImage out(img.w, img.h, QImage::Format_RGB32);
    out.fill(Qt::white);
    const QColor base(150, 170, 200);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            double c = img.at(x, y);
            if (std::isnan(c)) continue;
            auto get = [&](int xx, int yy) {
                xx = std::clamp(xx, 0, img.w - 1);
                yy = std::clamp(yy, 0, img.h - 1);
                double v = img.at(xx, yy);
                return std::isnan(v) ? c : v;
            };
            double dx = (get(x + 1, y) - get(x - 1, y)) / (2 * cell), dy = (get(x, y + 1) - get(x, y - 1)) / (2 * cell);
            const QColor& b = img.colour.empty() ? base : img.colour[static_cast<size_t>(y) * img.w + x];
            // Image rows run downwards; the view's up is -y.
            out.setPixelColor(x, img.h - 1 - y, shade(-dx, -dy, 1.0, b));
        }
    return out;
}

// The view along grid g: samples over its two cross axes (u across, v up),
// the visible surface the last (from_high) or first material along the ray.
// With a part, each sample is coloured by the deviation of its surface point.
DepthImage gridView(const TriDexel& d, int g, bool fromHigh, bool swap, const PartDistance* distance,
                    double tolerance) {
    DepthImage img;
    int n1 = d.n1(g), n2 = d.n2(g);
    img.w = swap ? n2 : n1;
    img.h = swap ? n1 : n2;
    img.d.assign(static_cast<size_t>(img.w) * img.h, kNone);
    std::vector<Vec3> points;
    if (distance) points.assign(img.d.size(), Vec3{kNone, kNone, kNone});
    for (int i = 0; i < n1; ++i)
        for (int j = 0; j < n2; ++j) {
            const Ray& r = d.ray(g, i, j);
            if (r.empty()) continue;
            double v = fromHigh ? r.back().hi : -r.front().lo;
            int x = swap ? j : i, y = swap ? i : j;
            img.d[static_cast<size_t>(y) * img.w + x] = v;
            if (distance) {
                Vec3 p = d.rayOrigin(g, i, j);
                const double along = d.origin()[g] + (fromHigh ? r.back().hi : r.front().lo);
                (g == 0 ? p.x : g == 1 ? p.y : p.z) = along;
                points[static_cast<size_t>(y) * img.w + x] = p;
            }
        }
    if (distance) img.colour = deviationColours(*distance, points, tolerance);
    return img;
}

// The colour scale of the deviation: a bar from five tolerances of gouge to
// five of stock left over, the tolerance band in the middle, with its values.
void drawLegend(QPainter& p, const QRect& area, double tolerance) {
    const int steps = 200;
    const QRect bar(area.x(), area.y() + 18, area.width(), 14);
    p.setPen(Qt::NoPen);
    for (int k = 0; k < steps; ++k) {
        const double v = -5.0 * tolerance + 10.0 * tolerance * (k + 0.5) / steps;
        const int x0 = bar.x() + bar.width() * k / steps, x1 = bar.x() + bar.width() * (k + 1) / steps;
        p.fillRect(QRect(x0, bar.y(), x1 - x0, bar.height()), toQColor(deviationColour(v, tolerance)));
    }
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(bar);
    p.drawText(QRect(area.x(), area.y(), area.width(), 16), Qt::AlignHCenter,
               "Deviation from the part (below 0: a gouge)");
    for (double t : {-5.0, -1.0, 1.0, 5.0}) {
        const int x = bar.x() + static_cast<int>(bar.width() * (t + 5.0) / 10.0);
        p.drawLine(x, bar.bottom(), x, bar.bottom() + 4);
        const QString label = (t > 0 ? "+" : "") + QString::number(t * tolerance, 'g', 3) + (std::fabs(t) == 5.0 ? (t < 0 ? " or deeper" : " or more") : "");
        // The labels at the ends run inwards from them, inside the picture.
        const QRect box = t == -5.0 ? QRect(x, bar.bottom() + 5, 160, 16)
                          : t == 5.0 ? QRect(x - 160, bar.bottom() + 5, 160, 16)
                                     : QRect(x - 80, bar.bottom() + 5, 160, 16);
        p.drawText(box, t == -5.0 ? Qt::AlignLeft : t == 5.0 ? Qt::AlignRight : Qt::AlignHCenter, label);
    }
}

void drawView(QPainter& p, const QRect& cell, const QImage& img, const QString& title) {
    p.setPen(Qt::black);
    p.drawText(cell.adjusted(0, 0, 0, 0), Qt::AlignTop | Qt::AlignHCenter, title);
    QRect area = cell.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    QImage scaled = img.scaled(area.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPoint at(area.x() + (area.width() - scaled.width()) / 2, area.y() + (area.height() - scaled.height()) / 2);
    p.drawImage(at, scaled);
}

}  // namespace

bool writeSimPicture(const Simulator& sim, const std::string& path, files::InPlace inPlace, std::string& error) {
    QImage page(2 * kView, 2 * kView, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    const SimResult& r = sim.result();
    const PartDistance* distance = sim.partDistance();
    const double tolerance = sim.tolerance();
    std::vector<QRect> cells = {QRect(0, 0, kView, kView), QRect(kView, 0, kView, kView),
                                QRect(0, kView, kView, kView), QRect(kView, kView, kView, kView)};
    if (const TriDexel* d = sim.mill()) {
        const double res = d->resolution();
        const double* o = d->origin();
        const int* n = d->cells();
        // Top: Z rays over X (across) and Y (up). Front: Y rays seen from -Y,
        // over X and Z (grid 1 runs over Z then X). Side: X rays from +X over
        // Y and Z.
        DepthImage top = gridView(*d, 2, true, false, distance, tolerance);
        DepthImage front = gridView(*d, 1, false, true, distance, tolerance);
        DepthImage side = gridView(*d, 0, true, false, distance, tolerance);
        QImage views[3] = {shaded(top, res), shaded(front, res), shaded(side, res)};
        // Isometric: each Z ray's top as a small square, back to front.
        QImage iso(kView, kView, QImage::Format_RGB32);
        iso.fill(Qt::white);
        {
            double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
            double sx = n[0] * res, sy = n[1] * res, sz = n[2] * res;
            double w = (sx + sy) * c, h = (sx + sy) * s + sz;
            double scale = (kView - 2.0 * kMargin) / std::max(w, h);
            std::vector<float> zbuf(static_cast<size_t>(kView) * kView, -std::numeric_limits<float>::infinity());
            int dot = std::max(1, static_cast<int>(std::ceil(res * scale * 1.2)));
            double zlo = std::numeric_limits<double>::infinity(), zhi = -zlo;
            for (int i = 0; i < n[0]; ++i)
                for (int j = 0; j < n[1]; ++j)
                    if (!d->ray(2, i, j).empty()) {
                        zlo = std::min<double>(zlo, d->ray(2, i, j).back().hi);
                        zhi = std::max<double>(zhi, d->ray(2, i, j).back().hi);
                    }
            // With a part, the top of each Z ray in the colour of its deviation.
            std::vector<QColor> tops;
            if (distance) {
                std::vector<Vec3> points(static_cast<size_t>(n[0]) * n[1], Vec3{kNone, kNone, kNone});
                for (int i = 0; i < n[0]; ++i)
                    for (int j = 0; j < n[1]; ++j)
                        if (!d->ray(2, i, j).empty()) {
                            Vec3 q = d->rayOrigin(2, i, j);
                            q.z = o[2] + d->ray(2, i, j).back().hi;
                            points[static_cast<size_t>(i) * n[1] + j] = q;
                        }
                tops = deviationColours(*distance, points, tolerance);
            }
            for (int i = 0; i < n[0]; ++i)
                for (int j = 0; j < n[1]; ++j) {
                    const Ray& ray = d->ray(2, i, j);
                    if (ray.empty()) continue;
                    double x = (i + 0.5) * res, y = (j + 0.5) * res, z = ray.back().hi;
                    auto height = [&](int ii, int jj) {
                        ii = std::clamp(ii, 0, n[0] - 1);
                        jj = std::clamp(jj, 0, n[1] - 1);
                        const Ray& q = d->ray(2, ii, jj);
                        return q.empty() ? z : static_cast<double>(q.back().hi);
                    };
                    double dx = (height(i + 1, j) - height(i - 1, j)) / (2 * res);
                    double dy = (height(i, j + 1) - height(i, j - 1)) / (2 * res);
                    // Lower surfaces in a deeper blue, so that depth reads.
                    double f = std::clamp((z - zlo) / std::max(zhi - zlo, 1e-9), 0.0, 1.0);
                    QColor col = shade(-dx, -dy, 1.0,
                                       tops.empty() ? QColor(static_cast<int>(90 + 80 * f), static_cast<int>(120 + 60 * f), 210)
                                                    : tops[static_cast<size_t>(i) * n[1] + j]);
                    double px = kMargin + ((x - y) * c + sy * c) * scale;
                    double py = kView - kMargin - ((x + y) * s + z) * scale;
                    float depth = static_cast<float>(-(x + y));  // nearer the viewer at -X, -Y
                    // A column of material down to the stock's bottom, so that
                    // what stands in front hides what lies behind.
                    int tall = dot + static_cast<int>(std::ceil((z - ray.front().lo) * scale));
                    const QColor wall(105, 112, 128);
                    for (int yy = 0; yy < tall; ++yy)
                        for (int xx = 0; xx < dot; ++xx) {
                            int X = static_cast<int>(px) + xx, Y = static_cast<int>(py) + yy;
                            if (X < 0 || Y < 0 || X >= kView || Y >= kView) continue;
                            float& zb = zbuf[static_cast<size_t>(Y) * kView + X];
                            if (depth >= zb) {
                                zb = depth;
                                iso.setPixelColor(X, Y, yy < dot ? col : wall);
                            }
                        }
                }
        }
        drawView(p, cells[0], views[0], "Top");
        drawView(p, cells[1], views[1], "Front");
        drawView(p, cells[2], views[2], "Side");
        p.drawImage(cells[3].topLeft(), iso);
        p.drawText(cells[3], Qt::AlignTop | Qt::AlignHCenter, "Isometric");
        if (distance) drawLegend(p, QRect(cells[3].x() + 40, cells[3].bottom() - 60, cells[3].width() - 80, 50), tolerance);
        // Findings: red rings in the three flat views.
        auto mark = [&](int view, double u, double v, double su, double sv, double u0, double v0) {
            QRect area = cells[view].adjusted(kMargin, kMargin, -kMargin, -kMargin);
            double k = std::min(area.width() / su, area.height() / sv);
            double ox = area.x() + (area.width() - su * k) / 2, oy = area.y() + (area.height() - sv * k) / 2;
            QPointF c(ox + (u - u0) * k, oy + sv * k - (v - v0) * k);
            p.drawEllipse(c, 6, 6);
        };
        p.setPen(QPen(QColor(220, 30, 30), 2));
        p.setBrush(Qt::NoBrush);
        double sx = n[0] * res, sy = n[1] * res, sz = n[2] * res;
        for (const SimFinding& f : r.findings) {
            mark(0, f.where.x, f.where.y, sx, sy, o[0], o[1]);
            mark(1, f.where.x, f.where.z, sx, sz, o[0], o[2]);
            mark(2, f.where.y, f.where.z, sy, sz, o[1], o[2]);
        }
    } else if (const LatheStock* l = sim.lathe()) {
        // The profile in the Z-X half-plane, mirrored about the axis.
        const double res = l->resolution();
        int w = l->cells(), h = std::max(2, static_cast<int>(std::ceil(2 * l->radius() / res)));
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::white);
        // With a part, a band along the profile's surface in the colour of
        // its deviation: the deviation at each column's radial ends, and at
        // the faces between columns; the material within in the stock's colour.
        std::vector<QColor> ends;
        std::vector<size_t> first(static_cast<size_t>(w) + 1, 0);
        const int band = std::max(2, static_cast<int>(std::ceil(4.0 * std::max(w, h) / (2 * kView))));
        auto material = [&](int k, double rr) {
            if (k < 0 || k >= w) return false;
            for (const Interval& iv : l->column(k))
                if (rr >= iv.lo && rr <= iv.hi) return true;
            return false;
        };
        if (distance) {
            std::vector<Vec3> points;
            for (int k = 0; k < w; ++k) {
                first[static_cast<size_t>(k)] = points.size();
                const double z = l->z0() + (k + 0.5) * res;
                for (const Interval& iv : l->column(k)) {
                    points.push_back({iv.lo, 0.0, z});
                    points.push_back({iv.hi, 0.0, z});
                }
            }
            first[static_cast<size_t>(w)] = points.size();
            ends = deviationColours(*distance, points, tolerance);
        }
        for (int k = 0; k < w; ++k) {
            size_t e = first[static_cast<size_t>(k)];
            for (const Interval& iv : l->column(k)) {
                for (int y = 0; y < h; ++y) {
                    double rr = std::fabs((y + 0.5) * res - l->radius());
                    if (!(rr >= iv.lo && rr <= iv.hi)) continue;
                    QColor c(150 + static_cast<int>(60 * rr / l->radius()), 170, 200);
                    if (distance) {
                        if (iv.hi - rr <= band * res) c = ends[e + 1];
                        else if (iv.lo > 0.0f && rr - iv.lo <= band * res) c = ends[e];
                        for (int d = 1; d <= band; ++d) {
                            const int side = !material(k + d, rr) ? 1 : !material(k - d, rr) ? -1 : 0;
                            if (!side) continue;
                            const double face = l->z0() + (side > 0 ? k + d : k - d + 1) * res;
                            c = toQColor(deviationColour((*distance)(Vec3{rr, 0.0, face}), tolerance));
                            break;
                        }
                    }
                    img.setPixelColor(k, y, c);
                }
                e += 2;
            }
        }
        drawView(p, QRect(0, 0, 2 * kView, 2 * kView), img, "Lathe: Z across, X up");
        if (distance) drawLegend(p, QRect(kView / 2, 2 * kView - 64, kView, 50), tolerance);
    }
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !page.save(&buffer, "PNG")) {
        error = "cannot encode the PNG image of " + path;
        return false;
    }
    const files::FileError failed =
        files::writeWholeFile(path, std::string_view(png.constData(), static_cast<size_t>(png.size())), inPlace);
    if (failed) error = files::describe(failed, path);
    return !failed;
}

}  // namespace zeftran::sim
