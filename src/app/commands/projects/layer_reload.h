// Discard Layer Changes: one design layer given back the content it has in the project's saved file while
// every other layer keeps its present content. The file is read on a job worker; the project is rebuilt on
// the interface thread from the saved designs plus a snapshot of the other layers taken when the discard was
// asked for, and installed in place of the open project under a new runtime id. Until then the open project
// is untouched: any failure leaves it as it was, and any design change meanwhile makes the result stale.
// The undo history is emptied.
//
// Interface thread, except the job body.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/job_progress.h"
#include "model/design_database.h"
#include "model/ids.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::projects {

inline constexpr std::string_view layer_reload_label = "Reverting layer…";
inline constexpr std::string_view project_reload_label = "Reverting project…";

// One kept layer as it was at the request, with local ids: the layer, its place in the layer list and its
// objects with their places in the object list.
struct LayerSnapshot {
    model::Layer layer;
    std::size_t position = 0;
    std::vector<std::pair<std::size_t, model::DesignObject>> objects;
};

// What the apply step needs besides the saved designs, recorded at the request.
struct LayerReloadDelivery {
    std::optional<std::uint32_t> active_layer;  // local number, when the project was active and had one
    std::vector<LayerSnapshot> kept_layers;
    std::string layer_name;  // "layer" when the project had no such layer
    model::LayerId layer;    // the reverted layer, local id
    std::vector<model::ObjectId> reverted_objects;  // local ids of the reverted layer's objects at the request
    std::uint32_t project = 0;
};

struct LayerReloadOutcome {
    std::filesystem::path path;
    model::DesignDatabase saved_design;  // every design element of the file merged, named as an open names it
};

// The job body: "Cancelled" when the flag is set; the file read (context "read {}") and its designs merged
// into one store, the way an open builds it; no progress is shown.
[[nodiscard]] Result<LayerReloadOutcome> reload_layer_for_revert_job(const std::filesystem::path& path,
                                                                   const std::atomic<bool>& cancel);

// Starts the discard for the layer (of the open project whose number its id carries). Refused with "This
// project has never been saved, so its layers cannot be restored" and "Wait for the project operation to
// finish before discarding changes".
[[nodiscard]] Status revert_layer(App& app, model::LayerId layer);

// The apply step after the stale check: "Could not reload layer from disk: {:#}", "Could not restore layer
// from project: {:#}", or the rebuilt project installed and "Discarded changes to layer '{}'".
void apply_layer_reload_result(App& app, LayerReloadDelivery delivery, Result<LayerReloadOutcome> result);

}  // namespace vantric::app::commands::projects
