// Colour maps of block variables: discrete bands, a continuous gradient over a value range, or one colour
// per category; the default maps and the repair every edited or imported map goes through.
//
// Pure values; any thread. Colours are linear RGBA.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "model/block_model/block_model.h"

namespace vantric::model::block_model {

struct ColorBoundary {
    std::uint64_t id = 0;
    double value = 0.0;
    bool less_equal = false;  // a value equal to the boundary belongs to the band below
    friend bool operator==(const ColorBoundary&, const ColorBoundary&) = default;
};

// Colour 0 applies below the first boundary, colour i+1 from boundary i up to the next.
struct DiscreteColorMap {
    std::vector<ColorBoundary> boundaries;
    std::vector<Rgba> colors;
    friend bool operator==(const DiscreteColorMap&, const DiscreteColorMap&) = default;
};

// Colours spaced evenly from `min` (first) to `max` (last), blended between.
struct ContinuousColorMap {
    std::vector<Rgba> colors;
    double min = 0.0;
    double max = 1.0;
    friend bool operator==(const ContinuousColorMap&, const ContinuousColorMap&) = default;
};

struct CategoryColorMap {
    std::map<std::uint32_t, Rgba> colors;
    friend bool operator==(const CategoryColorMap&, const CategoryColorMap&) = default;
};

using ColorTransferFunction = std::variant<DiscreteColorMap, ContinuousColorMap, CategoryColorMap>;

using ValueRange = std::pair<double, double>;

inline constexpr Rgba kTransparent{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Rgba kDefaultLowColor{0.0f, 0.86f, 0.22f, 1.0f};
inline constexpr Rgba kDefaultMiddleColor{1.0f, 0.85f, 0.0f, 1.0f};
inline constexpr Rgba kDefaultHighColor{0.92f, 0.0f, 0.0f, 1.0f};
inline constexpr Rgba kUncoloredCategory{0.72f, 0.72f, 0.75f, 1.0f};
extern const std::array<Rgba, 12> kCategoryPalette;

// Most stops a ramp carries (the block shaders' colour-stop array); bands use one fewer.
inline constexpr std::size_t kMaxRampStops = 32;
inline constexpr std::size_t kMaxBandBoundaries = 31;

// Three equal bands over min..max above a transparent "below" colour.
DiscreteColorMap default_color_transfer_function(double min, double max);
// The process-wide default map over (0, 1), made once.
const ColorTransferFunction& shared_default_color_transfer_function();

// One colour per category in code order: the variable's own colour, else the palette entry of its position.
CategoryColorMap categorical_color_transfer_function(const BlockVariable& variable);

// Repairs a map in place against the value range ((0, 1) when absent): channels clamped, discrete
// boundaries made finite, sorted, thinned and capped, continuous colours capped and its range made valid.
void sanitise_color_transfer_function(ColorTransferFunction& map, std::optional<ValueRange> range);

}  // namespace vantric::model::block_model
