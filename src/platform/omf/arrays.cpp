/*
 * Builds the Parquet schema trees for OMF array types, tests a file's schema against them and
 * renders a schema as text. The public builders assemble their trees from a few small leaf
 * helpers, and `accepted_schemas` gathers the variants of one array type in a fixed order.
 * `match_schema` compares a file's root with that list child by child and returns the position of
 * the match, so the order of the list is part of the contract with callers. Nothing is kept
 * between calls: the trees are built anew each time.
 */
#include "platform/omf/arrays.h"

#include <fmt/format.h>

namespace vantric::platform::omf {
namespace {

using parquet::LogicalType;
using parquet::PhysicalType;
using parquet::Repetition;
using parquet::SchemaNode;

// Matching skips the root's name, so "schema" matters for what is written, not for which files are
// accepted.
SchemaNode root(std::vector<SchemaNode> children) { return SchemaNode::group("schema", Repetition::Required, std::move(children)); }
// A required column has a value in every row; nulls are possible just in what is built with `opt`
// or an optional group.
SchemaNode req(std::string name, PhysicalType type, LogicalType logical = {}) {
    return SchemaNode::leaf(std::move(name), Repetition::Required, type, logical);
}
// Used where a single item of the array may be null, as for an index, a text or a boolean.
SchemaNode opt(std::string name, PhysicalType type, LogicalType logical = {}) {
    return SchemaNode::leaf(std::move(name), Repetition::Optional, type, logical);
}
PhysicalType physical(FloatType t) { return t == FloatType::F32 ? PhysicalType::Float : PhysicalType::Double; }
// Parquet has no unsigned physical type, so the values travel as Int32 and the annotation tells a
// reader to take the 32 bits as unsigned.
SchemaNode u32(std::string name) { return req(std::move(name), PhysicalType::Int32, LogicalType::integer(32, false)); }
// Int32 is the narrowest integer Parquet stores; the 8-bit unsigned annotation carries the real
// range, 0 to 255.
SchemaNode u8(std::string name) { return req(std::move(name), PhysicalType::Int32, LogicalType::integer(8, false)); }

// The caller chooses the repetition because the same number types serve boundaries, where a value
// is required, and number arrays, where it may be null. Dates are Int32 days and date-times Int64
// microseconds adjusted to UTC, the units that `NumberType` promises.
SchemaNode number_leaf(std::string name, NumberType type, Repetition repetition) {
    switch (type) {
        case NumberType::F32: return SchemaNode::leaf(std::move(name), repetition, PhysicalType::Float);
        case NumberType::F64: return SchemaNode::leaf(std::move(name), repetition, PhysicalType::Double);
        case NumberType::I64: return SchemaNode::leaf(std::move(name), repetition, PhysicalType::Int64);
        case NumberType::Date: return SchemaNode::leaf(std::move(name), repetition, PhysicalType::Int32, LogicalType::date());
        case NumberType::DateTime:
            return SchemaNode::leaf(std::move(name), repetition, PhysicalType::Int64,
                                    LogicalType::timestamp(true, parquet::TimeUnit::Micros));
    }
    // Reached just for a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new number type lacks a case.
    return {};
}

// Compares two subtrees recursively and in order: the same columns in another order do not match,
// and names must agree to the letter. The child counts are compared first, which keeps the index
// into `b.children` in range.
bool same_node(const SchemaNode& a, const SchemaNode& b) {
    if (a.name != b.name || a.repetition != b.repetition || a.is_group != b.is_group || a.children.size() != b.children.size())
        return false;
    // Physical and logical type are compared for leaves alone, as a group holds no values of its
    // own.
    if (!a.is_group && (a.type != b.type || !(a.logical == b.logical))) return false;
    for (std::size_t i = 0; i < a.children.size(); ++i)
        if (!same_node(a.children[i], b.children[i])) return false;
    return true;
}

// Appends the node to `out`, one line per leaf and an opening and closing line per group, indented
// by two spaces per level. Recursion passes `depth + 1`, so depth 0 identifies the root, which is
// labelled "message" in place of its repetition.
void describe(const SchemaNode& node, int depth, std::string& out) {
    const char* repetition = node.repetition == Repetition::Required ? "required" : node.repetition == Repetition::Optional ? "optional" : "repeated";
    out += std::string(static_cast<std::size_t>(depth) * 2, ' ');
    if (node.is_group) {
        out += fmt::format("{} group {} {{\n", depth == 0 ? "message" : repetition, node.name);
        for (const SchemaNode& child : node.children) describe(child, depth + 1, out);
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + "}\n";
        return;
    }
    std::string annotation;
    using K = LogicalType::Kind;
    switch (node.logical.kind) {
        case K::String: annotation = " (STRING)"; break;
        case K::Date: annotation = " (DATE)"; break;
        // An unsigned 32-bit column comes out as " (INTEGER(32,false))"; the leading space
        // separates it from the column name, and a leaf without annotation adds nothing.
        case K::Integer: annotation = fmt::format(" (INTEGER({},{}))", node.logical.bit_width, node.logical.is_signed); break;
        case K::Timestamp:
            annotation = fmt::format(" (TIMESTAMP({},{}))", node.logical.unit == parquet::TimeUnit::Millis ? "MILLIS"
                                                            : node.logical.unit == parquet::TimeUnit::Micros ? "MICROS" : "NANOS",
                                     node.logical.is_adjusted_to_utc);
            break;
        case K::None: break;
        default: annotation = " (annotated)"; break;
    }
    out += fmt::format("{} {} {}{};\n", repetition, parquet::physical_type_name(node.type), node.name, annotation);
}

}  // namespace

// The table is indexed by the enumerator's value, so its order must stay that of `ArrayType`:
// `Number` has the value 11 and finds the twelfth text. Inserting an enumerator without its text
// here would shift the names after it.
const char* array_type_name(ArrayType type) {
    static const char* names[] = {"Image", "Scalar", "Vertex", "Segment", "Triangle", "Name", "Gradient", "Texcoord", "Boundary",
                                  "RegularSubblock", "FreeformSubblock", "Number", "Index", "Vector", "Text", "Boolean", "Color"};
    return names[static_cast<int>(type)];
}

SchemaNode scalar_schema(FloatType t) { return root({req("scalar", physical(t))}); }
SchemaNode vertex_schema(FloatType t) { return root({req("x", physical(t)), req("y", physical(t)), req("z", physical(t))}); }
SchemaNode segment_schema() { return root({u32("a"), u32("b")}); }
SchemaNode triangle_schema() { return root({u32("a"), u32("b"), u32("c")}); }
SchemaNode name_schema() { return root({req("name", PhysicalType::ByteArray, LogicalType::string())}); }
SchemaNode gradient_schema() { return root({u8("r"), u8("g"), u8("b"), u8("a")}); }
SchemaNode texcoord_schema(FloatType t) { return root({req("u", physical(t)), req("v", physical(t))}); }
// Both columns are required, unlike in `number_schema`, so a boundary cannot be null.
SchemaNode boundary_schema(NumberType t) {
    return root({number_leaf("value", t, Repetition::Required), req("inclusive", PhysicalType::Boolean)});
}
SchemaNode regular_subblock_schema() {
    return root({u32("parent_u"), u32("parent_v"), u32("parent_w"), u32("corner_min_u"), u32("corner_min_v"), u32("corner_min_w"),
                 u32("corner_max_u"), u32("corner_max_v"), u32("corner_max_w")});
}
// Parent indices stay unsigned integers as in the regular form; the corners alone follow the float
// type.
SchemaNode freeform_subblock_schema(FloatType t) {
    const PhysicalType p = physical(t);
    return root({u32("parent_u"), u32("parent_v"), u32("parent_w"), req("corner_min_u", p), req("corner_min_v", p),
                 req("corner_min_w", p), req("corner_max_u", p), req("corner_max_v", p), req("corner_max_w", p)});
}
SchemaNode number_schema(NumberType t) { return root({number_leaf("number", t, Repetition::Optional)}); }
SchemaNode index_schema() {
    return root({opt("index", PhysicalType::Int32, LogicalType::integer(32, false))});
}
// A dimension count other than 3 gives the two-axis form. The group is optional while its axes are
// required, so a vector is null as a whole and never in one component.
SchemaNode vector_schema(FloatType t, int dimensions) {
    std::vector<SchemaNode> axes = {req("x", physical(t)), req("y", physical(t))};
    if (dimensions == 3) axes.push_back(req("z", physical(t)));
    return root({SchemaNode::group("vector", Repetition::Optional, std::move(axes))});
}
SchemaNode text_schema() { return root({opt("text", PhysicalType::ByteArray, LogicalType::string())}); }
SchemaNode boolean_schema() { return root({opt("bool", PhysicalType::Boolean)}); }
// Same four channels as `gradient_schema`, but wrapped in an optional group so that one item may
// have no color. The extra level makes the two schemas distinct to `match_schema`.
SchemaNode color_schema() {
    return root({SchemaNode::group("color", Repetition::Optional, {u8("r"), u8("g"), u8("b"), u8("a")})});
}

// The position in the returned list is what `match_schema` reports, so reordering or inserting
// entries changes the meaning of its result. Number and boundary arrays follow the order of
// `numbers`: index 2 is I64 and index 4 is DateTime.
std::vector<SchemaNode> accepted_schemas(ArrayType type) {
    const NumberType numbers[] = {NumberType::F32, NumberType::F64, NumberType::I64, NumberType::Date, NumberType::DateTime};
    std::vector<SchemaNode> out;
    switch (type) {
        // Images have no Parquet schema, so the list stays empty and `match_schema` finds nothing
        // for them.
        case ArrayType::Image: break;
        case ArrayType::Scalar: out = {scalar_schema(FloatType::F32), scalar_schema(FloatType::F64)}; break;
        case ArrayType::Vertex: out = {vertex_schema(FloatType::F32), vertex_schema(FloatType::F64)}; break;
        case ArrayType::Segment: out = {segment_schema()}; break;
        case ArrayType::Triangle: out = {triangle_schema()}; break;
        case ArrayType::Name: out = {name_schema()}; break;
        case ArrayType::Gradient: out = {gradient_schema()}; break;
        case ArrayType::Texcoord: out = {texcoord_schema(FloatType::F32), texcoord_schema(FloatType::F64)}; break;
        case ArrayType::Boundary: for (NumberType t : numbers) out.push_back(boundary_schema(t)); break;
        case ArrayType::RegularSubblock: out = {regular_subblock_schema()}; break;
        case ArrayType::FreeformSubblock: out = {freeform_subblock_schema(FloatType::F32), freeform_subblock_schema(FloatType::F64)}; break;
        case ArrayType::Number: for (NumberType t : numbers) out.push_back(number_schema(t)); break;
        case ArrayType::Index: out = {index_schema()}; break;
        case ArrayType::Vector:
            // The two-axis forms come first: index 1 is F64 with two axes, index 2 is F32 with
            // three.
            out = {vector_schema(FloatType::F32, 2), vector_schema(FloatType::F64, 2), vector_schema(FloatType::F32, 3),
                   vector_schema(FloatType::F64, 3)};
            break;
        case ArrayType::Text: out = {text_schema()}; break;
        case ArrayType::Boolean: out = {boolean_schema()}; break;
        case ArrayType::Color: out = {color_schema()}; break;
    }
    return out;
}

// Returns the first accepted schema whose columns equal the file's. The two roots are never
// compared themselves, which makes the root name irrelevant: a file with F64 columns x, y, z under
// a root of another name still gives index 1 for `Vertex`.
std::optional<std::size_t> match_schema(ArrayType type, const SchemaNode& file_root) {
    const auto accepted = accepted_schemas(type);
    for (std::size_t i = 0; i < accepted.size(); ++i) {
        const SchemaNode& a = accepted[i];
        // Equal counts are needed before the loop below may index both child lists with `c`.
        if (a.children.size() != file_root.children.size()) continue;
        bool same = true;
        for (std::size_t c = 0; c < a.children.size() && same; ++c) same = same_node(a.children[c], file_root.children[c]);
        if (same) return i;
    }
    return std::nullopt;
}

std::string describe_schema(const SchemaNode& root_node) {
    std::string out;
    describe(root_node, 0, out);
    // `describe` ends each line with a newline; the last one is dropped so that the text fits into
    // a message.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace vantric::platform::omf
