// Block expansion: lookups, nesting and circular guards, inherited layer and colour, arrays and budgets.
#include <gtest/gtest.h>

#include <cmath>

#include "dxf_test_support.h"
#include "formats/dxf/dxf_palette.h"
#include "platform/dxf/drawing_reader.h"

namespace vantric::formats::dxf {

using model::DesignPoint;

using model::DesignDatabase;
using model::DesignObject;
using model::Vec3;
namespace {

using test::convert;
using test::operator+;
using test::num;
using test::Pairs;
using test::point3;
using test::TestDrawing;

Pairs block(const std::string& name, const Pairs& content, double bx = 0, double by = 0) {
    return Pairs{{0, "BLOCK"}, {2, name}} + point3(10, bx, by, 0) + content + Pairs{{0, "ENDBLK"}};
}

Pairs insert(const std::string& name, const std::string& layer = "0", Pairs extra = {}) {
    return Pairs{{0, "INSERT"}, {8, layer}, {2, name}} + extra;
}

Pairs point_on(const std::string& layer, double x, double y, Pairs extra = {}) {
    return Pairs{{0, "POINT"}, {8, layer}} + point3(10, x, y, 0) + extra;
}

std::vector<Vec3> point_positions(const DesignDatabase& database) {
    std::vector<Vec3> out;
    for (const DesignObject& object : database.objects) {
        if (const auto* p = object.get_if<DesignPoint>()) out.push_back(p->pos);
    }
    return out;
}

TEST(DxfBlocks, GuardsUnknownCircularAndTooDeepBlocks) {
    auto unknown = convert({test::layer("0"), {}, insert("Nope") + insert("Nope")});
    EXPECT_EQ(unknown.warnings, std::vector<std::string>(2, "DXF INSERT references unknown block 'Nope'"));

    auto circular = convert({test::layer("0"), block("A", point_on("0", 1, 1) + insert("A")),
                             insert("A") + insert("A") + insert("A")});
    EXPECT_EQ(circular.database.objects.size(), 3u);
    EXPECT_EQ(circular.warnings, std::vector<std::string>(3, "DXF circular block reference detected: 'A'"));

    // 33 blocks, each holding a point and an insert of the next: 32 levels are expanded.
    Pairs blocks;
    for (int i = 1; i <= 33; ++i) {
        Pairs content = point_on("0", i, 0);
        if (i < 33) content = content + insert("B" + std::to_string(i + 1));
        blocks = blocks + block("B" + std::to_string(i), content);
    }
    auto deep = convert({test::layer("0"), blocks, insert("B1")});
    EXPECT_EQ(deep.database.objects.size(), 32u);
    EXPECT_EQ(deep.warnings, std::vector<std::string>{"DXF block nesting exceeds maximum depth (32), skipping 'B33'"});
}

TEST(DxfBlocks, InheritsLayerAndColorFromTheInsert) {
    Pairs blocks = block("B", point_on("0", 0, 0, {{62, "0"}}));
    TestDrawing drawing{test::layer("0") + test::layer("Walls"), blocks,
                        insert("B", "Walls", {{62, "1"}}) + insert("B", "0", {{62, "256"}}) +
                            insert("B", "0", {{62, "3"}})};
    auto result = convert(drawing);
    ASSERT_EQ(result.database.objects.size(), 3u);
    const auto& objects = result.database.objects;
    EXPECT_EQ(result.layer_of(objects[0]).name, "Walls");
    EXPECT_EQ(result.layer_of(objects[1]).name, "0");
    EXPECT_EQ(objects[0].color().rgba(), (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_FALSE(objects[1].color().is_fixed());
    EXPECT_EQ(objects[2].color().rgba(), (std::array<float, 4>{0, 1, 0, 1}));
}

TEST(DxfBlocks, PlacesInstancesThroughRotationScaleAndBasePoint) {
    auto rotated = convert({test::layer("0"), block("B", point_on("0", 2, 0), 1, 0),
                            insert("B", "0", point3(10, 100, 0, 0) + Pairs{{50, "90"}})});
    ASSERT_EQ(point_positions(rotated.database).size(), 1u);
    Vec3 p = point_positions(rotated.database)[0];
    EXPECT_NEAR(p.x, 100, 1e-12);
    EXPECT_NEAR(p.y, 1, 1e-12);
}

TEST(DxfBlocks, ArraySpacingFollowsTheRotatedInsertAndIsNotScaled) {
    // 3 columns, 2 rows, spacings 10 and 5, scale 2: the cells are 10 and 5 units apart in the world.
    auto grid = convert({test::layer("0"), block("B", point_on("0", 1, 0)),
                         insert("B", "0", {{41, "2"}, {42, "2"}, {43, "2"}, {70, "3"}, {71, "2"}, {44, "10"}, {45, "5"}})});
    EXPECT_EQ(point_positions(grid.database),
              (std::vector<Vec3>{{2, 0, 0}, {12, 0, 0}, {22, 0, 0}, {2, 5, 0}, {12, 5, 0}, {22, 5, 0}}));

    for (const char* count : {"0", "-4", "1"}) {
        auto single = convert({test::layer("0"), block("B", point_on("0", 1, 0)),
                               insert("B", "0", {{70, count}, {71, count}, {44, "10"}})});
        EXPECT_EQ(point_positions(single.database).size(), 1u) << count;
    }
}

TEST(DxfBlocks, BlockInstanceBudget) {
    auto result = convert({test::layer("0"), block("B", point_on("0", 1, 0)),
                           insert("B", "0", {{70, "300"}, {71, "300"}}) + insert("B")});
    EXPECT_EQ(result.database.objects.size(), 1u);
    EXPECT_EQ(result.warnings, std::vector<std::string>{
                                   "DXF import exceeds the block-instance budget (65536); remaining geometry is skipped"});

    // After either budget has warned, a refused instance says nothing more.
    pdxf::Block b;
    b.name = "B";
    DesignDatabase database;
    DxfConversionContext context;
    context.database = &database;
    context.blocks["B"] = &b;
    context.budget_warning_issued = true;
    context.block_instances = max_block_instances;
    pdxf::Entity entity;
    entity.kind = "INSERT";
    entity.tags.push_back({2, pdxf::TagType::String, 0, 0, "B"});
    expand_dxf_insert(entity, context, {}, {});
    EXPECT_TRUE(context.warnings.empty());
    EXPECT_EQ(context.block_instances, max_block_instances);
}

// An expansion is counted before anything of it is built: one that fits the vertex budget is built whole,
// one that does not is refused whole, with the budget warning, and its instances go back to their budget.
TEST(DxfBlocks, AnExpansionIsHeldToTheVertexBudgetBeforeItIsBuilt) {
    // An ellipse arc of 4097 vertices; a block of two of them and a line, placed as a 2 x 1 array:
    // 2 x (2 x 4097 + 2) = 16,392 vertices in 2 + 4 instances.
    const Pairs arc{{0, "ELLIPSE"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1000"}, {21, "0"},
                    {31, "0"}, {40, "0.5"}, {41, "0"}, {42, "3"}};
    const Pairs line = Pairs{{0, "LINE"}, {8, "0"}} + point3(10, 0, 0, 0) + point3(11, 1, 1, 0);
    const std::string text =
        TestDrawing{test::layer("0"),
                    block("E", arc) + block("N", insert("E") + insert("E", "0", point3(10, 0, 5000, 0)) + line),
                    insert("N", "0", {{70, "2"}, {44, "9000"}}) + point_on("0", 7, 7)}
            .text();
    auto drawing = pdxf::read_drawing(text, pdxf::ReadOptions{});
    ASSERT_TRUE(drawing) << drawing.error().chain();
    struct Case {
        std::uint64_t left;  // vertices the budget has left before the drawing
        std::size_t objects;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {16392, 7, {}},
        {16391, 1, {"DXF import exceeds the generated-vertex budget (50000000); remaining geometry is skipped"}},
        {0, 1, {"DXF import exceeds the generated-vertex budget (50000000); remaining geometry is skipped"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        DesignDatabase database;
        database.layers.push_back(model::Layer{});
        DxfConversionContext context;
        context.database = &database;
        context.defined_layers["0"] = database.layers[0].id;
        for (const pdxf::Block& b : drawing->blocks) context.blocks[b.name] = &b;
        context.generated_vertices = max_generated_vertices - c.left;
        convert_dxf_entities(drawing->entities, context, TransformStack{Mat4::identity()}, DxfInheritedStyle{});
        EXPECT_EQ(database.objects.size(), c.objects);
        EXPECT_EQ(context.warnings, c.warnings);
        const bool built = c.objects > 1;
        EXPECT_EQ(context.block_instances, built ? 6u : 0u);
        EXPECT_EQ(context.offered_vertices, built ? 16392u : 0u);
        EXPECT_EQ(context.generated_vertices, max_generated_vertices - c.left + (built ? 16392u : 0u));
    }
}

// Blocks that each place the one before twice, sixteen deep: 65,536 ellipses from a drawing of a few
// kilobytes, past the vertex budget. Counted first, the nest is refused before any of it is built.
TEST(DxfBlocks, ANestOfBlocksPastTheVertexBudgetBuildsNothing) {
    Pairs blocks = block("L0", Pairs{{0, "ELLIPSE"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1000"},
                                     {21, "0"}, {31, "0"}, {40, "0.5"}, {41, "0"}, {42, "3"}});
    for (int level = 1; level <= 16; ++level) {
        const std::string below = "L" + std::to_string(level - 1);
        blocks = blocks + block("L" + std::to_string(level), insert(below) + insert(below, "0", point3(10, 1, 0, 0)));
    }
    auto result = convert({test::layer("0"), blocks, insert("L16") + point_on("0", 1, 2)});
    EXPECT_EQ(result.database.objects.size(), 1u);
    EXPECT_EQ(result.warnings, std::vector<std::string>{
                                   "DXF import exceeds the generated-vertex budget (50000000); remaining geometry is skipped"});
    // Four levels, 16 ellipses, fit and are built whole.
    auto small = convert({test::layer("0"), blocks, insert("L4")});
    EXPECT_EQ(small.database.objects.size(), 16u);
    EXPECT_TRUE(small.warnings.empty());
}

}  // namespace
}  // namespace vantric::formats::dxf
