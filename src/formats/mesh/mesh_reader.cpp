/*
 * Holds what the mesh readers share and the switch that sends a file's content to the reader of
 * its format. Number tokens are accepted only as a whole, and polygon faces are split into
 * triangles that keep the turn of the face. The final checks then hand vertices and triangles to
 * the mesh builder. Failures come back as errors with common wording, with a line number where one
 * is known.
 */
#include "formats/mesh/mesh_reader.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/core.h>

#include "common/number_text.h"
#include "common/text.h"
#include "platform/geometry/polygon_tessellation.h"

namespace vantric::formats::mesh {

namespace triangulation = model::triangulation;
using model::triangulation::Face;
using model::triangulation::TriangulationMesh;
using model::Vec3;

std::optional<MeshFormat> mesh_format_from_extension(std::string_view extension) {
    while (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    if (equals_ignoring_ascii_case(extension, "obj")) return MeshFormat::Obj;
    if (equals_ignoring_ascii_case(extension, "stl")) return MeshFormat::Stl;
    if (equals_ignoring_ascii_case(extension, "ply")) return MeshFormat::Ply;
    return std::nullopt;
}

Error unsupported_extension_error(std::string_view extension) {
    return Error::format("unsupported mesh extension: {}", extension);
}
Error unsupported_feature_error(std::string_view text) { return Error::format("unsupported mesh feature: {}", text); }
Error parse_error(std::optional<std::uint64_t> line, std::string_view text) {
    return line ? Error::format("line {}: {}", *line, text) : Error(std::string(text));
}
Error invalid_mesh_error(std::string_view text) { return Error::format("invalid mesh: {}", text); }
Error count_limit_error(std::string_view what) { return Error::format("{} count exceeds the format limit", what); }

std::optional<double> parse_decimal_f64(std::string_view token) { return parse_decimal_number(token); }

std::optional<float> parse_decimal_f32(std::string_view token) {
    // Rounded once, straight from the decimal text to single precision; the words and the underflow
    // rule are those of parse_decimal_number.
    auto wide = parse_decimal_number(token);
    // Infinities, NaN and zero need no second parse; the cast carries them over with their sign.
    if (!wide || !std::isfinite(*wide) || *wide == 0.0) return wide ? std::optional<float>(static_cast<float>(*wide)) : std::nullopt;
    std::string_view body = token;
    // from_chars takes no leading plus, so the sign is removed here and a minus is put back on
    // return.
    if (body.front() == '+' || body.front() == '-') body.remove_prefix(1);
    float value = 0.0f;
    auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (ptr != body.data() + body.size()) return std::nullopt;
    // from_chars leaves the value untouched when it is out of range, so the double tells which end
    // was passed: "1e39" becomes infinity and "1e-60" becomes zero.
    if (ec == std::errc::result_out_of_range)
        value = std::abs(*wide) > 1.0 ? std::numeric_limits<float>::infinity() : 0.0f;
    return token.front() == '-' ? -value : value;
}

std::optional<std::uint64_t> parse_unsigned_u64(std::string_view token) {
    // One plus is dropped, so "+7" gives 7 while "++7" fails. "-1", "12a" and
    // 18446744073709551616, one past the largest value, give nothing.
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (token.empty()) return std::nullopt;
    std::uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ec != std::errc{} || ptr != token.data() + token.size()) return std::nullopt;
    return value;
}

Result<void> triangulate_mesh_face(std::span<const std::uint32_t> corners, const std::vector<Vec3>& vertices,
                                       std::vector<Face>& triangles, std::uint64_t line) {
    const std::size_t n = corners.size();
    if (n < 3) return parse_fail(line, "face has fewer than three vertices");
    for (std::uint32_t c : corners)
        if (c >= vertices.size()) return parse_fail(line, "face index is out of range");
    // A triangle skips the checks below, so one with repeated or collinear corners is still added.
    if (n == 3) {
        triangles.push_back({corners[0], corners[1], corners[2]});
        return {};
    }
    // Dividing by the largest absolute coordinate brings the corners into -1 to 1; without it,
    // coordinates near 1e200 would overflow in the products below. fmax passes over a NaN, which
    // then surfaces in the normal and is refused there.
    double scale = 0.0;
    for (std::uint32_t c : corners) {
        const Vec3& v = vertices[c];
        scale = std::fmax(scale, std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z))));
    }
    if (scale == 0.0 || !std::isfinite(scale)) return parse_fail(line, "face is degenerate");
    std::vector<Vec3> p(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3& v = vertices[corners[i]];
        p[i] = {v.x / scale, v.y / scale, v.z / scale};
    }
    // Newell's method sums over the edges, including the one from last corner to first, so concave
    // and slightly bent faces work too. The unit square (0,0), (1,0), (1,1), (0,1) at z = 0 gives
    // nz = 2, twice its area.
    double nx = 0.0, ny = 0.0, nz = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3& a = p[i];
        const Vec3& b = p[(i + 1) % n];
        nx += (a.z + b.z) * (a.y - b.y);
        ny += (a.x + b.x) * (a.z - b.z);
        nz += (a.y + b.y) * (a.x - b.x);
    }
    if (!std::isfinite(nx) || !std::isfinite(ny) || !std::isfinite(nz) || (nx == 0.0 && ny == 0.0 && nz == 0.0))
        return parse_fail(line, "face is degenerate");
    // Dropping the axis with the largest normal component keeps the flattened face from being seen
    // edge-on.
    const double ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);
    int dominant = 0;  // later components win ties: z over y over x
    if (ay >= ax) dominant = 1;
    if (az >= (dominant == 1 ? ay : ax)) dominant = 2;
    std::vector<platform::geometry::Contour> ring(1, platform::geometry::Contour(n));
    for (std::size_t i = 0; i < n; ++i) {
        // Keeping (x, z) mirrors the face: one whose normal points along +y comes out clockwise.
        // The area sign taken below sees this, and swapping two corners restores the turn.
        switch (dominant) {
            case 0: ring[0][i] = {p[i].y, p[i].z}; break;
            case 1: ring[0][i] = {p[i].x, p[i].z}; break;
            default: ring[0][i] = {p[i].x, p[i].y}; break;
        }
    }
    std::vector<std::uint32_t> positions = platform::geometry::tessellate_contours(ring);
    // Checked before anything is appended, so a face that fails leaves the triangle list as it
    // was.
    if (positions.size() < 3 || positions.size() % 3 != 0) return parse_fail(line, "face could not be triangulated");
    // The triangles turn counter-clockwise in the plane; a face drawn the other way round keeps its turn.
    const bool clockwise = platform::geometry::twice_signed_area(ring[0]) < 0;
    for (std::size_t i = 0; i < positions.size(); i += 3) {
        // Positions count along the ring, not the mesh: with corners {7, 9, 4, 2}, position 2
        // means vertex 4.
        const std::uint32_t a = corners[positions[i]], b = corners[positions[i + 1]], c = corners[positions[i + 2]];
        triangles.push_back(clockwise ? Face{a, c, b} : Face{a, b, c});
    }
    return {};
}

Result<TriangulationMesh> validate_mesh(std::vector<Vec3> vertices, std::vector<Face> triangles) {
    if (vertices.empty()) return fail(invalid_mesh_error("mesh has no vertices"));
    if (triangles.empty()) return fail(invalid_mesh_error("mesh has no faces"));
    // Every vertex must be finite, including those that no triangle uses.
    for (const Vec3& v : vertices)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            return fail(invalid_mesh_error("mesh contains non-finite coordinates"));
    auto built = triangulation::build_triangulation_mesh(std::move(vertices), std::move(triangles));
    if (!built) return fail(Error(built.error().message()));
    return std::move(*built);
}

Result<TriangulationMesh> read_mesh_file(MeshFormat format, std::string_view content, const ProgressSpan& progress) {
    switch (format) {
        case MeshFormat::Obj: return read_obj_mesh(content, progress);
        case MeshFormat::Stl: return read_stl_mesh(content, progress);
        case MeshFormat::Ply: return read_ply_mesh(content, progress);
    }
    // Reached only by a value outside the three enumerators.
    return fail(unsupported_feature_error("unknown mesh format"));
}

}  // namespace vantric::formats::mesh
