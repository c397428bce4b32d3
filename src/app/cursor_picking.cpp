/*
 * Finds what lies under the cursor, by projecting drawn geometry to pixels and by casting the
 * cursor's ray into surfaces, drill holes, block models and point clouds. cursor_pick_of gathers
 * one query from the renderer; pick_at_cursor answers it for design geometry, texts and surfaces,
 * and pick_scene_at_cursor adds the remaining kinds, comparing hits by their position along the
 * ray. The snap functions answer for clouds and block cells alone, and the cloud search can run as
 * a submitted job whose answer is collected by later polls. Depth is z / w with larger values
 * nearer, so the keys store its negative.
 */
#include "app/cursor_picking.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rendering/graphics/fingerprints.h"
#include "rendering/graphics/renderer.h"
#include "rendering/graphics/scene_caches.h"
#include "rendering/graphics/viewport_projection.h"
#include "rendering/scene/block_model_pick.h"
#include "rendering/scene/picking.h"

namespace vantric::app {

namespace graphics = rendering::graphics;

namespace {

// The double rounding unit, used as the limit below which a clip w, a squared length or a
// denominator counts as zero.
constexpr double kTinyW = 2.220446049250313e-16;

const auto& point_cloud_entries(const graphics::SceneRenderer& r) {
    return graphics::scene_caches(r).point_clouds.residency.clouds;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// A world point on the screen: pixel, clip w and the depth key (−z / w, smaller is nearer).
struct Projected {
    double x = 0, y = 0, w = 0, key = 0;
};

std::optional<Projected> project(const rendering::DMat4& m, const model::Vec3& p, double width, double height) {
    const auto k = m.apply(rendering::DVec3{p.x, p.y, p.z});
    // Written as a negated comparison so that a NaN is refused too. The depth test below works the
    // same way, and it drops points outside the depth range 0 to 1.
    if (!(std::fabs(k[3]) > kTinyW)) return std::nullopt;
    const double depth = k[2] / k[3];
    if (!(depth >= 0.0 && depth <= 1.0)) return std::nullopt;
    // Screen y grows downwards while clip y grows upwards, hence the reversed sign: in a viewport
    // 800 high, y / w = 1 gives row 0 and y / w = -1 gives row 800.
    return Projected{(k[0] / k[3] * 0.5 + 0.5) * width, (0.5 - k[1] / k[3] * 0.5) * height, k[3], -depth};
}

// The box's projected rectangle grown by the radius holds the cursor; a box reaching behind the camera passes.
bool box_may_hold_cursor(const CursorPick& q, const model::Box3& b, double radius) {
    double x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
    for (int k = 0; k < 8; ++k) {
        // The three low bits of k choose the corner: k = 5 takes max x, min y and max z.
        const rendering::DVec3 p{k & 1 ? b.max.x : b.min.x, k & 2 ? b.max.y : b.min.y, k & 4 ? b.max.z : b.min.z};
        const auto c = q.view_projection.apply(p);
        // A corner at or behind the eye has no usable pixel, and the rectangle of the other
        // corners would be too small. Passing the box costs time but loses no hit.
        if (c[3] <= kTinyW) return true;
        const double x = (c[0] / c[3] * 0.5 + 0.5) * q.width, y = (0.5 - c[1] / c[3] * 0.5) * q.height;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    return q.cursor.x >= x0 - radius && q.cursor.x <= x1 + radius && q.cursor.y >= y0 - radius &&
           q.cursor.y <= y1 + radius;
}

// A quick rejection before `box_may_hold_cursor`: the planes through the eye and the screen lines a pixel beyond
// the radius on each side of the cursor. A box whose bounding sphere lies in front of the camera and wholly
// beyond one of them projects wholly beyond that line, so the full test would refuse it too; anything else
// goes on to the full test. A few dot products a box instead of eight projections, for the tens of thousands
// of design objects a pick looks at.
struct CursorSlab {
    struct Plane {
        rendering::DVec3 n;
        double d = 0, length = 0;
        double at(const rendering::DVec3& p) const { return n.x * p.x + n.y * p.y + n.z * p.z + d; }
    };
    // x − k·w for the columns left and right, y − k·w for the rows above and below, and w itself.
    Plane left, right, above, below, w;

    // A point is left of a screen column k when x / w < k, which for positive w is x - k * w < 0.
    // That is linear in the world position, so each screen line becomes one plane built from rows
    // of the matrix. The planes are not normalised; their lengths are kept to scale the sphere
    // radius instead.
    CursorSlab(const CursorPick& q, double radius) {
        const auto& m = q.view_projection;
        auto row = [&](int r) { return Plane{{m.at(r, 0), m.at(r, 1), m.at(r, 2)}, m.at(r, 3), 0.0}; };
        auto minus = [](const Plane& a, double k, const Plane& b) {
            Plane out{{a.n.x - k * b.n.x, a.n.y - k * b.n.y, a.n.z - k * b.n.z}, a.d - k * b.d, 0.0};
            out.length = std::sqrt(out.n.x * out.n.x + out.n.y * out.n.y + out.n.z * out.n.z);
            return out;
        };
        const Plane x = row(0), y = row(1);
        w = row(3);
        w.length = std::sqrt(w.n.x * w.n.x + w.n.y * w.n.y + w.n.z * w.n.z);
        // The extra pixel keeps this test looser than box_may_hold_cursor despite rounding. With a
        // cursor at column 500 of 1000 and a radius of 8, the lines stand at columns 491 and 509,
        // which are -0.018 and 0.018 in clip units.
        const double margin = radius + 1.0;
        auto ndc_x = [&](double px) { return (px / q.width - 0.5) * 2.0; };
        auto ndc_y = [&](double py) { return (0.5 - py / q.height) * 2.0; };
        left = minus(x, ndc_x(q.cursor.x - margin), w);
        right = minus(x, ndc_x(q.cursor.x + margin), w);
        above = minus(y, ndc_y(q.cursor.y - margin), w);
        below = minus(y, ndc_y(q.cursor.y + margin), w);
    }

    bool misses(const model::Box3& b) const {
        const rendering::DVec3 c{(b.min.x + b.max.x) * 0.5, (b.min.y + b.max.y) * 0.5, (b.min.z + b.max.z) * 0.5};
        const double hx = (b.max.x - b.min.x) * 0.5, hy = (b.max.y - b.min.y) * 0.5, hz = (b.max.z - b.min.z) * 0.5;
        // Half the box diagonal, enlarged slightly so that rounding cannot make the sphere smaller
        // than the box.
        const double r = std::sqrt(hx * hx + hy * hy + hz * hz) * (1.0 + 1e-9);
        if (!(w.at(c) - r * w.length > kTinyW)) return false;  // may reach behind the camera: the full test decides
        // Wholly left of the left line (x < k·w), right of the right one, above the upper or below the lower.
        return left.at(c) + r * left.length < 0.0 || right.at(c) - r * right.length > 0.0 ||
               above.at(c) - r * above.length > 0.0 || below.at(c) + r * below.length < 0.0;
    }
};

// One candidate of a search. The depth key is comparable among projected hits; hits from ray casts
// carry 0 there and are compared by along_ray instead.
struct Hit {
    model::ItemKey key;
    model::Vec3 point;
    double distance = kInf;  // pixels (strokes, markers, text centres)
    double key_depth = kInf;
};

// Nearer on screen by more than 1e-6, or as near within 1e-6 and nearer in depth.
bool better(double distance, double depth, double best_distance, double best_depth) {
    // Joined strokes share their end points, so equal distances are common. Distances of 3.0 and
    // 3.0000004 count as a tie and the nearer depth wins; without the tolerance rounding would
    // decide.
    return distance < best_distance - 1e-6 || (std::fabs(distance - best_distance) <= 1e-6 && depth < best_depth);
}

// Vertices are stored relative to their record's origin; adding it in double keeps large world
// coordinates exact enough for picking.
model::Vec3 world_of(const PickRecord& r, const rendering::Vec3& p) {
    return {r.origin.x + p[0], r.origin.y + p[1], r.origin.z + p[2]};
}

// Ray parameter of the point's foot on the ray: a distance when the direction has unit length,
// negative behind the origin. Hits of different kinds are ordered by it because it does not depend
// on how each was found.
double along_ray(const CursorPick& q, const model::Vec3& p) {
    return (p.x - q.ray.origin.x) * q.ray.direction.x + (p.y - q.ray.origin.y) * q.ray.direction.y +
           (p.z - q.ray.origin.z) * q.ray.direction.z;
}

// Collects the best stroke, marker and fill over all records passed to it. The categories are kept
// apart because pick_at_cursor ranks strokes and markers above fills even when a fill is nearer in
// depth.
struct RecordSearch {
    const CursorPick& q;
    double radius;
    std::optional<Hit> segment, point, fill, occluding_fill;
    double segment_distance, point_distance;

    // The best distances start at the radius, so the same comparison that ranks candidates also
    // refuses those out of reach.
    RecordSearch(const CursorPick& pick, double r) : q(pick), radius(r), segment_distance(r), point_distance(r) {}

    void test_segment(const model::ItemKey& key, const model::Vec3& a, const model::Vec3& b) {
        const model::Vec3 d = b - a;
        // A segment without length has no direction to measure along. A segment with an end that
        // does not project is dropped as a whole further down; it is not clipped.
        if (dot(d, d) <= kTinyW) return;
        const auto pa = project(q.view_projection, a, q.width, q.height);
        const auto pb = project(q.view_projection, b, q.width, q.height);
        if (!pa || !pb) return;
        const double ex = pb->x - pa->x, ey = pb->y - pa->y, len2 = ex * ex + ey * ey;
        // The foot of the cursor on the screen segment, held between the ends by the clamp. A
        // segment seen end-on has no length on screen and is measured from its first end.
        double t = len2 > 0 ? ((q.cursor.x - pa->x) * ex + (q.cursor.y - pa->y) * ey) / len2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        const double distance = std::hypot(pa->x + ex * t - q.cursor.x, pa->y + ey * t - q.cursor.y);
        // The world parameter of the screen parameter t.
        double s = t;
        if (std::fabs(pa->w) > kTinyW && std::fabs(pb->w) > kTinyW) {
            // Equal steps on screen are unequal steps in the world under perspective. With t =
            // 0.5, w = 1 at the first end and w = 3 at the second, s is (0.5 / 3) / (0.5 / 1 + 0.5
            // / 3) = 0.25: the screen middle lies a quarter of the way along. If the denominator
            // is unusable, t itself is kept.
            const double denominator = (1 - t) / pa->w + t / pb->w;
            if (std::isfinite(denominator) && std::fabs(denominator) > kTinyW) s = (t / pb->w) / denominator;
        }
        const model::Vec3 p = a + d * s;
        const double depth = (1 - s) * pa->key + s * pb->key;
        if (better(distance, depth, segment_distance, segment ? segment->key_depth : kInf)) {
            segment_distance = distance;
            segment = Hit{key, p, distance, depth};
        }
    }

    // Picks along the centre lines of an entry's strokes. The index range is cut to the buffer
    // first, so a range reaching past its end is tested as far as it goes and an empty one returns
    // at once.
    void strokes(const PickRecord& r, const rendering::scene::ObjectDrawRange& e) {
        const std::uint32_t end = std::min<std::uint32_t>(e.stroke_index_end, std::uint32_t(r.stroke_indices.size()));
        if (e.stroke_index_start >= end) return;
        const auto ix = r.stroke_indices.subspan(e.stroke_index_start, end - e.stroke_index_start);
        const std::size_t n = r.stroke_vertices.size();
        auto vertex = [&](std::uint32_t i) { return world_of(r, r.stroke_vertices[i].position); };
        bool quads = false;
        if (ix.size() >= 6) {
            for (std::size_t g = 0; g + 6 <= ix.size(); g += 6) {
                const std::uint32_t i = ix[g + 1];
                // A stroke segment is a quad of two triangles over four vertices, of which i and i
                // + 2 carry its two ends. For i = 4 the six indices are 5, 4, 7, 4, 6, 7. Other
                // groups of six are passed over.
                const bool quad = ix[g] == i + 1 && ix[g + 2] == i + 3 && ix[g + 3] == i && ix[g + 4] == i + 2 &&
                                  ix[g + 5] == i + 3 && std::size_t(i) + 2 < n;
                if (!quad) continue;
                quads = true;
                test_segment(e.key, vertex(i), vertex(i + 2));
            }
        }
        // Triangle edges are tried only when no quad was found. For quads they would add the short
        // sides and the diagonal as segments, though these are not part of the line.
        if (quads) return;
        for (std::size_t g = 0; g + 3 <= ix.size(); g += 3) {
            if (ix[g] >= n || ix[g + 1] >= n || ix[g + 2] >= n) continue;
            const model::Vec3 a = vertex(ix[g]), b = vertex(ix[g + 1]), c = vertex(ix[g + 2]);
            test_segment(e.key, a, b), test_segment(e.key, b, c), test_segment(e.key, c, a);
        }
    }

    // Ranks a single position the way test_segment ranks a line, but against its own best, so a
    // marker does not compete with strokes here.
    void marker(const model::ItemKey& key, const model::Vec3& p) {
        const auto s = project(q.view_projection, p, q.width, q.height);
        if (!s) return;
        const double distance = std::hypot(s->x - q.cursor.x, s->y - q.cursor.y);
        if (better(distance, s->key, point_distance, point ? point->key_depth : kInf)) {
            point_distance = distance;
            point = Hit{key, p, distance, s->key};
        }
    }

    // Finds the nearest filled triangle that contains the cursor. No radius applies: the cursor
    // must be inside or on an edge. A triangle with a bad index or an unprojectable corner is
    // skipped whole.
    void fills(const PickRecord& r, const rendering::scene::ObjectDrawRange& e) {
        const std::uint32_t end = std::min<std::uint32_t>(e.fill_index_end, std::uint32_t(r.fill_indices.size()));
        const std::size_t n = r.fill_vertices.size();
        for (std::uint32_t g = e.fill_index_start; g + 3 <= end; g += 3) {
            std::array<model::Vec3, 3> p;
            std::array<Projected, 3> s;
            bool usable = true;
            for (int k = 0; k < 3 && usable; ++k) {
                const std::uint32_t i = r.fill_indices[g + k];
                if (i >= n) {
                    usable = false;
                    break;
                }
                p[k] = world_of(r, r.fill_vertices[i].position);
                const auto projected = project(q.view_projection, p[k], q.width, q.height);
                usable = projected.has_value();
                if (projected) s[k] = *projected;
            }
            if (!usable) continue;
            // Twice the signed screen area. Dividing by it makes the weights below independent of
            // winding, so both faces can be picked; a triangle seen edge-on has area 0 and is
            // skipped.
            const double area = (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[2].x - s[0].x) * (s[1].y - s[0].y);
            if (!(std::fabs(area) > 0)) continue;
            const double u = ((s[1].x - q.cursor.x) * (s[2].y - q.cursor.y) - (s[2].x - q.cursor.x) * (s[1].y - q.cursor.y)) / area;
            const double v = ((s[2].x - q.cursor.x) * (s[0].y - q.cursor.y) - (s[0].x - q.cursor.x) * (s[2].y - q.cursor.y)) / area;
            const double w = 1 - u - v;
            if (u < 0 || v < 0 || w < 0) continue;
            // The point needs the perspective correction because it is a world position; depth is
            // already divided by w and so is linear on screen.
            const model::Vec3 point = perspective_correct_point(p, {s[0].w, s[1].w, s[2].w}, u, v, w);
            const double depth = u * s[0].key + v * s[1].key + w * s[2].key;
            if (!fill || depth < fill->key_depth) fill = Hit{e.key, point, 0, depth};
            // Opaque solid fills are tracked a second time because they alone can take the pick
            // from a stroke or marker in front of which they lie.
            if ((e.flags & rendering::scene::opaque_solid_fill_flag) && (!occluding_fill || depth < occluding_fill->key_depth))
                occluding_fill = Hit{e.key, point, 0, depth};
        }
    }
};

// Picks a text through its four-cornered box. Where boxes overlap, the one whose centre is closest
// to the cursor wins, with depth deciding ties. The distance kept in the result is squared, which
// preserves the order and is used only inside this function.
std::optional<Hit> text_hit(const CursorPick& q) {
    std::optional<Hit> best;
    for (const auto& box : q.texts) {
        if (rendering::scene::set_contains(q.hidden, box.key)) continue;
        std::array<Projected, 4> s;
        bool usable = true;
        for (int k = 0; k < 4 && usable; ++k) {
            const auto p = project(q.view_projection, box.corners[k], q.width, q.height);
            usable = p.has_value();
            if (p) s[k] = *p;
        }
        if (!usable) continue;
        // The box is split along the diagonal from corner 0 to corner 2, and corner order must go
        // round the box for the two triangles to cover it.
        for (const auto& tri : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
            const Projected &a = s[tri[0]], &b = s[tri[1]], &c = s[tri[2]];
            const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
            if (!(std::fabs(area) > 0)) continue;
            const double u = ((b.x - q.cursor.x) * (c.y - q.cursor.y) - (c.x - q.cursor.x) * (b.y - q.cursor.y)) / area;
            const double v = ((c.x - q.cursor.x) * (a.y - q.cursor.y) - (a.x - q.cursor.x) * (c.y - q.cursor.y)) / area;
            const double w = 1 - u - v;
            if (u < 0 || v < 0 || w < 0) continue;
            const model::Vec3 point = perspective_correct_point(
                {box.corners[tri[0]], box.corners[tri[1]], box.corners[tri[2]]}, {a.w, b.w, c.w}, u, v, w);
            const double depth = u * a.key + v * b.key + w * c.key;
            const double cx = (s[0].x + s[1].x + s[2].x + s[3].x) / 4, cy = (s[0].y + s[1].y + s[2].y + s[3].y) / 4;
            const double d2 = (cx - q.cursor.x) * (cx - q.cursor.x) + (cy - q.cursor.y) * (cy - q.cursor.y);
            if (!best || better(d2, depth, best->distance, best->key_depth)) best = Hit{box.key, point, d2, depth};
            // A cursor on the shared diagonal is in both triangles; one hit per box is enough.
            break;
        }
    }
    return best;
}

// No hit becomes a default PickHit. pick_scene_at_cursor takes a kind of 0 or more as a hit.
PickHit as_pick_hit(const std::optional<Hit>& hit) {
    if (!hit) return {};
    return PickHit{static_cast<std::int32_t>(hit->key.kind), hit->key.id, hit->point};
}

}  // namespace

model::Vec3 perspective_correct_point(const std::array<model::Vec3, 3>& p, const std::array<double, 3>& w, double u,
                                      double v, double s) {
    // Plain weighting is the fallback wherever a w or the denominator is too close to zero to
    // divide by.
    const model::Vec3 linear = p[0] * u + p[1] * v + p[2] * s;
    if (std::fabs(w[0]) <= kTinyW || std::fabs(w[1]) <= kTinyW || std::fabs(w[2]) <= kTinyW) return linear;
    const double q = u / w[0] + v / w[1] + s / w[2];
    if (!std::isfinite(q) || std::fabs(q) <= kTinyW) return linear;
    // Each weight is divided by its corner's w and the sum brought back to 1. With u = v = 0.5, s
    // = 0 and w of 1 and 3, the corners get 0.75 and 0.25, so the point moves towards the corner
    // with the smaller w.
    return (p[0] * (u / w[0]) + p[1] * (v / w[1]) + p[2] * (s / w[2])) * (1.0 / q);
}

// Gathers one query at the current camera and cursor. It holds spans and pointers into the
// renderer and the caller's sets rather than copies, so it must be used before these change or go
// away. It leaves drill_holes at its default; a caller who wants holes picked by
// pick_scene_at_cursor fills it in.
std::optional<CursorPick> cursor_pick_of(const graphics::SceneRenderer& r, const model::DesignDatabase* design,
                                         std::span<const model::triangulation::LoadedTriangulation> triangulations,
                                         const ItemKeySet* hidden, const ItemKeySet* locked, bool x_ray) {
    // No ray means there is no cursor position to pick at, and callers get no query.
    const auto ray = graphics::cursor_ray(r.camera);
    if (!ray) return std::nullopt;
    CursorPick q;
    q.ray = *ray;
    q.view_projection = graphics::camera_matrices(r.camera);
    q.width = r.camera.viewport.width;
    q.height = r.camera.viewport.height;
    q.cursor = {r.camera.cursor[0], r.camera.cursor[1]};
    q.design = design;
    q.triangulations = triangulations;
    q.hidden = hidden;
    q.locked = locked;
    q.x_ray = x_ray;
    const auto& streams = r.document.streams;
    const rendering::DVec3 o = r.camera.scene_origin;
    // The streams form one record without bounds, so their entries are always looked at. Their
    // vertices are relative to the camera's scene origin, while the static chunks below use the
    // origin they were built with.
    q.records.push_back(PickRecord{std::nullopt, streams.draw_ranges, streams.stroke_vertices, streams.stroke_indices,
                                   streams.fill_vertices, streams.fill_indices, model::Vec3{o.x, o.y, o.z}});
    const auto& statics = r.document.static_strokes;
    for (const auto& chunk : statics.chunks) {
        if (!chunk.visible || chunk.items.empty()) continue;
        q.records.push_back(PickRecord{chunk.bounds, chunk.items, chunk.vertices, chunk.indices, {}, {}, statics.built_origin});
    }
    q.texts = streams.text_pick_boxes;
    const graphics::SceneRenderer* renderer = &r;
    const rendering::DMat4 m = q.view_projection;
    const double w = q.width, h = q.height;
    // The renderer goes in as a pointer and the matrix and size by value, so the test keeps the
    // view of this query but reads the renderer's volumes at the time of the call.
    q.occluded = [renderer, hidden, m, w, h](const model::Vec3& p) {
        return point_occluded_by_volume(*renderer, p, hidden, m, w, h);
    };
    return q;
}

// Chooses one hit in stages: projected strokes, markers and fills first, then texts, then
// triangulated surfaces, and last the occlusion test on the winner. Each stage can only replace
// the candidate of the stage before it.
PickHit pick_at_cursor(const CursorPick& q, double radius) {
    RecordSearch search(q, radius);
    const CursorSlab slab(q, radius);
    for (const auto& record : q.records) {
        if (record.bounds && !box_may_hold_cursor(q, *record.bounds, radius)) continue;
        for (const auto& entry : record.entries) {
            // The cheapest test comes first: the slab needs a few products, the hidden set a
            // lookup, and the full box test eight projections.
            if (slab.misses(entry.bounds)) continue;
            if (rendering::scene::set_contains(q.hidden, entry.key)) continue;
            if (!box_may_hold_cursor(q, entry.bounds, radius)) continue;
            search.strokes(record, entry);
            // A design point's marker is its position; its cross is drawn in screen space and has no length.
            if (q.design && entry.key.kind == model::EntityKind::DesignObject)
                if (const auto* o = model::find_design_object(*q.design, model::ObjectId{entry.key.id}))
                    if (const auto* p = o->get_if<model::DesignPoint>()) search.marker(entry.key, p->pos);
            search.fills(record, entry);
        }
    }
    // Any stroke within the radius wins over any marker, and both over fills, so thin objects stay
    // pickable on top of an area.
    std::optional<Hit> candidate = search.segment ? search.segment : search.point;
    if (candidate) {
        // The small margin keeps a line drawn on the face of a solid pickable: at equal depth the
        // line wins.
        if (search.occluding_fill && search.occluding_fill->key_depth < candidate->key_depth - 1e-9)
            candidate = search.occluding_fill;
    } else {
        candidate = search.fill;
    }
    if (const auto text = text_hit(q); text && (!candidate || along_ray(q, text->point) < along_ray(q, candidate->point)))
        candidate = text;

    // The surface search takes the hidden set by reference, so a null pointer is replaced by an
    // empty set that outlives the call.
    static const ItemKeySet none;
    const auto surface = rendering::scene::pick_nearest_object(
        q.triangulations, q.hidden ? *q.hidden : none, q.locked,
        model::Vec3{q.ray.origin.x, q.ray.origin.y, q.ray.origin.z},
        model::Vec3{q.ray.direction.x, q.ray.direction.y, q.ray.direction.z});
    if (surface) {
        const Hit hit{model::item_key(surface->id), surface->point, 0, 0};
        // In x-ray mode a surface is taken only when nothing else was found, so objects inside or
        // behind it stay pickable; otherwise the nearer one along the ray wins.
        if (!candidate || (!q.x_ray && along_ray(q, hit.point) < along_ray(q, candidate->point))) candidate = hit;
    }
    // A hidden winner gives no hit at all rather than the next best candidate.
    // pick_scene_at_cursor depends on this: the empty result lets the volume in front win there.
    if (candidate && !q.x_ray && q.occluded && q.occluded(candidate->point)) return {};
    return as_pick_hit(candidate);
}

namespace {

// The smallest non-negative parameter at which the ray meets the cylinder of radius r about the segment
// from a to b, its flat ends included.
std::optional<double> ray_hits_capped_cylinder(const rendering::DVec3& origin, const rendering::DVec3& dir,
                                               const rendering::DVec3& a, const rendering::DVec3& b, double r) {
    // The direction must have unit length, since the formulas below leave out its square, and a
    // and b must differ, since the end test divides by the squared axis length.
    const rendering::DVec3 axis = b - a, oc = origin - a;
    const double aa = dot(axis, axis), ad = dot(axis, dir), ao = dot(axis, oc);
    std::optional<double> best;
    auto take = [&](double t) {
        if (std::isfinite(t) && t >= 0.0 && (!best || t < *best)) best = t;
    };
    // The side: the ray's distance from the axis line equals r, between the two ends.
    const double k2 = aa - ad * ad;
    const double k1 = aa * dot(oc, dir) - ao * ad;
    const double k0 = aa * dot(oc, oc) - ao * ao - r * r * aa;
    // The side solves k2 * t * t + 2 * k1 * t + k0 = 0. For an axis from (0, 0, 0) to (0, 0, 10),
    // r = 1 and a ray from (5, 0, 5) along -x, k2 = 100, k1 = -500 and k0 = 2400, giving t = 4 and
    // 6. A ray parallel to the axis has k2 near 0 and can meet only the ends.
    if (k2 > kTinyW * aa) {
        const double h = k1 * k1 - k2 * k0;
        if (h >= 0.0) {
            const double root = std::sqrt(h);
            for (const double t : {(-k1 - root) / k2, (-k1 + root) / k2}) {
                // Position along the axis multiplied by its length, so 0 to aa covers the segment.
                // Both roots are tried because the first may lie beyond an end or behind the
                // origin.
                const double y = ao + t * ad;
                if (y >= 0.0 && y <= aa) take(t);
            }
        }
    }
    // The two ends: the plane through each end across the axis, within r of the end.
    if (std::fabs(ad) > kTinyW) {
        for (const rendering::DVec3& end : {a, b}) {
            const double t = dot(axis, end - origin) / ad;
            const rendering::DVec3 q = origin + dir * t - end;
            const double along = dot(q, axis);
            // Removing the part along the axis leaves the squared distance across it, so rounding
            // in t does not count against the radius.
            if (dot(q, q) - along * along / aa <= r * r) take(t);
        }
    }
    return best;
}

// Pixels per world unit across the segment at one end: the larger projected length of two unit vectors
// perpendicular to it there; NaN when the end does not project.
double pixels_across(const rendering::DMat4& m, double width, double height, const rendering::DVec3& at,
                     const rendering::DVec3& u, const rendering::DVec3& v) {
    auto pixel = [&](const rendering::DVec3& p) -> std::optional<std::array<double, 2>> {
        const auto k = m.apply(p);
        if (!(std::fabs(k[3]) > kTinyW)) return std::nullopt;
        return std::array<double, 2>{(k[0] / k[3] * 0.5 + 0.5) * width, (0.5 - k[1] / k[3] * 0.5) * height};
    };
    // A unit step that happens to point along the view shrinks to almost nothing on screen; taking
    // the larger of two perpendicular steps avoids mistaking that for a small scale.
    const auto c = pixel(at), pu = pixel(at + u), pv = pixel(at + v);
    if (!c || !pu || !pv) return std::numeric_limits<double>::quiet_NaN();
    return std::max(std::hypot((*pu)[0] - (*c)[0], (*pu)[1] - (*c)[1]), std::hypot((*pv)[0] - (*c)[0], (*pv)[1] - (*c)[1]));
}

bool in_some_interval(const model::drill_hole::DrillHole& hole, double depth) {
    for (const auto& interval : hole.intervals)
        if (depth >= interval.from && depth < interval.to) return true;
    return false;
}

}  // namespace

// Treats each stretch between two trace stations as a cylinder wide enough to be hit within the
// pixel radius, and returns the first one the ray meets. The result names the collection, not the
// single hole, and the ray must have a unit direction.
std::optional<DrillHoleHit> pick_drill_hole_segment(std::span<const model::drill_hole::DrillHoleCollection> collections,
                                                    const ItemKeySet* hidden, const ItemKeySet* locked,
                                                    const rendering::DMat4& m, double width, double height,
                                                    const graphics::ScreenRay& ray, double radius) {
    std::optional<DrillHoleHit> best;
    for (const auto& collection : collections) {
        if (!collection.dataset || !collection.header.loaded || !collection.visible) continue;
        const model::ItemKey key = model::item_key(collection.id);
        if ((hidden && hidden->contains(key)) || (locked && locked->contains(key))) continue;
        for (const auto& hole : collection.dataset->holes) {
            const double half_diameter = hole.diameter ? *hole.diameter / 2.0 : 0.0;
            for (std::size_t i = 1; i < hole.trace.size(); ++i) {
                const auto& s0 = hole.trace[i - 1];
                const auto& s1 = hole.trace[i];
                // Stations that do not advance in depth form no stretch. The squared length test
                // below drops those that advance in depth but not in position, which would leave
                // the cylinder without an axis.
                if (!(s1.depth > s0.depth + 1e-9)) continue;
                const rendering::DVec3 a{s0.position.x, s0.position.y, s0.position.z};
                const rendering::DVec3 b{s1.position.x, s1.position.y, s1.position.z};
                const rendering::DVec3 d = b - a;
                if (dot(d, d) <= 1e-18) continue;
                // In a hole with intervals, a stretch counts only if its middle depth lies in one
                // of them; a hole without intervals is pickable along its whole trace.
                if (!hole.intervals.empty() && !in_some_interval(hole, (s0.depth + s1.depth) / 2.0)) continue;
                // Two unit vectors across the segment.
                const rendering::DVec3 dir = normalize(d);
                rendering::DVec3 u = cross(dir, {0.0, 0.0, 1.0});
                // A vertical stretch is parallel to z and its cross product vanishes, so x is used
                // as the helper direction instead.
                if (length(u) < 1e-6) u = cross(dir, {1.0, 0.0, 0.0});
                u = normalize(u);
                const rendering::DVec3 v = normalize(cross(dir, u));
                // The smaller scale of the two ends is used, so the cylinder is wide enough at the
                // end that looks smaller; it is correspondingly generous at the other. The floor
                // avoids a division by zero.
                const double scale = std::max(std::min(pixels_across(m, width, height, a, u, v),
                                                       pixels_across(m, width, height, b, u, v)),
                                              1e-6);
                // At 3 pixels per world unit and a radius of 8, this is (8 + 1) / 3 = 3 world
                // units. A hole whose own half diameter is larger keeps that size, so close up the
                // pick follows the real hole.
                const double world = (radius + 1.0) / scale;
                const double r = std::isnan(world) ? half_diameter : std::max(half_diameter, world);
                // Reached with 0 when the scale is unknown and the hole states no diameter.
                if (!(r > 0.0)) continue;
                const auto t = ray_hits_capped_cylinder(ray.origin, ray.direction, a, b, r);
                if (t && (!best || *t < best->along)) {
                    const rendering::DVec3 p = ray.origin + ray.direction * *t;
                    best = DrillHoleHit{collection.id, {p.x, p.y, p.z}, *t};
                }
            }
        }
    }
    return best;
}

// Extends pick_at_cursor by drill holes, block models and point clouds, with a reach of 8 pixels
// where a radius applies. Each further hit is offered in turn and kept only if it lies nearer
// along the ray.
PickHit pick_scene_at_cursor(const graphics::SceneRenderer& r, const CursorPick& q) {
    PickHit best = pick_at_cursor(q, 8.0);
    // In x-ray mode an object found by the first search wins over all volumes, however near they
    // are.
    if (q.x_ray && best.kind >= 0) return best;
    // With no first hit the limit is infinite, so the first offer is accepted; this is also how a
    // block or cloud that hid the first candidate becomes the pick itself.
    double best_along = best.kind >= 0 ? along_ray(q, best.point) : kInf;
    auto offer = [&](model::ItemKey key, const model::Vec3& p) {
        const double t = along_ray(q, p);
        // The comparison is strict, so at equal distance the earlier offer stays.
        if (t < best_along) best = PickHit{static_cast<std::int32_t>(key.kind), key.id, p}, best_along = t;
    };
    if (const auto hole = pick_drill_hole_segment(q.drill_holes, q.hidden, q.locked, q.view_projection, q.width,
                                                  q.height, q.ray, 8.0))
        offer(model::item_key(hole->id), hole->point);
    if (r.block_models) {
        const auto cell = rendering::scene::pick_block_model_cell(
            *r.block_models, {q.ray.origin.x, q.ray.origin.y, q.ray.origin.z},
            {q.ray.direction.x, q.ray.direction.y, q.ray.direction.z}, q.hidden, q.locked, true);
        if (cell) offer(model::item_key(cell->id), {cell->point[0], cell->point[1], cell->point[2]});
    }
    const auto cloud = graphics::pick_point_cloud_point(point_cloud_entries(r), q.view_projection, q.hidden, q.locked,
                                                        float(q.width), float(q.height), q.cursor, 8.0);
    if (cloud) offer(cloud->key, {cloud->point.x, cloud->point.y, cloud->point.z});
    return best;
}


// The immediate form of the cloud snap: it searches and answers in the same call.
// point_cloud_snap_at_cursor gives the same kind of answer through a job.
std::optional<graphics::PointCloudHit> pick_point_cloud_at_cursor(const graphics::SceneRenderer& r,
                                                                  const SnapQuery& q, double radius) {
    auto hit = graphics::pick_point_cloud_point(point_cloud_entries(r), q.view_projection, q.hidden, q.locked,
                                                q.viewport_width, q.viewport_height,
                                                graphics::ViewportPoint{q.cursor_x, q.cursor_y}, radius);
    if (!hit || q.skip_occlusion) return hit;
    // Only the chosen point is tested, so a hidden one yields nothing instead of the next visible
    // point.
    if (hidden_behind_surfaces(q, model::Vec3{hit->point.x, hit->point.y, hit->point.z}, true)) return std::nullopt;
    return hit;
}

namespace {

using CloudMap = std::unordered_map<std::uint64_t, rendering::scene::CachedPointCloud>;

// What the search reads of the drawn clouds: each chunk's presence and drawn count, the point data shared.
std::shared_ptr<const CloudMap> drawn_clouds(const graphics::SceneRenderer& r) {
    auto out = std::make_shared<CloudMap>();
    for (const auto& [id, entry] : point_cloud_entries(r)) {
        rendering::scene::CachedPointCloud copy;
        copy.points = entry.points;
        copy.centre = entry.centre;
        copy.centre_offset = entry.centre_offset;
        copy.point_size = entry.point_size;
        copy.visible = entry.visible;
        copy.chunks.resize(entry.chunks.size());
        for (std::size_t i = 0; i < entry.chunks.size(); ++i) {
            // An absent chunk keeps its empty place in the copy, so chunk indexes still match
            // those of the source. For a present one an empty PointSlot is enough to mark it,
            // since the search needs presence and count but not the renderer's storage.
            if (!entry.chunks[i].slot) continue;
            copy.chunks[i].slot = rendering::scene::PointSlot{};
            copy.chunks[i].drawn_count = entry.chunks[i].drawn_count;
        }
        out->emplace(id, std::move(copy));
    }
    return out;
}

}  // namespace

// The outer optional tells whether an answer is there yet, the inner one whether a point was
// found: an empty outer value means poll again, an empty inner one means nothing to snap to. Call
// it repeatedly with the same search object, which holds the last question, its running job and
// its answer.
std::optional<std::optional<graphics::PointCloudHit>> point_cloud_snap_at_cursor(PointCloudSnapSearch& search,
                                                                                   const graphics::SceneRenderer& r,
                                                                                   const SnapQuery& q, double radius,
                                                                                   const SearchSubmit& submit) {
    (void)receive_point_cloud_snap(search);
    // Everything the answer depends on in the view and the item sets, with the sets reduced to
    // fingerprints so that comparing questions stays cheap. skip_occlusion is left out because it
    // is applied to the answer afterwards.
    const PointCloudSnapSearch::Query query{q.view_projection.m, q.viewport_width, q.viewport_height, q.cursor_x,
                                            q.cursor_y, radius, rendering::graphics::item_set_fingerprint(q.hidden),
                                            rendering::graphics::item_set_fingerprint(q.locked)};
    if (search.asked != query && search.pending) {
        // One search at a time: the newest question is asked once the running one has answered.
        return std::nullopt;
    }
    if (search.asked != query) {
        // With no clouds the answer is known at once: an engaged value holding no hit, so later
        // polls with this question return without starting a job.
        if (point_cloud_entries(r).empty()) {
            search.asked = query;
            search.pending.reset();
            search.answer = std::optional<graphics::PointCloudHit>{};
        } else {
            auto [sender, receiver] = make_one_shot_channel<std::optional<graphics::PointCloudHit>>();
            // The sets are copied because the caller's may change or go away before the job runs;
            // a null set becomes an empty one.
            ItemKeySet hidden = q.hidden ? *q.hidden : ItemKeySet{};
            ItemKeySet locked = q.locked ? *q.locked : ItemKeySet{};
            auto job = [clouds = drawn_clouds(r), hidden = std::move(hidden), locked = std::move(locked),
                        m = q.view_projection, w = q.viewport_width, h = q.viewport_height,
                        cursor = graphics::ViewportPoint{q.cursor_x, q.cursor_y}, radius,
                        sender = std::move(sender)]() mutable {
                sender.send(graphics::pick_point_cloud_point(*clouds, m, &hidden, &locked, w, h, cursor, radius));
            };
            // The question and receiver are stored and the old answer dropped before the job
            // starts, so an answer to an earlier cursor position cannot be returned for this one.
            search.asked = query;
            search.answer.reset();
            search.pending = std::move(receiver);
            // Without a submit function the job runs right here, and the receive below picks up
            // its result, making the call synchronous.
            if (submit) submit(std::move(job));
            else job();
            (void)receive_point_cloud_snap(search);
        }
    }
    // Occlusion is tested on a copy at every poll and the stored answer stays as found, so the
    // result follows surfaces that move or appear while the question is unchanged.
    if (!search.answer) return std::nullopt;
    std::optional<graphics::PointCloudHit> hit = *search.answer;
    if (hit && !q.skip_occlusion && hidden_behind_surfaces(q, model::Vec3{hit->point.x, hit->point.y, hit->point.z}, true))
        hit.reset();
    return hit;
}

// Takes a finished answer from the channel without waiting and returns true only when one arrived.
// Safe to call at any time: with no running search, or one still at work, it changes nothing.
bool receive_point_cloud_snap(PointCloudSnapSearch& search) {
    if (!search.pending) return false;
    std::optional<std::optional<graphics::PointCloudHit>> out;
    switch (search.pending->try_receive(out)) {
        case ReceiveStatus::Empty: return false;
        case ReceiveStatus::Received:
            search.pending.reset();
            search.answer = std::move(*out);
            return true;
        case ReceiveStatus::Disconnected:
            // A lost search answers nothing; the next poll asks again.
            search.pending.reset();
            // Forgetting the question makes the next comparison differ even if the cursor has not
            // moved, which is what starts the new search.
            search.asked.reset();
            return false;
    }
    return false;
}

// Snaps to the block model cell met by the cursor's ray. Unlike the cloud snap there is no pixel
// radius: the ray has to hit a cell.
std::optional<model::Vec3> pick_block_model_cell_at_cursor(const graphics::SceneRenderer& r, const SnapQuery& q) {
    if (!r.block_models) return std::nullopt;
    const auto ray = graphics::cursor_ray(r.camera);
    if (!ray) return std::nullopt;
    const auto cell = rendering::scene::pick_block_model_cell(*r.block_models, {ray->origin.x, ray->origin.y, ray->origin.z},
                                                              {ray->direction.x, ray->direction.y, ray->direction.z},
                                                              q.hidden, q.locked, true);
    if (!cell) return std::nullopt;
    const model::Vec3 p{cell->point[0], cell->point[1], cell->point[2]};
    if (!q.skip_occlusion && hidden_behind_surfaces(q, p, true)) return std::nullopt;
    return p;
}

// Tells whether a block model cell or a cloud point is drawn in front of the point, by comparing
// depths at the point's own pixel rather than at the cursor.
bool point_occluded_by_volume(const graphics::SceneRenderer& r, const model::Vec3& p, const ItemKeySet* hidden,
                              const rendering::DMat4& m, double width, double height) {
    const rendering::DVec3 point{p.x, p.y, p.z};
    const auto k = m.apply(point);
    // A point that cannot be divided by w has no depth to compare and counts as visible.
    if (std::fabs(k[3]) <= kTinyW) return false;
    const double depth = k[2] / k[3];
    std::optional<double> occluder;
    // The ray runs through the tested point, and the cell it meets is projected back with the same
    // matrix so that its depth is comparable.
    if (r.block_models) {
        if (const auto ray = graphics::screen_ray_through_point(m, point)) {
            const auto cell = rendering::scene::pick_block_model_cell(
                *r.block_models, {ray->origin.x, ray->origin.y, ray->origin.z},
                {ray->direction.x, ray->direction.y, ray->direction.z}, hidden, nullptr, false);
            if (cell) {
                const auto c = m.apply(rendering::DVec3{cell->point[0], cell->point[1], cell->point[2]});
                if (std::fabs(c[3]) > kTinyW) occluder = c[2] / c[3];
            }
        }
    }
    if (const auto pixel = graphics::world_to_viewport(m, point, width, height)) {
        const auto cloud = graphics::pick_point_cloud_point(point_cloud_entries(r), m, nullptr, nullptr, float(width),
                                                            float(height), *pixel, 0.0);
        // Larger depth is nearer, so the greater of the two values is the front-most occluder.
        if (cloud && (!occluder || cloud->depth > *occluder)) occluder = cloud->depth;
    }
    // The margin keeps a point lying on a cell face or equal to a cloud point from hiding itself:
    // with depth 0.5, an occluder at 0.5000005 does not hide it, one at 0.50001 does.
    return occluder && *occluder - 1e-6 > depth;
}

}  // namespace vantric::app
