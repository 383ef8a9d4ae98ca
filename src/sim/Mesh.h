// Closed triangle meshes: reading binary and ASCII STL, and the intervals
// where an axis-parallel ray runs inside one (for a stock casting or the
// design part).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "sim/Sweep.h"

namespace zeftran::sim {

struct TriangleMesh {
    std::vector<std::array<Vec3, 3>> triangles;
    Box box;
    size_t leftOut = 0;      // readStl: triangles with a coordinate that is not a finite number
    size_t openEdges = 0;    // readStl: edges not shared by exactly two triangles (0: closed)
    double volume() const;  // signed, by the divergence theorem
};

// False with `error` when the file cannot be read, is no STL or has no
// triangle of finite coordinates.
bool readStl(const std::string& path, TriangleMesh& mesh, std::string& error);

// Triangles binned by their extent across each axis, so that a ray meets
// only the few in its bin.
class MeshRays {
public:
    MeshRays(const TriangleMesh& mesh, double binSize);
    // Sorted inside intervals along axis g of the ray through `origin`,
    // from the parity of its crossings. The ray is moved across by a few
    // millionths of a bin, so that it passes through no edge or
    // vertex (whose triangles would each count it) where a grid of rays
    // meets a mesh of round coordinates.
    std::vector<Span> inside(int g, Vec3 origin) const;
    // Whether `p` lies inside, by the parity of the crossings before it on
    // the ray along axis g through it, and the distance along the ray to the
    // nearest crossing (+inf when none).
    bool contains(int g, Vec3 p, double& nearest) const;

private:
    template <typename Hit>
    void crossings(int g, Vec3 origin, Hit&& hit) const;
    const TriangleMesh& mesh_;
    double bin_;
    double jitter_[2];
    int nb_[3][2];
    std::vector<std::vector<unsigned>> bins_[3];
};

}  // namespace zeftran::sim
