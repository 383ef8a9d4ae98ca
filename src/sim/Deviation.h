// How far a point lies from a design part's surface: the signed distance
// along the three axes, as the comparison with the part measures it, for
// colouring the machined surface point by point.
#pragma once

#include "sim/Mesh.h"

namespace zeftran::sim {

class PartDistance {
public:
    // `binSize`: the triangles' bins across each axis (a few resolutions).
    PartDistance(const TriangleMesh& part, double binSize);
    // The least distance from `p` to the part's surface along X, Y and Z
    // (never less than the true distance, equal to it on faces square to an
    // axis); negative inside the part (a gouge), positive outside it (stock
    // left over). +inf when no axis through `p` meets the part.
    double operator()(Vec3 p) const;

private:
    MeshRays rays_;
};

}  // namespace zeftran::sim
