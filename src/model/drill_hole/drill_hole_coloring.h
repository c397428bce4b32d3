// How a loaded drill-hole collection is coloured: the colour state, the built-in ramps and category
// palette, the edits of that colouring, and the rule that gives a depth of a hole its colour together with
// the pieces a hole is drawn as.
//
// Interface-thread data; the dataset inside is shared read-only and never changed here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/drill_hole/drill_hole.h"

namespace vantric::model::drill_hole {

using Rgb = std::array<float, 3>;

enum class DrillColorPreset : std::uint8_t { Rainbow = 0, Grayscale = 1, Heat = 2, GreenYellowRed = 3 };

struct DrillColorStop {
    float value = 0.0f;  // position in [0, 1] of the field's value range
    Rgb color{};

    friend bool operator==(const DrillColorStop&, const DrillColorStop&) = default;
};

struct DrillCategoryColor {
    std::string value;  // the category text
    Rgb color{};

    friend bool operator==(const DrillCategoryColor&, const DrillCategoryColor&) = default;
};

struct DrillColorState {
    std::optional<std::string> active_field;  // DrillField::name; absent colours everything white
    DrillColorPreset preset = DrillColorPreset::Rainbow;
    std::vector<DrillColorStop> stops;
    std::vector<DrillCategoryColor> categories;  // at most 12
    bool smooth = true;                          // interpolate between stops, else stepped bands

    friend bool operator==(const DrillColorState&, const DrillColorState&) = default;
};

inline constexpr std::size_t min_drill_color_stops = 2;
inline constexpr std::size_t max_drill_color_stops = 12;
inline constexpr std::size_t max_drill_category_colors = 12;

inline constexpr Rgb drill_uniform_white{1.0f, 1.0f, 1.0f};
inline constexpr Rgb drill_selection_color{0.0953f, 0.3662f, 1.0f};

// "Rainbow", "Grayscale", "Heat", "Green–Yellow–Red" (with EN DASHes); the serialised names are the variant
// names ("Rainbow", ..., "GreenYellowRed").
std::string_view drill_color_preset_display_name(DrillColorPreset preset);
std::string_view drill_color_preset_variant_name(DrillColorPreset preset);
std::optional<DrillColorPreset> drill_color_preset_from_variant_name(std::string_view name);

// The preset's stops (positions i / d in single precision) and whether it interpolates.
std::vector<DrillColorStop> drill_color_preset_stops(DrillColorPreset preset);
bool drill_color_preset_smooth(DrillColorPreset preset);

// The 12 colours given, in order, to the categories of a text field.
const std::array<Rgb, 12>& drill_category_palette();

// No field, Rainbow, smooth, the five Rainbow stops, no categories.
DrillColorState default_drill_color_state();

// The state after choosing a field (or none): preset, stops and smoothness reset to Rainbow; category
// colours from the palette for a text field, none otherwise. Nothing when a name is given that no field of
// the dataset has (the state is then left as it was).
std::optional<DrillColorState> drill_color_state_for_field(const DrillHoleDataset& dataset,
                                                            std::optional<std::string_view> field_name);

// Takes a preset's stops and smoothness; the field and category colours stay.
void apply_drill_color_preset(DrillColorState& state, DrillColorPreset preset);

// A user's stop list made usable: stops with a non-finite position or colour are dropped, the rest sorted
// by position (stable, IEEE total order) and clamped to [0, 1]. Nothing when fewer than 2 or more than 12
// remain, in which case the caller keeps the old stops.
std::optional<std::vector<DrillColorStop>> sanitize_drill_color_stops(std::vector<DrillColorStop> stops);

// The first 12 entries, unchanged otherwise.
std::vector<DrillCategoryColor> limit_drill_category_colors(std::vector<DrillCategoryColor> categories);

// The colour of depth `depth` of `hole` under `state` (the field looked up in `dataset`); the selection
// colour for a selected collection.
Rgb drill_color_at(const DrillHoleDataset& dataset, const DrillColorState& state, bool selected,
                    const DrillHole& hole, double depth);

// One straight piece of a hole as drawn: end points, the depth its colour is taken at, its colour and radius.
struct DrillHolePiece {
    Vec3 start;
    Vec3 end;
    double mid_depth = 0.0;
    Rgb color{};
    double radius = 0.0;
};

// The pieces of one hole (none for fewer than two trace stations): cut at every station depth and, with a
// field active, at the ends of every interval that has a value for it; pieces of zero length, and pieces
// whose midpoint lies outside every render range (when there are ranges), are left out.
std::vector<DrillHolePiece> drill_hole_pieces(const DrillHoleDataset& dataset, const DrillColorState& state,
                                              bool selected, const DrillHole& hole);

}  // namespace vantric::model::drill_hole
