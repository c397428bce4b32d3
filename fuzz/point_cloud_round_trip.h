// What the point-cloud targets share: the points of a file that imports are saved in a project, as a save
// writes an imported cloud, and opened again. The import keeps only points with a finite position, which is
// all a project can store, so a file the program reports as written has to open with every point of the
// cloud, in the same order, and their colours.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "formats/point_cloud/point_cloud_file.h"
#include "model/point_cloud/loaded_point_cloud.h"
#include "project_round_trip.h"

namespace vantric::fuzz {

inline void check_point_cloud_round_trip(formats::point_cloud::PointCloudFileData data) {
    namespace pc = model::point_cloud;
    if (data.points.size() > 20'000) return;  // larger clouds take the same paths, only slower
    // What the import refuses: no points, or none with a finite position.
    formats::point_cloud::drop_non_finite_points(data);
    if (data.points.empty()) return;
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
    if (project->point_clouds.size() != 1)
        project_round_trip_fault("the saved point cloud did not come back:", std::to_string(cloud.point_count()) + " points");
    const pc::LoadedPointCloud& back = project->point_clouds.front().record;
    if (back.point_count() != cloud.point_count())
        project_round_trip_fault("the saved point count changed:",
                                 std::to_string(cloud.point_count()) + " to " + std::to_string(back.point_count()));
    std::string warnings;
    for (const std::string& w : project->warnings) warnings += w + "; ";
    if (!warnings.empty()) project_round_trip_fault("the saved point cloud opened with warnings:", warnings);
    const bool had_colors = cloud.colors && cloud.colors->size() == cloud.point_count();
    if (had_colors && (!back.colors || back.colors->size() != cloud.point_count()))
        project_round_trip_fault("the saved colours were lost");
    for (std::size_t k = 0; k < cloud.point_count(); ++k) {
        if (!((*cloud.points)[k] == (*back.points)[k])) project_round_trip_fault("a saved point moved");
        if (had_colors && (*cloud.colors)[k] != (*back.colors)[k]) project_round_trip_fault("a saved colour changed");
    }
}

}  // namespace vantric::fuzz
