// Confronting every face of a pit or stockpile solid with the topology: the retained pieces of its vertical
// faces (those without plan area) are kept as triangles, the other faces are only tested, and the edges of
// retained pieces that lie on the topology are collected as cut segments.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "triangulation_editing/merge/include_types.h"

namespace vantric::triangulation_editing::merge {

// A point of a vertical face in its base coordinates: parameter t along the base edge, elevation z.
struct BasePoint {
    double t = 0.0;
    double z = 0.0;
};

// The part of a closed (t, z) polygon with t >= w (keep_greater) or t <= w, both within 1e-10.
std::vector<BasePoint> clip_polygon_at_parameter(const std::vector<BasePoint>& polygon, bool keep_greater, double w);

// When the faces appended since the counts (vertex count, face count) were taken add up to the face's own
// 3-D area within a relative 1e-7, replaces them by the face itself as one triangle.
void keep_whole_face_if_covered(const Triangle& face, std::size_t vertex_count, std::size_t face_count,
                                std::vector<Vec3>& vertices, std::vector<Face>& faces);

// The faces [begin, end) of the solid: cap faces (mask byte not 0) yield nothing; faces of plan area above
// 1e-10 are tested against the topology (`query` must not emit faces); vertical faces are swept along their
// base edge under the topology and keep their retained pieces. An index past the vertices is an invariant
// failure.
ShapeClipChunk clip_shape_faces(std::span<const SolidFace> faces, std::size_t begin, std::size_t end,
                                std::span<const Vec3> vertices, std::span<const std::uint8_t> closure_cap_mask,
                                const SurfaceClipQuery& query);

// The corners of solid face f, checked against the vertex list.
Triangle solid_face_corners(std::span<const SolidFace> faces, std::size_t f, std::span<const Vec3> vertices);

// Whether face f is left out as a closure cap (its mask byte is not 0; faces past the mask are not masked).
inline bool is_masked(std::span<const std::uint8_t> mask, std::size_t f) { return f < mask.size() && mask[f] != 0; }

}  // namespace vantric::triangulation_editing::merge
