// The stroke builders: lines, polylines, round joins, discs and markers appended as `StrokeVertex` quads and
// fans to caller-owned lists, for the stroke shader to widen on screen. Every static stroke chunk, hatch,
// document stream and editor overlay is made of these.
//
// Positions are world points minus the batch's scene origin, subtracted in f64 and only then narrowed to f32.
// Widths are in interface points: the half width drawn is max(width × scale, 1) / 2 physical pixels, so no line
// is ever thinner than one pixel. Along-offsets and disc radii are in physical pixels and not scaled here.
//
// Degenerate input (a zero-length segment, fewer than two polyline vertices, a zero or non-finite bulge drawn
// straight) appends nothing or the straight form and reports nothing. A push that would take the vertex list
// past the u32 range of its indices appends nothing. Pure; any thread, one batch per thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/design_object.h"
#include "model/vector_math.h"
#include "rendering/gpu_records.h"

namespace vantric::rendering::scene {

using rendering::StrokeVertex;
using rendering::Vec4;

// Where pushes go: the lists belong to the caller (a chunk, a stream), the batch only borrows them.
struct StrokeBatch {
    std::vector<StrokeVertex>& vertices;
    std::vector<std::uint32_t>& indices;  // triangle list, absolute indices into `vertices`
    model::Vec3 origin;                   // scene origin
    float scale = 1.0f;                   // physical pixels per interface point
    std::vector<model::Vec3> arc_points;  // scratch of the arc tessellation, reused between pushes
};

// Turns above about 11.5° (cosine below 0.98) get a round join; smaller ones are not visible at stroke widths.
inline constexpr double join_cosine = 0.98;
inline constexpr double tiny = 0x1p-52;

// The near-black of markers and the core radius of a vertex marker.
inline constexpr Vec4 marker_color{0.007f, 0.007f, 0.007f, 1.0f};
inline constexpr float vertex_marker_radius = 5.5f;
inline constexpr float vertex_marker_core_radius = 4.0f;
inline constexpr Vec4 vertex_marker_core_color{1.0f, 1.0f, 1.0f, 1.0f};

// A screen-widened line from a to b (four vertices, six indices); nothing when |b − a|² ≤ 2^-52.
void push_world_line_segment(StrokeBatch& batch, const model::Vec3& a, const model::Vec3& b, const Vec4& color,
                             float width);

// A rectangle 2h wide and 2 × `along_px` long centred on p, aligned with the screen direction of `direction`.
void push_offset_stroke_quad(StrokeBatch& batch, const model::Vec3& p, const model::Vec3& direction,
                             const Vec4& color, float along_px, float width);

// A 16-sided disc of that radius in physical pixels (17 vertices, 48 indices).
void push_screen_disc(StrokeBatch& batch, const model::Vec3& centre, const Vec4& color, float radius_px);

// The marker of an editable vertex: a near-black disc of 5.5 × scale with a white core of 4 × scale.
void push_vertex_marker(StrokeBatch& batch, const model::Vec3& point);

// A round cap over a joint: 16 triangles (18 vertices) when the half width exceeds 2 px, else 8 (10 vertices).
void push_stroke_round_join(StrokeBatch& batch, const model::Vec3& vertex, const Vec4& color, float width);

// One polyline segment: straight, or its bulge arc in pieces with a round join between pieces that turn by
// more than about 11.5°.
void emit_segment_strokes(StrokeBatch& batch, const model::PolyVertex& from, const model::PolyVertex& to,
                          const Vec4& color, double bulge, float width);

// Every segment (the closing one too when closed), then a round join at each turning joint: every vertex of
// a closed polyline, the inner ones of an open one.
void push_polyline_strokes(StrokeBatch& batch, std::span<const model::PolyVertex> vertices, bool closed,
                           const Vec4& color, float width);

// Segments [first_segment, end_segment) of the polyline and the joins at their start vertices, in the same
// order as `push_polyline_strokes` draws them. Consecutive ranges together draw exactly what the whole
// polyline draws, which lets a very long polyline be split across buffers. Segment i runs from vertex i to
// vertex i + 1 (to vertex 0 for the closing segment); ranges past the segment count are cut to it.
void push_polyline_strokes_range(StrokeBatch& batch, std::span<const model::PolyVertex> vertices, bool closed,
                                 const Vec4& color, float width, std::uint64_t first_segment,
                                 std::uint64_t end_segment);

// Segments of a polyline of n vertices: n − 1, plus the closing one when closed and n ≥ 2.
std::uint64_t polyline_segment_count(std::size_t vertex_count, bool closed);

// Whether a polyline turns at a joint by more than the join angle; e and l are the incoming and outgoing vectors.
bool turns_at_joint(const model::Vec3& e, const model::Vec3& l);

// Whether the joint at vertex i gets a round join: a joint vertex (every vertex when closed, the inner ones
// when open) next to an arc, or where the polyline turns by more than about 11.5°.
bool polyline_joint_is_rounded(std::span<const model::PolyVertex> vertices, bool closed, std::size_t i);

// The most a run of straight segments can append: 4 vertices and 6 indices a segment, 18 and 48 a joint.
struct StrokeReservation {
    std::uint64_t vertices = 0;
    std::uint64_t indices = 0;
    friend bool operator==(const StrokeReservation&, const StrokeReservation&) = default;
};
StrokeReservation straight_polyline_reservation(std::size_t vertex_count, bool closed);
StrokeReservation straight_polyline_range_reservation(std::size_t vertex_count, bool closed,
                                                      std::uint64_t first_segment, std::uint64_t end_segment);
// The most `push_polyline_strokes` appends for the polyline (arcs included) at that width and scale: the
// exact count unless pieces are too short to draw. Lets a large drawing's lists be sized once.
StrokeReservation polyline_stroke_reservation(std::span<const model::PolyVertex> vertices, bool closed, float width,
                                              float scale);

}  // namespace vantric::rendering::scene
