// Tri-dexel stock: interval arithmetic on rays and the parallel sweep.
#include "sim/Dexel.h"

#include "sim/Reach.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <limits>

namespace zeftran::sim {

namespace {

constexpr int kChunkRows = 4;  // rows of rays per unit of parallel work
constexpr int kTileColumns = 16;  // a tile: the chunk's rows by this many rays
constexpr int kBlockChunks = 16, kBlockTiles = 16;  // a block: chunks by tiles
constexpr double kRemovedLength = 1e-4;  // less is rounding, not a cut

double coord(Vec3 p, int k) { return k == 0 ? p.x : k == 1 ? p.y : p.z; }

}  // namespace

double subtract(Ray& ray, float lo, float hi) {
    if (!(lo < hi) || ray.empty() || hi <= ray.front().lo || lo >= ray.back().hi) return 0.0;
    double removed = 0.0;
    size_t n = ray.size();
    // First interval that ends after lo.
    size_t i = 0;
    while (i < n && ray[i].hi <= lo) ++i;
    if (i == n || ray[i].lo >= hi) return 0.0;
    if (ray[i].lo < lo && ray[i].hi > hi) {
        // A hole inside one interval splits it.
        removed = static_cast<double>(hi) - lo;
        Interval upper{hi, ray[i].hi};
        ray[i].hi = lo;
        ray.insert(ray.begin() + static_cast<std::ptrdiff_t>(i) + 1, upper);
        return removed;
    }
    size_t first = i;  // the first interval wholly removed
    if (ray[i].lo < lo) {
        removed += static_cast<double>(ray[i].hi) - lo;
        ray[i].hi = lo;
        ++i;
        first = i;
    }
    size_t j = i;
    while (j < n && ray[j].hi <= hi) {
        removed += static_cast<double>(ray[j].hi) - ray[j].lo;
        ++j;
    }
    if (j < n && ray[j].lo < hi) {
        removed += static_cast<double>(hi) - ray[j].lo;
        ray[j].lo = hi;
    }
    ray.erase(ray.begin() + static_cast<std::ptrdiff_t>(first), ray.begin() + static_cast<std::ptrdiff_t>(j));
    return removed;
}

bool overlaps(const Ray& ray, double lo, double hi, double margin) {
    double a = lo + margin, b = hi - margin;
    if (!(a < b)) return false;
    for (const Interval& iv : ray) {
        if (iv.lo >= b) break;
        if (iv.hi > a) return true;
    }
    return false;
}

std::string tooManyRays(double rays, double resolution) {
    char text[160];
    std::snprintf(text, sizeof text, "the stock would need %.3g rays at resolution %g (at most %.3g): take a coarser --resolution",
                  rays, resolution, kMaxRays);
    return text;
}

TriDexel::TriDexel(const Box& box, double resolution) : res_(resolution) {
    double cells[3], rays = 0.0;
    for (int k = 0; k < 3; ++k) cells[k] = std::max(1.0, std::ceil((box.hi[k] - box.lo[k]) / res_ - 1e-9));
    for (int g = 0; g < 3; ++g) rays += cells[(g + 1) % 3] * cells[(g + 2) % 3];
    // Beyond this the rays' headers alone would take 32 GB.
    if (!(rays <= kMaxRays)) throw std::length_error(tooManyRays(rays, resolution));
    for (int k = 0; k < 3; ++k) {
        origin_[k] = box.lo[k];
        n_[k] = static_cast<int>(cells[k]);
    }
    for (int g = 0; g < 3; ++g) rays_[g].resize(static_cast<size_t>(n1(g)) * n2(g));
}

Vec3 TriDexel::rayOrigin(int g, int i, int j) const {
    double c[3] = {0, 0, 0};
    int a1 = (g + 1) % 3, a2 = (g + 2) % 3;
    c[a1] = origin_[a1] + (i + 0.5) * res_;
    c[a2] = origin_[a2] + (j + 0.5) * res_;
    return {c[0], c[1], c[2]};
}

void TriDexel::fillBox(const Box& box) {
    // Ray by ray as fill() does, without its list per ray (the 200 MB 3-axis
    // INC file at 0.1 mm: 6.0 s to 5.9 s, 7.5 s to 7.0 s of CPU).
    for (int g = 0; g < 3; ++g) {
        const int a1 = (g + 1) % 3, a2 = (g + 2) % 3;
        const float lo = static_cast<float>(box.lo[g] - origin_[g]), hi = static_cast<float>(box.hi[g] - origin_[g]);
        tbb::parallel_for(tbb::blocked_range<int>(0, n1(g)), [&](const tbb::blocked_range<int>& r) {
            for (int i = r.begin(); i < r.end(); ++i)
                for (int j = 0; j < n2(g); ++j) {
                    Ray& ray = this->ray(g, i, j);
                    ray.clear();
                    const Vec3 o = rayOrigin(g, i, j);
                    const double c1 = coord(o, a1), c2 = coord(o, a2);
                    if (c1 >= box.lo[a1] && c1 <= box.hi[a1] && c2 >= box.lo[a2] && c2 <= box.hi[a2] && lo < hi)
                        ray.push_back({lo, hi});
                }
        });
    }
    resetTiles();
}

void TriDexel::fill(const std::function<std::vector<Span>(int g, Vec3 origin)>& inside) {
    for (int g = 0; g < 3; ++g) {
        tbb::parallel_for(tbb::blocked_range<int>(0, n1(g)), [&](const tbb::blocked_range<int>& r) {
            for (int i = r.begin(); i < r.end(); ++i)
                for (int j = 0; j < n2(g); ++j) {
                    Ray& ray = this->ray(g, i, j);
                    ray.clear();
                    for (Span s : inside(g, rayOrigin(g, i, j))) {
                        float lo = static_cast<float>(s.lo - origin_[g]), hi = static_cast<float>(s.hi - origin_[g]);
                        if (lo < hi) ray.push_back({lo, hi});
                    }
                }
        });
    }
    resetTiles();
}

void TriDexel::rowRange(const Box& b, int axis, int count, int& lo, int& hi) const {
    lo = std::max(0, static_cast<int>(std::floor((b.lo[axis] - origin_[axis]) / res_ - 0.5)));
    hi = std::min(count - 1, static_cast<int>(std::ceil((b.hi[axis] - origin_[axis]) / res_ - 0.5)));
}

bool TriDexel::mayReach(const Box& b) const {
    if (b.empty()) return false;
    for (int g = 0; g < 3; ++g) {
        const int a1 = (g + 1) % 3, a2 = (g + 2) % 3;
        if (b.lo[g] >= origin_[g] + n_[g] * res_ || b.hi[g] <= origin_[g]) continue;
        int i0, i1, j0, j1;
        rowRange(b, a1, n1(g), i0, i1);
        rowRange(b, a2, n2(g), j0, j1);
        if (i0 > i1 || j0 > j1) continue;
        const int rowsPerBlock = kChunkRows * kBlockChunks, colsPerBlock = kTileColumns * kBlockTiles;
        for (int bi = i0 / rowsPerBlock; bi <= i1 / rowsPerBlock; ++bi)
            for (int bj = j0 / colsPerBlock; bj <= j1 / colsPerBlock; ++bj) {
                const TileBounds& t = blocks_[g][static_cast<size_t>(bi) * blockCols(g) + bj];
                // The test apply() makes per tile, with the block's hull.
                if (!(b.lo[g] >= origin_[g] + t.hi - kRemovedLength || b.hi[g] <= origin_[g] + t.lo + kRemovedLength))
                    return true;
            }
    }
    return false;
}

void TriDexel::apply(const std::vector<SweepJob>& jobs, std::vector<SweepResult>& results) {
    const size_t m = jobs.size();
    results.assign(m, SweepResult{});
    // A batch in the air (jobs without primitives) sets nothing up (the
    // 200 MB 3-axis INC file at 0.1 mm: 6.3 s to 6.0 s).
    if (std::all_of(jobs.begin(), jobs.end(), [](const SweepJob& j) { return j.cutBox.empty() && j.probeBox.empty(); }))
        return;
    for (int g = 0; g < 3; ++g) {
        const int a1 = (g + 1) % 3, a2 = (g + 2) % 3;
        const int chunks = (n1(g) + kChunkRows - 1) / kChunkRows;
        // Per job the chunks its boxes cross, and per chunk its jobs in
        // order, so that a chunk visits only the jobs that reach it.
        std::vector<int> firstChunk(m, 0), lastChunk(m, -1);
        std::vector<size_t> slot(m + 1, 0);  // per job, the first of its (job, chunk) entries
        std::vector<int> perChunk(static_cast<size_t>(chunks) + 1, 0);
        for (size_t k = 0; k < m; ++k) {
            Box b = jobs[k].cutBox;
            b.add(jobs[k].probeBox);
            if (!b.empty()) {
                int i0, i1;
                rowRange(b, a1, n1(g), i0, i1);
                if (i0 <= i1) {
                    firstChunk[k] = i0 / kChunkRows;
                    lastChunk[k] = i1 / kChunkRows;
                }
            }
            slot[k + 1] = slot[k] + static_cast<size_t>(lastChunk[k] - firstChunk[k] + 1);
            for (int c = firstChunk[k]; c <= lastChunk[k]; ++c) ++perChunk[static_cast<size_t>(c) + 1];
        }
        for (int c = 0; c < chunks; ++c) perChunk[static_cast<size_t>(c) + 1] += perChunk[static_cast<size_t>(c)];
        std::vector<uint32_t> chunkJobs(slot[m]);
        {
            std::vector<int> fill(perChunk.begin(), perChunk.end() - 1);
            for (size_t k = 0; k < m; ++k)
                for (int c = firstChunk[k]; c <= lastChunk[k]; ++c) chunkJobs[static_cast<size_t>(fill[static_cast<size_t>(c)]++)] = static_cast<uint32_t>(k);
        }
        if (slot[m] == 0) continue;  // no job reaches this grid: no threads to wake
        // The chunks any job reaches, one task each: a batch of the bench
        // program's raster reaches few chunks of X rays (its lines advance
        // slowly across them), which the default split shared among fewer
        // threads (the program at 0.1 mm: 1.13 s to 0.99 s on 15 cores).
        int chunk0 = chunks, chunk1 = -1;
        for (size_t k = 0; k < m; ++k)
            if (firstChunk[k] <= lastChunk[k]) {
                chunk0 = std::min(chunk0, firstChunk[k]);
                chunk1 = std::max(chunk1, lastChunk[k]);
            }
        std::vector<double> removed(slot[m], 0.0);
        std::vector<unsigned char> flags(slot[m], 0);
        // The primitives that serve this grid's rays, in one list with each
        // job's first (a list per job and grid took its toll: the bench
        // program at 0.1 mm on 15 cores, 0.99 s to 0.92 s).
        std::vector<const Primitive*> cutList;
        std::vector<size_t> cutFirst(m + 1, 0);
        for (size_t k = 0; k < m; ++k) {
            for (const Primitive& p : jobs[k].cut)
                if ((p.grids >> g) & 1) cutList.push_back(&p);
            cutFirst[k + 1] = cutList.size();
        }
        // Per job, whether a ray that none of its primitives may cut can be
        // passed over without its intervals (mayCut; the bench program at
        // 0.1 mm: 17.2 s without it, 6.8 s with it, on one core); the
        // rounding it allows for, well above a float's along the grid.
        const double margin = 1e-5 + 1e-6 * n_[g] * res_;
        std::vector<unsigned char> quick(m);
        std::vector<ReachTest> tests;  // per primitive of cutList
        tests.reserve(cutList.size());
        for (size_t k = 0; k < m; ++k) {
            quick[k] = oneSweptCutter(cutList.data() + cutFirst[k], cutFirst[k + 1] - cutFirst[k]);
            for (size_t q = cutFirst[k]; q < cutFirst[k + 1]; ++q) tests.emplace_back(*cutList[q], g, origin_[g], margin);
        }
        const int bcols = blockCols(g);
        tbb::parallel_for(tbb::blocked_range<int>(chunk0, chunk1 + 1), [&](const tbb::blocked_range<int>& r) {
            std::vector<const Primitive*> near;
            std::vector<const ReachTest*> nearTests;  // of the near cutters of a quick job
            std::vector<size_t> nearIndex;              // each one's primitive in `near`
            // Tiles of the chunk that a job cut, their bounds renewed once
            // the chunk's jobs are done (meanwhile too wide, never too
            // narrow): renewing them per job took 5 % of the bench program.
            std::vector<unsigned char> stale(static_cast<size_t>(tileCols(g)));
            for (int c = r.begin(); c < r.end(); ++c) {
                const int row0 = c * kChunkRows, row1 = std::min(n1(g), row0 + kChunkRows);
                for (int e = perChunk[static_cast<size_t>(c)]; e < perChunk[static_cast<size_t>(c) + 1]; ++e) {
                    const size_t k = chunkJobs[static_cast<size_t>(e)];
                    const SweepJob& job = jobs[k];
                    double removedHere = 0.0;
                    unsigned char flag = 0;
                    // The rays of the chunk that the box crosses, each with
                    // its coordinates across the grid.
                    auto each = [&](const Box& b, auto&& prepare, auto&& body) {
                        // Material never leaves the grid's own extent.
                        if (b.empty() || b.lo[g] >= origin_[g] + n_[g] * res_ || b.hi[g] <= origin_[g]) return;
                        int i0, i1, j0, j1;
                        rowRange(b, a1, n1(g), i0, i1);
                        rowRange(b, a2, n2(g), j0, j1);
                        i0 = std::max(i0, row0);
                        i1 = std::min(i1, row1 - 1);
                        if (i0 > i1 || j0 > j1) return;
                        // The stretches of the grid within the box's reach:
                        // a tile with no material there has no ray to visit
                        // (the walls of a pocket widen a tile's extent, not
                        // its stretches; the bench program at 0.1 mm: 6.95 s
                        // to 6.7 s on one core).
                        const uint64_t reach = stretches(g, b.lo[g] - origin_[g] - kRemovedLength, b.hi[g] - origin_[g] + kRemovedLength);
                        // Tiles of the chunk's rows by kTileColumns: their
                        // bounds along the rays skip the ones out of reach.
                        for (int tj = j0 / kTileColumns; tj <= j1 / kTileColumns; ++tj) {
                            TileBounds& tile = tiles_[g][static_cast<size_t>(c) * tileCols(g) + tj];
                            if (b.lo[g] >= origin_[g] + tile.hi - kRemovedLength || b.hi[g] <= origin_[g] + tile.lo + kRemovedLength)
                                continue;
                            if (!(tile.stretches & reach)) continue;
                            bool changed = false;
                            const int ja = std::max(j0, tj * kTileColumns), jb = std::min(j1, tj * kTileColumns + kTileColumns - 1);
                            if (!prepare(tile, origin_[a1] + (i0 + 0.5) * res_, origin_[a1] + (i1 + 0.5) * res_,
                                    origin_[a2] + (ja + 0.5) * res_, origin_[a2] + (jb + 0.5) * res_))
                                continue;
                            for (int i = i0; i <= i1; ++i) {
                                const double c1 = origin_[a1] + (i + 0.5) * res_;
                                if (c1 < b.lo[a1] || c1 > b.hi[a1]) continue;
                                for (int j = ja; j <= jb; ++j) {
                                    const double c2 = origin_[a2] + (j + 0.5) * res_;
                                    if (c2 < b.lo[a2] || c2 > b.hi[a2]) continue;
                                    Ray& ray = this->ray(g, i, j);
                                    if (ray.empty()) continue;
                                    // Material within the box's reach along the ray, not
                                    // only within the ray's hull (a pocket between walls).
                                    if (!overlaps(ray, b.lo[g] - origin_[g], b.hi[g] - origin_[g], -kRemovedLength) ||
                                        b.lo[g] >= origin_[g] + ray.back().hi - kRemovedLength ||
                                        b.hi[g] <= origin_[g] + ray.front().lo + kRemovedLength)
                                        continue;
                                    changed |= body(i, j, c1, c2, ray);
                                }
                            }
                            if (changed) stale[static_cast<size_t>(tj)] = 1;
                        }
                    };
                    auto inside = [&](const Primitive& p, double c1, double c2) {
                        return c1 >= p.box.lo[a1] && c1 <= p.box.hi[a1] && c2 >= p.box.lo[a2] && c2 <= p.box.hi[a2];
                    };
                    // The primitives whose boxes reach the tile's rays, in
                    // their order: a tile tests each box once, not per ray
                    // (the first 1 334 segments of the five-axis bench INC
                    // file, a tilted bull nose: 74 s before, 51 s after).
                    auto reaches = [&](const Primitive& p, double lo1, double hi1, double lo2, double hi2) {
                        return p.box.hi[a1] >= lo1 && p.box.lo[a1] <= hi1 && p.box.hi[a2] >= lo2 && p.box.lo[a2] <= hi2;
                    };
                    // A quick job tests only the primitives that may reach
                    // the tile's material along the rays (all of them still
                    // make the interval): above a ball end's ball the
                    // cylinder mostly cuts nothing (the bench program at
                    // 0.1 mm: 7.4 s to 6.9 s on one core).
                    auto prepareCut = [&](const TileBounds& tile, double lo1, double hi1, double lo2, double hi2) {
                        near.clear();
                        nearTests.clear();
                        nearIndex.clear();
                        for (size_t q = cutFirst[k]; q < cutFirst[k + 1]; ++q) {
                            if (!reaches(*cutList[q], lo1, hi1, lo2, hi2)) continue;
                            if (quick[k]) {
                                double lo, hi;
                                if (!tests[q].reach(lo, hi) ||
                                    (tile.hi >= lo && tile.lo <= hi && (tile.stretches & stretches(g, lo, hi)))) {
                                    nearTests.push_back(&tests[q]);
                                    nearIndex.push_back(near.size());
                                }
                            }
                            near.push_back(cutList[q]);
                        }
                        return !near.empty() && (!quick[k] || !nearTests.empty());
                    };
                    each(job.cutBox, prepareCut, [&](int i, int j, double c1, double c2, Ray& ray) -> bool {
                        if (quick[k]) {
                            bool may = false;
                            for (size_t q = 0; q < nearTests.size() && !may; ++q)
                                may = inside(*near[nearIndex[q]], c1, c2) && nearTests[q]->mayCut(ray, c1, c2);
                            if (!may) return false;
                        }
                        double oc[3] = {0, 0, 0};
                        oc[a1] = c1;
                        oc[a2] = c2;
                        const Vec3 o{oc[0], oc[1], oc[2]};
                        Span cut;
                        for (const Primitive* p : near)
                            if (inside(*p, c1, c2)) cut.hull(raySpan(*p, o, g));
                        if (cut.empty()) return false;
                        double d = subtract(ray, static_cast<float>(cut.lo - origin_[g]), static_cast<float>(cut.hi - origin_[g]));
                        if (g == 2) removedHere += d;
                        if (d > kRemovedLength) {
                            flag |= 1;
                            if (!lines_[g].empty()) {
                                size_t at = static_cast<size_t>(i) * n2(g) + j;
                                if (g != 2) {
                                    lines_[g][at] = job.line;
                                } else if (cut.lo - origin_[g] < lowest_[at]) {
                                    lowest_[at] = static_cast<float>(cut.lo - origin_[g]);
                                    lines_[g][at] = job.line;
                                }
                            }
                        }
                        return d > 0.0;
                    });
                    // Shank and holder against what the cut left.
                    // A holder's box widens the probe's box by far: along the
                    // rays too, only the pieces that reach the tile's material
                    // (the bench program: 65 million Z rays of the holder, high
                    // above the stock, tested for nothing; 12.8 s to 9.8 s on one core).
                    auto prepareProbe = [&](const TileBounds& tile, double lo1, double hi1, double lo2, double hi2) {
                        near.clear();
                        for (const Primitive& p : job.probe)
                            if (reaches(p, lo1, hi1, lo2, hi2) && p.box.lo[g] < origin_[g] + tile.hi &&
                                p.box.hi[g] > origin_[g] + tile.lo &&
                                (tile.stretches & stretches(g, p.box.lo[g] - origin_[g] - kRemovedLength,
                                                            p.box.hi[g] - origin_[g] + kRemovedLength)))
                                near.push_back(&p);
                        return !near.empty();
                    };
                    each(job.probeBox, prepareProbe, [&](int, int, double c1, double c2, Ray& ray) -> bool {
                        if ((flag & 6) == 6) return false;
                        double oc[3] = {0, 0, 0};
                        oc[a1] = c1;
                        oc[a2] = c2;
                        const Vec3 o{oc[0], oc[1], oc[2]};
                        for (const Primitive* q : near) {
                            const Primitive& p = *q;
                            unsigned char bit = p.tag ? 4 : 2;
                            if ((flag & bit) || !inside(p, c1, c2)) continue;
                            Span s = raySpan(p, o, g);
                            if (!s.empty() && overlaps(ray, s.lo - origin_[g], s.hi - origin_[g], kRemovedLength))
                                flag |= bit;
                        }
                        return false;
                    });
                    const size_t at = slot[k] + static_cast<size_t>(c - firstChunk[k]);
                    removed[at] = removedHere;
                    flags[at] = flag;
                }
                for (int tj = 0; tj < tileCols(g); ++tj) {
                    if (!stale[static_cast<size_t>(tj)]) continue;
                    stale[static_cast<size_t>(tj)] = 0;
                    tiles_[g][static_cast<size_t>(c) * tileCols(g) + tj] = tileBounds(g, c, tj);
                    dirty_[g][static_cast<size_t>(c) * bcols + tj / kBlockTiles] = 1;
                }
            }
        }, tbb::simple_partitioner());
        // Blocks over the tiles that changed.
        for (int c = chunk0; c <= chunk1; ++c)
            for (int bj = 0; bj < bcols; ++bj) {
                unsigned char& d = dirty_[g][static_cast<size_t>(c) * bcols + bj];
                if (!d) continue;
                d = 0;
                resetBlock(g, c / kBlockChunks, bj);
            }
        const double area = res_ * res_;
        for (size_t k = 0; k < m; ++k)
            for (size_t at = slot[k]; at < slot[k + 1]; ++at) {
                if (g == 2) results[k].removedVolume += removed[at] * area;
                unsigned char f = flags[at];
                if (f & 1) results[k].removed = true;
                if (f & 2) results[k].touchedShank = true;
                if (f & 4) results[k].touchedHolder = true;
            }
    }
}

int TriDexel::blockCols(int g) const { return (tileCols(g) + kBlockTiles - 1) / kBlockTiles; }

void TriDexel::resetBlock(int g, int bi, int bj) {
    const int chunks = (n1(g) + kChunkRows - 1) / kChunkRows;
    TileBounds t{std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
    for (int c = bi * kBlockChunks; c < std::min(chunks, (bi + 1) * kBlockChunks); ++c)
        for (int tj = bj * kBlockTiles; tj < std::min(tileCols(g), (bj + 1) * kBlockTiles); ++tj) {
            const TileBounds& u = tiles_[g][static_cast<size_t>(c) * tileCols(g) + tj];
            t.lo = std::min(t.lo, u.lo);
            t.hi = std::max(t.hi, u.hi);
        }
    blocks_[g][static_cast<size_t>(bi) * blockCols(g) + bj] = t;
}

int TriDexel::tileCols(int g) const { return (n2(g) + kTileColumns - 1) / kTileColumns; }

int TriDexel::stretchOf(int g, double along) const {
    // Monotonic in `along`, so that overlapping ranges share a stretch; clamped
    // before the conversion, whatever a box's coordinates.
    const double x = along * (64.0 / (n_[g] * res_));
    return x >= 63.0 ? 63 : x > 0.0 ? static_cast<int>(x) : 0;
}

uint64_t TriDexel::stretches(int g, double lo, double hi) const {
    const int a = stretchOf(g, lo), b = stretchOf(g, hi);
    return (~uint64_t{0} >> (63 - b)) & (~uint64_t{0} << a);
}

TriDexel::TileBounds TriDexel::tileBounds(int g, int chunk, int tj) const {
    TileBounds t{std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
    for (int i = chunk * kChunkRows; i < std::min(n1(g), (chunk + 1) * kChunkRows); ++i)
        for (int j = tj * kTileColumns; j < std::min(n2(g), (tj + 1) * kTileColumns); ++j) {
            const Ray& r = ray(g, i, j);
            if (r.empty()) continue;
            t.lo = std::min(t.lo, r.front().lo);
            t.hi = std::max(t.hi, r.back().hi);
            for (const Interval& iv : r) t.stretches |= stretches(g, iv.lo, iv.hi);
        }
    return t;
}

void TriDexel::resetTiles() {
    for (int g = 0; g < 3; ++g) {
        const int chunks = (n1(g) + kChunkRows - 1) / kChunkRows;
        tiles_[g].resize(static_cast<size_t>(chunks) * tileCols(g));
        for (int c = 0; c < chunks; ++c)
            for (int tj = 0; tj < tileCols(g); ++tj) tiles_[g][static_cast<size_t>(c) * tileCols(g) + tj] = tileBounds(g, c, tj);
        const int blockRows = (chunks + kBlockChunks - 1) / kBlockChunks;
        blocks_[g].resize(static_cast<size_t>(blockRows) * blockCols(g));
        dirty_[g].assign(static_cast<size_t>(chunks) * blockCols(g), 0);
        for (int bi = 0; bi < blockRows; ++bi)
            for (int bj = 0; bj < blockCols(g); ++bj) resetBlock(g, bi, bj);
    }
}

void TriDexel::trackLines() {
    for (int g = 0; g < 3; ++g) lines_[g].assign(rays_[g].size(), 0);
    lowest_.assign(rays_[2].size(), std::numeric_limits<float>::max());
}

double TriDexel::volume() const {
    double v = 0.0;
    for (const Ray& r : rays_[2])
        for (const Interval& iv : r) v += static_cast<double>(iv.hi) - iv.lo;
    return v * res_ * res_;
}

size_t TriDexel::memoryBytes() const {
    size_t b = 0;
    for (int g = 0; g < 3; ++g) {
        b += rays_[g].capacity() * sizeof(Ray);
        for (const Ray& r : rays_[g]) b += r.heapBytes();
    }
    return b;
}

}  // namespace zeftran::sim
