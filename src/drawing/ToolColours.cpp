// Tool colours: a fixed palette, then hues a golden angle apart.
#include "drawing/ToolColours.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zeftran::drawing {

namespace {

double colourDistance(uint32_t a, uint32_t b) {
    int dr = static_cast<int>(a >> 16) - static_cast<int>(b >> 16);
    int dg = static_cast<int>((a >> 8) & 255) - static_cast<int>((b >> 8) & 255);
    int db = static_cast<int>(a & 255) - static_cast<int>(b & 255);
    return std::sqrt(dr * dr + dg * dg + db * db);
}

// A colour of hue h (0..6), saturation and value.
uint32_t hsv(double h, double sat, double v) {
    double c = v * sat, x = c * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0)), m = v - c;
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(h) % 6) {
    case 0: r = c; g = x; break;
    case 1: r = x; g = c; break;
    case 2: g = c; b = x; break;
    case 3: g = x; b = c; break;
    case 4: r = x; b = c; break;
    default: r = c; b = x; break;
    }
    auto byte = [&](double u) { return static_cast<uint32_t>(std::lround(std::clamp(u + m, 0.0, 1.0) * 255.0)); };
    return byte(r) << 16 | byte(g) << 8 | byte(b);
}

// The first eleven from a palette that reads well on white; then hues a
// golden angle apart at five levels of value and three of saturation, each
// kept only when it is far from every colour before it and from the rapid
// red, and not too pale to see.
std::vector<uint32_t> makeToolColours() {
    std::vector<uint32_t> c = {0x1f77b4, 0x2ca02c, 0x9467bd, 0xff7f0e, 0x17becf, 0x8c564b,
                               0xe377c2, 0xbcbd22, 0x393b79, 0x637939, 0x7b4173};
    const double values[] = {0.35, 0.5, 0.65, 0.8, 0.92}, saturations[] = {1.0, 0.7, 0.45};
    double least = 45.0;
    for (int i = 0; c.size() < kDistinctTools; ++i) {
        if (i % 20000 == 19999) least *= 0.9;  // never needed for 99; keeps the loop finite
        double h = std::fmod(i * 137.50776, 360.0) / 60.0;
        uint32_t cand = hsv(h, saturations[(i / 5) % 3], values[i % 5]);
        bool far = colourDistance(cand, kRapidColour) >= least &&
                   (cand >> 16) + ((cand >> 8) & 255) + (cand & 255) < 650;
        for (uint32_t x : c) far = far && colourDistance(cand, x) >= least;
        if (far) c.push_back(cand);
    }
    return c;
}

}  // namespace

uint32_t toolColour(int tool) {
    static const std::vector<uint32_t> colours = makeToolColours();
    if (tool < 0) tool = 0;
    return colours[static_cast<size_t>(tool) % colours.size()];
}

}  // namespace zeftran::drawing
