// Parquet schema vocabulary shared by the reader and the writer: physical and logical types, the schema tree
// and the flattened leaf columns with their definition and repetition levels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace vantric::platform::parquet {

enum class PhysicalType : std::int32_t {
    Boolean = 0, Int32 = 1, Int64 = 2, Int96 = 3, Float = 4, Double = 5, ByteArray = 6, FixedLenByteArray = 7,
};
enum class Repetition : std::int32_t { Required = 0, Optional = 1, Repeated = 2 };
enum class Compression : std::int32_t {
    Uncompressed = 0, Snappy = 1, Gzip = 2, Lzo = 3, Brotli = 4, Lz4 = 5, Zstd = 6, Lz4Raw = 7,
};
// The legacy annotation; `None` when absent. Numbers are the on-disk values.
enum class ConvertedType : std::int32_t {
    None = -1, Utf8 = 0, Map = 1, MapKeyValue = 2, List = 3, Enum = 4, Decimal = 5, Date = 6, TimeMillis = 7,
    TimeMicros = 8, TimestampMillis = 9, TimestampMicros = 10, Uint8 = 11, Uint16 = 12, Uint32 = 13, Uint64 = 14,
    Int8 = 15, Int16 = 16, Int32 = 17, Int64 = 18, Json = 19, Bson = 20, Interval = 21,
};
enum class TimeUnit : std::int32_t { Millis = 1, Micros = 2, Nanos = 3 };

struct LogicalType {
    // `None` also stands for annotations this reader does not know: such columns read as their physical type.
    enum class Kind {
        None, String, Map, List, Enum, Decimal, Date, Time, Timestamp, Integer, Unknown, Json, Bson, Uuid, Float16,
    };
    Kind kind = Kind::None;
    std::int32_t scale = 0, precision = 0;   // Decimal
    bool is_adjusted_to_utc = false;         // Time, Timestamp
    TimeUnit unit = TimeUnit::Millis;        // Time, Timestamp
    std::int32_t bit_width = 0;              // Integer: 8, 16, 32 or 64
    bool is_signed = true;                   // Integer

    static LogicalType none() { return {}; }
    static LogicalType string() { return {.kind = Kind::String}; }
    static LogicalType date() { return {.kind = Kind::Date}; }
    static LogicalType integer(std::int32_t bits, bool is_signed) {
        return {.kind = Kind::Integer, .bit_width = bits, .is_signed = is_signed};
    }
    static LogicalType timestamp(bool utc, TimeUnit unit) {
        return {.kind = Kind::Timestamp, .is_adjusted_to_utc = utc, .unit = unit};
    }
    bool operator==(const LogicalType&) const = default;
};

// The converted type that matches a logical type (written beside it for older readers), or None.
ConvertedType converted_type_for(const LogicalType& logical);

// One node of the schema tree: a group (with children) or a leaf column (with a physical type).
struct SchemaNode {
    std::string name;
    Repetition repetition = Repetition::Required;
    bool is_group = false;
    PhysicalType type = PhysicalType::Int32;   // leaves only
    std::int32_t type_length = 0;              // FixedLenByteArray only
    LogicalType logical;
    ConvertedType converted = ConvertedType::None;
    std::int32_t scale = 0, precision = 0;     // legacy decimal fields
    std::vector<SchemaNode> children;          // groups only

    // Leaf with the converted type derived from the logical type.
    static SchemaNode leaf(std::string name, Repetition repetition, PhysicalType type, LogicalType logical = {});
    static SchemaNode group(std::string name, Repetition repetition, std::vector<SchemaNode> children);
    bool operator==(const SchemaNode&) const = default;
};

// A leaf column as the pages store it.
struct ColumnDescriptor {
    std::vector<std::string> path;   // names from below the root down to the leaf
    PhysicalType type = PhysicalType::Int32;
    std::int32_t type_length = 0;
    LogicalType logical;
    ConvertedType converted = ConvertedType::None;
    Repetition repetition = Repetition::Required;  // of the leaf itself
    std::int16_t max_definition_level = 0;
    std::int16_t max_repetition_level = 0;

    std::string dotted_path() const;
};

// The leaves of a schema tree in storage order. The root's own repetition is ignored.
std::vector<ColumnDescriptor> flatten_schema(const SchemaNode& root);

// The byte width of one value of a fixed-width physical type (Boolean counts 1), or 0 for ByteArray.
std::int32_t value_width(PhysicalType type, std::int32_t type_length);

const char* physical_type_name(PhysicalType type);
const char* compression_name(Compression codec);

// A view of one byte-array value; it points into the reader's buffers (see ColumnReader).
struct ByteArrayView {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    std::string_view text() const { return {reinterpret_cast<const char*>(data), size}; }
};

}  // namespace vantric::platform::parquet
