// The inputs of the side-by-side triangulation timings, generated alike by our program and by the raw
// triangulator program it is compared with: plain numbers only, so that the peer needs nothing of ours.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <string_view>
#include <vector>

namespace surface_inputs {

struct Point {
    double x, y, z;
};

struct Line {
    std::vector<Point> points;
    bool closed = false;
};

inline double ground(double x, double y) { return 400.0 + 30.0 * std::sin(x / 170.0) * std::cos(y / 130.0) + 0.01 * x; }

// One closed polyline of a million vertices, a wobbly star.
inline std::vector<Line> star_polygon() {
    Line ring;
    ring.closed = true;
    const int n = 1'000'000;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        const double r = 5000.0 + 300.0 * std::sin(37.0 * a) + 40.0 * std::sin(911.0 * a);
        ring.points.push_back({r * std::cos(a), r * std::sin(a), 250.0 + 10.0 * std::sin(5.0 * a)});
    }
    return {ring};
}

// A 2 km square boundary with 999 wavy breaklines of 1000 points each across it: 999,004 vertices and
// 998,005 segments.
inline std::vector<Line> breakline_field() {
    std::vector<Line> lines;
    lines.push_back({{{0, 0, ground(0, 0)}, {2000, 0, ground(2000, 0)}, {2000, 2000, ground(2000, 2000)},
                      {0, 2000, ground(0, 2000)}},
                     true});
    for (int row = 1; row < 1000; ++row) {
        Line line;
        for (int k = 0; k < 1000; ++k) {
            const double x = 1.0 + k * 1.998;
            const double y = row * 2.0 + 0.6 * std::sin(x / 7.0 + row);
            line.points.push_back({x, y, ground(x, y)});
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Points and constraint segments between them, as one flat list each.
struct Scatter {
    std::vector<Point> points;
    std::vector<std::array<std::uint32_t, 2>> segments;
};

// 990,000 points over a 10 km square, 19,800 of them the ends of 9,900 short segments, all in random order.
inline Scatter random_scatter() {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> u(0.0, 10'000.0), angle(0.0, 2.0 * M_PI), length(5.0, 20.0);
    const std::size_t total = 990'000, segments = 9'900;
    std::vector<Point> ordered;
    ordered.reserve(total);
    for (std::size_t s = 0; s < segments; ++s) {
        const double x = u(rng), y = u(rng), a = angle(rng), l = length(rng);
        ordered.push_back({x, y, ground(x, y)});
        ordered.push_back({x + l * std::cos(a), y + l * std::sin(a), ground(x + l * std::cos(a), y + l * std::sin(a))});
    }
    while (ordered.size() < total) {
        const double x = u(rng), y = u(rng);
        ordered.push_back({x, y, ground(x, y)});
    }
    std::vector<std::uint32_t> slot(total);
    std::iota(slot.begin(), slot.end(), 0u);
    std::shuffle(slot.begin(), slot.end(), rng);
    Scatter out;
    out.points.resize(total);
    for (std::size_t i = 0; i < total; ++i) out.points[slot[i]] = ordered[i];
    for (std::size_t s = 0; s < segments; ++s) out.segments.push_back({slot[2 * s], slot[2 * s + 1]});
    return out;
}

// The case's lines as points and segments (closed lines include their closing segment).
inline Scatter flatten(const std::vector<Line>& lines) {
    Scatter out;
    for (const Line& line : lines) {
        const auto first = static_cast<std::uint32_t>(out.points.size());
        const auto n = static_cast<std::uint32_t>(line.points.size());
        out.points.insert(out.points.end(), line.points.begin(), line.points.end());
        for (std::uint32_t k = 0; k + 1 < n; ++k) out.segments.push_back({first + k, first + k + 1});
        if (line.closed && n > 2) out.segments.push_back({first + n - 1, first});
    }
    return out;
}

}  // namespace surface_inputs
