/*
 * Turns a schema tree into the flat list of leaf columns that pages are stored by, and maps schema
 * enums to legacy annotations, byte widths and display names. Trees are built bottom-up with the
 * two node factories, the leaf one deriving its legacy annotation from the logical type.
 * Flattening then walks the tree depth first, carrying the path and both level counts down to each
 * leaf. The functions keep no shared state, so a column list is a snapshot: changing the tree
 * afterwards does not update it.
 */
#include "platform/parquet/schema_types.h"

namespace vantric::platform::parquet {

ConvertedType converted_type_for(const LogicalType& logical) {
    using K = LogicalType::Kind;
    switch (logical.kind) {
        case K::String: return ConvertedType::Utf8;
        case K::Map: return ConvertedType::Map;
        case K::List: return ConvertedType::List;
        case K::Enum: return ConvertedType::Enum;
        case K::Decimal: return ConvertedType::Decimal;
        case K::Date: return ConvertedType::Date;
        case K::Json: return ConvertedType::Json;
        case K::Bson: return ConvertedType::Bson;
        case K::Time:
            if (logical.unit == TimeUnit::Millis) return ConvertedType::TimeMillis;
            if (logical.unit == TimeUnit::Micros) return ConvertedType::TimeMicros;
            // Nanoseconds have no legacy counterpart, so the column carries only its logical type.
            return ConvertedType::None;
        case K::Timestamp:
            if (logical.unit == TimeUnit::Millis) return ConvertedType::TimestampMillis;
            if (logical.unit == TimeUnit::Micros) return ConvertedType::TimestampMicros;
            return ConvertedType::None;
        case K::Integer: {
            // Relies on the enum numbering the four widths consecutively, unsigned from 11 and
            // signed from 15. Signed 32 bits gives 15 + 2 = 17, Int32; unsigned 16 bits gives 11 +
            // 1 = 12, Uint16. A width other than 8, 16 or 32 takes the 64-bit entry.
            const int index = logical.bit_width == 8 ? 0 : logical.bit_width == 16 ? 1 : logical.bit_width == 32 ? 2 : 3;
            return static_cast<ConvertedType>((logical.is_signed ? 15 : 11) + index);
        }
        default: return ConvertedType::None;
    }
}

SchemaNode SchemaNode::leaf(std::string name, Repetition repetition, PhysicalType type, LogicalType logical) {
    SchemaNode node;
    node.name = std::move(name);
    node.repetition = repetition;
    node.type = type;
    node.logical = logical;
    node.converted = converted_type_for(logical);
    return node;
}

SchemaNode SchemaNode::group(std::string name, Repetition repetition, std::vector<SchemaNode> children) {
    SchemaNode node;
    node.name = std::move(name);
    node.repetition = repetition;
    node.is_group = true;
    node.children = std::move(children);
    return node;
}

std::string ColumnDescriptor::dotted_path() const {
    std::string text;
    for (const std::string& part : path) {
        if (!text.empty()) text += '.';
        text += part;
    }
    return text;
}

namespace {
// `path` is one shared buffer, pushed on entry and popped on exit, while `def` and `rep` are
// copies, so increments never leak to siblings. An optional leaf b inside an optional group a
// yields path a, b and maximum definition level 2. A group without children yields no column.
void flatten(const SchemaNode& node, std::vector<std::string>& path, std::int16_t def, std::int16_t rep,
             std::vector<ColumnDescriptor>& out) {
    path.push_back(node.name);
    // Repeated nodes count here too, because an empty list needs a definition level of its own.
    if (node.repetition != Repetition::Required) ++def;
    if (node.repetition == Repetition::Repeated) ++rep;
    if (node.is_group) {
        for (const SchemaNode& child : node.children) flatten(child, path, def, rep, out);
    } else {
        ColumnDescriptor column;
        // Copied, not moved: the walk still needs the buffer for the following siblings.
        column.path = path;
        column.type = node.type;
        column.type_length = node.type_length;
        column.logical = node.logical;
        column.converted = node.converted;
        column.repetition = node.repetition;
        column.max_definition_level = def;
        column.max_repetition_level = rep;
        out.push_back(std::move(column));
    }
    path.pop_back();
}
}  // namespace

std::vector<ColumnDescriptor> flatten_schema(const SchemaNode& root) {
    std::vector<ColumnDescriptor> out;
    std::vector<std::string> path;
    // Starting at the children keeps the root's name out of the paths and its repetition out of
    // the levels.
    for (const SchemaNode& child : root.children) flatten(child, path, 0, 0, out);
    return out;
}

std::int32_t value_width(PhysicalType type, std::int32_t type_length) {
    switch (type) {
        case PhysicalType::Boolean: return 1;
        case PhysicalType::Int32: case PhysicalType::Float: return 4;
        case PhysicalType::Int64: case PhysicalType::Double: return 8;
        case PhysicalType::Int96: return 12;
        case PhysicalType::FixedLenByteArray: return type_length;
        case PhysicalType::ByteArray: return 0;
    }
    // Reached only by a number cast to the enum that matches no enumerator.
    return 0;
}

const char* physical_type_name(PhysicalType type) {
    switch (type) {
        case PhysicalType::Boolean: return "BOOLEAN";
        case PhysicalType::Int32: return "INT32";
        case PhysicalType::Int64: return "INT64";
        case PhysicalType::Int96: return "INT96";
        case PhysicalType::Float: return "FLOAT";
        case PhysicalType::Double: return "DOUBLE";
        case PhysicalType::ByteArray: return "BYTE_ARRAY";
        case PhysicalType::FixedLenByteArray: return "FIXED_LEN_BYTE_ARRAY";
    }
    return "?";
}

const char* compression_name(Compression codec) {
    switch (codec) {
        case Compression::Uncompressed: return "UNCOMPRESSED";
        case Compression::Snappy: return "SNAPPY";
        case Compression::Gzip: return "GZIP";
        case Compression::Lzo: return "LZO";
        case Compression::Brotli: return "BROTLI";
        case Compression::Lz4: return "LZ4";
        case Compression::Zstd: return "ZSTD";
        case Compression::Lz4Raw: return "LZ4_RAW";
    }
    return "unknown";
}

}  // namespace vantric::platform::parquet
