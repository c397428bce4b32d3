/*
 * Checks a block model from its creation out of value columns, through the numbering and placement
 * of its blocks, to the reading of its values. Layout tests first find a grid in a geometry and
 * then pass it to the count of exposed blocks. World bounds combine the axes held in the content
 * with a geometry and a selection of blocks. Small cases have results worked out by hand, while
 * larger ones check that listing order does not matter or compare against placing each corner one
 * by one.
 */
#include "model/block_model/block_model.h"

#include <cmath>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "model/block_model/block_variable_data.h"
#include "model/block_model/world_bounds.h"

namespace vantric::model::block_model {
namespace {

SharedValues shared(std::vector<double> v) { return std::make_shared<const ValueArray>(std::move(v)); }

BlockModelResource numeric(std::string name, std::vector<double> v) {
    return {ResourceKind::Numeric, std::move(name), shared(std::move(v)), {}, {}};
}

BlockModelResource categorical(std::string name, std::vector<double> v, std::map<std::uint32_t, std::string> labels) {
    return {ResourceKind::Categorical, std::move(name), shared(std::move(v)), std::move(labels), {}};
}

// Valid bounds for cases that are about something else; they need not match the number of blocks.
constexpr Xyz kMin{0, 0, 0};
constexpr Xyz kMax{1, 1, 1};

// Creation must fail in each case, and where an input has several problems the expected message
// fixes which one is reported.
TEST(BlockModelStore, RefusesBadInputWithTheFirstProblem) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* label;
        std::uint64_t count;
        Xyz min, max;
        std::vector<BlockModelResource> resources;
        // Null means that only the start of the message is compared, as for the unmapped codes
        // whose printed number is not pinned down.
        const char* message;
    };
    std::vector<Case> cases;
    // Both the count and the bounds are wrong here, so the case fixes the order: the count is
    // checked first.
    cases.push_back({"no blocks beats bad bounds", 0, {1, 1, 1}, {0, 0, 0}, {}, "in-memory block model has no blocks"});
    // Only y has no extent, so a single flat axis is enough to refuse the bounds.
    cases.push_back({"flat bounds", 2, {0, 0, 0}, {1, 0, 1}, {}, "in-memory block-model bounds are invalid"});
    cases.push_back({"NaN bounds", 2, {nan, 0, 0}, {1, 1, 1}, {}, "in-memory block-model bounds are invalid"});
    cases.push_back({"blank name", 2, kMin, kMax, {numeric("  \t", {1, 2})}, "in-memory block-model resource name is blank"});
    cases.push_back({"short column", 3, kMin, kMax, {numeric("Au", {1, 2})},
                     "in-memory block-model resource 'Au' has 2 values; expected 3"});
    cases.push_back({"blank label", 1, kMin, kMax, {categorical("Rock", {0}, {{0, "Oxide"}, {4, " "}})},
                     "in-memory categorical resource 'Rock' has a blank label for code 4"});
    // A code must be a whole number that fits 32 unsigned bits. 4294967296 is 2^32, one past the
    // largest; cut down to 32 bits it would become 0, which has a label, and the bad value would
    // pass unnoticed.
    for (double bad : {2.5, -1.0, 4294967296.0}) {
        cases.push_back({"unmapped code", 1, kMin, kMax, {categorical("Rock", {bad}, {{0, "Oxide"}})}, nullptr});
    }
    cases.push_back({"no categories and a value", 1, kMin, kMax, {categorical("Rock", {0}, {})},
                     "in-memory categorical resource 'Rock' contains unmapped category code 0"});
    // The two columns hold different values, so it is the name alone that makes a duplicate.
    cases.push_back({"duplicate", 1, kMin, kMax, {numeric("Au", {1}), numeric("Au", {2})},
                     "duplicate in-memory block-model resource 'Au'"});
    for (Case& c : cases) {
        const auto content = create_in_memory_block_model(c.count, c.min, c.max, std::move(c.resources));
        ASSERT_FALSE(content.has_value()) << c.label;
        if (c.message)
            EXPECT_EQ(content.error().message(), c.message) << c.label;
        else
            EXPECT_TRUE(content.error().message().starts_with("in-memory categorical resource 'Rock' contains unmapped category code"))
                << content.error().message();
    }
}

TEST(BlockModelStore, BuildsVariablesByKind) {
    std::map<std::uint32_t, std::string> labels256, labels257;
    // Codes 0 to 255 go into the first map and code 256 alone into the second; the insert below
    // then completes the second to 257 labels. One label more takes both the count and the highest
    // code past what a byte can hold, hence namedbyte against namedshort.
    for (std::uint32_t c = 0; c < 257; ++c) (c < 256 ? labels256 : labels257)[c] = "c" + std::to_string(c);
    labels257.insert(labels256.begin(), labels256.end());
    std::vector<BlockModelResource> resources;
    resources.push_back(numeric("Au", {1, 2}));
    resources.push_back(numeric(" Au", {3, 4}));  // differs by a leading space: a second name
    // NaN stands for a missing category and needs no label, whereas a number without one is
    // refused.
    resources.push_back(categorical("Small", {0, std::nan("")}, labels256));
    resources.push_back(categorical("Large", {256, 3}, labels257));
    const auto content = create_in_memory_block_model(2, kMin, {2, 1, 1}, std::move(resources));
    ASSERT_TRUE(content.has_value()) << content.error().chain();
    ASSERT_EQ(content->variables.size(), 4u);
    EXPECT_EQ(content->variables[0].type_name, "double");
    EXPECT_EQ(content->variables[0].empty_value_text, "NaN");
    EXPECT_EQ(content->variables[1].name, " Au");
    EXPECT_EQ(content->variables[2].type_name, "namedbyte");
    EXPECT_EQ(content->variables[2].empty_value_text, "");
    EXPECT_EQ(content->variables[3].type_name, "namedshort");
    EXPECT_EQ(content->dimensions, (Dims{2, 1, 1}));
    EXPECT_EQ(content->values.size(), 4u);
    // Categorical variables can be coloured but are not numeric, so two of the four are left here.
    EXPECT_EQ(list_numeric_block_variables(content->variables).size(), 2u);
    EXPECT_EQ(list_colorable_block_variables(content->variables).size(), 4u);
}

TEST(BlockModelLayout, NumbersRegularAndBrickedGrids) {
    // x runs fastest, then y, then z, so a block's number is x + 2 * (y + 3 * z). Block 5 is 1 + 2
    // * 2, cell (1, 2, 0), and block 6 opens the next layer. Block 24 equals the count and has no
    // box.
    const RegularBlocks regular{{0, 0, 0}, {1, 1, 1}, {2, 3, 4}, 24};
    const BlockGeometry g{regular};
    EXPECT_EQ(block_local_box(g, 5)->min, (Xyz{1, 2, 0}));
    EXPECT_EQ(block_local_box(g, 6)->min, (Xyz{0, 0, 1}));
    EXPECT_FALSE(block_local_box(g, 24).has_value());

    // Bricks that cover the grid in one row number like the plain grid.
    const BlockGeometry row_regular{RegularBlocks{{0, 0, 0}, {1, 1, 1}, {3, 1, 1}, 3}};
    // The first argument is the brick size in cells. Three cells in bricks of two leave a last
    // brick of one cell, and the numbering must still run on without a gap.
    const BlockGeometry row_bricked{BrickedBlocks{{2, 1, 1}, {0, 0, 0}, {1, 1, 1}, {3, 1, 1}, 3}};
    for (std::uint64_t i = 0; i < 3; ++i) EXPECT_EQ(block_local_box(row_bricked, i), block_local_box(row_regular, i));

    const BlockGeometry bricked{BrickedBlocks{{2, 2, 1}, {10, 20, 30}, {2, 2, 2}, {4, 4, 1}, 16}};
    // Inside a brick x runs fastest, then y. With cells of size 2 the first four blocks stay
    // within x 10 to 14 and y 20 to 24, where a plain grid would have run on along x.
    const std::vector<Xyz> first_brick = {{10, 20, 30}, {12, 20, 30}, {10, 22, 30}, {12, 22, 30}};
    for (std::uint64_t i = 0; i < 4; ++i) EXPECT_EQ(block_local_box(bricked, i)->min, first_brick[i]) << i;
    EXPECT_EQ(block_local_box(bricked, 4)->min, (Xyz{14, 20, 30}));  // next brick along x
    // Every cell exactly once.
    std::set<Xyz> cells;
    for (std::uint64_t i = 0; i < 16; ++i) cells.insert(block_local_box(bricked, i)->min);
    // Sixteen different corners from sixteen blocks mean that no two blocks share a cell.
    EXPECT_EQ(cells.size(), 16u);
    // An odd grid with thinner last bricks still covers every cell once.
    const BlockGeometry odd{BrickedBlocks{{2, 2, 2}, {0, 0, 0}, {1, 1, 1}, {3, 3, 3}, 27}};
    // Each axis splits into 2 + 1 cells, so the eight bricks hold (2 + 1)^3 = 27 cells, from 8 in
    // the brick at the origin to a single one at the far corner. Numbering that took all bricks as
    // full would run past the grid.
    std::set<Xyz> odd_cells;
    for (std::uint64_t i = 0; i < 27; ++i) odd_cells.insert(block_local_box(odd, i)->min);
    EXPECT_EQ(odd_cells.size(), 27u);
}

// Builds cubes with the edge length size from their lowest corners, in the order given, so a
// block's number is its place in mins.
FreeFormBlocks unit_boxes(const std::vector<Xyz>& mins, double size = 1.0) {
    FreeFormBlocks f;
    for (const Xyz& m : mins) f.boxes.push_back({m, {m[0] + size, m[1] + size, m[2] + size}});
    return f;
}

TEST(BlockModelLayout, FindsGridsInFreeFormBoxes) {
    // The boxes leave x = 2 empty, and the grid still spans 3 / 1 + 1 = 4 cells: a grid need not
    // be full.
    const auto grid = detect_regular_grid_in_free_form_blocks(BlockGeometry{unit_boxes({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}})});
    ASSERT_TRUE(grid.has_value());
    EXPECT_EQ(grid->dims, (Dims{4, 1, 1}));
    EXPECT_EQ(grid->inverse_cell_size, (Xyz{1, 1, 1}));

    // For cells of size 1, a box 0.00005 off its place is accepted and one 0.0002 off is not.
    EXPECT_TRUE(detect_regular_grid_in_free_form_blocks(BlockGeometry{unit_boxes({{0, 0, 0}, {1.00005, 0, 0}})}));
    EXPECT_FALSE(detect_regular_grid_in_free_form_blocks(BlockGeometry{unit_boxes({{0, 0, 0}, {1.0002, 0, 0}})}));
    FreeFormBlocks mixed = unit_boxes({{0, 0, 0}});
    // The second box starts right on the next cell, so it is its different size that rules out a
    // grid.
    mixed.boxes.push_back({{1, 0, 0}, {3, 2, 2}});
    EXPECT_FALSE(detect_regular_grid_in_free_form_blocks(BlockGeometry{mixed}));
    EXPECT_FALSE(detect_regular_grid_in_free_form_blocks(BlockGeometry{FreeFormBlocks{}}));
    // Too many cells for 29-bit cell numbers.
    EXPECT_FALSE(detect_regular_grid_in_free_form_blocks(BlockGeometry{RegularBlocks{{0, 0, 0}, {1, 1, 1}, {1024, 1024, 1024}, 1u << 30}}));

    // Enough blocks to be split between threads, listed by layers from the bottom and from the top, so that the
    // highest or the lowest layer comes only at the end; one block off the grid anywhere, by its place or its
    // size, means there is no grid.
    FreeFormBlocks large;
    for (const bool from_top : {false, true}) {
        // Each pass lists 20 * 50 * 60 = 60000 boxes. Steps of 2.5 are exact in binary, so the
        // origin can be compared without a tolerance.
        std::vector<Xyz> many;
        for (int layer = 0; layer < 20; ++layer)
            for (int y = 0; y < 50; ++y)
                for (int x = 0; x < 60; ++x)
                    many.push_back({-300.0 + 2.5 * x, 7000.0 + 2.5 * y, -40.0 + 2.5 * (from_top ? 19 - layer : layer)});
        large = unit_boxes(many, 2.5);
        const auto large_grid = detect_regular_grid_in_free_form_blocks(BlockGeometry{large});
        ASSERT_TRUE(large_grid.has_value()) << from_top;
        EXPECT_EQ(large_grid->dims, (Dims{60, 50, 20})) << from_top;
        EXPECT_EQ(large_grid->origin, (Xyz{-300, 7000, -40})) << from_top;
    }
    // This still holds the boxes of the last pass, listed from the top layer down. Moving min and
    // max together keeps the box's size, so only its place is wrong.
    FreeFormBlocks moved = large;
    moved.boxes[40000].min[1] += 0.001;
    moved.boxes[40000].max[1] += 0.001;
    EXPECT_FALSE(detect_regular_grid_in_free_form_blocks(BlockGeometry{moved}));
    FreeFormBlocks resized = large;
    // Here the lowest corner stays on the grid and the height alone changes, in the last box of
    // the list, so a check that stops early would miss it.
    resized.boxes.back().max[2] += 1.0;
    EXPECT_FALSE(detect_regular_grid_in_free_form_blocks(BlockGeometry{resized}));
}

TEST(BlockModelLayout, CountsExposedBlocks) {
    const BlockGeometry full3{RegularBlocks{{0, 0, 0}, {1, 1, 1}, {3, 3, 3}, 27}};
    const GridIndex grid3 = *detect_regular_grid_in_free_form_blocks(full3);
    // A block counts as exposed unless all six of its faces meet another block. In a 3 x 3 x 3
    // cube that holds for the centre alone, giving 27 - 1 = 26; in the 2 x 2 x 2 cube below each
    // block is at a corner, so all 8 count.
    EXPECT_EQ(count_exposed_blocks(full3, RenderableBlocks::all(27), grid3), 26u);
    const BlockGeometry full2{RegularBlocks{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, 8}};
    EXPECT_EQ(count_exposed_blocks(full2, RenderableBlocks::all(8), *detect_regular_grid_in_free_form_blocks(full2)), 8u);
    // The listed form takes the bit-set path and must agree.
    std::vector<std::uint64_t> all27(27);
    for (std::uint64_t i = 0; i < 27; ++i) all27[i] = i;
    EXPECT_EQ(count_exposed_blocks(full3, RenderableBlocks::list(all27), grid3), 26u);
    // Without the centre's neighbour above it, the centre is exposed too.
    std::vector<std::uint64_t> without_top_centre;
    // Block 22 is 1 + 3 * (1 + 3 * 2), cell (1, 1, 2), right above the centre block 13. Leaving it
    // out removes one exposed block and uncovers the centre, so the count is 26 again, now out of
    // 26 listed blocks.
    for (std::uint64_t i = 0; i < 27; ++i)
        if (i != 22) without_top_centre.push_back(i);
    EXPECT_EQ(count_exposed_blocks(full3, RenderableBlocks::list(without_top_centre), grid3), 26u);

    std::vector<Xyz> cube;
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) cube.push_back({double(x), double(y), double(z)});
    // The same cube as loose boxes, counted without a grid, has to give the same 26.
    const BlockGeometry free_cube{unit_boxes(cube)};
    EXPECT_EQ(count_exposed_free_form_blocks(free_cube, RenderableBlocks::all(27)), 26u);
    EXPECT_EQ(count_exposed_free_form_blocks(BlockGeometry{unit_boxes({{0, 0, 0}, {1, 0, 0}})}, RenderableBlocks::all(2)), 2u);
    // The cube has 27 boxes, so index 30 names none, and the count gives no result instead of
    // skipping it.
    EXPECT_FALSE(count_exposed_free_form_blocks(free_cube, RenderableBlocks::list({30})).has_value());
}

TEST(BlockModelWorldBounds, PlacesBoxesThroughTheAxes) {
    BlockModelContent content;
    const BlockGeometry grid{RegularBlocks{{10, 20, 30}, {2, 3, 4}, {5, 2, 1}, 10}};
    auto box = block_model_world_bounds(content, grid, RenderableBlocks::all(10));
    ASSERT_TRUE(box);
    // The axes are still at their defaults, so world and local coordinates agree: x ends at 10 + 5
    // * 2 = 20, y at 20 + 2 * 3 = 26 and z at 30 + 4 = 34.
    EXPECT_EQ(*box, (BlockBox{{10, 20, 30}, {20, 26, 34}}));

    // Local x now points along world y, and local y along negative world x. World x is 100 - y, so
    // local 20 to 26 becomes 80 down to 74. The ends swap, which is why minimum and maximum must
    // be taken after placing the corners.
    content.axis_u = {0, 1, 0};
    content.axis_v = {-1, 0, 0};
    content.origin = {100, 0, 0};
    box = block_model_world_bounds(content, grid, RenderableBlocks::all(10));
    EXPECT_EQ(*box, (BlockBox{{74, 10, 30}, {80, 20, 34}}));

    content = BlockModelContent{};
    const BlockGeometry free{unit_boxes({{0, 0, 0}, {5, 5, 5}})};
    // An empty selection has no box at all, rather than one at the origin or with infinite ends.
    EXPECT_FALSE(block_model_world_bounds(content, free, RenderableBlocks::list({})));
    EXPECT_FALSE(block_model_world_bounds(content, free, RenderableBlocks::all(0)));
    // Index 7 has no box and is skipped here, unlike in the count of exposed free-form blocks,
    // which gives no result for such an index.
    EXPECT_EQ(*block_model_world_bounds(content, free, RenderableBlocks::list({1, 7})), (BlockBox{{5, 5, 5}, {6, 6, 6}}));
}

// Many free-form blocks under a rotated, sheared and scaled placement give exactly the box that placing every
// corner of every block gives, bit for bit, over all blocks and over a list of them.
TEST(BlockModelWorldBounds, ManyFreeFormBlocksMatchEveryPlacedCorner) {
    BlockModelContent content;
    content.origin = {51234.5, -7210.25, 310.125};
    content.axis_u = {std::cos(0.7), std::sin(0.7), 0.0};
    content.axis_v = {-std::sin(0.7) * 1.5, std::cos(0.7) * 1.5, 0.1};
    content.axis_w = {0.05, -0.02, 0.999};
    std::uint64_t state = 12345;
    // A linear congruential generator whose state wraps modulo 2^64. The shift keeps the top 53
    // bits, and dividing by 2^53 gives a double from 0 up to but not including 1. The fixed start
    // gives the same boxes on each run, whereas the standard distributions may differ between
    // libraries.
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    FreeFormBlocks free;
    for (int i = 0; i < 100000; ++i) {
        BlockBox box;
        for (int a = 0; a < 3; ++a) {
            // Corners lie between -1000 and 1000 with edges shorter than 10. Taking max from min
            // plus a value that is not negative keeps each box the right way round.
            box.min[a] = (next() - 0.5) * 2000.0;
            box.max[a] = box.min[a] + next() * 10.0;
        }
        free.boxes.push_back(box);
    }
    const BlockGeometry geometry{free};
    std::vector<std::uint64_t> every_third;
    for (std::uint64_t i = 0; i < free.boxes.size(); i += 3) every_third.push_back(i);
    for (const auto& renderable : {RenderableBlocks::all(free.boxes.size()), RenderableBlocks::list(every_third)}) {
        const double inf = std::numeric_limits<double>::infinity();
        // The start is inside out, so the first corner replaces both ends on each axis.
        BlockBox expected{{inf, inf, inf}, {-inf, -inf, -inf}};
        renderable.for_each([&](std::uint64_t i) {
            // The three bits of corner choose max or min on x, y and z. Corner 5 is 101 in binary
            // and gives max x, min y and max z.
            for (int corner = 0; corner < 8; ++corner) {
                const BlockBox& b = free.boxes[i];
                const Xyz w = local_to_world(content, {corner & 1 ? b.max[0] : b.min[0], corner & 2 ? b.max[1] : b.min[1],
                                                       corner & 4 ? b.max[2] : b.min[2]});
                for (int a = 0; a < 3; ++a) {
                    expected.min[a] = std::fmin(expected.min[a], w[a]);
                    expected.max[a] = std::fmax(expected.max[a], w[a]);
                }
            }
        });
        const auto box = block_model_world_bounds(content, geometry, renderable);
        ASSERT_TRUE(box);
        for (int a = 0; a < 3; ++a) {
            // There is no tolerance here, so a faster way to the box must round exactly as placing
            // each corner through local_to_world does.
            EXPECT_EQ(box->min[a], expected.min[a]) << a;
            EXPECT_EQ(box->max[a], expected.max[a]) << a;
        }
    }
}

TEST(BlockVariableData, ClassifiesTypesAndReadsRanges) {
    // Type names are matched by exact case, so Double is not numeric, and the named types for
    // categories are not either.
    for (const char* t : {"int", "short", "float", "double", "longlong"}) EXPECT_TRUE(is_numeric_block_type(t)) << t;
    for (const char* t : {"Double", "DOUBLE", "real", "namedbyte", "namedshort", ""}) EXPECT_FALSE(is_numeric_block_type(t)) << t;

    auto content = *create_in_memory_block_model(3, kMin, kMax,
                                                 [] {
                                                     std::vector<BlockModelResource> r;
                                                     r.push_back(numeric("Au", {1, 2, 3}));
                                                     r.push_back(categorical("Rock", {0, 1, 0}, {{0, "a"}, {1, "b"}}));
                                                     return r;
                                                 }());
    // Both variables are added after creation, so neither gets a column of values. The name rock
    // differs from Rock by case alone and must not find that column.
    content.variables.push_back({"rock", "text", "", "", {}, {}, false});
    content.variables.push_back({"ghost", "double", "", "", {}, {}, false});
    // The range runs from the first index up to but not including the second: 1 to 3 reads the
    // second and third values. A range that starts and ends at the block count is valid and empty,
    // while an end of 4 is refused.
    EXPECT_EQ(*read_block_variable_range(content, "Au", 1, 3), (std::vector<double>{2, 3}));
    EXPECT_EQ(*read_block_variable_range(content, "Rock", 0, 3), (std::vector<double>{0, 1, 0}));
    EXPECT_TRUE(read_block_variable_range(content, "Au", 3, 3)->empty());
    // Neither rock nor ghost has a column, yet rock is refused for its type, so the type is
    // checked before the column.
    const std::pair<std::string, std::string> failures[] = {
        {"nope", "unknown block variable 'nope'"},
        {"rock", "variable 'rock' is not colour (text)"},
        {"ghost", "block variable 'ghost' has no value column"},
    };
    for (const auto& [name, message] : failures)
        EXPECT_EQ(read_block_variable_range(content, name, 0, 1).error().message(), message);
    EXPECT_EQ(read_block_variable_range(content, "Au", 0, 4).error().message(),
              "block variable 'Au' requested invalid range 0..4; model has 3 blocks");
}

TEST(BlockVariableData, TellsMissingValues) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        std::optional<double> declared;
        bool categorical;
        bool missing;
    };
    // In numeric columns -99 and -999 mean missing, within a tiny tolerance: -99.000000001 matches
    // and -98.9 does not. In categorical ones -99 is missing only if declared so. NaN and both
    // infinities are missing with nothing declared, and a declared 5 also catches 5.000000001.
    const Case cases[] = {
        {-99.000000001, std::nullopt, false, true}, {-98.9, std::nullopt, false, false},
        {-99, std::nullopt, true, false},          {-99, -99.0, true, true},
        {-999, std::nullopt, false, true},         {std::nan(""), std::nullopt, true, true},
        {inf, std::nullopt, false, true},          {-inf, std::nullopt, true, true},
        {5.000000001, 5.0, false, true},           {12.5, std::nullopt, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_missing_block_value(c.value, c.declared, c.categorical), c.missing) << c.value;
}

TEST(BlockVariableData, ReadsDeclaredEmptyValues) {
    // The empty text Waste is looked up among the labels without regard to case and finds WASTE,
    // code 7. A text that is a number is taken as the code itself, even one with no label such as
    // +12, but a negative one cannot be a code.
    BlockVariable rock{"Rock", "namedbyte", "", "Waste", {{3, "Ore"}, {7, "WASTE"}}, {}, false};
    EXPECT_EQ(block_variable_empty_value(rock), 7.0);
    rock.empty_value_text = "+12";
    EXPECT_EQ(block_variable_empty_value(rock), 12.0);
    rock.empty_value_text = "-1";
    EXPECT_FALSE(block_variable_empty_value(rock).has_value());
    rock.empty_value_text = " ";
    // A blank empty text gives way to the default text, and ore then matches the label Ore, code
    // 3.
    rock.default_value_text = "ore";
    EXPECT_EQ(block_variable_empty_value(rock), 3.0);

    // The declared empty text NaN wins over the default -1. Text that does not read as a number
    // falls back to that default, and spaces around a number are ignored.
    BlockVariable grade{"Au", "double", "-1", "NaN", {}, {}, false};
    EXPECT_TRUE(std::isnan(*block_variable_empty_value(grade)));
    grade.empty_value_text = "junk";
    EXPECT_EQ(block_variable_empty_value(grade), -1.0);
    grade.empty_value_text = " Infinity ";
    EXPECT_TRUE(std::isinf(*block_variable_empty_value(grade)));
}

}  // namespace
}  // namespace vantric::model::block_model
