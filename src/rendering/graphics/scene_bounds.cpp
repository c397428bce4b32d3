/*
 * Finds the world boxes of what the scene shows and fits the camera's near and far planes to them.
 * update_view_clip_range hashes the scene into a key and rebuilds the cached boxes and their union
 * when the key changes or a rebuild is pending. The planes are fitted on each call, because the
 * camera can move while the scene stays the same. The fit uses the boxes inside the view's side
 * planes, else the union, and with no boxes the viewing distance.
 */
#include "rendering/graphics/scene_bounds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "model/block_model/loaded_block_model.h"
#include "model/design_database.h"
#include "model/design_object_bounds.h"
#include "model/drill_hole/drill_hole_collection.h"
#include "model/point_cloud/loaded_point_cloud.h"
#include "model/siphash.h"
#include "model/triangulation/loaded_triangulation.h"

namespace vantric::rendering::graphics {
namespace {

using model::EntityKind;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// 1 − 2^-52: near always stays just below far.
constexpr double kJustBelowOne = 0.9999999999999998;

DVec3 dvec(const model::Vec3& v) { return {v.x, v.y, v.z}; }
DVec3 dvec(const std::array<double, 3>& v) { return {v[0], v[1], v[2]}; }

// Also rejects a box whose min exceeds its max on an axis. A point or a flat item, with min equal
// to max, passes.
bool is_finite(const WorldBox& b) {
    for (double v : {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z})
        if (!std::isfinite(v)) return false;
    return b.min.x <= b.max.x && b.min.y <= b.max.y && b.min.z <= b.max.z;
}

// A null set of hidden items means that nothing is hidden this way.
bool is_hidden(const VisibleScene& scene, EntityKind kind, std::uint64_t id) {
    return scene.hidden_items && !scene.hidden_items->empty() && scene.hidden_items->contains({kind, id});
}

// Adds a box for each design object that its layer, the design's hidden objects and the scene's
// hidden items let through. Layer states go into a map first, so that an object costs one lookup
// and not a walk over the layers. With a null loaded_layers no layer counts as unloaded.
void add_design_boxes(const VisibleScene& scene, std::vector<WorldBox>& out) {
    if (!scene.design) return;
    const model::DesignDatabase& design = *scene.design;
    std::unordered_map<model::LayerId, bool> shown;
    for (const auto& layer : design.layers) {
        const bool loaded = !scene.loaded_layers || scene.loaded_layers->contains(layer.id);
        shown[layer.id] = layer.visible && loaded;
    }
    for (const auto& object : design.objects) {
        // An object whose layer has no record is drawn on no layer's terms: it counts unless unloaded.
        const auto layer = shown.find(object.layer());
        if (layer != shown.end() ? !layer->second
                                 : scene.loaded_layers && !scene.loaded_layers->contains(object.layer()))
            continue;
        if (design.hidden_objects.contains(object.id())) continue;
        if (is_hidden(scene, EntityKind::DesignObject, object.id().value)) continue;
        if (const auto* point = object.get_if<model::DesignPoint>()) {
            out.push_back({dvec(point->pos), dvec(point->pos)});
        } else if (const auto* line = object.get_if<model::DesignPolyline>()) {
            if (const auto box = model::polyline_bounds(line->verts, line->closed))
                out.push_back({dvec(box->min), dvec(box->max)});
        } else if (const auto* text = object.get_if<model::DesignText>()) {
            // Starts inside out, so that the first corner replaces both ends. With no corners it
            // stays infinite and visible_scene_boxes drops it.
            WorldBox box{{kInfinity, kInfinity, kInfinity}, {-kInfinity, -kInfinity, -kInfinity}};
            for (const auto& corner : model::text_object_bounds(text->pos, text->content, text->height, text->rotation)) {
                box.min = {std::fmin(box.min.x, corner.x), std::fmin(box.min.y, corner.y), std::fmin(box.min.z, corner.z)};
                box.max = {std::fmax(box.max.x, corner.x), std::fmax(box.max.y, corner.y), std::fmax(box.max.z, corner.z)};
            }
            out.push_back(box);
        }
    }
}

// Empty when there are no boxes, which the clip fit takes as an empty scene.
std::optional<WorldBox> union_of(const std::vector<WorldBox>& boxes) {
    if (boxes.empty()) return std::nullopt;
    WorldBox u = boxes.front();
    for (const auto& b : boxes) {
        u.min = {std::fmin(u.min.x, b.min.x), std::fmin(u.min.y, b.min.y), std::fmin(u.min.z, b.min.z)};
        u.max = {std::fmax(u.max.x, b.max.x), std::fmax(u.max.y, b.max.y), std::fmax(u.max.z, b.max.z)};
    }
    return u;
}

void write_box(model::SipHasher13& h, const std::optional<WorldBox>& box) {
    h.write_optional(box, [](model::SipHasher13& hasher, const WorldBox& b) {
        for (double v : {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z}) hasher.write_f64(v);
    });
}

std::uint64_t address_of(const void* data) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data)); }

// Combines the entries' hashes with XOR, so the result does not depend on the order in which the
// set is walked. Starting from the size gives 0 for an empty set, while a null set gives all ones:
// "no filter" and "nothing in the filter" therefore get different keys.
template <typename Set, typename Key>
std::uint64_t set_fingerprint(const Set* set, Key&& key_of) {
    if (!set) return ~std::uint64_t{0};
    std::uint64_t fingerprint = set->size();
    for (const auto& entry : *set) {
        model::SipHasher13 h;
        key_of(h, entry);
        fingerprint ^= h.finish();
    }
    return fingerprint;
}

}  // namespace

// The model's world box, cut down to its clip box if it has one. Empty when the model has no
// bounds or the clip leaves nothing of them.
std::optional<WorldBox> block_model_clipped_bounds(const model::block_model::LoadedBlockModel& model) {
    if (!model.world_bounds) return std::nullopt;
    WorldBox box{dvec(model.world_bounds->min), dvec(model.world_bounds->max)};
    if (!model.clip_box) return box;
    const auto& content = model.content;
    const auto within = model::block_model::clip_box_within_extent(*model.clip_box, content);
    const std::array<double, 3>& lo = within.min;
    const std::array<double, 3>& hi = within.max;
    bool covers = true;
    // A clip box that reaches both ends of the local extent on all three axes cuts nothing, so the
    // stored bounds are returned without rounding from the corner calculation.
    for (int a = 0; a < 3; ++a) covers = covers && lo[a] <= content.local_min[a] && hi[a] >= content.local_max[a];
    if (covers) return box;
    WorldBox corners{{kInfinity, kInfinity, kInfinity}, {-kInfinity, -kInfinity, -kInfinity}};
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of `corner` picks the low or high end of one axis: corner 5, binary 101, takes
        // hi[0], lo[1] and hi[2].
        const double p[3] = {corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1], corner & 4 ? hi[2] : lo[2]};
        // Local to world along the model's own axes. With origin (100, 0, 0), axis_u (0, 1, 0) and
        // axis_v (-1, 0, 0), the local point (10, 5, 0) lands at (95, 10, 0). Since the axes may
        // be turned, the low and high corners alone would not bound the box; all eight are needed.
        double w[3];
        for (int a = 0; a < 3; ++a)
            w[a] = content.origin[a] + p[0] * content.axis_u[a] + p[1] * content.axis_v[a] + p[2] * content.axis_w[a];
        corners.min = {std::fmin(corners.min.x, w[0]), std::fmin(corners.min.y, w[1]), std::fmin(corners.min.z, w[2])};
        corners.max = {std::fmax(corners.max.x, w[0]), std::fmax(corners.max.y, w[1]), std::fmax(corners.max.z, w[2])};
    }
    // The box around a turned clip box can stick out past the model, so it is intersected with the
    // model's bounds.
    box.min = {std::max(box.min.x, corners.min.x), std::max(box.min.y, corners.min.y), std::max(box.min.z, corners.min.z)};
    box.max = {std::min(box.max.x, corners.max.x), std::min(box.max.y, corners.max.y), std::min(box.max.z, corners.max.z)};
    // Written as a negation so that a NaN side also counts as an empty intersection.
    if (!(box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z)) return std::nullopt;
    return box;
}

// Each kind passes the same gates, loaded, visible and not hidden, before its bounds are read.
// What is read here has to be covered by visible_scene_key, or a change to it would leave old
// boxes in the cache.
std::vector<WorldBox> visible_scene_boxes(const VisibleScene& scene) {
    std::vector<WorldBox> boxes;
    add_design_boxes(scene, boxes);
    for (const auto& t : scene.triangulations) {
        // The null test stands before the vertex test, which reads through the mesh pointer.
        if (!t.header.loaded || !t.visible || !t.mesh || t.mesh->vertices().empty()) continue;
        if (is_hidden(scene, EntityKind::Triangulation, t.id.value)) continue;
        boxes.push_back({dvec(t.mesh->bounds().min), dvec(t.mesh->bounds().max)});
    }
    for (const auto& b : scene.block_models) {
        if (!b.header.loaded || !b.visible || is_hidden(scene, EntityKind::BlockModel, b.id.value)) continue;
        if (const auto box = block_model_clipped_bounds(b)) boxes.push_back(*box);
    }
    for (const auto& d : scene.drill_holes) {
        if (!d.header.loaded || !d.visible || d.hole_count() == 0 || !d.dataset->bounds) continue;
        if (is_hidden(scene, EntityKind::DrillHole, d.id.value)) continue;
        boxes.push_back({dvec(d.dataset->bounds->min), dvec(d.dataset->bounds->max)});
    }
    for (const auto& p : scene.point_clouds) {
        if (!p.header.loaded || !p.visible || p.point_count() == 0) continue;
        if (is_hidden(scene, EntityKind::PointCloud, p.id.value)) continue;
        boxes.push_back({{p.bounds.min.x, p.bounds.min.y, p.bounds.min.z}, {p.bounds.max.x, p.bounds.max.y, p.bounds.max.z}});
    }
    // An item whose bounds are not numbers (an empty mesh, a damaged file) would make every fit and clip range
    // infinite; it is left out instead.
    std::erase_if(boxes, [](const WorldBox& b) { return !is_finite(b); });
    return boxes;
}

std::optional<WorldBox> visible_scene_extents(const VisibleScene& scene) { return union_of(visible_scene_boxes(scene)); }

// Stands for the inputs of visible_scene_boxes without computing a box. Large data is represented
// by its address, so replacing a mesh or dataset by another object is seen without reading its
// contents. Each list's size is hashed before its items, which keeps neighbouring lists apart.
std::uint64_t visible_scene_key(const VisibleScene& scene) {
    model::SipHasher13 h;
    h.write_u64(scene.design_revision);
    if (scene.design) {
        h.write_u64(scene.design->change_counter);
        h.write_u64(scene.design->objects.size());
        h.write_u64(scene.design->hidden_objects.size());
        h.write_u64(scene.design->layers.size());
        for (const auto& layer : scene.design->layers) {
            h.write_u64(layer.id.value);
            h.write_u8(layer.visible ? 1 : 0);
        }
    } else {
        h.write_u64(~std::uint64_t{0});
    }
    h.write_u64(set_fingerprint(scene.loaded_layers, [](model::SipHasher13& e, model::LayerId id) { e.write_u64(id.value); }));
    h.write_u64(set_fingerprint(scene.hidden_items, [](model::SipHasher13& e, const model::ItemKey& key) {
        e.write_u64(static_cast<std::uint64_t>(key.kind));
        e.write_u64(key.id);
    }));
    h.write_u64(scene.triangulations.size());
    for (const auto& t : scene.triangulations) {
        h.write_u64(t.id.value);
        h.write_u8(t.header.loaded ? 1 : 0);
        h.write_u8(t.visible ? 1 : 0);
        h.write_u64(address_of(t.mesh.get()));
    }
    h.write_u64(scene.block_models.size());
    for (const auto& b : scene.block_models) {
        h.write_u64(b.id.value);
        h.write_u8(b.header.loaded ? 1 : 0);
        h.write_u8(b.visible ? 1 : 0);
        h.write_u64(address_of(b.geometry.get()));
        // The clip box can change while the geometry stays the same object, so both boxes are
        // hashed beside the address.
        write_box(h, b.world_bounds ? std::optional<WorldBox>({dvec(b.world_bounds->min), dvec(b.world_bounds->max)})
                                    : std::nullopt);
        write_box(h, b.clip_box ? std::optional<WorldBox>({dvec(b.clip_box->min), dvec(b.clip_box->max)}) : std::nullopt);
    }
    h.write_u64(scene.drill_holes.size());
    for (const auto& d : scene.drill_holes) {
        h.write_u64(d.id.value);
        h.write_u8(d.header.loaded ? 1 : 0);
        h.write_u8(d.visible ? 1 : 0);
        h.write_u64(address_of(d.dataset.get()));
    }
    h.write_u64(scene.point_clouds.size());
    for (const auto& p : scene.point_clouds) {
        h.write_u64(p.id.value);
        h.write_u8(p.header.loaded ? 1 : 0);
        h.write_u8(p.visible ? 1 : 0);
        h.write_u64(address_of(p.points.get()));
        for (double v : {p.bounds.min.x, p.bounds.min.y, p.bounds.min.z, p.bounds.max.x, p.bounds.max.y, p.bounds.max.z})
            h.write_f64(v);
    }
    return h.finish();
}

// A pending static rebuild forces new boxes even if the key is unchanged. The union goes to the
// camera as its scene bounds before the fit.
void update_view_clip_range(ViewCamera& camera, ViewBoundsCache& cache, const VisibleScene& scene,
                            bool static_rebuild_pending) {
    const std::uint64_t key = visible_scene_key(scene);
    if (static_rebuild_pending || cache.key != key) {
        cache.boxes = visible_scene_boxes(scene);
        cache.union_box = union_of(cache.boxes);
        cache.key = key;
    }
    camera.scene_bounds = cache.union_box;
    fit_clip_range_to_boxes(camera, cache);
}

void fit_clip_range_to_boxes(ViewCamera& camera, const ViewBoundsCache& cache) {
    // A quarter of the viewing distance, but at least 1: a distance of 200 gives 50, a distance of
    // 2 gives 1.
    const double margin = std::fmax(0.25 * camera.view_distance, 1.0);
    double near = 0.0, far = 0.0;
    if (cache.union_box) {
        // The side planes of the view as it is now; near and far do not move them.
        const DMat4 m = camera_projection_matrix(camera.projection()) * view_matrix(camera, camera.scene_origin) *
                        DMat4::scale({1.0, 1.0, camera.vertical_scale});
        const FrustumPlanes planes = frustum_planes(m.to_f32());
        const DepthView view = depth_view(camera);
        const DVec3 o = camera.scene_origin;
        double dmin = kInfinity, dmax = -kInfinity;
        for (const WorldBox& box : cache.boxes) {
            // The scene origin is subtracted in double before narrowing to float. At a coordinate
            // of 5,000,000 neighbouring floats are 0.5 apart, so narrowing first would shift the
            // box. The vertical scale is already in the matrix the planes come from, so it is not
            // applied here.
            const Vec3 lo{static_cast<float>(box.min.x - o.x), static_cast<float>(box.min.y - o.y),
                          static_cast<float>(box.min.z - o.z)};
            const Vec3 hi{static_cast<float>(box.max.x - o.x), static_cast<float>(box.max.y - o.y),
                          static_cast<float>(box.max.z - o.z)};
            if (!aabb_inside_planes(std::span(planes).first(4), lo, hi)) continue;
            const DepthRange range = bounds_depth_range_along_view(view, box.min, box.max);
            dmin = std::fmin(dmin, range.min);
            dmax = std::fmax(dmax, range.max);
        }
        // True when no box passed the planes, with dmin still +infinity and dmax -infinity. The
        // union then gives a finite range even when the view looks past the scene.
        if (!(dmin <= dmax)) {
            const DepthRange range = bounds_depth_range_along_view(view, cache.union_box->min, cache.union_box->max);
            dmin = range.min;
            dmax = range.max;
        }
        if (camera.perspective) {
            // The near side gets a smaller margin, at most a tenth of the nearest depth, to keep
            // depth precision. For depths 100 to 500 and a margin of 50, far is 550 and near is
            // 100 - 10 = 90. With the camera inside the scene, dmin may be -20; the margin is then
            // 0 and the next line lifts near to the limit.
            far = dmax + margin;
            near = dmin - std::fmin(margin, 0.1 * std::fmax(dmin, 0.0));
            near = std::fmax(near, camera.near_clip_limit);
            // Matters when the scene lies behind the camera and dmax is small or negative: far
            // stays beyond the near limit.
            far = std::fmax(far, 2.0 * camera.near_clip_limit);
            near = std::fmin(near, far * kJustBelowOne);
            // A range that is too long loses its far end, so what is close to the camera stays
            // visible.
            far = std::fmin(far, near + camera.max_clip_span);
        } else {
            // A parallel view has no eye point that depths must lie in front of, so near may be
            // negative and takes the full margin. Far stays at least 1 beyond near, which keeps a
            // flat scene's range from collapsing.
            near = dmin - margin;
            far = std::fmax(dmax + margin, near + 1.0);
        }
    } else {
        // With nothing to fit, the range follows the viewing distance: 100 gives 401, and a
        // distance of 2.5 or less gives 11.
        const double f0 = std::fmax(4.0 * camera.view_distance, 10.0) + 1.0;
        if (camera.perspective) {
            far = std::fmax(f0, 2.0 * camera.near_clip_limit);
            near = std::fmin(std::fmax(camera.near_clip_limit, 0.0), far * kJustBelowOne);
            far = std::fmin(far, near + camera.max_clip_span);
        } else {
            near = -1.0;
            far = std::fmax(f0, 0.0);
        }
    }
    camera.near = near;
    camera.far = far;
}

}  // namespace vantric::rendering::graphics
