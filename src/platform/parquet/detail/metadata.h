// The Parquet footer and page header structures (only the fields this layer uses; others are skipped on read),
// with their Thrift compact decoding and encoding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "platform/parquet/schema_types.h"

namespace vantric::platform::parquet::detail {

// These values are the on-disk numbers, so they must not be renumbered. The page header structs
// hold encodings as raw integers, which lets an unknown number from a file be reported by the
// reader instead of being cast blindly.
enum class Encoding : std::int32_t {
    Plain = 0, PlainDictionary = 2, Rle = 3, BitPacked = 4, DeltaBinaryPacked = 5, DeltaLengthByteArray = 6,
    DeltaByteArray = 7, RleDictionary = 8, ByteStreamSplit = 9,
};
enum class PageType : std::int32_t { DataPage = 0, IndexPage = 1, DictionaryPage = 2, DataPageV2 = 3 };

struct Statistics {
    // The bounds are raw encoded bytes, not typed values. Readers of these fields prefer max_value
    // and min_value and fall back to this pair.
    std::optional<std::string> max, min;  // deprecated forms
    std::optional<std::int64_t> null_count, distinct_count;
    std::optional<std::string> max_value, min_value;
    std::optional<bool> is_max_value_exact, is_min_value_exact;
};

struct SchemaElement {
    // All three come straight from the file and are range-checked when the schema tree is built.
    // An element without a type is treated as a group there.
    std::optional<std::int32_t> type, type_length, repetition_type;
    std::string name;
    std::optional<std::int32_t> num_children, converted_type, scale, precision, field_id;
    std::optional<LogicalType> logical_type;
};

struct KeyValue {
    std::string key;
    std::optional<std::string> value;
};

struct ColumnMetaData {
    std::int32_t type = 0;
    std::vector<std::int32_t> encodings;
    std::vector<std::string> path_in_schema;
    std::int32_t codec = 0;
    std::int64_t num_values = 0;
    std::int64_t total_uncompressed_size = 0;
    std::int64_t total_compressed_size = 0;
    std::vector<KeyValue> key_value_metadata;
    std::int64_t data_page_offset = 0;
    // When present, above zero and below data_page_offset, this is where the chunk's bytes begin;
    // otherwise they begin at data_page_offset.
    std::optional<std::int64_t> dictionary_page_offset;
    std::optional<Statistics> statistics;
};

struct ColumnChunk {
    std::optional<std::string> file_path;
    std::int64_t file_offset = 0;
    // Optional in the footer, but opening a file fails if it is absent, so later code dereferences
    // it unchecked.
    std::optional<ColumnMetaData> meta_data;
    bool is_encrypted = false;
};

struct RowGroup {
    std::vector<ColumnChunk> columns;
    std::int64_t total_byte_size = 0;
    std::int64_t num_rows = 0;
    std::optional<std::int64_t> file_offset, total_compressed_size;
    std::optional<std::int16_t> ordinal;
};

struct FileMetaData {
    std::int32_t version = 1;
    std::vector<SchemaElement> schema;
    std::int64_t num_rows = 0;
    std::vector<RowGroup> row_groups;
    std::vector<KeyValue> key_value_metadata;
    std::optional<std::string> created_by;
    std::size_t column_order_count = 0;  // written as TYPE_ORDER for every leaf
    bool is_encrypted = false;
};

struct DataPageHeader {
    std::int32_t num_values = 0;
    std::int32_t encoding = 0;
    // The default 3 is Encoding::Rle, for this field and the next.
    std::int32_t definition_level_encoding = 3;
    std::int32_t repetition_level_encoding = 3;
};

struct DictionaryPageHeader {
    std::int32_t num_values = 0;
    std::int32_t encoding = 0;
};

struct DataPageHeaderV2 {
    std::int32_t num_values = 0, num_nulls = 0, num_rows = 0;
    std::int32_t encoding = 0;
    // Both lengths count bytes stored uncompressed ahead of the values, repetition levels first.
    std::int32_t definition_levels_byte_length = 0, repetition_levels_byte_length = 0;
    // Stays true when the writer leaves the field out. False means the value section is stored raw
    // even if the chunk has a codec.
    bool is_compressed = true;
};

struct PageHeader {
    std::int32_t type = 0;
    std::int32_t uncompressed_page_size = 0;
    std::int32_t compressed_page_size = 0;
    std::optional<std::int32_t> crc;
    // The member that matches `type` should be set; the reader rejects a data or dictionary page
    // whose own header is absent.
    std::optional<DataPageHeader> data_page;
    std::optional<DictionaryPageHeader> dictionary_page;
    std::optional<DataPageHeaderV2> data_page_v2;
};

[[nodiscard]] Result<FileMetaData> decode_file_metadata(std::span<const std::uint8_t> bytes);
// Decodes a page header at the start of `bytes`; `header_size` receives its encoded length.
[[nodiscard]] Result<PageHeader> decode_page_header(std::span<const std::uint8_t> bytes, std::size_t& header_size);

void encode_file_metadata(const FileMetaData& metadata, std::vector<std::uint8_t>& out);
void encode_page_header(const PageHeader& header, std::vector<std::uint8_t>& out);

}  // namespace vantric::platform::parquet::detail
