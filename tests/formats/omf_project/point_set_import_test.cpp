// Point sets outside the designs read as point clouds: points in absolute coordinates, per-point colours,
// style and identity, empty and non-finite sets.
#include <gtest/gtest.h>

#include <cmath>

#include "archive_builder.h"
#include "formats/omf_project/omf_project_reader.h"

namespace vantric::formats::omf_project {
namespace {

using model::point_cloud::PointXyz;
using testing::ArchiveBuilder;
using testing::element;
using testing::project_of;

// Four elements share one archive and come back as three clouds in element order. The empty set
// leaves a warning and no record, so the styled set, fourth in the project, is found at index 2.
TEST(OmfPointSetImport, OwnAndForeignPointSets) {
    ArchiveBuilder archive;
    auto xyz = archive.vertices({{0, 0, 0}, {1, 2, 3}, {4, 5, 6}});
    // The second point has no colour. It is expected back as opaque white, 0xFFFFFFFF, so the
    // colour array keeps one entry per point.
    auto colors = *archive.writer().write_colors(std::vector<std::optional<omf::Rgba8>>{omf::Rgba8{1, 2, 3, 4}, std::nullopt, omf::Rgba8{9, 8, 7, 6}});
    // The element name and the stored name differ on purpose: the record and its source path must
    // take "Scan" from the metadata, not "Scan (2)".
    auto own = element("Scan (2)", omf::PointSet{{0, 0, 0}, xyz},
                       {{"vantric:kind", "\"point_cloud\""},
                        {"vantric:id", "\"5\""},
                        {"vantric:name", "\"Scan\""},
                        {"vantric:source", R"({"filename":"scan.laz","format":"las"})"},
                        {"vantric:style", R"({"color":[0.5,0.5,0.5,1],"point_size":null,"visible":false})"}});
    // Colours are recognised by their data type and vertex location. The attribute name plays no
    // part, which is why an arbitrary one is used.
    own.attributes.push_back({.name = "whatever", .location = omf::Location::Vertices, .data = omf::ColorData{colors}});
    // This style colour has three components where four are needed. It is passed over and the
    // default colour stays, while the valid point size beside it is still applied.
    auto foreign = element("Survey", omf::PointSet{{1, 0, 0}, xyz}, {{"vantric:style", R"({"point_size":2,"color":[1,1,1]})"}});
    // A point size given as text is not converted: the cloud keeps the default 0.1. With no colour
    // in the style, the element's own colour is used instead.
    auto styled = element("Styled", omf::PointSet{{0, 0, 0}, xyz}, {{"vantric:style", R"({"point_size":"2"})"}});
    styled.color = omf::Rgba8{255, 255, 255, 255};
    auto empty = element("Nothing", omf::PointSet{{0, 0, 0}, archive.vertices({})});
    auto project = project_of({own, foreign, empty, styled});
    // The project origin is added on top of each set's own origin. The first point of 'Survey'
    // lands at 0 + 1 + 100 = 101 in x.
    project.origin = {100, 0, 0};
    auto result = read_omf_project("site.omf", archive.finish(project), {});
    ASSERT_TRUE(result) << result.error().chain();
    // The whole list is compared, so the style values that were passed over must not raise
    // warnings of their own.
    EXPECT_EQ(result->warnings, std::vector<std::string>{"Skipped empty OMF point set 'Nothing'"});
    ASSERT_EQ(result->point_clouds.size(), 3u);

    const auto& imported_a = result->point_clouds[0];
    const auto& a = imported_a.record;
    EXPECT_EQ(imported_a.stored_id, std::optional<std::uint64_t>(5));
    EXPECT_EQ(a.name, "Scan");
    EXPECT_EQ(imported_a.source_path, "omf/site/Scan.pcd");
    EXPECT_EQ(a.header.source_filename, std::optional<std::string>("scan.laz"));
    EXPECT_EQ(a.header.source_format, std::optional<std::string>("las"));
    EXPECT_TRUE(a.header.loaded && a.header.is_changed());
    EXPECT_EQ(*a.points, (std::vector<PointXyz>{{100, 0, 0}, {101, 2, 3}, {104, 5, 6}}));
    ASSERT_TRUE(a.colors);
    // Colours are packed with red in the lowest byte and alpha in the highest: {1, 2, 3, 4}
    // becomes 0x04030201.
    EXPECT_EQ(*a.colors, (std::vector<std::uint32_t>{0x04030201u, 0xFFFFFFFFu, 0x06070809u}));
    EXPECT_TRUE(a.chunks->has_colors);
    EXPECT_EQ(a.bounds.min, (PointXyz{100, 0, 0}));
    EXPECT_EQ(a.bounds.max, (PointXyz{104, 5, 6}));
    EXPECT_EQ(a.color, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1}));
    // A null point size in the style means the default, not zero.
    EXPECT_EQ(a.point_size, 0.1f);
    EXPECT_FALSE(a.visible);

    const auto& imported_b = result->point_clouds[1];
    const auto& b = imported_b.record;
    EXPECT_FALSE(imported_b.stored_id);
    EXPECT_FALSE(b.header.source_filename);
    EXPECT_FALSE(b.colors);
    EXPECT_EQ((*b.points)[0], (PointXyz{101, 0, 0}));
    EXPECT_EQ(b.color, (std::array<float, 4>{0.85f, 0.87f, 0.90f, 1.0f}));
    EXPECT_EQ(b.point_size, 2.0f);
    EXPECT_TRUE(b.visible);

    const auto& c = result->point_clouds[2].record;
    EXPECT_EQ(c.color, (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(c.point_size, 0.1f);
}

// Points with a coordinate that is not finite are dropped with their colours and named in a warning; a set
// with no finite point at all is skipped.
TEST(OmfPointSetImport, NonFinitePointsAreDroppedWithAWarning) {
    ArchiveBuilder archive;
    // One bad coordinate is enough to lose a point: the second fails in x, the third in y. The
    // first and the last remain.
    auto partly = element("Partly", omf::PointSet{{0, 0, 0}, archive.vertices({{0, 0, 0}, {INFINITY, 0, 0}, {1, NAN, 0}, {2, 2, 2}})});
    // Each point has its own red value, 1 to 4, so a colour that slipped to a neighbour when
    // points were dropped would show.
    const auto colors = *archive.writer().write_colors(std::vector<std::optional<omf::Rgba8>>{
        omf::Rgba8{1, 0, 0, 255}, omf::Rgba8{2, 0, 0, 255}, omf::Rgba8{3, 0, 0, 255}, omf::Rgba8{4, 0, 0, 255}});
    partly.attributes.push_back({.name = "rgb", .location = omf::Location::Vertices, .data = omf::ColorData{colors}});
    auto none = element("None", omf::PointSet{{0, 0, 0}, archive.vertices({{NAN, 0, 0}, {0, 0, INFINITY}})});
    auto result = read_omf_project("site.omf", archive.finish(project_of({partly, none})), {});
    ASSERT_TRUE(result) << result.error().chain();
    EXPECT_EQ(result->warnings,
              (std::vector<std::string>{
                  "Dropped 2 of the 4 points of OMF point set 'Partly' whose coordinates are not finite",
                  "Skipped OMF point set 'None': none of its 2 points has finite coordinates"}));
    ASSERT_EQ(result->point_clouds.size(), 1u);
    const auto& cloud = result->point_clouds[0].record;
    EXPECT_EQ(*cloud.points, (std::vector<PointXyz>{{0, 0, 0}, {2, 2, 2}}));
    ASSERT_TRUE(cloud.colors);
    // Red values 1 and 4 belong to the two points that were kept. Had the colours been cut to
    // length instead of filtered, 1 and 2 would appear.
    EXPECT_EQ(*cloud.colors, (std::vector<std::uint32_t>{0xFF000001u, 0xFF000004u}));
    // The bounds are taken from the kept points, so the infinite x of the second point must not
    // reach them.
    EXPECT_EQ(cloud.bounds.max, (PointXyz{2, 2, 2}));
}

}  // namespace
}  // namespace vantric::formats::omf_project
