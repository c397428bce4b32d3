// The inputs of the side-by-side ray timings, generated alike by our program and by the ray tracer it is
// compared with: plain numbers only, so that the peer needs nothing of ours.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace ray_inputs {

struct Point {
    double x, y, z;
};

struct Terrain {
    std::vector<Point> vertices;
    std::vector<std::array<std::uint32_t, 3>> faces;
};

// 1001 × 1001 vertices at 2 m spacing with rolling heights: 2,000,000 faces.
inline Terrain terrain() {
    constexpr int n = 1001;
    Terrain t;
    t.vertices.reserve(n * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            t.vertices.push_back({400000.0 + 2.0 * i, 7000000.0 + 2.0 * j,
                                  300.0 + 20.0 * std::sin(i * 0.013) * std::cos(j * 0.017) + 0.3 * std::sin(i * 0.7 + j)});
    t.faces.reserve(2 * (n - 1) * (n - 1));
    for (std::uint32_t j = 0; j + 1 < n; ++j)
        for (std::uint32_t i = 0; i + 1 < n; ++i) {
            const std::uint32_t a = j * n + i;
            t.faces.push_back({a, a + 1, a + n + 1});
            t.faces.push_back({a, a + n + 1, a + n});
        }
    return t;
}

struct Ray {
    Point origin, direction;
};

// A million rays from 100-400 m above the terrain, pointing down at up to 45° off the vertical.
inline std::vector<Ray> rays() {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> x(400000, 402000), y(7000000, 7002000), z(400, 700), tilt(-1, 1);
    std::vector<Ray> out(1'000'000);
    for (auto& r : out) r = {{x(rng), y(rng), z(rng)}, {tilt(rng), tilt(rng), -1.0}};
    return out;
}

}  // namespace ray_inputs
