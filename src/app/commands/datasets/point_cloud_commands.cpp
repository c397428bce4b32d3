/*
 * Imports, closes, removes and hides the project's point clouds. Each accepted path gets a read
 * job of its own, whose result returns to apply_point_cloud_load to be installed and, if the scene
 * was empty, framed by the view. Closing keeps the entry and removing erases it, but both withdraw
 * the jobs that read the cloud and forget its item key.
 */
#include "app/commands/datasets/point_cloud_commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "app/app_state.h"
#include "app/commands/datasets/dataset_imports.h"
#include "app/commands/datasets/dataset_install.h"
#include "app/project_session.h"
#include "formats/point_cloud/point_cloud_file.h"
#include "logging/activity.h"

namespace vantric::app::commands::datasets {
namespace {

using model::point_cloud::LoadedPointCloud;

// The completion ends the pending item of a failed load as failed.
void report_point_cloud_failure(const Error& error) {
    logging::log_user_message(logging::MessageLevel::Warning, point_cloud_log_target, "Failed to load point cloud: {}",
                              error.chain());
}

void apply_point_cloud_load(App& app, jobs::JobId job, Result<LoadedPointCloud> result) {
    if (!result) return report_point_cloud_failure(result.error());
    // Has to be read before the install, which itself adds content; asked afterwards, the scene
    // would not look empty even for the first cloud.
    const bool had_content = scene_has_content(app);
    if (auto installed = install_loaded_point_cloud(app, std::move(*result)); !installed)
        return report_point_cloud_failure(installed.error());
    fit_view_if_first(app, had_content);
    // Its points still have to reach the GPU: the busy pointer stays until they have.
    jobs::finish_pending_item(app, job, true);
}

// Needs only the id, so it also works when the list holds no such cloud.
void withdraw_point_cloud(App& app, model::PointCloudId id) {
    jobs::withdraw_jobs_reading(app, jobs::JobSourceKind::LoadedPointCloud, id.value);
    forget_item_key(app, model::item_key(id));
}

}  // namespace

Status import_point_cloud_files(App& app, std::vector<std::filesystem::path> paths) {
    if (!active_document(app)) return fail(Error(no_project_for_import));
    // The paths are taken in order and the first failure ends the loop without undoing anything.
    // If the second of three files is missing, the first is already loading, the second's error is
    // returned and the third is not looked at.
    for (auto& path : paths) {
        if (!formats::point_cloud::point_cloud_format_from_extension(path))
            return fail("Unsupported point cloud file: {}", path_display_text(path));
        if (!names_regular_file(path)) return fail("Point cloud file does not exist: {}", path_display_text(path));
        // A file that is still being read is skipped without an error, and the remaining paths go
        // on.
        if (import_running(app, RunningImport::Kind::PointCloud, path)) continue;

        std::string name = file_stem_name(path, "Point cloud");
        std::string label = fmt::format("Loading {}", display_file_name(path));
        DatasetImport<LoadedPointCloud> import{
            RunningImport{RunningImport::Kind::PointCloud, 0, path, std::nullopt},
            std::move(label),
            [path, name = std::move(name)](JobProgress& progress) -> Result<LoadedPointCloud> {
                auto content = formats::point_cloud::read_point_cloud_file(path, borrowed_progress(progress));
                if (!content) return fail(std::move(content).error());
                // Logged by the job, so that they are filed under its activity.
                for (std::string& warning : content->warnings)
                    logging::log_user_text(logging::MessageLevel::Warning, point_cloud_log_target, std::move(warning));
                // The warnings have been moved from and logged; clearing them keeps emptied
                // strings out of the content that the cloud is built from.
                content->warnings.clear();
                return model::point_cloud::make_loaded_point_cloud(name, model::dataset_header_from_path(path),
                                                                   std::move(*content));
            },
            apply_point_cloud_load,
        };
        if (auto started = start_dataset_import(app, std::move(import)); !started) return fail(started.error());
    }
    return {};
}

void close_point_cloud(App& app, model::PointCloudId id) {
    auto& list = app.datasets.point_clouds;
    // An unknown id skips only the flag; the withdrawal and the bounds refresh still run.
    if (auto found = std::find_if(list.begin(), list.end(), [&](const LoadedPointCloud& c) { return c.id == id; });
        found != list.end())
        found->header.loaded = false;
    withdraw_point_cloud(app, id);
    refresh_scene_bounds(app);
}

void remove_point_cloud(App& app, model::PointCloudId id) {
    withdraw_point_cloud(app, id);
    // Without a matching cloud the project stays unchanged and the session is not written.
    if (std::erase_if(app.datasets.point_clouds, [&](const LoadedPointCloud& c) { return c.id == id; }) == 0) return;
    mark_active_project_changed(app);
    save_session(app);
    refresh_scene_bounds(app);
}

void toggle_point_cloud_visibility(App& app, model::PointCloudId id) {
    // The bounds are recomputed only when the toggle reports success.
    if (toggle_visibility_in(app, app.datasets.point_clouds, id)) refresh_scene_bounds(app);
}

}  // namespace vantric::app::commands::datasets
