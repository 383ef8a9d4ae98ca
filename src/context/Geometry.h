// Small geometric value types shared by the engine: float triples, the
// output frame and one tool location.
#pragma once

#include <array>

namespace zeftran {

struct Vec3f {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

// Output frame: rows 0..2 are the view's axes, row 3 its origin.
struct McsMatrix {
    std::array<std::array<double, 3>, 4> m{};
    static McsMatrix identity() {
        McsMatrix r;
        r.m = {{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}, {0.0, 0.0, 0.0}}};
        return r;
    }
};

// One tool location: nine single-precision floats.
struct PathPoint {
    Vec3f position{0.0f, 0.0f, 0.0f};
    Vec3f toolAxis{0.0f, 0.0f, 1.0f};
    Vec3f surfaceVector{0.0f, 0.0f, 1.0f};
};

// Feed behaviour requested with a point.
enum class MotionKind : int { Feed = 0, Rapid = 1, SecondFeed = 2, NoFeed = 3 };

}  // namespace zeftran
