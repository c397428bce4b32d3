/*
 * Cuts each face twice in sequence, first by the lower plane and then, piece by piece, by the
 * upper one, using the same single-plane clip for both. The clip sorts a triangle by how many
 * corners are inside and builds the result from edge crossings. Pieces gather in one mesh part,
 * which is finished only if it holds faces.
 */
#include "triangulation_editing/cuts/z_slice.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

namespace vantric::triangulation_editing::cuts {

namespace {

// Where the edge from s towards e meets the plane; s itself when the edge is level within 1e-12.
Vec3 plane_crossing(const Vec3& s, const Vec3& e, double z) {
    // Callers pass ends on opposite sides of the plane, so on a nearly level edge s is already
    // within 1e-12 of z, and the division by a tiny difference is avoided.
    if (std::abs(e.z - s.z) < 1e-12) return s;
    // For heights 10 and 20 and a plane at 12, t is 0.2. The height is then set to z itself, not
    // interpolated, so rounding cannot move the point off the plane.
    const double t = (z - s.z) / (e.z - s.z);
    return {s.x + t * (e.x - s.x), s.y + t * (e.y - s.y), z};
}

}  // namespace

ZClipPieces clip_triangle_by_z_plane(const Triangle& triangle, bool keep_above, double z) {
    bool inside[3];
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        const double h = triangle[i].z;
        inside[i] = keep_above ? h >= z : h <= z;  // false for NaN
        count += inside[i];
    }
    ZClipPieces out;
    if (count == 0) return out;
    if (count == 3) {
        out.triangles[0] = triangle;
        out.count = 1;
        return out;
    }
    if (count == 1) {
        // The inside corner comes first, then the crossings towards its next and previous corners,
        // which preserves the winding.
        const int i = inside[0] ? 0 : (inside[1] ? 1 : 2);
        const Vec3& in = triangle[i];
        const Vec3& next = triangle[(i + 1) % 3];
        const Vec3& previous = triangle[(i + 2) % 3];
        out.triangles[0] = {in, plane_crossing(in, next, z), plane_crossing(in, previous, z)};
        out.count = 1;
        return out;
    }
    // Two corners inside leave the quad n1, n2, x2, x1, split along n1–x2. With the outside corner
    // at 0, n1 at 20, n2 at 40 and the plane at 10, x1 lies halfway and x2 a quarter of the way
    // along its edge.
    const int o = !inside[0] ? 0 : (!inside[1] ? 1 : 2);
    const Vec3& outside = triangle[o];
    const Vec3& n1 = triangle[(o + 1) % 3];
    const Vec3& n2 = triangle[(o + 2) % 3];
    const Vec3 x1 = plane_crossing(outside, n1, z);
    const Vec3 x2 = plane_crossing(outside, n2, z);
    out.triangles[0] = {n1, n2, x2};
    out.triangles[1] = {n1, x2, x1};
    out.count = 2;
    return out;
}

CutJobResult slice_triangulation_by_z_range(const SliceInput& input, const std::atomic<bool>& cancel,
                                            const ProgressSink& progress) {
    const TriangulationMesh& mesh = *input.mesh;
    const auto& faces = mesh.faces();
    const float face_count = static_cast<float>(faces.size());

    MeshPart out;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        if ((i & 0xFFFF) == 0) {
            if (cancel.load(std::memory_order_relaxed)) return fail("{}", cancelled_message);
            report_progress(progress, 0.8f * std::min(1.0f, static_cast<float>(i) / face_count));
        }
        const ZClipPieces low = clip_triangle_by_z_plane(face_corners(mesh, faces[i]), true, input.z_min);
        // Each clip gives at most two triangles, so one face yields at most four.
        for (std::uint8_t a = 0; a < low.count; ++a) {
            const ZClipPieces high = clip_triangle_by_z_plane(low.triangles[a], false, input.z_max);
            for (std::uint8_t b = 0; b < high.count; ++b) append_triangle(high.triangles[b], out.vertices, out.faces);
        }
    }
    // A mesh without faces also ends here, without the cancel flag having been read.
    if (out.faces.empty()) return fail("No triangulation geometry lies within the specified Z range");
    return finish_cut(input.name, std::move(out),
                      fmt::format("Cut triangulation '{}' by Z band [{:.3f}, {:.3f}]", input.source_name, input.z_min,
                                  input.z_max));
}

}  // namespace vantric::triangulation_editing::cuts
