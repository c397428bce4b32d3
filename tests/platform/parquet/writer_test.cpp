/*
 * Writes Parquet tables into memory and compares what is read back with values computed afresh
 * from the row number. The same per-row functions feed both the written batches and the expected
 * JSON, so a change to a reference column has to reach the schema, the batch writer and the
 * expectation together. That table is read by our own reader and two outside tools under several
 * codec and page-version pairs. Further tests cover row-group splitting, compression on the thread
 * pool, an empty table and refused input. Where bytes are read back, the writer has been closed
 * first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>

#include <tbb/global_control.h>

#include "canonical.h"
#include "platform/parquet/file_reader.h"
#include "platform/parquet/file_writer.h"
#include "support/test_support.h"

namespace vantric::platform::parquet {
namespace {

using nlohmann::json;
using R = Repetition;
using P = PhysicalType;

// Two and a half row groups at the 1000 rows per group set in the variant test. The counts checked
// there (2500 rows, 3 groups, 500 in the last) are written as literals and have to change with it.
constexpr std::size_t rows = 2500;

// The leaf order here fixes the indices passed to column() in write_reference. The group "vec"
// takes no index of its own: its leaves x and y are columns 11 and 12. A leaf or group marked
// Optional needs a rule in is_null under the same name, and a required one must have none, because
// the writer refuses definition levels on required columns.
SchemaNode reference_schema() {
    return SchemaNode::group(
        "schema", R::Required,
        {SchemaNode::leaf("b", R::Optional, P::Boolean), SchemaNode::leaf("i32", R::Optional, P::Int32),
         SchemaNode::leaf("i64", R::Required, P::Int64),
         SchemaNode::leaf("u8", R::Required, P::Int32, LogicalType::integer(8, false)),
         SchemaNode::leaf("u32", R::Required, P::Int32, LogicalType::integer(32, false)),
         SchemaNode::leaf("f32", R::Required, P::Float), SchemaNode::leaf("f64", R::Optional, P::Double),
         SchemaNode::leaf("text", R::Optional, P::ByteArray, LogicalType::string()),
         SchemaNode::leaf("bin", R::Required, P::ByteArray), SchemaNode::leaf("d", R::Required, P::Int32, LogicalType::date()),
         SchemaNode::leaf("ts", R::Optional, P::Int64, LogicalType::timestamp(true, TimeUnit::Micros)),
         SchemaNode::group("vec", R::Optional,
                           {SchemaNode::leaf("x", R::Required, P::Double), SchemaNode::leaf("y", R::Required, P::Double)})});
}

// Decides the nulls for both the written levels and the expected values. The periods differ from
// column to column, so levels mixed up between two columns would show. "vec" stands for the whole
// struct, whose two leaves are null in the same rows. Names not listed count as required.
bool is_null(const char* column, std::size_t i) {
    const std::string c = column;
    if (c == "b") return i % 9 == 0;
    if (c == "i32") return i % 7 == 0;
    if (c == "f64") return i % 11 == 3;
    if (c == "text") return i % 5 == 0;
    if (c == "ts") return i % 13 == 0;
    if (c == "vec") return i % 4 == 1;
    return false;
}

// The subtraction happens after the cast, in signed arithmetic, so early rows come out negative:
// row 0 gives -1000, row 333 gives -1 and row 334 gives 2.
std::int32_t i32_at(std::size_t i) { return static_cast<std::int32_t>(i * 3) - 1000; }
std::int64_t i64_at(std::size_t i) { return static_cast<std::int64_t>(i) * 1234567891LL - 99; }
// Counts down from the largest 32-bit value, so every row lies above the signed range: row 2499
// still gives 4292468295. A reader that ignored the unsigned annotation would show negative
// numbers.
std::uint32_t u32_at(std::size_t i) { return 4294967295u - static_cast<std::uint32_t>(i * 1000); }
float f32_at(std::size_t i) { return static_cast<float>(i) / 7.0f; }
// Row 2 is a NaN that is present, not null (2 % 11 is 2, not 3). It falls in the first row group,
// whose maximum is checked further down, so a NaN leaking into the statistics would be noticed.
double f64_at(std::size_t i) { return i == 2 ? NAN : static_cast<double>(i) * 0.5 - 3; }
// Thirty distinct strings that repeat, with a two-byte UTF-8 letter added when i is a multiple of
// 3, so that byte length and character count differ: row 3 gives "value 3 é".
std::string text_at(std::size_t i) { return "value " + std::to_string(i % 30) + (i % 3 ? "" : " \xC3\xA9"); }
// The explicit length 2 keeps the leading zero byte, which would otherwise end the literal at
// once. The 0xFF byte is not valid UTF-8, so the column cannot pass as text.
std::string bin_at(std::size_t i) { return std::string("\0\xFF", 2) + std::to_string(i); }
std::int64_t ts_at(std::size_t i) { return 1704067200000000LL + static_cast<std::int64_t>(i) * 1000003; }

// Writes the reference table in batches of `batch` rows, each column fed separately.
std::vector<std::uint8_t> write_reference(const WriterOptions& options, std::size_t batch = 333) {
    // Failures are reported with EXPECT because GoogleTest's ASSERT macros need a function
    // returning void. With 333 rows per batch, three batches make 999 rows, so the fourth crosses
    // the 1000-row group boundary; the eighth and last holds 169 rows.
    MemorySink sink;
    auto file = FileWriter::open(sink, reference_schema(), options);
    EXPECT_TRUE(file) << file.error().chain();
    for (std::size_t start = 0; start < rows; start += batch) {
        const std::size_t end = std::min(rows, start + batch);
        // Builds one level per row of the current batch, 0 for null and 1 for present. One is also
        // the highest level of vec.x and vec.y, since the group is optional but the leaves inside
        // are required.
        auto levels = [&](const char* column) {
            std::vector<std::int16_t> def;
            for (std::size_t i = start; i < end; ++i) def.push_back(is_null(column, i) ? 0 : 1);
            return def;
        };
        std::vector<std::uint8_t> b;
        std::vector<std::int32_t> i32, u8, u32, d;
        std::vector<std::int64_t> i64, ts;
        std::vector<float> f32;
        std::vector<double> f64, x, y;
        std::vector<std::string> texts, bins;
        for (std::size_t i = start; i < end; ++i) {
            // Values of optional columns are packed without gaps for the nulls; the levels say
            // which rows they belong to. The number pushed here must equal the number of ones in
            // the column's levels, or the writer refuses the batch.
            if (!is_null("b", i)) b.push_back(i % 2 == 0);
            if (!is_null("i32", i)) i32.push_back(i32_at(i));
            i64.push_back(i64_at(i));
            u8.push_back(static_cast<std::int32_t>(i % 256));
            // The cast keeps the bit pattern, so 4294967295 is stored as -1 and the column's
            // unsigned annotation gives it back its meaning.
            u32.push_back(static_cast<std::int32_t>(u32_at(i)));
            f32.push_back(f32_at(i));
            if (!is_null("f64", i)) f64.push_back(f64_at(i));
            if (!is_null("text", i)) texts.push_back(text_at(i));
            bins.push_back(bin_at(i));
            d.push_back(18262 + static_cast<std::int32_t>(i));
            if (!is_null("ts", i)) ts.push_back(ts_at(i));
            if (!is_null("vec", i)) x.push_back(i * 1.5), y.push_back(-2.0 * i);
        }
        // The views point into the strings of texts and bins, so both vectors must be complete
        // before this line and stay unchanged until the writes below are done.
        std::vector<std::string_view> text_views(texts.begin(), texts.end()), bin_views(bins.begin(), bins.end());
        const auto vec_def = levels("vec");
        // The braced list is evaluated from left to right, so all thirteen columns have received
        // this batch before the first status is checked. Every column then stands at the same row
        // count again, which close() insists on.
        for (const Status& status :
             {file->column(0).write_bool(b, levels("b")), file->column(1).write_int32(i32, levels("i32")),
              file->column(2).write_int64(i64), file->column(3).write_int32(u8), file->column(4).write_int32(u32),
              file->column(5).write_float(f32), file->column(6).write_double(f64, levels("f64")),
              file->column(7).write_bytes(text_views, levels("text")), file->column(8).write_bytes(bin_views),
              file->column(9).write_int32(d), file->column(10).write_int64(ts, levels("ts")),
              file->column(11).write_double(x, vec_def), file->column(12).write_double(y, vec_def)})
            EXPECT_TRUE(status) << status.error().chain();
    }
    auto status = file->close();
    EXPECT_TRUE(status) << status.error().chain();
    return std::move(sink.bytes());
}

// JSON has no NaN, and a NaN never equals itself, so it is turned into a string that can be
// compared and cannot be mistaken for a null row.
json float_json(double v) {
    if (std::isnan(v)) return "NaN";
    return v;
}

// Spells bytes as text that JSON can hold whatever their values. Row 0 of "bin" is the bytes 00 ff
// 30 and becomes "hex:00ff30".
std::string hex(const std::string& bytes) {
    std::string out = "hex:";
    for (unsigned char c : bytes) out += fmt::format("{:02x}", c);
    return out;
}

// The reference table in the canonical form of the comparison script.
json expected_reference() {
    // The map sorts the columns by name, so the resulting list is alphabetical and not in schema
    // order.
    std::map<std::string, json> columns;
    for (std::size_t i = 0; i < rows; ++i) {
        // The null rule is looked up under null_key when one is given, which lets vec.x and vec.y
        // share the rule of "vec". The first push_back on a new entry turns its JSON null into an
        // array.
        auto put = [&](const char* name, json value, const char* null_key = nullptr) {
            columns[name].push_back(is_null(null_key ? null_key : name, i) ? json(nullptr) : std::move(value));
        };
        put("b", i % 2 == 0);
        // Integers are compared as decimal strings, so no digit is lost if a tool passes its
        // numbers through a double.
        put("i32", std::to_string(i32_at(i)));
        put("i64", std::to_string(i64_at(i)));
        put("u8", std::to_string(i % 256));
        put("u32", std::to_string(u32_at(i)));
        // Widening a float to double is exact, so the expectation is the rounded 32-bit value of i
        // / 7 and not the more precise quotient.
        put("f32", static_cast<double>(f32_at(i)));
        put("f64", float_json(f64_at(i)));
        put("text", text_at(i));
        put("bin", hex(bin_at(i)));
        put("d", std::to_string(18262 + i));
        put("ts", "ts:" + std::to_string(ts_at(i)));
        put("vec.x", i * 1.5, "vec");
        put("vec.y", -2.0 * i, "vec");
    }
    json out = {{"columns", json::array()}};
    for (auto& [name, values] : columns) out["columns"].push_back({{"name", name}, {"values", values}});
    return out;
}

struct Variant {
    const char* name;
    Compression compression;
    bool v2;
};

// GoogleTest finds this by argument-dependent lookup and prints the variant's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const Variant& c, std::ostream* os) { *os << c.name; }

class ParquetWriterVariant : public ::testing::TestWithParam<Variant> {};

// Files we write read back identically through our reader, DuckDB and hyparquet, with the types DuckDB
// derives from our annotations and the statistics it reports.
TEST_P(ParquetWriterVariant, ReadsBackIdenticallyEverywhere) {
    WriterOptions options;
    options.compression = GetParam().compression;
    options.data_page_v2 = GetParam().v2;
    // Small limits bring out the splitting: 2500 rows need three row groups, and 4096 bytes is
    // less than the 8000 that 1000 plain 64-bit values take.
    options.row_group_rows = 1000;
    options.page_bytes = 4096;
    options.created_by = "parquet writer test version 1.0.0";
    const auto bytes = write_reference(options);
    const json expected = expected_reference();
    testing::expect_same_columns(testing::canonical_columns(bytes), expected, "our reader");

    auto file = FileReader::open(bytes);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->num_rows(), 2500);
    ASSERT_EQ(file->num_row_groups(), 3u);
    EXPECT_EQ(file->row_group_num_rows(2), 500);
    EXPECT_EQ(file->column_chunk_info(0, 0).codec, options.compression);

    VANTRIC_REQUIRE_INTEROP_TOOL();
    vantric::testing::TempDir dir;
    const auto path = dir / "ours.parquet";
    // The checks above need just the bytes in memory. The outside tools take a path, so the same
    // bytes go to disk for them.
    vantric::testing::write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    for (const char* tool : {"duckdb", "hyparquet"}) {
        SCOPED_TRACE(tool);
        const auto theirs = testing::run_interop_tool(std::string(tool) + "-read '" + path.string() + "'");
        ASSERT_TRUE(theirs);
        EXPECT_EQ(theirs->at("columns").size(), expected["columns"].size());
        testing::expect_same_columns(expected, *theirs, tool);
    }
    const auto metadata = testing::run_interop_tool("duckdb-metadata '" + path.string() + "'");
    ASSERT_TRUE(metadata);
    // Physical types alone would give INT32 for u8, u32 and d. These names can come only from the
    // annotations in the schema, and the `true` passed to timestamp is what appears as WITH TIME
    // ZONE.
    const json& types = metadata->at("types");
    EXPECT_EQ(types["u8"], "UTINYINT");
    EXPECT_EQ(types["u32"], "UINTEGER");
    EXPECT_EQ(types["text"], "VARCHAR");
    EXPECT_EQ(types["d"], "DATE");
    EXPECT_EQ(types["ts"], "TIMESTAMP WITH TIME ZONE");
    EXPECT_EQ(types["vec"], "STRUCT(x DOUBLE, y DOUBLE)");
    // Statistics of the first row group (rows 0..999).
    std::map<std::string, json> first;
    // The group id is accepted as a string or as a number, and the chunks are keyed by column path
    // so the checks below do not depend on their order.
    for (const json& chunk : metadata->at("chunks"))
        if (chunk["row_group_id"] == "0" || chunk["row_group_id"] == 0) first[chunk["path_in_schema"]] = chunk;
    // Row 0 is null in this column, so the minimum comes from row 1: 1 * 3 - 1000 = -997. The
    // nulls are rows 0, 7, ..., 994, which makes 143.
    EXPECT_EQ(first["i32"]["stats_min_value"], "-997");
    EXPECT_EQ(first["i32"]["stats_null_count"], std::to_string(143));
    EXPECT_EQ(first["u32"]["stats_min_value"], std::to_string(u32_at(999)));
    EXPECT_EQ(first["u32"]["stats_max_value"], "4294967295");
    // Row 999 is present and gives 999 * 0.5 - 3 = 496.5; the NaN of row 2 must not take its
    // place.
    EXPECT_EQ(first["f64"]["stats_max_value"], "496.5");
    EXPECT_EQ(first["text"]["stats_min_value"], "value 1");  // multiples of 30 are null
}

// Each codec is paired with one page version instead of crossing the two, which keeps it to four
// runs with each version used twice. The names become part of the test names, so they must be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Codecs, ParquetWriterVariant,
                         ::testing::Values(Variant{"gzip_v1", Compression::Gzip, false},
                                           Variant{"uncompressed_v2", Compression::Uncompressed, true},
                                           Variant{"snappy_v1", Compression::Snappy, false},
                                           Variant{"zstd_v2", Compression::Zstd, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Row groups hold at most the configured number of rows, whatever the batch sizes.
TEST(ParquetWriter, SplitsRowGroupsAtTheDefaultSize) {
    WriterOptions options;
    options.compression = Compression::Uncompressed;
    MemorySink sink;
    auto file = FileWriter::open(sink, SchemaNode::group("schema", R::Required, {SchemaNode::leaf("v", R::Required, P::Int32)}),
                                 options);
    ASSERT_TRUE(file);
    // One row more than the default group size of 1048576. Batches of 70001 rows do not divide it:
    // fourteen make 980014 rows, and the last brings 68563, of which one has to go into a second
    // group.
    const std::size_t total = 1'048'577;
    std::vector<std::int32_t> batch(70'001);
    for (std::size_t start = 0; start < total; start += batch.size()) {
        const std::size_t n = std::min(batch.size(), total - start);
        for (std::size_t i = 0; i < n; ++i) batch[i] = static_cast<std::int32_t>(start + i);
        ASSERT_TRUE(file->column(0).write_int32(std::span(batch).first(n)));
    }
    ASSERT_TRUE(file->close());
    auto reader = FileReader::open(sink.bytes());
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->num_row_groups(), 2u);
    EXPECT_EQ(reader->row_group_num_rows(0), 1'048'576);
    EXPECT_EQ(reader->row_group_num_rows(1), 1);
    auto column = reader->column(1, 0);
    std::int32_t last = 0;
    // Asks for ten values where the group holds one, so the count returned must follow the data
    // and not the request. `last` has room for exactly that one value.
    ASSERT_EQ(column->read_values(10, nullptr, nullptr, &last)->values, 1u);
    EXPECT_EQ(last, 1'048'576);
}

// Column chunks large enough to be compressed on the pool while later rows arrive (here 24 row groups of
// three columns) come out in row-group order, the same bytes on one thread as on all of them, and rows
// count as written only once their row group is in the file.
TEST(ParquetWriter, ChunksCompressedOnThePoolKeepTheirOrder) {
    const auto schema = SchemaNode::group("schema", R::Required,
                                          {SchemaNode::leaf("x", R::Required, P::Double), SchemaNode::leaf("y", R::Optional, P::Double),
                                           SchemaNode::leaf("i", R::Required, P::Int32)});
    // Hides the file-level constant of the same name: 3145728 rows here. Batches of 100000 do not
    // line up with groups of 131072, so groups are filled from parts of several batches.
    constexpr std::size_t rows = 24 * 131'072;
    auto write = [&](std::vector<std::int64_t>* written_after_batches) {
        WriterOptions options;
        options.row_group_rows = 131'072;
        MemorySink sink;
        auto file = FileWriter::open(sink, schema, options);
        EXPECT_TRUE(file);
        std::vector<double> xs, ys;
        std::vector<std::int16_t> present;
        std::vector<std::int32_t> is;
        constexpr std::size_t batch = 100'000;
        for (std::size_t start = 0; start < rows; start += batch) {
            const std::size_t n = std::min(batch, rows - start);
            xs.clear(), ys.clear(), present.clear(), is.clear();
            for (std::size_t k = start; k < start + n; ++k) {
                xs.push_back(std::sin(0.001 * static_cast<double>(k)) * 1e5);
                present.push_back(k % 7 == 3 ? 0 : 1);
                if (k % 7 != 3) ys.push_back(static_cast<double>(k % 1013) * 0.25);
                // The product is computed in 64 bits and cut to its low 32 by the cast. The check
                // at the end repeats the same expression, so the two must stay alike.
                is.push_back(static_cast<std::int32_t>(k * 2654435761u));
            }
            EXPECT_TRUE(file->column(0).write_double(xs));
            EXPECT_TRUE(file->column(1).write_double(ys, present));
            EXPECT_TRUE(file->column(2).write_int32(is));
            // Sampled between batches, while chunks may still be in work. How far the count has
            // come depends on timing, so the checks below ask just for whole row groups and no
            // step backwards; the exact total is known after close().
            if (written_after_batches) written_after_batches->push_back(file->rows_written());
        }
        EXPECT_TRUE(file->close());
        EXPECT_EQ(file->rows_written(), static_cast<std::int64_t>(rows));
        return sink.bytes();
    };
    std::vector<std::int64_t> written;
    const auto bytes = write(&written);
    for (std::size_t b = 1; b < written.size(); ++b) {
        EXPECT_LE(written[b - 1], written[b]);
        EXPECT_EQ(written[b] % 131'072, 0);
    }
    {
        // The limit holds while this object lives. The inner block ends it before the reader below
        // runs.
        const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
        EXPECT_TRUE(write(nullptr) == bytes);
    }
    auto reader = FileReader::open(bytes);
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->num_row_groups(), 24u);
    // read_column places values by row, leaving a slot for each null, unlike the packed values
    // given to the writer. That is why y[k] can be compared directly and `has` tells which slots
    // count.
    std::vector<double> x(rows), y(rows);
    std::vector<std::int32_t> i(rows);
    std::vector<std::uint8_t> has(rows);
    ASSERT_TRUE(reader->read_column(0, x.data()));
    ASSERT_TRUE(reader->read_column(1, y.data(), has.data()));
    ASSERT_TRUE(reader->read_column(2, i.data()));
    // A step of 9973 rows lands about thirteen times in each row group. It is not a multiple of 7,
    // so null rows are met too, for example k = 19946.
    for (std::size_t k = 0; k < rows; k += 9973) {
        EXPECT_EQ(x[k], std::sin(0.001 * static_cast<double>(k)) * 1e5) << k;
        EXPECT_EQ(has[k] != 0, k % 7 != 3) << k;
        if (k % 7 != 3) {
            EXPECT_EQ(y[k], static_cast<double>(k % 1013) * 0.25) << k;
        }
        EXPECT_EQ(i[k], static_cast<std::int32_t>(k * 2654435761u)) << k;
    }
}

TEST(ParquetWriter, EmptyTableHasNoRowGroups) {
    MemorySink sink;
    auto file = FileWriter::open(sink, SchemaNode::group("schema", R::Required, {SchemaNode::leaf("v", R::Optional, P::Double)}));
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->close());
    auto reader = FileReader::open(sink.bytes());
    ASSERT_TRUE(reader) << reader.error().chain();
    EXPECT_EQ(reader->num_rows(), 0);
    EXPECT_EQ(reader->num_row_groups(), 0u);
}

TEST(ParquetWriter, RefusesMisuse) {
    const auto schema = SchemaNode::group("schema", R::Required,
                                          {SchemaNode::leaf("a", R::Required, P::Int32), SchemaNode::leaf("b", R::Optional, P::Int32)});
    struct Case {
        const char* name;
        std::function<Status(FileWriter&)> act;
        const char* message;
    };
    // Two values against three levels with two ones. The third case passes a single value with
    // these levels, hence "1 values for 2 present entries" in its message.
    const std::int32_t values[] = {1, 2};
    const std::int16_t levels[] = {1, 0, 1};
    const std::vector<Case> cases = {
        {"wrong type", [](FileWriter& f) { return f.column(0).write_double(std::vector<double>{1.0}); },
         "column 'a' is INT32 but was given DOUBLE values"},
        {"levels on a required column", [&](FileWriter& f) { return f.column(0).write_int32(values, levels); },
         "column 'a' is required and takes no definition levels"},
        {"values and levels disagree", [&](FileWriter& f) { return f.column(1).write_int32(std::span(values, 1), levels); },
         "column 'b': 1 values for 2 present entries"},
        {"uneven columns", [&](FileWriter& f) -> Status {
             VANTRIC_TRY(f.column(0).write_int32(values));
             return f.close();
         },
         "Parquet columns hold different row counts: 'a' has 2, 'b' has 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySink sink;
        auto file = FileWriter::open(sink, schema);
        ASSERT_TRUE(file);
        auto status = c.act(*file);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().message(), c.message);
        EXPECT_FALSE(file->close());  // unusable after an error
    }
    MemorySink sink;
    // These are refused when the file is opened, before any data: first a repeated leaf, then a
    // root that is a leaf and not a group.
    EXPECT_FALSE(FileWriter::open(sink, SchemaNode::group("schema", R::Required, {SchemaNode::leaf("r", R::Repeated, P::Int32)})));
    EXPECT_FALSE(FileWriter::open(sink, SchemaNode::leaf("leaf", R::Required, P::Int32)));
}

}  // namespace
}  // namespace vantric::platform::parquet
