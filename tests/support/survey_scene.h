// The large survey scene that the project tests and benchmarks build: a gently rolling topography on a 2.5 m grid
// and a scan of points on it, both at mine coordinates (from 500000, 7000000), so that file sizes, times and
// peak memory are measured on the same data everywhere. Built in place, no file involved.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/point_cloud/loaded_point_cloud.h"
#include "model/triangulation/triangulation_mesh.h"

namespace vantric::testing {

inline double survey_terrain_height(double x, double y) {
    return 300.0 + 20.0 * std::sin(x * 0.01) * std::cos(y * 0.013);
}

// A grid_side × grid_side vertex grid, two faces a cell: (grid_side - 1)² × 2 faces.
inline model::triangulation::TriangulationMesh survey_terrain_mesh(std::uint32_t grid_side) {
    std::vector<model::Vec3> vertices;
    vertices.reserve(std::size_t{grid_side} * grid_side);
    for (std::uint32_t j = 0; j < grid_side; ++j)
        for (std::uint32_t i = 0; i < grid_side; ++i) {
            const double x = 500000.0 + i * 2.5, y = 7000000.0 + j * 2.5;
            vertices.push_back({x, y, survey_terrain_height(x, y)});
        }
    std::vector<model::triangulation::Face> faces;
    faces.reserve(std::size_t{grid_side - 1} * (grid_side - 1) * 2);
    for (std::uint32_t j = 0; j + 1 < grid_side; ++j)
        for (std::uint32_t i = 0; i + 1 < grid_side; ++i) {
            const std::uint32_t p = j * grid_side + i, q = p + grid_side;
            faces.push_back({p, p + 1, q + 1});
            faces.push_back({p, q + 1, q});
        }
    return *model::triangulation::build_triangulation_mesh(std::move(vertices), std::move(faces));
}

// `count` points in rows of 4473 over the terrain, each up to a millimetre above it.
inline std::shared_ptr<std::vector<model::point_cloud::PointXyz>> survey_scan_points(std::size_t count) {
    auto points = std::make_shared<std::vector<model::point_cloud::PointXyz>>(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double x = 500000.0 + static_cast<double>(i % 4473) * 0.731;
        const double y = 7000000.0 + static_cast<double>(i / 4473) * 0.729;
        (*points)[i] = {x, y, survey_terrain_height(x, y) + static_cast<double>((i * 2654435761u) % 1000) * 1e-3};
    }
    return points;
}

}  // namespace vantric::testing
