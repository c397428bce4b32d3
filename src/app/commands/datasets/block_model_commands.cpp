#include "app/commands/datasets/block_model_commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/app_state.h"
#include "app/commands/datasets/dataset_imports.h"
#include "app/commands/datasets/dataset_install.h"
#include "app/format_warnings.h"
#include "app/project_session.h"
#include "app/renderer_state.h"
#include "app/selection_refresh.h"
#include "formats/block_model_csv/csv_block_model.h"
#include "logging/activity.h"
#include "model/block_model/block_coloring.h"

namespace vantric::app::commands::datasets {
namespace {

using model::block_model::BlockModelLoad;
using model::block_model::BlockModelSource;
using model::block_model::CsvBlockModelSource;
using model::block_model::LoadedBlockModel;

constexpr const char* only_csv = "Only CSV block-model sources are supported";

// The completion ends the pending item of a failed load as failed.
void report_block_model_failure(const Error& error) {
    logging::log_user_message(logging::MessageLevel::Warning, block_model_log_target, "Failed to load block model: {}",
                              error.chain());
}

void apply_block_model_load(App& app, jobs::JobId job, Result<BlockModelLoad> result) {
    if (!result) return report_block_model_failure(result.error());
    if (auto installed = install_loaded_block_model(app, std::move(result->model)); !installed)
        return report_block_model_failure(installed.error());
    // The blocks still have to reach the GPU: the busy pointer stays until they have.
    jobs::finish_pending_item(app, job, true);
}

LoadedBlockModel* find_block_model(App& app, model::BlockModelId id) {
    auto& list = app.datasets.block_models;
    auto found = std::find_if(list.begin(), list.end(), [&](const LoadedBlockModel& m) { return m.id == id; });
    return found == list.end() ? nullptr : &*found;
}

void withdraw_block_model(App& app, model::BlockModelId id, bool keep_explicit_lock) {
    jobs::withdraw_jobs_reading(app, jobs::JobSourceKind::LoadedBlockModel, id.value);
    forget_item_key(app, model::item_key(id), keep_explicit_lock);
}

// What names the model besides its entry: the active model and the dialogs' choices.
void forget_block_model_choices(App& app, model::BlockModelId id) {
    if (app.datasets.current_block_model == id) app.datasets.current_block_model.reset();
    if (app.dialogs.ore_triangulation.block_model == id) app.dialogs.ore_triangulation.block_model.reset();
    if (app.dialogs.export_dialog.block_model == id) app.dialogs.export_dialog.block_model.reset();
}

}  // namespace

Status import_csv_block_model(App& app, BlockModelSource source) {
    const auto* csv = std::get_if<CsvBlockModelSource>(&source);
    if (!csv) return fail(Error(only_csv));
    if (!names_regular_file(csv->path)) return fail("Block model source does not exist: {}", path_display_text(csv->path));
    logging::log_user_message(logging::MessageLevel::Info, block_model_log_target, "Imported block model source {}",
                              path_display_text(csv->path));
    // The load still running covers this request.
    if (import_running(app, RunningImport::Kind::BlockModel, csv->path)) return {};

    std::string name = formats::block_model_csv::file_stem_or_default(csv->path, "Block model");
    std::string label = fmt::format("Loading {}", display_file_name(csv->path));
    RunningImport running{RunningImport::Kind::BlockModel, 0, csv->path, std::nullopt};
    DatasetImport<BlockModelLoad> import{
        std::move(running),
        std::move(label),
        [source = std::move(source), name = std::move(name)](JobProgress& progress) mutable {
            // The loader reports millionths of the whole load; the record shows no item counts.
            const model::block_model::ProgressFn report = [&progress](std::uint64_t millionths) {
                progress.items_total.store(0, std::memory_order_relaxed);
                progress.fraction_millionths.store(millionths, std::memory_order_relaxed);
            };
            auto load = formats::block_model_csv::load_csv_block_model(source, std::move(name), report);
            // The read's warnings are filed under the import's activity, on this thread.
            if (load) log_block_model_csv_warnings(*load);
            return load;
        },
        apply_block_model_load,
    };
    if (auto started = start_dataset_import(app, std::move(import)); !started) return fail(started.error());
    return {};
}

void close_block_model(App& app, model::BlockModelId id) {
    LoadedBlockModel* entry = find_block_model(app, id);
    if (!entry) return;
    entry->header.loaded = false;
    // Loading it again finds it locked as before.
    withdraw_block_model(app, id, true);
    forget_block_model_choices(app, id);
    // Unloading is not a change of the project: it is neither marked changed nor written to the session.
    refresh_scene_bounds(app);
}

void select_block_model(App& app, model::BlockModelId id) {
    const LoadedBlockModel* entry = find_block_model(app, id);
    if (!entry || !entry->header.loaded) return;
    app.items.selection.clear();
    app.items.selection.insert(model::item_key(id));
    app.datasets.current_block_model = id;
    refresh_selection_state(app);
    if (app.view.renderer) app.view.renderer->scene_changed = true;
    app.view.redraw_requested = true;
}

void remove_block_model(App& app, model::BlockModelId id) {
    // A removed model leaves nothing that names it: no key in any item set, no choice, no active model, and
    // the visible extents are measured again without it.
    withdraw_block_model(app, id, false);
    forget_block_model_choices(app, id);
    if (std::erase_if(app.datasets.block_models, [&](const LoadedBlockModel& m) { return m.id == id; }) == 0) return;
    mark_active_project_changed(app);
    save_session(app);
    refresh_scene_bounds(app);
}

// A change of how a model is drawn that is saved with the project: its GPU caches rebuild from the revision.
void restyle_block_model(App& app, LoadedBlockModel& model) {
    model.header.revision += 1;
    mark_active_project_changed(app);
    app.view.redraw_requested = true;
}

void set_block_variable_colours(App& app, model::BlockModelId id, model::block_model::ColorTransferFunction map) {
    LoadedBlockModel* model = find_block_model(app, id);
    if (!model || !model->active_color_variable) return;
    const auto range = model->decode_cache ? model->decode_cache->range : std::nullopt;
    model::block_model::sanitise_color_transfer_function(map, range);
    model->color_maps[*model->active_color_variable] = std::move(map);
    restyle_block_model(app, *model);
}

void reset_block_variable_colours(App& app, model::BlockModelId id) {
    LoadedBlockModel* model = find_block_model(app, id);
    if (!model || !model->active_color_variable) return;
    const std::string name = *model->active_color_variable;
    model->color_maps[name] = model::block_model::default_color_map_for_variable(*model, name);
    restyle_block_model(app, *model);
}

void set_block_model_clip_box(App& app, model::BlockModelId id, std::optional<std::array<double, 6>> box) {
    LoadedBlockModel* model = find_block_model(app, id);
    if (!model) return;
    if (!box) {
        if (!model->clip_box) return;
        model->clip_box.reset();
        return restyle_block_model(app, *model);
    }
    if (!std::all_of(box->begin(), box->end(), [](double v) { return std::isfinite(v); })) return;
    // The box is in the model's local frame, so it is held inside the local extent, not the world box.
    model::block_model::BlockModelSlice asked;
    for (int a = 0; a < 3; ++a) {
        asked.min[a] = (*box)[a];
        asked.max[a] = (*box)[a + 3];
    }
    const auto slice = model::block_model::clip_box_within_extent(asked, model->content);
    for (int a = 0; a < 3; ++a)
        if (slice.min[a] > slice.max[a]) return;
    if (model->clip_box && model->clip_box->min == slice.min && model->clip_box->max == slice.max) return;
    model->clip_box = slice;
    restyle_block_model(app, *model);
}

void toggle_block_model_visibility(App& app, model::BlockModelId id) {
    if (toggle_visibility_in(app, app.datasets.block_models, id)) refresh_scene_bounds(app);
}

}  // namespace vantric::app::commands::datasets
