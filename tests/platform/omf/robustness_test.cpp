#include <gtest/gtest.h>

#include <fmt/format.h>

#include "omf_test_support.h"
#include "platform/omf/reader.h"
#include "support/test_support.h"

namespace vantric::platform::omf {
namespace {

using testing::load;

// Content rules checked while arrays are read, each with the archive member it concerns.
TEST(OmfReader, ChecksArrayContentCountsAndSchemas) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    auto reader = Reader::open(load(fixtures / "omf" / "tests_one_of_everything.omf"));
    ASSERT_TRUE(reader);
    auto read = reader->read_project();
    ASSERT_TRUE(read);
    const Project& p = read->project;
    const auto& lines = std::get<LineSet>(p.elements[2].geometry);
    const auto& octree = std::get<BlockModel>(p.elements[6].geometry);
    const auto& regular = std::get<RegularSubblocks>(*octree.subblocks);
    const auto parents = std::get<Grid3Regular>(octree.grid).count;

    auto message = [](const auto& result) { return result ? std::string("(no error)") : result.error().chain(); };
    EXPECT_EQ(message(reader->read_segments(lines.segments, 4)),
              fmt::format("array '{}': index value 4 exceeds the maximum index 3", lines.segments.filename));
    EXPECT_EQ(message(reader->read_vertices({lines.vertices.filename, 6})),
              fmt::format("array '{}' holds 5 rows but the index declares 6", lines.vertices.filename));
    EXPECT_EQ(message(reader->read_vertices({"nothing.parquet", 1})), "missing archive member 'nothing.parquet'");
    const auto mismatch = reader->read_triangles(lines.segments, 5);
    ASSERT_FALSE(mismatch);
    EXPECT_TRUE(mismatch.error().message().starts_with(
        fmt::format("array '{}': Parquet schema mismatch for a Triangle array, found:\nmessage group schema {{", lines.segments.filename)))
        << mismatch.error().message();
    RegularSubblocks full = regular;
    full.mode = SubblockMode::Full;
    EXPECT_NE(message(reader->read_regular_subblocks(regular.subblocks, parents, full)).find("is invalid for Full mode"), std::string::npos);
    EXPECT_NE(message(reader->read_regular_subblocks(regular.subblocks, {1, 1, 1}, regular)).find("exceeds the maximum index [0, 0, 0]"),
              std::string::npos);
    // Heights may be negative; cell sizes may not.
    const auto& heights = *std::get<GridSurface>(p.elements[3].geometry).heights;
    EXPECT_TRUE(reader->read_scalars(heights));
    EXPECT_NE(message(reader->read_scalars(heights, true)).find("is zero or less"), std::string::npos);
}

// Fuzz-style robustness of the whole archive: truncated, bit-flipped and length-inflated copies of a real
// file give errors or readable data, never a crash (run under AddressSanitizer to see the bounds).
TEST(OmfReader, DamagedArchivesNeverCrash) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    const auto original = load(fixtures / "omf" / "examples_pyramid_pyramid.omf");
    auto exercise = [](std::vector<std::uint8_t> bytes) {
        auto reader = Reader::open(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
        if (!reader) return false;
        auto read = reader->read_project();
        if (!read) return false;
        return testing::read_all_arrays(*reader, read->project).has_value();
    };
    ASSERT_TRUE(exercise(*original));
    for (std::size_t size = 0; size < original->size(); size += 7)
        EXPECT_FALSE(exercise(std::vector<std::uint8_t>(original->begin(), original->begin() + static_cast<std::ptrdiff_t>(size))));
    for (std::size_t i = 0; i < original->size(); ++i) {
        std::vector<std::uint8_t> flipped = *original;
        flipped[i] ^= static_cast<std::uint8_t>(1u << (i % 8));
        exercise(std::move(flipped));
    }
    for (std::size_t i = 0; i + 4 < original->size(); i += 3) {
        std::vector<std::uint8_t> inflated = *original;
        for (std::size_t k = 0; k < 4; ++k) inflated[i + k] = 0xFF;
        exercise(std::move(inflated));
    }
}

}  // namespace
}  // namespace vantric::platform::omf

#include <fcntl.h>
#include <unistd.h>

#include "platform/omf/index_json.h"
#include "platform/parquet/declared_counts.h"
#include "platform/parquet/file_writer.h"
#include "platform/zip/zip_writer.h"

namespace vantric::platform::omf {
namespace {

// A Parquet member whose footer and index agree on a trillion rows but whose pages hold three: the read
// fails when the data runs out instead of reserving memory for the declared count.
TEST(OmfReader, DeclaredCountsNeverDriveAllocation) {
    parquet::MemorySink sink;
    auto file = parquet::FileWriter::open(sink, vertex_schema(FloatType::F64));
    ASSERT_TRUE(file);
    const std::vector<double> xs{1, 2, 3};
    for (std::size_t c = 0; c < 3; ++c) ASSERT_TRUE(file->column(c).write_double(xs));
    ASSERT_TRUE(file->close());
    constexpr std::int64_t claimed = 1'000'000'000'000;
    auto claiming = parquet::testing::with_declared_rows(sink.bytes(), claimed);
    ASSERT_TRUE(claiming);
    const std::vector<std::uint8_t>& bytes = *claiming;

    vantric::testing::TempDir dir;
    const auto path = dir / "claims.omf";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    auto zip = zip::ZipWriter::create(fd);
    ASSERT_TRUE(zip);
    ASSERT_TRUE(zip->add_entry("1.parquet", bytes));
    Project project{.date = "2026-01-01T00:00:00Z"};
    Element element{.name = "Points"};
    element.geometry = PointSet{{0, 0, 0}, {"1.parquet", static_cast<std::uint64_t>(claimed)}};
    project.elements.push_back(element);
    ASSERT_TRUE(zip->add_entry("index.json.gz", *encode_index(project, 6)));
    ASSERT_TRUE(zip->finish("Open Mining Format 2.0"));
    ::close(fd);

    auto reader = Reader::open(testing::load(path));
    ASSERT_TRUE(reader);
    auto read = reader->read_project();
    ASSERT_TRUE(read) << read.error().chain();
    auto vertices = reader->read_vertices(std::get<PointSet>(read->project.elements[0].geometry).vertices);
    ASSERT_FALSE(vertices);
    EXPECT_NE(vertices.error().chain().find("ends after 3 of its 1000000000000 values"), std::string::npos) << vertices.error().chain();
}

}  // namespace
}  // namespace vantric::platform::omf
