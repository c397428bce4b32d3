// PLY, ascii or binary little-endian, version 1.0. Only x, y, z of "vertex" and the index list of "face"
// are used; every other element and property is read past. Nothing is reserved from declared row counts,
// so a header that claims more rows than the body holds ends in a truncation error, not a large allocation.
#include <new>

#include "common/byte_order.h"
#include "common/text.h"
#include "common/utf8_text.h"
#include "formats/mesh/mesh_reader.h"

namespace vantric::formats::mesh {

using model::triangulation::Face;
using model::triangulation::TriangulationMesh;
using model::Vec3;

namespace {

enum class PlyScalarType : std::uint8_t { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

// Bytes one value takes in a binary body. The result is never zero, which the division in
// check_list_bytes depends on.
std::size_t size_of(PlyScalarType t) {
    switch (t) {
        case PlyScalarType::Int8:
        case PlyScalarType::UInt8: return 1;
        case PlyScalarType::Int16:
        case PlyScalarType::UInt16: return 2;
        case PlyScalarType::Int32:
        case PlyScalarType::UInt32:
        case PlyScalarType::Float32: return 4;
        case PlyScalarType::Float64: return 8;
    }
    return 1;
}

bool is_integer(PlyScalarType t) { return t != PlyScalarType::Float32 && t != PlyScalarType::Float64; }

struct PlyProperty {
    bool list = false;
    // Meaningful only when list is set; a scalar property carries UInt8 here as a filler.
    PlyScalarType count_type = PlyScalarType::UInt8;
    PlyScalarType type = PlyScalarType::Float32;  // the scalar's type, or a list's item type
    std::string name;
};

struct PlyElement {
    std::string name;
    // Kept in declaration order, which is also the order of the values in a row. Both body readers
    // walk this list to find where each value lies.
    std::vector<PlyProperty> properties;
    // The count as declared, anywhere in the 64-bit range. The header parser does not compare it
    // with the body; that is left to the body readers.
    std::uint64_t count = 0;
};

enum class PlyFormat { Ascii, BinaryLittleEndian };

// Both spellings of a type, such as uchar and uint8, map to the same enumerator. The comparison is
// case-sensitive.
Result<PlyScalarType> ply_scalar_type_from_name(std::string_view name, std::uint64_t line) {
    static constexpr std::pair<std::string_view, PlyScalarType> names[] = {
        {"char", PlyScalarType::Int8},     {"int8", PlyScalarType::Int8},     {"uchar", PlyScalarType::UInt8},
        {"uint8", PlyScalarType::UInt8},   {"short", PlyScalarType::Int16},   {"int16", PlyScalarType::Int16},
        {"ushort", PlyScalarType::UInt16}, {"uint16", PlyScalarType::UInt16}, {"int", PlyScalarType::Int32},
        {"int32", PlyScalarType::Int32},   {"uint", PlyScalarType::UInt32},   {"uint32", PlyScalarType::UInt32},
        {"float", PlyScalarType::Float32}, {"float32", PlyScalarType::Float32}, {"double", PlyScalarType::Float64},
        {"float64", PlyScalarType::Float64},
    };
    for (const auto& [text, type] : names)
        if (text == name) return type;
    return parse_fail(line, fmt::format("unsupported PLY scalar type {}", name));
}

// Goes on after a match so that a second element of the same name is an error. The returned
// pointer refers into elements and stays valid only while that vector is neither changed nor
// destroyed.
Result<const PlyElement*> find_ply_element(const std::vector<PlyElement>& elements, std::string_view name) {
    const PlyElement* found = nullptr;
    for (const PlyElement& e : elements) {
        if (e.name != name) continue;
        if (found) return parse_fail(std::nullopt, fmt::format("duplicate PLY {} element", name));
        found = &e;
    }
    if (!found) return parse_fail(std::nullopt, fmt::format("missing PLY {} element", name));
    return found;
}

// Returns the positions of x, y and z among the vertex properties, in that order whatever the
// order in the file. For the properties nx, z, y, x the result is {3, 2, 1}.
Result<std::array<std::size_t, 3>> find_ply_xyz_properties(const PlyElement& vertex) {
    std::array<std::optional<std::size_t>, 3> found;
    const std::string_view names[3] = {"x", "y", "z"};
    for (std::size_t i = 0; i < vertex.properties.size(); ++i) {
        const PlyProperty& p = vertex.properties[i];
        if (p.list) continue;
        // If a name is declared twice, the first one wins; the later property still takes up its
        // place in each row.
        for (int axis = 0; axis < 3; ++axis)
            if (!found[axis] && p.name == names[axis]) found[axis] = i;
    }
    if (!found[0] || !found[1] || !found[2])
        return parse_fail(std::nullopt, "PLY vertices require x, y, and z properties");
    return std::array<std::size_t, 3>{*found[0], *found[1], *found[2]};
}

bool is_face_index_list(const PlyProperty& p) {
    return p.list && (p.name == "vertex_indices" || p.name == "vertex_index");
}

struct PlyHeader {
    std::vector<PlyElement> elements;
    PlyFormat format = PlyFormat::Ascii;
    // A view into the content given to read_ply_header, which must outlive this header.
    std::string_view body;
};

// Works in two passes: a byte search finds where the header ends, then the header lines alone are
// parsed. The split matters because a binary body need not be valid UTF-8, so the check must not
// reach into it.
Result<PlyHeader> read_ply_header(std::string_view content) {
    // The header ends at the first line that is exactly "end_header" (a carriage return may follow).
    std::optional<std::size_t> header_end;
    for (std::size_t pos = 0; pos < content.size();) {
        std::size_t lf = content.find('\n', pos);
        // A last line without a line feed is not accepted as the end of the header, even if it
        // reads "end_header".
        if (lf == std::string_view::npos) break;
        std::string_view line = content.substr(pos, lf - pos);
        if (line == "end_header" || line == "end_header\r") {
            // The body starts right after the line feed. A binary body may begin with any byte
            // value, so nothing more may be skipped here.
            header_end = lf + 1;
            break;
        }
        pos = lf + 1;
    }
    if (!header_end) return parse_fail(std::nullopt, "missing PLY end_header");
    std::string_view header = content.substr(0, *header_end);
    if (!is_valid_utf8(header)) return parse_fail(std::nullopt, "PLY header is not valid UTF-8");

    PlyHeader result;
    result.body = content.substr(*header_end);
    std::optional<PlyFormat> format;
    std::optional<Error> error;
    bool first = true;
    // The callback returns false both at "end_header" and after a failure, so the error variable
    // is what tells the two apart once the walk is over.
    for_each_mesh_line(header, [&](std::string_view line, std::size_t index, std::size_t) {
        const std::uint64_t number = index + 1;
        if (first) {
            first = false;
            if (trim_unicode_whitespace(line) != "ply") {
                error = parse_error(1, "missing PLY signature");
                return false;
            }
        }
        std::vector<std::string_view> t = split_unicode_whitespace(line);
        auto fail_with = [&](Error e) {
            error = std::move(e);
            return false;
        };
        if (t.size() == 1 && t[0] == "end_header") return false;
        // Lines that match none of the shapes below, such as comments, fall through and are
        // ignored.
        if (t.size() == 3 && t[0] == "format") {
            if (t[1] == "binary_big_endian")
                return fail_with(unsupported_feature_error("big-endian binary PLY is not supported"));
            // Another version or an unknown encoding leaves format unset, which the check after
            // the walk turns into an error.
            if (t[2] == "1.0" && t[1] == "ascii") format = PlyFormat::Ascii;
            if (t[2] == "1.0" && t[1] == "binary_little_endian") format = PlyFormat::BinaryLittleEndian;
        } else if (t.size() == 3 && t[0] == "element") {
            auto count = parse_unsigned_u64(t[2]);
            if (!count) return fail_with(parse_error(number, "invalid PLY element count"));
            result.elements.push_back({std::string(t[1]), {}, *count});
        } else if (t.size() == 3 && t[0] == "property") {
            // A property belongs to the latest element line, so the back() call below needs at
            // least one element to exist.
            if (result.elements.empty())
                return fail_with(parse_error(number, "PLY property appears before an element"));
            auto type = ply_scalar_type_from_name(t[1], number);
            if (!type) return fail_with(std::move(type.error()));
            result.elements.back().properties.push_back({false, PlyScalarType::UInt8, *type, std::string(t[2])});
        } else if (t.size() == 5 && t[0] == "property" && t[1] == "list") {
            if (result.elements.empty())
                return fail_with(parse_error(number, "PLY property appears before an element"));
            auto count_type = ply_scalar_type_from_name(t[2], number);
            if (!count_type) return fail_with(std::move(count_type.error()));
            // The count is later read through list_integer, which converts a double to an integer.
            // Refusing floating-point types here means that no fraction or NaN can reach that
            // conversion.
            if (!is_integer(*count_type))
                return fail_with(parse_error(number, "PLY list count type must be an integer"));
            auto item_type = ply_scalar_type_from_name(t[3], number);
            if (!item_type) return fail_with(std::move(item_type.error()));
            result.elements.back().properties.push_back({true, *count_type, *item_type, std::string(t[4])});
        }
        return true;
    });
    if (error) return fail(std::move(*error));
    if (!format) return parse_fail(std::nullopt, "missing or unsupported PLY format");
    result.format = *format;
    // Both lookups are made only for their errors. Because they have passed, read_ply_mesh can
    // dereference its own lookup of the vertex element without a check.
    if (auto v = find_ply_element(result.elements, "vertex"); !v) return std::unexpected(std::move(v.error()));
    if (auto f = find_ply_element(result.elements, "face"); !f) return std::unexpected(std::move(f.error()));
    return result;
}

// The faces of the body: their corners in one pool, the corner count of each face, and for an ascii body
// the line of each face (a binary face's line is its row number). Four bytes per face besides the corners,
// so that a large file costs little more than its triangles.
struct RecordedFaces {
    // Corners of all faces back to back. Where a face starts is not stored: it is the sum of the
    // counts before it, so faces have to be consumed in order from the first.
    std::vector<std::uint32_t> pool;
    std::vector<std::uint32_t> counts;
    std::vector<std::uint64_t> lines;  // ascii bodies only

    // To be called once the corners of a row are in the pool, with the pool size from before the
    // row. If the pool grew from 12 to 16 entries, the recorded count is 4.
    void add(std::size_t row_start, std::optional<std::uint64_t> line) {
        counts.push_back(static_cast<std::uint32_t>(std::min<std::size_t>(pool.size() - row_start, UINT32_MAX)));
        if (line) lines.push_back(*line);
    }
    // An ascii body stores a line for each face, so an empty list means a binary body, where face
    // 0 is reported as 1.
    std::uint64_t line_of(std::size_t face) const { return lines.empty() ? face + 1 : lines[face]; }
};

// A forward cursor over the binary body. Both scalar and skip_list check the bounds before they
// move offset_, so it never passes the end of body_ and the subtraction in remaining cannot wrap.
class BinaryBody {
public:
    explicit BinaryBody(std::string_view body) : body_(body) {}

    // Each type is widened to double, which holds all 32-bit integers exactly, so list_integer can
    // convert back without loss.
    Result<double> scalar(PlyScalarType type) {
        std::size_t size = size_of(type);
        if (offset_ > SIZE_MAX - size) return parse_fail(std::nullopt, "binary PLY offset overflows");
        if (offset_ + size > body_.size()) return parse_fail(std::nullopt, "binary PLY data is truncated");
        const char* p = body_.data() + offset_;
        offset_ += size;
        switch (type) {
            case PlyScalarType::Int8: return static_cast<double>(static_cast<std::int8_t>(*p));
            case PlyScalarType::UInt8: return static_cast<double>(static_cast<std::uint8_t>(*p));
            case PlyScalarType::Int16: return static_cast<double>(load_le<std::int16_t>(p));
            case PlyScalarType::UInt16: return static_cast<double>(load_le<std::uint16_t>(p));
            case PlyScalarType::Int32: return static_cast<double>(load_le<std::int32_t>(p));
            case PlyScalarType::UInt32: return static_cast<double>(load_le<std::uint32_t>(p));
            case PlyScalarType::Float32: return static_cast<double>(load_le<float>(p));
            case PlyScalarType::Float64: return static_cast<double>(load_le<double>(p));
        }
        return 0.0;
    }

    // Meant for integer types only. A signed type can hold a negative count or index, which is
    // refused before the cast because converting a negative double such as -1.0 to an unsigned
    // integer is undefined.
    Result<std::uint64_t> list_integer(PlyScalarType type) {
        auto value = scalar(type);
        if (!value) return std::unexpected(std::move(value.error()));
        if (*value < 0.0) return parse_fail(std::nullopt, "invalid PLY list integer");
        return static_cast<std::uint64_t>(*value);
    }

    // Tests whether the items fit without reading them or moving the cursor. The division comes
    // first because the product could wrap: 2^61 items of 8 bytes would come out as 0 bytes and
    // pass.
    Result<void> check_list_bytes(std::uint64_t count, PlyScalarType item) const {
        std::uint64_t size = size_of(item);
        if (count > UINT64_MAX / size || offset_ > UINT64_MAX - count * size)
            return parse_fail(std::nullopt, "PLY list byte length overflows");
        if (offset_ + count * size > body_.size()) return parse_fail(std::nullopt, "binary PLY data is truncated");
        return {};
    }

    // Reads the count and jumps over the items in one step, so a long unused list costs no more
    // than a short one.
    Result<void> skip_list(const PlyProperty& p) {
        auto count = list_integer(p.count_type);
        if (!count) return std::unexpected(std::move(count.error()));
        if (auto ok = check_list_bytes(*count, p.type); !ok) return ok;
        offset_ += static_cast<std::size_t>(*count * size_of(p.type));
        return {};
    }

    std::size_t remaining() const { return body_.size() - offset_; }

private:
    std::string_view body_;
    std::size_t offset_ = 0;
};

// One counter runs through all elements of the body, so progress moves once from start to end and
// does not restart per element. The rows are read on a single thread, hence no atomic.
struct RowCounter {
    ProgressSpan span;
    std::uint64_t total;
    std::uint64_t rows = 0;
    void tick() {
        if (++rows % 4096 == 0) report_read_progress(span, rows, total);
    }
};

Result<void> read_binary_body(const PlyHeader& header, const std::array<std::size_t, 3>& xyz,
                                  std::vector<Vec3>& vertices, RecordedFaces& faces, RowCounter& counter) {
    BinaryBody body(header.body);
    for (const PlyElement& element : header.elements) {
        const bool is_vertex = element.name == "vertex";
        const bool is_face = element.name == "face";
        // A header may declare any count: the rows must fit in the bytes left before any is read or reserved.
        std::size_t smallest_row = 0;
        // A list may be empty, so only its count is sure to take bytes. A vertex of three floats
        // needs 12 bytes, a face with a single uchar-counted list at least 1.
        for (const PlyProperty& p : element.properties) smallest_row += size_of(p.list ? p.count_type : p.type);
        if (smallest_row == 0) {
            // Rows without properties occupy no bytes; a face needs its index list, any other such element is
            // passed over at once whatever its count.
            if (is_face && element.count > 0) return parse_fail(std::nullopt, "PLY face has no vertex_indices property");
            continue;
        }
        // Dividing avoids the overflow that count times row size could have. With 120 bytes left
        // and 12-byte rows the limit is 10, so a declared count of 11 fails here.
        if (element.count > body.remaining() / smallest_row)
            return parse_fail(std::nullopt, "binary PLY data is truncated");
        const auto possible_rows = static_cast<std::size_t>(element.count);
        // The check above bounds both reservations: the row count cannot exceed the number of
        // bytes left in the body.
        if (is_vertex) vertices.reserve(vertices.size() + possible_rows);
        if (is_face) faces.counts.reserve(faces.counts.size() + possible_rows);
        for (std::uint64_t row = 0; row < element.count; ++row) {
            counter.tick();
            double coords[3] = {0.0, 0.0, 0.0};
            const std::size_t row_start = faces.pool.size();
            bool has_corners = false;
            for (std::size_t i = 0; i < element.properties.size(); ++i) {
                const PlyProperty& p = element.properties[i];
                // A scalar has to be read even when its value is unused, since reading it is what
                // moves the cursor to the next property.
                if (!p.list) {
                    auto value = body.scalar(p.type);
                    if (!value) return std::unexpected(std::move(value.error()));
                    if (is_vertex)
                        for (int axis = 0; axis < 3; ++axis)
                            if (xyz[static_cast<std::size_t>(axis)] == i) coords[axis] = *value;
                    continue;
                }
                if (!(is_face && is_face_index_list(p))) {
                    if (auto skipped = body.skip_list(p); !skipped) return skipped;
                    continue;
                }
                auto count = body.list_integer(p.count_type);
                if (!count) return std::unexpected(std::move(count.error()));
                // This has to come before the pool grows, so that a count larger than the rest of
                // the body fails without asking for memory.
                if (auto ok = body.check_list_bytes(*count, p.type); !ok) return ok;
                if (!is_integer(p.type)) return parse_fail(std::nullopt, "PLY face indices must use an integer type");
                faces.pool.resize(row_start);  // a later list of the row replaces an earlier one
                try {
                    // Geometric growth: reserving the exact size row after row would copy the pool each time.
                    const std::size_t need = row_start + static_cast<std::size_t>(*count);
                    if (faces.pool.capacity() < need) faces.pool.reserve(std::max(need, faces.pool.capacity() * 2));
                } catch (const std::bad_alloc&) {
                    return parse_fail(std::nullopt, "PLY face list is too large to allocate");
                }
                for (std::uint64_t k = 0; k < *count; ++k) {
                    auto index = body.list_integer(p.type);
                    if (!index) return std::unexpected(std::move(index.error()));
                    if (*index > 0xFFFF'FFFFull) return fail(count_limit_error("face index"));
                    faces.pool.push_back(static_cast<std::uint32_t>(*index));
                }
                // Set for an empty list as well: it records that the row has an index list, not
                // that the list holds corners.
                has_corners = true;
            }
            if (is_vertex) {
                // Binary floats can encode NaN and infinity directly, so the values are tested
                // once the row is complete.
                if (!std::isfinite(coords[0]) || !std::isfinite(coords[1]) || !std::isfinite(coords[2]))
                    return parse_fail(std::nullopt, "PLY contains non-finite coordinates");
                vertices.push_back({coords[0], coords[1], coords[2]});
            } else if (is_face) {
                if (!has_corners) return parse_fail(std::nullopt, "PLY face has no vertex_indices property");
                faces.add(row_start, std::nullopt);
            }
        }
    }
    return {};
}

// Takes one body line per row, in the order in which the header declares the elements. A blank
// line is not skipped but counts as a row, and lines after the last declared row are not looked
// at.
Result<void> read_ascii_body(const PlyHeader& header, const std::array<std::size_t, 3>& xyz,
                                 std::vector<Vec3>& vertices, RecordedFaces& faces, RowCounter& counter) {
    if (!is_valid_utf8(header.body)) return parse_fail(std::nullopt, "invalid ASCII PLY data");
    std::string_view body = header.body;
    std::size_t pos = 0;
    std::uint64_t line_number = 0;
    for (const PlyElement& element : header.elements) {
        const bool is_vertex = element.name == "vertex";
        const bool is_face = element.name == "face";
        for (std::uint64_t row = 0; row < element.count; ++row) {
            counter.tick();
            // This is what stops a header that declares more rows than there are lines: nothing is
            // allocated from the count, and the loop ends as soon as the text runs out.
            if (pos >= body.size()) return parse_fail(std::nullopt, "PLY data is truncated");
            std::size_t lf = body.find('\n', pos);
            std::size_t stop = lf == std::string_view::npos ? body.size() : lf;
            std::string_view line = body.substr(pos, stop - pos);
            if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
            pos = lf == std::string_view::npos ? body.size() : lf + 1;
            // Numbering starts at 1 with the first line after the header.
            const std::uint64_t number = ++line_number;

            std::vector<std::string_view> tokens = split_unicode_whitespace(line);
            std::size_t cursor = 0;
            double coords[3] = {0.0, 0.0, 0.0};
            const std::size_t row_start = faces.pool.size();
            bool has_corners = false;
            for (std::size_t i = 0; i < element.properties.size(); ++i) {
                const PlyProperty& p = element.properties[i];
                // Scalars and lists are both handled as a run of n tokens from the cursor, a
                // scalar being a run of one. For the tokens 3 0 1 2, reading the list count leaves
                // the cursor at 1 and n at 3, so the run is tokens 1 to 3.
                std::uint64_t n = 1;
                if (p.list) {
                    std::optional<std::uint64_t> count =
                        cursor < tokens.size() ? parse_unsigned_u64(tokens[cursor]) : std::nullopt;
                    if (!count) return parse_fail(number, "invalid PLY list count");
                    ++cursor;
                    n = *count;
                }
                // Guards the sum on the next line: a count near 2^64 would wrap to a small number
                // and pass the length test.
                if (n > UINT64_MAX - cursor) return parse_fail(number, "PLY list count is too large");
                if (cursor + n > tokens.size()) return parse_fail(number, "PLY row is truncated");
                const std::size_t first = cursor;
                cursor += static_cast<std::size_t>(n);
                // Only vertex coordinates and face corners are parsed; the tokens of other
                // properties are stepped over without a look at their text.
                if (is_vertex && !p.list) {
                    for (int axis = 0; axis < 3; ++axis) {
                        if (xyz[static_cast<std::size_t>(axis)] != i) continue;
                        auto value = parse_decimal_f64(tokens[first]);
                        if (!value || !std::isfinite(*value)) return parse_fail(number, "invalid PLY vertex coordinate");
                        coords[axis] = *value;
                    }
                } else if (is_face && is_face_index_list(p)) {
                    // Drops the corners of an earlier index list in the same row, so the last list
                    // wins, as in the binary reader.
                    faces.pool.resize(row_start);
                    for (std::size_t k = first; k < cursor; ++k) {
                        auto index = parse_unsigned_u64(tokens[k]);
                        if (!index || *index > 0xFFFF'FFFFull) return parse_fail(number, "invalid PLY face index");
                        faces.pool.push_back(static_cast<std::uint32_t>(*index));
                    }
                    has_corners = true;
                }
            }
            if (is_vertex) {
                vertices.push_back({coords[0], coords[1], coords[2]});
            } else if (is_face) {
                if (!has_corners) return parse_fail(number, "PLY face has no vertex_indices property");
                faces.add(row_start, number);
            }
        }
    }
    return {};
}

}  // namespace

Result<TriangulationMesh> read_ply_mesh(std::string_view content, const ProgressSpan& progress) {
    auto header = read_ply_header(content);
    if (!header) return std::unexpected(std::move(header.error()));
    const PlyElement* vertex_element = *find_ply_element(header->elements, "vertex");
    auto xyz = find_ply_xyz_properties(*vertex_element);
    if (!xyz) return std::unexpected(std::move(xyz.error()));

    std::uint64_t total_rows = 0;
    for (const PlyElement& e : header->elements) total_rows += e.count;  // wraps harmlessly: progress only
    RowCounter counter{progress, total_rows};
    std::vector<Vec3> vertices;
    // Faces stay as plain corners until the whole body is read, because a header may declare them
    // before the vertices and triangulation needs the positions.
    RecordedFaces faces;
    auto body = header->format == PlyFormat::BinaryLittleEndian
                    ? read_binary_body(*header, *xyz, vertices, faces, counter)
                    : read_ascii_body(*header, *xyz, vertices, faces, counter);
    if (!body) return std::unexpected(std::move(body.error()));

    std::vector<Face> triangles;
    // Exact when each face is a triangle; polygons with more corners make the vector grow.
    triangles.reserve(faces.counts.size());
    std::size_t start = 0;
    for (std::size_t f = 0; f < faces.counts.size(); ++f) {
        const std::uint32_t n = faces.counts[f];
        const std::uint32_t* c = faces.pool.data() + start;
        // The corner count is tested first, so the three corners are read only when the face has
        // them. An index outside the vertices fails this test and goes to the general path, which
        // is given the face's line number.
        if (n == 3 && c[0] < vertices.size() && c[1] < vertices.size() && c[2] < vertices.size()) {
            triangles.push_back({c[0], c[1], c[2]});  // the common case, without the general checks
        } else if (auto ok = triangulate_mesh_face(std::span(c, n), vertices, triangles, faces.line_of(f)); !ok) {
            return std::unexpected(std::move(ok.error()));
        }
        // Has to happen for each face, whichever branch handled it, as the next face's start
        // follows only from the counts.
        start += n;
    }
    // Releases the corner pool before validation, so that it is not held in memory together with
    // the finished triangles any longer than needed.
    faces = {};
    return validate_mesh(std::move(vertices), std::move(triangles));
}

}  // namespace vantric::formats::mesh
