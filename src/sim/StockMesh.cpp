// Display triangles of the milling stock by tiles of Z columns, and of the
// lathe stock as a revolved profile.
#include "sim/StockMesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zeftran::sim {

// Turns a machined stock into indexed triangles for display, keeping positions, normals and values
// in step per vertex so that one index serves all three. For milling, a changed box is mapped to
// tile numbers, and each tile is meshed by itself from the Z rays: an upper surface, a lower
// surface, and walls where the tile touches the stock's faces. For turning, the outer radius of
// each Z cell becomes a ring of vertices, joined to the ring before it and capped wherever
// material starts or stops. Meshing replaces what the output mesh held, while appending shifts the
// incoming indices.
void DisplayMesh::clear() {
    positions.clear();
    normals.clear();
    values.clear();
    indices.clear();
}

void DisplayMesh::add(const DisplayMesh& o) {
    // Taken before the insertions below, since they change the vertex count. With 4 vertices (12
    // floats) already here, the other mesh's index 0 becomes 4.
    const auto base = static_cast<uint32_t>(positions.size() / 3);
    positions.insert(positions.end(), o.positions.begin(), o.positions.end());
    normals.insert(normals.end(), o.normals.begin(), o.normals.end());
    values.insert(values.end(), o.values.begin(), o.values.end());
    for (uint32_t i : o.indices) indices.push_back(base + i);
}

namespace {

uint32_t addVertex(DisplayMesh& m, Vec3 p, Vec3 n, const PointValue* value) {
    const auto index = static_cast<uint32_t>(m.positions.size() / 3);
    const double l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A zero normal is stored as it is, which avoids dividing by zero.
    if (l > 0) n = (1.0 / l) * n;
    m.positions.insert(m.positions.end(), {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
    m.normals.insert(m.normals.end(), {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)});
    // Both a null pointer and an empty function give NaN, so there is still one value per vertex.
    m.values.push_back(value && *value ? static_cast<float>((*value)(p)) : NAN);
    return index;
}

// The corners must go round the face counter-clockwise as seen from outside; both triangles share
// the diagonal a-c and keep that winding.
void quad(DisplayMesh& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
}

}  // namespace

// Works on each axis separately, then lists the rectangle of tiles row by row, numbered as mesh()
// decodes them. An empty box gives no tiles.
std::vector<int> TileMesher::tilesIn(const Box& box) const {
    std::vector<int> out;
    if (box.empty()) return out;
    const double r = d_.resolution();
    const double* o = d_.origin();
    auto range = [&](int axis, int tiles, int& lo, int& hi) {
        const int n = d_.cells()[axis];
        // The two extra columns on each side cover rounding and the neighbours read for normals.
        // With origin 0 and resolution 1, a box starting at 66 gives c0 = 64, and (64 - 1) / 64 =
        // 0 selects tile 0 as well, whose last column is 64. For c0 = 0, the integer division -1 /
        // 64 gives 0.
        const int c0 = std::clamp(static_cast<int>(std::floor((box.lo[axis] - o[axis]) / r)) - 2, 0, n - 1);
        const int c1 = std::clamp(static_cast<int>(std::ceil((box.hi[axis] - o[axis]) / r)) + 2, 0, n - 1);
        // A column on a tile's first row also belongs to the tile before.
        lo = std::clamp((c0 - 1) / kTile, 0, tiles - 1);
        hi = std::clamp(c1 / kTile, 0, tiles - 1);
    };
    int x0, x1, y0, y1;
    range(0, tilesX(), x0, x1);
    range(1, tilesY(), y0, y1);
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx) out.push_back(ty * tilesX() + tx);
    return out;
}

// Reads just the lowest and highest ends of each Z ray, so gaps inside a ray are not drawn. Both
// end columns are included, so neighbouring tiles overlap by one column and leave no strip between
// them: tile 0 covers columns 0 to 64 and tile 1 starts at 64.
void TileMesher::mesh(int tile, DisplayMesh& out, const PointValue* value, int step) const {
    out.clear();
    const int nx = d_.cells()[0], ny = d_.cells()[1];
    const int tx = tile % tilesX(), ty = tile / tilesX();
    const int i0 = tx * kTile, i1 = std::min(nx - 1, i0 + kTile);
    const int j0 = ty * kTile, j1 = std::min(ny - 1, j0 + kTile);
    if (i1 <= i0 && j1 <= j0) return;
    // The columns meshed: every step-th, and the tile's last.
    auto pick = [&](int lo, int hi) {
        std::vector<int> c;
        // From 0 to 64 with step 5 this picks 0, 5, ... 60 and then 64, the last spacing being
        // shorter. Keeping the last column lets tiles meet at any step, and the max() stops a step
        // of 0 from looping forever.
        for (int k = lo; k < hi; k += std::max(step, 1)) c.push_back(k);
        c.push_back(hi);
        return c;
    };
    const std::vector<int> cols = pick(i0, i1), rows = pick(j0, j1);
    const int w = static_cast<int>(cols.size()), h = static_cast<int>(rows.size());
    const double r = d_.resolution();
    const double* o = d_.origin();
    const double xHi = o[0] + nx * r, yHi = o[1] + ny * r;
    // Ray ends are measured from the stock's origin, hence the added o[2]. NaN marks a column with
    // no material, which the code below tests with isfinite.
    auto top = [&](int i, int j) {
        const Ray& ray = d_.ray(2, i, j);
        return ray.empty() ? NAN : o[2] + ray.back().hi;
    };
    auto bottom = [&](int i, int j) {
        const Ray& ray = d_.ray(2, i, j);
        return ray.empty() ? NAN : o[2] + ray.front().lo;
    };
    // Column centres; the outermost lie on the stock's faces.
    auto xAt = [&](int i) { return i == 0 ? o[0] : i == nx - 1 ? xHi : o[0] + (i + 0.5) * r; };
    auto yAt = [&](int j) { return j == 0 ? o[1] : j == ny - 1 ? yHi : o[1] + (j + 0.5) * r; };
    const bool withValues = value && *value;

    // A surface of heights `z` seen from the side `up` (+1 above, -1 below).
    auto surface = [&](auto z, double up) {
        // A tile of one exact height needs just four vertices. Values rule this out, as they may
        // vary across a level face. Every column is compared, not just the picked ones, and a NaN
        // height never equals itself, so an empty column also ends the shortcut.
        bool flat = !withValues;
        const double z00 = z(i0, j0);
        for (int i = i0; i <= i1 && flat; ++i)
            for (int j = j0; j <= j1 && flat; ++j) flat = z(i, j) == z00;
        if (flat && std::isfinite(z00)) {
            const Vec3 n{0, 0, up};
            uint32_t a = addVertex(out, {xAt(i0), yAt(j0), z00}, n, value);
            uint32_t b = addVertex(out, {xAt(i1), yAt(j0), z00}, n, value);
            uint32_t c = addVertex(out, {xAt(i1), yAt(j1), z00}, n, value);
            uint32_t d = addVertex(out, {xAt(i0), yAt(j1), z00}, n, value);
            // The lower surface reverses the corner order so that its triangles face down.
            if (up > 0) quad(out, a, b, c, d);
            else quad(out, a, d, c, b);
            return;
        }
        // Maps each picked column to its vertex; UINT32_MAX stays where the column is empty.
        std::vector<uint32_t> index(static_cast<size_t>(w) * h, UINT32_MAX);
        for (int ci = 0; ci < w; ++ci)
            for (int cj = 0; cj < h; ++cj) {
                const int i = cols[static_cast<size_t>(ci)], j = rows[static_cast<size_t>(cj)];
                const double zc = z(i, j);
                if (!std::isfinite(zc)) continue;
                // The slope from the neighbours that hold material.
                auto slope = [&](int di, int dj) {
                    const int ia = std::max(0, i - di), ib = std::min(nx - 1, i + di);
                    const int ja = std::max(0, j - dj), jb = std::min(ny - 1, j + dj);
                    double za = z(ia, ja), zb = z(ib, jb);
                    double pa = di ? xAt(ia) : yAt(ja), pb = di ? xAt(ib) : yAt(jb);
                    if (!std::isfinite(za)) za = zc, pa = di ? xAt(i) : yAt(j);
                    if (!std::isfinite(zb)) zb = zc, pb = di ? xAt(i) : yAt(j);
                    return pb > pa ? (zb - za) / (pb - pa) : 0.0;
                };
                const int s = std::max(step, 1);
                // For a height z(x, y) the upward normal is (-dz/dx, -dz/dy, 1), and the downward
                // one is its negative. A slope of 2 along x gives (-2, 0, 1) above and (2, 0, -1)
                // below, before addVertex scales it.
                const Vec3 n{-up * slope(s, 0), -up * slope(0, s), up};
                index[static_cast<size_t>(ci) * h + cj] = addVertex(out, {xAt(i), yAt(j), zc}, n, value);
            }
        for (int ci = 0; ci + 1 < w; ++ci)
            for (int cj = 0; cj + 1 < h; ++cj) {
                auto at = [&](int a, int b) { return index[static_cast<size_t>(a) * h + b]; };
                const uint32_t a = at(ci, cj), b = at(ci + 1, cj), c = at(ci + 1, cj + 1), d = at(ci, cj + 1);
                // A cell with an empty corner is left out, so the surface ends at the last full
                // cell beside a hole.
                if (a == UINT32_MAX || b == UINT32_MAX || c == UINT32_MAX || d == UINT32_MAX) continue;
                if (up > 0) quad(out, a, b, c, d);
                else quad(out, a, d, c, b);
            }
    };
    surface(top, 1.0);
    surface(bottom, -1.0);

    // The walls on the stock's faces, between the two surfaces.
    auto wall = [&](int ia, int ja, int ib, int jb, Vec3 n) {
        const double ta = top(ia, ja), tb = top(ib, jb);
        if (!std::isfinite(ta) || !std::isfinite(tb)) return;
        const double ba = bottom(ia, ja), bb = bottom(ib, jb);
        uint32_t p = addVertex(out, {xAt(ia), yAt(ja), ba}, n, value);
        uint32_t q = addVertex(out, {xAt(ib), yAt(jb), bb}, n, value);
        uint32_t s = addVertex(out, {xAt(ib), yAt(jb), tb}, n, value);
        uint32_t t = addVertex(out, {xAt(ia), yAt(ja), ta}, n, value);
        quad(out, p, q, s, t);
    };
    for (int c = 0; c + 1 < w; ++c) {
        const int i = cols[static_cast<size_t>(c)], k = cols[static_cast<size_t>(c) + 1];
        if (j0 == 0) wall(i, 0, k, 0, {0, -1, 0});
        // The columns are passed in reverse here, which turns the winding towards +Y; the -X wall
        // below does the same.
        if (j1 == ny - 1) wall(k, j1, i, j1, {0, 1, 0});
    }
    for (int c = 0; c + 1 < h; ++c) {
        const int j = rows[static_cast<size_t>(c)], k = rows[static_cast<size_t>(c) + 1];
        if (i0 == 0) wall(0, k, 0, j, {-1, 0, 0});
        if (i1 == nx - 1) wall(i1, j, i1, k, {1, 0, 0});
    }
}

// Walks the cells along Z, with `prev` holding the last ring while material continues and empty in
// a gap. Just the outer end of each column is used, so a bore is not drawn. Each vertex gets NaN
// as its value.
void meshLathe(const LatheStock& s, int segments, DisplayMesh& out) {
    out.clear();
    const int n = s.cells();
    const double res = s.resolution();
    auto radius = [&](int k) {
        const Ray& c = s.column(k);
        return c.empty() ? NAN : static_cast<double>(c.back().hi);
    };
    auto zAt = [&](int k) { return k == 0 ? s.z0() : k == n - 1 ? s.z0() + n * res : s.z0() + (k + 0.5) * res; };
    const double step = 2.0 * std::numbers::pi / segments;
    std::vector<uint32_t> prev, ring;
    // The rim repeats the ring's positions with an axial normal, so the edge between face and side
    // is shaded sharp. `dir` is +1 or -1 and also selects the winding.
    auto cap = [&](int k, double dir) {
        const double z = zAt(k), r = radius(k);
        uint32_t centre = addVertex(out, {0, 0, z}, {0, 0, dir}, nullptr);
        std::vector<uint32_t> rim;
        for (int a = 0; a < segments; ++a)
            rim.push_back(addVertex(out, {r * std::cos(a * step), r * std::sin(a * step), z}, {0, 0, dir}, nullptr));
        for (int a = 0; a < segments; ++a) {
            // The modulo joins the last point to the first and closes the circle.
            const uint32_t p = rim[static_cast<size_t>(a)], q = rim[static_cast<size_t>((a + 1) % segments)];
            if (dir > 0) out.indices.insert(out.indices.end(), {centre, p, q});
            else out.indices.insert(out.indices.end(), {centre, q, p});
        }
    };
    for (int k = 0; k < n; ++k) {
        const double r = radius(k);
        if (!std::isfinite(r) || r <= 0.0) {
            // A gap ends the current piece: its last cell is capped towards +Z, and clearing
            // `prev` makes the next solid cell start a new piece with its own cap.
            if (!prev.empty()) cap(k - 1, 1.0);
            prev.clear();
            continue;
        }
        if (prev.empty()) cap(k, -1.0);
        const double ra = k > 0 && std::isfinite(radius(k - 1)) ? radius(k - 1) : r;
        const double rb = k + 1 < n && std::isfinite(radius(k + 1)) ? radius(k + 1) : r;
        // Change of radius along Z. With resolution 0.5, radii of 10 before and 9 after give -1,
        // so the normal's Z part is +1 and leans towards the thinner end.
        const double slope = (rb - ra) / (2.0 * res);
        ring.clear();
        for (int a = 0; a < segments; ++a) {
            const double c = std::cos(a * step), sn = std::sin(a * step);
            ring.push_back(addVertex(out, {r * c, r * sn, zAt(k)}, {c, sn, -slope}, nullptr));
        }
        if (!prev.empty())
            for (int a = 0; a < segments; ++a) {
                const size_t b = static_cast<size_t>((a + 1) % segments), aa = static_cast<size_t>(a);
                quad(out, prev[aa], prev[b], ring[b], ring[aa]);
            }
        // The new ring becomes `prev`; the old one is cleared before it is filled again.
        prev.swap(ring);
    }
    // Material reaching the last cell meets no gap to close it, so the end cap is added here.
    if (!prev.empty()) cap(n - 1, 1.0);
}

}  // namespace zeftran::sim
