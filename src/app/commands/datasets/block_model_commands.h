// Block models in the open project: importing a CSV file with its column roles (one read job, installed by
// `install_loaded_block_model`), and unloading, removing and showing or hiding an entry.
//
// Interface thread only; the reading runs on a job worker.
#pragma once

#include <array>
#include <optional>

#include "common/error.h"
#include "model/block_model/block_model_source.h"
#include "model/block_model/color_transfer_function.h"
#include "model/ids.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::datasets {

// Checks the source (a CSV file: "Only CSV block-model sources are supported"; an existing regular file:
// "Block model source does not exist: {}"), logs "Imported block model source {}" and starts the read,
// unless the same path is still being read. The model is named after the file's stem ("Block model" when
// blank) and installed into the project active now; an install that fails (no block-model id left) is
// reported as the load's failure.
Status import_csv_block_model(App& app, model::block_model::BlockModelSource source);

// Unloads the model (its entry stays), withdraws its jobs, forgets its item keys and the choices that name it.
void close_block_model(App& app, model::BlockModelId id);
// Withdraws its jobs, forgets its keys and deletes the entry; a deletion marks the project changed and
// writes the session file.
void remove_block_model(App& app, model::BlockModelId id);
// Flips the model's visibility and raises its revision.
void toggle_block_model_visibility(App& app, model::BlockModelId id);
// Makes a loaded model the whole selection and the active block model; an unknown or unloaded id changes
// nothing.
void select_block_model(App& app, model::BlockModelId id);

// The legend's edits. Each that changes the model raises its revision, marks the project changed and asks
// for a redraw. Colours apply to the active variable only (nothing without one) and are repaired against its
// decoded range first; the reset stores the variable's default colours from its data. A clip box is clamped
// into the model's bounds and ignored when a value is not finite, a minimum exceeds its maximum or it equals
// the current box; no box removes the clip box.
void set_block_variable_colours(App& app, model::BlockModelId id, model::block_model::ColorTransferFunction map);
void reset_block_variable_colours(App& app, model::BlockModelId id);
void set_block_model_clip_box(App& app, model::BlockModelId id, std::optional<std::array<double, 6>> box);

}  // namespace vantric::app::commands::datasets
