// A large project for the tests and benchmarks of saving and opening: a terrain surface of a grid of
// `grid_side` × `grid_side` vertices (two triangles a cell) and a scan of `points` points over it, added to the
// App's loaded project as new (unsaved) datasets.
#pragma once

#include <cstdint>
#include <memory>

#include "app/app_state.h"
#include "support/survey_scene.h"

namespace vantric::app::test {

inline void add_large_datasets(App& app, std::uint32_t grid_side, std::size_t points) {
    LoadedTriangulation surface;
    surface.id = model::TriangulationId{app.datasets.next_ids.triangulation++};
    surface.name = "Topography";
    surface.mesh =
        std::make_shared<const model::triangulation::TriangulationMesh>(vantric::testing::survey_terrain_mesh(grid_side));
    surface.header.revision = 1;
    app.datasets.triangulations.push_back(std::move(surface));

    LoadedPointCloud cloud;
    cloud.id = model::PointCloudId{app.datasets.next_ids.point_cloud++};
    cloud.name = "Scan";
    cloud.points = vantric::testing::survey_scan_points(points);
    cloud.header.revision = 1;
    app.datasets.point_clouds.push_back(std::move(cloud));
}

}  // namespace vantric::app::test
