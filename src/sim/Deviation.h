// How far a point lies from a design part's surface: the true signed
// distance (the nearest point on the part's triangles, found through a
// bounding-volume tree), the colour scale it is shown in, and its summary
// over a machined surface.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "sim/Mesh.h"

namespace zeftran::sim {

class PartDistance {
public:
    // `binSize`: the bins of the rays that tell inside from outside (a few
    // resolutions). The part must outlive this object.
    PartDistance(const TriangleMesh& part, double binSize);
    // The distance from `p` to the nearest point of the part's surface,
    // negative inside the part (a gouge), positive outside it (stock left
    // over). Inside is what at least two of the three axis rays through `p`
    // find inside by the parity of their crossings. NaN for a point that is
    // not finite.
    double operator()(Vec3 p) const;
    // The unsigned distance, or `bound` when the surface lies farther than
    // it (a known upper bound speeds the search).
    double distance(Vec3 p, double bound = std::numeric_limits<double>::infinity()) const;
    const MeshRays& rays() const { return rays_; }

private:
    struct Node {
        double lo[3], hi[3];
        uint32_t first, count;  // a leaf: triangles order_[first, first + count); else children first, first + 1
    };
    void build(uint32_t index, uint32_t begin, uint32_t end, std::vector<Vec3>& centres);

    const TriangleMesh& mesh_;
    MeshRays rays_;
    std::vector<Node> nodes_;
    std::vector<uint32_t> order_;
};

// The signed distances of many points, in parallel (the same values
// whatever the number of threads).
void signedDistances(const PartDistance& d, const std::vector<Vec3>& points, std::vector<float>& out);
// The same for points given as x, y, z floats.
void signedDistances(const PartDistance& d, const std::vector<float>& xyz, std::vector<float>& out);

// The colour of a deviation, as the viewer and the picture show it: green
// within ±tolerance; beyond it from light to deep red for a gouge and from
// light to deep blue for stock left over, deepest at five tolerances; grey
// where none is known (NaN or infinite). Components in [0, 1].
struct Rgb {
    float r, g, b;
};
Rgb deviationColour(double value, double tolerance);

// The deviation over a surface: its points, their area, the shares of the
// area within the tolerance, gouged and left over, and the largest of each.
struct DeviationSummary {
    size_t points = 0;
    double area = 0.0;
    double withinShare = 0.0, gougeShare = 0.0, leftoverShare = 0.0;
    double largestGouge = 0.0, largestLeftover = 0.0;  // depths, 0 when none
    Vec3 gougeAt, leftoverAt;
};

// Sums the deviation over a surface, vertex by vertex, each standing for its
// area (a third of that of its triangles); points x, y, z.
class DeviationTally {
public:
    explicit DeviationTally(double tolerance) : tolerance_(tolerance) {}
    void add(const std::vector<float>& positions, const std::vector<float>& areas, const std::vector<float>& values);
    DeviationSummary summary() const;

private:
    double tolerance_;
    DeviationSummary s_;
    double within_ = 0.0, gouge_ = 0.0, left_ = 0.0;
};

}  // namespace zeftran::sim
