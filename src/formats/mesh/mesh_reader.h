// Triangle meshes in and out of Wavefront OBJ, STL (binary and ASCII) and PLY (ascii and binary
// little-endian): the format chosen by extension, the error type shared by the readers and the export, the
// one entry point that turns a whole file's content into a TriangulationMesh, and what the readers share
// (splitting polygon faces, the final checks).
//
// Pure functions over bytes the caller owns; they run on job workers. No vertex welding except in STL, and
// no normals, texture coordinates or colours are kept.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

struct MeshReadError {
    enum class Kind { Io, UnsupportedExtension, UnsupportedFeature, Parse, InvalidMesh, CountExceedsLimit, Mesh };
    Kind kind = Kind::Parse;
    std::optional<std::uint64_t> line;  // Parse only
    std::string message;                // the payload: a message, an extension, or the name of what is counted

    static MeshReadError io(std::string text) { return {Kind::Io, std::nullopt, std::move(text)}; }
    static MeshReadError unsupported_extension(std::string ext) {
        return {Kind::UnsupportedExtension, std::nullopt, std::move(ext)};
    }
    static MeshReadError unsupported_feature(std::string text) {
        return {Kind::UnsupportedFeature, std::nullopt, std::move(text)};
    }
    static MeshReadError parse(std::optional<std::uint64_t> line, std::string text) {
        return {Kind::Parse, line, std::move(text)};
    }
    static MeshReadError invalid_mesh(std::string text) { return {Kind::InvalidMesh, std::nullopt, std::move(text)}; }
    static MeshReadError count_exceeds_limit(std::string what) {
        return {Kind::CountExceedsLimit, std::nullopt, std::move(what)};
    }

    // "unsupported mesh extension: {}", "unsupported mesh feature: {}", "line {}: {}", "invalid mesh: {}",
    // "{} count exceeds the format limit", or the message itself.
    std::string text() const;
    friend bool operator==(const MeshReadError&, const MeshReadError&) = default;
};

template <typename T>
using MeshResult = std::expected<T, MeshReadError>;

inline std::unexpected<MeshReadError> mesh_fail(MeshReadError e) { return std::unexpected(std::move(e)); }
inline std::unexpected<MeshReadError> parse_fail(std::optional<std::uint64_t> line, std::string text) {
    return std::unexpected(MeshReadError::parse(line, std::move(text)));
}

// Reads the whole content of a mesh file. Progress goes to `progress` about once per 4096 lines, records
// or rows.
MeshResult<TriangulationMesh> read_mesh_file(MeshFormat format, std::string_view content, const ProgressSpan& progress);

// Appends the triangles of one face: a triangle as it is, a polygon split by ear clipping in the plane of
// its dominant Newell-normal axis. Corner indices are checked against `vertices` before anything is added.
MeshResult<void> triangulate_mesh_face(std::span<const std::uint32_t> corners, const std::vector<Vec3>& vertices,
                                       std::vector<Face>& triangles, std::uint64_t line);

// The final checks every reader ends with: vertices and faces present, finite coordinates, then the mesh.
MeshResult<TriangulationMesh> validate_mesh(std::vector<Vec3> vertices, std::vector<Face> triangles);

// Reader entry points (dispatched to by read_mesh_file).
MeshResult<TriangulationMesh> read_obj_mesh(std::string_view content, const ProgressSpan& progress);
MeshResult<TriangulationMesh> read_stl_mesh(std::string_view content, const ProgressSpan& progress);
MeshResult<TriangulationMesh> read_ply_mesh(std::string_view content, const ProgressSpan& progress);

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
