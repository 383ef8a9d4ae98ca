// The milling stock as a tri-dexel: three grids of rays parallel to X, Y and
// Z through the centres of cubic cells of the resolution, each ray holding
// the sorted intervals where it runs through material.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/Ray.h"
#include "sim/Sweep.h"

namespace zeftran::sim {

// Removes [lo, hi] from a ray; returns the length removed.
double subtract(Ray& ray, float lo, float hi);
// Whether any material lies inside (lo, hi), by more than `margin` at each end.
bool overlaps(const Ray& ray, double lo, double hi, double margin);

// One job of a batch: the primitives that cut (their material is removed)
// and the primitives that must not touch material (shank, holder); boxes of
// each.
struct SweepJob {
    std::vector<Primitive> cut, probe;  // probe: tag 0 shank, 1 holder
    Box cutBox, probeBox;
    uint32_t line = 0;  // the statement's line, kept per ray where it cut
};
struct SweepResult {
    double removedVolume = 0.0;  // from the Z grid
    bool removed = false;        // material removed on any grid
    bool touchedShank = false;   // a probe primitive met material
    bool touchedHolder = false;
};

// The most rays a stock may hold, and the error text of a stock that
// would need more (a resolution too fine for the stock).
constexpr double kMaxRays = 2147483648.0;
std::string tooManyRays(double rays, double resolution);

class TriDexel {
public:
    // A grid over `box` (its sizes rounded up to whole cells), empty;
    // throws std::length_error (tooManyRays) beyond kMaxRays.
    TriDexel(const Box& box, double resolution);

    // Fills the box, or the inside of the closed surface that `inside`
    // describes: called per ray with the grid axis and the ray's origin, it
    // returns the sorted intervals (world coordinates along the axis).
    void fillBox(const Box& box);
    void fill(const std::function<std::vector<Span>(int g, Vec3 origin)>& inside);

    // Applies the jobs in order, rays in parallel; the results are the same
    // whatever the number of threads.
    void apply(const std::vector<SweepJob>& jobs, std::vector<SweepResult>& results);
    // Whether a solid within `box` may meet material on any grid: false only
    // where apply() would find every ray of the box out of reach (a job whose
    // boxes lie inside it needs no primitives). Never false where material is.
    bool mayReach(const Box& box) const;

    double resolution() const { return res_; }
    const double* origin() const { return origin_; }
    const int* cells() const { return n_; }
    // Rays of grid g: n1 x n2 along the axes (g+1)%3 and (g+2)%3.
    int n1(int g) const { return n_[(g + 1) % 3]; }
    int n2(int g) const { return n_[(g + 2) % 3]; }
    const Ray& ray(int g, int i, int j) const { return rays_[g][static_cast<size_t>(i) * n2(g) + j]; }
    Ray& ray(int g, int i, int j) { return rays_[g][static_cast<size_t>(i) * n2(g) + j]; }
    // The ray's origin in world coordinates (0 along its own axis).
    Vec3 rayOrigin(int g, int i, int j) const;
    // Material volume as the Z grid holds it.
    double volume() const;
    // Keeps, per ray, the line of the job that cut it deepest (the Z grid:
    // lowest) or last (X and Y grids), from the next apply() on.
    void trackLines();
    // 0 when no job cut the ray (or lines are not tracked).
    uint32_t cutLine(int g, int i, int j) const {
        return lines_[g].empty() ? 0 : lines_[g][static_cast<size_t>(i) * n2(g) + j];
    }
    // Bytes held by the rays.
    size_t memoryBytes() const;

private:
    double res_;
    double origin_[3];
    int n_[3];
    std::vector<Ray> rays_[3];
    std::vector<uint32_t> lines_[3];
    // Per tile of rays, the extent of its material along the rays (never
    // smaller than the material's), and which of 64 equal stretches of the
    // grid's length hold some of it (bit b: stretch b).
    struct TileBounds {
        float lo, hi;
        uint64_t stretches = 0;
    };
    int stretchOf(int g, double along) const;
    uint64_t stretches(int g, double lo, double hi) const;
    std::vector<TileBounds> tiles_[3];
    int tileCols(int g) const;
    TileBounds tileBounds(int g, int chunk, int tj) const;
    void resetTiles();
    // Blocks of tiles with the hull of their bounds, to reject a large box
    // without visiting its tiles; and per chunk and block column whether a
    // tile changed in the last apply().
    std::vector<TileBounds> blocks_[3];
    std::vector<unsigned char> dirty_[3];
    int blockCols(int g) const;
    void resetBlock(int g, int blockRow, int blockCol);
    void rowRange(const Box& b, int axis, int count, int& lo, int& hi) const;
    std::vector<float> lowest_;  // Z grid: the lowest cut so far
};

}  // namespace zeftran::sim
