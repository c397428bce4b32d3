/*
 * Builds one colour map per variable name in layers, where a later layer replaces an earlier one.
 * import_omf_attribute_colors first converts the maps attached to the OMF attributes, then lays
 * the maps stored in the style over them, and last cleans the merged set against the value ranges.
 * Stored maps may place their stops relative to a range, so each is resolved with the range of the
 * variable it is keyed by. Colours read from OMF gradients are turned from 8-bit sRGB into linear
 * floats on the way in.
 */
#include "formats/omf_project/attribute_colors.h"

#include "formats/omf_project/metadata_records.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "model/block_model/block_variable_data.h"
#include "model/block_model/block_variable_decode.h"

namespace vantric::formats::omf_project {

namespace bm = model::block_model;

namespace {

Result<std::vector<bm::Rgba>> read_linear_gradient(const omf::Reader& reader, const omf::Array& array) {
    auto colors = VANTRIC_TRY(reader.read_gradient(array));
    std::vector<bm::Rgba> linear;
    linear.reserve(colors.size());
    for (const auto& color : colors) linear.push_back(srgb8_to_linear(color));
    return linear;
}

// Picks the field that holds the bound for this kind. For DateTime the integer division drops the
// fraction, rounding toward zero: 1,999,999 becomes 1 and -1,500,000 becomes -1. Integer and Date
// values are converted unscaled, and beyond 2^53 they may round.
double range_bound(omf::NumberRange::Kind kind, double float_value, std::int64_t int_value) {
    switch (kind) {
        case omf::NumberRange::Kind::Float: return float_value;
        case omf::NumberRange::Kind::DateTime: return static_cast<double>(int_value / 1'000'000);
        case omf::NumberRange::Kind::Integer:
        case omf::NumberRange::Kind::Date: break;
    }
    return static_cast<double>(int_value);
}

Result<bm::ColorTransferFunction> read_number_colormap(const omf::Reader& reader, const omf::NumberColormap& colormap) {
    if (const auto* continuous = std::get_if<omf::ContinuousColormap>(&colormap)) {
        auto colors = VANTRIC_TRY(read_linear_gradient(reader, continuous->gradient));
        if (colors.empty()) return fail("continuous colormap has no colours");
        const auto& range = continuous->range;
        return bm::ColorTransferFunction{bm::ContinuousColorMap{std::move(colors),
                                                                range_bound(range.kind, range.min_float, range.min_int),
                                                                range_bound(range.kind, range.max_float, range.max_int)}};
    }
    const auto& discrete = std::get<omf::DiscreteColormap>(colormap);
    auto colors = VANTRIC_TRY(read_linear_gradient(reader, discrete.gradient));
    auto stored = VANTRIC_TRY(reader.read_boundaries(discrete.boundaries));
    // The number type of the boundary array decides which field of each boundary is used, `value`
    // or `int_value`.
    const bool floating = stored.type == omf::NumberType::F32 || stored.type == omf::NumberType::F64;
    bm::DiscreteColorMap map;
    map.boundaries.reserve(stored.values.size());
    // Ids count from 1, because 0 stands for "no id" in a stored stop, as
    // resolve_stored_color_transfer treats it.
    std::uint64_t id = 0;
    for (const auto& boundary : stored.values)
        map.boundaries.push_back({++id, floating ? boundary.value : static_cast<double>(boundary.int_value), boundary.inclusive});
    if (map.boundaries.empty()) return fail("discrete colormap has no boundaries");
    // N boundaries cut the number line into N + 1 intervals with one colour each, so 3 boundaries
    // need 4 colours.
    if (colors.size() != map.boundaries.size() + 1)
        return fail("discrete colormap has {} colours for {} boundaries", colors.size(), map.boundaries.size());
    map.colors = std::move(colors);
    return bm::ColorTransferFunction{std::move(map)};
}

// Blends all four channels, alpha included, in double precision: 0.2 and 0.6 at u = 0.25 give 0.3.
// `u` is not limited here; the caller clamps it to 0..1.
bm::Rgba lerp(const bm::Rgba& a, const bm::Rgba& b, double u) {
    bm::Rgba out;
    for (std::size_t c = 0; c < 4; ++c)
        out[c] = static_cast<float>(static_cast<double>(a[c]) + (static_cast<double>(b[c]) - a[c]) * u);
    return out;
}

}  // namespace

Result<StoredColorTransferFunction> read_stored_color_transfer_json(const Json& value) {
    return read_stored_color_transfer_record(value);
}

bm::ColorTransferFunction resolve_stored_color_transfer(const StoredColorTransferFunction& stored,
                                                         std::optional<bm::ValueRange> range) {
    const auto [min, max] = range.value_or(bm::ValueRange{0.0, 1.0});
    if (stored.stops.empty()) return bm::default_color_transfer_function(min, max);
    std::vector<double> values;
    values.reserve(stored.stops.size());
    // An absolute value wins over a relative position, and a stop with neither sits at the
    // minimum. Over the range 10 to 30, t = 0.25 gives 10 + 0.25 * 20 = 15.
    for (const auto& stop : stored.stops)
        values.push_back(stop.value ? *stop.value : stop.t ? min + *stop.t * (max - min) : min);
    if (stored.shape == ColorTransferShape::Continuous) {
        // The continuous map holds colours without positions, so unevenly placed stops are
        // resampled at n even steps. At least two steps keep n - 1 above zero; a single stop
        // yields its colour twice.
        const std::size_t n = std::clamp<std::size_t>(stored.stops.size(), 2, bm::kMaxRampStops);
        const double first = values.front(), last = values.back();
        bm::ContinuousColorMap map{{}, first, last};
        for (std::size_t i = 0; i < n; ++i) {
            // Stops at 0, 1 and 10 give n = 3 and the samples 0, 5 and 10.
            const double a = first + static_cast<double>(i) * (last - first) / static_cast<double>(n - 1);
            auto above = std::find_if(values.begin(), values.end(), [&](double v) { return v > a; });
            if (above == values.begin()) map.colors.push_back(stored.stops.front().color);
            else if (above == values.end()) map.colors.push_back(stored.stops.back().color);
            else {
                // The first stop above `a` is not the front one here, so j - 1 exists. With stops
                // at 0, 1 and 10 the sample 5 finds j = 2 and u = (5 - 1) / 9, about 0.44, between
                // the last two colours. A span too small to divide by takes the lower colour.
                const auto j = static_cast<std::size_t>(above - values.begin());
                const double span = values[j] - values[j - 1];
                double u = std::abs(span) <= std::numeric_limits<double>::epsilon() ? 0.0 : (a - values[j - 1]) / span;
                map.colors.push_back(lerp(stored.stops[j - 1].color, stored.stops[j].color, std::clamp(u, 0.0, 1.0)));
            }
        }
        return map;
    }
    bm::DiscreteColorMap map;
    // The extra first colour covers values below the first stop, which are drawn transparent, and
    // keeps the colours one more than the boundaries.
    map.colors.push_back(bm::kTransparent);
    for (std::size_t k = 0; k < stored.stops.size(); ++k) {
        const auto& stop = stored.stops[k];
        map.boundaries.push_back({stop.id != 0 ? stop.id : k + 1, values[k], false});
        map.colors.push_back(stop.color);
    }
    return map;
}

// Gives no range for an unknown name or a column that cannot be read;
// resolve_stored_color_transfer then falls back to 0..1. It reads the whole column on each call,
// so its cost grows with the block count.
std::optional<bm::ValueRange> named_variable_value_range(const bm::BlockModelContent& model,
                                                         const bm::RenderableBlocks& renderable, std::string_view name) {
    const auto* variable = model.find_variable(name);
    if (!variable) return std::nullopt;
    auto values = bm::read_block_variable_range(model, name, 0, model.block_count);
    if (!values) return std::nullopt;
    return bm::block_variable_range(*values, renderable, bm::block_variable_empty_value(*variable));
}

std::map<std::string, bm::ColorTransferFunction> import_omf_attribute_colors(
    const omf::Reader& reader, const std::vector<omf::Attribute>& attributes, const bm::BlockModelContent& model,
    const bm::RenderableBlocks& renderable, const std::optional<Json>& style, std::optional<std::string_view> active,
    std::vector<std::string>& warnings) {
    std::map<std::string, bm::ColorTransferFunction> maps;
    for (const auto& attribute : attributes) {
        const auto* variable = model.find_variable(attribute.name);
        if (!variable) continue;
        if (const auto* category = std::get_if<omf::CategoryData>(&attribute.data)) {
            // The map is built from the variable itself; the gradient is tested for presence and
            // not read again here.
            if (category->gradient) maps.insert_or_assign(attribute.name, bm::categorical_color_transfer_function(*variable));
            continue;
        }
        const auto* number = std::get_if<omf::NumberData>(&attribute.data);
        if (!number || !number->colormap) continue;
        auto map = read_number_colormap(reader, *number->colormap);
        if (!map) {
            warnings.push_back(fmt::format("Ignoring the colour map on OMF attribute '{}': {}", attribute.name,
                                           map.error().message()));
            continue;
        }
        maps.insert_or_assign(attribute.name, std::move(*map));
    }

    if (style && style->is_object() && !style->empty()) {
        bool applied = false;
        if (auto it = style->find("color_transfers"); it != style->end() && it->is_object()) {
            // Gathered apart from `maps` so that the set is taken whole or not at all: one
            // unreadable entry leaves the OMF maps as they were.
            std::map<std::string, StoredColorTransferFunction> stored;
            bool readable = true;
            for (const auto& [key, value] : it->items()) {
                auto read = read_stored_color_transfer_json(value);
                if (!read) {
                    readable = false;
                    break;
                }
                stored.emplace(key, std::move(*read));
            }
            if (readable) {
                for (const auto& [key, function] : stored)
                    maps.insert_or_assign(key, resolve_stored_color_transfer(
                                                   function, named_variable_value_range(model, renderable, key)));
                // An empty `color_transfers` object gets here too, and then `color_transfer` is
                // not looked at.
                applied = true;
            }
        }
        // The single map names no variable, so it goes to the active one. If it cannot be read,
        // the map already there stays and no warning is added.
        if (!applied && active) {
            if (auto it = style->find("color_transfer"); it != style->end()) {
                if (auto read = read_stored_color_transfer_json(*it))
                    maps.insert_or_assign(std::string(*active),
                                          resolve_stored_color_transfer(
                                              *read, named_variable_value_range(model, renderable, *active)));
            }
        }
    }

    // Cleaning comes last so that it covers OMF and stored maps alike, whichever won for a name.
    for (auto& [name, map] : maps)
        bm::sanitise_color_transfer_function(map, named_variable_value_range(model, renderable, name));
    return maps;
}

}  // namespace vantric::formats::omf_project
