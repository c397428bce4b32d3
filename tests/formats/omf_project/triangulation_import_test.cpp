// Surfaces and grid surfaces read as triangulations: geometry in absolute coordinates, style members with
// their fallbacks, identity, the grid construction and its limits, and refused meshes.
#include <gtest/gtest.h>

#include <cmath>

#include "archive_builder.h"
#include "formats/omf_project/omf_project_reader.h"

namespace vantric::formats::omf_project {
namespace {

using model::Vec3;
using model::triangulation::Face;
using testing::ArchiveBuilder;
using testing::element;
using testing::project_of;

Result<OmfProjectImport> read_archive(const testing::Bytes& bytes) { return read_omf_project("Site A.omf", bytes, {}); }

TEST(OmfTriangulationImport, OwnSurfaceReadsBackWithStyleAndIdentity) {
    ArchiveBuilder archive;
    const std::vector<omf::Vec3> points{{0, 0, 0}, {10, 0, 1}, {10, 10, 2}, {0, 10, 3}};
    auto surface = element("Shell (2)", omf::Surface{{0, 0, 0}, archive.vertices(points), archive.triangles({{0, 2, 1}, {0, 3, 2}})},
                           {{"vantric:kind", "\"triangulation\""},
                            {"vantric:id", "\"42\""},
                            {"vantric:name", "\"Shell\""},
                            {"vantric:source", R"({"filename":"shell.dxf","format":"dxf"})"},
                            {"vantric:style", R"({"color":[0.1,0.2,0.3,0.5],"line_color":[1,0,0,1],"visible":false,)"
                                              R"("line_weight":null,"raster_opacity":1.5,"raster_texture_id":7})"}});
    surface.color = omf::Rgba8{1, 2, 3, 4};
    auto result = read_archive(archive.finish(project_of({surface})));
    ASSERT_TRUE(result) << result.error().chain();
    EXPECT_TRUE(result->warnings.empty());
    ASSERT_EQ(result->triangulations.size(), 1u);
    const auto& imported = result->triangulations[0];
    const auto& t = imported.record;
    EXPECT_EQ(imported.stored_id, std::optional<std::uint64_t>(42));
    EXPECT_EQ(t.name, "Shell");
    EXPECT_EQ(imported.source_path, "omf/Site A/Shell.obj");
    EXPECT_EQ(t.header.source_filename, std::optional<std::string>("shell.dxf"));
    EXPECT_EQ(t.header.source_format, std::optional<std::string>("dxf"));
    EXPECT_EQ(t.header.revision, 1u);
    EXPECT_EQ(t.header.saved_revision, 0u);
    EXPECT_TRUE(t.header.loaded);
    EXPECT_EQ(t.color, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.5f}));
    EXPECT_EQ(t.line_color, (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_FALSE(t.visible);
    EXPECT_FALSE(t.line_weight);
    EXPECT_EQ(t.raster_opacity, 1.5f);
    // The stored raster id waits beside the record until the installer maps it onto a loaded raster.
    EXPECT_EQ(imported.stored_raster, std::optional<std::uint64_t>(7));
    EXPECT_FALSE(t.raster_texture_id);
    EXPECT_EQ(t.mesh->vertices(), (std::vector<Vec3>{{0, 0, 0}, {10, 0, 1}, {10, 10, 2}, {0, 10, 3}}));
    EXPECT_EQ(t.mesh->faces(), (std::vector<Face>{{0, 2, 1}, {0, 3, 2}}));
    EXPECT_EQ(t.edges, (std::vector<std::array<std::uint32_t, 2>>{{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}}));
    ASSERT_TRUE(t.index);
    EXPECT_EQ(t.index->face_boxes.size(), 2u);
    // The face order the scene cache chunks by is built in the read, as for every other surface.
    ASSERT_TRUE(t.vertex_order);
    EXPECT_EQ(*t.vertex_order, model::triangulation::face_order_by_morton_key(*t.mesh));
}

TEST(OmfTriangulationImport, StyleMembersFallBackOneByOne) {
    const std::array<float, 4> grey{0.65f, 0.68f, 0.72f, 1.0f};
    const std::array<float, 4> element_red{1.0f, 0.0f, 0.0f, 128.0f / 255.0f};
    struct Case {
        std::optional<std::string> style;
        bool element_color;
        std::array<float, 4> color;
        std::optional<float> line_weight;
        std::optional<std::uint64_t> raster;
        bool visible;
        float opacity;
    };
    const std::vector<Case> cases{
        {std::nullopt, false, grey, 1.0f, std::nullopt, true, 1.0f},
        {std::nullopt, true, element_red, 1.0f, std::nullopt, true, 1.0f},
        {R"([1,2,3])", true, element_red, 1.0f, std::nullopt, true, 1.0f},
        {R"({"color":[1,0,0]})", true, element_red, 1.0f, std::nullopt, true, 1.0f},
        {R"({"color":[1,null,0,1]})", false, grey, 1.0f, std::nullopt, true, 1.0f},
        {R"({"color":[0,1,0,1],"visible":"no"})", true, {0, 1, 0, 1}, 1.0f, std::nullopt, true, 1.0f},
        {R"({"raster_texture_id":7.0,"line_weight":true})", false, grey, 1.0f, std::nullopt, true, 1.0f},
        {R"({"raster_texture_id":"7","line_weight":2})", false, grey, 2.0f, std::nullopt, true, 1.0f},
        {R"({"raster_texture_id":-7,"raster_opacity":"half"})", false, grey, 1.0f, std::nullopt, true, 1.0f},
        {R"({"raster_texture_id":7,"raster_opacity":-3,"visible":false})", false, grey, 1.0f, 7, false, -3.0f},
    };
    for (const auto& c : cases) {
        ArchiveBuilder archive;
        omf::Metadata metadata;
        if (c.style) metadata["vantric:style"] = *c.style;
        auto surface = element("S", omf::Surface{{0, 0, 0}, archive.vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), archive.triangles({{0, 1, 2}})},
                               metadata);
        if (c.element_color) surface.color = omf::Rgba8{255, 0, 0, 128};
        auto result = read_archive(archive.finish(project_of({surface})));
        ASSERT_TRUE(result) << result.error().chain();
        const auto& imported = result->triangulations.at(0);
        const auto& t = imported.record;
        const std::string label = c.style.value_or("no style");
        EXPECT_EQ(t.color, c.color) << label;
        EXPECT_EQ(t.line_color, (std::array<float, 4>{0.05f, 0.08f, 0.10f, 1.0f})) << label;
        EXPECT_EQ(t.line_weight, c.line_weight) << label;
        EXPECT_EQ(imported.stored_raster, c.raster) << label;
        EXPECT_EQ(t.visible, c.visible) << label;
        EXPECT_EQ(t.raster_opacity, c.opacity) << label;
        EXPECT_FALSE(imported.stored_id) << label;
        EXPECT_EQ(t.name, "S");
    }
}

TEST(OmfTriangulationImport, OriginsMakeCoordinatesAbsolute) {
    ArchiveBuilder archive;
    auto surface = element("S", omf::Surface{{1, 1, 1}, archive.vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), archive.triangles({{0, 1, 2}})});
    auto project = project_of({surface});
    project.origin = {100, 200, 0};
    auto result = read_archive(archive.finish(project));
    ASSERT_TRUE(result) << result.error().chain();
    EXPECT_EQ(result->triangulations.at(0).record.mesh->vertices()[0], (Vec3{101, 201, 1}));
    EXPECT_EQ(result->origin, (omf::Vec3{100, 200, 0}));
}

TEST(OmfTriangulationImport, GridSurfacesBecomeMeshes) {
    ArchiveBuilder archive;
    const omf::Grid2 two_by_one = omf::Grid2Regular{{10, 5}, {2, 1}};
    auto heights = archive.scalars({1, 2, 3, 4, 5, 6});
    auto five_heights = archive.scalars({1, 2, 3, 4, 5});
    auto tensor = omf::Grid2Tensor{archive.scalars({1, 2}), archive.scalars({3})};
    const std::vector<Face> two_by_one_faces{{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}};
    const std::vector<Face> rectangle_faces{{0, 1, 3}, {0, 3, 2}};

    struct Case {
        std::string name;
        omf::GridSurface grid;
        std::vector<Vec3> vertices;
        std::vector<Face> faces;
    };
    const std::vector<Case> cases{
        // Without heights a grid is its flat rectangle, two triangles however many cells it counts.
        {"flat", {omf::Orient2{}, two_by_one, std::nullopt}, {{0, 0, 0}, {20, 0, 0}, {0, 5, 0}, {20, 5, 0}}, rectangle_faces},
        {"raised", {omf::Orient2{}, two_by_one, heights},
         {{0, 0, 1}, {10, 0, 2}, {20, 0, 3}, {0, 5, 4}, {10, 5, 5}, {20, 5, 6}}, two_by_one_faces},
        // Swapped axes: the normal u × v points down, so heights lower the vertices.
        {"swapped", {omf::Orient2{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, two_by_one, heights},
         {{0, 0, -1}, {0, 10, -2}, {0, 20, -3}, {5, 0, -4}, {5, 10, -5}, {5, 20, -6}}, two_by_one_faces},
        {"tensor", {omf::Orient2{{1, 1, 1}, {1, 0, 0}, {0, 1, 0}}, tensor, std::nullopt},
         {{1, 1, 1}, {4, 1, 1}, {1, 4, 1}, {4, 4, 1}}, rectangle_faces},
        {"raised tensor", {omf::Orient2{{1, 1, 1}, {1, 0, 0}, {0, 1, 0}}, tensor, heights},
         {{1, 1, 2}, {2, 1, 3}, {4, 1, 4}, {1, 4, 5}, {2, 4, 6}, {4, 4, 7}}, two_by_one_faces},
    };
    for (const auto& c : cases) {
        auto project = project_of({element(c.name, c.grid)});
        auto result = read_archive(archive.finish_unchecked(project));
        ASSERT_TRUE(result) << c.name << ": " << result.error().chain();
        const auto& mesh = *result->triangulations.at(0).record.mesh;
        EXPECT_EQ(mesh.vertices(), c.vertices) << c.name;
        EXPECT_EQ(mesh.faces(), c.faces) << c.name;
    }

    struct Refusal {
        omf::GridSurface grid;
        std::string chain;
    };
    // An empty axis and a heights array of the wrong length are already refused by the index validation.
    const std::vector<Refusal> refusals{
        {{omf::Orient2{}, omf::Grid2Regular{{1, 1}, {2, 0}}, std::nullopt},
         "read project index: OMF validation failed:\n  Error: 'Grid2::Regular::count' must be greater than zero, inside 'G'"},
        {{omf::Orient2{}, two_by_one, five_heights},
         "read project index: OMF validation failed:\n  Error: 'GridSurface::heights' length 5 does not match geometry (6), inside 'G'"},
        {{omf::Orient2{}, omf::Grid2Regular{{1, 1}, {4294967295u, 4294967295u}}, std::nullopt}, "OMF grid-surface vertex count overflows"},
        {{omf::Orient2{}, omf::Grid2Regular{{1, 1}, {300000000u, 1}}, std::nullopt},
         "OMF grid-surface vertices count 600000002 exceeds Vantric's import limit of 200000000"},
        {{omf::Orient2{}, omf::Grid2Regular{{1, 1}, {10001u, 10001u}}, std::nullopt},
         "OMF grid-surface faces count 200040002 exceeds Vantric's import limit of 200000000"},
    };
    for (const auto& r : refusals) {
        auto result = read_archive(archive.finish_unchecked(project_of({element("G", r.grid)})));
        ASSERT_FALSE(result) << r.chain;
        EXPECT_EQ(result.error().chain(), r.chain);
    }
}

TEST(OmfTriangulationImport, RefusedSurfaces) {
    ArchiveBuilder archive;
    auto three = archive.vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    auto bad = archive.vertices({{0, 0, 0}, {NAN, 0, 0}, {0, 1, 0}});
    auto face = archive.triangles({{0, 1, 2}});
    auto none = archive.triangles({});
    auto nothing = archive.vertices({});
    struct Case {
        omf::Surface surface;
        std::string chain;
    };
    const std::vector<Case> cases{
        {{{0, 0, 0}, bad, face}, "build OMF surface 'S': vertex section contains non-finite coordinates"},
        {{{0, 0, 0}, {three.filename, 200000001}, face}, "OMF vertices count 200000001 exceeds Vantric's import limit of 200000000"},
    };
    for (const auto& c : cases) {
        auto result = read_archive(archive.finish_unchecked(project_of({element("S", c.surface)})));
        ASSERT_FALSE(result) << c.chain;
        EXPECT_EQ(result.error().chain(), c.chain);
    }
    // A surface without triangles or vertices has nothing to keep: it is skipped with a warning and the rest
    // of the file is read.
    auto empty = read_archive(archive.finish_unchecked(project_of(
        {element("No faces", omf::Surface{{0, 0, 0}, three, none}),
         element("No vertices", omf::Surface{{0, 0, 0}, nothing, none}), element("Kept", omf::Surface{{0, 0, 0}, three, face})})));
    ASSERT_TRUE(empty) << empty.error().chain();
    EXPECT_EQ(empty->warnings,
              (std::vector<std::string>{"Skipped empty OMF surface 'No faces'", "Skipped empty OMF surface 'No vertices'"}));
    ASSERT_EQ(empty->triangulations.size(), 1u);
    EXPECT_EQ(empty->triangulations[0].record.name, "Kept");
    EXPECT_EQ(grid_line_offsets({1, 2.5, 3}), (std::vector<double>{0, 1, 3.5, 6.5}));
    EXPECT_EQ(grid_line_offsets({}), (std::vector<double>{0}));
}

}  // namespace
}  // namespace vantric::formats::omf_project
