// The 3-axis test program of the simulation benchmarks (the one bench_sim
// writes): a Z-level pocket around a dome, then a ball-end raster over the
// dome, in a stock of 0,0,-30 to 100,80,0.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace zeftran::bench {

// The dome: a sphere of radius 60 whose cap stands 18 above the pocket floor
// at Z -20, in a pocket of 100 x 80 in a stock of 100 x 80 x 30.
inline constexpr double kSphere = 60, kFloor = -20, kCapTop = -2;
inline constexpr double kCx = 50, kCy = 40, kCz = kCapTop - kSphere;

inline size_t writePocketDome(const std::string& path) {
    std::ofstream f(path, std::ios::binary);
    size_t moves = 0;
    char buf[128];
    auto go = [&](double x, double y, double z) {
        std::snprintf(buf, sizeof buf, "GOTO/%.4f,%.4f,%.4f\r\n", x, y, z);
        f << buf;
        ++moves;
    };
    f << "PARTNO/SIM BENCH\r\nUNITS/MM\r\nLOADTL/1,LENGTH,100\r\nCUTTER/10.000000\r\nSPINDL/RPM,8000,CLW\r\n"
         "FEDRAT/MMPM,2000\r\nRAPID\r\nGOTO/5,5,10\r\n";
    // Z-level roughing: lines along X every 4 mm (the tool's edge 5 from the
    // stock's sides), stopping short of the dome
    // (its section at that level, the tool radius and 0.5 mm to spare); the
    // tool leaves the cut at feed and travels at rapid above the stock.
    const double safe = 2;
    for (double z = -2; z >= kFloor - 1e-9; z -= 2) {
        double rz = z >= kCapTop ? 0 : std::sqrt(std::max(0.0, kSphere * kSphere - (z - kCz) * (z - kCz)));
        double keep = rz > 0 ? rz + 5.5 : 0;
        for (double y = 10; y <= 70 + 1e-9; y += 4) {
            double dy = std::fabs(y - kCy);
            auto pass = [&](double from, double to) {
                if (to <= from) return;  // the dome fills the line
                f << "RAPID\r\n";
                go(from, y, safe);
                go(from, y, z);
                for (double x = from; x < to - 1e-9; x += 2) go(std::min(x + 2, to), y, z);
                go(to, y, safe);
            };
            if (keep > dy) {
                double half = std::sqrt(keep * keep - dy * dy);
                pass(10, kCx - half);
                pass(kCx + half, 90);
            } else {
                pass(10, 90);
            }
        }
    }
    // Ball-end finishing: a raster along X over the dome, 0.18 mm apart,
    // points every 0.4 mm, the ball's centre on the offset surface.
    f << "LOADTL/2,LENGTH,100\r\nCUTTER/6.000000,3.000000\r\nSPINDL/RPM,12000,CLW\r\nFEDRAT/MMPM,3000\r\nRAPID\r\n";
    go(18, kCy - 31, 10);
    const double rb = 3;
    bool forward = true;
    for (double y = kCy - 31; y <= kCy + 31 + 1e-9; y += 0.18) {
        for (int k = 0; k <= 160; ++k) {
            double x = forward ? 18 + 0.4 * k : 82 - 0.4 * k;
            // The lowest tip height at which the ball clears the dome here.
            double tip = kFloor;
            double r = std::hypot(x - kCx, y - kCy);
            if (r < kSphere + rb) {
                double c = std::sqrt((kSphere + rb) * (kSphere + rb) - r * r);
                tip = std::max(kFloor, kCz + c - rb);
            }
            go(x, y, tip);
        }
        forward = !forward;
    }
    f << "RAPID\r\n";
    go(50, 40, 20);
    f << "END\r\n";
    return moves;
}

}  // namespace zeftran::bench
