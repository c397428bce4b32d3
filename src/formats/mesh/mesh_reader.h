// Triangle meshes in and out of Wavefront OBJ, STL (binary and ASCII) and PLY (ascii and binary
// little-endian): the format chosen by extension, the error texts shared by the readers and the export, the
// one entry point that turns a whole file's content into a TriangulationMesh, and what the readers share
// (splitting polygon faces, the final checks).
//
// Pure functions over bytes the caller owns; they run on job workers. No vertex welding except in STL, and
// no normals, texture coordinates or colours are kept.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/job_progress.h"
#include "model/triangulation/triangulation_mesh.h"

namespace vantric::formats::mesh {

namespace triangulation = model::triangulation;
using model::triangulation::Face;
using model::triangulation::TriangulationMesh;
using model::Vec3;

using triangulation::Face;
using triangulation::TriangulationMesh;

enum class MeshFormat : std::uint8_t { Obj = 0, Stl = 1, Ply = 2 };

// "obj", "stl" or "ply" in any ASCII case, after any leading dots; nothing otherwise.
std::optional<MeshFormat> mesh_format_from_extension(std::string_view extension);

// The texts of the readers' and the export's errors.
Error unsupported_extension_error(std::string_view extension);                // "unsupported mesh extension: {}"
Error unsupported_feature_error(std::string_view text);                       // "unsupported mesh feature: {}"
Error parse_error(std::optional<std::uint64_t> line, std::string_view text);  // "line {}: {}", or the text alone
Error invalid_mesh_error(std::string_view text);                              // "invalid mesh: {}"
Error count_limit_error(std::string_view what);                               // "{} count exceeds the format limit"

inline std::unexpected<Error> parse_fail(std::optional<std::uint64_t> line, std::string_view text) {
    return fail(parse_error(line, text));
}

// Reads the whole content of a mesh file. Progress goes to `progress` about once per 4096 lines, records
// or rows.
Result<TriangulationMesh> read_mesh_file(MeshFormat format, std::string_view content, const ProgressSpan& progress);

// Appends the triangles of one face: a triangle as it is, a polygon split by ear clipping in the plane of
// its dominant Newell-normal axis. Corner indices are checked against `vertices` before anything is added.
Result<void> triangulate_mesh_face(std::span<const std::uint32_t> corners, const std::vector<Vec3>& vertices,
                                       std::vector<Face>& triangles, std::uint64_t line);

// The final checks every reader ends with: vertices and faces present, finite coordinates, then the mesh.
Result<TriangulationMesh> validate_mesh(std::vector<Vec3> vertices, std::vector<Face> triangles);

// Reader entry points (dispatched to by read_mesh_file).
Result<TriangulationMesh> read_obj_mesh(std::string_view content, const ProgressSpan& progress);
Result<TriangulationMesh> read_stl_mesh(std::string_view content, const ProgressSpan& progress);
Result<TriangulationMesh> read_ply_mesh(std::string_view content, const ProgressSpan& progress);

// Lines split at line feeds, a carriage return before the feed dropped; a final feed starts no empty line.
// Calls `visit(line, index, bytes_up_to_and_including)` for every line; stops when it returns false.
template <typename Visit>
void for_each_mesh_line(std::string_view text, Visit&& visit) {
    std::size_t pos = 0, index = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        std::size_t stop = end == std::string_view::npos ? text.size() : end;
        std::string_view line = text.substr(pos, stop - pos);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!visit(line, index, next)) return;
        pos = next;
        ++index;
    }
}

// Decimal floating-point text (optional sign, digits with an optional point and fraction, an optional
// exponent; inf and nan words too) as a whole token; nothing when the token is not such a number.
std::optional<double> parse_decimal_f64(std::string_view token);
std::optional<float> parse_decimal_f32(std::string_view token);
// An optional '+' then decimal digits whose value fits the type.
std::optional<std::uint64_t> parse_unsigned_u64(std::string_view token);

}  // namespace vantric::formats::mesh
