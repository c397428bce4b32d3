// Entity conversion: visibility, layers and placeholders, colours, the straight kinds, texts and budgets.
#include <gtest/gtest.h>

#include <cmath>

#include "dxf_test_support.h"
#include "common/srgb.h"
#include "formats/dxf/dxf_palette.h"

namespace vantric::formats::dxf {

using model::DesignDatabase;
using model::DesignPoint;
using model::DesignPolyline;
using model::Layer;
using model::LayerId;
using model::ObjectColor;
using model::PolyVertex;
using model::Vec3;
namespace {

using test::convert;
using test::layer_names;
using test::operator+;
using test::Pairs;
using test::point3;
using test::TestDrawing;

// Builds small drawings in memory from DXF group pairs, runs them through convert, and compares
// the resulting layers, warnings and objects with exact expectations. A drawing is given as its
// layer records, a second group left empty here, and its entity pairs; an entity starts at group 0
// and owns the pairs up to the next one, so appended groups belong to the last entity. Object
// indexes follow entity order with the dropped entities left out. The last test bypasses convert
// and drives the budgeted polyline push directly on a context it fills itself.
TEST(DxfConversion, MakesPlaceholderLayersForUndefinedNames) {
    struct Case {
        const char* name;
        TestDrawing drawing;
        // Compared in order: layers from the table come first, then one per undefined name as
        // entities first use it. With no LAYER records at all, "0" still comes ahead of "Roads",
        // although a line on Roads is read first.
        std::vector<std::string> layers;
        // The whole list must match, so a repeated or extra warning fails the case. Three lines on
        // the undefined layer Roads give one warning, not three.
        std::vector<std::string> warnings;
    };
    // The blank-name case defines unknown_0 itself, so the placeholder has to move on to
    // unknown_1, and the second blank line must reuse that layer instead of making unknown_2.
    // Layer 0 is reported as undefined when the table holds other records, but not when there are
    // no LAYER records. The invisible POINT is dropped before its layer name is looked up, so
    // Ghost leaves neither a layer nor a warning.
    const Case cases[] = {
        {"invisible entity makes no layer",
         {test::layer("Pit"), {}, test::line("Pit", 0, 0, 1, 1) + Pairs{{0, "POINT"}, {8, "Ghost"}, {60, "1"}}},
         {"Pit"},
         {}},
        {"undefined layers keep their names, in order of first use",
         {test::layer("Pit"), {},
          test::line("Roads", 0, 0, 1, 1) + test::line("Roads", 0, 0, 1, 2) + test::line("Roads", 0, 0, 1, 3) +
              test::line("Pipes", 0, 0, 1, 4)},
         {"Pit", "Roads", "Pipes"},
         {"DXF entity referenced undefined layer 'Roads', imported as 'Roads'",
          "DXF entity referenced undefined layer 'Pipes', imported as 'Pipes'"}},
        {"a blank layer name gets a placeholder that skips taken names",
         {test::layer("unknown_0"), {}, test::line("  ", 0, 0, 1, 1) + test::line("  ", 0, 0, 1, 2)},
         {"unknown_0", "unknown_1"},
         {"DXF entity referenced undefined layer '  ', imported as 'unknown_1'"}},
        {"layer 0 missing from the table",
         {test::layer("Pit"), {}, test::line("0", 0, 0, 1, 1)},
         {"Pit", "0"},
         {"DXF entity referenced undefined layer '0', imported as '0'"}},
        {"no LAYER records: entity layers keep their names, layer 0 is the default layer",
         {{}, {}, test::line("Roads", 0, 0, 1, 1) + test::line("0", 0, 0, 1, 2) + test::line("Pipes", 0, 0, 1, 3)},
         {"0", "Roads", "Pipes"},
         {"DXF entity referenced undefined layer 'Roads', imported as 'Roads'",
          "DXF entity referenced undefined layer 'Pipes', imported as 'Pipes'"}},
        {"no LAYER records and nothing on layer 0",
         {{}, {}, test::line("Roads", 0, 0, 1, 1)},
         {"Roads"},
         {"DXF entity referenced undefined layer 'Roads', imported as 'Roads'"}},
        {"an ignored kind still makes its layer",
         {test::layer("Pit"), {}, test::line("Pit", 0, 0, 1, 1) + Pairs{{0, "DIMENSION"}, {8, "Dims"}}},
         {"Pit", "Dims"},
         {"DXF entity referenced undefined layer 'Dims', imported as 'Dims'",
          "DXF import skipped entities of kinds it does not convert: DIMENSION (1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = convert(c.drawing);
        EXPECT_EQ(layer_names(result.database), c.layers);
        EXPECT_EQ(result.warnings, c.warnings);
    }
}

// Expected colours are written as 8-bit sRGB and converted per channel, because objects hold
// linear values. Alpha is not a colour channel and passes through unconverted.
std::array<float, 4> linear(int r, int g, int b, float a = 1.0f) {
    return {srgb8_to_linear(static_cast<std::uint8_t>(r)), srgb8_to_linear(static_cast<std::uint8_t>(g)),
            srgb8_to_linear(static_cast<std::uint8_t>(b)), a};
}

TEST(DxfConversion, ResolvesColors) {
    struct Case {
        const char* name;
        Pairs extra;  // colour groups of a LINE on layer Pit (colour 5)
        // Empty means the object must stay by layer, so is_fixed() is false and there are no
        // channels to compare.
        std::optional<std::array<float, 4>> expected;
    };
    // Layer colour 5 as a fixed colour. A by-layer entity with its own transparency cannot stay by
    // layer, so it is expected to take the layer's blue together with its own alpha.
    const std::array<float, 4> blue = linear(0, 0, 255);
    // Group 440 carries a mode in its high byte and alpha in its low byte: 33554559 is 0x0200007F,
    // so alpha is 0x7F / 255 = 127/255, while 16777216 is 0x01000000, ByBlock, and leaves the
    // colour by layer. Group 420 is 0xRRGGBB and wins over the index in group 62: 16744448 is
    // 0xFF8000, whose green 0x80 is 0.21586 in linear light. A true colour of 0 has to count as
    // present and black, not as missing.
    const Case cases[] = {
        {"ByLayer", {}, std::nullopt},
        {"ByLayer with transparency by value", {{440, "33554559"}}, std::array<float, 4>{blue[0], blue[1], blue[2], 127.0f / 255}},
        {"ByLayer with transparency ByBlock", {{440, "16777216"}}, std::nullopt},
        {"palette index", {{62, "1"}}, linear(255, 0, 0)},
        {"palette index 8", {{62, "8"}}, linear(65, 65, 65)},
        {"ByBlock at top level", {{62, "0"}}, std::nullopt},
        {"out of range", {{62, "300"}}, std::nullopt},
        {"true colour", {{62, "1"}, {420, "16744448"}}, std::array<float, 4>{1.0f, 0.21586f, 0.0f, 1.0f}},
        {"true colour black is black", {{62, "18"}, {420, "0"}}, std::array<float, 4>{0, 0, 0, 1}},
        {"true colour with alpha", {{420, "255"}, {440, "33554432"}}, std::array<float, 4>{0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = convert({test::layer("Pit", 5), {}, test::line("Pit", 0, 0, 1, 1) + c.extra});
        ASSERT_EQ(result.database.objects.size(), 1u);
        const ObjectColor& color = result.database.objects[0].color();
        ASSERT_EQ(color.is_fixed(), c.expected.has_value());
        if (!c.expected) continue;
        // The tolerance covers 0.21586, which is written to five decimals only.
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(color.rgba()[k], (*c.expected)[k], 2e-5) << k;
    }
}

TEST(DxfConversion, ConvertsStraightKindsAndTexts) {
    // Nine entities give seven objects: the TEXT holding only spaces and the LEADER with a single
    // point produce nothing. The checks below therefore use indexes after those drops, for example
    // 2 for the Ramp text although it is the fourth entity.
    TestDrawing drawing{test::layer("Pit"), {},
                        test::line("Pit", 3, 4, 3, 4) +
                            Pairs{{0, "SOLID"}, {8, "Pit"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"},
                                  {12, "0"}, {22, "1"}, {13, "1"}, {23, "1"}} +
                            Pairs{{0, "TEXT"}, {8, "Pit"}, {1, "   "}, {40, "1"}} +
                            Pairs{{0, "TEXT"}, {8, "Pit"}, {10, "10"}, {20, "0"}, {30, "0"}, {40, "2.5"},
                                  {1, "  Ramp %%c5  "}} +
                            Pairs{{0, "TEXT"}, {8, "Pit"}, {10, "0"}, {20, "0"}, {40, "-2"}, {50, "90"}, {1, "Up"}} +
                            Pairs{{0, "MTEXT"}, {8, "Pit"}, {10, "1"}, {20, "2"}, {30, "3"}, {40, "1.5"},
                                  {3, "{\\fArial;Hel"}, {1, "lo}\\PWorld"}} +
                            Pairs{{0, "LEADER"}, {8, "Pit"}, {10, "0"}, {20, "0"}, {10, "5"}, {20, "5"}} +
                            Pairs{{0, "LEADER"}, {8, "Pit"}, {10, "0"}, {20, "0"}} +
                            Pairs{{0, "POINT"}, {8, "Pit"}, {10, "7"}, {20, "8"}, {30, "9"}}};
    auto result = convert(drawing);
    const auto& objects = result.database.objects;
    ASSERT_EQ(objects.size(), 7u);

    // A LINE whose ends coincide is still kept as a polyline with both of its vertices.
    const auto& coincident = result.polyline(0);
    ASSERT_EQ(coincident.verts.size(), 2u);
    EXPECT_EQ(coincident.verts[0].pos, coincident.verts[1].pos);
    EXPECT_FALSE(coincident.closed);
    EXPECT_EQ(coincident.line_weight, 1.0f);

    const auto& solid = result.polyline(1);
    EXPECT_TRUE(solid.closed);
    std::vector<Vec3> corners;
    for (const auto& v : solid.verts) corners.push_back(v.pos);
    // A SOLID lists its corners in zigzag order, here (0,0), (1,0), (0,1), (1,1). The last two
    // must be swapped to walk the outline; without that the closed polyline would cross itself.
    EXPECT_EQ(corners, (std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));

    const auto& ramp = result.text(2);
    // The surrounding spaces are trimmed and %%c becomes the diameter sign.
    EXPECT_EQ(ramp.content, "Ramp Ø5");
    // TEXT is placed by its baseline, while the model keeps the top-left corner, so y rises from 0
    // by the height of 2.5.
    EXPECT_EQ(ramp.pos, (Vec3{10, 2.5, 0}));
    EXPECT_EQ(ramp.height, 2.5);
    EXPECT_EQ(ramp.rotation, 0.0);

    const auto& up = result.text(3);  // rotated 90 degrees: the top-left corner lies to the left
    EXPECT_NEAR(up.rotation, M_PI / 2, 1e-12);
    // The file gives a height of -2; its magnitude is kept. The corner is then that height along
    // the text's up direction, which at 90 degrees points to -x: (0, 0) becomes (-2, 0).
    EXPECT_EQ(up.height, 2.0);
    EXPECT_NEAR(up.pos.x, -2.0, 1e-12);
    EXPECT_NEAR(up.pos.y, 0.0, 1e-12);

    const auto& mtext = result.text(4);
    // Group 3 holds the earlier part of a long MTEXT and group 1 the end. The brace opened in the
    // first part closes in the second, so the parts are joined before the font code and braces are
    // removed and \P becomes a line break.
    EXPECT_EQ(mtext.content, "Hello\nWorld");
    // Unlike TEXT, this insertion point is kept without a shift by the height.
    EXPECT_EQ(mtext.pos, (Vec3{1, 2, 3}));
    EXPECT_EQ(mtext.height, 1.5);

    EXPECT_EQ(result.polyline(5).verts.size(), 2u);
    EXPECT_TRUE(objects[6].is<DesignPoint>());
}

TEST(DxfConversion, ConvertsPolylinesByTheirFlags) {
    // The last argument is the VERTEX flag in group 70, which tells own vertices, fitted ones and
    // frame points apart.
    auto vertex = [](double x, double y, double z, int flags = 0) {
        return Pairs{{0, "VERTEX"}, {8, "Pit"}} + point3(10, x, y, z) + Pairs{{70, std::to_string(flags)}};
    };
    TestDrawing drawing{
        test::layer("Pit"),
        {},
        // A polyface mesh: ignored.
        Pairs{{0, "POLYLINE"}, {8, "Pit"}, {70, "64"}} + vertex(0, 0, 0, 192) + vertex(1, 0, 0, 192) + Pairs{{0, "SEQEND"}} +
            // A 3-D polyline keeps its heights.
            Pairs{{0, "POLYLINE"}, {8, "Pit"}, {70, "8"}} + vertex(0, 0, 1, 32) + vertex(1, 0, 2, 32) + Pairs{{0, "SEQEND"}} +
            // A closed 2-D polyline at elevation 4.
            Pairs{{0, "POLYLINE"}, {8, "Pit"}, {70, "1"}} + point3(10, 0, 0, 4) + vertex(0, 0, 9) + vertex(1, 0, 9) +
            vertex(1, 1, 9) + Pairs{{0, "SEQEND"}} +
            // A spline-fit 2-D polyline: the fitted vertices are the curve, the frame is left out.
            Pairs{{0, "POLYLINE"}, {8, "Pit"}, {70, "4"}} + vertex(0, 0, 0, 16) + vertex(5, 5, 0, 16) +
            vertex(0, 0, 0, 8) + vertex(2, 1, 0, 8) + vertex(4, 1, 0, 8) + vertex(9, 9, 0, 16) + Pairs{{0, "SEQEND"}} +
            // A curve-fit polyline keeps its own vertices, not the fitted extras.
            Pairs{{0, "POLYLINE"}, {8, "Pit"}, {70, "2"}} + vertex(0, 0, 0) + vertex(3, 3, 0, 1) + vertex(6, 0, 0) +
            Pairs{{0, "SEQEND"}}};
    auto result = convert(drawing);
    // Five POLYLINE entities are read and the polyface mesh is dropped together with its vertices,
    // so index 0 is the 3-D polyline.
    ASSERT_EQ(result.database.objects.size(), 4u);
    EXPECT_EQ(result.polyline(0).verts[1].pos, (Vec3{1, 0, 2}));
    const auto& flat = result.polyline(1);
    EXPECT_TRUE(flat.closed);
    ASSERT_EQ(flat.verts.size(), 3u);
    // The height is the 4 from the POLYLINE header; the 9 on each vertex of this 2-D polyline is
    // ignored.
    EXPECT_EQ(flat.verts[2].pos, (Vec3{1, 1, 4}));
    const auto& fitted = result.polyline(2);
    // Only the three vertices flagged 8 remain. Frame points flagged 16 are left out both before
    // and after them.
    ASSERT_EQ(fitted.verts.size(), 3u);
    EXPECT_EQ(fitted.verts[1].pos, (Vec3{2, 1, 0}));
    const auto& curve_fit = result.polyline(3);
    // The vertex (3, 3) flagged 1 was added by the curve fit, so the polyline goes straight from
    // (0, 0) to (6, 0).
    ASSERT_EQ(curve_fit.verts.size(), 2u);
    EXPECT_EQ(curve_fit.verts[1].pos, (Vec3{6, 0, 0}));
}

TEST(DxfConversion, GeneratedVertexBudgetSkipsWhatDoesNotFit) {
    DesignDatabase database;
    database.layers.push_back(Layer{});
    DxfConversionContext context;
    context.database = &database;
    // Starting five short of the limit reaches the boundary without allocating fifty million
    // vertices.
    context.generated_vertices = max_generated_vertices - 5;
    auto vertices = [](std::size_t n) {
        std::vector<PolyVertex> v(n);
        for (std::size_t i = 0; i < n; ++i) v[i].pos.x = static_cast<double>(i);
        return v;
    };
    // A refused polyline must not add to the count. If these ten were counted, the five that
    // follow would no longer fit.
    push_dxf_polyline_within_budget(context, LayerId{0}, vertices(10), false, {});  // 50,000,005: over
    push_dxf_polyline_within_budget(context, LayerId{0}, vertices(5), false, {});   // exactly 50,000,000
    push_dxf_polyline_within_budget(context, LayerId{0}, vertices(2), false, {});   // over again, silently
    push_dxf_polyline_within_budget(context, LayerId{0}, vertices(1), false, {});   // too short: nothing
    ASSERT_EQ(database.objects.size(), 1u);
    EXPECT_EQ(database.objects[0].get_if<DesignPolyline>()->verts.size(), 5u);
    EXPECT_EQ(context.generated_vertices, max_generated_vertices);
    // Two polylines were refused but one warning is expected, so a large drawing does not repeat
    // it for each skipped entity.
    EXPECT_EQ(context.warnings, std::vector<std::string>{
                            "DXF import exceeds the generated-vertex budget (50000000); remaining geometry is skipped"});
}

}  // namespace
}  // namespace vantric::formats::dxf
