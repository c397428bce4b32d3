// Colouring a loaded block model by its active variable: the decode cache, the map of the active variable,
// the colour ramp handed to the renderer caches and the memoised display range of the variable chooser.
//
// Interface thread, except that ramps may be built from a worker's own clone of a model.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/block_model/loaded_block_model.h"

namespace vantric::model::block_model {

struct RampStop {
    float ramp_position = 0.0f;  // 0..1 within the active variable's value range
    Rgba color{};
    bool less_equal = false;
};

struct BlockColorRamp {
    std::vector<RampStop> ramp_stops;  // at most 32
    Rgba below_color = kTransparent;
    bool interpolate = false;  // blend between stops (true) or bands (false)
};

struct BlockVariableRenderState {
    std::optional<double> empty_value;
    std::optional<ValueRange> range;
    SharedValues values;
    bool categorical = false;
};

// Decodes the variable into the model's cache unless the cache already holds a decode of that name.
void decode_active_block_variable(const LoadedBlockModel& model, std::string_view name);

// What the renderer caches need of the active variable; none without one, or while its values are pending.
std::optional<BlockVariableRenderState> active_block_variable_render_state(const LoadedBlockModel& model);

using DisplayRangeMemo = std::map<std::pair<BlockModelId, std::string>, std::optional<ValueRange>>;
// The range shown for a variable in the chooser and legend, memoised by (model id, name) in the caller's map.
std::optional<ValueRange> block_variable_display_range(DisplayRangeMemo& memo, const LoadedBlockModel& model,
                                                       std::string_view name);

// The map of the active variable, or the shared default map when there is none.
const ColorTransferFunction& active_color_transfer_function(const LoadedBlockModel& model);
// The default map of a variable: its categories' colours, else three bands over the active decode's range.
ColorTransferFunction default_color_map_for_variable(const LoadedBlockModel& model, std::string_view name);
// Gives the active variable its default map when it has none yet.
void ensure_active_variable_colors(LoadedBlockModel& model);

BlockColorRamp build_block_variable_color_table(const LoadedBlockModel& model);

}  // namespace vantric::model::block_model
