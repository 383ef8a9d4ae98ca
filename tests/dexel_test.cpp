// The tri-dexel stock's store and its shortcuts: a ray's intervals under
// subtraction, the quick test that passes over rays, and the tiles' culling
// along X and Y rays between walls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "sim/Dexel.h"
#include "sim/Reach.h"
#include "sim/Simulation.h"

using namespace zeftran::sim;
using zeftran::apt::MemorySource;

namespace {

// The set difference on plain intervals, as subtract() should leave them.
void subtractReference(std::vector<Interval>& v, float lo, float hi) {
    if (!(lo < hi)) return;
    std::vector<Interval> out;
    for (Interval iv : v) {
        if (iv.hi <= lo || iv.lo >= hi) {
            out.push_back(iv);
            continue;
        }
        if (iv.lo < lo) out.push_back({iv.lo, lo});
        if (iv.hi > hi) out.push_back({hi, iv.hi});
    }
    v = out;
}

void expectSame(const Ray& r, const std::vector<Interval>& v, int step) {
    ASSERT_EQ(r.size(), v.size()) << "step " << step;
    for (size_t k = 0; k < v.size(); ++k) {
        EXPECT_EQ(r[k].lo, v[k].lo) << "step " << step;
        EXPECT_EQ(r[k].hi, v[k].hi) << "step " << step;
    }
}

}  // namespace

// Holes, trims and removals on one ray, going from one interval to many and
// back (inline and on the heap), copied and moved on the way.
TEST(DexelRay, SubtractAgreesWithTheSetDifference) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> at(0.0f, 100.0f), width(0.0f, 12.0f);
    for (int run = 0; run < 200; ++run) {
        Ray ray{{0.0f, 100.0f}};
        std::vector<Interval> ref{{0.0f, 100.0f}};
        for (int step = 0; step < 40; ++step) {
            float lo = at(rng), hi = lo + width(rng);
            double removed = subtract(ray, lo, hi);
            double before = 0.0, after = 0.0;
            for (Interval iv : ref) before += static_cast<double>(iv.hi) - iv.lo;
            subtractReference(ref, lo, hi);
            for (Interval iv : ref) after += static_cast<double>(iv.hi) - iv.lo;
            EXPECT_NEAR(removed, before - after, 1e-4);
            expectSame(ray, ref, step);
            if (step % 7 == 3) {
                Ray copy = ray;
                expectSame(copy, ref, step);
                Ray moved = std::move(copy);
                ray = moved;
            }
            if (ref.empty()) break;
        }
    }
}

// Wherever cutting raySpan's interval from a ray would change it, the quick
// test says the primitive may cut it; and it does pass over rays.
TEST(DexelQuickTest, NeverPassesOverARayThatTheCutChanges) {
    std::vector<Primitive> prims;
    for (Vec3 move : {Vec3{0.4, 0.0, 0.0}, Vec3{0.4, 0.1, 0.25}, Vec3{0, 0, -3}, Vec3{0, 0, 0}, Vec3{2, -1, -0.5}}) {
        prims.push_back(sweptBall({1, 2, 3}, 3.0, move));
        prims.push_back(sweptCylinder({1, 2, 3}, {0, 0, 1}, 3.0, 15.0, move));
        prims.push_back(sweptCylinder({1, 2, 3}, {0, 0, -1}, 2.0, 5.0, move));
        prims.push_back(sweptCylinder({1, 2, 3}, {1, 0, 0}, 2.0, 5.0, move));
        prims.push_back(sweptBullNose({1, 2, 3}, 2, 1.0, 3.0, 1.0, 6, move));
        // Tilted: the slab between the planes across the axis.
        auto unitOf = [](Vec3 v) { return (1.0 / zeftran::apt::length(v)) * v; };
        const Vec3 tilted = unitOf(Vec3{0.3, -0.5, 0.8});
        prims.push_back(sweptCylinder({1, 2, 3}, tilted, 3.0, 12.0, move));
        prims.push_back(sweptTiltedBullNose({1, 2, 3}, tilted, 3.0, 1.0, 9.0, move, 1e-3));
        prims.push_back(sweptCone({1, 2, 3}, unitOf(Vec3{-0.9, 0.1, -0.4}), 0.5, 3.0, 4.0, move));
    }
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> across(-5.0, 12.0), along(-8.0, 24.0), unit(0.0, 1.0);
    const double originG = -10.0, margin = 1e-5;
    int cut = 0, passed = 0;
    for (const Primitive& p : prims)
        for (int g = 0; g < 3; ++g) {
            if (!((p.grids >> g) & 1)) continue;
            const ReachTest test(p, g, originG, margin);
            for (int n = 0; n < 3000; ++n) {
                double c[3] = {0, 0, 0};
                const double c1 = across(rng), c2 = across(rng);
                c[(g + 1) % 3] = c1;
                c[(g + 2) % 3] = c2;
                const Vec3 o{c[0], c[1], c[2]};
                const Span s = raySpan(p, o, g);
                // Material from one or two intervals, their ends often just
                // beside the interval's (where rounding decides).
                std::vector<double> ends;
                for (int e = 0; e < 4; ++e) {
                    double x = along(rng);
                    if (!s.empty() && unit(rng) < 0.5) {
                        const double near = unit(rng) < 0.5 ? s.lo : s.hi;
                        const double d = std::pow(10.0, -7.0 + 6.0 * unit(rng)) * (unit(rng) < 0.5 ? -1 : 1);
                        x = near + d;
                    }
                    ends.push_back(x - originG);
                }
                std::sort(ends.begin(), ends.end());
                Ray ray;
                for (size_t e = 0; e + 1 < ends.size(); e += 2)
                    if (static_cast<float>(ends[e]) < static_cast<float>(ends[e + 1]))
                        ray.push_back({static_cast<float>(ends[e]), static_cast<float>(ends[e + 1])});
                if (ray.empty()) continue;
                bool changed = false;
                if (!s.empty()) {
                    Ray after = ray;
                    subtract(after, static_cast<float>(s.lo - originG), static_cast<float>(s.hi - originG));
                    changed = after.size() != ray.size();
                    for (size_t k = 0; !changed && k < ray.size(); ++k)
                        changed = after[k].lo != ray[k].lo || after[k].hi != ray[k].hi;
                }
                const bool may = test.mayCut(ray, c1, c2);
                if (changed) {
                    ++cut;
                    ASSERT_TRUE(may) << "primitive " << (&p - prims.data()) << " grid " << g << " at " << c1 << ", "
                                     << c2 << ": interval " << s.lo << " .. " << s.hi;
                }
                if (!may) ++passed;
            }
        }
    EXPECT_GT(cut, 10000);
    EXPECT_GT(passed, 10000);
}

// A cross of two slots through walls: the X and Y rays above the floors keep
// no material inside the slots, though their tiles reach both walls.
TEST(DexelTiles, RaysBetweenWallsAreCut) {
    const std::string program =
        "LOADTL/1\nCUTTER/10\nSPINDL/RPM,1000,CLW\nFEDRAT/MMPM,500\n"
        "RAPID\nGOTO/30,-10,10\nGOTO/30,-10,-5\nGOTO/30,50,-5\nGOTO/30,50,10\n"
        "RAPID\nGOTO/-10,20,10\nGOTO/-10,20,-4\nGOTO/70,20,-4\nGOTO/70,20,10\n";
    SimOptions o;
    Box stock;
    stock.add(Vec3{0, 0, -10});
    stock.add(Vec3{60, 40, 0});
    o.box = stock;
    o.resolution = 0.2;
    Survey survey;
    std::string error;
    MemorySource first(program);
    ASSERT_TRUE(surveyToolpath(first, survey, error)) << error;
    Simulator sim(o, survey);
    MemorySource second(program);
    ASSERT_TRUE(sim.run(second, error)) << error;
    const TriDexel& d = *sim.mill();
    // X rays: no material between x 25 and 35 above Z -5; Y rays: none
    // between y 15 and 25 above Z -4 (a cell inside each side).
    struct Slot {
        int g;
        double lo, hi, floor;
    };
    int checked = 0;
    for (Slot slot : {Slot{0, 25.3, 34.7, -4.7}, Slot{1, 15.3, 24.7, -3.7}})
        for (int i = 0; i < d.n1(slot.g); ++i)
            for (int j = 0; j < d.n2(slot.g); ++j) {
                const Vec3 at = d.rayOrigin(slot.g, i, j);
                if (at.z <= slot.floor) continue;
                for (const Interval& iv : d.ray(slot.g, i, j)) {
                    const double lo = d.origin()[slot.g] + iv.lo, hi = d.origin()[slot.g] + iv.hi;
                    EXPECT_FALSE(lo < slot.hi && hi > slot.lo)
                        << "grid " << slot.g << " ray " << i << ", " << j << ": " << lo << " .. " << hi;
                }
                ++checked;
            }
    EXPECT_GT(checked, 1000);
}
