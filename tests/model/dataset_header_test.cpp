#include "model/dataset_header.h"

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

namespace vantric::model {
namespace {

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
    h.saved_revision = h.revision;
    EXPECT_FALSE(h.is_changed());
    ++h.revision;
    EXPECT_TRUE(h.is_changed());
}

TEST(DatasetHeader, UniqueNamesCountFromTwo) {
    std::set<std::string, std::less<>> taken;
    auto install = [&](std::string_view requested) {
        std::string name = unique_dataset_name(requested, [&](std::string_view n) { return taken.contains(n); });
        taken.insert(name);
        return name;
    };
    EXPECT_EQ(install("Site"), "Site");
    EXPECT_EQ(install(" Site "), "Site (2)");
    EXPECT_EQ(install("Site"), "Site (3)");
    EXPECT_EQ(install("   "), "Item");
    EXPECT_EQ(install(""), "Item (2)");
    EXPECT_EQ(install("site"), "site");  // case matters
}

}  // namespace
}  // namespace vantric::model
