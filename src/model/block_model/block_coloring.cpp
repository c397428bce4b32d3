/*
 * Turns the active colour variable of a block model into decoded values with their range, a colour
 * map, and a short table of colour stops placed from 0 to 1 across that range. Both the render
 * state and the colour table go through one decode held in the model, so they agree on the range.
 * That cache holds a single variable and is filled on demand, even through a const model, and
 * nothing here locks it. Ranges of variables that are not active are computed without touching it
 * and kept in a memo the caller owns.
 */
#include "model/block_model/block_coloring.h"

#include <algorithm>
#include <cmath>

#include "model/block_model/block_variable_data.h"

namespace vantric::model::block_model {
namespace {

constexpr double kDoubleEpsilon = 2.220446049250313e-16;

// The result may refer to the caller's `fallback`, which therefore has to outlive every use of it.
const RenderableBlocks& renderable_of(const LoadedBlockModel& model, RenderableBlocks& fallback) {
    if (model.renderable) return *model.renderable;
    fallback = RenderableBlocks::all(model.content.block_count);
    return fallback;
}

// The range of the decoded active variable, or none.
std::optional<ValueRange> active_decode_range(const LoadedBlockModel& model) {
    if (!model.active_color_variable) return std::nullopt;
    decode_active_block_variable(model, *model.active_color_variable);
    if (!model.decode_cache) return std::nullopt;
    return model.decode_cache->range;
}

// Maps a value to its share of the data range: with lo 10 and span 40, 30 gives 0.5 and 60 is held
// at 1. A range of practically no width puts everything at 0 rather than dividing by zero.
struct Placement {
    double lo;
    double span;
    float operator()(double v) const {
        if (std::fabs(span) <= kDoubleEpsilon) return 0.0f;
        return static_cast<float>(std::clamp((v - lo) / span, 0.0, 1.0));
    }
};

Rgba color_at(const std::vector<Rgba>& colors, std::size_t i) { return i < colors.size() ? colors[i] : kTransparent; }

}  // namespace

void decode_active_block_variable(const LoadedBlockModel& model, std::string_view name) {
    // A hit is judged by name alone, so a change to the block values or the renderable set must
    // come with a cleared cache.
    if (model.decode_cache && model.decode_cache->name == name) return;
    RenderableBlocks fallback;
    model.decode_cache = decode_block_variable(model.content, renderable_of(model, fallback), name);
}

std::optional<BlockVariableRenderState> active_block_variable_render_state(const LoadedBlockModel& model) {
    if (!model.active_color_variable) return std::nullopt;
    const BlockVariable* variable = model.content.find_variable(*model.active_color_variable);
    if (!variable) return std::nullopt;
    decode_active_block_variable(model, *model.active_color_variable);
    if (!model.decode_cache || !model.decode_cache->values) return std::nullopt;
    BlockVariableRenderState state;
    state.empty_value = block_variable_empty_value(*variable);
    state.range = model.decode_cache->range;
    state.values = model.decode_cache->values;
    state.categorical = is_categorical_block_type(variable->type_name);
    return state;
}

std::optional<ValueRange> block_variable_display_range(DisplayRangeMemo& memo, const LoadedBlockModel& model,
                                                       std::string_view name) {
    auto key = std::make_pair(model.id, std::string(name));
    // An empty range is remembered too, so a variable without one is not scanned again. Entries
    // never expire here; new data under the same model id needs a fresh memo.
    if (const auto it = memo.find(key); it != memo.end()) return it->second;

    std::optional<ValueRange> range;
    if (model.active_color_variable && *model.active_color_variable == name) {
        decode_active_block_variable(model, name);
        if (model.decode_cache) range = model.decode_cache->range;
    } else if (const BlockVariable* variable = model.content.find_variable(name)) {
        // Scanned directly, because decoding this variable would push the active one out of the
        // model's single cache.
        const SharedValues* values = model.content.find_values(name);
        if (is_colorable_block_type(variable->type_name) && values && *values) {
            RenderableBlocks fallback;
            range = block_variable_range(**values, renderable_of(model, fallback), block_variable_empty_value(*variable));
        }
    }
    memo.emplace(std::move(key), range);
    return range;
}

// The reference may point into `model.color_maps`, so it must not be used after that entry is
// removed.
const ColorTransferFunction& active_color_transfer_function(const LoadedBlockModel& model) {
    if (model.active_color_variable) {
        const auto it = model.color_maps.find(*model.active_color_variable);
        if (it != model.color_maps.end()) return it->second;
    }
    return shared_default_color_transfer_function();
}

// Categorical variables get their map from their labels and ignore the range; others spread over 0
// to 1 when no range is decoded.
ColorTransferFunction default_color_map_for_variable(const LoadedBlockModel& model, std::string_view name) {
    const ValueRange range = active_decode_range(model).value_or(ValueRange{0.0, 1.0});
    const BlockVariable* variable = model.content.find_variable(name);
    if (variable && is_categorical_block_type(variable->type_name)) return categorical_color_transfer_function(*variable);
    return default_color_transfer_function(range.first, range.second);
}

// A map already stored for the variable is kept as it is.
void ensure_active_variable_colors(LoadedBlockModel& model) {
    if (!model.active_color_variable || model.color_maps.contains(*model.active_color_variable)) return;
    ColorTransferFunction map = default_color_map_for_variable(model, *model.active_color_variable);
    model.color_maps.emplace(*model.active_color_variable, std::move(map));
}

BlockColorRamp build_block_variable_color_table(const LoadedBlockModel& model) {
    BlockColorRamp ramp;
    const BlockVariable* variable =
        model.active_color_variable ? model.content.find_variable(*model.active_color_variable) : nullptr;
    const ColorTransferFunction& map = active_color_transfer_function(model);
    const auto range = active_decode_range(model);
    // Without a range no stop can be placed, so the ramp stays as constructed.
    if (!range) return ramp;
    const Placement place{range->first, range->second - range->first};

    if (const auto* category = std::get_if<CategoryColorMap>(&map)) {
        std::vector<std::uint32_t> codes;
        if (variable)
            for (const auto& [code, label] : variable->category_labels) codes.push_back(code);
        if (codes.size() > kMaxBandBoundaries) codes.resize(kMaxBandBoundaries);
        for (std::size_t i = 0; i < codes.size(); ++i) {
            // Each later band starts halfway between neighbouring codes: codes 1, 2 and 5 give
            // stops at 1, 1.5 and 3.5, so 2 falls well inside its own band. This relies on
            // ascending codes. The cast keeps the sum from wrapping in 32 bits.
            const double at = i == 0 ? codes[0] : (static_cast<double>(codes[i - 1]) + codes[i]) / 2.0;
            const auto own = category->colors.find(codes[i]);
            ramp.ramp_stops.push_back({place(at), own != category->colors.end() ? own->second : kUncoloredCategory, false});
        }
        ramp.below_color = ramp.ramp_stops.empty() ? kTransparent : ramp.ramp_stops.front().color;
        ramp.interpolate = false;
    } else if (const auto* continuous = std::get_if<ContinuousColorMap>(&map)) {
        const std::size_t n = continuous->colors.size();
        ramp.interpolate = true;
        if (n == 0) return ramp;
        const std::size_t stops = std::min(n, kMaxRampStops);
        // At least 1, so that a single colour lands on `min` instead of dividing by zero.
        const double steps = static_cast<double>(std::max<std::size_t>(n - 1, 1));
        for (std::size_t j = 0; j < stops; ++j) {
            // Too many colours are thinned evenly, with 15 added to round to the nearest index.
            // For n = 100, j = 1 picks 114 / 31 = 3 and j = 31 picks the last, 99. The divisor is
            // thus tied to `kMaxRampStops`.
            const std::size_t k = n <= kMaxRampStops ? j : (15 + j * (n - 1)) / 31;
            const double at = continuous->min + static_cast<double>(k) * (continuous->max - continuous->min) / steps;
            // The map's own limits may differ from the data range: for a map over 0 to 100 and
            // data from 20 to 70, the stop at 50 is placed at 0.6 and those below 20 all at 0.
            ramp.ramp_stops.push_back({place(at), continuous->colors[k], false});
        }
        ramp.below_color = continuous->colors.front();
    } else {
        const auto& discrete = std::get<DiscreteColorMap>(map);
        const std::size_t n = discrete.boundaries.size();
        const std::size_t stops = std::min(n, kMaxBandBoundaries);
        for (std::size_t j = 0; j < stops; ++j) {
            // The same thinning with 30 steps: for n = 50, j = 30 picks 1485 / 30 = 49, the last
            // boundary.
            const std::size_t k = n <= kMaxBandBoundaries ? j : (15 + j * (n - 1)) / 30;
            const ColorBoundary& boundary = discrete.boundaries[k];
            // Colour k + 1 lies above boundary k and colour 0 below the first, so n boundaries use
            // n + 1 colours; a missing one is drawn transparent.
            ramp.ramp_stops.push_back({place(boundary.value), color_at(discrete.colors, k + 1), boundary.less_equal});
        }
        ramp.below_color = color_at(discrete.colors, 0);
        ramp.interpolate = false;
    }
    return ramp;
}

}  // namespace vantric::model::block_model
