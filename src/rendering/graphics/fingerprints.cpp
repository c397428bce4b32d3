/*
 * Condenses the inputs of a frame into 64-bit digests, so that callers detect a change by
 * comparing one number instead of keeping copies of the scene. Small helpers feed colours, colour
 * maps and shared data into a hasher. The view digest includes the content digest, which in turn
 * includes the item-set digests, so a change in a set reaches all three. The layer digest stands
 * apart and serves the design-point key. Only `needs_idle_redraw` keeps state, in the renderer's
 * `cached_view_fingerprint`.
 */
#include "rendering/graphics/fingerprints.h"

#include <variant>

#include "model/block_model/block_coloring.h"
#include "model/siphash.h"
#include "rendering/graphics/renderer.h"

namespace vantric::rendering::graphics {

using model::SipHasher13;

namespace {

void write_color(SipHasher13& h, const std::array<float, 4>& c) {
    for (float v : c) h.write_f32(v);
}

// Feeds the address of the data, not its contents, so large meshes and grids cost no more than
// small ones. Replacing the object changes the digest, while a change made in place behind the
// same pointer does not, so new data must arrive in a new object.
template <typename T>
void write_identity(SipHasher13& h, const std::shared_ptr<T>& data) {
    h.write_u64(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data.get())));
}

void write_color_map(SipHasher13& h, const model::block_model::ColorTransferFunction& map) {
    using namespace model::block_model;
    // The index of the active alternative goes first, so maps of different kinds cannot give the
    // same byte stream.
    h.write_u64(map.index());
    if (const auto* d = std::get_if<DiscreteColorMap>(&map)) {
        // Counts precede the lists, so the end of the colours and the start of the boundaries are
        // unambiguous in the stream.
        h.write_u64(d->colors.size());
        for (const auto& c : d->colors) write_color(h, c);
        h.write_u64(d->boundaries.size());
        for (const auto& b : d->boundaries) {
            h.write_f64(b.value);
            // The comparison kind is part of the map: changing a boundary from "less" to "less or
            // equal" moves values lying exactly on it to another colour.
            h.write_u8(b.less_equal ? 1 : 0);
        }
    } else if (const auto* c = std::get_if<ContinuousColorMap>(&map)) {
        h.write_f64(c->min);
        h.write_f64(c->max);
        h.write_u64(c->colors.size());
        for (const auto& color : c->colors) write_color(h, color);
    } else if (const auto* k = std::get_if<CategoryColorMap>(&map)) {
        h.write_u64(k->colors.size());
        for (const auto& [value, color] : k->colors) {
            h.write_u32(value);
            write_color(h, color);
        }
    }
}

}  // namespace

// Each key gets a fresh hasher, since one running hasher would make the result depend on the order
// of the set. XOR relies on the keys being unique: a key met twice would cancel itself out.
// Because a null and an empty set both give 0, switching between them causes no rebuild.
std::uint64_t item_set_fingerprint(const ItemKeySet* set) {
    if (!set) return 0;
    std::uint64_t out = set->size();
    for (const model::ItemKey& key : *set) {
        SipHasher13 h;
        h.write_u64(static_cast<std::uint64_t>(key.kind));
        h.write_u64(key.id);
        out ^= h.finish();
    }
    return out;
}

std::uint64_t scene_content_fingerprint(const FrameInputs& in) {
    SipHasher13 h;
    // The sets are fed separately in a fixed order, so moving an item from the selected to the
    // hidden set changes the digest although the items overall are the same.
    for (const ItemKeySet* set : {in.items.selected, in.items.hidden, in.items.locked, in.items.faded,
                                  in.dialog_pick_items, in.items.highlighted})
        h.write_u64(item_set_fingerprint(set));
    h.write_optional(in.hovered_object, [](SipHasher13& s, model::ObjectId id) { s.write_u64(id.value); });
    // The edit's own values are drawn in place of the stored ones, so typing changes the document too.
    h.write_optional(in.edited_text, [](SipHasher13& s, const EditedText& e) {
        s.write_u64(e.id.value);
        s.write_text(e.text);
        s.write_f64(e.height);
        s.write_f64(e.rotation_degrees);
        write_color(s, e.color);
    });
    return h.finish();
}

// Feeds each dataset's identity, load state and display settings, not its contents, which keeps it
// cheap enough for every idle check. Datasets go in list order, so reordering a list counts as a
// change too. A new setting that alters the image belongs here, or an idle window will not redraw
// when it is edited.
std::uint64_t scene_view_fingerprint(const FrameInputs& in) {
    SipHasher13 h;
    h.write_u64(in.design_revision);
    h.write_u64(scene_content_fingerprint(in));
    const auto& s = in.settings;
    for (bool flag : {s.show_wireframes, s.show_points, s.x_ray, s.debug_chunk_coloring}) h.write_u8(flag ? 1 : 0);
    h.write_f64(in.vertical_exaggeration);
    h.write_optional(in.slice, [](SipHasher13& w, const graphics::SlicePanelValues& v) {
        w.write_f64(v.thickness);
        w.write_f64(v.move_speed);
        w.write_f64(v.turn_speed_degrees);
    });
    write_color(h, s.background);

    for (const auto& t : in.triangulations) {
        h.write_u64(t.id.value);
        h.write_u8(t.header.loaded ? 1 : 0);
        write_identity(h, t.mesh);
        h.write_u8(t.visible ? 1 : 0);
        write_color(h, t.color);
        write_color(h, t.line_color);
        h.write_optional(t.line_weight, [](SipHasher13& w, float v) { w.write_f32(v); });
        h.write_f32(t.raster_opacity);
        h.write_optional(t.raster_texture_id, [](SipHasher13& w, model::RasterTextureId id) { w.write_u64(id.value); });
    }
    for (const auto& b : in.block_models) {
        h.write_u64(b.id.value);
        h.write_u8(b.header.loaded ? 1 : 0);
        // Geometry and renderable are separate shared objects, so replacing either one alone is
        // noticed.
        write_identity(h, b.geometry);
        write_identity(h, b.renderable);
        h.write_u8(b.visible ? 1 : 0);
        h.write_optional(b.clip_box, [](SipHasher13& w, const model::block_model::BlockModelSlice& c) {
            for (double v : c.min) w.write_f64(v);
            for (double v : c.max) w.write_f64(v);
        });
        h.write_optional(b.active_color_variable, [](SipHasher13& w, const std::string& name) { w.write_text(name); });
        h.write_u8(b.hide_empty_color_values ? 1 : 0);
        write_color(h, b.color);
        // The active transfer function is hashed in full, so editing one colour or boundary
        // changes the digest even while the variable's name stays the same.
        write_color_map(h, model::block_model::active_color_transfer_function(b));
    }
    for (const auto& d : in.drill_holes) {
        h.write_u64(d.id.value);
        h.write_u8(d.header.loaded ? 1 : 0);
        write_identity(h, d.dataset);
        h.write_u8(d.visible ? 1 : 0);
        h.write_optional(d.color.active_field, [](SipHasher13& w, const std::string& name) { w.write_text(name); });
        h.write_u8(d.color.smooth ? 1 : 0);
        h.write_u8(static_cast<std::uint8_t>(d.color.preset));
    }
    for (const auto& p : in.point_clouds) {
        h.write_u64(p.id.value);
        h.write_u8(p.header.loaded ? 1 : 0);
        write_identity(h, p.points);
        write_identity(h, p.chunks);
        h.write_u8(p.visible ? 1 : 0);
        h.write_f32(p.point_size);
        write_color(h, p.color);
    }
    for (const auto& r : in.rasters) {
        h.write_u64(r.id.value);
        h.write_u8(r.visible ? 1 : 0);
        h.write_u8(r.header.loaded ? 1 : 0);
        write_identity(h, r.preview);
    }
    return h.finish();
}

// Object geometry is not read; an edit shows up through the object's change sequence. Code that
// edits an object must advance that sequence, or the design-point markers keep their old
// positions. The cost grows with the number of objects.
std::uint64_t layer_state_fingerprint(const model::DesignDatabase& design) {
    SipHasher13 h;
    h.write_u64(design.layers.size());
    for (const auto& layer : design.layers) {
        h.write_u64(layer.id.value);
        h.write_u8(layer.visible ? 1 : 0);
    }
    h.write_u64(design.objects.size());
    for (const auto& object : design.objects) {
        h.write_u64(object.id().value);
        h.write_u64(object.layer().value);
        const auto change = design.object_change_sequence.find(object.id());
        // An object without a recorded change counts as sequence 0.
        h.write_u64(change == design.object_change_sequence.end() ? 0 : change->second);
    }
    return h.finish();
}

bool needs_idle_redraw(graphics::SceneRenderer& renderer, const FrameInputs& inputs, bool camera_moving,
                       std::chrono::steady_clock::time_point now) {
    const std::uint64_t fingerprint = scene_view_fingerprint(inputs);
    const auto& camera = renderer.camera;
    // Held slice keys and pending slice, orbit, pan and zoom input are the camera's own motion.
    const bool moving = camera_moving || graphics::camera_motion_active(camera);
    // An interaction stamped later than `now` counts as recent, which covers a `now` sampled
    // before it. Otherwise the window is half-open: 149 ms after the interaction is recent, 150 ms
    // is not.
    const bool recent = camera.last_interaction &&
                        (now < *camera.last_interaction ||
                         now - *camera.last_interaction < std::chrono::milliseconds(150));
    // The cached fingerprint is optional, and an empty one differs from any value. After
    // `invalidate_scene_caches` resets it, the next check therefore asks for a frame.
    const bool needed = moving || camera.drag_button.has_value() || recent ||
                        renderer.scene_streaming || renderer.cached_view_fingerprint != fingerprint;
    // Storing the value lets the checks settle: if the fingerprint was the sole reason, the next
    // check with the same inputs finds it equal and returns false. When no frame is needed, the
    // two already match.
    if (needed) renderer.cached_view_fingerprint = fingerprint;
    return needed;
}

}  // namespace vantric::rendering::graphics
