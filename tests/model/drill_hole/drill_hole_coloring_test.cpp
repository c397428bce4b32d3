/*
 * Checks the path from a dataset field to the colours drawn along a hole. Choosing a field builds
 * a colour state, the state and a depth give one colour, and the pieces of a hole are cut so that
 * each can take a single colour. Presets and stop lists, which shape the ramp in that state, are
 * tested on their own first. Most of the later tests read the same sample dataset, so a change to
 * its depths or values shifts their expected numbers.
 */
#include "model/drill_hole/drill_hole_coloring.h"

#include <limits>

#include <gtest/gtest.h>

namespace vantric::model::drill_hole {
namespace {

constexpr float nanf = std::numeric_limits<float>::quiet_NaN();

// AU holds numbers and one text, which yields a numeric field with range 1 to 3 and a separate
// text field. The trace ends at 30 while depths 28 to 30 lie in no interval. The ROCK intervals
// start at 100, past the trace, and supply 15 categories to test the limit of 12.
DrillHoleDataset sample_dataset() {
    std::vector<DrillHole> holes(1);
    DrillHole& hole = holes[0];
    hole.dhid = "DH1";
    hole.trace = {{0, {0, 0, 0}}, {30, {0, 0, -30}}};
    hole.diameter = 0.1;
    hole.intervals = {
        {0, 10, {{"AU", 1.0}, {"LITH", std::string("ox")}}},
        {10, 20, {{"AU", 3.0}, {"LITH", std::string("fr")}}},
        {20, 25, {{"AU", std::string("text")}}},
        {25, 28, {{"AU", 2.0}}},
    };
    for (int i = 0; i < 15; ++i)
        hole.intervals.push_back({100.0 + i, 101.0 + i, {{"ROCK", std::string("R") + std::to_string(i + 1)}}});
    return build_drill_hole_dataset(std::move(holes));
}

TEST(DrillColoring, PresetsAndDefaults) {
    DrillColorState state = default_drill_color_state();
    EXPECT_FALSE(state.active_field);
    EXPECT_TRUE(state.smooth);
    EXPECT_EQ(state.stops, drill_color_preset_stops(DrillColorPreset::Rainbow));
    ASSERT_EQ(state.stops.size(), 5u);
    EXPECT_EQ(state.stops[1].value, 0.25f);

    auto gyr = drill_color_preset_stops(DrillColorPreset::GreenYellowRed);
    ASSERT_EQ(gyr.size(), 3u);
    EXPECT_EQ(gyr[1].value, 1.0f / 3.0f);
    EXPECT_EQ(gyr[2].value, 2.0f / 3.0f);
    EXPECT_EQ(drill_color_preset_display_name(DrillColorPreset::GreenYellowRed), "Green\u2013Yellow\u2013Red");
    EXPECT_EQ(drill_color_preset_from_variant_name("GreenYellowRed"), DrillColorPreset::GreenYellowRed);
    EXPECT_EQ(drill_color_preset_stops(DrillColorPreset::Heat)[1].value, 1.0f / 3.0f);

    // Applying a preset also sets the smooth flag: this one switches to hard bands, and Heat
    // switches back to blending.
    apply_drill_color_preset(state, DrillColorPreset::GreenYellowRed);
    EXPECT_FALSE(state.smooth);
    apply_drill_color_preset(state, DrillColorPreset::Heat);
    EXPECT_TRUE(state.smooth);
    EXPECT_EQ(state.preset, DrillColorPreset::Heat);
}

TEST(DrillColoring, StopListsAreCleanedOrRefused) {
    auto stop = [](float v) { return DrillColorStop{v, {v, 0.5f, 0.5f}}; };
    // The NaN position is dropped, the others are clamped to 0..1 and then sorted: 0.9, 0.1, -0.5
    // and 1.4 become 0, 0.1, 0.9 and 1.
    auto cleaned = sanitize_drill_color_stops({stop(0.9f), stop(nanf), stop(0.1f), stop(-0.5f), stop(1.4f)});
    ASSERT_TRUE(cleaned);
    std::vector<float> positions;
    for (const auto& s : *cleaned) positions.push_back(s.value);
    EXPECT_EQ(positions, (std::vector<float>{0.0f, 0.1f, 0.9f, 1.0f}));
    EXPECT_EQ((*cleaned)[0].color[0], -0.5f);  // colours are not clamped

    // A ramp needs at least two stops, and thirteen are too many. A NaN colour component in one of
    // two stops also ends in refusal.
    EXPECT_FALSE(sanitize_drill_color_stops({}));
    EXPECT_FALSE(sanitize_drill_color_stops({stop(0.5f)}));
    EXPECT_FALSE(sanitize_drill_color_stops(std::vector<DrillColorStop>(13, stop(0.5f))));
    EXPECT_FALSE(sanitize_drill_color_stops({stop(0.2f), DrillColorStop{0.4f, {nanf, 0, 0}}}));
    EXPECT_EQ(limit_drill_category_colors(std::vector<DrillCategoryColor>(15)).size(), 12u);
}

TEST(DrillColoring, ChoosingAFieldResetsTheRamp) {
    DrillHoleDataset dataset = sample_dataset();
    // An unknown field gives no state at all, so callers have to check before dereferencing.
    EXPECT_FALSE(drill_color_state_for_field(dataset, "missing"));
    auto numeric = drill_color_state_for_field(dataset, "AU");
    ASSERT_TRUE(numeric);
    EXPECT_EQ(numeric->active_field, "AU");
    EXPECT_EQ(numeric->preset, DrillColorPreset::Rainbow);
    EXPECT_TRUE(numeric->categories.empty());  // the first field named AU is the numeric one

    auto rock = drill_color_state_for_field(dataset, "ROCK");
    ASSERT_TRUE(rock);
    // The 15 texts are cut to 12 in natural order, which puts R2 second where a plain string sort
    // would put R10. Colours follow the palette by the same index.
    ASSERT_EQ(rock->categories.size(), 12u);
    EXPECT_EQ(rock->categories[1].value, "R2");
    EXPECT_EQ(rock->categories[1].color, drill_category_palette()[1]);
}

TEST(DrillColoring, ColorRule) {
    DrillHoleDataset dataset = sample_dataset();
    const DrillHole& hole = dataset.holes[0];
    DrillColorState state = *drill_color_state_for_field(dataset, "AU");
    state.stops = {{0.0f, {0, 0, 0}}, {1.0f, {1, 0.5f, 0}}};
    // AU spans 1..3: 1 → t 0, 2 → t 0.5, 3 → t 1.
    EXPECT_EQ(drill_color_at(dataset, state, false, hole, 5), (Rgb{0, 0, 0}));
    // Depth 26 lies in the interval 25 to 28 with AU 2, so t = (2 - 1) / (3 - 1) = 0.5, halfway
    // between the two stops.
    EXPECT_EQ(drill_color_at(dataset, state, false, hole, 26), (Rgb{0.5f, 0.25f, 0}));
    EXPECT_EQ(drill_color_at(dataset, state, false, hole, 15), (Rgb{1, 0.5f, 0}));
    // A text under a numeric field, a depth in no interval, or the interval's bottom: white.
    for (double depth : {22.0, 29.0, 28.0, -1.0}) EXPECT_EQ(drill_color_at(dataset, state, false, hole, depth), drill_uniform_white);
    // Selection wins over the field: the ramp would give black at this depth.
    EXPECT_EQ(drill_color_at(dataset, state, true, hole, 5), drill_selection_color);

    // Without smoothing, a stop's colour holds from its position up to the next stop. With stops
    // at 1/3 and 2/3, t 0.5 takes the second colour and t 1 the third.
    apply_drill_color_preset(state, DrillColorPreset::GreenYellowRed);
    auto gyr = drill_color_preset_stops(DrillColorPreset::GreenYellowRed);
    EXPECT_EQ(drill_color_at(dataset, state, false, hole, 5), gyr[0].color);   // t 0
    EXPECT_EQ(drill_color_at(dataset, state, false, hole, 26), gyr[1].color);  // t 0.5
    EXPECT_EQ(drill_color_at(dataset, state, false, hole, 15), gyr[2].color);  // t 1

    // All values equal: t = 0.5, the middle of the ramp.
    std::vector<DrillHole> flat(1);
    // With minimum and maximum both 7 the range is zero, and scaling by it would divide 0 by 0,
    // hence the fixed middle.
    flat[0].dhid = "F";
    flat[0].intervals = {{0, 1, {{"AU", 7.0}}}, {1, 2, {{"AU", 7.0}}}};
    DrillHoleDataset flat_dataset = build_drill_hole_dataset(flat);
    DrillColorState mid = *drill_color_state_for_field(flat_dataset, "AU");
    Rgb middle = drill_color_at(flat_dataset, mid, false, flat_dataset.holes[0], 0.5);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(middle[c], mid.stops[2].color[c], 1e-6f);

    DrillColorState lith = *drill_color_state_for_field(dataset, "LITH");
    EXPECT_EQ(drill_color_at(dataset, lith, false, hole, 15), lith.categories[0].color);  // "fr" sorts first
    // A text with no matching category in the state falls back to white.
    lith.categories.clear();
    EXPECT_EQ(drill_color_at(dataset, lith, false, hole, 15), drill_uniform_white);
}

TEST(DrillColoring, PiecesCutAtStationsAndIntervalEnds) {
    DrillHoleDataset dataset = sample_dataset();
    // A copy, so the render ranges and trace can be altered below without touching the dataset.
    DrillHole hole = dataset.holes[0];
    DrillColorState plain = default_drill_color_state();
    // With no active field there is nothing to cut at between the two stations, so the whole trace
    // is one piece. Its radius is half the diameter of 0.1.
    auto pieces = drill_hole_pieces(dataset, plain, false, hole);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].radius, 0.05);
    EXPECT_EQ(pieces[0].end, (Vec3{0, 0, -30}));

    DrillColorState au = *drill_color_state_for_field(dataset, "AU");
    pieces = drill_hole_pieces(dataset, au, false, hole);
    // Cuts 0, 10, 20, 25, 28, 30 (interval ends beyond the trace are clamped to it).
    ASSERT_EQ(pieces.size(), 5u);
    // The fourth piece runs from 25 to 28, which gives the middle depth 26.5. The fifth, from 28
    // to 30, lies in no interval and is white.
    EXPECT_EQ(pieces[3].mid_depth, 26.5);
    EXPECT_EQ(pieces[3].start, (Vec3{0, 0, -25}));
    EXPECT_EQ(pieces[4].color, drill_uniform_white);

    // Only pieces inside the render ranges remain: 0 to 10, and 20 to 25 with its middle at 22.5.
    hole.render_ranges = {{0, 10}, {20, 25}};
    pieces = drill_hole_pieces(dataset, au, false, hole);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[1].mid_depth, 22.5);

    // A single station spans no length, so there is nothing to draw.
    hole.trace.resize(1);
    EXPECT_TRUE(drill_hole_pieces(dataset, au, false, hole).empty());
}

}  // namespace
}  // namespace vantric::model::drill_hole
