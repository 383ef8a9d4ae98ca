// Triangles of a machined stock for display: the milling stock's Z rays as
// the surfaces seen from above and below, joined by the walls at the stock's
// edge, in square tiles of columns that are meshed again only where the
// stock changed; the lathe stock as its profile revolved about Z.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "sim/Dexel.h"
#include "sim/Lathe.h"

namespace zeftran::sim {

// Indexed triangles with a normal and a value per vertex (the deviation
// from a part, NaN where none is given).
struct DisplayMesh {
    std::vector<float> positions;  // x, y, z
    std::vector<float> normals;    // x, y, z
    std::vector<float> values;
    std::vector<uint32_t> indices;
    void clear();
    size_t triangles() const { return indices.size() / 3; }
    void add(const DisplayMesh& other);
};

using PointValue = std::function<double(Vec3)>;

class TileMesher {
public:
    static constexpr int kTile = 64;  // columns along each side of a tile

    explicit TileMesher(const TriDexel& stock) : d_(stock) {}
    int tilesX() const { return (d_.cells()[0] + kTile - 1) / kTile; }
    int tilesY() const { return (d_.cells()[1] + kTile - 1) / kTile; }
    int tiles() const { return tilesX() * tilesY(); }
    // Tiles whose surface may change when the columns in `box` change (the
    // normals reach one column further).
    std::vector<int> tilesIn(const Box& box) const;
    // The tile's triangles; `value`, when set, gives each vertex its value.
    // With `step` > 1 only every step-th column and row (and the tile's
    // last) is meshed: a coarser picture while the view moves.
    void mesh(int tile, DisplayMesh& out, const PointValue* value = nullptr, int step = 1) const;

private:
    const TriDexel& d_;
};

// The revolved stock of a lathe program, `segments` around the axis.
void meshLathe(const LatheStock& stock, int segments, DisplayMesh& out);

}  // namespace zeftran::sim
