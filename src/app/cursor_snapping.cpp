/*
 * Turns a cursor position into a snapped world point. `snap_cursor` offers design objects, then
 * triangulations, to one running `Best`, where they compete by squared pixel distance; in the
 * surface mode the nearest surface hit along the cursor ray is taken instead. The winner is then
 * dropped if a surface or opaque fill lies in front of it, tested along a ray through the winner
 * and not through the cursor. `pick_vertex_near_cursor` stands apart: it scans a list of objects
 * with its own radius and makes no occlusion test.
 */
#include "app/cursor_snapping.h"

#include <cmath>
#include <compare>
#include <vector>

#include "app/app_state.h"
#include "model/polyline_circle.h"
#include "model/polyline_geometry.h"
#include "model/spatial/triangulation_index.h"
#include "rendering/graphics/viewport_projection.h"
#include "rendering/scene/picking.h"

namespace vantric::app {

namespace {

using model::Vec3;
using rendering::DMat4;
using rendering::DVec3;

// An absolute bound, not scaled to its operands; it is used alike for clip w, squared pixel
// lengths, ray direction components and bulges.
constexpr double kTiny = 2.220446049250313e-16;

// Pixels from the top left corner, y downwards. The clip w is kept because `offer_piece` needs it
// to get from a screen parameter back to the world.
struct SnapScreenPoint {
    double x = 0, y = 0, w = 1;
};

// The screen position of a world point whose clip w is not near 0 and whose depth lies in 0..1.
std::optional<SnapScreenPoint> to_snap_screen(const DMat4& m, const Vec3& p, double width, double height) {
    const auto k = m.apply(DVec3{p.x, p.y, p.z});
    // The negated form also refuses a NaN, as does the depth test below.
    if (!(std::fabs(k[3]) > kTiny)) return std::nullopt;
    const double depth = k[2] / k[3];
    if (!(depth >= 0.0 && depth <= 1.0)) return std::nullopt;
    // Clip y points up and screen y down, hence the opposite signs. In an 800 by 600 view, x/w =
    // 0.5 and y/w = 0.5 give pixel (600, 150).
    return SnapScreenPoint{(k[0] / k[3] + 1.0) / 2.0 * width, (1.0 - k[1] / k[3]) / 2.0 * height, k[3]};
}

// Locked objects are no snap targets, though `nearest_fill` still lets them hide others. An object
// whose layer is not found counts as being on a visible layer.
bool object_excluded(const model::DesignObject& object, const model::DesignDatabase& design, const ItemKeySet* hidden,
                     const ItemKeySet* locked) {
    const model::ItemKey key = model::item_key(object.id());
    if (rendering::scene::set_contains(hidden, key) || rendering::scene::set_contains(locked, key)) return true;
    const model::Layer* layer = model::find_design_layer(design, object.layer());
    return layer && !layer->visible;
}

// The running best candidate: strictly nearer on screen replaces it.
struct Best {
    // Starting at the squared radius makes the radius test part of the comparison: a candidate
    // exactly on the radius or beyond it never wins.
    double distance = kSnapRadiusPixels * kSnapRadiusPixels;
    std::optional<Vec3> point;

    void offer_point(const SnapQuery& q, const Vec3& p) {
        const auto s = to_snap_screen(q.view_projection, p, q.viewport_width, q.viewport_height);
        if (!s) return;
        const double dx = s->x - q.cursor_x, dy = s->y - q.cursor_y;
        const double d = dx * dx + dy * dy;
        if (d < distance) {
            distance = d;
            point = p;
        }
    }

    // Finds the nearest place on the piece in screen space, then maps it to the world. Both ends
    // need a screen position; otherwise the whole piece is passed over.
    void offer_piece(const SnapQuery& q, const Vec3& a, const Vec3& b) {
        const auto sa = to_snap_screen(q.view_projection, a, q.viewport_width, q.viewport_height);
        const auto sb = to_snap_screen(q.view_projection, b, q.viewport_width, q.viewport_height);
        if (!sa || !sb) return;
        const double ex = sb->x - sa->x, ey = sb->y - sa->y;
        const double len2 = ex * ex + ey * ey;
        double t = 0.0;
        // Projects the cursor onto the piece and clamps to its ends. With ends at (0, 0) and (10,
        // 0) and the cursor at (4, 3), t is 0.4 and the squared distance 9. A piece seen end-on
        // has no usable length and keeps t = 0, its first end.
        if (len2 > kTiny) t = std::clamp(((q.cursor_x - sa->x) * ex + (q.cursor_y - sa->y) * ey) / len2, 0.0, 1.0);
        const double dx = sa->x + t * ex - q.cursor_x, dy = sa->y + t * ey - q.cursor_y;
        const double d = dx * dx + dy * dy;
        if (!(d < distance)) return;
        distance = d;
        // Perspective-correct: the screen parameter maps to world through the clip w of the ends.
        Vec3 p = a + (b - a) * t;
        // Halfway on screen is not halfway in the world: with t = 0.5 and w of 1 and 3, the
        // weights 0.5 and 0.1667 give 0.75 a + 0.25 b, nearer to the end with the smaller w. The
        // linear point above stands when a w or the sum is unusable.
        if (std::fabs(sa->w) > kTiny && std::fabs(sb->w) > kTiny) {
            const double wa = (1.0 - t) / sa->w, wb = t / sb->w;
            const double sum = wa + wb;
            if (std::isfinite(sum) && sum > kTiny) p = (a * wa + b * wb) * (1.0 / sum);
        }
        point = p;
    }
};

void design_candidates(const SnapQuery& q, CursorMode mode, Best& best) {
    if (!q.design || !q.pick_tree || mode == CursorMode::SnapToSurface) return;
    const auto& objects = q.design->objects;
    // The tree narrows the search with the same radius that `Best` starts from. It yields
    // positions in `objects`, so tree and object list must belong together.
    const auto near = query_spatial_tree_near_ray(*q.pick_tree, q.view_projection.m, q.viewport_width,
                                                  q.viewport_height, q.cursor_x, q.cursor_y, kSnapRadiusPixels);
    std::vector<Vec3> arc;
    for (const std::uint64_t index : near) {
        if (index >= objects.size()) continue;
        const auto& object = objects[index];
        if (object_excluded(object, *q.design, q.hidden, q.locked)) continue;
        if (const auto* point = object.get_if<model::DesignPoint>()) {
            if (mode == CursorMode::SnapToPoint) best.offer_point(q, point->pos);
            continue;
        }
        const auto* line = object.get_if<model::DesignPolyline>();
        if (!line) continue;
        const auto& v = line->verts;
        if (mode == CursorMode::SnapToPoint) {
            // The centre is offered before the vertices, so it wins a tie with them.
            if (const auto centre = model::circle_centre_of_polyline(v, line->closed)) best.offer_point(q, *centre);
            for (const auto& vertex : v) best.offer_point(q, vertex.pos);
            continue;
        }
        if (v.size() < 2) continue;
        // A closed line has one more segment, from the last vertex back to the first: four
        // vertices give four segments closed and three open. The modulo below makes that wrap.
        const std::size_t segments = line->closed ? v.size() : v.size() - 1;
        for (std::size_t i = 0; i < segments; ++i) {
            const auto& a = v[i];
            const auto& b = v[(i + 1) % v.size()];
            // The bulge of a segment is read from its start vertex; a nearly zero one means a
            // straight segment.
            if (std::fabs(a.bulge) <= kTiny) {
                best.offer_piece(q, a.pos, b.pos);
                continue;
            }
            // The buffer is reused between arcs, so it is reset to the start point, from which the
            // first piece has to run.
            arc.assign(1, a.pos);
            model::tessellate_bulge_arc(arc, a.pos, b.pos, a.bulge, true);
            for (std::size_t k = 0; k + 1 < arc.size(); ++k) best.offer_piece(q, arc[k], arc[k + 1]);
        }
    }
}

// Also the guard for the callers, which dereference `mesh` and `index` without a check of their
// own.
bool takes_part(const model::triangulation::LoadedTriangulation& t, const SnapQuery& q) {
    const model::ItemKey key = model::item_key(t.id);
    return t.header.loaded && t.visible && t.mesh && t.index && !rendering::scene::set_contains(q.hidden, key) &&
           !rendering::scene::set_contains(q.locked, key);
}

// Walks the triangle index from its root, entering the nodes whose boxes project near the cursor.
template <typename Visit>
void faces_near_cursor(const SnapQuery& q, const model::spatial::TriangulationIndex& index, Visit&& visit) {
    if (index.nodes.empty()) return;
    std::vector<std::uint32_t> stack{0};
    const Vec3 c = index.centre;
    while (!stack.empty()) {
        const std::uint32_t n = stack.back();
        stack.pop_back();
        if (n >= index.nodes.size()) continue;
        const auto& node = index.nodes[n];
        // Node boxes are stored relative to the index's centre and must be moved to world
        // coordinates before they are projected.
        const Vec3 lo{c.x + node.min[0], c.y + node.min[1], c.z + node.min[2]};
        const Vec3 hi{c.x + node.max[0], c.y + node.max[1], c.z + node.max[2]};
        if (!project_segment_to_screen(lo, hi, q.view_projection.m, q.viewport_width, q.viewport_height, q.cursor_x,
                                       q.cursor_y, kSnapRadiusPixels))
            continue;
        // `link` has two meanings: in a leaf it is the first of `count` entries in `items`, in an
        // inner node it is one child, while the other child directly follows its parent at n + 1.
        if (node.is_leaf()) {
            for (std::uint32_t i = node.link; i < node.link + node.count && i < index.items.size(); ++i)
                visit(index.items[i]);
        } else {
            stack.push_back(node.link);
            stack.push_back(n + 1);
        }
    }
}

// The cursor's ray from the near plane, with the distance along it to the far plane: the stretch the view draws.
struct CursorSpan {
    rendering::graphics::ScreenRay ray;
    double length = 0.0;
};

// The reverse of `to_snap_screen`: in a view 800 wide, cursor x 600 becomes 0.5. Depth is
// reversed, so 1 is the near plane and 0 the far plane.
std::optional<CursorSpan> cursor_span_of(const SnapQuery& q) {
    const auto inverse = q.view_projection.inverse();
    if (!inverse) return std::nullopt;
    const double nx = 2.0 * q.cursor_x / q.viewport_width - 1.0;
    const double ny = 1.0 - 2.0 * q.cursor_y / q.viewport_height;
    const auto near = inverse->apply_homogeneous({nx, ny, 1.0, 1.0});
    const auto far = inverse->apply_homogeneous({nx, ny, 0.0, 1.0});
    // A w of 0 is a point at infinity, which gives no finite span; the surface mode then finds
    // nothing.
    if (near[3] == 0.0 || far[3] == 0.0) return std::nullopt;
    const DVec3 o{near[0] / near[3], near[1] / near[3], near[2] / near[3]};
    const DVec3 f{far[0] / far[3], far[1] / far[3], far[2] / far[3]};
    const auto d = rendering::try_normalize(f - o);
    if (!d) return std::nullopt;
    // The direction has unit length, so this product is the distance in world units and can be
    // compared with hit distances.
    return CursorSpan{{o, *d}, dot(f - o, *d)};
}

void triangulation_candidates(const SnapQuery& q, CursorMode mode, Best& best) {
    if (mode == CursorMode::SnapToSurface) {
        const auto span = cursor_span_of(q);
        if (!span) return;
        const Vec3 o{span->ray.origin.x, span->ray.origin.y, span->ray.origin.z};
        const Vec3 d{span->ray.direction.x, span->ray.direction.y, span->ray.direction.z};
        std::optional<double> nearest;
        for (const auto& t : q.triangulations) {
            if (!takes_part(t, q)) continue;
            const auto hit = model::spatial::raycast_triangulation(*t.index, *t.mesh, o, d);
            if (!hit) continue;
            const double distance = dot(*hit - o, d);
            // A surface beyond the far plane is not drawn; in the slice view that is all of it behind the slab.
            if (!(distance <= span->length)) continue;
            if (!nearest || std::strong_order(distance, *nearest) < 0) {
                nearest = distance;
                // Written past `best.distance`, which is sound because `design_candidates` offers
                // nothing in this mode and the nearest hit is chosen by ray distance alone.
                best.point = *hit;
            }
        }
        return;
    }
    for (const auto& t : q.triangulations) {
        if (!takes_part(t, q)) continue;
        const auto& vertices = t.mesh->vertices();
        const auto& faces = t.mesh->faces();
        // Neighbouring faces offer their shared edges and corners again; this changes nothing, as
        // only a strictly nearer candidate replaces the best.
        faces_near_cursor(q, *t.index, [&](std::uint32_t face) {
            if (face >= faces.size()) return;
            const auto& f = faces[face];
            const Vec3 &a = vertices[f[0]], &b = vertices[f[1]], &c = vertices[f[2]];
            if (mode == CursorMode::SnapToLine) {
                best.offer_piece(q, a, b);
                best.offer_piece(q, b, c);
                best.offer_piece(q, c, a);
            } else {
                best.offer_point(q, a);
                best.offer_point(q, b);
                best.offer_point(q, c);
            }
        });
    }
}

// A fixed colour brings its own alpha, otherwise the layer's counts; with neither, the fill is
// taken as opaque.
bool fill_is_opaque(const model::DesignObject& object, const model::DesignDatabase& design) {
    const auto& color = object.color();
    float alpha = 1.0f;
    if (color.is_fixed()) {
        alpha = color.rgba()[3];
    } else if (const model::Layer* layer = model::find_design_layer(design, object.layer())) {
        alpha = layer->color[3];
    }
    return alpha >= 0.9999999f;
}

// The parameter interval of the ray through a box, clipped to [0, limit]; empty when the ray misses it.
bool ray_enters_box(const Vec3& o, const Vec3& d, const model::Box3& box, double limit) {
    // Narrows the interval axis by axis. Starting at 0 drops boxes behind the origin. A box from 2
    // to 5 along a ray with direction 1 from 0 leaves [2, 5], but with a limit of 1.5 the interval
    // is empty and the box is missed.
    double lo = 0.0, hi = limit;
    const double origin[3] = {o.x, o.y, o.z}, dir[3] = {d.x, d.y, d.z};
    const double mins[3] = {box.min.x, box.min.y, box.min.z}, maxs[3] = {box.max.x, box.max.y, box.max.z};
    for (int a = 0; a < 3; ++a) {
        // A ray parallel to this pair of faces never crosses them, so only its origin decides, and
        // the division by nearly 0 is avoided.
        if (std::fabs(dir[a]) <= kTiny) {
            if (origin[a] < mins[a] || origin[a] > maxs[a]) return false;
            continue;
        }
        double t0 = (mins[a] - origin[a]) / dir[a], t1 = (maxs[a] - origin[a]) / dir[a];
        if (t0 > t1) std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
        if (lo > hi) return false;
    }
    return true;
}

// The nearest opaque design fill along the ray.
std::optional<double> nearest_fill(const SnapQuery& q, const Vec3& o, const Vec3& d) {
    if (!q.design || !q.pick_tree || q.pick_tree->nodes.empty()) return std::nullopt;
    const auto& tree = *q.pick_tree;
    const auto& objects = q.design->objects;
    std::optional<double> best;
    std::vector<std::uint32_t> stack{0};
    while (!stack.empty()) {
        const std::uint32_t n = stack.back();
        stack.pop_back();
        if (n >= tree.nodes.size()) continue;
        const auto& node = tree.nodes[n];
        // The best hit so far limits the test, so boxes that begin behind it are skipped with all
        // their fills.
        if (!ray_enters_box(o, d, node.box, best.value_or(INFINITY))) continue;
        if (node.count == 0) {
            stack.push_back(node.right);
            stack.push_back(node.left);
            continue;
        }
        for (std::uint32_t i = node.start; i < node.start + node.count && i < tree.items.size(); ++i) {
            const std::uint32_t item = tree.items[i];
            // `fills` is indexed like `objects`; an entry is empty where the object has no fill.
            if (item >= tree.fills.size() || item >= objects.size() || !tree.fills[item]) continue;
            const auto& object = objects[item];
            if (rendering::scene::set_contains(q.hidden, model::item_key(object.id()))) continue;
            if (const model::Layer* layer = model::find_design_layer(*q.design, object.layer()); layer && !layer->visible)
                continue;
            if (!fill_is_opaque(object, *q.design)) continue;
            for (const auto& tri : tree.fills[item]->triangles) {
                const auto t = rendering::scene::ray_triangle_hit(o, d, tri[0], tri[1], tri[2]);
                if (t && (!best || std::strong_order(*t, *best) < 0)) best = *t;
            }
        }
    }
    return best;
}

}  // namespace

std::optional<Vec3> snap_cursor(const SnapQuery& q, CursorMode mode) {
    // Both sizes are divisors in `cursor_span_of`; zero, negative and NaN sizes end here.
    if (mode == CursorMode::Regular || !(q.viewport_width > 0.0f) || !(q.viewport_height > 0.0f)) return std::nullopt;
    Best best;
    // Design objects go first, so at equal pixel distance they win over triangulations.
    design_candidates(q, mode, best);
    triangulation_candidates(q, mode, best);
    if (!best.point || q.skip_occlusion) return best.point;

    // A point from the surface mode is already the nearest triangulation hit, so only the fills
    // can still hide it.
    if (hidden_behind_surfaces(q, *best.point, mode != CursorMode::SnapToSurface)) return std::nullopt;
    return best.point;
}

bool hidden_behind_surfaces(const SnapQuery& q, const Vec3& point, bool test_triangulations) {
    // The snapped point may lie some pixels away from the cursor, so the ray must run through the
    // point itself. Without a ray the point counts as visible.
    const auto ray =
        rendering::graphics::screen_ray_through_point(q.view_projection, DVec3{point.x, point.y, point.z});
    if (!ray) return false;
    const Vec3 o{ray->origin.x, ray->origin.y, ray->origin.z};
    const Vec3 d{ray->direction.x, ray->direction.y, ray->direction.z};
    std::optional<double> occluder;
    if (test_triangulations) {
        // Stands in for a null hidden set, since the pick takes the set by reference.
        static const ItemKeySet none;
        const auto hit = rendering::scene::pick_nearest_object(q.triangulations, q.hidden ? *q.hidden : none, nullptr,
                                                               o, d);
        if (hit) occluder = dot(hit->point - o, d);
    }
    if (const auto fill = nearest_fill(q, o, d); fill && (!occluder || std::strong_order(*fill, *occluder) < 0))
        occluder = fill;
    if (!occluder) return false;
    // Keeps rounding from letting a surface hide a vertex that lies on it. The slack is 1e-5 up to
    // a distance of 10,000 and grows beyond that: at 1,000,000 it is 0.001.
    const double tolerance = std::max(std::fabs(*occluder) * 1e-9, 1e-5);
    return dot(point - o, d) > *occluder + tolerance;
}

std::optional<VertexPick> pick_vertex_near_cursor(std::span<const model::DesignObject> objects,
                                                  std::span<const model::Layer> layers, const ItemKeySet* hidden,
                                                  const ItemKeySet* locked, const DMat4& view_projection,
                                                  float cursor_x, float cursor_y, float width, float height) {
    constexpr double kRadius = 20.0;
    // Squared like the distances it is compared with, so a vertex must be less than 20 pixels
    // away.
    double best_distance = kRadius * kRadius;
    std::optional<VertexPick> best;
    auto offer = [&](const Vec3& p, VertexPick pick) {
        const auto s = to_snap_screen(view_projection, p, width, height);
        if (!s) return;
        const double dx = s->x - cursor_x, dy = s->y - cursor_y;
        const double d = dx * dx + dy * dy;
        if (d < best_distance) {
            best_distance = d;
            // The callers leave the position empty; it is filled in only for a pick that wins.
            pick.position = p;
            best = pick;
        }
    };
    for (const auto& object : objects) {
        const model::ItemKey key = model::item_key(object.id());
        if (rendering::scene::set_contains(hidden, key) || rendering::scene::set_contains(locked, key)) continue;
        // Stays false when no layer has the object's id, so such an object can be picked.
        bool layer_hidden = false;
        for (const auto& layer : layers)
            if (layer.id == object.layer()) layer_hidden = !layer.visible;
        if (layer_hidden) continue;
        if (const auto* point = object.get_if<model::DesignPoint>()) {
            offer(point->pos, {VertexPick::Kind::Vertex, 0, object.id(), {}});
        } else if (const auto* line = object.get_if<model::DesignPolyline>()) {
            if (const auto centre = model::circle_centre_of_polyline(line->verts, line->closed)) {
                offer(*centre, {VertexPick::Kind::CircleCentre, 0, object.id(), {}});
                // A circle offers its centre alone; its vertices are not picked here, unlike in
                // the point mode of `design_candidates`.
                continue;
            }
            for (std::size_t i = 0; i < line->verts.size(); ++i)
                offer(line->verts[i].pos, {VertexPick::Kind::Vertex, i, object.id(), {}});
        }
    }
    return best;
}

}  // namespace vantric::app
