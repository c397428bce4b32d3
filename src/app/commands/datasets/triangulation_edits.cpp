/*
 * Starts the jobs that derive new triangulations from loaded ones, and unloads entries. Each start
 * validates on the interface thread, gathers names and meshes into an input that the worker can
 * use without the app, and lists the source triangulations the job depends on. The cuts share
 * `start_cut` and one completion; the merge has its own, since it can deliver several builds and
 * unload its sources afterwards. A refused start returns its error to the caller, whereas a job's
 * failure goes to its completion.
 */
#include "app/commands/datasets/triangulation_edits.h"

#include <memory>
#include <utility>

#include "app/app_state.h"
#include "app/commands/dataset_lookup.h"
#include "app/commands/datasets/dataset_imports.h"
#include "app/commands/datasets/geometry_job.h"
#include "app/commands/datasets/triangulation_session.h"
#include "app/project_session.h"
#include "app/renderer_state.h"
#include "logging/activity.h"
#include "model/design_database.h"
#include "triangulation_editing/cuts/edit_requests.h"
#include "triangulation_editing/cuts/pit_shell_cut.h"
#include "triangulation_editing/cuts/polyline_clip.h"
#include "triangulation_editing/cuts/topology_trim.h"
#include "triangulation_editing/cuts/z_slice.h"
#include "triangulation_editing/merge/merge_job.h"

namespace vantric::app::commands::datasets {
namespace {

namespace cuts = triangulation_editing::cuts;
namespace merge = triangulation_editing::merge;
using model::triangulation::LoadedTriangulation;
using triangulation::TriangulationOperationSuccess;

// A source is usable while its entry is in the list with a mesh to share.
const LoadedTriangulation* find_source(App& app, model::TriangulationId id) {
    const LoadedTriangulation* entry = find_dataset(app.datasets.triangulations, id.value);
    // The condition joins both tests, so a caller that gets a non-null entry may use its `mesh`
    // without another check.
    return entry && entry->mesh ? entry : nullptr;
}

void apply_operation(App& app, Result<TriangulationOperationSuccess> result) {
    apply_triangulation_operation_result(app, std::move(result));
}

// Common start of the cuts. The input is moved into the job and reaches `body` as const, because
// the lambda is not mutable; the label is copied into a string, since a view does not own its
// text. A new cut has to accept the input, the cancel flag and a progress sink, in that order.
template <typename Input, typename Body>
void start_cut(App& app, std::string_view label, std::vector<jobs::JobSource> sources, Input input, Body body) {
    start_geometry_job<TriangulationOperationSuccess>(
        app, std::string(label), std::move(sources),
        [input = std::move(input), body](const std::atomic<bool>& cancel, JobProgress& progress) {
            return body(input, cancel, job_progress_sink(progress));
        },
        apply_operation);
}

// Completion of the merge. It takes ids instead of entry pointers because the list can change
// while the job runs.
void apply_include_result(App& app, bool unload_sources, model::TriangulationId topology,
                          model::TriangulationId solid, Result<merge::IncludeOutcome> result) {
    if (!result) {
        logging::log_user_message(logging::MessageLevel::Warning, include_log_target, "Include failed: {}",
                                  result.error().chain());
        return;
    }
    // Composed before the loop below moves the builds out of the result.
    logging::log_user_text(logging::MessageLevel::Info, include_log_target, merge::include_success_message(*result));
    for (auto& build : result->builds) {
        if (auto added = add_triangulation_to_session(app, std::move(build)); !added) {
            // No id left: what was added stays, the sources are kept.
            logging::log_user_message(logging::MessageLevel::Warning, include_log_target, "Include failed: {}",
                                      added.error().chain());
            return;
        }
    }
    // Reached only once the loop has added each build, so a failed install does not cost the user
    // the sources as well.
    if (unload_sources) {
        unload_triangulation(app, topology);
        unload_triangulation(app, solid);
    }
}

}  // namespace

Status start_z_range_slice(App& app, std::string name, model::TriangulationId surface, double z_min, double z_max) {
    // Comes before the lookup, so a bad range is reported even when the surface is missing too.
    VANTRIC_TRY(cuts::check_slice_range(z_min, z_max));
    const LoadedTriangulation* source = find_source(app, surface);
    if (!source) return fail("Triangulation not found");
    cuts::SliceInput input{std::move(name), source->name, source->mesh, z_min, z_max};
    start_cut(app, slice_job_label, {triangulation_source(surface)}, std::move(input),
              cuts::slice_triangulation_by_z_range);
    return {};
}

Status start_clip_by_polyline(App& app, std::string name, model::TriangulationId surface, model::ObjectId boundary,
                              cuts::PolylineClipMode mode) {
    const LoadedTriangulation* source = find_source(app, surface);
    if (!source) return fail("Triangulation not found");
    const model::ProjectDocument* project = active_document(app);
    // A closed project and an unknown id both reach `clip_boundary_points` as null.
    const model::DesignObject* object = project ? model::find_design_object(project->design, boundary) : nullptr;
    std::vector<model::Vec3> ring = VANTRIC_TRY(cuts::clip_boundary_points(object));
    cuts::ClipInput input{std::move(ring), std::move(name), source->name, source->mesh, mode};
    // Only the surface is listed as a source. The ring is already held in the input, so later
    // edits to the polyline do not reach the running job.
    start_cut(app, clip_job_label, {triangulation_source(surface)}, std::move(input), cuts::clip_surface_by_polyline);
    return {};
}

Status start_trim_to_topology(App& app, std::string name, model::TriangulationId target,
                              model::TriangulationId reference, cuts::TrimSide side) {
    // Compared before any lookup, so one id given twice gets this message even if it is not in the
    // list.
    if (target == reference) return fail("Surface to trim and topology must be different triangulations");
    const LoadedTriangulation* surface = find_source(app, target);
    if (!surface) return fail("Surface to trim not found");
    const LoadedTriangulation* topology = find_source(app, reference);
    if (!topology) return fail("Reference topology not found");
    cuts::TrimInput input{std::move(name), surface->name, topology->name, surface->mesh, topology->mesh, side};
    start_cut(app, trim_job_label, {triangulation_source(target), triangulation_source(reference)}, std::move(input),
              cuts::trim_surface_to_topology);
    return {};
}

Status start_pit_shell_cut(App& app, std::string name, model::TriangulationId topology, model::TriangulationId shell) {
    if (topology == shell) return fail("Topology and pit shell must be different triangulations");
    const LoadedTriangulation* ground = find_source(app, topology);
    if (!ground) return fail("Topology not found");
    const LoadedTriangulation* pit = find_source(app, shell);
    if (!pit) return fail("Pit shell not found");
    // The fields are positional, and the shell's mesh comes before the ground's, the reverse of
    // the source list below. Both meshes have the same type, so the compiler would not notice a
    // swap.
    cuts::PitShellCutInput input{std::move(name), ground->name, pit->mesh, ground->mesh};
    start_cut(app, pit_shell_job_label, {triangulation_source(topology), triangulation_source(shell)},
              std::move(input), cuts::run_pit_shell_cut);
    return {};
}

Status start_merge_shell_into_topology(App& app, std::string name, model::TriangulationId topology,
                                       model::TriangulationId solid, bool two_entities, bool unload_sources) {
    if (topology == solid) return fail("Topology and pit/stockpile solid must be different triangulations");
    const LoadedTriangulation* ground = find_source(app, topology);
    // The topology must also have its index, which is handed to the merge; the solid needs only a
    // mesh.
    if (!ground || !ground->index) return fail("Topology triangulation not found");
    const LoadedTriangulation* shape = find_source(app, solid);
    if (!shape) return fail("Pit/stockpile solid triangulation not found");
    merge::IncludeJobInput input{std::move(name), ground->name, shape->name, ground->mesh,
                                 ground->index, shape->mesh, two_entities};
    // Started directly, because `start_cut` fixes both the result type and the completion, and
    // this completion needs the ids and the unload choice.
    start_geometry_job<merge::IncludeOutcome>(
        app, std::string(include_job_label), {triangulation_source(topology), triangulation_source(solid)},
        [input = std::move(input)](const std::atomic<bool>& cancel, JobProgress& progress) {
            return merge::merge_shell_into_topology(input, cancel, job_progress_sink(progress));
        },
        [unload_sources, topology, solid](App& a, Result<merge::IncludeOutcome> result) {
            apply_include_result(a, unload_sources, topology, solid, std::move(result));
        });
    return {};
}

void unload_triangulation(App& app, model::TriangulationId id) {
    LoadedTriangulation* entry = find_dataset(app.datasets.triangulations, id.value);
    if (!entry) return;
    entry->header.loaded = false;
    // `entry` is read again below, so this call must leave the triangulation list in place.
    withdraw_triangulation(app, id);
    logging::log_user_message(logging::MessageLevel::Info, triangulation::session_log_target,
                              "Unloaded triangulation '{}'", entry->name);
    if (app.view.renderer) invalidate_scene_caches(*app.view.renderer);
    app.view.redraw_requested = true;
    // Saved last, after the loaded flag is cleared. A merge that unloads its sources comes through
    // here once for each of them.
    save_session(app);
}

}  // namespace vantric::app::commands::datasets
