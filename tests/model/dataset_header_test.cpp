/*
 * Checks how a dataset's header is derived from where its data came from: a file name, a format
 * and a pair of revision numbers. Tables of cases feed source strings to build_dataset_header and
 * paths to dataset_header_from_path, then compare the resulting fields. A later test sends the
 * same paths through the raster, point cloud, block model and drill-hole makers and expects equal
 * headers, so the kinds cannot drift apart. The last test covers unique_dataset_name, which leaves
 * it to its caller to record the names in use.
 */
#include "model/dataset_header.h"

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "model/block_model/block_model_load.h"
#include "model/drill_hole/drill_hole_collection.h"
#include "model/point_cloud/loaded_point_cloud.h"
#include "model/raster/loaded_raster.h"
#include "model/triangulation/loaded_triangulation.h"

namespace vantric::model {
namespace {

// Source and format are trimmed, and an empty format counts as not given, so the extension
// decides. " dhd " wins over ".csv" and becomes "dhd", while "archive.tar.GZ" with an empty format
// yields "gz" from its last extension. The dot that opens ".hidden" belongs to the name and starts
// no extension.
TEST(DatasetHeader, FileNameAndFormatFromTheSource) {
    struct Case {
        std::optional<std::string_view> source;
        std::optional<std::string_view> format;
        std::optional<std::string> file_name;
        std::optional<std::string> expected_format;
    } cases[] = {
        {"/data/Holes.CSV", std::nullopt, "Holes.CSV", "csv"},
        {"  /data/collars.csv  ", " dhd ", "collars.csv", "dhd"},
        {"/data/.hidden", std::nullopt, ".hidden", std::nullopt},
        {"/data/archive.tar.GZ", "", "archive.tar.GZ", "gz"},
        {"noextension", std::nullopt, "noextension", std::nullopt},
        {"..", std::nullopt, "..", std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, "las", std::nullopt, "las"},
    };
    for (const Case& c : cases) {
        DatasetHeader h = build_dataset_header(c.source, c.format);
        EXPECT_EQ(h.source_filename, c.file_name) << c.source.value_or("<none>");
        EXPECT_EQ(h.source_format, c.expected_format) << c.source.value_or("<none>");
        EXPECT_EQ(h.revision, 1u);
        EXPECT_EQ(h.saved_revision, 0u);
        EXPECT_TRUE(h.loaded);
    }
}

// The cases of the former per-subsystem source records (mesh files, datasets without a file, imported
// paths), which now build the one header.
TEST(DatasetHeader, MeshFilesAndImportedPathsTakeTheLowerCasedExtension) {
    struct Case {
        std::optional<std::string> source;
        std::optional<std::string> format;
        // No extension and an empty one are different results: "noext" gives no format, while
        // "trailing." gives a format that is present but empty. A format passed in keeps its case,
        // so " OMF " becomes "OMF"; only an extension is lower-cased.
        std::optional<std::string> file_name, source_format;
    } cases[] = {{"terrain.OBJ", std::nullopt, "terrain.OBJ", "obj"},
                 {".obj", std::nullopt, ".obj", std::nullopt},
                 {"a.b.Ply", std::nullopt, "a.b.Ply", "ply"},
                 {"x.las", "laz", "x.las", "laz"},
                 {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                 {"/data/Model.CSV", std::nullopt, "Model.CSV", "csv"},
                 {"/data/.hidden", std::nullopt, ".hidden", std::nullopt},
                 {"/data/Model.csv", " OMF ", "Model.csv", "OMF"},
                 {"/data/noext", std::nullopt, "noext", std::nullopt},
                 {"/data/trailing.", std::nullopt, "trailing.", ""},
                 {"   ", std::nullopt, std::nullopt, std::nullopt}};
    for (const auto& c : cases) {
        const DatasetHeader h = build_dataset_header(c.source, c.format);
        EXPECT_EQ(h.source_filename, c.file_name) << c.source.value_or("<none>");
        EXPECT_EQ(h.source_format, c.source_format) << c.source.value_or("<none>");
        EXPECT_TRUE(h.loaded && h.is_changed());
    }
}

// Where build_dataset_header keeps ".." as a name, the path version yields none for ".", ".." or a
// path ending in a slash. " scan .LAZ " loses its outer spaces but keeps the one before the dot,
// and its format is still "laz". The byte 0xff is not valid UTF-8, so it comes out as the
// replacement character.
TEST(DatasetHeader, FromAPathTakesItsPlainFileNameOnly) {
    struct Case {
        std::filesystem::path path;
        std::optional<std::string> file_name, source_format;
    } cases[] = {{"/survey/Ortho.TIF", "Ortho.TIF", "tif"},
                 {"cloud.las", "cloud.las", "las"},
                 {"/survey/ scan .LAZ ", "scan .LAZ", "laz"},
                 {"/survey/..", std::nullopt, std::nullopt},
                 {"/survey/.", std::nullopt, std::nullopt},
                 {"/survey/", std::nullopt, std::nullopt},
                 {"", std::nullopt, std::nullopt},
                 {"/survey/\xff.tif", "\xef\xbf\xbd.tif", "tif"}};
    for (const auto& c : cases) {
        const DatasetHeader h = dataset_header_from_path(c.path);
        EXPECT_EQ(h.source_filename, c.file_name) << c.path;
        EXPECT_EQ(h.source_format, c.source_format) << c.path;
        EXPECT_EQ(h.revision, 1u);
        EXPECT_EQ(h.saved_revision, 0u);
        EXPECT_TRUE(h.loaded);
    }
}

TEST(DatasetHeader, ChangedWhileTheRevisionDiffersFromTheSavedOne) {
    DatasetHeader h = build_dataset_header("pit.omf", std::nullopt);
    EXPECT_TRUE(h.is_changed());
    // Saving is imitated by copying 1 over 0, which clears the changed state; the increment then
    // gives 2 against 1 and sets it again.
    h.saved_revision = h.revision;
    EXPECT_FALSE(h.is_changed());
    ++h.revision;
    EXPECT_TRUE(h.is_changed());
}

// Whatever kind a dataset is, the record made from a file gets the header of that file's path, and a record
// made without a file the header of no source.
TEST(DatasetHeader, EveryKindBuildsItTheSameWay) {
    const std::filesystem::path paths[] = {"/survey/Pit Survey.LAZ", "/survey/notes", "/survey/..", "/survey/\xff.tif"};
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        const DatasetHeader expected = dataset_header_from_path(path);

        raster::RasterImage image;
        image.source_path = path;
        // The raster gets the path inside its image and works out the header itself, whereas the
        // point cloud and block model below are handed a finished header and must keep it as it
        // is.
        EXPECT_EQ(raster::make_loaded_raster(std::move(image), RasterTextureId{1}, "R").header, expected);

        point_cloud::PointCloudContent content;
        content.points = std::make_shared<const std::vector<point_cloud::PointXyz>>(1, point_cloud::PointXyz{0, 0, 0});
        EXPECT_EQ(point_cloud::make_loaded_point_cloud("P", dataset_header_from_path(path), content).header, expected);

        block_model::BlockModelResource column{block_model::ResourceKind::Numeric, "au",
                                               std::make_shared<const block_model::ValueArray>(1, 2.0), {}, {}};
        auto store = block_model::create_in_memory_block_model(1, {0, 0, 0}, {1, 1, 1}, {column});
        // Ends the test on failure, because *store below may only be read when a store was
        // created.
        ASSERT_TRUE(store) << store.error().chain();
        block_model::BlockGeometry boxes{block_model::FreeFormBlocks{{{{0, 0, 0}, {1, 1, 1}}}}};
        EXPECT_EQ(block_model::assemble_loaded_block_model("B", dataset_header_from_path(path), std::move(*store),
                                                           std::move(boxes))
                      .header,
                  expected);

        // A drill-hole bundle is named by its label; one labelled with the path's file name matches.
        const std::string label = expected.source_filename.value_or("");
        drill_hole::LoadedDrillHoles load{"D", drill_hole::CsvSource{label, {}, std::nullopt}, nullptr};
        const auto collection = drill_hole::make_drill_hole_collection(std::move(load), DrillHoleId{1}, "D");
        // This holds for an empty label too: "/survey/.." has no file name, so the label is "" and
        // the header is that of an empty source.
        EXPECT_EQ(collection.header, build_dataset_header(label, std::nullopt));
        if (expected.source_filename) {
            EXPECT_EQ(collection.header, expected);
        }
    }

    // Records made without a file: every kind starts from the header of no source.
    const DatasetHeader none = build_dataset_header(std::nullopt, std::nullopt);
    // A default-constructed record must already be loaded and at revision 1, as
    // build_dataset_header makes it, rather than zeroed.
    EXPECT_EQ(triangulation::LoadedTriangulation{}.header, none);
    EXPECT_EQ(block_model::LoadedBlockModel{}.header, none);
    EXPECT_EQ(drill_hole::DrillHoleCollection{}.header, none);
    EXPECT_EQ(point_cloud::LoadedPointCloud{}.header, none);
    EXPECT_EQ(raster::LoadedRaster{}.header, none);
}

TEST(DatasetHeader, UniqueNamesCountFromTwo) {
    // The transparent comparator lets contains() take a string_view without building a string for
    // each lookup.
    std::set<std::string, std::less<>> taken;
    auto install = [&](std::string_view requested) {
        // The function only asks whether a name is taken. Without the insert that follows, a
        // second "Site" would be given out unchanged.
        std::string name = unique_dataset_name(requested, [&](std::string_view n) { return taken.contains(n); });
        taken.insert(name);
        return name;
    };
    EXPECT_EQ(install("Site"), "Site");
    // The name is trimmed before the lookup, so " Site " collides with "Site" and gets the first
    // suffix, 2. The next request finds both names taken and moves on to 3. A blank request falls
    // back to "Item" and is numbered the same way.
    EXPECT_EQ(install(" Site "), "Site (2)");
    EXPECT_EQ(install("Site"), "Site (3)");
    EXPECT_EQ(install("   "), "Item");
    EXPECT_EQ(install(""), "Item (2)");
    EXPECT_EQ(install("site"), "site");  // case matters
}

}  // namespace
}  // namespace vantric::model
