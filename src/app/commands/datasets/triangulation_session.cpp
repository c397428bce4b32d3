#include "app/commands/datasets/triangulation_session.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "app/app_state.h"
#include "app/commands/datasets/dataset_imports.h"
#include "app/commands/datasets/dataset_install.h"
#include "app/project_session.h"
#include "app/selection_refresh.h"
#include "common/file_io.h"
#include "common/utf8_text.h"
#include "formats/mesh/mesh_reader.h"
#include "logging/activity.h"

namespace vantric::app::commands::datasets {
namespace {

using model::triangulation::LoadedTriangulation;
using triangulation::LoadedMeshTriangulation;
using triangulation::session_log_target;

constexpr std::size_t mesh_read_chunk = 4u << 20;

// The extension as the path writes it: the text after the last dot of a normal file name whose only dot is
// not its first character; empty when there is none or it is not UTF-8.
std::string written_extension(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    if (name.empty() || name == "." || name == "..") return {};
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string extension = name.substr(dot + 1);
    return is_valid_utf8(extension) ? extension : std::string();
}

// The read's own lines (what it loaded) go to the console from the worker, filed under the import's activity,
// which the job makes the worker's current one.
void console_line(MessageLevel level, std::string_view target, const std::string& text) {
    logging::log_user_text(level, target, text);
}

void mark_scene_changed(App& app) {
    if (app.view.renderer) invalidate_scene_caches(*app.view.renderer);
    app.view.redraw_requested = true;
}

// The completion ends the pending item of a failed load as failed.
void report_load_failure(const Error& error) {
    logging::log_user_message(logging::MessageLevel::Warning, session_log_target, "Failed to load triangulation: {}",
                              error.chain());
}

void apply_mesh_load(App& app, jobs::JobId job, Result<LoadedMeshTriangulation> result) {
    if (!result) return report_load_failure(result.error());
    // The installer gives the id and the unique name.
    std::string name = result->name;
    LoadedTriangulation surface =
        triangulation::loaded_triangulation_from_mesh(model::TriangulationId{}, std::move(name), std::move(*result));
    if (auto installed = install_loaded_triangulation(app, std::move(surface)); !installed)
        return report_load_failure(installed.error());
    // The surface still has to reach the GPU: the busy pointer stays until it has.
    jobs::finish_pending_item(app, job, true);
}

}  // namespace

Status add_triangulation_to_session(App& app, triangulation::TriangulationBuild build) {
    const triangulation::SurfaceType type = build.surface_type;
    const model::TriangulationId id{VANTRIC_TRY(
        allocate_dataset_id_in(app.datasets.triangulations, app.datasets.next_ids.triangulation, "triangulation"))};
    // The shared step trims the name and makes it unique.
    std::string name = build.name;
    LoadedTriangulation surface = triangulation::loaded_triangulation_from_build(id, std::move(name), std::move(build));
    const LoadedTriangulation& added = add_loaded_triangulation(app, std::move(surface));
    app.datasets.current_triangulation = id;

    auto& selection = app.items.selection;
    const bool had_design_objects = std::any_of(selection.begin(), selection.end(), [](const model::ItemKey& key) {
        return key.kind == model::EntityKind::DesignObject;
    });
    selection.clear();
    selection.insert(model::item_key(id));
    logging::log_user_text(logging::MessageLevel::Info, session_log_target,
                           triangulation::created_triangulation_message(added, type));
    if (had_design_objects) {
        refresh_selection_state(app);
    } else {
        mark_scene_changed(app);
    }
    return {};
}

void apply_triangulation_operation_result(App& app, triangulation::TriangulationOperationResult result) {
    if (!result) {
        logging::log_user_text(logging::MessageLevel::Warning, session_log_target,
                               triangulation::triangulation_operation_failure_message(result.error()));
        return;
    }
    logging::log_user_text(logging::MessageLevel::Info, session_log_target, std::move(result->summary));
    if (auto added = add_triangulation_to_session(app, std::move(result->build)); !added)
        logging::log_user_text(logging::MessageLevel::Warning, session_log_target,
                               triangulation::triangulation_operation_failure_message(added.error()));
}

Status import_triangulation_files(App& app, std::vector<std::filesystem::path> paths) {
    if (!active_document(app)) return fail(Error(no_project_for_import));
    const std::size_t requested = paths.size();
    for (auto& path : paths) {
        if (import_running(app, RunningImport::Kind::Triangulation, path)) continue;
        std::string name = triangulation::mesh_load_name(to_valid_utf8(path.native()));
        DatasetImport<LoadedMeshTriangulation> import{
            RunningImport{RunningImport::Kind::Triangulation, 0, path, std::nullopt},
            fmt::format("Loading {}", display_file_name(path)),
            [path, name = std::move(name)](JobProgress& progress) mutable {
                return load_triangulation_from_mesh_file(path, std::move(name), &progress, console_line);
            },
            apply_mesh_load,
        };
        if (auto started = start_dataset_import(app, std::move(import)); !started) return fail(started.error());
    }
    logging::log_user_message(logging::MessageLevel::Info, file_log_target, "Queued {} triangulation file(s) for import",
                              requested);
    return {};
}

Result<LoadedMeshTriangulation> load_triangulation_from_mesh_file(const std::filesystem::path& path, std::string name,
                                                                  JobProgress* progress,
                                                                  const triangulation::MessageSink& messages) {
    const std::string shown = to_valid_utf8(path.native());
    const std::string extension = written_extension(path);
    const std::optional<formats::mesh::MeshFormat> format =
        extension.empty() ? std::nullopt : formats::mesh::mesh_format_from_extension(extension);
    if (!format)
        return fail(triangulation::mesh_read_error(shown, formats::mesh::unsupported_extension_error(extension).message()));

    const ReadProgress reading = [progress](std::uint64_t read, std::uint64_t expected) {
        if (!progress) return;
        const double whole = static_cast<double>(std::max({expected, read, std::uint64_t{1}}));
        set_progress_fraction(*progress, 0.21 * std::min(1.0, static_cast<double>(read) / whole));
    };
    std::shared_ptr<JobProgress> shared;
    if (progress) shared = borrowed_progress(*progress);
    auto mesh = [&]() -> Result<model::triangulation::TriangulationMesh> {
        auto bytes = read_whole_file(path, mesh_read_chunk, reading);
        if (!bytes) return fail("{}", bytes.error().message());
        // The bytes are released once parsed.
        return formats::mesh::read_mesh_file(*format, *bytes, ProgressSpan{shared, 0.21f, 0.39f});
    }();
    if (!mesh) return fail(triangulation::mesh_read_error(shown, mesh.error().message()));
    return triangulation::prepare_loaded_mesh(std::move(name), shown, std::move(*mesh), progress, messages);
}

}  // namespace vantric::app::commands::datasets
