// The stock of a lathe program: a solid of revolution about Z, held as one
// ray per Z cell running outwards from the axis with the radial intervals of
// material, cut by the nose of a turning tool swept in the Z-X half-plane or
// by a drill, boring cutter or reamer on the axis.
#pragma once

#include <vector>

#include "sim/Dexel.h"

namespace zeftran::sim {

// A turning move: the nose centre from (za, ra) to (zb, rb), nose radius
// `nose`; the insert lies outwards of its nose, so that everything beyond
// the nose's lower edge is cut.
struct TurnJob {
    double za = 0, ra = 0, zb = 0, rb = 0, nose = 0;
    // A tool on the axis instead (`axial`): its tip moves from za to zb and
    // its body runs `length` from the tip towards `towards` (+1: +Z); it
    // removes everything within its profile: `radius`, narrowed near the tip
    // by a drill's cone (`point` long) or a corner radius (`corner`).
    bool axial = false;
    double radius = 0.0, point = 0.0, corner = 0.0, length = 0.0, towards = 1.0;
    uint32_t line = 0;  // the statement's, kept per column where it cut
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
    // Keeps, per column, the line of the last job that cut it from outside
    // (turning) and from the axis (drilling, boring), from the next apply() on.
    void trackLines();
    // 0 when no such job cut the column (or lines are not tracked).
    uint32_t outerLine(int k) const { return outer_.empty() ? 0 : outer_[static_cast<size_t>(k)]; }
    uint32_t innerLine(int k) const { return inner_.empty() ? 0 : inner_[static_cast<size_t>(k)]; }

private:
    double z0_, res_, radius_;
    int n_;
    std::vector<Ray> columns_;  // radial intervals (absolute radii)
    std::vector<uint32_t> outer_, inner_;
};

// The lowest radius the swept nose reaches in the column at z, or +inf when
// the column lies outside the sweep.
double lowestRadius(const TurnJob& job, double z);
// An axial job: the radius within which it removes material in the column
// at z, or a negative value when it does not reach the column.
double axialRadius(const TurnJob& job, double z);

}  // namespace zeftran::sim
