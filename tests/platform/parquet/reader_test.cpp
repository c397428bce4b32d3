#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "canonical.h"
#include "platform/parquet/file_reader.h"
#include "platform/parquet/file_writer.h"
#include "support/test_support.h"

namespace vantric::platform::parquet {
namespace {

using testing::canonical_columns;
using testing::read_bytes;

// The error of reading a column's row groups in order, batch by batch, or nothing when it reads.
std::optional<std::string> error_in_order(const FileReader& file, std::size_t c) {
    const auto width = static_cast<std::size_t>(std::max(value_width(file.columns()[c].type, file.columns()[c].type_length), 1));
    std::vector<std::int16_t> def(1000);
    std::vector<std::uint8_t> values(1000 * width);
    for (std::size_t g = 0; g < file.num_row_groups(); ++g) {
        auto column = file.column(g, c);
        if (!column) return column.error().chain();
        for (;;) {
            auto count = column->read_values(def.size(), def.data(), nullptr, values.data());
            if (!count) return count.error().chain();
            if (count->levels == 0) break;
        }
    }
    return std::nullopt;
}

// The same for the whole-column reading.
std::optional<std::string> error_whole(const FileReader& file, std::size_t c) {
    const auto width = static_cast<std::size_t>(value_width(file.columns()[c].type, file.columns()[c].type_length));
    std::vector<std::uint8_t> values(static_cast<std::size_t>(file.num_rows()) * width), present(static_cast<std::size_t>(file.num_rows()));
    auto status = file.read_column(c, values.data(), present.data());
    if (!status) return status.error().chain();
    return std::nullopt;
}

struct FixtureCase {
    const char* file;
    const char* oracle;                 // the outside reader whose values ours must equal
    std::vector<std::string> skipped;   // columns the oracle shows in another form (hyparquet scales decimals)
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.file; }

class ParquetFixture : public ::testing::TestWithParam<FixtureCase> {};

// Files of the public test collection (v1 and v2 pages, dictionaries, every encoding and codec we support):
// our reader must give the values an outside reader gives.
TEST_P(ParquetFixture, MatchesOutsideReader) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    VANTRIC_REQUIRE_INTEROP_TOOL();
    const FixtureCase& c = GetParam();
    const auto path = fixtures / "parquet" / c.file;
    auto ours = canonical_columns(read_bytes(path));
    auto& columns = ours["columns"];
    for (const std::string& skip : c.skipped)
        columns.erase(std::remove_if(columns.begin(), columns.end(), [&](const auto& col) { return col["name"] == skip; }),
                      columns.end());
    const auto theirs = testing::run_interop_tool(std::string(c.oracle) + "-read '" + path.string() + "'");
    ASSERT_TRUE(theirs);
    testing::expect_same_columns(ours, *theirs, c.file);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ParquetFixture,
    ::testing::Values(FixtureCase{"alltypes_plain.parquet", "duckdb", {}},
                      FixtureCase{"alltypes_plain.snappy.parquet", "duckdb", {}},
                      FixtureCase{"alltypes_dictionary.parquet", "duckdb", {}},
                      FixtureCase{"byte_stream_split_extended.gzip.parquet", "hyparquet", {"decimal_plain", "decimal_byte_stream_split"}},
                      FixtureCase{"concatenated_gzip_members.parquet", "duckdb", {}},
                      FixtureCase{"datapage_v2.snappy.parquet", "duckdb", {}},
                      FixtureCase{"datapage_v2_empty_datapage.snappy.parquet", "duckdb", {}},
                      FixtureCase{"delta_binary_packed.parquet", "duckdb", {}},
                      FixtureCase{"delta_byte_array.parquet", "duckdb", {}},
                      FixtureCase{"delta_encoding_optional_column.parquet", "duckdb", {}},
                      FixtureCase{"dict-page-offset-zero.parquet", "duckdb", {}},
                      FixtureCase{"fixed_length_byte_array.parquet", "duckdb", {}},
                      FixtureCase{"nulls.snappy.parquet", "duckdb", {}},
                      FixtureCase{"page_v2_empty_compressed.parquet", "duckdb", {}},
                      FixtureCase{"rle_boolean_encoding.parquet", "duckdb", {}},
                      FixtureCase{"single_nan.parquet", "duckdb", {}},
                      FixtureCase{"unknown-logical-type.parquet", "duckdb", {}}),
    [](const auto& info) {
        std::string name = info.param.file;
        name = name.substr(0, name.find(".parquet"));
        for (char& ch : name) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// The byte-stream-split columns of this file have plain twins with the same values.
TEST(ParquetReader, ByteStreamSplitMatchesPlainTwins) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    const auto ours = canonical_columns(read_bytes(fixtures / "parquet" / "byte_stream_split_extended.gzip.parquet"));
    std::map<std::string, nlohmann::json> by_name;
    for (const auto& column : ours["columns"]) by_name[column["name"]] = column["values"];
    for (const char* kind : {"float16", "float", "double", "int32", "int64", "flba5", "decimal"}) {
        SCOPED_TRACE(kind);
        const auto& plain = by_name[std::string(kind) + "_plain"];
        ASSERT_FALSE(plain.empty());
        EXPECT_EQ(plain, by_name[std::string(kind) + "_byte_stream_split"]);
    }
}

// The delta-encoded files ship the expected values as CSV: a check that needs no outside reader.
TEST(ParquetReader, DeltaBinaryPackedMatchesExpectedCsv) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    const auto ours = canonical_columns(read_bytes(fixtures / "parquet" / "delta_binary_packed.parquet"));
    std::istringstream csv(vantric::testing::read_file(fixtures / "parquet" / "delta_binary_packed_expect.csv"));
    std::string line;
    std::getline(csv, line);
    std::vector<std::string> header;
    for (std::istringstream h(line); std::getline(h, line, ',');) header.push_back(line);
    ASSERT_EQ(header.size(), ours["columns"].size());
    std::size_t row = 0;
    while (std::getline(csv, line)) {
        std::istringstream cells(line);
        std::string cell;
        for (std::size_t c = 0; std::getline(cells, cell, ','); ++c) {
            ASSERT_EQ(ours["columns"][c]["name"], header[c]);
            ASSERT_EQ(ours["columns"][c]["values"][row], cell) << header[c] << " row " << row;
        }
        ++row;
    }
    EXPECT_EQ(row, ours["columns"][0]["values"].size());
}

TEST(ParquetReader, EmptyFileHasNoRowsAndReadsNoValues) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    const auto bytes = read_bytes(fixtures / "parquet" / "column_chunk_key_value_metadata.parquet");
    auto file = FileReader::open(bytes);
    ASSERT_TRUE(file) << file.error().chain();
    EXPECT_EQ(file->num_rows(), 0);
    const auto columns = canonical_columns(bytes);
    for (const auto& column : columns["columns"]) EXPECT_TRUE(column["values"].empty());
}

}  // namespace
}  // namespace vantric::platform::parquet

namespace vantric::platform::parquet {
namespace {

struct WrittenCase {
    const char* name;
    const char* command;  // arguments after the output path
    std::vector<std::string> skipped_for_hyparquet;
};

void PrintTo(const WrittenCase& c, std::ostream* os) { *os << c.name; }

class ParquetWrittenElsewhere : public ::testing::TestWithParam<WrittenCase> {};

// Files DuckDB and hyparquet write (every physical type, nulls, dictionaries, v1 and v2 pages, delta and
// byte-stream-split encodings, gzip/snappy/zstd, several row groups) read to the values both tools read.
TEST_P(ParquetWrittenElsewhere, ReadsToTheSameValues) {
    VANTRIC_REQUIRE_INTEROP_TOOL();
    const WrittenCase& c = GetParam();
    vantric::testing::TempDir dir;
    const auto path = (dir / "theirs.parquet").string();
    const std::string command = c.command;
    const std::string writer = command.substr(0, command.find(' '));
    ASSERT_TRUE(testing::run_interop_tool(writer + " '" + path + "'" + command.substr(writer.size()), false));
    const auto bytes = testing::read_bytes(path);
    auto ours = testing::canonical_columns(bytes);
    auto file = FileReader::open(bytes);
    ASSERT_TRUE(file);
    EXPECT_GE(file->num_row_groups(), 2u);
    for (const char* tool : {"duckdb", "hyparquet"}) {
        SCOPED_TRACE(tool);
        auto compared = ours;
        if (std::string(tool) == "hyparquet") {
            auto& columns = compared["columns"];
            for (const std::string& skip : c.skipped_for_hyparquet)
                columns.erase(std::remove_if(columns.begin(), columns.end(), [&](const auto& col) { return col["name"] == skip; }),
                              columns.end());
        }
        const auto theirs = testing::run_interop_tool(std::string(tool) + "-read '" + path + "'");
        ASSERT_TRUE(theirs);
        testing::expect_same_columns(compared, *theirs, tool);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, ParquetWrittenElsewhere,
    ::testing::Values(WrittenCase{"duckdb_snappy_v1", "duckdb-write snappy v1 1000", {"dec"}},
                      // hyparquet misreads DuckDB's delta-encoded unsigned 32-bit column (values from 2^31 up)
                      // while DuckDB itself agrees with us; that column is compared with DuckDB only.
                      WrittenCase{"duckdb_gzip_v2", "duckdb-write gzip v2 1000", {"dec", "u32"}},
                      WrittenCase{"duckdb_zstd_v1", "duckdb-write zstd v1 700", {"dec"}},
                      WrittenCase{"duckdb_uncompressed_v2", "duckdb-write uncompressed v2 1000", {"dec", "u32"}},
                      WrittenCase{"hyparquet_snappy", "hyparquet-write SNAPPY", {}},
                      WrittenCase{"hyparquet_gzip", "hyparquet-write GZIP", {}},
                      WrittenCase{"hyparquet_uncompressed", "hyparquet-write UNCOMPRESSED", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Corrupt files of the public collection: each is refused with an error somewhere between opening and the
// last value, never with a crash. One of them is damaged only for readers that mishandle dictionary indices
// of bit width zero; it is valid, and DuckDB and we read it.
TEST(ParquetReader, RefusesCorruptFiles) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    bool valid_file_uncompared = false;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures / "parquet" / "bad_data")) {
        SCOPED_TRACE(entry.path().filename().string());
        if (entry.path().filename() == "ARROW-GH-43605.parquet") {
            const auto ours = canonical_columns(read_bytes(entry.path()));
            // Without the outside tool this is said at the end, once the damaged files are checked.
            if (!testing::interop_tool()) {
                valid_file_uncompared = true;
                continue;
            }
            const auto theirs = testing::run_interop_tool("duckdb-read '" + entry.path().string() + "'");
            ASSERT_TRUE(theirs);
            testing::expect_same_columns(ours, *theirs, "zero-width dictionary indices");
            continue;
        }
        const auto bytes = read_bytes(entry.path());
        auto file = FileReader::open(bytes);
        if (!file) continue;
        bool failed = false;
        for (std::size_t g = 0; g < file->num_row_groups() && !failed; ++g) {
            for (std::size_t c = 0; c < file->columns().size() && !failed; ++c) {
                auto column = file->column(g, c);
                if (!column) {
                    failed = true;
                    break;
                }
                std::vector<std::int16_t> def(64), rep(64);
                std::vector<std::uint8_t> values(64 * 16);
                for (;;) {
                    auto n = column->read_values(4, def.data(), rep.data(), values.data());
                    if (!n) {
                        failed = true;
                        break;
                    }
                    if (n->levels == 0) break;
                }
            }
        }
        EXPECT_TRUE(failed) << "damaged file read without error";
    }
    if (valid_file_uncompared)
        GTEST_SKIP() << "node or the Parquet interop packages (tools/node/parquet-interop) are not installed; the "
                        "damaged files were checked, the valid one was not compared with DuckDB";
}

// A whole column is decoded in runs of pages at once, several to a row group: values and nulls land on their
// rows as when read in order, and damage far into the column gives the error that reading in order meets first.
TEST(ParquetReader, ReadsWholeColumnsAsInOrder) {
    struct Layout {
        bool v2;
        std::size_t rows, group_rows, page_bytes;
    };
    // Many pages to a row group, and pages larger than a task takes at once.
    for (const Layout& layout : {Layout{false, 700'000, 300'000, 16384}, Layout{true, 700'000, 300'000, 16384},
                                 Layout{true, 1'500'000, 1'500'000, 64u << 20}}) {
        SCOPED_TRACE(fmt::format("data pages v{}, {} rows in groups of {}, pages of {} bytes", layout.v2 ? 2 : 1, layout.rows,
                                 layout.group_rows, layout.page_bytes));
        const std::size_t rows = layout.rows;
        WriterOptions options;
        options.compression = Compression::Gzip;
        options.data_page_v2 = layout.v2;
        options.row_group_rows = static_cast<std::int64_t>(layout.group_rows);
        options.page_bytes = layout.page_bytes;
        MemorySink sink;
        auto file = FileWriter::open(sink,
                                     SchemaNode::group("schema", Repetition::Required,
                                                       {SchemaNode::leaf("x", Repetition::Required, PhysicalType::Double),
                                                        SchemaNode::leaf("n", Repetition::Optional, PhysicalType::Int32),
                                                        SchemaNode::leaf("b", Repetition::Optional, PhysicalType::Boolean)}),
                                     options);
        ASSERT_TRUE(file);
        auto null_n = [](std::size_t i) { return i % 7 == 3 || (i / 5000) % 9 == 4; };  // scattered and in stretches
        std::vector<double> x;
        std::vector<std::int32_t> n;
        std::vector<std::uint8_t> b;
        std::vector<std::int16_t> def_n, def_b;
        for (std::size_t i = 0; i < rows; ++i) {
            x.push_back(static_cast<double>(i) * 0.25 - 1e5);
            def_n.push_back(null_n(i) ? 0 : 1);
            if (!null_n(i)) n.push_back(static_cast<std::int32_t>(i * 7919 % 100003));
            def_b.push_back(i % 3 == 0 ? 0 : 1);
            if (i % 3 != 0) b.push_back(i % 2);
        }
        ASSERT_TRUE(file->column(0).write_double(x));
        ASSERT_TRUE(file->column(1).write_int32(n, def_n));
        ASSERT_TRUE(file->column(2).write_bool(b, def_b));
        ASSERT_TRUE(file->close());
        const std::vector<std::uint8_t> good = sink.bytes();
        auto reader = FileReader::open(good);
        ASSERT_TRUE(reader);
        ASSERT_EQ(reader->num_row_groups(), (rows + layout.group_rows - 1) / layout.group_rows);

        std::vector<double> xs(rows);
        ASSERT_TRUE(reader->read_column(0, xs.data()));
        EXPECT_EQ(xs, x);
        std::vector<std::int32_t> ns(rows);
        std::vector<std::uint8_t> present(rows);
        const std::int32_t missing = -1;
        ASSERT_TRUE(reader->read_column(1, ns.data(), present.data(), &missing));
        std::size_t v = 0, wrong = 0;
        for (std::size_t i = 0; i < rows; ++i) {
            const std::int32_t expected = null_n(i) ? missing : n[v++];
            wrong += ns[i] != expected || present[i] != (null_n(i) ? 0 : 1);
        }
        EXPECT_EQ(wrong, 0u);
        std::vector<std::uint8_t> bs(rows);
        ASSERT_TRUE(reader->read_column(2, bs.data()));
        v = 0, wrong = 0;
        for (std::size_t i = 0; i < rows; ++i) wrong += bs[i] != (i % 3 == 0 ? 0 : b[v++]);
        EXPECT_EQ(wrong, 0u);
        EXPECT_FALSE(reader->read_column(3, bs.data()));

        // Bytes changed at points through the file, alone and two at a time (the later one in an earlier
        // row group's reach only when it comes first in the file).
        for (const double at : {0.1, 0.3, 0.45, 0.62, 0.8, 0.93}) {
            for (const double also : {0.0, 0.55}) {
                SCOPED_TRACE(fmt::format("damage at {} and {}", at, also));
                std::vector<std::uint8_t> damaged = good;
                for (const double f : {at, also}) {
                    if (f == 0.0) continue;
                    const auto i = static_cast<std::size_t>(static_cast<double>(good.size()) * f);
                    for (std::size_t k = 0; k < 8; ++k) damaged[i + k] ^= 0x5A;
                }
                auto damaged_reader = FileReader::open(damaged);
                if (!damaged_reader) continue;
                for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(error_whole(*damaged_reader, c), error_in_order(*damaged_reader, c));
            }
        }
    }
}

// Fuzz-style robustness: truncated, bit-flipped and length-inflated files give errors (or, where the damage
// leaves a valid file, values), never crashes, out-of-bounds reads or unbounded allocation. Run under
// AddressSanitizer to see the bounds.
TEST(ParquetReader, DamagedFilesNeverCrash) {
    WriterOptions options;
    options.row_group_rows = 40;
    options.page_bytes = 64;
    MemorySink sink;
    auto file = FileWriter::open(sink,
                                 SchemaNode::group("schema", Repetition::Required,
                                                   {SchemaNode::leaf("n", Repetition::Optional, PhysicalType::Int64),
                                                    SchemaNode::leaf("s", Repetition::Required, PhysicalType::ByteArray,
                                                                     LogicalType::string())}),
                                 options);
    std::vector<std::int64_t> n;
    std::vector<std::int16_t> def;
    std::vector<std::string> text;
    for (int i = 0; i < 100; ++i) {
        def.push_back(i % 3 ? 1 : 0);
        if (i % 3) n.push_back(i * 1000);
        text.push_back(std::string(static_cast<std::size_t>(i % 7), 'a' + i % 26));
    }
    std::vector<std::string_view> views(text.begin(), text.end());
    ASSERT_TRUE(file->column(0).write_int64(n, def));
    ASSERT_TRUE(file->column(1).write_bytes(views));
    ASSERT_TRUE(file->close());
    const std::vector<std::uint8_t> good = sink.bytes();

    auto exercise = [](std::span<const std::uint8_t> bytes) {
        auto reader = FileReader::open(bytes);
        if (!reader) return false;
        // Reading the whole column at once fails where reading in order does, with the same error.
        EXPECT_EQ(error_whole(*reader, 0), error_in_order(*reader, 0));
        for (std::size_t g = 0; g < reader->num_row_groups(); ++g) {
            for (std::size_t c = 0; c < reader->columns().size(); ++c) {
                auto column = reader->column(g, c);
                if (!column) return false;
                std::int16_t levels[16];
                std::uint8_t values[16 * 16];
                for (;;) {
                    auto count = column->read_values(16, levels, levels, values);
                    if (!count) return false;
                    if (count->levels == 0) break;
                }
            }
        }
        return true;
    };
    ASSERT_TRUE(exercise(good));
    for (std::size_t size = 0; size < good.size(); ++size) {
        EXPECT_FALSE(exercise(std::span(good).first(size))) << "truncated to " << size << " bytes";
    }
    for (std::size_t i = 0; i < good.size(); ++i) {
        for (const std::uint8_t mask : {0x01, 0x10, 0x80, 0xFF}) {
            std::vector<std::uint8_t> flipped = good;
            flipped[i] ^= mask;
            exercise(flipped);
        }
    }
    // Page sizes and counts inflated: every byte after a page-header field marker set to 0x7F..0xFF in turn
    // turns its varint into a huge length.
    for (std::size_t i = 4; i + 5 < good.size(); ++i) {
        std::vector<std::uint8_t> inflated = good;
        for (std::size_t k = 0; k < 4; ++k) inflated[i + k] = 0xFF;
        inflated[i + 4] = 0x07;
        exercise(inflated);
    }
}

}  // namespace
}  // namespace vantric::platform::parquet
