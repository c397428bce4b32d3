// The terrain both scene benchmarks draw: a 1000 × 1000-cell grid of 2 m cells, two faces a cell (2,000,000
// faces), at survey coordinates far from the origin, with random heights of 300 to 340 m. Built once per program,
// with its face index, vertex order and unique edges as a load makes them.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "model/spatial/triangulation_index.h"
#include "model/triangulation/loaded_triangulation.h"

namespace vantric::bench {

inline constexpr int terrain_cells = 1000;
inline constexpr double terrain_x0 = 500000, terrain_y0 = 7000000, terrain_side = terrain_cells * 2.0;

inline const std::vector<model::triangulation::LoadedTriangulation>& terrain_grid() {
    static const std::vector<model::triangulation::LoadedTriangulation> list = [] {
        namespace tri = model::triangulation;
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> height(0, 40);
        std::vector<model::Vec3> v;
        std::vector<tri::Face> f;
        v.reserve(std::size_t(terrain_cells + 1) * (terrain_cells + 1));
        for (int j = 0; j <= terrain_cells; ++j)
            for (int i = 0; i <= terrain_cells; ++i)
                v.push_back({terrain_x0 + i * 2.0, terrain_y0 + j * 2.0, 300 + height(rng)});
        auto at = [](int i, int j) { return static_cast<std::uint32_t>(j * (terrain_cells + 1) + i); };
        for (int j = 0; j < terrain_cells; ++j)
            for (int i = 0; i < terrain_cells; ++i) {
                f.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                f.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            }
        tri::LoadedTriangulation t;
        t.id = model::TriangulationId{1};
        t.name = "terrain";
        t.mesh = std::make_shared<const tri::TriangulationMesh>(*tri::build_triangulation_mesh(std::move(v), std::move(f)));
        t.index = std::make_shared<const model::spatial::TriangulationIndex>(model::spatial::build_triangulation_index(*t.mesh));
        t.vertex_order = std::make_shared<const std::vector<std::uint32_t>>(tri::face_order_by_morton_key(*t.mesh));
        t.edges = tri::triangulation_unique_edges(t.mesh->faces());
        return std::vector<tri::LoadedTriangulation>{std::move(t)};
    }();
    return list;
}

}  // namespace vantric::bench
