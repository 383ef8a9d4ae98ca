// Marching tetrahedra over a stock's lattice, written as binary STL.
//
// Each lattice cell is split into six tetrahedra around its main diagonal,
// the same way in every cell, so that neighbouring cells cut their shared
// faces alike; with every lattice point strictly inside or outside, the
// pieces join into a closed 2-manifold. A vertex depends only on its lattice
// edge, computed from the edge's lower end, so both cells that share an edge
// write the same bits.
#include "sim/Surface.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <bit>
#include <cstring>
#include <string>
#include <unordered_map>

namespace zeftran::sim {

namespace {

double nearestBoundary(const Ray& ray, double c) {
    double best = std::numeric_limits<double>::infinity();
    for (const Interval& iv : ray) best = std::min({best, std::fabs(iv.lo - c), std::fabs(iv.hi - c)});
    return best;
}

double boundaryBetween(const Ray& ray, double a, double b) {
    for (const Interval& iv : ray) {
        if (iv.lo > a && iv.lo < b) return iv.lo;
        if (iv.hi > a && iv.hi < b) return iv.hi;
        if (iv.lo >= b) break;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

void runsOf(const Ray& ray, double res, int n, std::vector<std::pair<int, int>>& runs) {
    for (const Interval& iv : ray) {
        int a = std::max(0, static_cast<int>(std::ceil(iv.lo / res - 0.5)));
        int b = std::min(n - 1, static_cast<int>(std::floor(iv.hi / res - 0.5)));
        if (a <= b) {
            if (!runs.empty() && runs.back().second + 1 >= a) runs.back().second = std::max(runs.back().second, b);
            else runs.emplace_back(a, b);
        }
    }
}

}  // namespace

Vec3 DexelField::point(int i, int j, int k) const {
    const double* o = d_.origin();
    double r = d_.resolution();
    return {o[0] + (i + 0.5) * r, o[1] + (j + 0.5) * r, o[2] + (k + 0.5) * r};
}

const Ray* DexelField::rayThrough(int axis, int i, int j, int k) const {
    const int* n = d_.cells();
    auto in = [&](int v, int a) { return v >= 0 && v < n[a]; };
    if (axis == 0) return in(j, 1) && in(k, 2) ? &d_.ray(0, j, k) : nullptr;
    if (axis == 1) return in(k, 2) && in(i, 0) ? &d_.ray(1, k, i) : nullptr;
    return in(i, 0) && in(j, 1) ? &d_.ray(2, i, j) : nullptr;
}

void DexelField::column(int i, int j, std::vector<std::pair<int, int>>& runs) const {
    runs.clear();
    if (const Ray* r = rayThrough(2, i, j, 0)) runsOf(*r, d_.resolution(), d_.cells()[2], runs);
}

double DexelField::crossing(int axis, int i, int j, int k) const {
    const Ray* r = rayThrough(axis, i, j, k);
    if (!r) return -1.0;
    int at = axis == 0 ? i : axis == 1 ? j : k;
    double res = d_.resolution(), a = (at + 0.5) * res;
    double x = boundaryBetween(*r, a, a + res);
    return std::isnan(x) ? -1.0 : (x - a) / res;
}

double DexelField::distance(int i, int j, int k) const {
    // Where the three axes through the point meet a plane at distances
    // d_a, the plane lies 1 / sqrt(sum 1 / d_a²) away: exact on flat faces,
    // close on curved ones.
    double res = d_.resolution(), sum = 0.0;
    const int idx[3] = {i, j, k};
    for (int axis = 0; axis < 3; ++axis)
        if (const Ray* r = rayThrough(axis, i, j, k)) {
            double d = nearestBoundary(*r, (idx[axis] + 0.5) * res);
            if (d < 3.0 * res) sum += 1.0 / std::max(d * d, 1e-18);
        }
    return sum > 0.0 ? 1.0 / std::sqrt(sum) : 2.0 * res;
}

LatheField::LatheField(const LatheStock& s) : s_(s) {
    n_ = std::max(2, static_cast<int>(std::ceil(2.0 * s.radius() / s.resolution())));
    half_ = n_ * s.resolution() / 2.0;
}

Vec3 LatheField::point(int i, int j, int k) const {
    double r = s_.resolution();
    return {-half_ + (i + 0.5) * r, -half_ + (j + 0.5) * r, s_.z0() + (k + 0.5) * r};
}

bool LatheField::inside(double rho, int k) const {
    if (k < 0 || k >= s_.cells()) return false;
    for (const Interval& iv : s_.column(k))
        if (rho >= iv.lo && rho <= iv.hi) return true;
    return false;
}

void LatheField::column(int i, int j, std::vector<std::pair<int, int>>& runs) const {
    runs.clear();
    if (i < 0 || j < 0 || i >= n_ || j >= n_) return;
    Vec3 p = point(i, j, 0);
    double rho = std::hypot(p.x, p.y);
    for (int k = 0; k < s_.cells(); ++k) {
        if (!inside(rho, k)) continue;
        if (!runs.empty() && runs.back().second + 1 == k) runs.back().second = k;
        else runs.emplace_back(k, k);
    }
}

double LatheField::crossing(int axis, int i, int j, int k) const {
    if (axis == 2 || k < 0 || k >= s_.cells()) return -1.0;
    Vec3 a = point(i, j, k), b = point(i + (axis == 0), j + (axis == 1), k);
    double ra = std::hypot(a.x, a.y), rb = std::hypot(b.x, b.y);
    double lo = std::min(ra, rb), hi = std::max(ra, rb);
    double boundary = std::numeric_limits<double>::quiet_NaN();
    for (const Interval& iv : s_.column(k)) {
        if (iv.lo > lo && iv.lo < hi) boundary = iv.lo;
        if (iv.hi > lo && iv.hi < hi) boundary = iv.hi;
    }
    if (std::isnan(boundary)) return -1.0;
    // The point of the edge at that radius.
    double other = axis == 0 ? a.y : a.x, from = axis == 0 ? a.x : a.y;
    double v = std::sqrt(std::max(0.0, boundary * boundary - other * other));
    double to = axis == 0 ? b.x : b.y;
    double t = -1.0;
    for (double cand : {v, -v}) {
        double f = (cand - from) / (to - from);
        if (f > 0.0 && f < 1.0) t = f;
    }
    return t;
}

double LatheField::distance(int i, int j, int k) const {
    double res = s_.resolution();
    Vec3 p = point(i, j, k);
    double rho = std::hypot(p.x, p.y), best = 2.0 * res;
    if (k >= 0 && k < s_.cells()) best = std::min(best, nearestBoundary(s_.column(k), rho));
    bool in = inside(rho, k);
    for (int dk = 1; dk <= 2; ++dk)
        if (inside(rho, k - dk) != in || inside(rho, k + dk) != in) {
            best = std::min(best, (dk - 0.5) * res);
            break;
        }
    return best;
}

namespace {

// The triangles of one row of cells: each vertex once, with the lattice edge
// it lies on (the edge's lower end and direction; the same in every cell
// that shares the edge), and three vertex indices per triangle.
struct RowMesh {
    std::vector<float> xyz;
    std::vector<uint64_t> edge;
    std::vector<uint32_t> tri;
    std::unordered_map<uint64_t, uint32_t> slot;  // edge -> vertex, while the row is meshed
    void clear() {
        xyz.clear();
        edge.clear();
        tri.clear();
        slot.clear();
    }
    Vec3 at(uint32_t v) const { return {xyz[3 * v], xyz[3 * v + 1], xyz[3 * v + 2]}; }
};

// The triangles of the cells between lattice planes x = i and x = i + 1.
void meshRow(const Field& field, int i, RowMesh& row) {
    const int ny = field.size(1), nz = field.size(2);
    // The six tetrahedra around the diagonal from corner 0 to corner 7
    // (corner bits: 1 x, 2 y, 4 z); each of their edges runs upwards along
    // one to three axes.
    static const int kTets[6][4] = {{0, 1, 3, 7}, {0, 1, 5, 7}, {0, 2, 3, 7},
                                    {0, 2, 6, 7}, {0, 4, 5, 7}, {0, 4, 6, 7}};
    struct Corner {
        Vec3 p;
        uint64_t edge;
    };
    std::vector<std::pair<int, int>> runs[4];
    std::vector<std::pair<int, int>> events;
    std::vector<int> cells;
    for (int j = -1; j < ny; ++j) {
        for (int c = 0; c < 4; ++c) field.column(i + (c & 1), j + (c >> 1), runs[c]);
        events.clear();
        for (int c = 0; c < 4; ++c)
            for (auto [a, b] : runs[c]) {
                events.emplace_back(a, 1 << c);
                events.emplace_back(b + 1, 1 << c);
            }
        if (events.empty()) continue;
        std::sort(events.begin(), events.end());
        // Mixed cells: those at a change of the four columns' pattern,
        // and those along a stretch where the columns disagree.
        cells.clear();
        int mask = 0;
        for (size_t e = 0; e < events.size();) {
            int k = events[e].first;
            while (e < events.size() && events[e].first == k) mask ^= events[e++].second;
            cells.push_back(k - 1);
            int next = e < events.size() ? events[e].first : nz + 1;
            if (mask != 0 && mask != 15)
                for (int q = k; q < next - 1; ++q) cells.push_back(q);
        }
        std::sort(cells.begin(), cells.end());
        cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
        auto inside = [&](int c, int k) {
            for (auto [a, b] : runs[c])
                if (k >= a && k <= b) return true;
            return false;
        };
        for (int k : cells) {
            if (k < -1 || k >= nz) continue;
            int ci[8][3];
            bool in[8];
            for (int v = 0; v < 8; ++v) {
                ci[v][0] = i + (v & 1);
                ci[v][1] = j + ((v >> 1) & 1);
                ci[v][2] = k + ((v >> 2) & 1);
                in[v] = inside((v & 1) | (((v >> 1) & 1) << 1), ci[v][2]);
            }
            auto vertex = [&](int p, int q) {
                // From the lower end of the edge, so that both cells agree.
                if (std::tie(ci[q][0], ci[q][1], ci[q][2]) < std::tie(ci[p][0], ci[p][1], ci[p][2])) std::swap(p, q);
                int diff = 0, axis = 0, dir = 0;
                for (int a = 0; a < 3; ++a)
                    if (ci[p][a] != ci[q][a]) {
                        ++diff;
                        axis = a;
                        dir |= 1 << a;
                    }
                double t = -1.0;
                if (diff == 1) t = field.crossing(axis, ci[p][0], ci[p][1], ci[p][2]);
                if (!(t > 0.0 && t < 1.0)) {
                    double dp = field.distance(ci[p][0], ci[p][1], ci[p][2]);
                    double dq = field.distance(ci[q][0], ci[q][1], ci[q][2]);
                    t = dp + dq > 0.0 ? dp / (dp + dq) : 0.5;
                }
                t = std::clamp(t, 1e-3, 1.0 - 1e-3);
                Vec3 a = field.point(ci[p][0], ci[p][1], ci[p][2]), b = field.point(ci[q][0], ci[q][1], ci[q][2]);
                // Lattice indices run from -1 to the size along each axis.
                const uint64_t lower = (static_cast<uint64_t>(ci[p][0] + 1) * static_cast<uint64_t>(ny + 2) +
                                        static_cast<uint64_t>(ci[p][1] + 1)) *
                                           static_cast<uint64_t>(nz + 2) +
                                       static_cast<uint64_t>(ci[p][2] + 1);
                return Corner{a + t * (b - a), lower * 8 + static_cast<uint64_t>(dir)};
            };
            for (const auto& tet : kTets) {
                int inside4[4], outside4[4], ni = 0, no = 0;
                for (int v : tet) (in[v] ? inside4[ni++] : outside4[no++]) = v;
                if (ni == 0 || no == 0) continue;
                Vec3 ic{0, 0, 0}, oc{0, 0, 0};
                for (int q = 0; q < ni; ++q) ic = ic + field.point(ci[inside4[q]][0], ci[inside4[q]][1], ci[inside4[q]][2]);
                for (int q = 0; q < no; ++q) oc = oc + field.point(ci[outside4[q]][0], ci[outside4[q]][1], ci[outside4[q]][2]);
                Vec3 dir = (1.0 / no) * oc - (1.0 / ni) * ic;
                auto emit = [&](Corner a, Corner b, Corner c) {
                    if (apt::dot(apt::cross(b.p - a.p, c.p - a.p), dir) < 0.0) std::swap(b, c);
                    for (const Corner& k : {a, b, c}) {
                        auto [it, added] = row.slot.try_emplace(k.edge, static_cast<uint32_t>(row.edge.size()));
                        if (added) {
                            row.xyz.insert(row.xyz.end(), {static_cast<float>(k.p.x), static_cast<float>(k.p.y),
                                                           static_cast<float>(k.p.z)});
                            row.edge.push_back(k.edge);
                        }
                        row.tri.push_back(it->second);
                    }
                };
                if (ni == 1) {
                    int a = inside4[0];
                    emit(vertex(a, outside4[0]), vertex(a, outside4[1]), vertex(a, outside4[2]));
                } else if (no == 1) {
                    int d = outside4[0];
                    emit(vertex(inside4[0], d), vertex(inside4[1], d), vertex(inside4[2], d));
                } else {
                    int a = inside4[0], b = inside4[1], c = outside4[0], d = outside4[1];
                    Corner ac = vertex(a, c), ad = vertex(a, d), bd = vertex(b, d), bc = vertex(b, c);
                    emit(ac, ad, bd);
                    emit(ac, bd, bc);
                }
            }
        }
    }
}

// Meshes the rows in blocks, rows in parallel, and hands each row's
// triangles to `take` in row order.
bool forEachRow(const Field& field, int block, const std::function<bool(const RowMesh&)>& take,
                const std::function<void(double)>& progress) {
    const int rows = field.size(0) + 1;
    std::vector<RowMesh> outRows(static_cast<size_t>(block));
    for (int r0 = 0; r0 < rows; r0 += block) {
        int r1 = std::min(rows, r0 + block);
        tbb::parallel_for(tbb::blocked_range<int>(r0, r1), [&](const tbb::blocked_range<int>& r) {
            for (int row = r.begin(); row < r.end(); ++row) {
                outRows[static_cast<size_t>(row - r0)].clear();
                meshRow(field, row - 1, outRows[static_cast<size_t>(row - r0)]);
            }
        });
        for (int row = r0; row < r1; ++row)
            if (!take(outRows[static_cast<size_t>(row - r0)])) return false;
        if (progress) progress(static_cast<double>(r1) / rows);
    }
    return true;
}

void putLe32(std::vector<char>& out, uint32_t v) {
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((v >> (8 * b)) & 0xff));
}

}  // namespace

bool writeSurfaceStl(const Field& field, std::FILE* out, SurfaceStats& stats,
                     const std::function<void(double)>& progress) {
    stats = {};
    char header[84] = {};
    std::snprintf(header, 80, "zeftran-sim machined stock");
    if (std::fwrite(header, 1, 84, out) != 84) return false;
    auto take = [&](const RowMesh& row) {
        for (size_t t = 0; t + 2 < row.tri.size(); t += 3) {
            Vec3 a = row.at(row.tri[t]), b = row.at(row.tri[t + 1]), c = row.at(row.tri[t + 2]);
            Vec3 n = apt::cross(b - a, c - a);
            double l = apt::length(n);
            float rec[12] = {static_cast<float>(l > 0 ? n.x / l : 0), static_cast<float>(l > 0 ? n.y / l : 0),
                             static_cast<float>(l > 0 ? n.z / l : 0)};
            for (size_t q = 0; q < 3; ++q) std::memcpy(rec + 3 + 3 * q, &row.xyz[3 * row.tri[t + q]], 12);
            char buf[50] = {};
            std::memcpy(buf, rec, 48);
            if (std::fwrite(buf, 1, 50, out) != 50) return false;
            stats.volume += apt::dot(a, apt::cross(b, c)) / 6.0;
            ++stats.triangles;
        }
        return true;
    };
    // 64 rows at a time: the 3-axis benchmark program's STL at 0.1 mm peaks at
    // 430 MB (128 rows: 530 MB).
    if (!forEachRow(field, 64, take, progress)) return false;
    uint32_t count = static_cast<uint32_t>(stats.triangles);
    if (std::fseek(out, 80, SEEK_SET) != 0 || std::fwrite(&count, 4, 1, out) != 1) return false;
    return std::fseek(out, 0, SEEK_END) == 0;
}

void streamSurface(const Field& field, SurfaceMesh* mesh, const std::function<void(const SurfaceVertices&)>& complete,
                   const std::function<void(double)>& progress) {
    if (mesh) *mesh = {};
    // Row i meshes the cells between lattice planes x = i and i + 1, so a
    // vertex (on an edge starting on one of them) is complete once both rows
    // on its plane are done: the vertices of two planes are kept, by the
    // parity of x + 1, and plane i is handed on after row i.
    struct Plane {
        std::unordered_map<uint64_t, uint32_t> slot;  // edge -> index into v
        SurfaceVertices v;
    };
    Plane plane[2];
    const uint64_t perPlane = static_cast<uint64_t>(field.size(1) + 2) * static_cast<uint64_t>(field.size(2) + 2) * 8;
    uint32_t count = 0;
    auto handOn = [&](Plane& p) {
        if (complete && !p.v.areas.empty()) complete(p.v);
        p.slot.clear();
        p.v.positions.clear();
        p.v.areas.clear();
        p.v.index.clear();
    };
    int row = -1;
    std::vector<std::pair<Plane*, uint32_t>> where;  // per vertex of the row: its plane and slot there
    auto take = [&](const RowMesh& r) {
        where.resize(r.edge.size());
        for (size_t v = 0; v < r.edge.size(); ++v) {
            Plane& p = plane[(r.edge[v] / perPlane) % 2];
            auto [it, added] = p.slot.try_emplace(r.edge[v], static_cast<uint32_t>(p.v.areas.size()));
            if (added) {
                p.v.positions.insert(p.v.positions.end(), r.xyz.begin() + 3 * v, r.xyz.begin() + 3 * v + 3);
                p.v.areas.push_back(0.0f);
                p.v.index.push_back(count++);
                if (mesh) mesh->positions.insert(mesh->positions.end(), r.xyz.begin() + 3 * v, r.xyz.begin() + 3 * v + 3);
            }
            where[v] = {&p, it->second};
        }
        for (size_t t = 0; t + 2 < r.tri.size(); t += 3) {
            const Vec3 a = r.at(r.tri[t]), b = r.at(r.tri[t + 1]), c = r.at(r.tri[t + 2]);
            const auto third = static_cast<float>(apt::length(apt::cross(b - a, c - a)) / 6.0);
            for (size_t q = 0; q < 3; ++q) {
                auto [p, k] = where[r.tri[t + q]];
                p->v.areas[k] += third;
                if (mesh) mesh->triangles.push_back(p->v.index[k]);
            }
            if (mesh) mesh->volume += apt::dot(a, apt::cross(b, c)) / 6.0;
        }
        handOn(plane[(row + 1) % 2]);  // plane x = row
        ++row;
        return true;
    };
    // Fewer rows at a time than for STL: what is kept of the mesh comes on top.
    forEachRow(field, 32, take, progress);
    handOn(plane[(row + 1) % 2]);  // the last plane
}

void buildSurface(const Field& field, SurfaceMesh& mesh, const std::function<void(double)>& progress) {
    streamSurface(field, &mesh, {}, progress);
}

bool writeSurfacePly(const SurfaceMesh& mesh, const std::vector<float>* values, std::FILE* out) {
    const size_t nv = mesh.positions.size() / 3, nt = mesh.triangles.size() / 3;
    if (values && values->size() != nv) values = nullptr;
    std::string header = "ply\nformat binary_little_endian 1.0\ncomment zeftran-sim machined stock\n";
    header += "element vertex " + std::to_string(nv) + "\nproperty float x\nproperty float y\nproperty float z\n";
    if (values) header += "property float deviation\n";
    header += "element face " + std::to_string(nt) + "\nproperty list uchar uint vertex_indices\nend_header\n";
    if (std::fwrite(header.data(), 1, header.size(), out) != header.size()) return false;
    std::vector<char> buf;
    constexpr size_t kChunk = 1 << 16;
    buf.reserve(kChunk + 64);
    auto flush = [&] {
        const bool ok = std::fwrite(buf.data(), 1, buf.size(), out) == buf.size();
        buf.clear();
        return ok;
    };
    for (size_t v = 0; v < nv; ++v) {
        for (size_t k = 0; k < 3; ++k) putLe32(buf, std::bit_cast<uint32_t>(mesh.positions[3 * v + k]));
        if (values) putLe32(buf, std::bit_cast<uint32_t>((*values)[v]));
        if (buf.size() >= kChunk && !flush()) return false;
    }
    for (size_t t = 0; t < nt; ++t) {
        buf.push_back(3);
        for (size_t k = 0; k < 3; ++k) putLe32(buf, mesh.triangles[3 * t + k]);
        if (buf.size() >= kChunk && !flush()) return false;
    }
    return flush();
}

}  // namespace zeftran::sim
