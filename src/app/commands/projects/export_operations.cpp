/*
 * Checks export requests against the open projects and loaded datasets, then hands the writing to
 * the background. A returned Status therefore says only whether an export was started; how the
 * write went is reported later. Each closure takes along the data it writes and does not go back
 * to the app's lists, which may change in the meantime. Block-model CSV runs as a job that logs
 * its own outcome, while the other formats go through the shared background write.
 */
#include "app/commands/projects/export_operations.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "app/app_state.h"
#include "app/commands/datasets/dataset_imports.h"
#include "app/commands/projects/file_operations.h"
#include "app/commands/projects/project_open.h"
#include "app/commands/projects/project_install.h"
#include "app/commands/projects/project_reading.h"
#include "app/commands/projects/project_saving.h"
#include "app/jobs/completions.h"
#include "common/utf8_text.h"
#include "formats/block_model_csv/csv_block_model.h"
#include "formats/dxf/dxf_export.h"
#include "formats/mesh/mesh_export.h"
#include "logging/activity.h"

namespace vantric::app::commands::projects {
namespace {

namespace op = file_operations;
using datasets::path_display_text;

// What a finished CSV export hands back; its outcome is success or an error.
struct Written {};

// An STL export warns when single precision moves a vertex by more than this, in metres.
constexpr double stl_rounding_tolerance = 1e-3;

// `failure` is a format string with one placeholder for the error chain, while `success` is
// finished text.
void log_outcome(std::string_view target, const Status& outcome, std::string success, std::string_view failure) {
    if (outcome) {
        logging::log_user_message(logging::MessageLevel::Info, target, "{}", success);
    } else {
        // The pattern is known only at run time, hence `fmt::runtime`; a second placeholder in it
        // would make fmt throw. The result is logged through "{}", so braces in a path or an error
        // are not read as placeholders.
        logging::log_user_message(logging::MessageLevel::Warning, target, "{}",
                                  fmt::format(fmt::runtime(failure), outcome.error().chain()));
    }
}

// The pointer leads into the session's project list, so use it at once and do not keep it for a
// background closure.
const model::ProjectDocument* open_project(const App& app, std::uint32_t runtime_id) {
    const auto& projects = app.session.projects;
    auto found = std::find_if(projects.begin(), projects.end(),
                              [&](const model::ProjectDocument& p) { return p.document_number == runtime_id; });
    return found == projects.end() ? nullptr : &*found;
}

Status start_dxf_export(App& app, const std::filesystem::path& path, std::uint32_t project, bool single_layer,
                        model::LayerId layer, std::string description) {
    if (is_project_path_open(app, path)) return fail(busy_path_error(path));
    const model::ProjectDocument* document = open_project(app, project);
    if (!document) return fail("The project selected for export is no longer open");

    formats::dxf::DxfExportJob job;
    job.single_layer = single_layer;
    job.layer_id = layer;
    // Layers and objects are copied here, so edits made after the request do not reach the file or
    // race with its writer.
    job.layers = document->design.layers;
    job.objects = document->design.objects;
    job.target = path;
    start_background_write(app, save_kinds::DxfExport{std::move(description)}, path,
                           [job = std::move(job)](const ProgressSpan&) mutable {
                               Status outcome;
                               // The exporter answers through a callback that refers to this local
                               // variable, so the answer must arrive before the closure returns.
                               // The closure is mutable because it moves the job out, which also
                               // means it can run only once.
                               job.send_result = [&outcome](Status s) { outcome = std::move(s); };
                               formats::dxf::export_dxf_drawing(std::move(job));
                               return outcome;
                           });
    return {};
}

// Gives a triangulation only when it is listed, marked as loaded and has a mesh; the STL check
// later dereferences that mesh without testing it again.
const LoadedTriangulation* loaded_triangulation(const App& app, model::TriangulationId id) {
    const auto& list = app.datasets.triangulations;
    auto found = std::find_if(list.begin(), list.end(), [&](const LoadedTriangulation& t) { return t.id == id; });
    if (found == list.end() || !found->header.loaded || !found->mesh) return nullptr;
    return &*found;
}

// Listed but unloaded models count as absent, so the caller has a single null case to handle.
const LoadedBlockModel* loaded_block_model(const App& app, model::BlockModelId id) {
    const auto& list = app.datasets.block_models;
    auto found = std::find_if(list.begin(), list.end(), [&](const LoadedBlockModel& m) { return m.id == id; });
    if (found == list.end() || !found->header.loaded) return nullptr;
    return &*found;
}

}  // namespace

bool save_list_has_path(const App& app, const std::filesystem::path& path) {
    const auto& saves = app.jobs.running_saves;
    // Entries without a target are skipped, so they cannot match any path. `paths_equal` decides
    // whether two paths name the same file, not a plain text comparison.
    return std::any_of(saves.begin(), saves.end(),
                       [&](const BackgroundSaveEntry& s) { return !s.target.empty() && paths_equal(s.target, path); });
}

Status export_layer_dxf(App& app, op::ExportLayerDxf request) {
    return start_dxf_export(app, request.path, request.project, true, request.layer,
                            fmt::format("layer {}", request.layer));
}

Status export_project_dxf(App& app, op::ExportProjectDxf request) {
    // The default layer id only fills the parameter, since `single_layer` is false.
    return start_dxf_export(app, request.path, request.project, false, model::LayerId{}, "project");
}

Status export_project_omf(App& app, op::ExportProjectOmf request) {
    // The extension is settled first, so that the checks below look at the name that will really
    // be written.
    std::filesystem::path path = with_default_extension(std::move(request.path), "omf");
    // The closure dereferences the snapshot without a test, so a null one has to be stopped here.
    if (!request.snapshot) return fail("There is no open Vantric data to export");
    // Two writers of one file would race for its last rename, and the open project's own file is rewritten
    // only by Save, which also records what was saved.
    if (is_project_path_open(app, path)) return fail(busy_path_error(path));
    for (const auto& project : app.session.projects)
        if (project.path && paths_equal(*project.path, path))
            return fail("{} is the open project's own file: use Save to write it", path_display_text(path));

    start_background_write(app, save_kinds::OmfExport{}, path,
                           [snapshot = std::move(request.snapshot), path](const ProgressSpan& progress) -> Status {
                               auto saved = formats::omf_project::save_omf_project(path, *snapshot, progress);
                               if (!saved) return fail(std::move(saved).error());
                               // Warnings belong to a file that was written, so they are logged
                               // only after success; a failed save returns its error alone.
                               for (const auto& warning : saved->warnings)
                                   logging::log_user_message(logging::MessageLevel::Warning, omf_log_target, "{}", warning);
                               return {};
                           });
    return {};
}

Status export_mesh(App& app, op::ExportMesh request) {
    const std::filesystem::path& path = request.path;
    // The file name alone selects the format, and an unknown ending is refused before anything is
    // started.
    const auto format = formats::mesh::mesh_export_format(path);
    if (!format) return fail("Choose a filename ending in .obj, .stl, or .ply");
    // Writing to a file that a triangulation import is still reading could change the data under
    // that import.
    if (datasets::import_running(app, RunningImport::Kind::Triangulation, path))
        return fail("A triangulation import from {} is still in progress", path_display_text(path));
    if (save_list_has_path(app, path)) return fail("A save to {} is already in progress", path_display_text(path));
    const LoadedTriangulation* surface = loaded_triangulation(app, request.triangulation);
    if (!surface) return fail("The selected triangulation is no longer loaded");

    std::string name = surface->name;
    logging::log_user_message(logging::MessageLevel::Info, file_log_target, "Exporting triangulation '{}' to {}", name,
                              path_display_text(path));
    auto window = app.view.window;
    const bool stl = *format == formats::mesh::MeshFormat::Stl;
    // Captures the mesh and a copy of the name, not `surface`, which points into the app's list
    // and may not outlast a change to it.
    start_background_write(app, save_kinds::TriangulationExport{name}, path,
                           [mesh = surface->mesh, path, window, stl, name](const ProgressSpan& progress) {
                               Status outcome;
                               formats::mesh::MeshExportJob job;
                               job.send_result = [&outcome](Status s) { outcome = std::move(s); };
                               job.target = path;
                               job.mesh = mesh;
                               job.progress = progress.progress;
                               // The redraw hook is set only when there is a window, so the
                               // callback itself needs no null test.
                               if (window) job.request_redraw = [window] { window->request_redraw(); };
                               formats::mesh::export_mesh_file(std::move(job));
                               // The format holds single-precision numbers only, which at mine coordinates
                               // move vertices by centimetres to decimetres: the file is what STL can hold,
                               // but the user is told what it lost.
                               if (outcome && stl) {
                                   // Near 500000 m, neighbouring single-precision values are
                                   // 0.03125 m apart, so rounding can move a coordinate by about
                                   // 0.016 m, well over the 0.001 m tolerance. Near 1000 m the
                                   // spacing is about 0.00006 m and no warning follows.
                                   const auto rounding = formats::mesh::stl_rounding(*mesh, stl_rounding_tolerance);
                                   if (rounding.vertices_moved > 0)
                                       logging::log_user_message(
                                           logging::MessageLevel::Warning, file_log_target,
                                           "STL stores single-precision coordinates: {} of {} vertices of '{}' moved by up "
                                           "to {:.3f} m in {}; OBJ and PLY keep full precision",
                                           rounding.vertices_moved, rounding.vertices_written, name,
                                           rounding.largest_shift, path_display_text(path));
                               }
                               return outcome;
                           });
    return {};
}

Status export_block_model_csv(App& app, op::ExportBlockModelCsv request) {
    std::filesystem::path path = with_default_extension(std::move(request.path), "csv");
    const LoadedBlockModel* model = loaded_block_model(app, request.block_model);
    if (!model) return fail("The selected block model is no longer loaded");

    // The job is filled from the model now, so the closure does not hold the pointer into the
    // dataset list.
    formats::block_model_csv::BlockModelCsvExport job{path, model->content, model->geometry, model->renderable};
    // Made before the job takes over; the completion step captures this text for its success
    // message.
    std::string shown = path_display_text(path);
    // The model is the source: unloading it before the file is written discards the outcome as stale.
    jobs::JobRequest<Written> work{
        fmt::format("Exporting {}…", operation_display_name(path)),
        {jobs::JobSource{jobs::JobSourceKind::LoadedBlockModel, 0, request.block_model.value}},
        [job = std::move(job)](const std::atomic<bool>& cancel, JobProgress&) -> Result<Written> {
            // The cancel flag goes down to the writer, and an error from it leaves the closure
            // here, so `Written` stands for a completed file.
            VANTRIC_TRY(formats::block_model_csv::export_block_model_csv(job, cancel));
            return Written{};
        },
        [shown](App&, Result<Written> result) {
            // Reduces the result to a Status for the shared logger: the empty `Written` carries
            // nothing to report, and an error is moved across whole.
            log_outcome(file_log_target, result ? Status{} : Status(fail(std::move(result).error())),
                        fmt::format("Exported block-model CSV to {}", shown), "Block-model CSV export failed: {}");
        },
        jobs::PoolChoice::Jobs,
        true,  // it writes the file: the exit waits for it
    };
    jobs::start_job<Written>(app, std::move(work), app.view.window);
    return {};
}

}  // namespace vantric::app::commands::projects
