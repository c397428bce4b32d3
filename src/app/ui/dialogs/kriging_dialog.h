// The two block-model dialogs: Create Block Model, which estimates a new model from numeric drill-hole
// fields by Ordinary Kriging, and Create Ore Triangulation, which asks for the closed shell around the blocks
// whose variable passes a threshold filter. Both edit their state in the App every frame and push one command
// when the user confirms; the dispatcher closes them once the command's handler accepted the request.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/command.h"
#include "model/ids.h"

namespace vantric::ui::toolkit {
class Region;
}
namespace vantric::model::drill_hole {
struct DrillHoleCollection;
}
namespace vantric::model::block_model {
struct LoadedBlockModel;
}
namespace vantric::app {
struct KrigingDialog;
struct OreTriangulationDialog;
}  // namespace vantric::app

namespace vantric::app::ui::dialogs {

inline constexpr float kriging_dialog_width = 390.0f;
inline constexpr float ore_dialog_width = 340.0f;

// "Grid: {} × {} × {} = {} blocks", or nothing when the grid is invalid (the dialog then shows "Grid bounds
// or block sizes are invalid." and refuses to create).
std::optional<std::string> kriging_grid_text(const std::array<double, 3>& grid_min, const std::array<double, 3>& grid_max,
                                             const std::array<double, 3>& block_size);

// Whether Create is enabled: a collection, at least one variable, a name that is not blank, a valid grid,
// range and sill finite and above zero, a finite nugget not below zero and 1 <= minimum <= maximum <= 64
// samples.
bool kriging_create_allowed(const KrigingDialog& dialog);

// The body of Create Block Model for one frame; the collections are the App's list (only loaded ones are
// offered).
void kriging_block_model_dialog(vantric::ui::toolkit::Region& region, KrigingDialog& dialog,
                                const std::vector<model::drill_hole::DrillHoleCollection>& collections,
                                std::vector<commands::Command>& commands);

// The body of Create Ore Triangulation for one frame; the models are the App's block-model list.
void ore_triangulation_dialog(vantric::ui::toolkit::Region& region, OreTriangulationDialog& dialog,
                              const std::vector<model::block_model::LoadedBlockModel>& models,
                              std::vector<commands::Command>& commands);

}  // namespace vantric::app::ui::dialogs
