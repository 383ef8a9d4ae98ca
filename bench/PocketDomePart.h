// The design part of the simulation benchmark's 3-axis program, as binary
// STL: the stock of 0,0,-30 to 100,80,0 with the pocket (floor at Z -20,
// walls 5 in from the stock's sides) and the dome in it, as a height field
// of 0.5 mm squares closed by walls and a bottom.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "PocketDomeApt.h"

namespace zeftran::bench {

inline void writePocketDomePart(const std::string& path) {
    const double h = 0.5;
    const int nx = 200, ny = 160;
    auto top = [&](int i, int j) {
        const double x = i * h, y = j * h;
        if (x < 5 || x > 95 || y < 5 || y > 75) return 0.0;
        const double r2 = (x - kCx) * (x - kCx) + (y - kCy) * (y - kCy);
        return r2 < kSphere * kSphere ? std::max(kFloor, kCz + std::sqrt(kSphere * kSphere - r2)) : kFloor;
    };
    using P = std::array<float, 3>;
    std::vector<std::array<P, 3>> t;
    auto up = [&](int i, int j) { return P{float(i * h), float(j * h), float(top(i, j))}; };
    auto down = [&](int i, int j) { return P{float(i * h), float(j * h), -30.0f}; };
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            t.push_back({up(i, j), up(i + 1, j), up(i + 1, j + 1)});
            t.push_back({up(i, j), up(i + 1, j + 1), up(i, j + 1)});
            t.push_back({down(i, j), down(i + 1, j + 1), down(i + 1, j)});
            t.push_back({down(i, j), down(i, j + 1), down(i + 1, j + 1)});
        }
    for (int i = 0; i < nx; ++i)
        for (int j : {0, ny}) {
            t.push_back({down(i, j), down(i + 1, j), up(i + 1, j)});
            t.push_back({down(i, j), up(i + 1, j), up(i, j)});
        }
    for (int j = 0; j < ny; ++j)
        for (int i : {0, nx}) {
            t.push_back({down(i, j), down(i, j + 1), up(i, j + 1)});
            t.push_back({down(i, j), up(i, j + 1), up(i, j)});
        }
    std::ofstream f(path, std::ios::binary);
    const std::string header(80, '\0');
    f.write(header.data(), 80);
    const auto n = static_cast<uint32_t>(t.size());
    f.write(reinterpret_cast<const char*>(&n), 4);
    const float normal[3] = {0, 0, 0};
    const char attribute[2] = {0, 0};
    for (const auto& tri : t) {
        f.write(reinterpret_cast<const char*>(normal), 12);
        for (const P& p : tri) f.write(reinterpret_cast<const char*>(p.data()), 12);
        f.write(attribute, 2);
    }
}

}  // namespace zeftran::bench
