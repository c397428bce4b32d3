// Point clouds in the open project: importing chosen files (one read job each, installed by
// `install_loaded_point_cloud`), and closing, removing and showing or hiding an entry.
//
// Interface thread only; the reading runs on job workers.
#pragma once

#include <filesystem>
#include <vector>

#include "common/error.h"
#include "model/ids.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::datasets {

// Starts one read job per path, in order: the path must have a point-cloud extension ("Unsupported point
// cloud file: {}") and name a regular file ("Point cloud file does not exist: {}"); a path still being read
// is skipped. A refused path ends the request there (the paths before it keep loading). Each cloud is named
// after its file's stem ("Point cloud" when blank) and installed into the project active now; the view is
// fitted when it is the first thing the scene shows. An install that fails (no point-cloud id left) is
// reported as the load's failure.
Status import_point_cloud_files(App& app, std::vector<std::filesystem::path> paths);

// Unloads the cloud (its entry stays, not loaded), withdraws the jobs that read it and forgets its item keys.
void close_point_cloud(App& app, model::PointCloudId id);
// Withdraws its jobs, forgets its keys and deletes the entry; a deletion marks the project changed and
// writes the session file.
void remove_point_cloud(App& app, model::PointCloudId id);
// Flips the cloud's visibility and raises its revision.
void toggle_point_cloud_visibility(App& app, model::PointCloudId id);

}  // namespace vantric::app::commands::datasets
