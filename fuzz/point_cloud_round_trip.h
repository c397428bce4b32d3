// What the point-cloud targets share: the points of a file that imports are saved in a project, as a save
// writes an imported cloud, and opened again. A file the program reports as written has to open, with the
// same finite points in the same order and their colours (a project drops points without a finite position,
// with a warning).
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "formats/point_cloud/point_cloud_file.h"
#include "model/point_cloud/loaded_point_cloud.h"
#include "project_round_trip.h"

namespace vantric::fuzz {

inline bool finite_point(const model::point_cloud::PointXyz& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

inline void check_point_cloud_round_trip(formats::point_cloud::PointCloudFileData data) {
    namespace pc = model::point_cloud;
    if (data.points.size() > 20'000) return;  // larger clouds take the same paths, only slower
    // What the import refuses: no points, or none with a finite position and no header bounds either.
    if (data.points.empty()) return;
    if (!pc::compute_point_cloud_bounds(data.points) && !data.header_bounds) return;
    pc::PointCloudContent content;
    content.points = std::make_shared<const std::vector<pc::PointXyz>>(std::move(data.points));
    if (data.colors) content.colors = std::make_shared<const std::vector<std::uint32_t>>(std::move(*data.colors));
    pc::LoadedPointCloud cloud =
        pc::make_loaded_point_cloud("cloud", model::build_dataset_header(std::string_view("fuzz.las"), std::string_view("las")),
                                    std::move(content));
    cloud.id = model::PointCloudId{1};
    auto snapshot = fuzz_snapshot();
    snapshot.point_clouds.push_back(cloud);
    auto project = write_and_reopen(snapshot);
    if (!project) return;
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < cloud.point_count(); ++i)
        if (finite_point((*cloud.points)[i])) kept.push_back(i);
    if (kept.empty()) return;  // the project skips the cloud, with a warning
    if (project->point_clouds.size() != 1)
        project_round_trip_fault("the saved point cloud did not come back:", std::to_string(cloud.point_count()) + " points");
    const pc::LoadedPointCloud& back = project->point_clouds.front().record;
    if (back.point_count() != kept.size())
        project_round_trip_fault("the saved point count changed:",
                                 std::to_string(kept.size()) + " finite to " + std::to_string(back.point_count()));
    const bool had_colors = cloud.colors && cloud.colors->size() == cloud.point_count();
    if (had_colors && (!back.colors || back.colors->size() != kept.size())) project_round_trip_fault("the saved colours were lost");
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (!((*cloud.points)[kept[k]] == (*back.points)[k])) project_round_trip_fault("a saved point moved");
        if (had_colors && (*cloud.colors)[kept[k]] != (*back.colors)[k]) project_round_trip_fault("a saved colour changed");
    }
}

}  // namespace vantric::fuzz
