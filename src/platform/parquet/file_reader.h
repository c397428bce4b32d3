// Parquet file reader over bytes held in memory.
//
// Reads files of other writers: data pages v1 and v2, dictionary pages, the PLAIN, RLE/bit-packed hybrid,
// RLE_DICTIONARY/PLAIN_DICTIONARY, DELTA_BINARY_PACKED, DELTA_LENGTH_BYTE_ARRAY, DELTA_BYTE_ARRAY and
// BYTE_STREAM_SPLIT encodings; UNCOMPRESSED, GZIP, SNAPPY and ZSTD pages; any number of row groups and pages;
// optional and nested columns (levels are handed out as stored). Not supported: encrypted files, column data in
// other files, the LZO, BROTLI and LZ4 codecs (a clear error when a page needs them).
//
// Column data is read in batches of the caller's size straight into the caller's buffers, so a column never
// has to be held twice; the only buffers of the reader are one decompressed page and the chunk's dictionary
// (PLAIN pages that a batch takes whole are decompressed into the caller's buffer itself). A whole column of
// fixed-width values can also be read at once, its pages decoded in parallel, one row per value.
//
//     auto file = FileReader::open(bytes);                  // bytes must outlive the reader
//     auto column = file->column(row_group, leaf);
//     while (auto n = column->read_values(1024, def, nullptr, values)) if (n->levels == 0) break;
//     file->read_column(leaf, rows, present);               // or every row of the leaf at once
//
// Every count, offset and length read from the file is checked against the bytes present; damaged files give
// errors, never out-of-bounds reads or unbounded allocation. A FileReader may be shared by threads; each
// ColumnReader belongs to one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "platform/parquet/schema_types.h"

namespace vantric::platform::parquet {

namespace detail {
struct FileMetaData;
}

struct KeyValue {
    std::string key;
    std::optional<std::string> value;
};

// Statistics of one column chunk as stored; min and max are PLAIN bytes (no length prefix).
struct ColumnStatistics {
    std::optional<std::int64_t> null_count;
    std::optional<std::string> min, max;  // min_value/max_value, else the deprecated fields
};

struct ColumnChunkInfo {
    Compression codec = Compression::Uncompressed;
    std::int64_t num_values = 0;         // level entries, nulls included
    std::int64_t compressed_size = 0;    // bytes on disk, page headers included
    std::optional<ColumnStatistics> statistics;
};

struct ReadCount {
    std::size_t levels = 0;  // level entries read (rows for flat columns)
    std::size_t values = 0;  // non-null values written to the value buffer
};

class ColumnReader {
public:
    ColumnReader(ColumnReader&&) noexcept;
    ColumnReader& operator=(ColumnReader&&) noexcept;
    ~ColumnReader();

    const ColumnDescriptor& descriptor() const;
    // Level entries not yet read.
    std::int64_t remaining() const;

    // Reads up to `max_levels` entries. Definition and repetition levels go to `def` and `rep` when their
    // maximum is above zero (either may be null to drop them); the non-null values go to `values`, which must
    // hold `max_levels` values of the column's type:
    //   Boolean: std::uint8_t (0 or 1) · Int32: std::int32_t · Int64: std::int64_t · Float: float · Double: double
    //   Int96 and FixedLenByteArray: `value_width` raw bytes each · ByteArray: ByteArrayView.
    // ByteArrayViews stay valid until the next call. At the end of the chunk the result is {0, 0}.
    [[nodiscard]] Result<ReadCount> read_values(std::size_t max_levels, std::int16_t* def, std::int16_t* rep, void* values);

private:
    friend class FileReader;
    struct State;
    explicit ColumnReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

class FileReader {
public:
    // Parses the footer. The bytes are not copied and must outlive the reader and its column readers.
    [[nodiscard]] static Result<FileReader> open(std::span<const std::uint8_t> bytes);
    FileReader(FileReader&&) noexcept;
    FileReader& operator=(FileReader&&) noexcept;
    ~FileReader();

    const SchemaNode& schema() const;                   // the root group
    std::span<const ColumnDescriptor> columns() const;  // leaves in storage order
    // Index of the leaf with that dotted path ("vector.x"), or nothing.
    std::optional<std::size_t> find_column(std::string_view dotted_path) const;
    std::int64_t num_rows() const;
    std::size_t num_row_groups() const;
    std::int64_t row_group_num_rows(std::size_t row_group) const;
    const std::optional<std::string>& created_by() const;
    std::span<const KeyValue> key_value_metadata() const;
    ColumnChunkInfo column_chunk_info(std::size_t row_group, std::size_t column) const;

    [[nodiscard]] Result<ColumnReader> column(std::size_t row_group, std::size_t column) const;

    // Every row of a leaf that is not repeated and holds fixed-width values, straight into the caller's
    // storage, the pages of all row groups decoded at once on the data-parallel pool. `values` holds
    // num_rows() values of the column's type (as for read_values; byte arrays are refused); a null row gets
    // the value that `null_value` points to, or zero bytes. `present`, when given, holds num_rows() bytes: 1
    // for a row with a value, 0 for a null. On failure the error is the one that reading the row groups in
    // order meets first, and the storage holds some of the rows.
    [[nodiscard]] Status read_column(std::size_t column, void* values, std::uint8_t* present = nullptr,
                                     const void* null_value = nullptr) const;

private:
    struct State;
    explicit FileReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vantric::platform::parquet
