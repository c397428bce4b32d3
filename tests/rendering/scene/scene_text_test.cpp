/*
 * Checks document text from its description to triangles in the scene. A spec is split into lines
 * of spans, the resulting input is hashed into a layout key, the cached layout is turned into
 * glyph meshes, and these go into vertex and index lists owned by the caller. The text system
 * carries the state between calls: its fonts, its layouts and the set of layouts used since the
 * last sweep. Most tests also collect the warnings, so that a glyph left out or a mesh cut short
 * can be told from a clean run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "rendering/scene/scene_text.h"
#include "support/test_support.h"

// fontconfig 2.14 loses two small blocks of its own on the first match, even in a program that only calls
// FcInit and FcFontMatch; the sanitizer run should report only our leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace vantric::rendering::scene {
namespace {

namespace text = platform::text;

// Keeps only messages that have both the warning level and the text target. The callback holds a
// pointer to this object, so the object must stay in place for as long as the returned log is
// used.
struct Captured {
    std::vector<std::string> warnings;
    RenderLog log() {
        RenderLog log;
        log.structured = [this](std::uint8_t level, std::string_view target, std::string_view message) {
            if (level == kLevelWarning && target == kTextTarget) warnings.emplace_back(message);
        };
        return log;
    }
};

SceneTextSpec spec_of(std::string content, Vec4 color = {1, 1, 1, 1}) {
    return {{{std::move(content), text::FontFamily::monospace(), color, std::nullopt, false, false}}, 64, 1.1f, 1};
}

// Reads the first span of each line. The bounds-checked access means that even an empty line must
// carry a span, with empty text.
std::vector<std::string> line_texts(const TextLayoutInput& input) {
    std::vector<std::string> out;
    for (const auto& line : input.lines) out.push_back(line.at(0).text);
    return out;
}

TEST(SceneText, SpecSplitsLinesAndPacksColors) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(line_texts(build_text_spec(spec_of("North\r\nwall"))), (Lines{"North", "wall"}));
    EXPECT_EQ(line_texts(build_text_spec(spec_of("North\nwall"))), (Lines{"North", "wall"}));
    // A trailing newline opens another, empty line, and empty content still yields one line.
    EXPECT_EQ(line_texts(build_text_spec(spec_of("Ramp\n"))), (Lines{"Ramp", ""}));
    EXPECT_EQ(line_texts(build_text_spec(spec_of("a\rb"))), (Lines{"a\rb"})) << "a lone carriage return stays";
    EXPECT_EQ(line_texts(build_text_spec(spec_of(""))), (Lines{""}));

    // The packed value has alpha in the top byte, then red, green and blue. Colour channels are
    // sRGB-encoded and rounded, while alpha stays linear and is truncated: 0.5 becomes 187.5 → 188
    // (0xBC) as a colour but 127.5 → 127 (0x7F) as alpha.
    struct ColorCase {
        Vec4 linear;
        std::uint32_t packed;
    };
    for (const auto& [linear, packed] : std::vector<ColorCase>{
             {{0.5f, 0.5f, 0.5f, 0.5f}, 0x7FBCBCBCu},
             {{1, 0, 0, 1}, 0xFFFF0000u},
             {{2, -1, 0.002f, 3}, 0xFFFF0007u},  // clamped; the linear part: 12.92 × 0.002 × 255 = 6.59 → 7
             {{0.25f, 0.25f, 0.25f, 0.999f}, 0xFE898989u},  // alpha truncates: 254.7 → 254
         }) {
        EXPECT_EQ(pack_text_color(linear), packed) << linear[0] << " " << linear[1] << " " << linear[2];
    }

    SceneTextSpec styled = spec_of("x", {0, 0, 0, 1});
    // The label's own colour is opaque black, so the blue expected below can come only from the
    // override.
    styled.labels[0].override_color = Vec4{0, 0, 1, 1};
    styled.labels[0].bold = true;
    styled.labels[0].italic = true;
    styled.labels.push_back({"y", text::FontFamily::named("Open Sans"), {1, 1, 1, 1}, std::nullopt, false, false});
    styled.size = 10;
    styled.line_height_factor = 1.5f;
    styled.scale = 2;
    auto input = build_text_spec(styled);
    ASSERT_EQ(input.lines.size(), 2u);
    const auto& a = input.lines[0][0].attributes;
    EXPECT_EQ(a.color, 0xFF0000FFu);
    EXPECT_EQ(a.weight, 700);
    EXPECT_EQ(a.style, text::FontStyle::italic);
    // The metadata is the index of the label, which lets a span be traced back to it after the
    // split. The second label also begins a line of its own.
    EXPECT_EQ(a.metadata, 0u);
    EXPECT_EQ(input.lines[1][0].attributes.metadata, 1u);
    // Scale multiplies both sizes: 10 × 2 = 20 for the font and 10 × 1.5 × 2 = 30 for the line.
    EXPECT_EQ(input.font_size, 20);
    EXPECT_EQ(input.line_height, 30);
    // The largest float as width means that no line is wrapped.
    EXPECT_EQ(input.bound_width, std::numeric_limits<float>::max());
}

TEST(SceneText, LayoutKeysAndSweeps) {
    auto system = *create_text_system(1234);
    auto key = [&](const SceneTextSpec& spec, std::uint64_t seed) { return text_layout_key(build_text_spec(spec), seed); };
    EXPECT_EQ(key(spec_of("Pit"), 1), key(spec_of("Pit"), 1));
    EXPECT_NE(key(spec_of("Pit"), 1), key(spec_of("Pit"), 2));
    EXPECT_NE(key(spec_of("Pit"), 1), key(spec_of("Pit "), 1));
    EXPECT_NE(key(spec_of("Pit"), 1), key(spec_of("Pit", {1, 0, 0, 1}), 1));
    EXPECT_NE(key(spec_of("a\nb"), 1), key(spec_of("ab"), 1)) << "span counts and separators are hashed";

    Captured captured;
    std::vector<SceneVertex> vertices;
    std::vector<std::uint32_t> indices;
    // Height and rotation differ between the three objects but are not part of the layout key;
    // they take effect only when the mesh is placed.
    for (double height : {1.0, 5.0, 0.0}) {
        DocumentTextObject object{"Bench 12", {100, 200, 300}, height, 0.3 * height, {1, 1, 0, 1}};
        ASSERT_TRUE(append_document_text(*system, object, {0, 0, 0}, vertices, indices, captured.log()).has_value());
    }
    EXPECT_EQ(system->layouts.layouts.size(), 1u) << "same text and colour share one layout";
    // The returned key is kept to identify the survivor of the second sweep.
    auto other = *text_layout_cache(system->layouts, system->fonts, build_text_spec(spec_of("Other")));

    // Before 300 frames nothing goes; then layouts unused since the last sweep go, and the used set clears.
    sweep_text_layouts(system->layouts, 299);
    EXPECT_EQ(system->layouts.layouts.size(), 2u);
    sweep_text_layouts(system->layouts, 300);
    EXPECT_EQ(system->layouts.layouts.size(), 2u) << "both were used since the start";
    EXPECT_TRUE(system->layouts.used.empty());
    // Asking for a cached layout marks it as used again. Only this one is touched after the first
    // sweep, so at frame 600, again 300 frames on, the other layout is dropped.
    ASSERT_TRUE(text_layout_cache(system->layouts, system->fonts, build_text_spec(spec_of("Other"))).has_value());
    sweep_text_layouts(system->layouts, 600);
    ASSERT_EQ(system->layouts.layouts.size(), 1u);
    EXPECT_TRUE(system->layouts.layouts.contains(other));
    EXPECT_EQ(system->layouts.last_sweep_frame, 600u);
    EXPECT_TRUE(captured.warnings.empty());
}

TEST(SceneText, GlyphMeshesArePlacedScaledAndRotated) {
    auto system = *create_text_system(7);
    Captured captured;
    // The scene origin (1000, 2000, 0) is subtracted from object positions, so an object at (1010,
    // 2020, 55) has its anchor at (10, 20, 55).
    auto mesh_of = [&](const DocumentTextObject& object, std::vector<SceneVertex>& vertices) {
        std::vector<std::uint32_t> indices;
        auto result = append_document_text(*system, object, {1000, 2000, 0}, vertices, indices, captured.log());
        EXPECT_TRUE(result.has_value());
        return std::pair{*result, indices};
    };
    std::vector<SceneVertex> flat, turned;
    DocumentTextObject object{"Pit 8\nB@%", {1010, 2020, 55}, 6.4, 0, {0.2f, 0.4f, 0.6f, 1}};
    auto [flat_result, flat_indices] = mesh_of(object, flat);
    object.rotation = std::numbers::pi / 2;
    auto [turned_result, turned_indices] = mesh_of(object, turned);
    ASSERT_GT(flat_result.index_count, 0u);
    EXPECT_EQ(flat_result.first_index, 0u);
    // Rotation changes positions only. Equal indices and vertex counts let the loop below compare
    // the two meshes vertex by vertex.
    EXPECT_EQ(flat_indices, turned_indices);
    ASSERT_EQ(flat.size(), turned.size());
    // Scene units per layout unit: text is laid out at size 64, so a height of 6.4 gives 0.1.
    const double s = 6.4 / 64;
    auto layout_width = flat_result.width / s;
    EXPECT_GT(layout_width, 0);
    double area = 0;
    for (std::size_t i = 0; i < flat.size(); ++i) {
        // Relative to the anchor (position minus scene origin): right of it and below it, within two lines.
        double dx = flat[i].position[0] - 10.0, dy = flat[i].position[1] - 20.0;
        // Outlines may reach slightly past their advance width, hence a tolerance of a tenth of
        // the font size, 0.64 units here, on either side.
        EXPECT_GE(dx, -0.1 * 64 * s);
        EXPECT_LE(dx, flat_result.width + 0.1 * 64 * s);
        EXPECT_LE(dy, 0.0 + 1e-4);
        // Two lines of 70.4 layout units reach 14.08 units below the anchor; the small extra
        // absorbs float rounding.
        EXPECT_GE(dy, -2 * 70.4 * s - 1e-4);
        EXPECT_EQ(flat[i].position[2], 55.0f);
        EXPECT_EQ(flat[i].color, (Vec4{0.2f, 0.4f, 0.6f, 1}));
        // A quarter turn maps (dx, dy) to (−dy, dx).
        EXPECT_NEAR(turned[i].position[0] - 10.0, -dy, 1e-4);
        EXPECT_NEAR(turned[i].position[1] - 20.0, dx, 1e-4);
    }
    for (std::size_t t = 0; t < flat_indices.size(); t += 3) {
        const auto& a = flat[flat_indices[t]].position;
        const auto& b = flat[flat_indices[t + 1]].position;
        const auto& c = flat[flat_indices[t + 2]].position;
        // Half the cross product is a triangle's signed area, positive when counter-clockwise.
        // Mirroring the glyphs without reversing their triangles would make the sum negative.
        area += ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2;
    }
    EXPECT_GT(area, 0) << "glyph triangles stay counter-clockwise seen from above";

    std::vector<SceneVertex> none;
    // Spaces have no outline, so the call succeeds with an empty range.
    auto [empty, empty_indices] = mesh_of({"   ", {0, 0, 0}, 1, 0, {1, 1, 1, 1}}, none);
    EXPECT_EQ(empty.index_count, 0u);
    EXPECT_TRUE(empty_indices.empty());
    std::vector<SceneVertex> tiny;
    auto [zero, zero_indices] = mesh_of({"Zero", {0, 0, 0}, 0, 0, {1, 1, 1, 1}}, tiny);
    EXPECT_GT(zero.index_count, 0u) << "a height of 0 still lays the text out";
    EXPECT_TRUE(captured.warnings.empty());
}

TEST(SceneText, StreamOverflowStopsTheObjectAtTheLastGlyphThatFits) {
    auto system = *create_text_system(7);
    Captured captured;
    std::vector<SceneVertex> vertices;
    std::vector<std::uint32_t> indices;
    DocumentTextObject object{"BBBB", {0, 0, 0}, 1, 0, {1, 1, 1, 1}};
    ASSERT_TRUE(append_document_text(*system, object, {0, 0, 0}, vertices, indices, captured.log()).has_value());
    // Four equal glyphs make a quarter of the vertices the cost of one.
    const std::size_t per_b = vertices.size() / 4;
    vertices.clear();
    indices.clear();
    // The limit leaves room for two glyphs and one vertex more. The third glyph must be left out
    // whole, and the call still succeeds with what was written.
    auto limited = append_document_text(*system, object, {0, 0, 0}, vertices, indices, captured.log(), 2 * per_b + 1);
    ASSERT_TRUE(limited.has_value());
    EXPECT_EQ(vertices.size(), 2 * per_b);
    EXPECT_EQ(captured.warnings, std::vector<std::string>{"Document text mesh exceeded its u32 index range"});
    for (std::uint32_t i : indices) EXPECT_LT(i, vertices.size());
}

TEST(SceneText, FontFileRemovedAfterStartUpLeavesTheGlyphOutOnce) {
    vantric::testing::TempDir dir;
    auto path = dir / "face.ttf";
    auto bytes = text::embedded_open_sans_regular();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the font is loaded from it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    TextSystem system;  // only the file face: every family falls back to it
    auto face = system.fonts.add_font_file(path);
    ASSERT_TRUE(face.has_value()) << face.error().message();
    // The face is registered while the file exists and the file goes before any mesh is built, so
    // the failure appears only when the outline is needed.
    std::filesystem::remove(path);
    Captured captured;
    std::vector<SceneVertex> vertices;
    std::vector<std::uint32_t> indices;
    DocumentTextObject object{"II", {0, 0, 0}, 1, 0, {1, 1, 1, 1}};
    // Two equal letters over two frames ask for the same glyph four times. The failure is
    // remembered, so one warning is logged, and the missing glyph does not fail the object.
    for (int frame = 0; frame < 2; ++frame) {
        auto result = append_document_text(system, object, {0, 0, 0}, vertices, indices, captured.log());
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->index_count, 0u);
    }
    ASSERT_EQ(captured.warnings.size(), 1u) << "one warning per glyph, never retried";
    // Searching backwards from position 0 matches only at the start, which makes this a prefix
    // test; the glyph number that follows depends on the font and is not checked.
    EXPECT_EQ(captured.warnings[0].rfind("Could not build vector mesh for font 0, glyph ", 0), 0u);
    EXPECT_NE(captured.warnings[0].find(": font face is no longer available"), std::string::npos);
}

}  // namespace
}  // namespace vantric::rendering::scene
