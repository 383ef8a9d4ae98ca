// The signed distance from a point to a part along the three axes.
#include "sim/Deviation.h"

#include <cmath>
#include <limits>

namespace zeftran::sim {

PartDistance::PartDistance(const TriangleMesh& part, double binSize) : rays_(part, binSize) {}

double PartDistance::operator()(Vec3 p) const {
    const double c[3] = {p.x, p.y, p.z};
    double best = std::numeric_limits<double>::infinity();
    bool inside = false;
    for (int g = 0; g < 3; ++g) {
        const double x = c[g];
        for (const Span& s : rays_.inside(g, p)) {
            const bool in = x >= s.lo && x <= s.hi;
            const double d = std::min(std::fabs(x - s.lo), std::fabs(x - s.hi));
            if (d < best) {
                best = d;
                inside = in;
            }
        }
    }
    return inside ? -best : best;
}

}  // namespace zeftran::sim
