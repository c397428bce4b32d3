/*
 * Clips a range of a solid's faces against the topology and gathers the results in one
 * ShapeClipChunk. clip_shape_faces hands faces with plan area to clip_triangle_against_surface and
 * the rest to VerticalFaceSweep, which works along the face's base edge in (t, z) coordinates. The
 * sweep finds the topology triangles along that edge with cover_interval, cuts the edge where the
 * set of triangles or their order in height changes, and clips the face piece by piece.
 * keep_whole_face_if_covered runs after each sweep and relies on list sizes taken just before it.
 */
#include "triangulation_editing/merge/shape_clip.h"

#include <algorithm>
#include <cmath>

#include "common/error.h"

namespace vantric::triangulation_editing::merge {

namespace {

using model::spatial::ClipPoint;

// The part of the base edge's parameter range [0, 1] that lies over one topology triangle in plan.
struct CoverInterval {
    double t0 = 0.0, t1 = 1.0;
    Triangle triangle;
};

// Narrows [0, 1] against the triangle's three sides in turn. With ds = -2 and de = 6 the start is
// outside and the crossing is at -2 / (-2 - 6) = 0.25, so t0 becomes 0.25.
std::optional<CoverInterval> cover_interval(Vec2 s, Vec2 e, const Triangle& t) {
    const double signed_area =
        (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x);
    const double sign = signed_area > 0.0 ? 1.0 : -1.0;
    CoverInterval out{0.0, 1.0, t};
    for (int k = 0; k < 3; ++k) {
        const Vec2 ta = model::plan(t[k]), tb = model::plan(t[(k + 1) % 3]);
        const double ds = sign * model::cross(tb - ta, s - ta);
        const double de = sign * model::cross(tb - ta, e - ta);
        // The slack counts a base edge that runs along a triangle's side as inside, so rounding
        // does not lose it from both neighbours. It applies to the cross product, not to a
        // distance.
        const bool s_in = ds >= -1e-10, e_in = de >= -1e-10;
        if (!s_in && !e_in) return std::nullopt;
        if (s_in && e_in) continue;
        // One end can be just inside the slack and the other just outside it; the nearly equal
        // values would make the division below meaningless.
        if (std::abs(ds - de) <= 1e-20) return std::nullopt;
        const double r = std::clamp(ds / (ds - de), 0.0, 1.0);
        if (s_in) {
            out.t1 = std::min(out.t1, r);
        } else {
            out.t0 = std::max(out.t0, r);
        }
        if (out.t0 > out.t1) return std::nullopt;
    }
    return out;
}

struct SweepEvent {
    double t;
    std::size_t interval;
    bool start;
};

// One vertical face swept along its base edge: between consecutive changes of the covering topology
// triangles (and crossings of their planes), the part on the retained side of the envelope triangle.
class VerticalFaceSweep {
public:
    VerticalFaceSweep(const Triangle& face, const SurfaceClipQuery& query, ShapeClipChunk& out)
        : face_(face), query_(query), out_(out) {}

    void run() {
        const Vec2 p0 = model::plan(face_[0]), p1 = model::plan(face_[1]), p2 = model::plan(face_[2]);
        const std::array<std::array<Vec2, 2>, 3> bases{{{p0, p1}, {p0, p2}, {p1, p2}}};
        double longest = -1.0;
        for (const auto& base : bases) {
            const double l2 = model::dot(base[1] - base[0], base[1] - base[0]);
            // The plan points of a vertical face lie almost on one line, so its longest plan edge
            // spans the third corner as well. On a tie the later edge wins.
            if (l2 >= longest) {
                longest = l2;
                s_ = base[0];
                e_ = base[1];
            }
        }
        d_ = e_ - s_;
        l2_ = model::dot(d_, d_);
        // This is a squared length: a base of 1e-8 or less is a face shrunk to a vertical line,
        // and it yields nothing.
        if (!(l2_ > 1e-16)) return;

        const auto candidates = model::spatial::query_triangles_in_box(
            *query_.index, std::min(s_.x, e_.x), std::min(s_.y, e_.y), std::max(s_.x, e_.x), std::max(s_.y, e_.y));
        for (std::uint64_t c : candidates) {
            auto corners = model::spatial::face_corners_if_xy_area_above(*query_.mesh, c, query_.min_face_area);
            if (!corners) continue;
            auto interval = cover_interval(s_, e_, *corners);
            if (interval && interval->t1 - interval->t0 > 1e-10) intervals_.push_back(*interval);
        }
        if (intervals_.empty()) return;

        std::vector<SweepEvent> events;
        for (std::size_t k = 0; k < intervals_.size(); ++k) {
            events.push_back({intervals_[k].t0, k, true});
            events.push_back({intervals_[k].t1, k, false});
        }
        std::sort(events.begin(), events.end(), [](const SweepEvent& a, const SweepEvent& b) { return a.t < b.t; });
        std::vector<std::uint8_t> active(intervals_.size(), 0);
        std::vector<std::size_t> active_list;
        double cursor = events.front().t;
        for (std::size_t k = 0; k < events.size();) {
            const double q = events[k].t;
            // The active flags describe the stretch before this event. Intervals 0 to 0.6 and 0.4
            // to 1 give three spans: the first alone up to 0.4, both up to 0.6, then the second
            // alone.
            if (q - cursor > 1e-10) {
                active_list.clear();
                for (std::size_t i = 0; i < active.size(); ++i)
                    if (active[i]) active_list.push_back(i);
                if (!active_list.empty()) handle_span(cursor, q, active_list);
            }
            // Events at practically the same t are applied together, so the order the sort leaves
            // them in does not matter. An interval's own start and end cannot fall in one group,
            // as they are more than 1e-10 apart.
            for (; k < events.size() && std::abs(events[k].t - q) <= 1e-12; ++k)
                active[events[k].interval] = events[k].start ? 1 : 0;
            cursor = q;
        }
    }

private:
    Vec2 at(double t) const { return s_ + d_ * t; }

    double height(std::size_t interval, double t) const {
        const Vec2 p = at(t);
        return cuts::plane_height_or_mean(intervals_[interval].triangle, p.x, p.y);
    }

    // Handles one stretch of the base edge over which the set of covering triangles is fixed.
    // Where their planes cross, the stretch is split so that each part has a single governing
    // plane.
    void handle_span(double a, double b, const std::vector<std::size_t>& active) {
        std::vector<double> breaks{a, b};
        for (std::size_t i = 0; i < active.size(); ++i)
            for (std::size_t j = i + 1; j < active.size(); ++j) {
                const double ga = height(active[i], a) - height(active[j], a);
                const double gb = height(active[i], b) - height(active[j], b);
                if (!(std::abs(ga - gb) > 1e-20)) continue;
                // The height gap between two planes is linear in t. With a = 0, b = 0.6, ga = 2
                // and gb = -1, the planes cross at 2 * 0.6 / 3 = 0.4.
                const double x = a + ga * (b - a) / (ga - gb);
                if (a + 1e-10 < x && x < b - 1e-10) breaks.push_back(x);
            }
        std::sort(breaks.begin(), breaks.end());
        std::vector<double> kept;
        for (double x : breaks)
            if (kept.empty() || x - kept.back() > 1e-10) kept.push_back(x);

        std::vector<BasePoint> base_face(3);
        // Projecting onto the base edge and dividing by its squared length puts s_ at t = 0 and e_
        // at t = 1.
        for (int k = 0; k < 3; ++k)
            base_face[k] = {model::dot(model::plan(face_[k]) - s_, d_) / l2_, face_[k].z};
        for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
            const double u = kept[k], v = kept[k + 1];
            if (!(v - u > 1e-10)) continue;
            // No planes cross inside this part, so their order at the midpoint holds throughout.
            const double m = 0.5 * (u + v);
            std::size_t envelope = active.front();
            double envelope_height = height(envelope, m);
            for (std::size_t i = 1; i < active.size(); ++i) {
                const double h = height(active[i], m);
                // The highest plane governs when the upper side is kept and the lowest when the
                // lower side is, so a retained point clears all the overlapping triangles.
                if (query_.above ? h > envelope_height : h < envelope_height) {
                    envelope = active[i];
                    envelope_height = h;
                }
            }
            const std::vector<BasePoint> piece =
                clip_polygon_at_parameter(clip_polygon_at_parameter(base_face, true, u), false, v);
            if (piece.size() <= 2) continue;
            std::vector<ClipPoint> points;
            points.reserve(piece.size());
            for (const BasePoint& bp : piece) {
                const Vec2 p = at(bp.t);
                // The last value is the height above the governing plane; its zero crossings are
                // where the clip below cuts.
                points.push_back({p.x, p.y, bp.z, bp.z - cuts::plane_height_or_mean(intervals_[envelope].triangle, p.x, p.y)});
            }
            const auto ring = model::spatial::clip_polygon_by_signed_distance(std::move(points), query_.above);
            model::spatial::emit_ring_edges(ring, out_.edges);
            model::spatial::fan_triangulate_polygon(ring, out_.vertices, out_.faces);
        }
    }

    // Held by reference, so all three must outlive the sweep. intervals_ is not cleared by run(),
    // so each object serves one face.
    const Triangle& face_;
    const SurfaceClipQuery& query_;
    ShapeClipChunk& out_;
    Vec2 s_, e_, d_;
    double l2_ = 0.0;
    std::vector<CoverInterval> intervals_;
};

}  // namespace

std::vector<BasePoint> clip_polygon_at_parameter(const std::vector<BasePoint>& polygon, bool keep_greater, double w) {
    std::vector<BasePoint> out;
    if (polygon.empty()) return out;
    auto inside = [&](const BasePoint& p) { return keep_greater ? p.t >= w - 1e-10 : p.t <= w + 1e-10; };
    // Starting from the last point makes the closing edge the first one examined.
    const BasePoint* previous = &polygon.back();
    for (const BasePoint& p : polygon) {
        if (inside(*previous) != inside(p) && std::abs(p.t - previous->t) > 1e-20) {
            // Going from t = 0, z = 10 to t = 1, z = 20 with w = 0.25, the added point has z =
            // 12.5.
            const double f = std::clamp((w - previous->t) / (p.t - previous->t), 0.0, 1.0);
            out.push_back({w, previous->z + (p.z - previous->z) * f});
        }
        if (inside(p)) out.push_back(p);
        previous = &p;
    }
    return out;
}

void keep_whole_face_if_covered(const Triangle& face, std::size_t vertex_count, std::size_t face_count,
                                std::vector<Vec3>& vertices, std::vector<Face>& faces) {
    // Nothing was kept of this face, so there is nothing to merge back.
    if (faces.size() == face_count) return;
    const double area = cuts::area_3d(face);
    if (!(area > 1e-12)) return;
    double sum = 0.0;
    for (std::size_t f = face_count; f < faces.size(); ++f)
        sum += cuts::area_3d({vertices[faces[f][0]], vertices[faces[f][1]], vertices[faces[f][2]]});
    // An area of 50 allows a difference of 5e-6. A face that lost a real part sums to less and
    // stays in pieces.
    if (!(std::abs(sum - area) <= area * 1e-7)) return;
    // Cutting the lists back is valid only if the counts were taken just before this face's first
    // piece and the lists have only grown since. Cut edges already collected are left alone.
    vertices.resize(vertex_count);
    faces.resize(face_count);
    cuts::append_triangle(face, vertices, faces);
}

Triangle solid_face_corners(std::span<const SolidFace> faces, std::size_t f, std::span<const Vec3> vertices) {
    const SolidFace& face = faces[f];
    for (std::uint64_t corner : face)
        if (corner >= vertices.size()) invariant_failure("solid face {} refers to vertex {} of {}", f, corner, vertices.size());
    return {vertices[face[0]], vertices[face[1]], vertices[face[2]]};
}

ShapeClipChunk clip_shape_faces(std::span<const SolidFace> faces, std::size_t begin, std::size_t end,
                                std::span<const Vec3> vertices, std::span<const std::uint8_t> closure_cap_mask,
                                const SurfaceClipQuery& query) {
    ShapeClipChunk out;
    std::vector<std::uint64_t> stack;
    for (std::size_t f = begin; f < end; ++f) {
        if (is_masked(closure_cap_mask, f)) continue;
        const Triangle face = solid_face_corners(faces, f, vertices);
        if (cuts::plan_area(face) > 1e-10) {
            model::spatial::clip_triangle_against_surface(face, query, out, stack);
            continue;
        }
        // Must be read before the sweep appends anything, or the merge would miss pieces of this
        // face.
        const std::size_t vertex_count = out.vertices.size(), face_count = out.faces.size();
        VerticalFaceSweep(face, query, out).run();
        keep_whole_face_if_covered(face, vertex_count, face_count, out.vertices, out.faces);
    }
    return out;
}

}  // namespace vantric::triangulation_editing::merge
