/*
 * Builds the default colour maps and repairs maps in place. The repair picks its path by the kind
 * of map: bands are rebuilt from sorted pairs of boundary and colour, gradients are capped and
 * given a usable range, and category maps are left as they are. The value range passed in supplies
 * replacements for unusable numbers and, for bands, the scale for thinning.
 */
#include "model/block_model/color_transfer_function.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <limits>

#include "common/float_order.h"

namespace vantric::model::block_model {
namespace {

constexpr double kMinPositive = std::numeric_limits<double>::min();  // 2.2250738585072014e-308

float clamp_channel(float c) {
    if (std::isnan(c)) return c;  // NaN stays NaN
    return std::clamp(c, 0.0f, 1.0f);
}

Rgba clamp_color(Rgba c) {
    for (float& channel : c) channel = clamp_channel(channel);
    return c;
}

// IEEE total order of doubles, as a key.
void sanitise_discrete(ColorTransferFunction& map, double lo, double hi) {
    auto& discrete = std::get<DiscreteColorMap>(map);
    struct Pair {
        ColorBoundary boundary;
        Rgba color;
    };
    std::vector<Pair> pairs;
    pairs.reserve(discrete.boundaries.size());
    for (std::size_t i = 0; i < discrete.boundaries.size(); ++i) {
        ColorBoundary b = discrete.boundaries[i];
        if (!std::isfinite(b.value)) b.value = lo;
        // Boundary and the colour above it are paired so that sorting and thinning move or drop
        // them together. Colour 0 has no boundary and is handled separately; a missing colour
        // becomes transparent.
        pairs.push_back({b, i + 1 < discrete.colors.size() ? discrete.colors[i + 1] : kTransparent});
    }
    // Stability keeps the given order among equal values, so the first of several equal boundaries
    // survives the thinning.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
        return total_order_key(a.boundary.value) < total_order_key(b.boundary.value);
    });
    // For a range of 0..1000 the tolerance is 0.1. The lower limit keeps it above zero when the
    // range has no width, so equal boundaries still merge.
    const double tolerance = std::max(std::fabs(hi - lo) * 1e-4, kMinPositive);
    std::vector<Pair> kept;
    for (const Pair& p : pairs) {
        // The distance is measured to the last boundary kept, not to the last one seen: with a
        // tolerance of 0.1, the values 5, 5.06 and 5.12 leave 5 and 5.12.
        if (!kept.empty() && std::fabs(p.boundary.value - kept.back().boundary.value) < tolerance) continue;
        kept.push_back(p);
    }
    if (kept.size() > kMaxBandBoundaries) kept.resize(kMaxBandBoundaries);
    if (kept.empty()) {
        map = default_color_transfer_function(lo, hi);
        return;
    }
    DiscreteColorMap repaired;
    // Starting with colour 0 keeps the rule that there is one more colour than boundaries.
    repaired.colors.push_back(clamp_color(discrete.colors.empty() ? kTransparent : discrete.colors.front()));
    for (const Pair& p : kept) {
        repaired.boundaries.push_back(p.boundary);
        repaired.colors.push_back(clamp_color(p.color));
    }
    discrete = std::move(repaired);
}

void sanitise_continuous(ContinuousColorMap& map, double lo, double hi) {
    if (map.colors.size() > kMaxRampStops) map.colors.resize(kMaxRampStops);
    if (map.colors.empty()) map.colors.push_back(kDefaultLowColor);
    for (Rgba& c : map.colors) c = clamp_color(c);
    // A finite, ascending range of the map's own is kept even where it differs from the range
    // passed in.
    if (std::isfinite(map.min) && std::isfinite(map.max) && map.min < map.max) return;
    map.min = lo;
    const double raised = lo + kMinPositive;
    map.max = std::isnan(raised) ? hi : std::fmax(hi, raised);
}

}  // namespace

const std::array<Rgba, 12> kCategoryPalette{{
    {0.12f, 0.56f, 1.0f, 1.0f},
    {1.0f, 0.55f, 0.1f, 1.0f},
    {0.18f, 0.8f, 0.36f, 1.0f},
    {0.93f, 0.2f, 0.25f, 1.0f},
    {0.62f, 0.36f, 0.9f, 1.0f},
    {0.55f, 0.34f, 0.18f, 1.0f},
    {0.95f, 0.42f, 0.72f, 1.0f},
    {0.1f, 0.76f, 0.78f, 1.0f},
    {0.6f, 0.7f, 0.12f, 1.0f},
    {0.98f, 0.78f, 0.12f, 1.0f},
    {0.1f, 0.56f, 0.52f, 1.0f},
    {0.58f, 0.62f, 0.68f, 1.0f},
}};

DiscreteColorMap default_color_transfer_function(double min, double max) {
    // For 0..3 the boundaries are 0, 1 and 2. The top band has no upper boundary, so values above
    // max take its colour too.
    const double step = (max - min) / 3.0;
    DiscreteColorMap map;
    map.boundaries = {{1, min, false}, {2, min + step, false}, {3, min + 2.0 * step, false}};
    map.colors = {kTransparent, kDefaultLowColor, kDefaultMiddleColor, kDefaultHighColor};
    return map;
}

const ColorTransferFunction& shared_default_color_transfer_function() {
    static const ColorTransferFunction map = default_color_transfer_function(0.0, 1.0);
    return map;
}

CategoryColorMap categorical_color_transfer_function(const BlockVariable& variable) {
    CategoryColorMap map;
    std::size_t position = 0;
    for (const auto& [code, label] : variable.category_labels) {
        const auto own = variable.category_colors.find(code);
        // The position also advances for categories with their own colour, so giving one category
        // a colour does not shift the others. The thirteenth category starts the palette again.
        map.colors[code] = own != variable.category_colors.end() ? own->second : kCategoryPalette[position % 12];
        ++position;
    }
    return map;
}

void sanitise_color_transfer_function(ColorTransferFunction& map, std::optional<ValueRange> range) {
    const auto [lo, hi] = range.value_or(ValueRange{0.0, 1.0});
    if (std::holds_alternative<DiscreteColorMap>(map))
        sanitise_discrete(map, lo, hi);
    else if (auto* continuous = std::get_if<ContinuousColorMap>(&map))
        sanitise_continuous(*continuous, lo, hi);
}

}  // namespace vantric::model::block_model
