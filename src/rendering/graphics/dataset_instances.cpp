/*
 * Turns drill-hole collections and the design's points into GPU vertex buffers of instances, with
 * positions taken relative to the camera's scene origin. The two sync functions are the entry
 * points, called from `sync_scene_caches` before the main scene is encoded. Each compares a
 * fingerprint or key with the one stored in `scene_caches(r)` and returns early or skips a
 * collection when nothing it depends on has changed. Otherwise the builders make plain vectors on
 * the CPU, which are then uploaded. The origin is part of both keys because it is baked into the
 * uploaded positions.
 */
#include "rendering/graphics/dataset_instances.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/drill_hole/drill_hole_coloring.h"
#include "model/polyline_circle.h"
#include "model/siphash.h"
#include "rendering/graphics/fingerprints.h"
#include "rendering/graphics/frame_inputs.h"
#include "rendering/graphics/renderer.h"
#include "rendering/graphics/scene_caches.h"
#include "rendering/projections.h"
#include "rendering/stream_buffers.h"

namespace vantric::rendering::graphics {

namespace gpu = platform::gpu;
using namespace model::drill_hole;

namespace {

// Subtracts in double and narrows afterwards, which keeps detail at large coordinates. With an
// origin of 500000, x = 500000.26 becomes about 0.26, whereas floats near 500000 are 0.03125 apart
// and would round it to 500000.25 first.
Vec3 relative(const model::Vec3& p, const DVec3& o) {
    return {static_cast<float>(p.x - o.x), static_cast<float>(p.y - o.y), static_cast<float>(p.z - o.z)};
}

// Covers what `build_drill_hole_segments` takes besides the holes themselves: visibility,
// selection, origin and the colour settings. The dataset is left out, so a caller must compare it
// separately, as `sync_drill_hole_instances` does. A new collection setting that affects the
// segments has to be fed here too, or edits to it keep the old buffer.
std::uint64_t collection_fingerprint(const DrillHoleCollection& c, bool selected, const DVec3& origin) {
    model::SipHasher13 h;
    h.write_u64(c.id.value);
    h.write_u8(c.visible ? 1 : 0);
    h.write_u8(selected ? 1 : 0);
    h.write_f64(origin.x);
    h.write_f64(origin.y);
    h.write_f64(origin.z);
    // The presence byte keeps a missing field distinct from one that is present with an empty
    // name.
    h.write_u8(c.color.active_field ? 1 : 0);
    if (c.color.active_field) h.write_text(*c.color.active_field);
    h.write_u8(static_cast<std::uint8_t>(c.color.preset));
    h.write_u8(c.color.smooth ? 1 : 0);
    for (const auto& stop : c.color.stops) {
        h.write_f32(stop.value);
        for (float v : stop.color) h.write_f32(v);
    }
    for (const auto& category : c.color.categories) {
        h.write_text(category.value);
        for (float v : category.color) h.write_f32(v);
    }
    return h.finish();
}

}  // namespace

std::vector<SegmentInput> build_drill_hole_segments(const DrillHoleCollection& c, bool selected, const DVec3& origin) {
    std::vector<SegmentInput> out;
    if (!c.visible || !c.dataset) return out;
    // The model's pieces, so the view draws the cuts and colours the drill-hole model defines.
    for (const auto& hole : c.dataset->holes)
        for (const DrillHolePiece& piece : drill_hole_pieces(*c.dataset, c.color, selected, hole)) {
            const Vec3 s = relative(piece.start, origin), e = relative(piece.end, origin);
            // The radius travels in the fourth component of the start point, so a segment needs no
            // separate field for it.
            out.push_back({{s[0], s[1], s[2], static_cast<float>(piece.radius)},
                           {e[0], e[1], e[2], 2.0f},
                           {piece.color[0], piece.color[1], piece.color[2], 0.0f}});
        }
    return out;
}

namespace {

// The float at or above the value: a vertex kept up to a spacing is never dropped just short of it.
float upward(double value) {
    // The cast rounds to nearest and may land below the value: 0.7 becomes about 0.69999999, and
    // `nextafter` then lifts it to about 0.70000005.
    const float f = static_cast<float>(value);
    return static_cast<double>(f) < value ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

}  // namespace

// Works on indices into the string and thins them in passes, each at twice the spacing of the pass
// before. Vertices at x = 0, 1, 2, 3, 4, 10 have a smallest gap of 1. The pass at 2 drops 1 and 3,
// which get 1; the pass at 4 drops 2, which gets 2; the pass at 8 drops 4, which gets 4. The
// result is infinity, 1, 2, 1, 4, infinity. Coordinates must be finite, since a NaN distance fails
// every comparison.
std::vector<float> marker_spacing(std::span<const model::Vec3> string) {
    constexpr float always = std::numeric_limits<float>::infinity();
    std::vector<float> out(string.size(), always);
    // With two vertices or fewer there is nothing between the ends to thin. The early return also
    // guarantees an interior for the `begin() + 1` to `end() - 1` fill below.
    if (string.size() <= 2) return out;
    auto distance = [&](std::size_t a, std::size_t b) {
        const model::Vec3 d = string[a] - string[b];
        return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    };
    double spacing = std::numeric_limits<double>::infinity();
    // Zero gaps from repeated vertices are passed over; a starting spacing of 0 would stay 0 when
    // doubled and the passes would never progress.
    for (std::size_t i = 1; i < string.size(); ++i)
        if (const double d = distance(i - 1, i); d > 0.0 && d < spacing) spacing = d;
    std::vector<std::size_t> kept(string.size()), next;
    for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = i;
    if (!std::isfinite(spacing)) {
        // Every vertex on the first: one marker shows them all.
        std::fill(out.begin() + 1, out.end() - 1, 0.0f);
        return out;
    }
    // Level by level the spacing doubles; of the vertices still kept, each one nearer than that to the last one
    // kept before it leaves, keeping the spacing it survived up to.
    while (kept.size() > 2 && std::isfinite(spacing)) {
        // Doubling ends the loop, because the spacing finally exceeds the distances between the
        // kept vertices and only the two ends remain. The finite check in the condition stops it
        // should the doubling itself overflow.
        const double wider = spacing * 2.0;
        next.clear();
        next.push_back(kept.front());
        for (std::size_t k = 1; k + 1 < kept.size(); ++k) {
            // The distance is a straight line to the last vertex kept in this pass, not a length
            // along the string, so a string that folds back on itself is thinned where it comes
            // near that vertex.
            if (distance(kept[k], next.back()) >= wider) next.push_back(kept[k]);
            else out[kept[k]] = upward(spacing);
        }
        // The last vertex is added without a distance test, so it may stand closer than `wider` to
        // the one before it.
        next.push_back(kept.back());
        kept.swap(next);
        spacing = wider;
    }
    return out;
}

DesignPointInstances design_point_positions(const model::DesignDatabase& design, const scene::ItemKeySet* hidden,
                                            const DVec3& origin) {
    DesignPointInstances out;
    std::vector<model::Vec3> string;
    // Appends to both vectors or to neither, so that index i in one always belongs to index i in
    // the other; the chunked upload relies on this.
    auto add = [&](const model::Vec3& p, float spacing) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
        out.positions.push_back({relative(p, origin)});
        out.spacings.push_back(spacing);
    };
    for (const auto& object : design.objects) {
        if (scene::set_contains(hidden, model::item_key(object.id()))) continue;
        // An object whose layer cannot be found is still drawn; only a layer that exists and is
        // switched off hides it.
        if (const model::Layer* layer = model::find_design_layer(design, object.layer()); layer && !layer->visible) continue;
        if (const auto* point = object.get_if<model::DesignPoint>()) {
            add(point->pos, std::numeric_limits<float>::infinity());
        } else if (const auto* line = object.get_if<model::DesignPolyline>()) {
            // A polyline recognised as a circle gets a single marker at its centre and none on its
            // vertices.
            if (const auto centre = model::circle_centre_of_polyline(line->verts, line->closed)) {
                add(*centre, std::numeric_limits<float>::infinity());
            } else {
                string.clear();
                // Non-finite vertices are removed before the spacing is computed, not just in
                // `add`, so they cannot spoil the distances and `string` and `spacing` keep
                // matching indices.
                for (const auto& v : line->verts)
                    if (std::isfinite(v.pos.x) && std::isfinite(v.pos.y) && std::isfinite(v.pos.z)) string.push_back(v.pos);
                const std::vector<float> spacing = marker_spacing(string);
                for (std::size_t i = 0; i < string.size(); ++i) add(string[i], spacing[i]);
            }
        }
    }
    return out;
}

void sync_drill_hole_instances(SceneRenderer& r, const FrameInputs& inputs) {
    auto& entries = scene_caches(r).drill_holes;
    // A closed collection stays in the list, to be loaded again, but leaves the scene.
    const auto cached = [](const DrillHoleCollection& c) { return c.header.loaded && c.dataset; };
    // Drops entries whose collection was removed or unloaded, releasing their buffers before any
    // new ones are made.
    std::erase_if(entries, [&](const auto& item) {
        return std::none_of(inputs.drill_holes.begin(), inputs.drill_holes.end(),
                            [&](const DrillHoleCollection& c) { return c.id.value == item.first && cached(c); });
    });
    const DVec3 origin = r.camera.scene_origin;
    for (const auto& c : inputs.drill_holes) {
        if (!cached(c)) continue;
        const bool selected = scene::set_contains(inputs.items.selected, model::item_key(c.id));
        const std::uint64_t fingerprint = collection_fingerprint(c, selected, origin);
        // The dataset is compared by identity through the weak pointer, which does not keep old
        // holes alive. If they are gone, `lock()` gives null, which cannot equal the non-null
        // dataset that `cached` requires.
        if (const auto it = entries.find(c.id.value); it != entries.end() && it->second.fingerprint == fingerprint &&
                                                      it->second.dataset.lock() == c.dataset)
            continue;
        const auto segments = build_drill_hole_segments(c, selected, origin);
        DrillHoleInstanceEntry entry;
        entry.fingerprint = fingerprint;
        entry.dataset = c.dataset;
        // A collection without segments, such as a hidden one, still gets an entry with no buffer
        // and a count of 0. Its fingerprint is stored, so the empty result is not rebuilt on the
        // next call.
        if (!segments.empty()) {
            auto buffer = r.device.create_buffer_init("Drillhole Segment Instances", gpu::BufferUsage::Vertex,
                                                      std::as_bytes(std::span(segments)));
            if (!buffer) {
                on_gpu_error(r.log, buffer.error());
                // Nothing is stored on failure, so an earlier entry stays in place with its old
                // fingerprint and the next call tries again.
                continue;
            }
            entry.instance_buffer = std::move(*buffer);
            entry.instance_count = static_cast<std::uint32_t>(std::min<std::size_t>(segments.size(), 0xFFFF'FFFFu));
        }
        entries[c.id.value] = std::move(entry);
    }
}

void sync_design_point_instances(SceneRenderer& r, const FrameInputs& inputs, bool document_dirty) {
    auto& state = scene_caches(r).design_points;
    const float s = std::max(r.pixels_per_point, 1.0f);
    // The stored scale starts at 0 and `s` is at least 1, so the first call writes both uniforms.
    // The negated test also treats a NaN difference as a change.
    if (!(std::fabs(state.scale - s) <= 1.1920929e-7f)) {
        state.scale = s;
        // Both passes thin a string's markers to the same screen spacing: two outer markers' widths.
        const DesignPointStyle outer{{0, 0, 0, 1}, {8 * s, kMarkerSpacingPixels * s, 0, 0}, {}};
        const DesignPointStyle inner{{1, 1, 1, 1}, {6 * s, kMarkerSpacingPixels * s, 0, 0}, {}};
        if (auto w = r.queue.write_buffer_value(r.design_points.outer, 0, outer); !w) on_gpu_error(r.log, w.error());
        if (auto w = r.queue.write_buffer_value(r.design_points.inner, 0, inner); !w) on_gpu_error(r.log, w.error());
    }
    const bool shown = inputs.settings.show_points && inputs.design;
    if (!shown) {
        // Clears the chunks once on the change to hidden; resetting the key and `built` forces a
        // full rebuild when the points are shown again.
        if (state.built) {
            r.design_point_chunks.clear();
            state.key.reset();
            state.built = false;
        }
        return;
    }
    const DVec3 o = r.camera.scene_origin;
    DesignPointKey key;
    // The layer fingerprint walks every layer and object, so it is reused while the document is
    // clean. The caller must therefore pass `document_dirty` as true after any design change.
    key.layer_fingerprint = !document_dirty && state.built && state.key ? state.key->layer_fingerprint
                                                                         : graphics::layer_state_fingerprint(*inputs.design);
    key.hidden_hash = graphics::item_set_fingerprint(inputs.items.hidden);
    key.origin = {o.x, o.y, o.z};
    if (state.built && state.key && *state.key == key) return;

    const DesignPointInstances instances = design_point_positions(*inputs.design, inputs.items.hidden, o);
    const auto& positions = instances.positions;
    const std::uint64_t limit = std::min<std::uint64_t>(std::max<std::uint64_t>(r.device.limits().max_buffer_size, 12),
                                                        16'777'216);
    // The loop advances by this count, so it must not be 0; the 12-byte floor on the limit ensures
    // that for instances of up to 12 bytes. At the 16,777,216-byte cap, 12-byte instances give
    // 1,398,101 per chunk.
    const std::size_t per_chunk = limit / sizeof(PointInstance);
    r.design_point_chunks.clear();
    for (std::size_t start = 0; start < positions.size(); start += per_chunk) {
        const auto chunk = std::span(positions).subspan(start, std::min(per_chunk, positions.size() - start));
        auto buffer = r.device.create_buffer_init("Design Point Instances", gpu::BufferUsage::Vertex,
                                                  std::as_bytes(chunk));
        // Uses the same start and length as the position chunk, so each marker reads its own
        // spacing.
        auto spacing = r.device.create_buffer_init(
            "Design Point Spacing", gpu::BufferUsage::Vertex,
            std::as_bytes(std::span(instances.spacings).subspan(start, chunk.size())));
        if (!buffer || !spacing) {
            on_gpu_error(r.log, buffer ? spacing.error() : buffer.error());
            continue;
        }
        r.design_point_chunks.push_back(
            {std::move(*buffer), static_cast<std::uint32_t>(chunk.size()), std::move(*spacing)});
    }
    state.key = key;
    state.built = true;
}

}  // namespace vantric::rendering::graphics
