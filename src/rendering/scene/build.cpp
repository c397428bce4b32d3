/*
 * Turns world segments, joints and discs into stroke vertices and triangle indices appended to a
 * batch. The primitive pushes ask room_for for their base index before appending, so a refused
 * push leaves both lists as they were. A polyline is walked twice: once for its segments, with
 * arcs cut into pieces in the batch's scratch list, and once for the round joins over its corners.
 * The reservation functions count the same output without producing it, so a change to what a push
 * appends has to be repeated there.
 */
#include "rendering/scene/build.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "model/polyline_geometry.h"

namespace vantric::rendering::scene {

namespace {

using rendering::Vec2;
using rendering::Vec3;

// Unit directions at k × 22.5° for k = 0..16, the last repeating the first; the 45° fan uses every second one.
const std::array<Vec2, 17> join_directions = [] {
    std::array<Vec2, 17> table{};
    for (int k = 0; k <= 16; ++k) {
        // The k % 16 makes entry 16 bit for bit equal to entry 0; the sine of a computed full turn
        // would land slightly off zero and leave the fan not quite closed.
        const double angle = static_cast<double>(k % 16) * (2.0 * 3.14159265358979323846 / 16.0);
        table[static_cast<std::size_t>(k)] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
    }
    return table;
}();

constexpr std::uint64_t index_range = std::uint64_t{1} << 32;

// A float near 500 000 moves in steps of 1/32, so narrowing before the subtraction would make
// distant geometry jump between those steps.
Vec3 relative(const StrokeBatch& batch, const model::Vec3& p) {
    return {static_cast<float>(p.x - batch.origin.x), static_cast<float>(p.y - batch.origin.y),
            static_cast<float>(p.z - batch.origin.z)};
}

// Width 0.3 at scale 2 gives 0.6, raised to 1, so 0.5 is returned; width 3 at scale 2 returns 3.
float half_width(float scale, float width) { return std::max(width * scale, 1.0f) * 0.5f; }
float half_width(const StrokeBatch& batch, float width) { return half_width(batch.scale, width); }

// The rim vertices of a round join: a finer fan for strokes wider than 4 px.
std::uint32_t join_rim(float half_width_px) { return half_width_px > 2.0f ? 17 : 9; }

// The base index of `count` new vertices, or none when they would not all be addressable by a u32 index.
bool room_for(const StrokeBatch& batch, std::size_t count, std::uint32_t& base) {
    // Counted in 64 bits so that the sum cannot wrap at 2^32. Exactly 2^32 vertices still pass, as
    // the last index is then 2^32 − 1.
    const std::uint64_t size = batch.vertices.size();
    if (size + count > index_range) return false;
    base = static_cast<std::uint32_t>(size);
    return true;
}

// Expects vertices k and k + 1 at one end and k + 2 and k + 3 at the other, with k and k + 2 on
// the same side; the two triangles share the diagonal from k to k + 3.
void push_quad_indices(StrokeBatch& batch, std::uint32_t k) {
    batch.indices.insert(batch.indices.end(), {k + 1, k, k + 3, k, k + 2, k + 3});
}

double squared_length(const model::Vec3& v) { return model::dot(v, v); }

bool is_arc(double bulge) { return std::abs(bulge) > tiny; }

// Whether an arc of that bulge cut into `pieces` turns between pieces by more than the join angle.
bool arc_pieces_joined(double bulge, std::size_t pieces) {
    // A bulge is the tangent of a quarter of the arc's sweep, so bulge 1 is a half circle. In 16
    // pieces it turns 11.25° a piece (cosine 0.9808, no joins), in 8 pieces 22.5° (0.924, joins).
    // The cosine ignores the sign, so both arc directions behave alike.
    return std::cos(4.0 * std::atan(bulge) / static_cast<double>(pieces)) < join_cosine;
}

}  // namespace

void push_world_line_segment(StrokeBatch& batch, const model::Vec3& a, const model::Vec3& b, const Vec4& color,
                             float width) {
    if (squared_length(b - a) <= tiny) return;
    std::uint32_t k = 0;
    if (!room_for(batch, 4, k)) return;
    const float h = half_width(batch, width);
    const Vec3 pa = relative(batch, a), pb = relative(batch, b);
    // The vertices at b name a as their other point, which reverses the direction seen from there.
    // The signs of h are therefore swapped at b; with equal signs the sides of the quad would
    // cross.
    batch.vertices.push_back({pa, color, pb, {-h, 0.0f}, 0.0f});
    batch.vertices.push_back({pa, color, pb, {h, 0.0f}, 0.0f});
    batch.vertices.push_back({pb, color, pa, {h, 0.0f}, 0.0f});
    batch.vertices.push_back({pb, color, pa, {-h, 0.0f}, 0.0f});
    push_quad_indices(batch, k);
}

void push_offset_stroke_quad(StrokeBatch& batch, const model::Vec3& p, const model::Vec3& direction,
                             const Vec4& color, float along_px, float width) {
    std::uint32_t k = 0;
    if (!room_for(batch, 4, k)) return;
    const float h = half_width(batch, width), s = along_px;
    const Vec3 position = relative(batch, p), other = relative(batch, p + direction);
    for (Vec2 offset : {Vec2{-h, -s}, Vec2{h, -s}, Vec2{-h, s}, Vec2{h, s}})
        batch.vertices.push_back({position, color, other, offset, 0.0f});
    push_quad_indices(batch, k);
}

void push_screen_disc(StrokeBatch& batch, const model::Vec3& centre, const Vec4& color, float radius_px) {
    std::uint32_t k = 0;
    if (!room_for(batch, 17, k)) return;
    const Vec3 position = relative(batch, centre);
    batch.vertices.push_back({position, color, position, {0.0f, 0.0f}, 1.0f});
    for (int i = 0; i < 16; ++i) {
        const Vec2 d = join_directions[static_cast<std::size_t>(i)];
        batch.vertices.push_back({position, color, position, {d[0] * radius_px, d[1] * radius_px}, 1.0f});
    }
    // For i = 16 the last index is k + 1 + 0, which closes the disc on its first rim vertex
    // without storing that vertex twice.
    for (std::uint32_t i = 1; i <= 16; ++i) batch.indices.insert(batch.indices.end(), {k, k + i, k + 1 + i % 16});
}

void push_vertex_marker(StrokeBatch& batch, const model::Vec3& point) {
    push_screen_disc(batch, point, marker_color, vertex_marker_radius * batch.scale);
    push_screen_disc(batch, point, vertex_marker_core_color, vertex_marker_core_radius * batch.scale);
}

void push_stroke_round_join(StrokeBatch& batch, const model::Vec3& vertex, const Vec4& color, float width) {
    const float h = half_width(batch, width);
    const std::uint32_t rim = join_rim(h);
    const bool fine = rim == 17;
    std::uint32_t k = 0;
    if (!room_for(batch, rim + 1, k)) return;
    const Vec3 position = relative(batch, vertex);
    batch.vertices.push_back({position, color, position, {0.0f, 0.0f}, 1.0f});
    for (std::uint32_t j = 0; j < rim; ++j) {
        // The coarse fan takes entries 0, 2, … 16 for its 9 rim vertices. Either way the last rim
        // vertex repeats the first direction, so the triangles below close the circle without a
        // modulo.
        const Vec2 d = join_directions[fine ? j : 2 * j];
        batch.vertices.push_back({position, color, position, {d[0] * h, d[1] * h}, 1.0f});
    }
    for (std::uint32_t j = 1; j < rim; ++j) batch.indices.insert(batch.indices.end(), {k, k + j, k + j + 1});
}

void emit_segment_strokes(StrokeBatch& batch, const model::PolyVertex& from, const model::PolyVertex& to,
                          const Vec4& color, double bulge, float width) {
    // The finite test is needed for infinity, which is_arc would accept; a NaN already fails
    // is_arc's comparison.
    if (!std::isfinite(bulge) || !is_arc(bulge)) {
        push_world_line_segment(batch, from.pos, to.pos, color, width);
        return;
    }
    auto& points = batch.arc_points;
    points.clear();
    points.push_back(from.pos);
    model::tessellate_bulge_arc(points, from.pos, to.pos, bulge, true);
    const std::size_t n = points.size();
    const bool joined = arc_pieces_joined(bulge, n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) push_world_line_segment(batch, points[i], points[i + 1], color, width);
    if (!joined) return;
    // Inner points alone get joins here. The arc's two ends are polyline vertices, and
    // polyline_joint_is_rounded covers those joints.
    for (std::size_t i = 1; i + 1 < n; ++i) push_stroke_round_join(batch, points[i], color, width);
}

std::uint64_t polyline_segment_count(std::size_t vertex_count, bool closed) {
    // Also keeps the subtraction below from wrapping for an empty polyline. A closed polyline of
    // two vertices has two segments, there and back.
    if (vertex_count < 2) return 0;
    return vertex_count - 1 + (closed ? 1 : 0);
}

bool turns_at_joint(const model::Vec3& e, const model::Vec3& l) {
    // Tests cosine < 0.98 without dividing, so a zero-length side is harmless and counts as no
    // turn. For e = (1, 0, 0), l = (1, 0.2, 0) gives 1.0198 × 0.98 = 0.9994, not above the dot
    // product 1; l = (1, 0.21, 0) gives 1.0014 and turns.
    const double product = squared_length(e) * squared_length(l);
    return product > tiny && std::sqrt(product) * join_cosine > model::dot(e, l);
}

bool polyline_joint_is_rounded(std::span<const model::PolyVertex> v, bool closed, std::size_t i) {
    const std::size_t n = v.size();
    if (n < 2 || i >= n) return false;
    if (!closed && (i == 0 || i + 1 >= n)) return false;
    // Adding n before subtracting 1 keeps the unsigned index from wrapping at i = 0. A vertex's
    // bulge belongs to the segment that leaves it, hence the look at both the previous vertex and
    // this one.
    const std::size_t previous = (i + n - 1) % n, next = (i + 1) % n;
    if (is_arc(v[previous].bulge) || is_arc(v[i].bulge)) return true;
    return turns_at_joint(v[i].pos - v[previous].pos, v[next].pos - v[i].pos);
}

void push_polyline_strokes_range(StrokeBatch& batch, std::span<const model::PolyVertex> v, bool closed,
                                 const Vec4& color, float width, std::uint64_t first_segment,
                                 std::uint64_t end_segment) {
    const std::uint64_t segments = polyline_segment_count(v.size(), closed);
    end_segment = std::min(end_segment, segments);
    if (first_segment >= end_segment) return;
    const std::size_t n = v.size();
    for (std::uint64_t s = first_segment; s < end_segment; ++s) {
        const auto& from = v[static_cast<std::size_t>(s)];
        emit_segment_strokes(batch, from, v[static_cast<std::size_t>((s + 1) % n)], color, from.bulge, width);
    }
    // A join goes with the segment that starts at its vertex. Splitting ten segments into [0, 5)
    // and [5, 10) thus draws the join at vertex 5 once, in the second range.
    for (std::uint64_t s = first_segment; s < end_segment; ++s) {
        const auto i = static_cast<std::size_t>(s);
        if (polyline_joint_is_rounded(v, closed, i)) push_stroke_round_join(batch, v[i].pos, color, width);
    }
}

void push_polyline_strokes(StrokeBatch& batch, std::span<const model::PolyVertex> vertices, bool closed,
                           const Vec4& color, float width) {
    push_polyline_strokes_range(batch, vertices, closed, color, width, 0, std::numeric_limits<std::uint64_t>::max());
}

StrokeReservation straight_polyline_range_reservation(std::size_t vertex_count, bool closed,
                                                      std::uint64_t first_segment, std::uint64_t end_segment) {
    end_segment = std::min(end_segment, polyline_segment_count(vertex_count, closed));
    if (first_segment >= end_segment) return {};
    const std::uint64_t segments = end_segment - first_segment;
    // Joints at the segments' start vertices; an open polyline has none at its first vertex.
    const std::uint64_t first_joint = closed ? first_segment : std::max<std::uint64_t>(first_segment, 1);
    // An open polyline of 4 vertices has 3 segments and joints 1 and 2, so 4 × 3 + 18 × 2 = 48
    // vertices and 6 × 3 + 48 × 2 = 114 indices. The larger fan is assumed since the width is not
    // known here.
    const std::uint64_t joints = end_segment > first_joint ? end_segment - first_joint : 0;
    return {4 * segments + 18 * joints, 6 * segments + 48 * joints};
}

StrokeReservation polyline_stroke_reservation(std::span<const model::PolyVertex> v, bool closed, float width,
                                              float scale) {
    const std::uint64_t segments = polyline_segment_count(v.size(), closed);
    const std::uint64_t rim = join_rim(half_width(scale, width));
    // The cost of one push_stroke_round_join: the rim plus a centre, and one triangle between
    // neighbouring rim vertices. A rim of 9 gives 10 vertices and 24 indices.
    const StrokeReservation join{rim + 1, 3 * (rim - 1)};
    StrokeReservation total;
    const std::size_t n = v.size();
    for (std::uint64_t s = 0; s < segments; ++s) {
        const auto& from = v[static_cast<std::size_t>(s)];
        const double bulge = from.bulge;
        if (!std::isfinite(bulge) || !is_arc(bulge)) {
            total.vertices += 4;
            total.indices += 6;
            continue;
        }
        const auto& to = v[static_cast<std::size_t>((s + 1) % n)];
        // Mirrors emit_segment_strokes: one quad a piece and a join at the pieces − 1 inner
        // points, under the same turn test.
        const std::uint64_t pieces = model::bulge_arc_piece_count(from.pos, to.pos, bulge);
        total.vertices += 4 * pieces;
        total.indices += 6 * pieces;
        if (pieces > 1 && arc_pieces_joined(bulge, pieces)) {
            total.vertices += (pieces - 1) * join.vertices;
            total.indices += (pieces - 1) * join.indices;
        }
    }
    for (std::uint64_t s = 0; s < segments; ++s) {
        if (!polyline_joint_is_rounded(v, closed, static_cast<std::size_t>(s))) continue;
        total.vertices += join.vertices;
        total.indices += join.indices;
    }
    return total;
}

StrokeReservation straight_polyline_reservation(std::size_t vertex_count, bool closed) {
    return straight_polyline_range_reservation(vertex_count, closed, 0, std::numeric_limits<std::uint64_t>::max());
}

}  // namespace vantric::rendering::scene
