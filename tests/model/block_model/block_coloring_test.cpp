/*
 * Checks how block values turn into colours, from reading a column's range or category counts,
 * through default, categorical and repaired colour maps, to the ramp built for the active
 * variable. Map and range tests use literal inputs, while the ramp and decoding tests build a
 * small model with model_of and change it between calls. In those tests the order matters, because
 * the active variable, its colour map and the decode cache set by one step decide what the next
 * step sees. Expected numbers are small enough to work out by hand, apart from one column of three
 * million values that checks which of two equal extremes is kept.
 */
#include "model/block_model/block_coloring.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace vantric::model::block_model {
namespace {

SharedValues values(std::vector<double> v) { return std::make_shared<const ValueArray>(std::move(v)); }

// A free-form model of n unit boxes in a row with the given resources.
LoadedBlockModel model_of(std::uint64_t n, std::vector<BlockModelResource> resources) {
    LoadedBlockModel model;
    // The result is dereferenced without a check, so callers must pass at least one block, columns
    // of exactly n values and a label for each category code they use.
    model.content = *create_in_memory_block_model(n, {0, 0, 0}, {double(n), 1, 1}, std::move(resources));
    FreeFormBlocks boxes;
    // Box i spans x from i to i + 1, so the row fills the bounds passed above, 0 to n along x and
    // 0 to 1 on the other axes.
    for (std::uint64_t i = 0; i < n; ++i) boxes.boxes.push_back({{double(i), 0, 0}, {double(i) + 1, 1, 1}});
    model.geometry = std::make_shared<const BlockGeometry>(BlockGeometry{boxes});
    model.renderable = std::make_shared<const RenderableBlocks>(RenderableBlocks::all(n));
    return model;
}

TEST(ColorMaps, DefaultAndCategoryMaps) {
    // The range is cut into thirds, 30 / 3 = 10, with boundaries at the start of each third. There
    // is one colour more than there are boundaries, because the first colour is for values below
    // the lowest boundary.
    const DiscreteColorMap map = default_color_transfer_function(0, 30);
    ASSERT_EQ(map.boundaries.size(), 3u);
    EXPECT_EQ(map.boundaries[0].value, 0);
    EXPECT_EQ(map.boundaries[1].value, 10);
    EXPECT_EQ(map.boundaries[2].value, 20);
    EXPECT_EQ(map.colors, (std::vector<Rgba>{kTransparent, kDefaultLowColor, kDefaultMiddleColor, kDefaultHighColor}));
    // With a range of no width the step is zero, so the three boundaries all fall on 5 and none is
    // dropped here.
    for (const ColorBoundary& b : default_color_transfer_function(5, 5).boundaries) EXPECT_EQ(b.value, 5);

    BlockVariable rock{"Rock", "namedbyte", "", "", {}, {}, false};
    // The codes are 0, 2, 4 up to 24, so a code differs from its position in the map. Code 4 is
    // third and expects palette entry 2, which shows that position picks the colour. Code 24 is at
    // position 12 and expects entry 0, so the palette repeats after 12 entries.
    for (std::uint32_t c = 0; c < 13; ++c) rock.category_labels[c * 2] = "c";
    rock.category_colors[2] = {1, 1, 1, 1};
    const CategoryColorMap categories = categorical_color_transfer_function(rock);
    EXPECT_EQ(categories.colors.at(0), kCategoryPalette[0]);
    EXPECT_EQ(categories.colors.at(2), (Rgba{1, 1, 1, 1}));  // its own colour; the palette still counts it
    EXPECT_EQ(categories.colors.at(4), kCategoryPalette[2]);
    EXPECT_EQ(categories.colors.at(24), kCategoryPalette[0]);  // the 13th category wraps
}

TEST(ColorMaps, RepairsDiscreteAndContinuousMaps) {
    const Rgba a{0.1f, 0.2f, 0.3f, 1}, b{0.4f, 0.5f, 0.6f, 1}, c{2.0f, -1.0f, 0.5f, 1}, below{0, 0, 0, 1};
    // Boundary i is paired with colour i + 1: 0.5 with a, NaN with b and 0.2 with c. Sorting must
    // move each pair together, or the bands would swap colours.
    ColorTransferFunction map = DiscreteColorMap{{{1, 0.5, false}, {2, std::nan(""), true}, {3, 0.2, false}}, {below, a, b, c}};
    sanitise_color_transfer_function(map, ValueRange{0, 1});
    const auto& d = std::get<DiscreteColorMap>(map);
    ASSERT_EQ(d.boundaries.size(), 3u);
    EXPECT_EQ(d.boundaries[0].value, 0);  // the NaN boundary, now at lo, keeps its colour
    EXPECT_EQ(d.boundaries[0].id, 2u);
    EXPECT_TRUE(d.boundaries[0].less_equal);
    EXPECT_EQ(d.boundaries[1].value, 0.2);
    EXPECT_EQ(d.boundaries[2].value, 0.5);
    // Colour c comes out as (1, 0, 0.5) because its components 2 and -1 are clamped to the range 0
    // to 1. The colour below the first boundary stays in front and takes no part in the sorting.
    EXPECT_EQ(d.colors, (std::vector<Rgba>{below, b, (Rgba{1, 0, 0.5f, 1}), a}));

    // Over a range of width 1, boundaries 0.00005 apart are merged into one, while the pair below,
    // 0.01 apart, is kept.
    ColorTransferFunction close = DiscreteColorMap{{{1, 0.3, false}, {2, 0.30005, false}}, {}};
    sanitise_color_transfer_function(close, ValueRange{0, 1});
    EXPECT_EQ(std::get<DiscreteColorMap>(close).boundaries.size(), 1u);
    ColorTransferFunction apart = DiscreteColorMap{{{1, 0.3, false}, {2, 0.31, false}}, {}};
    sanitise_color_transfer_function(apart, ValueRange{0, 1});
    EXPECT_EQ(std::get<DiscreteColorMap>(apart).boundaries.size(), 2u);
    // The map came in without colours, so the repair has to fill the list up to one more than the
    // two boundaries.
    EXPECT_EQ(std::get<DiscreteColorMap>(apart).colors.size(), 3u);

    DiscreteColorMap many;
    // The values run downwards from 39 to 0. The repair sorts before it cuts to 31, so the lowest
    // values 0 to 30 remain; cutting first would have left 9 to 39.
    for (int i = 0; i < 40; ++i) many.boundaries.push_back({std::uint64_t(i), 39.0 - i, false});
    ColorTransferFunction capped = many;
    sanitise_color_transfer_function(capped, ValueRange{0, 40});
    EXPECT_EQ(std::get<DiscreteColorMap>(capped).boundaries.size(), 31u);
    EXPECT_EQ(std::get<DiscreteColorMap>(capped).boundaries.back().value, 30);

    ColorTransferFunction emptied = DiscreteColorMap{};
    sanitise_color_transfer_function(emptied, ValueRange{2, 8});
    EXPECT_EQ(std::get<DiscreteColorMap>(emptied), default_color_transfer_function(2, 8));

    // This is the smallest positive normal double. For a flat range at 0 it becomes the maximum,
    // which keeps the width above zero. Added to 7 it would be lost in rounding, and the flat
    // range at 7 does expect 7 as its maximum.
    const double tiny = std::numeric_limits<double>::min();
    ColorTransferFunction flat = ContinuousColorMap{{}, 1, 1};
    sanitise_color_transfer_function(flat, ValueRange{0, 0});
    EXPECT_EQ(std::get<ContinuousColorMap>(flat).colors, std::vector<Rgba>{kDefaultLowColor});
    EXPECT_EQ(std::get<ContinuousColorMap>(flat).min, 0);
    EXPECT_EQ(std::get<ContinuousColorMap>(flat).max, tiny);
    // Forty colours are one case of too many stops; the repair leaves 32, the same limit that the
    // ramp keeps for gradients.
    ColorTransferFunction seven = ContinuousColorMap{std::vector<Rgba>(40, a), 3, 3};
    sanitise_color_transfer_function(seven, ValueRange{7, 7});
    EXPECT_EQ(std::get<ContinuousColorMap>(seven).colors.size(), 32u);
    EXPECT_EQ(std::get<ContinuousColorMap>(seven).max, 7);
}

TEST(ColorRamps, FollowTheActiveVariablesMap) {
    std::vector<BlockModelResource> resources;
    resources.push_back({ResourceKind::Numeric, "Au", values({0, 50, 100}), {}, {}});
    resources.push_back({ResourceKind::Categorical, "Rock", values({1, 2, 5}), {{1, "a"}, {2, "b"}, {5, "c"}}, {}});
    LoadedBlockModel model = model_of(3, std::move(resources));

    // Without an active variable the ramp is empty and transparent.
    BlockColorRamp ramp = build_block_variable_color_table(model);
    EXPECT_TRUE(ramp.ramp_stops.empty());
    EXPECT_EQ(ramp.below_color, kTransparent);

    model.active_color_variable = "Rock";
    // model_of sets no colour map, so this call prepares the one for Rock before the ramp is built
    // from it.
    ensure_active_variable_colors(model);
    ramp = build_block_variable_color_table(model);
    ASSERT_EQ(ramp.ramp_stops.size(), 3u);
    // Stops after the first lie midway between neighbouring codes, scaled to the code range 1 to
    // 5. Between 1 and 2 that is (1.5 - 1) / 4 = 0.125, and between 2 and 5 it is (3.5 - 1) / 4 =
    // 0.625. A code therefore sits inside its own band and not on an edge.
    EXPECT_FLOAT_EQ(ramp.ramp_stops[0].ramp_position, 0.0f);
    EXPECT_FLOAT_EQ(ramp.ramp_stops[1].ramp_position, 0.125f);
    EXPECT_FLOAT_EQ(ramp.ramp_stops[2].ramp_position, 0.625f);
    EXPECT_EQ(ramp.below_color, kCategoryPalette[0]);
    EXPECT_FALSE(ramp.interpolate);

    model.active_color_variable = "Au";
    ContinuousColorMap gradient;
    for (int i = 0; i < 100; ++i) gradient.colors.push_back({float(i) / 100, 0, 0, 1});
    gradient.min = 0;
    gradient.max = 99;
    model.color_maps["Au"] = gradient;  // not repaired: 100 colours
    ramp = build_block_variable_color_table(model);
    ASSERT_EQ(ramp.ramp_stops.size(), 32u);
    // The 32 stops are spread over colours 0 to 99 and rounded to the nearest: stop 3 is 3 * 99 /
    // 31 = 9.58 and takes colour 10. The last stop takes colour 99, so both ends of the gradient
    // survive.
    const int expected_colors[] = {0, 3, 6, 10, 13};
    for (int j = 0; j < 5; ++j) EXPECT_EQ(ramp.ramp_stops[j].color[0], float(expected_colors[j]) / 100) << j;
    EXPECT_EQ(ramp.ramp_stops.back().color[0], 0.99f);
    EXPECT_TRUE(ramp.interpolate);

    DiscreteColorMap bands;
    // The extra leading colour is the one below the first boundary, so boundary i finds its own
    // colour at index i + 1.
    bands.colors.push_back(kTransparent);
    for (int i = 0; i < 40; ++i) {
        bands.boundaries.push_back({std::uint64_t(i), double(i), i % 2 == 0});
        bands.colors.push_back({float(i), 0, 0, 1});
    }
    model.color_maps["Au"] = bands;
    ramp = build_block_variable_color_table(model);
    ASSERT_EQ(ramp.ramp_stops.size(), 31u);
    // Unlike the repair, which keeps the lowest 31 boundaries, the ramp thins them evenly: stop j
    // takes boundary j * 39 / 30, rounded. Stop 2 gives 2.6 and so 3, stop 5 gives 6.5 and so 7.
    // Positions are divided by 100 because they are scaled to the value range of Au, not to the
    // boundaries.
    const int expected_boundaries[] = {0, 1, 3, 4, 5, 7};
    for (int j = 0; j < 6; ++j) EXPECT_FLOAT_EQ(ramp.ramp_stops[j].ramp_position, expected_boundaries[j] / 100.0f) << j;
    EXPECT_EQ(ramp.ramp_stops[2].color[0], 3.0f);  // boundary 3 takes colour 4, the one paired with it
    EXPECT_FALSE(ramp.ramp_stops[2].less_equal);
    EXPECT_FLOAT_EQ(ramp.ramp_stops.back().ramp_position, 0.39f);
}

// Over a whole model of millions of blocks the range is the one a single pass gives, down to which of two
// equal extremes (0 and -0) it keeps: the first.
TEST(BlockDecoding, RangeOfAWholeLargeModelKeepsTheFirstOfEqualExtremes) {
    ValueArray v(3'000'000);
    // Each fifth value is the empty marker -99 and must not become the minimum. The positions
    // changed below are not multiples of 5, so they replace real values, and the maximum 2.5 sits
    // in the very last element.
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = i % 5 == 0 ? -99.0 : 1.0 + static_cast<double>(i % 1000) / 1000;
    v[1'500'001] = 0.0;
    v[2'700'001] = -0.0;
    v[17] = std::nan("");
    v[2'999'999] = 2.5;
    const auto range = block_variable_range(v, RenderableBlocks::all(v.size()), std::nullopt);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, 0.0);
    // 0.0 and -0.0 compare equal, so the check above cannot tell them apart and the sign bit has
    // to be read.
    EXPECT_FALSE(std::signbit(range->first));
    EXPECT_EQ(range->second, 2.5);
    // With the signs swapped the earlier zero is negative, which rules out a result that simply
    // prefers one sign.
    v[1'500'001] = -0.0;
    v[2'700'001] = 0.0;
    EXPECT_TRUE(std::signbit(block_variable_range(v, RenderableBlocks::all(v.size()), std::nullopt)->first));
    EXPECT_FALSE(block_variable_range(ValueArray(2'000'000, -999.0), RenderableBlocks::all(2'000'000), std::nullopt));
}

TEST(BlockDecoding, RangesSkipEmptyValues) {
    const ValueArray v{1, -99, 5, std::nan(""), -999.000000001, 3};
    EXPECT_EQ(block_variable_range(v, RenderableBlocks::all(6), std::nullopt), (ValueRange{1, 5}));
    // A declared empty value is skipped in addition to the usual markers: 5 drops out, -99 and
    // -999 stay out, and 1 to 3 remains.
    EXPECT_EQ(block_variable_range(v, RenderableBlocks::all(6), 5.0), (ValueRange{1, 3}));
    EXPECT_EQ(block_variable_range(v, RenderableBlocks::all(6), std::nan("")), (ValueRange{1, 5}));
    // Index 40 lies past the end of the six values and is ignored, leaving values 1 and 3.
    EXPECT_EQ(block_variable_range(v, RenderableBlocks::list({0, 5, 40}), std::nullopt), (ValueRange{1, 3}));
    EXPECT_FALSE(block_variable_range({-99, std::nan("")}, RenderableBlocks::all(2), std::nullopt));

    // 2.5 is not a whole number and -1 is negative, so neither is a category code. They are left
    // out of the total too, which is 2 + 1 = 3.
    const auto counts = count_block_categories({2, 2, 2.5, 7, -1}, RenderableBlocks::all(5));
    EXPECT_EQ(counts->counts, (std::map<std::uint32_t, std::uint64_t>{{2, 2}, {7, 1}}));
    EXPECT_EQ(counts->total, 3u);

    const BlockVariable rock{"Rock", "namedshort", "", "", {{3, "a"}, {9, "b"}, {4, "c"}}, {}, false};
    // The range comes from the labelled codes alone; no column of values is involved.
    EXPECT_EQ(categorical_code_range(rock), (ValueRange{3, 9}));
}

TEST(BlockDecoding, StartsWithTheFirstVariableThatColors) {
    std::vector<BlockModelResource> resources;
    resources.push_back({ResourceKind::Numeric, "Au", values({-99, std::nan("")}), {}, {}});
    resources.push_back({ResourceKind::Categorical, "Rock", values({0, 1}), {{0, "a"}, {1, "b"}}, {}});
    LoadedBlockModel model = model_of(2, std::move(resources));
    const InitialColorVariable first = choose_initial_color_variable(model.content, *model.renderable);
    // Au holds nothing but missing values and gives no range, so the choice moves on to Rock and
    // returns its decode along with the name.
    EXPECT_EQ(first.name, "Rock");
    ASSERT_TRUE(first.decode && first.decode->category_counts);
    EXPECT_EQ(first.decode->category_counts->total, 2u);

    std::vector<BlockModelResource> numeric;
    numeric.push_back({ResourceKind::Numeric, "Au", values({4, 2}), {}, {}});
    LoadedBlockModel graded = model_of(2, std::move(numeric));
    graded.content.variables[0].hidden = true;  // all hidden: the first numeric one still counts
    EXPECT_EQ(choose_initial_color_variable(graded.content, *graded.renderable).name, "Au");

    // A pending decode (the new name without values) keeps the render state away until the job's result.
    graded.active_color_variable = "Au";
    graded.decode_cache = BlockVariableDecode{std::nullopt, "Au", nullptr, nullptr};
    EXPECT_FALSE(active_block_variable_render_state(graded));
    EXPECT_TRUE(build_block_variable_color_table(graded).ramp_stops.empty());
    // Dropping the pending entry lets the state be worked out from the model's own column again.
    graded.decode_cache.reset();
    const auto state = active_block_variable_render_state(graded);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->range, (ValueRange{2, 4}));
    EXPECT_EQ(state->values.get(), graded.content.values.at("Au").get());  // shared, not copied

    DisplayRangeMemo memo;
    EXPECT_EQ(block_variable_display_range(memo, graded, "Au"), (ValueRange{2, 4}));
    EXPECT_FALSE(block_variable_display_range(memo, graded, "missing"));
    // The failed lookup of the missing name is remembered as well, so the memo holds two entries.
    EXPECT_EQ(memo.size(), 2u);
}

TEST(BlockDecoding, FormatsRangeLabels) {
    EXPECT_EQ(format_range_label(0, 1), "(0 - 1)");
    // Both ends are written with the same number of decimals, as many as the longer one needs, up
    // to four in these cases: 12.25 needs two, so 0.5 becomes 0.50.
    EXPECT_EQ(format_range_label(0.1, 2), "(0.1 - 2.0)");
    EXPECT_EQ(format_range_label(1.0 / 3.0, 1), "(0.3333 - 1.0000)");
    EXPECT_EQ(format_range_label(0.5, 12.25), "(0.50 - 12.25)");
}

}  // namespace
}  // namespace vantric::model::block_model
