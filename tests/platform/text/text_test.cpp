/*
 * Tests font lookup, text shaping, glyph meshes and glyph rasters, mostly by comparing them with
 * independent answers: fc-match for chosen faces, hb-shape for glyph positions, FreeType's
 * coverage and a Python script for filled areas. Most tests add the embedded Open Sans to a fresh
 * FontDatabase, shape a TextLayout against it and use the resulting glyph ids for meshing or
 * rasterising. System fonts are off until a test switches them on, and comparisons that need an
 * outside program are skipped or left out when it is not there. Runs and their glyphs belong to
 * the layout, so tests copy what must outlive it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include <fmt/format.h>

#include "platform/text/font_database.h"
#include "platform/text/glyph_mesh.h"
#include "platform/text/glyph_raster.h"
#include "platform/text/text_layout.h"
#include "support/test_support.h"

// fontconfig 2.14 loses two small blocks of its own on the first match, even in a program that only calls
// FcInit and FcFontMatch; the sanitizer run should report only our leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace vantric::platform::text {
namespace {

using vantric::testing::TempDir;

// The embedded font is exposed as a view, so a test that wants to damage it needs bytes of its
// own.
std::vector<std::uint8_t> embedded_copy() {
    auto bytes = embedded_open_sans_regular();
    return {bytes.begin(), bytes.end()};
}

// The embedded font as a file, for the outside tools.
std::filesystem::path write_embedded(const TempDir& dir) {
    auto path = dir / "embedded.ttf";
    auto bytes = embedded_open_sans_regular();
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the path is handed to another program.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Finds a glyph id by shaping the text at an arbitrary size, since the id does not depend on it.
// The text must come out as a single glyph. An id of 0 is the font's missing-glyph entry, and
// callers use it to skip characters a face lacks; 0 is also returned when nothing was shaped.
std::uint16_t glyph_of(FontDatabase& fonts, FaceId face, std::string_view text) {
    TextLayout layout(10, 12);
    SpanAttributes attributes;
    attributes.family = FontFamily::named(fonts.face(face)->family);
    layout.set_lines({{{std::string(text), attributes}}});
    EXPECT_TRUE(layout.shape(fonts).has_value());
    auto runs = layout.runs();
    EXPECT_EQ(runs[0].glyphs.size(), 1u) << text;
    return runs[0].glyphs.empty() ? 0 : runs[0].glyphs[0].glyph_id;
}

TEST(EmbeddedFont, IsTheOpenSansRegularOfThePackage) {
    auto bytes = embedded_open_sans_regular();
    EXPECT_EQ(bytes.size(), 217360u);
    FontDatabase fonts;
    // Passing a span leaves the bytes where they are, as the pointer comparison below confirms, so
    // they must outlive the database.
    auto face = fonts.add_font_data(bytes);
    ASSERT_TRUE(face.has_value()) << face.error().message();
    const FaceInfo* info = fonts.face(*face);
    EXPECT_EQ(info->family, "Open Sans");
    EXPECT_EQ(info->weight, 400);
    EXPECT_EQ(info->units_per_em, 2048);
    EXPECT_TRUE(info->source.in_memory());
    EXPECT_EQ(info->source.memory.data(), bytes.data()) << "the embedded bytes are used in place";
}

TEST(FontDatabase, BadFontDataGivesClearErrors) {
    FontDatabase fonts;
    // Has no font signature at all, so it is turned away when the format is detected. The database
    // and the mesh builder must give the same message for it.
    std::vector<std::uint8_t> garbage(1000, 0x5A);
    auto bad = fonts.add_font_data(garbage);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message(), "Could not read the font data: unknown file format");
    EXPECT_FALSE(fonts.add_font_data(std::span<const std::uint8_t>{}).has_value());

    auto truncated = embedded_copy();
    truncated.resize(2000);  // the table directory survives, the tables do not
    auto cut = fonts.add_font_data(std::make_shared<const std::vector<std::uint8_t>>(truncated));
    if (cut.has_value()) {
        // FreeType may accept the header; the outlines are then unreadable and say so.
        auto mesh = build_glyph_mesh(truncated, 0, 10);
        EXPECT_FALSE(mesh.has_value());
    }
    auto mesh = build_glyph_mesh(garbage, 0, 1);
    ASSERT_FALSE(mesh.has_value());
    EXPECT_EQ(mesh.error().message(), "Could not read the font data: unknown file format");
    // 60000 still fits the 16-bit glyph id, so the request is refused by comparing it with the
    // font's own glyph count.
    auto missing_glyph = build_glyph_mesh(embedded_open_sans_regular(), 0, 60000);
    ASSERT_FALSE(missing_glyph.has_value());
    EXPECT_EQ(missing_glyph.error().message(), "Glyph 60000 is not in the font, which has 938 glyphs");

    TempDir dir;
    // The directory is new, so the file cannot exist. Just the fixed start of the message is
    // looked for, which leaves the rest of its wording free.
    auto file = fonts.add_font_file(dir / "absent.ttf");
    ASSERT_FALSE(file.has_value());
    EXPECT_NE(file.error().message().find("Could not open the font file"), std::string::npos);
    EXPECT_TRUE(fonts.faces().empty()) << "a failed add leaves no face behind";
}

// A face id carries more than its slot number. After the slot is reused the new id has the same
// slot but compares unequal, so an id kept from before the removal finds nothing instead of
// quietly naming the new face.
TEST(FontDatabase, RemovedFaceIdsStayInvalidWhenTheSlotIsReused) {
    FontDatabase fonts;
    auto first = *fonts.add_font_data(embedded_open_sans_regular());
    EXPECT_TRUE(fonts.remove(first));
    EXPECT_FALSE(fonts.remove(first));
    EXPECT_EQ(fonts.face(first), nullptr);
    auto second = *fonts.add_font_data(embedded_open_sans_regular());
    EXPECT_EQ(second.slot, first.slot);
    EXPECT_NE(second, first);
    EXPECT_EQ(fonts.face(first), nullptr);
    EXPECT_NE(fonts.face(second), nullptr);
    // Code that takes an id has to report a stale one as an error as well; it gets no face to work
    // on.
    EXPECT_FALSE(rasterize_glyph(fonts, first, 10, 12).has_value());
}

TEST(FontDatabase, ResolvesAddedFamiliesSystemFontsAndTheFallback) {
    vantric::testing::TempHome home;
    FontDatabase fonts;
    // With nothing added and system fonts off there is no last resort, so the result is empty.
    // From the next line on, an unknown family falls back to the added face.
    EXPECT_FALSE(fonts.resolve({}).has_value()) << "no face at all";
    auto open_sans = *fonts.add_font_data(embedded_open_sans_regular());
    EXPECT_EQ(*fonts.resolve({FontFamily::named("open sans")}), open_sans) << "family names match in any case";
    EXPECT_EQ(*fonts.resolve({FontFamily::named("No Such Family")}), open_sans);
    EXPECT_EQ(*fonts.resolve({FontFamily::monospace()}), open_sans) << "system fonts are off";

    fonts.use_system_fonts(true);
    EXPECT_EQ(*fonts.resolve({FontFamily::named("Open Sans")}), open_sans) << "added faces come first";
    // Fontconfig offers a nearest match for almost any name. An unknown family must still give the
    // added face here, not such a substitute, while the generic monospace family below does go to
    // the system.
    EXPECT_EQ(*fonts.resolve({FontFamily::named("No Such Family")}), open_sans);
    auto mono = fonts.resolve({FontFamily::monospace()});
    ASSERT_TRUE(mono.has_value());
    auto matched = vantric::testing::run_command("fc-match monospace --format '%{file}'");
    if (matched.status == 0 && !matched.out.empty()) {
        const FaceInfo* info = fonts.face(*mono);
        EXPECT_EQ(info->source.path, std::filesystem::path(matched.out));
        // Resolving the same query again must return the same id, not a second face for the same
        // file.
        EXPECT_EQ(*fonts.resolve({FontFamily::monospace()}), *mono) << "a file is mapped once";
    }
}

// The faces fontconfig gives a family query (family, weight and slant) and a fallback query (family, weight
// and the character, any slant) are fc-match's answers to the same patterns.
TEST(FontDatabase, SystemFacesAreFcMatchsAnswersToTheSamePatterns) {
    if (!vantric::testing::have_program("fc-match")) GTEST_SKIP() << "fc-match is not installed";
    vantric::testing::TempHome home;
    // Each case states one request twice, as our query and as a fontconfig pattern. The scales
    // differ: weight 400 is 80 in fontconfig and 700 is 200, while italic is slant 100 and oblique
    // 110. Cases with a character name no slant in the pattern, even when the query has one.
    struct Case {
        const char* what;
        FontQuery query;
        std::optional<char32_t> character;  // a fallback for it, else a family resolution
        const char* pattern;
    } cases[] = {
        {"a named family, bold italic", {FontFamily::named("DejaVu Sans"), 700, FontStyle::italic}, {},
         "DejaVu Sans:weight=200:slant=100"},
        {"a named family, regular", {FontFamily::named("DejaVu Serif"), 400, FontStyle::normal}, {},
         "DejaVu Serif:weight=80:slant=0"},
        {"monospace, bold oblique", {FontFamily::monospace(), 700, FontStyle::oblique}, {},
         "monospace:weight=200:slant=110"},
        {"an arrow for an italic query, in any slant", {FontFamily::named("DejaVu Sans"), 400, FontStyle::italic},
         U'\u2192', "DejaVu Sans:weight=80:charset=2192"},
        {"alpha in bold", {FontFamily::sans_serif(), 700, FontStyle::normal}, U'\u03B1',
         "sans-serif:weight=200:charset=3b1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto matched =
            vantric::testing::run_command(fmt::format("fc-match '{}:scalable=True' --format '%{{file}}'", c.pattern));
        ASSERT_EQ(matched.status, 0);
        // A new database for each case, so that a face loaded for an earlier pattern cannot answer
        // a later one.
        FontDatabase fonts;
        fonts.use_system_fonts(true);
        std::optional<FaceId> chosen;
        if (c.character) {
            // A fallback is asked for relative to a face already in use. The answer must be the
            // system file fc-match names, not this embedded face, even though added faces come
            // first in a family resolution.
            const FaceId primary = *fonts.add_font_data(embedded_open_sans_regular());
            chosen = fonts.fallback(*c.character, c.query, primary);
        } else {
            auto resolved = fonts.resolve(c.query);
            ASSERT_TRUE(resolved.has_value());
            chosen = *resolved;
        }
        ASSERT_TRUE(chosen.has_value());
        ASSERT_NE(fonts.face(*chosen), nullptr);
        EXPECT_EQ(fonts.face(*chosen)->source.path, std::filesystem::path(matched.out));
    }
}

// hb-shape's JSON glyph records, read with a small parser of their fixed shape.
struct HbGlyph {
    int g, cl, dx, dy, ax;
};
std::vector<HbGlyph> parse_hb_json(const std::string& json) {
    std::vector<HbGlyph> out;
    std::size_t at = 0;
    // Searches from the record's opening brace for the quoted key and its colon. For "g" the key
    // is four characters long ("g":), hence size + 3, and stoi stops at the comma after the
    // number. The search does not stop at the closing brace, so each record must contain all five
    // fields.
    auto field = [&](std::string_view name, std::size_t from) {
        std::size_t key = json.find(fmt::format("\"{}\":", name), from);
        return std::stoi(json.substr(key + name.size() + 3));
    };
    while ((at = json.find('{', at)) != std::string::npos) {
        out.push_back({field("g", at), field("cl", at), field("dx", at), field("dy", at), field("ax", at)});
        // Steps past the brace just handled; without this the same record would be found for ever.
        ++at;
    }
    return out;
}

TEST(TextLayout, ShapesLikeHbShape) {
    if (!vantric::testing::have_program("hb-shape")) GTEST_SKIP() << "hb-shape is not installed";
    TempDir dir;
    auto font_path = write_embedded(dir);
    FontDatabase fonts;
    auto face = *fonts.add_font_data(embedded_open_sans_regular());
    // The texts are placed between single quotes in a shell command, so none of them may contain
    // that character.
    const std::vector<std::string> texts = {
        "Vantric pit 8B@%",       // kerning after V, plain Latin
        "AVATAR To Wa ff fi fl",  // kerning pairs and the font's ligature table, if any
        "Élévation Å Ö ñ ç",      // precomposed accents
        "e\xCC\x81 a\xCC\x8A",    // combining marks positioned by the mark tables
        "RL: -8,888,888.88",
    };
    for (const std::string& text : texts) {
        // Byte-based clusters are requested because ours count bytes too: after a two-byte "É" the
        // next cluster is 2. Without glyph names the ids are plain numbers, which the parser
        // relies on.
        auto hb = vantric::testing::run_command(fmt::format("hb-shape --output-format=json --no-glyph-names --utf8-clusters '{}' '{}'",
                                                            font_path.string(), text));
        ASSERT_EQ(hb.status, 0) << text;
        auto expected = parse_hb_json(hb.out);
        const float size = 20.48f;  // a tenth of the units per em: positions are font units / 100
        TextLayout layout(size, 25);
        layout.set_lines({{{text, {FontFamily::named("Open Sans"), 400, FontStyle::normal, 0xFF000000, 7}}}});
        ASSERT_TRUE(layout.shape(fonts).has_value());
        auto runs = layout.runs();
        ASSERT_EQ(runs.size(), 1u);
        ASSERT_EQ(runs[0].glyphs.size(), expected.size()) << text;
        // Sum of hb-shape's advances so far, kept in font units. Comparing against it checks that
        // each glyph starts where the previous advances end.
        double pen_units = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const LayoutGlyph& glyph = runs[0].glyphs[i];
            SCOPED_TRACE(fmt::format("{} glyph {}", text, i));
            EXPECT_EQ(glyph.face, face);
            EXPECT_EQ(glyph.glyph_id, expected[i].g);
            EXPECT_EQ(static_cast<int>(glyph.cluster), expected[i].cl);
            // Advances and x are pixels at size 20.48, so an advance of 1200 units is 1200 * 20.48
            // / 2048 = 12 pixels, and times 100 gives the units back. The sums are compared more
            // loosely because rounding in float adds up along the line.
            EXPECT_NEAR(glyph.advance * 100, expected[i].ax, 1e-2);
            EXPECT_NEAR(glyph.x * 100, pen_units, 1e-1);
            // Offsets are fractions of the em and not pixels, so they are scaled by the 2048 units
            // per em. The x compared above is the pen position alone, without this offset.
            EXPECT_NEAR(glyph.x_offset * 2048, expected[i].dx, 1e-3);
            EXPECT_NEAR(glyph.y_offset * 2048, expected[i].dy, 1e-3);
            EXPECT_EQ(glyph.metadata, 7u);
            pen_units += expected[i].ax;
        }
        EXPECT_NEAR(runs[0].line_width * 100, pen_units, 1e-1);
    }
}

TEST(TextLayout, LinesSpansAndMetrics) {
    FontDatabase fonts;
    auto face = *fonts.add_font_data(embedded_open_sans_regular());
    const FaceInfo& info = *fonts.face(face);
    SpanAttributes red{FontFamily::named("Open Sans"), 400, FontStyle::normal, 0xFFFF0000, 0};
    SpanAttributes blue = red;
    blue.color = 0x800000FF;
    blue.metadata = 1;
    TextLayout layout(64, 70.4f);
    // Four kinds of line: two spans, no span at all, a span with empty text, and a single span.
    // Each must give a run, so that run numbers match line numbers and empty lines keep their
    // height.
    layout.set_lines({{{"AB", red}, {"C", blue}}, {}, {{"", red}}, {{"AB", red}}});
    ASSERT_TRUE(layout.shape(fonts).has_value());
    auto runs = layout.runs();
    ASSERT_EQ(runs.size(), 4u);
    // Descender values lie below the baseline and are negative, hence the sign change.
    float ascent = info.ascender * 64.0f / 2048, descent = -info.descender * 64.0f / 2048;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_FLOAT_EQ(runs[i].line_top, 70.4f * static_cast<float>(i));
        // The baseline is placed so that the space left over is split evenly above and below the
        // text, and that space may be negative. With an ascent of 62.5 and a descent of 15.625 it
        // is -7.725, so the baseline sits at -3.8625 + 62.5 = 58.6375 below the line top.
        EXPECT_NEAR(runs[i].line_y - runs[i].line_top, (70.4f - ascent - descent) / 2 + ascent, 1e-4);
    }
    ASSERT_EQ(runs[0].glyphs.size(), 3u);
    EXPECT_EQ(runs[0].glyphs[2].cluster, 2u) << "clusters count bytes across spans";
    // The top byte of a color is its alpha, here 0x80, and it must reach the glyph unchanged along
    // with the span's metadata.
    EXPECT_EQ(runs[0].glyphs[2].color, 0x800000FFu);
    EXPECT_EQ(runs[0].glyphs[2].metadata, 1u);
    // The spans of a line share one pen: "C" begins after "A" and "B", although it belongs to
    // another span.
    EXPECT_FLOAT_EQ(runs[0].glyphs[2].x, runs[0].glyphs[0].advance + runs[0].glyphs[1].advance);
    EXPECT_TRUE(runs[1].glyphs.empty());
    EXPECT_EQ(runs[1].line_width, 0);
    EXPECT_TRUE(runs[2].glyphs.empty());
    EXPECT_FLOAT_EQ(runs[3].line_width, runs[0].glyphs[0].advance + runs[0].glyphs[1].advance);
    // The layout is as wide as its widest line, and as high as the line height times the number of
    // lines, empty ones included.
    EXPECT_FLOAT_EQ(layout.width(), runs[0].line_width);
    EXPECT_FLOAT_EQ(layout.height(), 4 * 70.4f);

    // Refilling keeps unchanged lines and reshapes changed ones.
    layout.set_lines({{{"AB", red}, {"C", blue}}, {{"W", red}}});
    ASSERT_TRUE(layout.shape(fonts).has_value());
    // The runs have to be fetched again after a new shape(). The list has also shrunk from four
    // lines to two, so no run of the old third and fourth lines may remain.
    runs = layout.runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].glyphs.size(), 3u);
    EXPECT_EQ(runs[1].glyphs.size(), 1u);
}

TEST(TextLayout, CharactersMissingFromTheFaceComeFromAFallbackFace) {
    vantric::testing::TempHome home;
    FontDatabase fonts;
    auto open_sans = *fonts.add_font_data(embedded_open_sans_regular());
    SpanAttributes attributes{FontFamily::named("Open Sans"), 400, FontStyle::normal, 0xFF000000, 3};
    const std::string text = "Pit \u2192 Ramp";  // the arrow is not in Open Sans
    // Shapes with a layout local to the lambda, so the glyphs are copied into a vector before it
    // goes away. The database is captured by reference, so the second call sees the system fonts
    // switched on in between.
    auto shape = [&] {
        TextLayout layout(20.48f, 25);
        layout.set_lines({{{text, attributes}}});
        EXPECT_TRUE(layout.shape(fonts).has_value());
        auto glyphs = layout.runs()[0].glyphs;
        return std::vector<LayoutGlyph>(glyphs.begin(), glyphs.end());
    };
    auto alone = shape();
    // Ten characters give ten glyphs, and the arrow is number 4. Its glyph is kept even when no
    // face has it, so the count is the same before and after the fallback.
    ASSERT_EQ(alone.size(), 10u);
    EXPECT_EQ(alone[4].glyph_id, 0) << "without other faces the arrow stays missing";

    fonts.use_system_fonts(true);
    auto matched = vantric::testing::run_command("fc-match 'sans-serif:charset=2192' --format '%{file}'");
    if (matched.status != 0 || matched.out.empty() || !vantric::testing::have_program("hb-shape")) {
        GTEST_SKIP() << "no system font with an arrow, or no hb-shape";
    }
    auto mended = shape();
    ASSERT_EQ(mended.size(), 10u);
    // The glyph carries the id of the face it came from. The advance below must therefore be
    // scaled with that face's units per em, which may differ from the 2048 of Open Sans.
    const FaceInfo* other = fonts.face(mended[4].face);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(mended[4].face, open_sans);
    EXPECT_EQ(other->source.path, std::filesystem::path(matched.out));
    // Shapes the arrow by itself in the font fc-match chose, to get the glyph id and advance that
    // the fallback glyph should have.
    auto hb = vantric::testing::run_command(fmt::format("hb-shape --output-format=json --no-glyph-names '{}' '\u2192'",
                                                        matched.out));
    auto expected = parse_hb_json(hb.out);
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(mended[4].glyph_id, expected[0].g);
    EXPECT_NEAR(mended[4].advance, expected[0].ax * 20.48f / other->units_per_em, 1e-3);
    EXPECT_EQ(mended[4].cluster, 4u);
    EXPECT_EQ(mended[4].metadata, 3u);
    EXPECT_EQ(mended[5].cluster, 7u) << "the arrow is three bytes";
    // The switch of face must disturb nothing else: the other glyphs keep their face and id, and
    // the pen runs on without a gap. Their positions are not compared with the first shaping,
    // since the arrow's new advance moves the text after it.
    for (std::size_t i = 0; i < mended.size(); ++i) {
        if (i != 4) {
            EXPECT_EQ(mended[i].face, open_sans);
            EXPECT_EQ(mended[i].glyph_id, alone[i].glyph_id);
        }
        if (i > 0) {
            EXPECT_FLOAT_EQ(mended[i].x, mended[i - 1].x + mended[i - 1].advance);
        }
    }
}

// Σ of triangle areas, and whether every triangle turns counter-clockwise.
std::pair<double, bool> triangle_area(const GlyphMesh& mesh) {
    double sum = 0;
    bool ccw = true;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const auto& a = mesh.vertices[mesh.indices[t]];
        const auto& b = mesh.vertices[mesh.indices[t + 1]];
        const auto& c = mesh.vertices[mesh.indices[t + 2]];
        double area = ((double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(c[0]) - a[0]) * (double(b[1]) - a[1])) / 2;
        if (area < -1e-8) ccw = false;  // f32 vertices may tip a sliver a hair past flat
        sum += area;
    }
    return {sum, ccw};
}

// Starts from 0, so the result is 0 for a mesh with no backward triangle and otherwise the most
// negative area. It serves the failure message, to show how badly a triangle is turned.
double min_triangle_area(const GlyphMesh& mesh) {
    double least = 0;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const auto& a = mesh.vertices[mesh.indices[t]];
        const auto& b = mesh.vertices[mesh.indices[t + 1]];
        const auto& c = mesh.vertices[mesh.indices[t + 2]];
        least = std::min(least, ((double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(c[0]) - a[0]) * (double(b[1]) - a[1])) / 2);
    }
    return least;
}

// Seventeen significant digits let the script read back exactly the doubles held here. A comma
// goes before every point but the first, as in [[0,0],[1,0]].
std::string json_points(const std::vector<std::array<double, 2>>& points) {
    std::string out = "[";
    for (std::size_t i = 0; i < points.size(); ++i) {
        out += fmt::format("{}[{:.17g},{:.17g}]", i ? "," : "", points[i][0], points[i][1]);
    }
    return out + "]";
}

TEST(GlyphMesh, AFaceSourceMeshesFromMemoryOrFromItsFileAsItIsNow) {
    TempDir dir;
    const auto path = write_embedded(dir);
    FontDatabase fonts;
    auto from_file = fonts.add_font_file(path);
    ASSERT_TRUE(from_file) << from_file.error().chain();
    auto from_memory = *fonts.add_font_data(embedded_open_sans_regular());
    // Both faces hold the same font, so one glyph id serves for either and the meshes can be
    // compared element by element.
    const std::uint16_t glyph = glyph_of(fonts, from_memory, "B");
    auto expected = build_glyph_mesh(embedded_open_sans_regular(), 0, glyph);
    ASSERT_TRUE(expected);
    for (FaceId face : {*from_file, from_memory}) {
        // The overload taking a source finds the bytes itself, from memory or from the file. Both
        // ways must give the very vertices and indices that the raw bytes give.
        auto mesh = build_glyph_mesh(fonts.face(face)->source, glyph);
        ASSERT_TRUE(mesh) << mesh.error().chain();
        EXPECT_EQ(mesh->vertices, expected->vertices);
        EXPECT_EQ(mesh->indices, expected->indices);
    }
    // The database keeps its own mapping, but a source is read as the file is now.
    std::filesystem::remove(path);
    auto removed = build_glyph_mesh(fonts.face(*from_file)->source, glyph);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().chain(), "font face is no longer available: No such file or directory");
    EXPECT_TRUE(build_glyph_mesh(fonts.face(from_memory)->source, glyph));
    EXPECT_NE(fonts.face(*from_file), nullptr);
}

// Writes contours and triangles of each glyph as one JSON line, lets a script compute the areas
// independently, and matches its answers to ours by name. For each glyph the script prints the
// outline's filled area, the sum of the triangle areas and the area of their union. Sum equal to
// union means no overlap, and sum equal to fill means no gap.
TEST(GlyphMesh, TrianglesCoverTheOutlineExactlyWithoutOverlap) {
    TempDir dir;
    vantric::testing::TempHome home;
    FontDatabase fonts;
    auto open_sans = *fonts.add_font_data(embedded_open_sans_regular());
    fonts.use_system_fonts(true);
    std::vector<FaceId> faces = {open_sans};
    if (auto mono = fonts.resolve({FontFamily::monospace()}); mono && *mono != open_sans) faces.push_back(*mono);
    if (auto serif = fonts.resolve({FontFamily::serif()}); serif && *serif != open_sans) faces.push_back(*serif);

    // Glyphs whose contours do not overlap one another (see OverlappingComponents below for those that do).
    const std::vector<std::string> samples = {"8", "B", "@", "%", "&", "É", "Ö", "Ø", "g", "i", "0", "Q", "$", "€", "ß", "¾", "ñ"};
    // Accented capitals built of overlapping components: the even-odd area of their raw contours is not the
    // glyph's fill, so the triangles' union is checked against FreeType's own (non-zero) fill instead.
    const std::vector<std::string> overlapping = {"Å", "Ç", "Ą", "Ę", "Ů", "Ș", "Ŀ"};
    std::ofstream records(dir / "glyphs.jsonl");
    std::map<std::string, std::pair<double, std::size_t>> ours;  // triangle area, triangle count
    std::map<std::string, double> freetype_fill;                   // em² covered by FreeType's rasteriser
    for (FaceId face : faces) {
        const FaceInfo& info = *fonts.face(face);
        // The contour and mesh functions used here take bytes, so a face known by its path is read
        // in first. `data` then points into this vector, which has to live as long as the glyph
        // loop below.
        std::vector<std::uint8_t> file_bytes;
        std::span<const std::uint8_t> data = info.source.memory;
        if (!info.source.in_memory()) {
            std::ifstream in(info.source.path, std::ios::binary);
            file_bytes.assign(std::istreambuf_iterator<char>(in), {});
            data = file_bytes;
        }
        std::vector<std::string> all = samples;
        all.insert(all.end(), overlapping.begin(), overlapping.end());
        for (const std::string& sample : all) {
            std::uint16_t glyph = glyph_of(fonts, face, sample);
            if (glyph == 0) continue;  // not in this face
            std::string name = fmt::format("face{}:{}", face.slot, sample);  // no blanks: read back word by word
            SCOPED_TRACE(name);
            auto contours = glyph_contours(data, info.source.face_index, glyph);
            auto mesh = build_glyph_mesh(data, info.source.face_index, glyph);
            ASSERT_TRUE(contours.has_value() && mesh.has_value());
            ASSERT_FALSE(mesh->indices.empty());
            // Indices are checked before triangle_area uses them as subscripts without a check of
            // its own.
            for (std::uint32_t index : mesh->indices) ASSERT_LT(index, mesh->vertices.size());
            auto [area, ccw] = triangle_area(*mesh);
            EXPECT_TRUE(ccw);
            ours[name] = {area, mesh->indices.size() / 3};
            if (std::ranges::find(overlapping, sample) != overlapping.end()) {
                const float size = 400;
                // Coverage runs from 0 to 255 per pixel, so dividing by 255 gives pixels and by
                // size squared gives em². At size 400, 40000 full pixels make 40000 / 160000 =
                // 0.25 em².
                auto image = rasterize_glyph(fonts, face, glyph, size);
                ASSERT_TRUE(image.has_value());
                double coverage = 0;
                for (std::uint8_t v : image->coverage) coverage += v;
                freetype_fill[name] = coverage / 255 / (size * size);
            }
            std::string line = fmt::format("{{\"name\":\"{}\",\"contours\":[", name);
            for (std::size_t c = 0; c < contours->size(); ++c) line += (c ? "," : "") + json_points((*contours)[c]);
            line += "],\"triangles\":[";
            for (std::size_t t = 0; t < mesh->indices.size(); t += 3) {
                std::vector<std::array<double, 2>> tri;
                for (int k = 0; k < 3; ++k) {
                    const auto& v = mesh->vertices[mesh->indices[t + k]];
                    tri.push_back({v[0], v[1]});
                }
                line += (t ? "," : "") + json_points(tri);
            }
            records << line << "]}\n";
        }
    }
    // Closing flushes the last lines to disk; the script would otherwise read a cut-off file.
    records.close();
    // Open Sans alone should supply at least this many glyphs. Without the check, characters
    // skipped as missing could leave little to compare.
    ASSERT_GE(ours.size(), samples.size());
    auto script = vantric::testing::source_dir() / "tests/platform/text/glyph_areas.py";
    auto result = vantric::testing::run_python_file(
        script, {.arguments = {(dir / "glyphs.jsonl").string()}, .errors = vantric::testing::PythonErrors::Left});
    ASSERT_EQ(result.status, 0) << result.out;
    std::istringstream lines(result.out);
    std::string name;
    double filled = 0, summed = 0, united = 0;
    std::size_t checked = 0;
    while (lines >> name >> filled >> summed >> united) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(ours.contains(name));
        ++checked;
        // These glyphs have a FreeType area recorded above, and the even-odd fill does not apply
        // to them. The 0.5 % margin allows for the rasteriser's rounding, while the overlap check
        // stays as strict as for the others.
        if (freetype_fill.contains(name)) {
            EXPECT_NEAR(united, freetype_fill[name], 0.005 * united) << "the triangles' union is the non-zero fill";
            EXPECT_NEAR(united, summed, 1e-5 * summed + 1e-7) << "no two triangles overlap";
            continue;
        }
        // Vertices are stored as f32, so areas agree to f32 precision of em-sized coordinates.
        EXPECT_NEAR(ours[name].first, filled, 1e-5 * filled + 1e-7) << "triangles cover the even-odd outline";
        EXPECT_NEAR(summed, filled, 1e-5 * filled + 1e-7);
        EXPECT_NEAR(united, summed, 1e-5 * summed + 1e-7) << "no two triangles overlap";
    }
    // A glyph the script left out would go unnoticed in the loop, which visits just the lines it
    // printed.
    EXPECT_EQ(checked, ours.size());
}

// Compares mesh area with rasterised coverage for each glyph of up to three faces. No outline
// analysis is needed, so it can run over whole fonts, at the price of a wider margin than in the
// sample test above.
TEST(GlyphMesh, EveryGlyphMeshesToFreeTypesFill) {
    vantric::testing::TempHome home;
    FontDatabase fonts;
    auto open_sans = *fonts.add_font_data(embedded_open_sans_regular());
    fonts.use_system_fonts(true);
    std::vector<FaceId> faces = {open_sans};
    for (auto family : {FontFamily::sans_serif(), FontFamily::monospace()}) {
        // The two generic families may resolve to the same face, or to the embedded one, and a
        // face is worth checking once.
        if (auto face = fonts.resolve({family}); face && std::ranges::find(faces, *face) == faces.end()) {
            faces.push_back(*face);
        }
    }
    const float size = 256;
    for (FaceId face : faces) {
        const FaceInfo& info = *fonts.face(face);
        std::vector<std::uint8_t> file_bytes;
        std::span<const std::uint8_t> data = info.source.memory;
        if (!info.source.in_memory()) {
            std::ifstream in(info.source.path, std::ios::binary);
            file_bytes.assign(std::istreambuf_iterator<char>(in), {});
            data = file_bytes;
        }
        std::uint32_t meshed = 0;
        // Mismatches are collected and judged per font, so one message lists them and a font may
        // be allowed a few.
        std::vector<std::string> mismatches;
        for (std::uint32_t glyph = 0; glyph < info.glyph_count; ++glyph) {
            auto mesh = build_glyph_mesh(data, info.source.face_index, static_cast<std::uint16_t>(glyph));
            ASSERT_TRUE(mesh.has_value()) << info.family << " glyph " << glyph << ": " << mesh.error().message();
            auto [area, ccw] = triangle_area(*mesh);
            auto image = *rasterize_glyph(fonts, face, static_cast<std::uint16_t>(glyph), size);
            double coverage = 0;
            for (std::uint8_t v : image.coverage) coverage += v;
            coverage /= 255.0 * size * size;
            // Triangles that overlapped or left gaps would move the area well past the rasteriser's rounding.
            if (!ccw || std::abs(area - coverage) > 0.005 * coverage + 2e-5) {
                mismatches.push_back(fmt::format("glyph {}: mesh {:.6f} em², FreeType {:.6f} em², smallest triangle {:.3g}",
                                                 glyph, area, coverage, min_triangle_area(*mesh)));
            }
            meshed += mesh->indices.empty() ? 0 : 1;
        }
        std::string listed;
        for (const auto& m : mismatches) listed += "\n  " + m;
        if (face == open_sans) {
            EXPECT_TRUE(mismatches.empty()) << info.family << listed;
        } else {
            // Other fonts hold rare constructions (holes meeting in one point) that may be meshed imperfectly;
            // they must stay rare.
            EXPECT_LE(mismatches.size(), info.glyph_count / 1000) << info.family << listed;
        }
        // Blank meshes and blank rasters would agree with each other, so more than three quarters
        // of the glyphs must have triangles: at least 704 of the 938 in Open Sans.
        EXPECT_GT(meshed, info.glyph_count * 3 / 4) << info.family;
    }
}

TEST(GlyphMesh, FlatteningStaysWithinTheTolerance) {
    auto bytes = embedded_open_sans_regular();
    FontDatabase fonts;
    auto face = *fonts.add_font_data(bytes);
    std::uint16_t o = glyph_of(fonts, face, "O");
    // A far smaller tolerance than those tested stands in for the true curve.
    auto fine = *glyph_contours(bytes, 0, o, 1e-6);
    for (double tolerance : {1e-2, 1e-3, default_glyph_tolerance}) {
        auto coarse = *glyph_contours(bytes, 0, o, tolerance);
        // The loop below pairs contours by index. Their point counts differ, since a coarser
        // tolerance needs fewer chords.
        ASSERT_EQ(coarse.size(), fine.size());
        double perimeter = 0, fine_area = 0, coarse_area = 0;
        for (std::size_t c = 0; c < fine.size(); ++c) {
            for (std::size_t i = 0; i < fine[c].size(); ++i) {
                const auto& a = fine[c][i];
                // The modulo joins the last point to the first, so the closing edge counts towards
                // the perimeter.
                const auto& b = fine[c][(i + 1) % fine[c].size()];
                perimeter += std::hypot(b[0] - a[0], b[1] - a[1]);
            }
            // Signed areas let contours drawn in the opposite direction, such as the hole of the
            // "O", subtract from the total.
            fine_area += geometry::twice_signed_area(fine[c]) / 2;
            coarse_area += geometry::twice_signed_area(coarse[c]) / 2;
        }
        // Chords lie inside convex arcs by at most the tolerance, so the area moves by less than perimeter × it.
        EXPECT_LE(std::abs(fine_area - coarse_area), perimeter * tolerance) << tolerance;
        // The two areas must also differ. If the tolerance were ignored, both outlines would be
        // the same and the bound above would hold without proving anything.
        EXPECT_GT(std::abs(fine_area - coarse_area), 0);
    }
    // Straight chords cannot follow a curve with no deviation, so a tolerance of 0 is an error. A
    // blank glyph is not: the space meshes successfully to no triangles.
    EXPECT_FALSE(glyph_contours(bytes, 0, o, 0).has_value());
    auto space = build_glyph_mesh(bytes, 0, glyph_of(fonts, face, " "));
    ASSERT_TRUE(space.has_value());
    EXPECT_TRUE(space->indices.empty());
}

TEST(GlyphRaster, CoverageMatchesTheOutlineAreaAndExtent) {
    auto bytes = embedded_open_sans_regular();
    FontDatabase fonts;
    auto face = *fonts.add_font_data(bytes);
    for (const char* sample : {"8", "B", "@", "É", "l"}) {
        std::uint16_t glyph = glyph_of(fonts, face, sample);
        auto contours = *glyph_contours(bytes, 0, glyph);
        auto mesh = *build_glyph_mesh(bytes, 0, glyph);
        double area = triangle_area(mesh).first;
        // Inverted limits, far outside em-sized coordinates, so the first point replaces all four.
        double xmin = 1e9, xmax = -1e9, ymin = 1e9, ymax = -1e9;
        for (const auto& contour : contours) {
            for (const auto& p : contour) {
                xmin = std::min(xmin, p[0]), xmax = std::max(xmax, p[0]);
                ymin = std::min(ymin, p[1]), ymax = std::max(ymax, p[1]);
            }
        }
        for (float size : {12.0f, 48.0f}) {
            for (float shift : {0.0f, 0.5f}) {
                SCOPED_TRACE(fmt::format("{} at {} px shifted {}", sample, size, shift));
                auto image = rasterize_glyph(fonts, face, glyph, size, shift);
                ASSERT_TRUE(image.has_value());
                double sum = 0;
                for (std::uint8_t v : image->coverage) sum += v;
                // The mesh area is in em², so multiplying by the size squared gives pixels. The
                // extra half pixel in the margin is for small sizes, where 1 % is too little to
                // absorb rounding.
                double expected = area * size * size;
                EXPECT_NEAR(sum / 255, expected, 0.01 * expected + 0.5);
                // FreeType rounds the box in 26.6 fixed point, so an edge close to a pixel line may fall either way.
                EXPECT_NEAR(image->left, xmin * size + shift, 1.0);
                EXPECT_NEAR(image->left + image->width, xmax * size + shift, 1.0);
                // Image rows count downwards while outline coordinates go up, hence the signs: a
                // glyph reaching 0.7 em at 48 pixels has its top near -34. The shift is horizontal
                // and leaves these two edges alone.
                EXPECT_NEAR(-image->top, ymax * size, 1.0);
                EXPECT_NEAR(image->top + image->height, -ymin * size, 1.0);
                // The box may be a pixel too large, as allowed above, but it may cut into the
                // outline by no more than 1/32 pixel, which is two 26.6 units.
                EXPECT_LE(image->left, xmin * size + shift + 1.0 / 32);
                EXPECT_GE(image->left + image->width, xmax * size + shift - 1.0 / 32);
            }
        }
    }
    EXPECT_FALSE(rasterize_glyph(fonts, face, 10, 0).has_value());
    // A NaN fails every ordered comparison, so a plain test for "not above zero" written as size
    // <= 0 would let it through; it must be refused as well.
    EXPECT_FALSE(rasterize_glyph(fonts, face, 10, std::nanf("")).has_value());
}

TEST(GlyphRaster, PaintingALayoutPlacesGlyphsOnTheirOriginsAndScalesByAlpha) {
    FontDatabase fonts;
    auto face = *fonts.add_font_data(embedded_open_sans_regular());
    GlyphImageCache cache;
    TextLayout layout(20, 25);
    // Both calls share the layout and the image cache, so the second also covers glyph images kept
    // from the first being painted with another alpha.
    auto paint = [&](std::uint32_t color, std::map<std::pair<int, int>, int>& pixels) {
        layout.set_lines({{{"Hi", {FontFamily::named("Open Sans"), 400, FontStyle::normal, color, 0}}}});
        EXPECT_TRUE(layout.shape(fonts).has_value());
        double total = 0;
        EXPECT_TRUE(paint_layout(fonts, layout, cache, [&](int x, int y, std::uint8_t v) {
                        // Values are added up because boxes of neighbouring glyphs can touch the
                        // same pixel, and an int holds a sum beyond 255.
                        pixels[{x, y}] += v;
                        total += v;
                    }).has_value());
        return std::pair{layout.runs()[0], total};
    };
    std::map<std::pair<int, int>, int> opaque, half;
    auto [first_run, total] = paint(0xFF000000, opaque);
    // The run's glyphs belong to the layout, which the second paint reshapes: keep a copy.
    std::vector<LayoutGlyph> glyphs(first_run.glyphs.begin(), first_run.glyphs.end());
    const float line_width = first_run.line_width;
    auto half_total = paint(0x80000000, half).second;
    // Alpha 0x80 is 128 of 255. Rounding can shift each painted pixel by up to half a step, so the
    // margin grows with the number of pixels.
    EXPECT_NEAR(half_total, total * 128 / 255, opaque.size() / 2.0 + 1);
    // Every pixel lies inside the line box, and the letters' stems sit right of their origins.
    for (const auto& [at, value] : opaque) {
        EXPECT_GE(at.first, 0);
        EXPECT_LT(at.first, static_cast<int>(std::ceil(line_width)));
        EXPECT_GE(at.second, 0);
        EXPECT_LT(at.second, 25);
    }
    auto h = *rasterize_glyph(fonts, face, glyphs[0].glyph_id, 20);
    double h_sum = 0;
    for (auto v : h.coverage) h_sum += v;
    // Glyphs are drawn at quarter-pixel positions, rounded down. For x = 14.8 the fraction 0.8
    // becomes floor(3.2) / 4 = 0.75. The first letter starts at 0 and needs no shift, so the two
    // images together should hold the ink of the painted line.
    auto i = *rasterize_glyph(fonts, face, glyphs[1].glyph_id, 20, std::floor((glyphs[1].x - std::floor(glyphs[1].x)) * 4) / 4);
    double i_sum = 0;
    for (auto v : i.coverage) i_sum += v;
    EXPECT_NEAR(total, h_sum + i_sum, 0.02 * total);
}

}  // namespace
}  // namespace vantric::platform::text
