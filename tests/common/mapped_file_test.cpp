#include "common/mapped_file.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace vantric {
namespace {

// The cases in which the font and point-cloud copies of the mapping once told different stories: an empty
// file is no failure of the mapping (its readers decide what no bytes mean), and a failure says whether the
// file could not be opened or could not be mapped.
TEST(MappedFile, MapsWholeFilesAndTellsWhichStepFailed) {
    testing::TempDir dir;
    testing::write_file(dir / "three.bin", std::string("a\0b", 3));
    testing::write_file(dir / "empty.bin", "");
    struct Case {
        std::filesystem::path path;
        std::optional<std::string> bytes;  // nothing: fails
        MapStep step;
        std::string error;
    };
    const Case cases[] = {
        {dir / "three.bin", std::string("a\0b", 3), MapStep::open, ""},
        {dir / "empty.bin", std::string(), MapStep::open, ""},
        {dir / "absent.bin", std::nullopt, MapStep::open, "No such file or directory"},
        {dir.path(), std::nullopt, MapStep::open, "Is a directory"},  // a folder is no file, as reading one says
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto mapped = MappedFile::open(c.path);
        if (c.bytes) {
            ASSERT_TRUE(mapped) << mapped.error().error.message();
            const auto bytes = mapped->bytes();
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), *c.bytes);
        } else {
            ASSERT_FALSE(mapped);
            EXPECT_EQ(mapped.error().step, c.step);
            EXPECT_EQ(mapped.error().error.message(), c.error);
        }
    }
}

TEST(MappedFile, TheMappingMovesWithTheObjectAndOutlivesTheFilesName) {
    testing::TempDir dir;
    testing::write_file(dir / "data.bin", "mapped bytes");
    auto mapped = MappedFile::open(dir / "data.bin");
    ASSERT_TRUE(mapped);
    const std::uint8_t* address = mapped->bytes().data();
    MappedFile moved = std::move(*mapped);
    EXPECT_TRUE(mapped->bytes().empty());
    EXPECT_EQ(moved.bytes().data(), address);
    std::filesystem::remove(dir / "data.bin");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(moved.bytes().data()), moved.bytes().size()), "mapped bytes");
    MappedFile other;
    other = std::move(moved);
    EXPECT_EQ(other.bytes().size(), 12u);
    EXPECT_TRUE(moved.bytes().empty());
}

}  // namespace
}  // namespace vantric
