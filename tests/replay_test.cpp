// Playing a simulation back: the stock after any number of jobs, reached
// forwards or backwards from the kept states, the same as the run made it.
#include <gtest/gtest.h>

#include <string>

#include "sim/Replay.h"
#include "sim/StockMesh.h"
#include "toolpath/AptReader.h"

namespace zeftran::sim {
namespace {

using apt::MemorySource;

// Twelve passes of a D10 across a box, each deeper than the one before, an
// arc among them; small batches make many kept states.
std::string program() {
    std::string s = "UNITS/MM\nLOADTL/1\nCUTTER/10\nSPINDL/RPM,1000,CLW\nFEDRAT/MMPM,500\nRAPID\nGOTO/0,0,5\n";
    for (int k = 0; k < 12; ++k) {
        const std::string z = std::to_string(-0.5 * (k + 1));
        const std::string y = std::to_string(3 * k);
        s += "GOTO/0," + y + "," + z + "\nGOTO/40," + y + "," + z + "\n";
        if (k == 5) s += "CIRCLE/40," + std::to_string(3 * k + 5) + "," + z + ",0,0,1,5\nGOTO/40," +
                         std::to_string(3 * k + 10) + "," + z + "\n";
    }
    return s + "RAPID\nGOTO/40,40,5\n";
}

TEST(Replay, EveryJobCountGivesTheSameStockWhicheverWayItIsReached) {
    const std::string apt = program();
    Survey survey;
    std::string error;
    MemorySource first(apt);
    ASSERT_TRUE(surveyToolpath(first, survey, error)) << error;
    SimOptions options;
    Box b;
    b.add(Vec3{-10, -10, -10});
    b.add(Vec3{50, 50, 0});
    options.box = b;
    options.resolution = 0.5;
    options.batch = 4;
    Replay replay;
    replay.attach(options, survey.segments);
    Simulator sim(options, survey);
    replay.start(sim);
    MemorySource second(apt);
    ASSERT_TRUE(sim.run(second, error)) << error;
    replay.finish(sim);
    ASSERT_TRUE(replay.canSeek());
    EXPECT_GT(replay.keptStates(), 3u);
    const size_t n = replay.jobs();
    ASSERT_GT(n, 20u);
    EXPECT_EQ(replay.position(), n);
    EXPECT_DOUBLE_EQ(replay.mill()->volume(), sim.result().finalVolume);

    // Backwards one job at a time, then forwards: the same volumes, never
    // growing as jobs are added.
    std::vector<double> back(n + 1);
    for (size_t k = n + 1; k-- > 0;) {
        replay.seek(k);
        back[k] = replay.mill()->volume();
    }
    EXPECT_DOUBLE_EQ(back[0], sim.result().stockVolume);
    EXPECT_DOUBLE_EQ(back[n], sim.result().finalVolume);
    for (size_t k = 0; k <= n; ++k) {
        const Box changed = replay.seek(k);
        EXPECT_DOUBLE_EQ(replay.mill()->volume(), back[k]) << k;
        if (k == 0) continue;
        EXPECT_LE(back[k], back[k - 1]);
        if (back[k] < back[k - 1]) {
            EXPECT_FALSE(changed.empty()) << k;
        }
    }
    // A long jump back and the statements' jobs by line.
    replay.seek(n / 2);
    EXPECT_DOUBLE_EQ(replay.mill()->volume(), back[n / 2]);
    EXPECT_TRUE(replay.seek(n / 2).empty());
    const size_t line = replay.line(n / 2);
    EXPECT_LE(replay.jobsBefore(line), n / 2);
    EXPECT_GT(replay.jobsThrough(line), n / 2);
    EXPECT_EQ(replay.line(replay.jobsBefore(line)), line);
}

TEST(StockMesh, TilesCoverTheTopAndOnlyChangedTilesAreNamed) {
    Box b;
    b.add(Vec3{0, 0, -10});
    b.add(Vec3{100, 70, 0});
    TriDexel d(b, 0.5);
    d.fillBox(b);
    TileMesher mesher(d);
    ASSERT_EQ(mesher.tilesX(), 4);  // 200 columns in tiles of 64
    ASSERT_EQ(mesher.tilesY(), 3);  // 140
    // An uncut stock: each tile's top and bottom are one quad each.
    DisplayMesh m;
    mesher.mesh(0, m);
    EXPECT_EQ(m.triangles(), 4u + 2u * 2u * 64u);  // and the walls at the two stock faces it touches
    for (size_t k = 0; k < m.positions.size() / 3; ++k) {
        EXPECT_GE(m.positions[3 * k + 2], -10.0f);
        EXPECT_LE(m.positions[3 * k + 2], 0.0f);
    }
    // A change inside one tile, away from its edges, names only it; near an
    // edge the neighbour too.
    Box inside;
    inside.add(Vec3{40, 40, -1});
    inside.add(Vec3{42, 42, 0});
    EXPECT_EQ(mesher.tilesIn(inside), std::vector<int>{5});
    Box edge;
    edge.add(Vec3{31.9, 40, -1});
    edge.add(Vec3{32.1, 41, 0});
    EXPECT_EQ(mesher.tilesIn(edge), (std::vector<int>{4, 5}));
}

}  // namespace
}  // namespace zeftran::sim
