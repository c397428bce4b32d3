/*
 * Exercises the two whole-file readers on real files in a temporary folder: one that reads in
 * steps of a given chunk and reports progress, and one that returns bytes and is meant for large
 * files. Both must return the exact content, and on failure an error whose chain is just the
 * system's own text, with no path or context added.
 */
#include "common/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace vantric {
namespace {

TEST(WholeFileReading, ReadsInStepsOfTheChunkAndReportsEachStep) {
    testing::TempDir dir;
    testing::write_file(dir / "ten", "0123456789");
    struct Case {
        // The step size asked for. Ten bytes in chunks of 4 report 4, 8 and 10, the last step
        // being short; a chunk of 0 counts as 1, so the read still advances; a chunk beyond the
        // file's size gives a single step.
        std::size_t chunk;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> steps;
    };
    const Case cases[] = {
        {4, {{4, 10}, {8, 10}, {10, 10}}},
        {10, {{10, 10}}},
        {0, {{1, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10}, {6, 10}, {7, 10}, {8, 10}, {9, 10}, {10, 10}}},
        {1 << 20, {{10, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunk);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
        // The callback gets the bytes read so far, then the expected total.
        auto bytes = read_whole_file(dir / "ten", c.chunk, [&](std::uint64_t r, std::uint64_t e) { seen.emplace_back(r, e); });
        ASSERT_TRUE(bytes) << bytes.error().chain();
        EXPECT_EQ(*bytes, "0123456789");
        EXPECT_EQ(seen, c.steps);
    }
}

TEST(WholeFileReading, FilesWithoutAReportedSizeAndFailuresCarryTheSystemsText) {
    testing::TempDir dir;
    // A pipe-like file reports no size: the buffer grows until the end shows.
    const std::string text(200000, 'x');
    // Linux reports a size of 0 for files under /proc although they have content, so a reader that
    // trusted the size would return nothing here. The empty callback means that no progress is
    // wanted.
    auto from_proc = read_whole_file("/proc/self/cmdline", 7, {});
    ASSERT_TRUE(from_proc) << from_proc.error().chain();
    EXPECT_FALSE(from_proc->empty());
    testing::write_file(dir / "big", text);
    auto big = read_whole_file(dir / "big", 4096, {});
    ASSERT_TRUE(big);
    EXPECT_EQ(*big, text);
    auto missing = read_whole_file(dir / "missing", 4096, {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().chain(), "No such file or directory");
    // Linux lets a folder be opened read-only and fails the read itself with EISDIR, so a
    // successful open does not yet prove there is a file to read.
    auto folder = read_whole_file(dir.path(), 4096, {});
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().chain(), "Is a directory");
    EXPECT_EQ(read_whole_file(dir / "missing").error().chain(), "No such file or directory");
}

// A file of many megabytes, read in pieces on all cores, comes back byte for byte; small files, folders and
// missing files read as before.
TEST(WholeFileReading, LargeFilesReadInPiecesComeBackWhole) {
    testing::TempDir dir;
    std::string text(70u << 20, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>((i * 2654435761u) >> 11);
    testing::write_file(dir / "large", text);
    auto bytes = read_whole_file_bytes(dir / "large");
    ASSERT_TRUE(bytes) << bytes.error().chain();
    // Must stop the test on a mismatch: the std::equal below takes no end for its second range and
    // would run past text if bytes were longer.
    ASSERT_EQ(bytes->size(), text.size());
    EXPECT_TRUE(std::equal(bytes->begin(), bytes->end(), reinterpret_cast<const std::uint8_t*>(text.data())));
    testing::write_file(dir / "small", "abc");
    EXPECT_EQ(*read_whole_file_bytes(dir / "small"), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(read_whole_file_bytes(dir / "missing").error().chain(), "No such file or directory");
    EXPECT_EQ(read_whole_file_bytes(dir.path()).error().chain(), "Is a directory");
}

}  // namespace
}  // namespace vantric
