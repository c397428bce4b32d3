/*
 * Runs three block-model jobs on one pattern: a start function checks the request on the interface
 * thread, moves a snapshot into the worker's closure and gives `start_geometry_job` a completion
 * that takes the result back into the App. The worker closures hold no reference to the App, so
 * all they need is copied or shared beforehand. Kriging ends in a new block model and the ore
 * build in a triangulation, while the colour decode writes into the model it came from. For that
 * one, `active_color_variable` is the shared state that decides whether a late result still
 * counts.
 */
#include "app/commands/datasets/block_model_jobs.h"

#include <unordered_set>
#include <utility>

#include "app/app_state.h"
#include "app/commands/dataset_lookup.h"
#include "app/commands/datasets/dataset_imports.h"
#include "app/commands/datasets/dataset_install.h"
#include "app/commands/datasets/geometry_job.h"
#include "app/commands/datasets/triangulation_session.h"
#include "logging/activity.h"
#include "model/block_model/block_coloring.h"
#include "model/block_model/block_variable_decode.h"
#include "model/block_model/kriging.h"
#include "triangulation/session.h"

namespace vantric::app::commands::datasets {
namespace {

namespace bm = model::block_model;
using triangulation::TriangulationOperationSuccess;

// A cancelled run ends silently. The test is on the exact message "Cancelled", so a job that
// worded its cancellation otherwise would be logged here as a warning.
void apply_kriging_result(App& app, Result<bm::BlockModelLoad> result) {
    if (!result) {
        if (result.error().message() == "Cancelled") return;
        logging::log_user_message(logging::MessageLevel::Warning, block_model_log_target,
                                  "Could not create block model: {}", result.error().chain());
        return;
    }
    // Logged before the install because the next statement moves `result->model` away, and its
    // name with it.
    logging::log_user_message(logging::MessageLevel::Info, block_model_log_target,
                              "Created block model '{}' by Ordinary Kriging", result->model.name);
    if (auto installed = install_loaded_block_model(app, std::move(result->model)); !installed)
        logging::log_user_message(logging::MessageLevel::Warning, block_model_log_target,
                                  "Could not create block model: {}", installed.error().chain());
}

// The ore shell as a closed surface with its report line.
Result<TriangulationOperationSuccess> ore_mesh_outcome(bm::OreTriangulation ore) {
    const auto type = ore.solid ? triangulation::SurfaceType::SolidClosed : triangulation::SurfaceType::Surface;
    // The members of `ore` are moved out one by one: the builder takes name, vertices and
    // triangles, which leaves `report_line` intact for the return below. A build error leaves the
    // function here and becomes the job's error.
    auto build = VANTRIC_TRY(triangulation::build_result_triangulation(std::move(ore.name), std::move(ore.vertices),
                                                                       std::move(ore.triangles), type));
    return TriangulationOperationSuccess{std::move(build), std::move(ore.report_line)};
}

// What the decode worker hands back. The name travels with the values so that the completion can
// compare it with the model's present choice.
struct ColourVariableOutcome {
    std::string variable_name;
    // May be empty; it is then stored as it is, which ends the pending state and leaves the model
    // without a decode.
    std::optional<bm::BlockVariableDecode> decoded;
};

// `chosen` is needed beside the result because a failed result carries no variable name.
void apply_block_model_colour_result(App& app, model::BlockModelId id, const std::string& chosen,
                                     Result<ColourVariableOutcome> result) {
    if (!result) {
        if (result.error().message() == "Cancelled") return;
        logging::log_user_message(logging::MessageLevel::Warning, block_model_log_target,
                                  "Could not decode block-model colour variable '{}': {}", chosen, result.error().chain());
        drop_failed_colour_choice(app, id, chosen);
        return;
    }
    // Looked up by id only now: the model may have been removed while the decode ran, and then the
    // result has nowhere to go.
    auto* model = find_dataset(app.datasets.block_models, id.value);
    if (!model) return;
    // A newer choice (or none) since the job started wins: this decode is dropped.
    if (!model->active_color_variable || *model->active_color_variable != result->variable_name) return;
    // The cache is replaced first, so that the colour step below works on the decoded values and
    // not on the pending, name-only entry.
    model->decode_cache = std::move(result->decoded);
    bm::ensure_active_variable_colors(*model);
    // The revision rises and the project counts as changed only when the values arrive; setting
    // the pending choice asked for no more than a redraw.
    model->header.revision += 1;
    mark_active_project_changed(app);
    app.view.redraw_requested = true;
}

}  // namespace

void drop_failed_colour_choice(App& app, model::BlockModelId id, std::string_view chosen) {
    // A pending decode that never arrives would leave the model without colours, and a chooser that skips the
    // variable already chosen would never ask again: the choice goes, so that it can be made again.
    auto* model = find_dataset(app.datasets.block_models, id.value);
    // An empty choice compares unequal to every name, so a model without a variable returns here
    // too. If 'Au' fails after 'Cu' was chosen, 'Cu' differs from 'Au' and the pending decode of
    // 'Cu' is left alone.
    if (!model || model->active_color_variable != chosen) return;
    model->active_color_variable.reset();
    model->decode_cache.reset();
    // Runs after both resets, so it sees a model with neither a variable nor a decode.
    bm::ensure_active_variable_colors(*model);
    app.view.redraw_requested = true;
}

// Works in two stages: the choice takes effect here at once, and the values follow through
// `apply_block_model_colour_result`. If 'Au' and then 'Cu' are chosen before a decode arrives,
// 'Cu' is active, and an 'Au' result is dropped by the name comparison.
Status set_block_model_colour_variable(App& app, model::BlockModelId id, std::string variable) {
    auto* model = find_dataset(app.datasets.block_models, id.value);
    if (!model) return fail("The selected block model is no longer loaded");
    model->active_color_variable = variable;
    // Pending until the job's decode arrives: the name alone, no values and no range.
    bm::BlockVariableDecode pending;
    pending.name = variable;
    model->decode_cache = std::move(pending);
    app.view.redraw_requested = true;

    // The job owns a copy of the record (value arrays shared) and the list of blocks it decodes over.
    bm::BlockModelContent content = model->content;
    // A model without its own list of blocks is decoded over all `block_count` of them. The shared
    // pointer keeps the list alive for the worker, whatever happens to the model's own pointer
    // meanwhile.
    auto renderable = model->renderable ? model->renderable
                                        : std::make_shared<const bm::RenderableBlocks>(
                                              bm::RenderableBlocks::all(model->content.block_count));
    start_geometry_job<ColourVariableOutcome>(
        app, std::string(colour_variable_job_label),
        {jobs::JobSource{jobs::JobSourceKind::LoadedBlockModel, 0, id.value}},
        [content = std::move(content), renderable = std::move(renderable), variable](
            const std::atomic<bool>& cancel, JobProgress&) -> Result<ColourVariableOutcome> {
            // The flag is read once, before the work starts; the decode call is not given it.
            if (cancel.load()) return fail("Cancelled");
            return ColourVariableOutcome{variable, bm::decode_block_variable(content, *renderable, variable)};
        },
        [id, variable](App& a, Result<ColourVariableOutcome> result) {
            // The completion keeps the id and the name, not a pointer to the model, because the
            // list of models can change while the job runs.
            apply_block_model_colour_result(a, id, variable, std::move(result));
        });
    return {};
}

// Every check comes before the job is started, so a refused request leaves nothing running and
// returns its reason to the caller.
Status start_ordinary_kriging(App& app, payload::Kriging request) {
    const auto* collection = find_dataset(app.datasets.drill_holes, request.source.value);
    if (!collection || !collection->dataset) return fail("The selected Drill Holes collection is no longer loaded");
    if (request.fields.empty()) return fail("Select at least one numeric drill-hole variable");
    std::unordered_set<std::string> seen;
    const auto& fields = collection->dataset->fields;
    for (const std::string& name : request.fields) {
        // `insert` reports false for a name already in the set: with 'Au', 'Cu', 'Au' the third
        // name is refused.
        if (!seen.insert(name).second) return fail("Drill-hole variable '{}' was selected more than once", name);
        // A name with numbers and texts is listed twice; its numeric listing counts.
        const bool numeric = std::any_of(fields.begin(), fields.end(), [&](const model::drill_hole::DrillField& f) {
            return f.name == name && f.is_numeric();
        });
        if (!numeric) return fail("Drill-hole variable '{}' is not numeric", name);
    }
    bm::KrigingRequest kriging;
    // Moved only after the loop above has finished reading the names.
    kriging.variables = std::move(request.fields);
    kriging.output_name = std::move(request.output_name);
    kriging.samples = bm::interval_sample_source(collection->dataset);
    kriging.grid_min = request.grid_min;
    kriging.grid_max = request.grid_max;
    kriging.block_size = request.block_size;
    kriging.range = request.range;
    kriging.sill = request.sill;
    kriging.nugget = request.nugget;
    kriging.min_samples = request.min_samples;
    kriging.max_samples = request.max_samples;
    start_geometry_job<bm::BlockModelLoad>(
        app, std::string(kriging_job_label),
        {jobs::JobSource{jobs::JobSourceKind::DrillHoleCollection, 0, request.source.value}},
        [kriging = std::move(kriging)](const std::atomic<bool>& cancel, JobProgress& progress) {
            // Kriging gets the cancel flag and a progress sink, so it can stop and report during
            // the run.
            return bm::run_ordinary_kriging(kriging, cancel, job_progress_sink(progress));
        },
        apply_kriging_result);
    return {};
}

Status start_ore_mesh_build(App& app, model::BlockModelId id, std::string variable, bm::OreFilter filter,
                            std::string output_name, double first_threshold, double second_threshold) {
    const auto* model = find_dataset(app.datasets.block_models, id.value);
    // An unloaded model keeps its entry but its blocks are not there to be shelled.
    if (!model || !model->header.loaded || !model->geometry) return fail("The selected block model is no longer loaded");
    // Filled by position, so the order must follow the members of `OreJobInput`. The two
    // thresholds are neighbouring doubles, and a swap would still compile.
    bm::OreJobInput input{model->content,     model->geometry, model->renderable,
                          model->name,        std::move(variable), filter,
                          first_threshold,    second_threshold,    std::move(output_name)};
    start_geometry_job<TriangulationOperationSuccess>(
        app, std::string(ore_mesh_job_label), {jobs::JobSource{jobs::JobSourceKind::LoadedBlockModel, 0, id.value}},
        [input = std::move(input)](const std::atomic<bool>& cancel,
                                   JobProgress& progress) -> Result<TriangulationOperationSuccess> {
            // An error or a cancellation leaves the worker here, so `ore_mesh_outcome` only sees a
            // finished shell.
            auto ore = VANTRIC_TRY(bm::build_ore_triangulation(input, cancel, job_progress_sink(progress)));
            return ore_mesh_outcome(std::move(ore));
        },
        [](App& a, Result<TriangulationOperationSuccess> result) {
            apply_triangulation_operation_result(a, std::move(result));
        });
    return {};
}

}  // namespace vantric::app::commands::datasets
