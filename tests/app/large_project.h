// A large project for the tests and benchmarks of saving and opening: a terrain surface of a grid of
// `grid_side` × `grid_side` vertices (two triangles a cell) and a scan of `points` points over it, added to the
// App's loaded project as new (unsaved) datasets.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/app_state.h"
#include "model/triangulation/triangulation_mesh.h"

namespace vantric::app::test {

inline double terrain_height(double x, double y) { return 300.0 + 20.0 * std::sin(x * 0.01) * std::cos(y * 0.013); }

inline void add_large_datasets(App& app, std::uint32_t grid_side, std::size_t points) {
    std::vector<model::Vec3> vertices;
    vertices.reserve(std::size_t{grid_side} * grid_side);
    for (std::uint32_t j = 0; j < grid_side; ++j)
        for (std::uint32_t i = 0; i < grid_side; ++i) {
            const double x = 500000.0 + i * 2.5, y = 7000000.0 + j * 2.5;
            vertices.push_back({x, y, terrain_height(x, y)});
        }
    std::vector<model::triangulation::Face> faces;
    faces.reserve(std::size_t{grid_side - 1} * (grid_side - 1) * 2);
    for (std::uint32_t j = 0; j + 1 < grid_side; ++j)
        for (std::uint32_t i = 0; i + 1 < grid_side; ++i) {
            const std::uint32_t p = j * grid_side + i, q = p + grid_side;
            faces.push_back({p, p + 1, q + 1});
            faces.push_back({p, q + 1, q});
        }
    LoadedTriangulation surface;
    surface.id = model::TriangulationId{app.datasets.next_ids.triangulation++};
    surface.name = "Topography";
    surface.mesh = std::make_shared<const model::triangulation::TriangulationMesh>(
        *model::triangulation::build_triangulation_mesh(std::move(vertices), std::move(faces)));
    surface.header.revision = 1;
    app.datasets.triangulations.push_back(std::move(surface));

    auto cloud_points = std::make_shared<std::vector<model::point_cloud::PointXyz>>(points);
    for (std::size_t i = 0; i < points; ++i) {
        const double x = 500000.0 + static_cast<double>(i % 4473) * 0.731;
        const double y = 7000000.0 + static_cast<double>(i / 4473) * 0.729;
        (*cloud_points)[i] = {x, y, terrain_height(x, y) + static_cast<double>((i * 2654435761u) % 1000) * 1e-3};
    }
    LoadedPointCloud cloud;
    cloud.id = model::PointCloudId{app.datasets.next_ids.point_cloud++};
    cloud.name = "Scan";
    cloud.points = std::move(cloud_points);
    cloud.header.revision = 1;
    app.datasets.point_clouds.push_back(std::move(cloud));
}

}  // namespace vantric::app::test
