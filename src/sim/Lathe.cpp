// The revolved stock of a lathe program and the turning sweep.
#include "sim/Lathe.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace zeftran::sim {

namespace {
// Columns a task takes as one unit. A chunk belongs to one task, so its columns are cut without
// locks.
constexpr int kChunkColumns = 64;
// Compared with a sum of squared-radius differences, without pi or the cell size. A job below it
// still adds its volume but does not count as having removed material.
constexpr double kRemovedArea = 1e-6;
}  // namespace

LatheStock::LatheStock(double z0, double z1, double radius, double resolution)
    : z0_(z0), res_(resolution), radius_(radius) {
    // The 1e-9 keeps rounding noise from adding a cell: 30.0000000001 gives 30 cells, 30.2 gives
    // 31. A bar of no length still gets one column.
    const double cells = std::max(1.0, std::ceil((z1 - z0) / res_ - 1e-9));
    // Tested before the cast, since a count below this limit fits an int.
    if (!(cells < kMaxRays)) throw std::length_error(tooManyRays(cells, resolution));
    n_ = static_cast<int>(cells);
    columns_.assign(static_cast<size_t>(n_), Ray{{0.0f, static_cast<float>(radius)}});
}

// The minimum over the nose circle at both ends and the straight lower edge between them. With
// nose 1 moving at radius 10 from z 0 to 5, z 2 gives 9 from the edge and z 5.6 gives 10 - 0.8 =
// 9.2 from the end circle.
double lowestRadius(const TurnJob& j, double z) {
    double best = std::numeric_limits<double>::infinity();
    for (int e = 0; e < 2; ++e) {
        double cz = e ? j.zb : j.za, cr = e ? j.rb : j.ra;
        double dz = z - cz;
        if (std::fabs(dz) <= j.nose) best = std::min(best, cr - std::sqrt(j.nose * j.nose - dz * dz));
    }
    double mz = j.zb - j.za, mr = j.rb - j.ra, len = std::hypot(mz, mr);
    // A plunge straight along the radius would divide by zero below; its end circles already cover
    // its width.
    if (len > 0.0 && std::fabs(mz) > 1e-12 * len) {
        // The offset of the path on the side towards the axis.
        double nz = mr / len, nr = -mz / len;
        // Flipped so that the normal points to the axis whichever way the move runs.
        if (nr > 0.0) {
            nz = -nz;
            nr = -nr;
        }
        // The share of the path at which the offset edge has this z. Outside 0 to 1 the end
        // circles alone decide.
        double t = (z - j.za - j.nose * nz) / mz;
        if (t >= 0.0 && t <= 1.0) best = std::min(best, j.ra + t * mr + j.nose * nr);
    }
    return best;
}

// Works on depth behind the tip, for the whole move at once. With towards +1, a tip going from 5
// to 0, radius 4 and a cone 2 long, z 1 is at depth 1 and gives radius 2.
double axialRadius(const TurnJob& j, double z) {
    // Along the body from the tip: the farthest tip reaches furthest, the
    // nearest bounds the body's far end; the profile widens from the tip.
    const double s = j.towards >= 0.0 ? 1.0 : -1.0;
    const double uFar = (z - std::min(s * j.za, s * j.zb) * s) * s;
    const double uNear = (z - std::max(s * j.za, s * j.zb) * s) * s;
    if (uFar < 0.0 || uNear > j.length) return -1.0;
    const double u = std::min(uFar, j.length);
    if (j.point > 0.0 && u < j.point) return j.radius * u / j.point;
    if (j.corner > 0.0 && u < j.corner) {
        // Height on the corner arc: with radius 5 and corner 1, depth 0 gives 4, depth 0.4 gives
        // 4.8 and depth 1 the full 5.
        const double c = j.corner - u;
        return j.radius - j.corner + std::sqrt(std::max(0.0, j.corner * j.corner - c * c));
    }
    return j.radius;
}

// The filled vectors are also the switch that apply() tests; a second call forgets the lines kept
// so far.
void LatheStock::trackLines() {
    outer_.assign(static_cast<size_t>(n_), 0);
    inner_.assign(static_cast<size_t>(n_), 0);
}

// Columns do not affect one another, so each chunk runs through the whole job list in order on its
// own columns.
void LatheStock::apply(const std::vector<TurnJob>& jobs, std::vector<SweepResult>& results) {
    const size_t m = jobs.size();
    results.assign(m, SweepResult{});
    const int chunks = (n_ + kChunkColumns - 1) / kChunkColumns;
    // One slot per job and chunk, added up after the loop in a fixed order, so rounding does not
    // depend on how threads were scheduled.
    std::vector<double> removed(m * static_cast<size_t>(chunks), 0.0);
    tbb::parallel_for(tbb::blocked_range<int>(0, chunks), [&](const tbb::blocked_range<int>& r) {
        for (int c = r.begin(); c < r.end(); ++c) {
            int k0 = c * kChunkColumns, k1 = std::min(n_, k0 + kChunkColumns);
            for (size_t q = 0; q < m; ++q) {
                const TurnJob& j = jobs[q];
                double zlo = std::min(j.za, j.zb) - j.nose, zhi = std::max(j.za, j.zb) + j.nose;
                if (j.axial) {
                    zlo = std::min({j.za, j.zb, j.za + j.towards * j.length, j.zb + j.towards * j.length});
                    zhi = std::max({j.za, j.zb, j.za + j.towards * j.length, j.zb + j.towards * j.length});
                }
                // Column k has its centre at z0 + (k + 0.5) * res, hence the 0.5. Rounding
                // outwards may take in a column beyond the sweep, which the radius tests below
                // reject.
                int a = std::max(k0, static_cast<int>(std::floor((zlo - z0_) / res_ - 0.5)));
                int b = std::min(k1 - 1, static_cast<int>(std::ceil((zhi - z0_) / res_ - 0.5)));
                double sum = 0.0;
                for (int k = a; k <= b; ++k) {
                    Ray& ray = columns_[static_cast<size_t>(k)];
                    if (ray.empty()) continue;
                    if (j.axial) {
                        const double r = axialRadius(j, z0_ + (k + 0.5) * res_);
                        if (!(r > ray.front().lo)) continue;
                        const float fr = static_cast<float>(r);
                        double area = 0.0;
                        // Measured before subtract() changes the ray, and with the same float
                        // bound, so that area and cut agree. The intervals are sorted, so the
                        // first one beyond the bound ends the sum.
                        for (const Interval& iv : ray) {
                            if (iv.lo >= fr) break;
                            const double to = std::min<double>(iv.hi, fr);
                            area += to * to - static_cast<double>(iv.lo) * iv.lo;
                        }
                        subtract(ray, 0.0f, fr);
                        if (!inner_.empty() && area > 0.0) inner_[static_cast<size_t>(k)] = j.line;
                        sum += area;
                        continue;
                    }
                    double lo = lowestRadius(j, z0_ + (k + 0.5) * res_);
                    // Also skips columns outside the sweep, where the radius is +inf.
                    if (!(lo < ray.back().hi)) continue;
                    // A nose reaching past the axis cuts down to radius 0, as no material has a
                    // negative radius.
                    float flo = static_cast<float>(std::max(lo, 0.0));
                    double area = 0.0;
                    for (const Interval& iv : ray) {
                        if (iv.hi <= flo) continue;
                        double from = std::max<double>(iv.lo, flo);
                        // Material from 0 to 10 cut down to 8 gives 100 - 64 = 36; pi and the cell
                        // length are multiplied in at the end.
                        area += static_cast<double>(iv.hi) * iv.hi - from * from;
                    }
                    subtract(ray, flo, std::numeric_limits<float>::max());
                    if (!outer_.empty() && area > 0.0) outer_[static_cast<size_t>(k)] = j.line;
                    sum += area;
                }
                removed[q * chunks + c] = sum;
            }
        }
    });
    for (size_t q = 0; q < m; ++q)
        for (int c = 0; c < chunks; ++c) {
            double a = removed[q * chunks + c];
            results[q].removedVolume += a * std::numbers::pi * res_;
            if (a > kRemovedArea) results[q].removed = true;
        }
}

double LatheStock::volume() const {
    double v = 0.0;
    for (const Ray& r : columns_)
        for (const Interval& iv : r) v += static_cast<double>(iv.hi) * iv.hi - static_cast<double>(iv.lo) * iv.lo;
    return v * std::numbers::pi * res_;
}

size_t LatheStock::memoryBytes() const {
    size_t b = columns_.capacity() * sizeof(Ray) + (outer_.capacity() + inner_.capacity()) * sizeof(uint32_t);
    for (const Ray& r : columns_) b += r.capacity() * sizeof(Interval);
    return b;
}

}  // namespace zeftran::sim
