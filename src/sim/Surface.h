// The surface of a machined stock as a closed, manifold triangle mesh:
// marching tetrahedra over the lattice of ray crossings (cell centres), the
// vertices on the lattice edges placed at the rays' exact crossings where a
// ray runs along the edge. Written as binary STL, streamed, or held as an
// indexed mesh (each vertex once) and written as binary PLY.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sim/Dexel.h"
#include "sim/Lathe.h"

namespace zeftran::sim {

// Occupancy on a lattice: what the mesher needs of a stock.
class Field {
public:
    virtual ~Field() = default;
    virtual int size(int axis) const = 0;            // lattice points along the axis
    virtual Vec3 point(int i, int j, int k) const = 0;
    // Runs [k0, k1] of lattice points inside along Z in column (i, j).
    virtual void column(int i, int j, std::vector<std::pair<int, int>>& runs) const = 0;
    // Where the surface crosses the lattice edge from (i, j, k) one step up
    // along `axis`, as a fraction of the step; negative when not known.
    virtual double crossing(int axis, int i, int j, int k) const = 0;
    // A distance from the lattice point to the surface, not less than the
    // true one (used to place vertices on the diagonals).
    virtual double distance(int i, int j, int k) const = 0;
};

class DexelField : public Field {
public:
    explicit DexelField(const TriDexel& d) : d_(d) {}
    int size(int axis) const override { return d_.cells()[axis]; }
    Vec3 point(int i, int j, int k) const override;
    void column(int i, int j, std::vector<std::pair<int, int>>& runs) const override;
    double crossing(int axis, int i, int j, int k) const override;
    double distance(int i, int j, int k) const override;

private:
    const Ray* rayThrough(int axis, int i, int j, int k) const;
    const TriDexel& d_;
};

// The revolved stock on a square lattice across the axis.
class LatheField : public Field {
public:
    explicit LatheField(const LatheStock& s);
    int size(int axis) const override { return axis == 2 ? s_.cells() : n_; }
    Vec3 point(int i, int j, int k) const override;
    void column(int i, int j, std::vector<std::pair<int, int>>& runs) const override;
    double crossing(int axis, int i, int j, int k) const override;
    double distance(int i, int j, int k) const override;

private:
    bool inside(double rho, int k) const;
    const LatheStock& s_;
    int n_;
    double half_;
};

struct SurfaceStats {
    size_t triangles = 0;
    double volume = 0.0;  // enclosed, from the triangles as written
};

// Writes the surface to `out` as binary STL (the count patched at the end:
// `out` must be seekable). `progress` gets the fraction done.
bool writeSurfaceStl(const Field& field, std::FILE* out, SurfaceStats& stats,
                     const std::function<void(double)>& progress = {});

// The same surface with each vertex once: triangles index `positions`
// (x, y, z per vertex), every edge shared by exactly two of them.
struct SurfaceMesh {
    std::vector<float> positions;
    std::vector<uint32_t> triangles;  // three indices each, outward by the right-hand rule
    double volume = 0.0;              // enclosed
    size_t vertices() const { return positions.size() / 3; }
    Vec3 vertex(size_t v) const { return {positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]}; }
};
void buildSurface(const Field& field, SurfaceMesh& mesh, const std::function<void(double)>& progress = {});

// Some of the surface's vertices, each once: x, y, z, a third of the area of
// its triangles, and its index among all of them (as in the mesh built).
struct SurfaceVertices {
    std::vector<float> positions;
    std::vector<float> areas;
    std::vector<uint32_t> index;
};
// Meshes the surface, handing its vertices to `complete` as they become
// complete (no triangle still to come touches them), a lattice plane at a
// time, in the same order whatever the number of threads; with `mesh`, the
// whole mesh is kept there too. Without it, memory follows a plane.
void streamSurface(const Field& field, SurfaceMesh* mesh, const std::function<void(const SurfaceVertices&)>& complete,
                   const std::function<void(double)>& progress = {});

// Writes the mesh as binary little-endian PLY, with a float property
// `deviation` per vertex when `values` holds one per vertex.
bool writeSurfacePly(const SurfaceMesh& mesh, const std::vector<float>* values, std::FILE* out);

}  // namespace zeftran::sim
