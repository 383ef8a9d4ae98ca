// The stock of a lathe program: a solid of revolution about Z, held as one
// ray per Z cell running outwards from the axis with the radial intervals of
// material, cut by the nose of a turning tool swept in the Z-X half-plane.
#pragma once

#include <vector>

#include "sim/Dexel.h"

namespace zeftran::sim {

// A turning move: the nose centre from (za, ra) to (zb, rb), nose radius
// `nose`; the insert lies outwards of its nose, so that everything beyond
// the nose's lower edge is cut.
struct TurnJob {
    double za = 0, ra = 0, zb = 0, rb = 0, nose = 0;
};

class LatheStock {
public:
    // A bar of `radius` from z0 to z1, cells of `resolution` along Z.
    LatheStock(double z0, double z1, double radius, double resolution);

    // Applies the jobs in order (columns in parallel); results as for milling.
    void apply(const std::vector<TurnJob>& jobs, std::vector<SweepResult>& results);

    double resolution() const { return res_; }
    double z0() const { return z0_; }
    int cells() const { return n_; }
    double radius() const { return radius_; }
    const Ray& column(int k) const { return columns_[static_cast<size_t>(k)]; }
    double volume() const;
    size_t memoryBytes() const;

private:
    double z0_, res_, radius_;
    int n_;
    std::vector<Ray> columns_;  // radial intervals (absolute radii)
};

// The lowest radius the swept nose reaches in the column at z, or +inf when
// the column lies outside the sweep.
double lowestRadius(const TurnJob& job, double z);

}  // namespace zeftran::sim
