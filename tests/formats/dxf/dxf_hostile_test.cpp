// Hostile drawings at the conversion level: huge numbers, deep block chains, runaway formatting. Each gives
// a clean error or a bounded result, never a crash.
#include <gtest/gtest.h>

#include <chrono>

#include "dxf_test_support.h"
#include "platform/dxf/drawing_reader.h"

namespace vantric::formats::dxf {

using model::DesignPolyline;
using model::DesignText;
namespace {

using test::operator+;
using test::Pairs;
using test::TestDrawing;
using model::DesignDatabase;
using model::Layer;

Pairs hostile_block(const std::string& name, const Pairs& content) {
    return Pairs{{0, "BLOCK"}, {2, name}, {10, "0"}, {20, "0"}} + content + Pairs{{0, "ENDBLK"}};
}

TEST(DxfHostileDrawings, HugeNumbersEndInAValidationError) {
    struct Case {
        const char* name;
        Pairs blocks;
        Pairs entities;
    };
    const Case cases[] = {
        {"huge circle under a non-uniform scale", hostile_block("B", Pairs{{0, "CIRCLE"}, {8, "0"}, {40, "1e308"}}),
         Pairs{{0, "INSERT"}, {8, "0"}, {2, "B"}, {41, "4"}, {42, "1"}}},
        {"coordinate beyond the double range", {}, Pairs{{0, "LINE"}, {8, "0"}, {10, "1e999"}}},
        {"huge insert scale", hostile_block("B", Pairs{{0, "POINT"}, {8, "0"}, {10, "1e300"}}),
         Pairs{{0, "INSERT"}, {8, "0"}, {2, "B"}, {41, "1e300"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto imported = load_dxf_bytes(TestDrawing{test::layer("0"), c.blocks, c.entities}.text(), "huge.dxf");
        ASSERT_FALSE(imported);
        EXPECT_TRUE(imported.error().chain().starts_with("validate imported DXF huge.dxf: ")) << imported.error().chain();
    }
}

TEST(DxfHostileDrawings, DeepChainsAndRunawayTextStayBounded) {
    Pairs blocks;
    for (int i = 0; i < 5000; ++i) {
        Pairs one = hostile_block("B" + std::to_string(i), Pairs{{0, "INSERT"}, {8, "0"}, {2, "B" + std::to_string(i + 1)}});
        blocks.insert(blocks.end(), one.begin(), one.end());
    }
    std::string braces(200000, '{');
    std::string codes;
    for (int i = 0; i < 50000; ++i) codes += "\\C1;";
    auto imported = load_dxf_bytes(
        TestDrawing{test::layer("0"), blocks,
                    Pairs{{0, "INSERT"}, {8, "0"}, {2, "B0"}} + Pairs{{0, "MTEXT"}, {8, "0"}, {1, braces + "x"}} +
                        Pairs{{0, "MTEXT"}, {8, "0"}, {1, codes}}}
            .text(),
        "deep.dxf");
    ASSERT_TRUE(imported) << imported.error().chain();
    EXPECT_EQ(imported->warnings, std::vector<std::string>{"DXF block nesting exceeds maximum depth (32), skipping 'B32'"});
    ASSERT_EQ(imported->database.objects.size(), 1u);
    EXPECT_EQ(imported->database.objects[0].get_if<DesignText>()->content, "x");
}

// Counts written in the file (vertex, knot, control-point and array counts of about 2 GB, a 2 GB thumbnail) are
// never trusted: the drawing loads with what is really there.
TEST(DxfHostileDrawings, AbsurdCountsTakeOnlyWhatIsPresent) {
    const std::string big = "2147483647";
    Pairs entities = Pairs{{0, "LWPOLYLINE"}, {8, "0"}, {90, big}, {10, "0"}, {20, "0"}, {10, "3"}, {20, "4"}} +
                     Pairs{{0, "SPLINE"}, {8, "0"}, {71, "3"}, {72, big}, {73, big}, {74, big}, {10, "0"}, {20, "0"},
                           {10, "1"}, {20, "1"}, {10, "2"}, {20, "0"}} +
                     Pairs{{0, "INSERT"}, {8, "0"}, {2, "B"}, {70, "32767"}, {71, "32767"}} +
                     Pairs{{0, "INSERT"}, {8, "0"}, {2, "B"}, {70, "2"}, {71, "-2147483648"}, {44, "1"}};
    std::string text = TestDrawing{test::layer("0"), hostile_block("B", Pairs{{0, "POINT"}, {8, "0"}}), entities}.text();
    text.insert(text.rfind("0\nEOF"), "0\nSECTION\n2\nTHUMBNAILIMAGE\n90\n" + big + "\n310\n424D\n0\nENDSEC\n");
    auto imported = load_dxf_bytes(text, "counts.dxf");
    ASSERT_TRUE(imported) << imported.error().chain();
    ASSERT_EQ(imported->database.objects.size(), 4u);  // polyline, spline, two points of the 2 x 1 array
    EXPECT_EQ(imported->database.objects[0].get_if<DesignPolyline>()->verts.size(), 2u);
    EXPECT_EQ(imported->warnings, std::vector<std::string>{
                            "DXF import exceeds the block-instance budget (65536); remaining geometry is skipped"});
}


// Small files that ask for a great deal of work: each finishes in about the time its result is worth.
TEST(DxfHostileDrawings, ManyUndefinedLayersAndABudgetFillingArrayStayFast) {
    {
        Pairs entities;
        constexpr int kLayers = 200'000;
        for (int i = 0; i < kLayers; ++i) entities = std::move(entities) + Pairs{{0, "POINT"}, {8, "L" + std::to_string(i)}};
        const std::string text = TestDrawing{test::layer("Pit"), {}, entities}.text();
        const auto start = std::chrono::steady_clock::now();
        auto imported = load_dxf_bytes(text, "layers.dxf");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(imported) << imported.error().chain();
        ASSERT_EQ(imported->database.layers.size(), std::size_t{kLayers} + 1);
        EXPECT_EQ(imported->database.layers.back().name, "L199999");
        EXPECT_EQ(imported->warnings.size(), std::size_t{kLayers});
        EXPECT_LT(seconds, 20.0);  // pairwise name checks took minutes
    }
    {
        // One ellipse of 4097 vertices in a block, placed 256 x 256 times: 268 million vertices from 251 bytes.
        // The expansion is counted before it is built and refused whole, with one warning, instead of being
        // built up to the budget (12,204 ellipses, 1.6 GB).
        const Pairs ellipse{{0, "ELLIPSE"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1000"}, {21, "0"},
                            {31, "0"}, {40, "0.5"}, {41, "0"}, {42, "3"}};
        const std::string text =
            TestDrawing{test::layer("0"), hostile_block("E", ellipse),
                        Pairs{{0, "INSERT"}, {8, "0"}, {2, "E"}, {70, "256"}, {71, "256"}, {44, "3000"}, {45, "3000"}}}
                .text();
        auto imported = load_dxf_bytes(text, "array.dxf");
        ASSERT_TRUE(imported) << imported.error().chain();
        std::uint64_t vertices = 0;
        for (const auto& object : imported->database.objects) vertices += object.get_if<DesignPolyline>()->verts.size();
        EXPECT_EQ(vertices, 0u);
        EXPECT_EQ(imported->warnings, std::vector<std::string>{
                                          "DXF import exceeds the generated-vertex budget (50000000); remaining geometry is skipped"});

        // With the budget all but used up, none of the 65,536 instances is sampled at all, and the refused
        // instances go back to their budget.
        pdxf::ReadOptions options;
        auto drawing = pdxf::read_drawing(text, options);
        ASSERT_TRUE(drawing) << drawing.error().chain();
        DesignDatabase database;
        database.layers.push_back(Layer{});
        DxfConversionContext context;
        context.database = &database;
        context.defined_layers["0"] = database.layers[0].id;
        for (const pdxf::Block& b : drawing->blocks) context.blocks[b.name] = &b;
        context.generated_vertices = max_generated_vertices - 4096;
        const auto start = std::chrono::steady_clock::now();
        convert_dxf_entities(drawing->entities, context, TransformStack{Mat4::identity()}, DxfInheritedStyle{});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(context.block_instances, 0u);
        EXPECT_EQ(context.offered_vertices, 0u);
        EXPECT_TRUE(database.objects.empty());
        EXPECT_EQ(context.warnings, std::vector<std::string>{
                                        "DXF import exceeds the generated-vertex budget (50000000); remaining geometry is skipped"});
        EXPECT_LT(seconds, 10.0);
    }
}

// A drawing of only an ENTITIES section, as small exporters write it: the layers keep their names.
TEST(DxfHostileDrawings, ADrawingWithoutTablesKeepsItsLayerNames) {
    const std::string text = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nHaul Road\n10\n0\n20\n0\n11\n1\n21\n1\n"
                             "0\nPOINT\n8\n0\n10\n2\n20\n2\n0\nPOINT\n8\nCrest\n10\n3\n20\n3\n0\nENDSEC\n0\nEOF\n";
    auto imported = load_dxf_bytes(text, "bare.dxf");
    ASSERT_TRUE(imported) << imported.error().chain();
    std::vector<std::string> names;
    for (const auto& layer : imported->database.layers) names.push_back(layer.name);
    EXPECT_EQ(names, (std::vector<std::string>{"0", "Haul Road", "Crest"}));
    const auto& objects = imported->database.objects;
    ASSERT_EQ(objects.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(objects[i].layer(), imported->database.layers[i == 0 ? 1 : i == 1 ? 0 : 2].id) << i;
}

}  // namespace
}  // namespace vantric::formats::dxf
