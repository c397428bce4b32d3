#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "canonical.h"
#include "platform/parquet/file_reader.h"
#include "support/test_support.h"

namespace vantric::platform::parquet {
namespace {

using testing::canonical_columns;
using testing::read_bytes;

struct FixtureCase {
    const char* file;
    const char* oracle;                 // the outside reader whose values ours must equal
    std::vector<std::string> skipped;   // columns the oracle shows in another form (hyparquet scales decimals)
};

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
    for (const auto& column : canonical_columns(bytes)["columns"]) EXPECT_TRUE(column["values"].empty());
}

}  // namespace
}  // namespace vantric::platform::parquet
