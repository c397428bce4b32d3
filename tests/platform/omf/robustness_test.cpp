/*
 * Checks that the OMF reader turns wrong, damaged or exaggerated array data into errors, and that
 * good data survives row-group decoding unchanged. Some tests read a fixture with altered
 * references or damaged bytes. Others write Parquet members in memory, pack them into a temporary
 * archive with archive_of and read them back by member name. Several patch the declared row counts
 * after writing, so that footer and pages disagree. Error texts are compared closely, because they
 * show which check stopped the read and on which value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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
    // The element positions belong to this fixture; std::get throws if another kind of geometry
    // stands there.
    const auto& lines = std::get<LineSet>(p.elements[2].geometry);
    const auto& octree = std::get<BlockModel>(p.elements[6].geometry);
    const auto& regular = std::get<RegularSubblocks>(*octree.subblocks);
    const auto parents = std::get<Grid3Regular>(octree.grid).count;

    // Turns success into the text "(no error)", so an unexpected success shows up as a failed
    // comparison instead of an access to an error that is not there.
    auto message = [](const auto& result) { return result ? std::string("(no error)") : result.error().chain(); };
    // The bound is exclusive. The line set has 5 vertices, so its segments use index 4; claiming
    // only 4 vertices lowers the maximum to 3 and makes the same data invalid.
    EXPECT_EQ(message(reader->read_segments(lines.segments, 4)),
              fmt::format("array '{}': index value 4 exceeds the maximum index 3", lines.segments.filename));
    // A reference built by hand for an existing member. The declared count must match the rows in
    // the file exactly, so 6 against 5 is refused.
    EXPECT_EQ(message(reader->read_vertices({lines.vertices.filename, 6})),
              fmt::format("array '{}' holds 5 rows but the index declares 6", lines.vertices.filename));
    EXPECT_EQ(message(reader->read_vertices({"nothing.parquet", 1})), "missing archive member 'nothing.parquet'");
    // The segment member itself is well formed, but its columns are not those of a triangle array,
    // so the schema comparison refuses it. The message goes on with the schema found, hence the
    // check of its start only; `{{` is fmt's escape for one brace.
    const auto mismatch = reader->read_triangles(lines.segments, 5);
    ASSERT_FALSE(mismatch);
    EXPECT_TRUE(mismatch.error().message().starts_with(
        fmt::format("array '{}': Parquet schema mismatch for a Triangle array, found:\nmessage group schema {{", lines.segments.filename)))
        << mismatch.error().message();
    // A copy of the real description with just the mode changed. The stored sub-blocks stay the
    // same, so the error can come only from the rule for Full mode.
    RegularSubblocks full = regular;
    full.mode = SubblockMode::Full;
    EXPECT_NE(message(reader->read_regular_subblocks(regular.subblocks, parents, full)).find("is invalid for Full mode"), std::string::npos);
    // With one parent cell per axis, [0, 0, 0] is the single valid parent index, and the fixture's
    // other parents fall outside it.
    EXPECT_NE(message(reader->read_regular_subblocks(regular.subblocks, {1, 1, 1}, regular)).find("exceeds the maximum index [0, 0, 0]"),
              std::string::npos);
    // Heights may be negative; cell sizes may not.
    const auto& heights = *std::get<GridSurface>(p.elements[3].geometry).heights;
    // The same array is read twice, so the positive-only flag alone decides between success and
    // failure.
    EXPECT_TRUE(reader->read_scalars(heights));
    EXPECT_NE(message(reader->read_scalars(heights, true)).find("is zero or less"), std::string::npos);
}

// Fuzz-style robustness of the whole archive: truncated, bit-flipped and length-inflated copies of a real
// file give errors or readable data, never a crash (run under AddressSanitizer to see the bounds).
TEST(OmfReader, DamagedArchivesNeverCrash) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    const auto original = load(fixtures / "omf" / "examples_pyramid_pyramid.omf");
    // Runs open, project and all arrays on one copy, and reports whether everything succeeded. The
    // bytes are taken by value because the reader needs a shared buffer that it can keep.
    auto exercise = [](std::vector<std::uint8_t> bytes) {
        auto reader = Reader::open(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
        if (!reader) return false;
        auto read = reader->read_project();
        if (!read) return false;
        return testing::read_all_arrays(*reader, read->project).has_value();
    };
    // Without this, the failures expected below would prove nothing: a fixture that could not be
    // read at all would satisfy them too.
    ASSERT_TRUE(exercise(*original));
    // Every prefix must fail, starting with the empty one, because a zip's central directory and
    // its end record stand at the end of the file. A step of 7 bytes limits the running time.
    for (std::size_t size = 0; size < original->size(); size += 7)
        EXPECT_FALSE(exercise(std::vector<std::uint8_t>(original->begin(), original->begin() + static_cast<std::ptrdiff_t>(size))));
    // Flips one bit in each byte, bit i % 8: byte 10 gets mask 1 << 2, which is 4. The result is
    // ignored, since a flip may hit a spot that leaves the file readable; what matters is that the
    // call returns.
    for (std::size_t i = 0; i < original->size(); ++i) {
        std::vector<std::uint8_t> flipped = *original;
        flipped[i] ^= static_cast<std::uint8_t>(1u << (i % 8));
        exercise(std::move(flipped));
    }
    // Four bytes of 0xFF read as 4294967295 in an unsigned 32-bit field and as -1 in a signed one.
    // Adding 4 to `i`, rather than subtracting it from the size, keeps the unsigned comparison
    // from wrapping on tiny input. With a step of 3, neighbouring windows overlap by one byte.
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
    // All three coordinate columns get the same values, so the pages really hold the points (1, 1,
    // 1), (2, 2, 2) and (3, 3, 3).
    for (std::size_t c = 0; c < 3; ++c) ASSERT_TRUE(file->column(c).write_double(xs));
    ASSERT_TRUE(file->close());
    // At 24 bytes per vertex this would be 24 terabytes, so reserving by the declared count could
    // not go unnoticed.
    constexpr std::int64_t claimed = 1'000'000'000'000;
    auto claiming = parquet::testing::with_declared_rows(sink.bytes(), claimed);
    ASSERT_TRUE(claiming);
    const std::vector<std::uint8_t>& bytes = *claiming;

    vantric::testing::TempDir dir;
    const auto path = dir / "claims.omf";
    // The zip writer works on this descriptor, which must stay open until finish has returned.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    auto zip = zip::ZipWriter::create(fd);
    ASSERT_TRUE(zip);
    ASSERT_TRUE(zip->add_entry("1.parquet", bytes));
    Project project{.date = "2026-01-01T00:00:00Z"};
    Element element{.name = "Points"};
    // The index repeats the claimed count. If it said 3, the comparison of index and footer would
    // refuse the file before any page was read.
    element.geometry = PointSet{{0, 0, 0}, {"1.parquet", static_cast<std::uint64_t>(claimed)}};
    project.elements.push_back(element);
    ASSERT_TRUE(zip->add_entry("index.json.gz", *encode_index(project, 6)));
    // This text becomes the zip comment, from which the reader takes the format version.
    ASSERT_TRUE(zip->finish("Open Mining Format 2.0"));
    ::close(fd);

    auto reader = Reader::open(testing::load(path));
    ASSERT_TRUE(reader);
    auto read = reader->read_project();
    // Reading the project still succeeds: the false count comes to light only when the pages are
    // decoded.
    ASSERT_TRUE(read) << read.error().chain();
    auto vertices = reader->read_vertices(std::get<PointSet>(read->project.elements[0].geometry).vertices);
    ASSERT_FALSE(vertices);
    EXPECT_NE(vertices.error().chain().find("ends after 3 of its 1000000000000 values"), std::string::npos) << vertices.error().chain();
}

// An archive of the given members beside an index without elements.
std::shared_ptr<const std::vector<std::uint8_t>> archive_of(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& members) {
    // Removed with everything in it when the function returns; the archive is read fully into
    // memory before that.
    vantric::testing::TempDir dir;
    const auto path = dir / "members.omf";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    auto zip = zip::ZipWriter::create(fd);
    // EXPECT and not ASSERT, because GoogleTest's fatal assertions return without a value and so
    // cannot be used in a function that returns one.
    EXPECT_TRUE(zip);
    for (const auto& [name, bytes] : members) EXPECT_TRUE(zip->add_entry(name, bytes));
    // The index does not mention the members. Tests reach them by handing the reader a reference
    // of name and row count.
    EXPECT_TRUE(zip->add_entry("index.json.gz", *encode_index(Project{.date = "2026-01-01T00:00:00Z"}, 6)));
    EXPECT_TRUE(zip->finish("Open Mining Format 2.0"));
    ::close(fd);
    return testing::load(path);
}

// A Parquet file of `schema` in row groups of 7 rows, its columns filled by `fill(file)`.
template <typename Fill>
std::vector<std::uint8_t> small_groups(const parquet::SchemaNode& schema, Fill&& fill) {
    parquet::MemorySink sink;
    parquet::WriterOptions options;
    // With 7 rows per group, 100 rows make 14 full groups and a last one of 2. The page limit of
    // 16 bytes, the size of two doubles, is far below the 56 bytes that seven doubles take.
    options.row_group_rows = 7;
    options.page_bytes = 16;
    auto file = parquet::FileWriter::open(sink, schema, options);
    EXPECT_TRUE(file);
    fill(*file);
    EXPECT_TRUE(file->close());
    return sink.bytes();
}

// Arrays of many row groups are decoded group by group on the data-parallel pool: every row lands where it
// belongs, nulls included, and of two bad values the one in the earlier row group names the error, as a
// reading in order would report it. A footer whose row groups declare a negative count (the file's total
// still matching) is refused before anything is decoded.
TEST(OmfReader, ArraysOfManyRowGroupsReadInRowOrder) {
    // The patterns of nulls repeat every 5, 4 and 6 rows, none of them a multiple of the group
    // size 7, so they shift from group to group and a row put in the wrong place shows up.
    constexpr std::size_t rows = 100;
    std::vector<double> xs, ys, zs;
    std::vector<std::optional<double>> numbers;
    std::vector<std::optional<std::uint32_t>> indices;
    std::vector<std::optional<Rgba8>> colors;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    std::vector<FreeformSubblock> subblocks;
    for (std::size_t i = 0; i < rows; ++i) {
        // Each row gets its own point, for instance (5, 1010, -100) for row 10, so swapped rows or
        // columns cannot compare equal.
        xs.push_back(0.5 * static_cast<double>(i));
        ys.push_back(1000.0 + static_cast<double>(i));
        zs.push_back(-static_cast<double>(i * i));
        // Dividing by 8 is exact in binary, so the values can be compared for equality after the
        // round trip.
        numbers.push_back(i % 5 == 3 ? std::nullopt : std::optional<double>(static_cast<double>(i) / 8));
        // Present indices run from 0 to 5, which is why they are read back with a bound of 6.
        indices.push_back(i % 4 == 1 ? std::nullopt : std::optional<std::uint32_t>(static_cast<std::uint32_t>(i % 6)));
        // With at most 99 for `i`, the channels stay within 8 bits: row 99 gives 99, 198, 156,
        // 255.
        colors.push_back(i % 6 == 2 ? std::nullopt
                                    : std::optional<Rgba8>(Rgba8{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(2 * i),
                                                                 static_cast<std::uint8_t>(255 - i), 255}));
        // Wrapping with % rows keeps every index below 100; row 99 becomes {99, 0, 6}.
        triangles.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>((i + 1) % rows), static_cast<std::uint32_t>((i + 7) % rows)});
        // `f` runs from 0 to 0.9, so each sub-block is 0.1 wide along u and stays within the unit
        // range of its parent cell. Parent indices are 0 or 1, which fits a grid of {2, 2, 2}.
        const double f = static_cast<double>(i % 10) / 10;
        subblocks.push_back({{static_cast<std::uint32_t>(i % 2), static_cast<std::uint32_t>(i % 3 % 2), 1}, {f, 0, 0.25}, {f + 0.1, 0.5, 1}});
    }
    // Parquet definition levels for an optional column: 1 for a present value, 0 for a null. There
    // is one level per row, nulls included.
    auto defs = [](const auto& values) {
        std::vector<std::int16_t> def;
        for (const auto& v : values) def.push_back(v ? 1 : 0);
        return def;
    };
    const auto vertex_file = small_groups(vertex_schema(FloatType::F64), [&](parquet::FileWriter& f) {
        EXPECT_TRUE(f.column(0).write_double(xs));
        EXPECT_TRUE(f.column(1).write_double(ys));
        EXPECT_TRUE(f.column(2).write_double(zs));
    });
    const auto number_file = small_groups(number_schema(NumberType::F64), [&](parquet::FileWriter& f) {
        // Parquet stores no value for a null, so the nulls are dropped here and the levels say
        // where they belong. Here 80 values go with 100 levels, as every fifth row is null.
        std::vector<double> present;
        for (const auto& v : numbers) if (v) present.push_back(*v);
        EXPECT_TRUE(f.column(0).write_double(present, defs(numbers)));
    });
    // Index values: as given, or with a bad value in row group 5 (9) and another in row group 11 (8).
    auto index_file = [&](bool bad) {
        return small_groups(index_schema(), [&](parquet::FileWriter& f) {
            std::vector<std::int32_t> present;
            for (std::size_t i = 0; i < rows; ++i) {
                if (!indices[i]) continue;
                // Row 40 lies in group 40 / 7 = 5 and row 80 in group 80 / 7 = 11. Both are
                // multiples of 4, so neither is among the null rows skipped above and both bad
                // values really get written.
                present.push_back(bad && i == 40 ? 9 : bad && i == 80 ? 8 : static_cast<std::int32_t>(*indices[i]));
            }
            EXPECT_TRUE(f.column(0).write_int32(present, defs(indices)));
        });
    };
    const auto color_file = small_groups(color_schema(), [&](parquet::FileWriter& f) {
        // A colour is spread over four columns that share the same levels, so a null colour is
        // null in all of them. The 8-bit channels are widened because Parquet's smallest integer
        // storage is 32 bits.
        for (std::size_t c = 0; c < 4; ++c) {
            std::vector<std::int32_t> present;
            for (const auto& v : colors) if (v) present.push_back((*v)[c]);
            EXPECT_TRUE(f.column(c).write_int32(present, defs(colors)));
        }
    });
    const auto triangle_file = small_groups(triangle_schema(), [&](parquet::FileWriter& f) {
        for (std::size_t c = 0; c < 3; ++c) {
            std::vector<std::int32_t> column;
            for (const auto& t : triangles) column.push_back(static_cast<std::int32_t>(t[c]));
            EXPECT_TRUE(f.column(c).write_int32(column));
        }
    });
    // Sub-blocks: as given, or with an empty one in row group 3 and one outside its cell in row group 9.
    auto subblock_file = [&](bool bad) {
        // Nine columns in the order the schema expects: parent index in 0 to 2, minimum corner in
        // 3 to 5, maximum corner in 6 to 8.
        return small_groups(freeform_subblock_schema(FloatType::F64), [&](parquet::FileWriter& f) {
            for (std::size_t c = 0; c < 3; ++c) {
                std::vector<std::int32_t> column;
                for (const auto& s : subblocks) column.push_back(static_cast<std::int32_t>(s.parent[c]));
                EXPECT_TRUE(f.column(c).write_int32(column));
            }
            for (std::size_t c = 0; c < 6; ++c) {
                std::vector<double> column;
                for (std::size_t i = 0; i < rows; ++i) {
                    // Here `c` counts the corner columns alone: 0 to 2 pick the minimum and 3 to 5
                    // the maximum, so c = 4 is the maximum along v, written to file column 7.
                    double v = c < 3 ? subblocks[i].corner_min[c] : subblocks[i].corner_max[c - 3];
                    // Row 25 is in group 25 / 7 = 3 and row 66 in group 66 / 7 = 9. Row 25 starts
                    // at 0 along v, so a maximum of 0 leaves no extent there.
                    if (bad && i == 25 && c == 4) v = 0;   // max v at min v: zero size
                    if (bad && i == 66 && c == 5) v = 1.5;  // beyond the parent cell
                    column.push_back(v);
                }
                EXPECT_TRUE(f.column(c + 3).write_double(column));
            }
        });
    };
    // Makes sure the data is really split up (15 groups are expected); in a single group the tests
    // of order below would say nothing.
    ASSERT_GT(parquet::FileReader::open(vertex_file)->num_row_groups(), 10u);
    // One entry for each of the 15 row groups, with the negative count in the first.
    const std::vector<std::int64_t> negative_groups{-7, 14, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 2};
    auto negative = parquet::testing::with_row_group_rows(vertex_file, negative_groups);
    ASSERT_TRUE(negative);

    auto reader = Reader::open(archive_of({{"v.parquet", vertex_file}, {"n.parquet", number_file}, {"i.parquet", index_file(false)},
                                           {"bad_i.parquet", index_file(true)}, {"c.parquet", color_file},
                                           {"t.parquet", triangle_file}, {"s.parquet", subblock_file(false)},
                                           {"bad_s.parquet", subblock_file(true)}, {"neg.parquet", *negative}}));
    ASSERT_TRUE(reader);
    auto vertices = reader->read_vertices({"v.parquet", rows});
    ASSERT_TRUE(vertices) << vertices.error().chain();
    ASSERT_EQ(vertices->size(), rows);
    // Compared row by row with the row number in the message, so a misplaced group can be
    // recognised by the rows that fail.
    for (std::size_t i = 0; i < rows; ++i) EXPECT_EQ((*vertices)[i], (Vec3{xs[i], ys[i], zs[i]})) << i;
    auto read_numbers = reader->read_numbers_f64({"n.parquet", rows});
    ASSERT_TRUE(read_numbers) << read_numbers.error().chain();
    EXPECT_EQ(*read_numbers, numbers);
    std::vector<double> as_f64;
    std::vector<std::uint8_t> present;
    // This reader decodes into memory the caller supplies: the callback is told the number of
    // values and returns where to put them. The vector must not be resized again before the call
    // returns, or the pointer would dangle. The optional last argument receives one byte per row.
    auto status = reader->read_numbers_as_f64_into({"n.parquet", rows}, [&](std::size_t n) {
        as_f64.resize(n);
        return as_f64.data();
    }, &present);
    ASSERT_TRUE(status) << status.error().chain();
    ASSERT_EQ(as_f64.size(), rows);
    ASSERT_EQ(present.size(), rows);
    // A null is reported in both outputs: 0 in `present` and NaN among the values. NaN never
    // equals itself, hence the test with isnan.
    for (std::size_t i = 0; i < rows; ++i) {
        EXPECT_EQ(present[i] != 0, numbers[i].has_value()) << i;
        if (numbers[i]) EXPECT_EQ(as_f64[i], *numbers[i]) << i;
        else EXPECT_TRUE(std::isnan(as_f64[i])) << i;
    }
    auto read_indices = reader->read_indices({"i.parquet", rows}, 6);
    ASSERT_TRUE(read_indices) << read_indices.error().chain();
    EXPECT_EQ(*read_indices, indices);
    auto read_colors = reader->read_colors({"c.parquet", rows});
    ASSERT_TRUE(read_colors) << read_colors.error().chain();
    EXPECT_EQ(*read_colors, colors);
    auto read_triangles = reader->read_triangles({"t.parquet", rows}, rows);
    ASSERT_TRUE(read_triangles) << read_triangles.error().chain();
    EXPECT_EQ(*read_triangles, triangles);
    auto read_subblocks = reader->read_freeform_subblocks({"s.parquet", rows}, {2, 2, 2});
    ASSERT_TRUE(read_subblocks) << read_subblocks.error().chain();
    EXPECT_EQ(*read_subblocks, subblocks);

    auto message = [](const auto& result) { return result ? std::string("(no error)") : result.error().chain(); };
    // A bound of 8 makes both 9 (group 5) and 8 (group 11) invalid. The message has to name 9 even
    // if the later group is decoded first.
    EXPECT_EQ(message(reader->read_indices({"bad_i.parquet", rows}, 8)), "array 'bad_i.parquet': index value 9 exceeds the maximum index 7");
    // The data is valid for 100 vertices. With 99 the index 99 is one too many; it first occurs as
    // the third corner of row 92, since 92 + 7 = 99.
    EXPECT_EQ(message(reader->read_triangles({"t.parquet", rows}, rows - 1)), "array 't.parquet': index value 99 exceeds the maximum index 98");
    // Of the two bad sub-blocks, row 25 must be the one reported, with its f = 0.5 giving the
    // range 0.5 to 0.6 along u.
    EXPECT_EQ(message(reader->read_freeform_subblocks({"bad_s.parquet", rows}, {2, 2, 2})),
              "array 'bad_s.parquet': sub-block [0.5, 0, 0.25] to [0.6, 0, 1] has zero or negative size");
    // Only one parent is allowed along u, while odd rows name parent 1. The 17 characters compared
    // are exactly the prefix with the member's name, enough to tell an error from "(no error)".
    EXPECT_EQ(message(reader->read_freeform_subblocks({"s.parquet", rows}, {1, 2, 2})).substr(0, 17), "array 's.parquet'");
    EXPECT_NE(message(reader->read_vertices({"neg.parquet", rows})).find("row group with a negative row count -7"), std::string::npos)
        << message(reader->read_vertices({"neg.parquet", rows}));
}

// Numbers of a member that claims far more rows than its pages hold are read as they grow and fail where the
// data runs out; the caller is never asked for room for the claimed count.
TEST(OmfReader, NumbersAsF64NeverAskRoomForAClaimedCount) {
    parquet::MemorySink sink;
    auto file = parquet::FileWriter::open(sink, number_schema(NumberType::F64));
    ASSERT_TRUE(file);
    const std::vector<double> values{1, 2, 3};
    // Three values with four levels make four rows, the second of them null. The message expected
    // below therefore counts 4 and not 3.
    ASSERT_TRUE(file->column(0).write_double(values, std::vector<std::int16_t>{1, 0, 1, 1}));
    ASSERT_TRUE(file->close());
    constexpr std::int64_t claimed = 1'000'000'000'000;
    auto claiming = parquet::testing::with_declared_rows(sink.bytes(), claimed);
    ASSERT_TRUE(claiming);
    auto reader = Reader::open(archive_of({{"n.parquet", *claiming}}));
    ASSERT_TRUE(reader);
    bool asked = false;
    std::vector<double> out;
    // Called without the array of presence flags, which is optional. The callback records that it
    // was called, so the test can tell a refusal before the request from one after it.
    auto status = reader->read_numbers_as_f64_into({"n.parquet", static_cast<std::uint64_t>(claimed)}, [&](std::size_t n) {
        asked = true;
        out.resize(n);
        return out.data();
    });
    ASSERT_FALSE(status);
    EXPECT_FALSE(asked);
    EXPECT_NE(status.error().chain().find("ends after 4 of its 1000000000000 values"), std::string::npos) << status.error().chain();
}

// A vertex array that a small member truly holds (4,000,000 zero vertices, ZSTD pages of 1 MiB of zeros in
// a member of some tens of kilobytes, far beyond what gzip could pack) is decoded once, straight into the
// caller's room, asked for once: the memory at its peak is that room and little more, where rows grown as
// they were decoded and then copied into place took twice as much. A member that claims twice the rows its
// pages hold fails without asking for room.
TEST(OmfReader, ArraysTheMemberTrulyHoldsAreDecodedOnceIntoPlace) {
    constexpr std::size_t rows = 4'000'000;
    auto zeros_file = [&](std::int64_t row_group_rows) {
        parquet::MemorySink sink;
        parquet::WriterOptions options;
        options.compression = parquet::Compression::Zstd;
        options.row_group_rows = row_group_rows;
        auto file = parquet::FileWriter::open(sink, vertex_schema(FloatType::F64), options);
        EXPECT_TRUE(file);
        // One batch of 1,048,576 zeros serves all columns, so the test's own data stays small
        // beside the 96,000,000 bytes of vertices.
        const std::vector<double> zeros(1u << 20, 0.0);
        for (std::size_t done = 0; done < rows; done += zeros.size()) {
            // The last batch is shorter: after three full ones, 854,272 of the 4,000,000 rows
            // remain.
            const std::span<const double> batch(zeros.data(), std::min(zeros.size(), rows - done));
            for (std::size_t c = 0; c < 3; ++c) EXPECT_TRUE(file->column(c).write_double(batch));
        }
        EXPECT_TRUE(file->close());
        return sink.bytes();
    };
    // Groups as large as a batch, which gives four row groups for the array that is read
    // successfully.
    const auto held = zeros_file(1'048'576);
    // The vertices take 4,000,000 * 24 = 96,000,000 bytes, and a 1200th of that is 80,000. Deflate
    // reaches at most about 1032 to 1, so a smaller member lies beyond what it can do.
    ASSERT_LT(held.size(), rows * 24 / 1200) << "a member that gzip could have packed as tightly";
    // Written as one row group of 4,000,000 rows and then declared to hold 8,000,000.
    auto claiming = parquet::testing::with_declared_rows(zeros_file(rows), 2 * rows);
    ASSERT_TRUE(claiming);
    auto reader = Reader::open(archive_of({{"v.parquet", held}, {"claims.parquet", *claiming}}));
    ASSERT_TRUE(reader);

    std::vector<double> kept;
    int asked = 0;
    // `n` counts vertices, so room for three doubles each is needed.
    auto room = [&](std::size_t n) {
        ++asked;
        kept.resize(3 * n);
        return kept.data();
    };
    // Created after the archive is in memory and read right after the call, so that the growth
    // covers the decoding and the caller's room, not the setup or the checks below.
    const vantric::testing::ResidentPeak peak;
    auto status = reader->read_vertices_into({"v.parquet", rows}, room);
    const auto growth = peak.growth();
    ASSERT_TRUE(status) << status.error().chain();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(kept.size(), 3 * rows);
    EXPECT_TRUE(std::all_of(kept.begin(), kept.end(), [](double v) { return v == 0.0; }));
    const std::uint64_t kept_bytes = kept.size() * sizeof(double);
    // Skipping ends the test here, so on such a kernel the part about the claiming member does not
    // run either.
    if (!growth) GTEST_SKIP() << "the kernel does not report the resident peak";
    // The limit is 96,000,000 + 12,000,000 + 16,777,216 = 124,777,216 bytes. A second full copy
    // would take the growth to about 192,000,000 and fail.
    EXPECT_LT(*growth, kept_bytes + kept_bytes / 8 + (16u << 20)) << "peak growth " << *growth << " for " << kept_bytes << " kept";

    // The same callback is used again, so its counter has to start afresh.
    asked = 0;
    auto refused = reader->read_vertices_into({"claims.parquet", 2 * rows}, room);
    ASSERT_FALSE(refused);
    // The shortfall must be found before any room is requested, so the caller's vector is left as
    // it was.
    EXPECT_EQ(asked, 0);
    EXPECT_NE(refused.error().chain().find("ends after 4000000 of its 8000000 values"), std::string::npos) << refused.error().chain();
}

}  // namespace
}  // namespace vantric::platform::omf
