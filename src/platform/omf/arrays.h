// The Parquet schemas of OMF 2 arrays and the value types the reader and writer exchange for them.
//
// Every array type accepts a fixed set of schemas (column names, order, physical and logical types). Files are
// matched leniently on the root name and on annotations that only the legacy converted type carries; the
// writer always writes the exact form (root "schema", logical and converted types).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/parquet/schema_types.h"

namespace vantric::platform::omf {

enum class ArrayType {
    Image, Scalar, Vertex, Segment, Triangle, Name, Gradient, Texcoord, Boundary, RegularSubblock, FreeformSubblock,
    Number, Index, Vector, Text, Boolean, Color,
};
const char* array_type_name(ArrayType type);

enum class FloatType { F32, F64 };
// Number and boundary values: dates are days, date-times microseconds since 1970-01-01 UTC.
enum class NumberType { F32, F64, I64, Date, DateTime };

parquet::SchemaNode scalar_schema(FloatType type);
parquet::SchemaNode vertex_schema(FloatType type);
parquet::SchemaNode segment_schema();
parquet::SchemaNode triangle_schema();
parquet::SchemaNode name_schema();
parquet::SchemaNode gradient_schema();
parquet::SchemaNode texcoord_schema(FloatType type);
parquet::SchemaNode boundary_schema(NumberType type);
parquet::SchemaNode regular_subblock_schema();
parquet::SchemaNode freeform_subblock_schema(FloatType type);
parquet::SchemaNode number_schema(NumberType type);
parquet::SchemaNode index_schema();
parquet::SchemaNode vector_schema(FloatType type, int dimensions);
parquet::SchemaNode text_schema();
parquet::SchemaNode boolean_schema();
parquet::SchemaNode color_schema();

// The schemas an array type accepts, in a fixed order (empty for images).
std::vector<parquet::SchemaNode> accepted_schemas(ArrayType type);
// Index into `accepted_schemas(type)` of the schema `root` matches, or nothing.
std::optional<std::size_t> match_schema(ArrayType type, const parquet::SchemaNode& root);
// A readable rendering of a schema for messages.
std::string describe_schema(const parquet::SchemaNode& root);

struct Boundary {
    double value = 0;            // F32, F64
    std::int64_t int_value = 0;  // I64, Date, DateTime
    bool inclusive = false;
    bool operator==(const Boundary&) const = default;
};

struct RegularSubblock {
    std::array<std::uint32_t, 3> parent{};
    std::array<std::uint32_t, 3> corner_min{}, corner_max{};
    bool operator==(const RegularSubblock&) const = default;
};

struct FreeformSubblock {
    std::array<std::uint32_t, 3> parent{};
    std::array<double, 3> corner_min{}, corner_max{};
    bool operator==(const FreeformSubblock&) const = default;
};

}  // namespace vantric::platform::omf
