/*
 * Brings surfaces into the open project and carries out the list commands on those already there.
 * A mesh file passes from `import_triangulation_files` to a job that runs
 * `load_triangulation_from_mesh_file`, and `apply_mesh_load` then installs the result; a surface
 * built by a command enters through `add_triangulation_to_session`, which also replaces the
 * selection. The list commands look the entry up by id in `app.datasets.triangulations`, change it
 * in place and ask for a redraw. Whatever removes a surface has to call `withdraw_triangulation`
 * as well, because selection keys, dialogs and jobs refer to it by id and not through the entry.
 */
#include "app/commands/datasets/triangulation_session.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "app/app_state.h"
#include "app/commands/datasets/dataset_imports.h"
#include "app/commands/dataset_lookup.h"
#include "app/commands/datasets/dataset_install.h"
#include "app/jobs/completions.h"
#include "app/project_session.h"
#include "app/renderer_state.h"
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
    // The case is kept and only the last dot counts: "pit.v2.OBJ" gives "OBJ", ".obj" gives
    // nothing, and "pit." gives an empty string because the text after its dot is empty.
    const std::string name = path.filename().native();
    if (name.empty() || name == "." || name == "..") return {};
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string extension = name.substr(dot + 1);
    // An extension that is not UTF-8 becomes empty, so the loader reports it as unsupported
    // without putting broken bytes into the message.
    return is_valid_utf8(extension) ? extension : std::string();
}

// The read's own lines (what it loaded) go to the console from the worker, filed under the import's activity,
// which the job makes the worker's current one.
void console_line(MessageLevel level, std::string_view target, const std::string& text) {
    logging::log_user_text(level, target, text);
}

// The renderer may be absent, in which case there are no caches to drop; the redraw is requested
// either way.
void mark_scene_changed(App& app) {
    if (app.view.renderer) invalidate_scene_caches(*app.view.renderer);
    app.view.redraw_requested = true;
}

// The completion ends the pending item of a failed load as failed.
void report_triangulation_failure(const Error& error) {
    logging::log_user_message(logging::MessageLevel::Warning, session_log_target, "Failed to load triangulation: {}",
                              error.chain());
}

// Both failure paths return before `finish_pending_item`, so the pending item is marked as waiting
// for the GPU only when a surface was really installed.
void apply_mesh_load(App& app, jobs::JobId job, Result<LoadedMeshTriangulation> result) {
    if (!result) return report_triangulation_failure(result.error());
    // The installer gives the id and the unique name.
    std::string name = result->name;
    // The name is a separate copy because the whole result is moved in the same call, and the
    // order in which arguments are evaluated is not fixed. The empty id is a placeholder until the
    // install.
    LoadedTriangulation surface =
        triangulation::loaded_triangulation_from_mesh(model::TriangulationId{}, std::move(name), std::move(*result));
    if (auto installed = install_loaded_triangulation(app, std::move(surface)); !installed)
        return report_triangulation_failure(installed.error());
    // The surface still has to reach the GPU: the busy pointer stays until it has.
    jobs::finish_pending_item(app, job, true);
}

// The dialogs that chose the triangulation close with their choices cleared; a pick waiting in the view
// and the clip boundary's hover hint end whatever they were for.
void close_dialogs_for_triangulation(App& app, model::TriangulationId id) {
    auto& d = app.dialogs;
    d.surface_pick.reset();
    d.status_hint.reset();
    app.items.highlighted_items.clear();
    // A dialog with nothing chosen holds an empty optional, which never equals an id, so it is
    // left open.
    const auto chose = [id](const std::optional<model::TriangulationId>& choice) { return choice == id; };
    // Takes any number of choices and clears them together. If the trim dialog has 4 as its
    // surface and 7 as its reference, withdrawing 7 clears both, so the dialog does not reopen
    // half filled.
    const auto close = [](bool& open, auto&... choices) {
        open = false;
        (choices.reset(), ...);
    };
    if (chose(d.clip_surface.surface)) close(d.clip_surface.open, d.clip_surface.surface);
    if (chose(d.slice_by_z.surface)) close(d.slice_by_z.open, d.slice_by_z.surface);
    if (chose(d.contours.surface)) close(d.contours.open, d.contours.surface);
    if (chose(d.trim_to_topology.surface_to_trim) || chose(d.trim_to_topology.reference_topology))
        close(d.trim_to_topology.open, d.trim_to_topology.surface_to_trim, d.trim_to_topology.reference_topology);
    if (chose(d.cut_pit_shell.topology) || chose(d.cut_pit_shell.pit_shell))
        close(d.cut_pit_shell.open, d.cut_pit_shell.topology, d.cut_pit_shell.pit_shell);
    if (chose(d.merge_shell.topology) || chose(d.merge_shell.solid))
        close(d.merge_shell.open, d.merge_shell.topology, d.merge_shell.solid);
}

}  // namespace

// Works from the id alone and leaves the entry itself to the caller, so it can run after the entry
// has been erased, as `delete_triangulation` does.
void withdraw_triangulation(App& app, model::TriangulationId id) {
    forget_item_key(app, model::item_key(id));
    close_dialogs_for_triangulation(app, id);
    jobs::withdraw_jobs_reading(app, jobs::JobSourceKind::LoadedTriangulation, id.value);
    if (app.datasets.current_triangulation == id) app.datasets.current_triangulation.reset();
}

void toggle_triangulation_selection(App& app, model::TriangulationId id) {
    const LoadedTriangulation* entry = find_dataset(app.datasets.triangulations, id.value);
    if (!entry) return;
    auto& selection = app.items.selection;
    const model::ItemKey key = model::item_key(id);
    // Both conditions are needed: a surface that is active but not selected, or selected but not
    // active, is activated by this click and not switched off.
    if (app.datasets.current_triangulation == id && selection.contains(key)) {
        app.datasets.current_triangulation.reset();
        // Only this key is removed; other selected items stay selected.
        selection.erase(key);
        logging::log_user_message(logging::MessageLevel::Info, session_log_target, "Deselected triangulation '{}'",
                                  entry->name);
        app.view.redraw_requested = true;
        return;
    }
    // Has to be worked out before the selection is cleared. Dropping design objects from the
    // selection needs the full `refresh_selection_state`; otherwise a redraw is enough.
    const bool had_design_objects = std::any_of(selection.begin(), selection.end(), [](const model::ItemKey& k) {
        return k.kind == model::EntityKind::DesignObject;
    });
    app.datasets.current_triangulation = id;
    selection.clear();
    selection.insert(key);
    logging::log_user_message(logging::MessageLevel::Info, session_log_target, "Activated triangulation '{}'",
                              entry->name);
    if (had_design_objects)
        refresh_selection_state(app);
    else
        app.view.redraw_requested = true;
}

void toggle_triangulation_visibility(App& app, model::TriangulationId id) {
    LoadedTriangulation* entry = find_dataset(app.datasets.triangulations, id.value);
    if (!entry) return;
    const model::ItemKey key = model::item_key(id);
    // One toggle shows a surface that is hidden either way: by its own flag or among the hidden items.
    const bool displayed = entry->visible && !app.items.hidden_items.contains(key);
    // Showing has to settle both causes of hiding. With the flag set but the key among the hidden
    // items, `displayed` is false, so the flag stays true and the key is erased. Hiding only
    // lowers the flag and does not add the key.
    entry->visible = !displayed;
    if (!displayed) app.items.hidden_items.erase(key);
    entry->header.revision += 1;
    // `displayed` still holds the state before the toggle, so true means the surface has just been
    // hidden.
    logging::log_user_message(logging::MessageLevel::Info, session_log_target, "{} triangulation '{}'",
                              displayed ? "Hidden" : "Shown", entry->name);
    mark_active_project_changed(app);
    mark_scene_changed(app);
}

void delete_triangulation(App& app, model::TriangulationId id) {
    auto& list = app.datasets.triangulations;
    const auto found = std::find_if(list.begin(), list.end(), [&](const LoadedTriangulation& t) { return t.id == id; });
    if (found == list.end()) return;
    // Copied because erasing the entry invalidates `found`, and the log line below still needs the
    // name.
    const std::string name = found->name;
    list.erase(found);
    withdraw_triangulation(app, id);
    mark_scene_changed(app);
    logging::log_user_message(logging::MessageLevel::Info, session_log_target, "Deleted triangulation '{}' from project",
                              name);
    mark_active_project_changed(app);
    // Saved last, when the list, the active triangulation and the project's changed mark all
    // reflect the deletion.
    save_session(app);
}

void set_triangulation_color(App& app, model::TriangulationId id, const std::array<float, 4>& color) {
    LoadedTriangulation* entry = find_dataset(app.datasets.triangulations, id.value);
    if (!entry) return;
    entry->color = color;
    // The colour is announced by the new revision and a redraw; the scene caches are not
    // invalidated here, unlike for a visibility change.
    entry->header.revision += 1;
    mark_active_project_changed(app);
    logging::log_user_message(logging::MessageLevel::Info, session_log_target, "Set triangulation {} color to [{}, {}, {}, {}]",
                              id, color[0], color[1], color[2], color[3]);
    app.view.redraw_requested = true;
}

void detach_raster_from_triangulations(App& app, model::RasterTextureId raster) {
    bool changed = false;
    for (auto& entry : app.datasets.triangulations) {
        // An entry without a raster holds an empty optional, which differs from every id, so it is
        // skipped too.
        if (entry.raster_texture_id != raster) continue;
        entry.raster_texture_id.reset();
        entry.header.revision += 1;
        changed = true;
    }
    // A raster that no surface uses leaves the project unmarked and causes no redraw.
    if (!changed) return;
    mark_active_project_changed(app);
    app.view.redraw_requested = true;
}

Status add_triangulation_to_session(App& app, triangulation::TriangulationBuild build) {
    // The type is read before `build` is moved away below, as the log line needs it at the end.
    const triangulation::SurfaceType type = build.surface_type;
    // The id comes first because it is the step that can fail: an early return here leaves the
    // list, the active triangulation and the selection untouched.
    const model::TriangulationId id{VANTRIC_TRY(
        allocate_dataset_id_in(app.datasets.triangulations, app.datasets.next_ids.triangulation, "triangulation"))};
    // The shared step trims the name and makes it unique.
    std::string name = build.name;
    LoadedTriangulation surface = triangulation::loaded_triangulation_from_build(id, std::move(name), std::move(build));
    // `added` refers to the stored entry, so the message shows the final name, which may differ
    // from the build's. Nothing may be added to the list while the reference is in use.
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
    // Logged before the surface is added, so an operation that succeeded but could not be added
    // shows its summary followed by a warning.
    logging::log_user_text(logging::MessageLevel::Info, session_log_target, std::move(result->summary));
    if (auto added = add_triangulation_to_session(app, std::move(result->build)); !added)
        logging::log_user_text(logging::MessageLevel::Warning, session_log_target,
                               triangulation::triangulation_operation_failure_message(added.error()));
}

Status import_triangulation_files(App& app, std::vector<std::filesystem::path> paths) {
    if (!active_document(app)) return fail(Error(no_project_for_import));
    // Taken before any path is skipped: with three paths, one of them still being read, two jobs
    // start and the log says 3.
    const std::size_t requested = paths.size();
    for (auto& path : paths) {
        if (import_running(app, RunningImport::Kind::Triangulation, path)) continue;
        std::string name = triangulation::mesh_load_name(to_valid_utf8(path.native()));
        // The import owns copies of the path and the name, since the job outlives this call. The
        // body moves its name out when it runs, which is why the lambda is mutable and meant to
        // run once.
        DatasetImport<LoadedMeshTriangulation> import{
            RunningImport{RunningImport::Kind::Triangulation, 0, path, std::nullopt},
            fmt::format("Loading {}", display_file_name(path)),
            [path, name = std::move(name)](JobProgress& progress) mutable {
                return load_triangulation_from_mesh_file(path, std::move(name), &progress, console_line);
            },
            apply_mesh_load,
        };
        // Stops at the first job that cannot start. Jobs started for earlier paths keep running,
        // and the "Queued" line is not logged.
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
    // An empty extension is not looked up; it ends in the same error as an unknown one, before the
    // file is opened.
    const std::optional<formats::mesh::MeshFormat> format =
        extension.empty() ? std::nullopt : formats::mesh::mesh_format_from_extension(extension);
    if (!format)
        return fail(triangulation::mesh_read_error(shown, formats::mesh::unsupported_extension_error(extension).message()));

    const ReadProgress reading = [progress](std::uint64_t read, std::uint64_t expected) {
        if (!progress) return;
        // The divisor is at least 1 and at least what has been read, so an expected size of zero
        // or one that is too small gives no division by zero and no fraction above 1. Reading 3 MB
        // of 12 MB gives 0.25 × 0.21 = 0.0525.
        const double whole = static_cast<double>(std::max({expected, read, std::uint64_t{1}}));
        set_progress_fraction(*progress, 0.21 * std::min(1.0, static_cast<double>(read) / whole));
    };
    // Stays null when the caller passes no progress, and the parser's span is then built on a null
    // pointer.
    std::shared_ptr<JobProgress> shared;
    if (progress) shared = borrowed_progress(*progress);
    // Reading and parsing share one lambda so that the file's bytes go out of scope before the
    // mesh is prepared, and so that either failure gets the path added in one place below.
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
