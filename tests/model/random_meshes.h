// Meshes for the tests of the face index and the queries that walk it.
#pragma once

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "model/triangulation/triangulation_mesh.h"

namespace vantric::model::test {

inline triangulation::TriangulationMesh make_mesh(std::vector<Vec3> vertices, std::vector<triangulation::Face> faces) {
    auto mesh = triangulation::build_triangulation_mesh(std::move(vertices), std::move(faces));
    if (!mesh) ADD_FAILURE() << mesh.error().message();
    return std::move(*mesh);
}

// A jittered terrain grid far from the origin (as survey coordinates are), with some flat cells, plus a
// soup of random triangles: slivers, vertical faces and faces with repeated corners among them.
inline triangulation::TriangulationMesh random_mesh(unsigned seed, int cells) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3), height(90, 130), unit(0, 1);
    const double x0 = 500000, y0 = 7000000;
    std::vector<Vec3> v;
    std::vector<triangulation::Face> f;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i)
            v.push_back({x0 + i * 5 + jitter(rng), y0 + j * 5 + jitter(rng), (i + j) % 5 == 0 ? 100.0 : height(rng)});
    auto at = [&](int i, int j) { return static_cast<std::uint32_t>(j * (cells + 1) + i); };
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            f.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            f.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    const double span = cells * 5.0;
    for (int k = 0; k < cells * 3; ++k) {
        const Vec3 a{x0 + unit(rng) * span, y0 + unit(rng) * span, height(rng)};
        const auto base = static_cast<std::uint32_t>(v.size());
        v.push_back(a);
        switch (k % 4) {
            case 0: v.push_back(a + Vec3{unit(rng) * 20, unit(rng) * 3, 5}); v.push_back(a + Vec3{unit(rng) * 3, unit(rng) * 20, -5}); break;
            case 1: v.push_back(a + Vec3{4, 2, 0}); v.push_back(a + Vec3{4, 2, 9}); break;    // vertical
            case 2: v.push_back(a + Vec3{30, 0.001, 0}); v.push_back(a + Vec3{60, 0.0, 1}); break;  // sliver
            default: v.push_back(a); v.push_back(a + Vec3{1, 1, 1}); break;                   // repeated corner
        }
        f.push_back({base, base + 1, base + 2});
    }
    return make_mesh(std::move(v), std::move(f));
}

}  // namespace vantric::model::test
