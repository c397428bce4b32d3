#include "model/dataset_header.h"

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
