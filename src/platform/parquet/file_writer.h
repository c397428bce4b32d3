// Parquet file writer onto a byte sink.
//
// Writes flat or nested (optional groups, no repeated fields) schemas with PLAIN values, RLE/bit-packed
// definition levels, data pages v1 (or v2 on request), one codec for every page (GZIP by default; SNAPPY,
// ZSTD and UNCOMPRESSED too), row groups of `row_group_rows` rows (1,048,576 by default), chunk statistics
// (null count, min and max) and TYPE_ORDER column orders. Both the logical type and the matching converted
// type are written for annotated columns.
//
// Data arrives in batches through the typed column writers; each column may be fed in any batch sizes and the
// columns need not be fed in step. A row group is written out as soon as every column has delivered its rows,
// so memory holds at most about one row group of encoded pages per column, never the whole array.
//
//     FileWriter file = *FileWriter::open(sink, schema, {});
//     file.column(0).write_double(xs);              // and so on per column, batch after batch
//     file.close();                                 // writes the remaining row group and the footer
//
// One thread at a time. After an error the writer refuses further calls; the output is incomplete.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "platform/parquet/file_reader.h"
#include "platform/parquet/schema_types.h"

namespace vantric::platform::parquet {

// Where the file's bytes go, in order.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    [[nodiscard]] virtual Status write(std::span<const std::uint8_t> bytes) = 0;
};

// A sink that collects the file in memory.
class MemorySink final : public OutputSink {
public:
    Status write(std::span<const std::uint8_t> bytes) override;
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

struct WriterOptions {
    Compression compression = Compression::Gzip;
    int compression_level = 6;                  // GZIP 0..12, ZSTD levels
    std::int64_t row_group_rows = 1'048'576;
    std::size_t page_bytes = 1u << 20;          // target of encoded value bytes per page
    bool data_page_v2 = false;
    bool statistics = true;
    std::optional<std::string> created_by;      // "<application> version <x.y.z>"
    std::vector<KeyValue> key_value_metadata;
    // Told of the rows of each row group once it is written out to the sink, in order.
    std::function<void(std::int64_t rows)> row_group_written;
};

class FileWriter;

// Appends entries to one leaf column. For a column whose maximum definition level is above zero, `def` holds
// one level per entry and `values` one value per entry whose level is the maximum (nulls carry no value);
// otherwise `def` is empty and there is one value per entry. Unsigned columns take their bit patterns in the
// signed type of their physical width.
class ColumnWriter {
public:
    const ColumnDescriptor& descriptor() const;
    [[nodiscard]] Status write_bool(std::span<const std::uint8_t> values, std::span<const std::int16_t> def = {});
    [[nodiscard]] Status write_int32(std::span<const std::int32_t> values, std::span<const std::int16_t> def = {});
    [[nodiscard]] Status write_int64(std::span<const std::int64_t> values, std::span<const std::int16_t> def = {});
    [[nodiscard]] Status write_float(std::span<const float> values, std::span<const std::int16_t> def = {});
    [[nodiscard]] Status write_double(std::span<const double> values, std::span<const std::int16_t> def = {});
    [[nodiscard]] Status write_bytes(std::span<const std::string_view> values, std::span<const std::int16_t> def = {});
    // Int96 and FixedLenByteArray: `count` values of the column's width, back to back.
    [[nodiscard]] Status write_fixed(std::span<const std::uint8_t> raw, std::size_t count, std::span<const std::int16_t> def = {});

    ColumnWriter(const ColumnWriter&) = delete;
    ColumnWriter& operator=(const ColumnWriter&) = delete;
    ~ColumnWriter();

    struct State;  // opaque

private:
    friend class FileWriter;
    explicit ColumnWriter(std::unique_ptr<State> state);
    Status append(PhysicalType type, const std::uint8_t* values, std::size_t value_count, std::span<const std::int16_t> def,
                  const std::string_view* texts);
    std::unique_ptr<State> state_;
};

class FileWriter {
public:
    // Checks the schema and writes the leading marker. The sink is borrowed and must outlive the writer.
    [[nodiscard]] static Result<FileWriter> open(OutputSink& sink, SchemaNode schema, WriterOptions options = {});
    FileWriter(FileWriter&&) noexcept;
    FileWriter& operator=(FileWriter&&) noexcept;
    ~FileWriter();

    std::span<const ColumnDescriptor> columns() const;
    ColumnWriter& column(std::size_t index);
    // Rows written out so far in complete row groups.
    std::int64_t rows_written() const;
    // Writes the last row group and the footer. All columns must have received the same number of rows.
    [[nodiscard]] Status close();

private:
    struct State;
    explicit FileWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vantric::platform::parquet
