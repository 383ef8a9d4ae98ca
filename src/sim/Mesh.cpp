// STL reading and ray-mesh intervals.
#include "sim/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace zeftran::sim {

namespace {

double coord(Vec3 p, int k) { return k == 0 ? p.x : k == 1 ? p.y : p.z; }

// Takes just the words it needs and passes over others, such as normals. A facet without exactly
// three vertices, or a vertex without three numbers, fails the whole read.
bool readAscii(const std::string& text, TriangleMesh& mesh) {
    std::istringstream in(text);
    std::string word;
    std::array<Vec3, 3> t;
    int n = 0;
    while (in >> word) {
        if (word == "vertex") {
            Vec3 v;
            if (!(in >> v.x >> v.y >> v.z)) return false;
            // Surplus vertices are counted but not stored, so they cannot overrun the array and
            // still make endfacet fail.
            if (n < 3) t[static_cast<size_t>(n)] = v;
            ++n;
        } else if (word == "endfacet") {
            if (n != 3) return false;
            mesh.triangles.push_back(t);
            n = 0;
        }
    }
    return !mesh.triangles.empty();
}

// Edges not used by exactly two triangles, their ends matched exactly (as
// an STL repeats its vertices).
size_t openEdges(const TriangleMesh& mesh) {
    auto before = [](Vec3 a, Vec3 b) { return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z; };
    std::vector<std::pair<Vec3, Vec3>> edges;
    edges.reserve(mesh.triangles.size() * 3);
    for (const auto& t : mesh.triangles)
        for (int k = 0; k < 3; ++k) {
            Vec3 a = t[static_cast<size_t>(k)], b = t[static_cast<size_t>((k + 1) % 3)];
            // Neighbouring triangles usually run along their common edge in opposite directions;
            // ordering the ends makes both copies equal.
            if (before(b, a)) std::swap(a, b);
            edges.emplace_back(a, b);
        }
    auto less = [&](const std::pair<Vec3, Vec3>& p, const std::pair<Vec3, Vec3>& q) {
        return before(p.first, q.first) || (!before(q.first, p.first) && before(p.second, q.second));
    };
    std::sort(edges.begin(), edges.end(), less);
    size_t open = 0;
    // Equal edges now stand side by side, and each run is one distinct edge. A lone triangle gives
    // three runs of one, so 3 open edges; a tetrahedron gives six runs of two, so 0.
    for (size_t i = 0; i < edges.size();) {
        size_t j = i + 1;
        while (j < edges.size() && !less(edges[i], edges[j])) ++j;
        if (j - i != 2) ++open;
        i = j;
    }
    return open;
}

}  // namespace

// Adds the signed tetrahedra between the origin and each triangle. The parts outside a closed
// surface cancel; triangles facing inwards make the result negative.
double TriangleMesh::volume() const {
    double v = 0.0;
    for (const auto& t : triangles) v += apt::dot(t[0], apt::cross(t[1], t[2]));
    return v / 6.0;
}

bool readStl(const std::string& path, TriangleMesh& mesh, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Drops whatever an earlier read left, as triangles and box are only added to below.
    mesh = {};
    bool binary = false;
    if (data.size() >= 84) {
        uint32_t count = 0;
        std::memcpy(&count, data.data() + 80, 4);
        // Told by size and not by the first word, since a binary header may also begin with
        // "solid". For 12 triangles the size must be 84 + 600 = 684 bytes.
        binary = data.size() == 84 + static_cast<size_t>(count) * 50;
        if (binary) {
            for (uint32_t i = 0; i < count; ++i) {
                // Steps over the 12 bytes of the normal; the record's last two bytes are not read
                // either.
                const char* p = data.data() + 84 + static_cast<size_t>(i) * 50 + 12;
                std::array<Vec3, 3> t;
                for (int k = 0; k < 3; ++k) {
                    float xyz[3];
                    // Copied, not cast, because the records are not aligned for floats.
                    std::memcpy(xyz, p + 12 * k, 12);
                    t[static_cast<size_t>(k)] = {xyz[0], xyz[1], xyz[2]};
                }
                mesh.triangles.push_back(t);
            }
        }
    }
    if (!binary && !readAscii(data, mesh)) {
        error = path + ": not an STL file (neither binary with a matching size nor ASCII facets)";
        return false;
    }
    // A triangle with a coordinate that is not a finite number has no place
    // in space: it is left out (and counted), not binned or measured.
    const size_t read = mesh.triangles.size();
    std::erase_if(mesh.triangles, [](const std::array<Vec3, 3>& t) {
        for (const Vec3& v : t)
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return true;
        return false;
    });
    mesh.leftOut = read - mesh.triangles.size();
    // Must follow the removal above, or one infinite coordinate would stretch the box and with it
    // the bins.
    for (const auto& t : mesh.triangles)
        for (const Vec3& v : t) mesh.box.add(v);
    // A binary file with a count of 0 arrives here with nothing read, which the message tells
    // apart from triangles that were all left out.
    if (mesh.triangles.empty()) {
        error = path + (read ? ": no triangle with finite coordinates" : ": no triangles");
        return false;
    }
    // Counted on the triangles kept, so one left out normally shows as open edges on its
    // neighbours.
    mesh.openEdges = openEdges(mesh);
    return true;
}

// Keeps a reference to the mesh and indices into its triangles: the mesh must outlive this object
// and keep its triangles and box unchanged.
MeshRays::MeshRays(const TriangleMesh& mesh, double binSize) : mesh_(mesh), bin_(binSize) {
    double size = 0.0;
    for (int k = 0; k < 3; ++k) size = std::max(size, mesh.box.hi[k] - mesh.box.lo[k]);
    if (!std::isfinite(size) || size <= 0.0) size = 1.0;
    // The rays are moved by millionths of the bin asked for, never so far
    // that they miss the part whatever a stray triangle far away does to the
    // box; and there are at most 4096 bins a side.
    const double unit = binSize > 0.0 && binSize < size ? binSize : size;
    // The two shifts differ because equal ones would leave a ray on an edge that runs at 45
    // degrees.
    jitter_[0] = 1.4142135623730951e-6 * unit;
    jitter_[1] = 1.7320508075688772e-6 * unit;
    // The negated test also catches NaN. A part 8192 long with bins of 1 asked for gets bins of 2.
    if (!(bin_ > 0.0) || size / bin_ > 4096.0) bin_ = size / 4096.0;
    for (int g = 0; g < 3; ++g) {
        int a[2] = {(g + 1) % 3, (g + 2) % 3};
        // The extra bin holds points on the upper side of the box: an extent of 10 with bins of 2
        // needs index 5, the sixth bin.
        for (int q = 0; q < 2; ++q)
            nb_[g][q] = std::max(1, static_cast<int>(std::ceil((mesh.box.hi[a[q]] - mesh.box.lo[a[q]]) / bin_)) + 1);
        bins_[g].resize(static_cast<size_t>(nb_[g][0]) * nb_[g][1]);
        for (unsigned t = 0; t < mesh.triangles.size(); ++t) {
            const auto& tri = mesh.triangles[t];
            // A triangle seen edge-on along the axis (a face parallel to it)
            // is never crossed: kept out of the bins, where a face's many
            // triangles would crowd the rays running beside it; so is one
            // with a coordinate that is not a number.
            const double area = (coord(tri[1], a[0]) - coord(tri[0], a[0])) * (coord(tri[2], a[1]) - coord(tri[0], a[1])) -
                                (coord(tri[2], a[0]) - coord(tri[0], a[0])) * (coord(tri[1], a[1]) - coord(tri[0], a[1]));
            if (!std::isfinite(area) || area == 0.0) continue;
            int lo[2], hi[2];
            for (int q = 0; q < 2; ++q) {
                double mn = std::min({coord(tri[0], a[q]), coord(tri[1], a[q]), coord(tri[2], a[q])});
                double mx = std::max({coord(tri[0], a[q]), coord(tri[1], a[q]), coord(tri[2], a[q])});
                lo[q] = std::clamp(static_cast<int>(std::floor((mn - mesh.box.lo[a[q]]) / bin_)), 0, nb_[g][q] - 1);
                hi[q] = std::clamp(static_cast<int>(std::floor((mx - mesh.box.lo[a[q]]) / bin_)), 0, nb_[g][q] - 1);
            }
            // Entered in all bins that its bounding rectangle touches. Some of them it may not
            // cross, which costs a test in crossings() but adds no hit.
            for (int i = lo[0]; i <= hi[0]; ++i)
                for (int j = lo[1]; j <= hi[1]; ++j) bins_[g][static_cast<size_t>(i) * nb_[g][1] + j].push_back(t);
        }
    }
}

// Calls `hit` with the coordinate along axis g for each triangle crossed, in bin order and not
// sorted along the ray.
template <typename Hit>
void MeshRays::crossings(int g, Vec3 origin, Hit&& hit) const {
    int a1 = (g + 1) % 3, a2 = (g + 2) % 3;
    double u = coord(origin, a1) + jitter_[0], v = coord(origin, a2) + jitter_[1];
    const double bi = std::floor((u - mesh_.box.lo[a1]) / bin_), bj = std::floor((v - mesh_.box.lo[a2]) / bin_);
    // Compared as doubles, before the casts, since converting a value beyond int is undefined. A
    // ray beside the box simply has no hits.
    if (!(bi >= 0.0 && bj >= 0.0 && bi < nb_[g][0] && bj < nb_[g][1])) return;  // NaN too
    const int i = static_cast<int>(bi), j = static_cast<int>(bj);
    for (unsigned t : bins_[g][static_cast<size_t>(i) * nb_[g][1] + j]) {
        const auto& tri = mesh_.triangles[t];
        // Barycentric test in the plane across the ray, then the crossing.
        double x0 = coord(tri[0], a1) - u, y0 = coord(tri[0], a2) - v;
        double x1 = coord(tri[1], a1) - u, y1 = coord(tri[1], a2) - v;
        double x2 = coord(tri[2], a1) - u, y2 = coord(tri[2], a2) - v;
        // Twice the signed areas opposite each corner, with the ray at the origin. For corners
        // (0,0), (4,0), (0,4) and a ray at (1,1) they are 8, 4 and 4, so the corners weigh 1/2,
        // 1/4 and 1/4.
        double w0 = x1 * y2 - x2 * y1, w1 = x2 * y0 - x0 * y2, w2 = x0 * y1 - x1 * y0;
        // Mixed signs mean the ray passes outside. Either winding is accepted, as the weights then
        // merely all change sign.
        bool neg = w0 < 0 || w1 < 0 || w2 < 0, pos = w0 > 0 || w1 > 0 || w2 > 0;
        if (neg && pos) continue;
        double sum = w0 + w1 + w2;
        // With no mixed signs, a zero sum means a triangle without area in this view, which would
        // divide by zero.
        if (sum == 0.0) continue;
        hit((w0 * coord(tri[0], g) + w1 * coord(tri[1], g) + w2 * coord(tri[2], g)) / sum);
    }
}

std::vector<Span> MeshRays::inside(int g, Vec3 origin) const {
    std::vector<Span> out;
    std::vector<double> hits;
    crossings(g, origin, [&](double x) { hits.push_back(x); });
    std::sort(hits.begin(), hits.end());
    // Crossings alternate between entering and leaving: 1, 4, 6, 9 give [1, 4] and [6, 9]. An odd
    // last crossing has no partner and is dropped, as are pairs of no length.
    for (size_t k = 0; k + 1 < hits.size(); k += 2)
        if (hits[k] < hits[k + 1]) out.push_back({hits[k], hits[k + 1]});
    return out;
}

bool MeshRays::contains(int g, Vec3 p, double& nearest) const {
    const double x = coord(p, g);
    int below = 0;
    nearest = std::numeric_limits<double>::infinity();
    crossings(g, p, [&](double h) {
        // Crossings at 1, 4, 6 and 9 with the point at 7 give three below, so inside, and a
        // nearest distance of 1. A crossing exactly at the point is not counted as below but makes
        // the distance 0.
        below += h < x;
        nearest = std::min(nearest, std::fabs(h - x));
    });
    return below % 2 == 1;
}

}  // namespace zeftran::sim
