// Hostile drawings at the conversion level: huge numbers, deep block chains, runaway formatting. Each gives
// a clean error or a bounded result, never a crash.
#include <gtest/gtest.h>

#include "dxf_test_support.h"

namespace vantric::formats::dxf {

using model::DesignPolyline;
using model::DesignText;
namespace {

using test::operator+;
using test::Pairs;
using test::TestDrawing;

Pairs block(const std::string& name, const Pairs& content) {
    return Pairs{{0, "BLOCK"}, {2, name}, {10, "0"}, {20, "0"}} + content + Pairs{{0, "ENDBLK"}};
}

TEST(DxfHostileDrawings, HugeNumbersEndInAValidationError) {
    struct Case {
        const char* name;
        Pairs blocks;
        Pairs entities;
    };
    const Case cases[] = {
        {"huge circle under a non-uniform scale", block("B", Pairs{{0, "CIRCLE"}, {8, "0"}, {40, "1e308"}}),
         Pairs{{0, "INSERT"}, {8, "0"}, {2, "B"}, {41, "4"}, {42, "1"}}},
        {"coordinate beyond the double range", {}, Pairs{{0, "LINE"}, {8, "0"}, {10, "1e999"}}},
        {"huge insert scale", block("B", Pairs{{0, "POINT"}, {8, "0"}, {10, "1e300"}}),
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
        Pairs one = block("B" + std::to_string(i), Pairs{{0, "INSERT"}, {8, "0"}, {2, "B" + std::to_string(i + 1)}});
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
    std::string text = TestDrawing{test::layer("0"), block("B", Pairs{{0, "POINT"}, {8, "0"}}), entities}.text();
    text.insert(text.rfind("0\nEOF"), "0\nSECTION\n2\nTHUMBNAILIMAGE\n90\n" + big + "\n310\n424D\n0\nENDSEC\n");
    auto imported = load_dxf_bytes(text, "counts.dxf");
    ASSERT_TRUE(imported) << imported.error().chain();
    ASSERT_EQ(imported->database.objects.size(), 4u);  // polyline, spline, two points of the 2 x 1 array
    EXPECT_EQ(imported->database.objects[0].get_if<DesignPolyline>()->verts.size(), 2u);
    EXPECT_EQ(imported->warnings, std::vector<std::string>{
                            "DXF import exceeds the block-instance budget (65536); remaining geometry is skipped"});
}

}  // namespace
}  // namespace vantric::formats::dxf
