/*
 * Builds and uploads the vertex, index, batch and pick lists of the design objects that no static
 * stroke chunk holds. update_document asks the gate whether anything changed, brings the static
 * chunks up to date, builds the streams, uploads them and last of all marks the gate clean.
 * Objects are drawn in two groups, the selected and hovered ones at the end, and the list sizes
 * between the groups are remembered. While the key of the first group holds, a build cuts the
 * lists back to those sizes and redraws the second group alone. Texts have a key of their own, so
 * their glyph lists can outlive a full rebuild.
 */
#include "rendering/scene/document.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include <fmt/format.h>

#include "model/plane_geometry.h"
#include "model/siphash.h"
#include "rendering/scene/hatch.h"
#include "rendering/scene/layer_lookup.h"
#include "rendering/scene/scene_text.h"

namespace vantric::rendering::scene {

namespace gpu = platform::gpu;
using rendering::SceneVertex;

namespace {

constexpr float point_cross_along_px = 6.0f;
constexpr float point_cross_width = 1.0f;
constexpr float text_outline_width = 2.0f;
constexpr float translucent_below = 0.999f;
// Stricter than the batching threshold above: a solid fill of alpha 0.9995 is batched as opaque
// but does not get the opaque fill flag.
constexpr float opaque_fill_alpha = 0.99999988f;
constexpr float faded_alpha = 0.3f;
constexpr std::uint64_t document_index_range = std::uint64_t{1} << 32;

model::Vec3 mean_position(std::span<const model::PolyVertex> vertices) {
    // Avoids a division by zero for an empty list. The result is the average of the vertices, not
    // the centre of the area, so closely spaced vertices pull it towards them.
    if (vertices.empty()) return {};
    model::Vec3 sum;
    for (const auto& v : vertices) sum = sum + v.pos;
    return sum * (1.0 / static_cast<double>(vertices.size()));
}

bool is_finite(const model::Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

void grow(std::optional<model::Box3>& bounds, const model::Vec3& p) {
    // One NaN or infinite coordinate would spoil the whole box, so such points are left out. If no
    // finite point arrives the box stays empty, and the caller then records no draw range.
    if (!is_finite(p)) return;
    if (!bounds) {
        bounds = model::Box3{p, p};
        return;
    }
    include(*bounds, p);
}

// Undoes relative_to up to float rounding, so boxes made from it enclose the positions as they
// were stored in the streams.
model::Vec3 world_of(const rendering::Vec3& p, const model::Vec3& origin) {
    return {static_cast<double>(p[0]) + origin.x, static_cast<double>(p[1]) + origin.y,
            static_cast<double>(p[2]) + origin.z};
}

rendering::Vec3 relative_to(const model::Vec3& p, const model::Vec3& origin) {
    return {static_cast<float>(p.x - origin.x), static_cast<float>(p.y - origin.y), static_cast<float>(p.z - origin.z)};
}

// The fill triangulation of a closed polyline, from the cache while the polyline is unchanged.
const model::AreaTriangulation* fill_triangulation(FillCache& fills, const model::DesignPolyline& polyline,
                                                   std::uint64_t edit_sequence) {
    // One entry for a polyline id. The returned pointer leads into that entry, so it is good until
    // the entry is retriangulated or erased.
    auto [entry, inserted] = fills.try_emplace(polyline.id);
    FillTriangulation& fill = entry->second;
    // The inserted test matters because a new entry's sequence number could happen to equal the
    // wanted one. A failed triangulation is kept too, as an empty area, and is not tried again
    // until the polyline is edited.
    if (inserted || fill.edit_sequence != edit_sequence) {
        fill.edit_sequence = edit_sequence;
        fill.area = model::triangulate_closed_polyline(polyline.verts);
    }
    // Set on cache hits as well; build_document_streams erases the entries that a full rebuild did
    // not mark.
    fill.seen = true;
    return fill.area ? &*fill.area : nullptr;
}

// Appends a solid fill as scene triangles; nothing when an index would leave the u32 range.
void append_solid_fill(DocumentStreams& s, const model::AreaTriangulation& area, const Vec4& color,
                       const model::Vec3& origin) {
    // Both checks come before the first push, so an area that is too large or has an index outside
    // its points leaves the lists untouched. They also guarantee that base + index fits in 32 bits
    // below.
    const std::uint64_t base = s.fill_vertices.size();
    if (base + area.points.size() > document_index_range) return;
    for (std::uint32_t index : area.triangles) {
        if (index >= area.points.size()) return;
    }
    for (const auto& p : area.points) s.fill_vertices.push_back({relative_to(p, origin), color});
    for (std::uint32_t index : area.triangles) s.fill_indices.push_back(static_cast<std::uint32_t>(base + index));
}

// Whether the document streams draw the object at all: not baked into a chunk, its layer not hidden, not hidden
// itself.
bool is_drawn(const model::DesignObject& o, const DocumentScene& scene, const DesignSceneState& state,
              const LayerLookup& layers) {
    const model::ObjectId id = o.id();
    // A chunk already draws this object, so drawing it here would show it twice. The set has to be
    // current, which is why the chunks are synced before the streams are built. An object whose
    // layer is not found counts as visible.
    if (scene.static_strokes.static_stroke_objects.contains(id)) return false;
    if (const model::Layer* layer = layers.layer(o.layer()); layer != nullptr && !layer->visible) return false;
    return !set_contains(state.items.hidden, model::item_key(id));
}

// Everything the text lists depend on, over the texts in the order they are drawn.
std::uint64_t text_stream_key(std::span<const model::DesignObject* const> order, const DocumentScene& scene,
                              const DesignSceneState& state, const LayerLookup& layers,
                              const scene::TextSystem* text) {
    // Walks the texts with the same order and the same is_drawn test as the drawing loop, so an
    // equal key also means that the n-th kept pick box belongs to the n-th text. With texts A and
    // B, selecting A moves it behind B and changes the key.
    model::SipHasher13 h;
    h.write_u64(reinterpret_cast<std::uintptr_t>(text));
    for (double c : {state.scene_origin.x, state.scene_origin.y, state.scene_origin.z}) h.write_f64(c);
    for (const model::DesignObject* o : order) {
        const auto* t = o->get_if<model::DesignText>();
        if (t == nullptr || !is_drawn(*o, scene, state, layers)) continue;
        h.write_u64(t->id.value);
        for (double c : {t->pos.x, t->pos.y, t->pos.z}) h.write_f64(c);
        const bool edited = state.edited_text != nullptr && state.edited_text->id == t->id;
        // Keeps the two forms apart: an edited text is hashed with its rotation in degrees and its
        // own colour, a stored one with the rotation and effective colour of the object, and they
        // also end up in different draw classes.
        h.write_u8(edited ? 1 : 0);
        if (edited) {
            const EditedText& e = *state.edited_text;
            h.write_text(e.text);
            h.write_f64(e.height);
            h.write_f64(e.rotation_degrees);
            for (float c : e.color) h.write_f32(c);
        } else {
            h.write_text(t->content);
            h.write_f64(t->height);
            h.write_f64(t->rotation);
            for (float c : layers.effective_color(*o)) h.write_f32(c);
        }
    }
    return h.finish();
}

// One run over objects in draw order, appending to the scene's streams. It holds references, and
// its batch borrows the stroke lists, so strokes, hatches and text outlines of an object land next
// to each other in one index list.
struct ObjectLoop {
    DocumentScene& scene;
    const DesignSceneState& state;
    const LayerLookup& layers;
    scene::TextSystem* text;
    const rendering::RenderLog& log;
    StrokeBatch batch;
    bool reuse_text = false;      // the text lists of the last rebuild still hold
    std::size_t next_text = 0;    // with `reuse_text`: the next text's kept pick box

    DocumentStreams& streams() { return scene.streams; }

    void polyline(const model::DesignPolyline& p, const Vec4& color) {
        push_polyline_strokes(batch, p.verts, p.closed, color, p.line_weight);
        // The outline has been stroked by now. Clear polylines leave before the triangulation, so
        // they cost none and their old cache entry, if there is one, stays unmarked and is dropped
        // by the next full rebuild.
        if (!p.closed || p.verts.size() < 2 || p.fill == model::FillStyle::Clear) return;
        const auto* area = fill_triangulation(scene.fills, p, layers.edit_sequence(p.id));
        if (area == nullptr) return;
        switch (p.fill) {
            case model::FillStyle::Crosses:
            case model::FillStyle::Slashes: {
                // Computed once so that both directions of a Crosses fill share the same spacing;
                // Slashes stops after the 45° set.
                const double spacing = hatch_spacing(area->points);
                build_polygon_hatch(batch, area->points, area->triangles, color, 45.0f, spacing, p.line_weight);
                if (p.fill == model::FillStyle::Crosses)
                    build_polygon_hatch(batch, area->points, area->triangles, color, 135.0f, spacing, p.line_weight);
                break;
            }
            case model::FillStyle::Solid: append_solid_fill(streams(), *area, color, state.scene_origin); break;
            case model::FillStyle::Clear: break;
        }
    }

    void report_text_failure(model::ObjectId id, const Error& error) {
        std::string key = fmt::format("{}:{}", id.value, error.chain());
        // A text that fails in the same way on each rebuild is logged once; a different error for
        // the same id makes a new key and is logged again.
        if (!scene.reported_text_failures.insert(key).second) return;
        log.log(rendering::kLevelWarning, scene::kTextTarget,
                fmt::format("Could not lay out text object {}: {}", id.value, error.chain()));
    }

    void text_object(const model::DesignText& t, const Vec4& stored_color) {
        const bool edited = state.edited_text != nullptr && state.edited_text->id == t.id;
        const model::ItemKey key = model::item_key(t.id);
        // The glyphs and pick boxes are still in place, but the stroke lists were cut back or
        // cleared, so the outline has to be drawn again. Each drawn text uses up one kept box, in
        // the order the text key was made from.
        if (reuse_text) {
            if (next_text < streams().text_pick_boxes.size())
                text_outline(streams().text_pick_boxes[next_text++].corners, key, edited);
            return;
        }
        scene::DocumentTextObject object{t.content, {t.pos.x, t.pos.y, t.pos.z}, t.height, t.rotation, stored_color};
        if (edited) {
            const EditedText& edit = *state.edited_text;
            object.text = edit.text;
            object.height = edit.height;
            // The edit state holds degrees while the layout takes radians: 90 becomes about 1.571.
            // The stored rotation is passed on unchanged.
            object.rotation = edit.rotation_degrees * (std::numbers::pi / 180.0);
            object.color = edit.color;
        }
        // Stays 0 without a text system or after a failed layout. A pick box is pushed in those
        // cases too, because the reuse branch above counts one box for each drawn text.
        double width = 0.0;
        const std::uint32_t first_index = static_cast<std::uint32_t>(streams().text_indices.size());
        if (text != nullptr) {
            const std::array<double, 3> origin{state.scene_origin.x, state.scene_origin.y, state.scene_origin.z};
            auto appended = scene::append_document_text(*text, object, origin, streams().text_vertices,
                                                           streams().text_indices, log);
            if (appended) width = appended->width;
            else report_text_failure(t.id, appended.error());
        }
        const auto corners = model::text_label_box(t.pos, object.text, object.height, object.rotation, width);
        streams().text_pick_boxes.push_back({key, corners});
        text_outline(corners, key, edited);
        const std::uint32_t end_index = static_cast<std::uint32_t>(streams().text_indices.size());
        // An empty or failed text added no indices and needs no range.
        if (end_index == first_index) return;
        const DrawClass draw_class = edited ? DrawClass::OnTop : DrawClass::Highlighted;
        auto& ranges = streams().text_ranges;
        // Neighbouring texts of one class share a range: [0, 60) followed by [60, 90) becomes [0,
        // 90). An edited text between them breaks the run, as it is OnTop.
        if (!ranges.empty() && ranges.back().draw_class == draw_class && ranges.back().end_index == first_index)
            ranges.back().end_index = end_index;
        else
            ranges.push_back({first_index, end_index, draw_class});
    }

    // The box edges of the text being edited, or of a selected one.
    void text_outline(const std::array<model::Vec3, 4>& corners, model::ItemKey key, bool edited) {
        // Editing takes precedence over selection, so a text that is both gets the edited colour
        // here.
        if (!edited && !set_contains(state.items.selected, key)) return;
        const Vec4 outline = edited ? edited_text_outline_color : selection_color;
        for (int i = 0; i < 4; ++i)
            push_world_line_segment(batch, corners[i], corners[(i + 1) % 4], outline, text_outline_width);
    }

    // Draws one object and finds out what it added by comparing list sizes before and after. The
    // new slices are recorded twice: in object_draws, from which batches are made, and in
    // draw_ranges, from which colours are tinted.
    void object(const model::DesignObject& o) {
        if (!is_drawn(o, scene, state, layers)) return;
        const model::ItemKey key = model::item_key(o.id());
        const Vec4 color = layers.effective_color(o);
        auto& s = streams();
        const std::size_t stroke_vertices = s.stroke_vertices.size(), stroke_indices = s.stroke_indices.size();
        const std::size_t fill_vertices = s.fill_vertices.size(), fill_indices = s.fill_indices.size();
        model::Vec3 depth_point;
        bool opaque_solid = false;
        if (const auto* point = o.get_if<model::DesignPoint>()) {
            // Two bars of 2 × 6 = 12 px length centred on the point, one along the screen
            // direction of the world x axis and one along y.
            push_offset_stroke_quad(batch, point->pos, {1, 0, 0}, color, point_cross_along_px, point_cross_width);
            push_offset_stroke_quad(batch, point->pos, {0, 1, 0}, color, point_cross_along_px, point_cross_width);
            depth_point = point->pos;
        } else if (const auto* line = o.get_if<model::DesignPolyline>()) {
            polyline(*line, color);
            depth_point = mean_position(line->verts);
            opaque_solid = line->fill == model::FillStyle::Solid && color[3] >= opaque_fill_alpha;
        } else if (const auto* t = o.get_if<model::DesignText>()) {
            text_object(*t, color);
            depth_point = t->pos;
        }
        // Glyphs are not counted, since they go to the text lists. A text gets records here
        // through its outline, that is, while it is selected or edited.
        const bool added_indices = s.stroke_indices.size() > stroke_indices || s.fill_indices.size() > fill_indices;
        if (added_indices) {
            s.object_draws.push_back({key, static_cast<std::uint32_t>(stroke_indices),
                                      static_cast<std::uint32_t>(s.stroke_indices.size()),
                                      static_cast<std::uint32_t>(fill_indices),
                                      static_cast<std::uint32_t>(s.fill_indices.size()), depth_point});
        }
        const bool added_vertices = s.stroke_vertices.size() > stroke_vertices || s.fill_vertices.size() > fill_vertices;
        // A locked object is still drawn, but without a draw range, so apply_tints does not
        // recolour it.
        if (!added_vertices || set_contains(state.items.locked, key)) return;
        // Measured from the vertices just written, so arc pieces and hatch lines are included. The
        // stroke width is not, because it is stored as a pixel offset beside the position.
        std::optional<model::Box3> bounds;
        for (std::size_t i = stroke_vertices; i < s.stroke_vertices.size(); ++i)
            grow(bounds, world_of(s.stroke_vertices[i].position, state.scene_origin));
        for (std::size_t i = fill_vertices; i < s.fill_vertices.size(); ++i)
            grow(bounds, world_of(s.fill_vertices[i].position, state.scene_origin));
        if (!bounds) return;
        ObjectDrawRange range;
        range.key = key;
        range.bounds = *bounds;
        range.stroke_vertex_start = static_cast<std::uint32_t>(stroke_vertices);
        range.stroke_vertex_end = static_cast<std::uint32_t>(s.stroke_vertices.size());
        range.stroke_index_start = static_cast<std::uint32_t>(stroke_indices);
        range.stroke_index_end = static_cast<std::uint32_t>(s.stroke_indices.size());
        range.fill_vertex_start = static_cast<std::uint32_t>(fill_vertices);
        range.fill_vertex_end = static_cast<std::uint32_t>(s.fill_vertices.size());
        range.fill_index_start = static_cast<std::uint32_t>(fill_indices);
        range.fill_index_end = static_cast<std::uint32_t>(s.fill_indices.size());
        range.flags = opaque_solid ? opaque_solid_fill_flag : 0;
        s.draw_ranges.push_back(range);
    }
};

// Recolours the vertices of the record's ranges; `change` maps a colour to its tinted form.
template <typename Change>
void tint(DocumentStreams& s, const ObjectDrawRange& r, Change change) {
    for (std::uint32_t i = r.stroke_vertex_start; i < r.stroke_vertex_end && i < s.stroke_vertices.size(); ++i)
        s.stroke_vertices[i].color = change(s.stroke_vertices[i].color);
    for (std::uint32_t i = r.fill_vertex_start; i < r.fill_vertex_end && i < s.fill_vertices.size(); ++i)
        s.fill_vertices[i].color = change(s.fill_vertices[i].color);
}

// Recolours the records from `from` on. The passes run from weakest to strongest and the later
// ones replace the whole colour, so an object both faded and selected ends in the full selection
// colour. It must run before build_batches, which reads the resulting alpha.
void apply_tints(DocumentStreams& s, const DesignSceneState& state, std::size_t from) {
    const auto& items = state.items;
    const auto set = [](const Vec4& to) { return [to](const Vec4&) { return to; }; };
    // The lower bound keeps a vertex from being faded twice, which would turn alpha 0.3 into 0.09.
    // The min makes a start past the end an empty span, as subspan needs an offset within the
    // list.
    const auto ranges = std::span(s.draw_ranges).subspan(std::min(from, s.draw_ranges.size()));
    for (const auto& r : ranges) {
        if (set_contains(items.faded, r.key))
            tint(s, r, [](Vec4 c) {
                // An opaque colour drops to alpha 0.3, below translucent_below, so the object's
                // triangles are batched as Translucent.
                c[3] *= faded_alpha;
                return c;
            });
    }
    for (const auto& r : ranges)
        if (set_contains(items.highlighted, r.key)) tint(s, r, set(highlight_color));
    for (const auto& r : ranges)
        if (set_contains(items.selected, r.key)) tint(s, r, set(selection_color));
    if (state.hovered_object) {
        const model::ItemKey hovered = model::item_key(*state.hovered_object);
        for (const auto& r : ranges)
            if (r.key == hovered) tint(s, r, set(selection_color));
    }
}

// Appends a batch, or extends the latest batch of the same buffer when it has the same class, ends where this
// one starts and, for translucent batches, orders by the same depth point.
void add_batch(std::vector<DocumentDrawBatch>& batches, const DocumentDrawBatch& batch) {
    for (auto it = batches.rbegin(); it != batches.rend(); ++it) {
        // Strokes and fills have separate index lists, so a batch of the other buffer in between
        // does not matter. After Stroke [0, 6) and Fill [0, 3), a Stroke [6, 12) of the same class
        // extends the first to [0, 12). The search ends at the latest batch of its own buffer.
        if (it->buffer != batch.buffer) continue;
        const bool extends = it->draw_class == batch.draw_class && it->end_index == batch.first_index &&
                             (batch.draw_class != DrawClass::Translucent || it->depth_point == batch.depth_point);
        if (extends) {
            it->end_index = batch.end_index;
            return;
        }
        break;
    }
    batches.push_back(batch);
}

template <typename Vertex>
void batch_range(std::vector<DocumentDrawBatch>& batches, std::uint32_t start, std::uint32_t end,
                 std::span<const std::uint32_t> indices, std::span<const Vertex> vertices, DocumentBuffer buffer,
                 const model::Vec3& depth_point, std::optional<DrawClass> highlighted) {
    // Batch bounds are 32-bit, so the count is held to the largest value they can store.
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(indices.size(), document_index_range - 1));
    start = std::min(start, count);
    end = std::min(end, count);
    if (end <= start) return;
    // Drops a trailing partial triangle: 3 to 10 becomes 3 to 9. The loop below relies on it,
    // since it moves in steps of 3 and must land exactly on end.
    end = start + (end - start) / 3 * 3;
    if (end == start) return;
    // A forced class makes alpha irrelevant, so the slice goes in whole without being scanned.
    if (highlighted) {
        add_batch(batches, {start, end, depth_point, *highlighted, buffer});
        return;
    }
    auto class_of = [&](std::uint32_t triangle) {
        // The first vertex speaks for its triangle. An index beyond the vertex list is read as
        // opaque rather than followed.
        const std::uint32_t first = indices[triangle];
        const float alpha = first < vertices.size() ? vertices[first].color[3] : 1.0f;
        return alpha < translucent_below ? DrawClass::Translucent : DrawClass::Opaque;
    };
    std::uint32_t run_start = start;
    DrawClass run_class = class_of(start);
    // Runs one step past the last triangle to close the final run. With classes Opaque, Opaque,
    // Translucent over 0 to 9, t = 6 emits [0, 6) Opaque and t = 9 emits [6, 9) Translucent.
    for (std::uint32_t t = start + 3; t <= end; t += 3) {
        const bool last = t == end;
        const DrawClass c = last ? run_class : class_of(t);
        if (!last && c == run_class) continue;
        add_batch(batches, {run_start, t, depth_point, run_class, buffer});
        run_start = t;
        run_class = c;
    }
}

// Makes the batches of the object_draws records from `from` on, strokes before fills within an
// object. Earlier batches can still grow here, because add_batch may extend the last one.
void build_batches(DocumentStreams& s, const DesignSceneState& state, std::size_t from) {
    const auto& items = state.items;
    for (const auto& draw : std::span(s.object_draws).subspan(std::min(from, s.object_draws.size()))) {
        const bool edited = state.edited_text != nullptr && model::item_key(state.edited_text->id) == draw.key;
        const bool highlighted = set_contains(items.selected, draw.key) || set_contains(items.highlighted, draw.key) ||
                                 (state.hovered_object && model::item_key(*state.hovered_object) == draw.key) || edited;
        std::optional<DrawClass> forced;
        if (highlighted) forced = edited ? DrawClass::OnTop : DrawClass::Highlighted;
        batch_range<StrokeVertex>(s.batches, draw.stroke_index_start, draw.stroke_index_end, s.stroke_indices,
                                  s.stroke_vertices, DocumentBuffer::Stroke, draw.depth_point, forced);
        batch_range<SceneVertex>(s.batches, draw.fill_index_start, draw.fill_index_end, s.fill_indices, s.fill_vertices,
                                 DocumentBuffer::Fill, draw.depth_point, forced);
    }
}

void clear_streams(DocumentStreams& s, bool keep_text) {
    s.fill_vertices.clear();
    s.fill_indices.clear();
    s.stroke_vertices.clear();
    s.stroke_indices.clear();
    // The four text lists refer to one another by index and position, so they are kept or emptied
    // together.
    if (!keep_text) {
        s.text_vertices.clear();
        s.text_indices.clear();
        s.text_ranges.clear();
        s.text_pick_boxes.clear();
    }
    s.object_draws.clear();
    s.draw_ranges.clear();
    s.batches.clear();
}

// Sizes the stroke lists for what the objects will append, so that a drawing of millions of segments is
// written into its lists once instead of being copied at every doubling. Lists too small for it get a quarter
// more, so that the rebuilds after small additions (a selected string leaving its static chunk) find room.
// Hatches are not counted; the margin takes a few of them, and more simply let the lists grow as they would
// without the reservation.
void reserve_strokes(DocumentStreams& s, std::span<const model::DesignObject* const> order, const DocumentScene& scene,
                     const DesignSceneState& state, const LayerLookup& layers) {
    StrokeReservation needed;
    for (const model::DesignObject* o : order) {
        // The same test as in the drawing loop, so objects held by chunks or hidden take no room.
        if (!is_drawn(*o, scene, state, layers)) continue;
        if (const auto* line = o->get_if<model::DesignPolyline>()) {
            const auto r =
                polyline_stroke_reservation(line->verts, line->closed, line->line_weight, state.pixels_per_point);
            needed.vertices += r.vertices;
            needed.indices += r.indices;
        } else if (o->get_if<model::DesignPoint>() != nullptr || o->get_if<model::DesignText>() != nullptr) {
            needed.vertices += 16;  // a point's two quads, or the four edges of a text's outline
            needed.indices += 24;
        }
    }
    constexpr std::uint64_t margin = 65536;
    const auto reserve = [](auto& list, std::uint64_t count, std::uint64_t limit) {
        // Room left over from an earlier build is enough; reserving again would move the list for
        // nothing.
        if (count <= list.capacity()) return;
        // For 1 000 000 needed vertices the margin makes 1 065 536, and the extra quarter brings
        // the reservation to 1 331 920. Vertices are capped at 2^32 because the pushes refuse to
        // go beyond that.
        const std::uint64_t room = std::min({count + count / 4, limit, std::uint64_t{list.max_size()}});
        try {
            list.reserve(static_cast<std::size_t>(room));
        } catch (const std::exception&) {
            // Without the reservation the list grows as it is filled.
        }
    };
    reserve(s.stroke_vertices, needed.vertices + margin, document_index_range);
    reserve(s.stroke_indices, needed.indices + 3 * margin, std::numeric_limits<std::uint64_t>::max());
}

}  // namespace

std::vector<rendering::SceneStreamDrawItem> scene_stream_draw_items(std::span<const DocumentDrawBatch> batches) {
    std::vector<rendering::SceneStreamDrawItem> items;
    items.reserve(batches.size());
    for (const auto& b : batches) {
        items.push_back({b.first_index, b.end_index, {b.depth_point.x, b.depth_point.y, b.depth_point.z},
                         static_cast<std::uint8_t>(b.draw_class), static_cast<std::uint8_t>(b.buffer)});
    }
    return items;
}

GateDecision check_document_rebuild(DocumentRebuildGate& gate, std::uint64_t content_fingerprint,
                                    std::uint64_t revision, float pixels_per_point) {
    // The new fingerprint is stored at once, so the content change is reported a single time. The
    // dirty mark carries the duty to rebuild until finish_document_rebuild clears it, even if the
    // build in between is cut short by an exception.
    if (gate.stored_content_fingerprint != content_fingerprint) {
        gate.stored_content_fingerprint = content_fingerprint;
        gate.document_dirty = true;
        return {true, true};
    }
    // Written as a negated ≤ so that a NaN in either scale also leads to a rebuild; a plain >
    // would be false for it.
    const bool rebuild = gate.document_dirty || gate.built_revision != revision ||
                         !(std::abs(gate.document_pixels_per_point - pixels_per_point) <= 0x1p-23f);
    return {rebuild, false};
}

// To be called once the build and the upload are done, as it takes back the dirty mark.
void finish_document_rebuild(DocumentRebuildGate& gate, std::uint64_t revision, float pixels_per_point) {
    gate.built_revision = revision;
    gate.document_pixels_per_point = pixels_per_point;
    gate.document_dirty = false;
}

std::vector<const model::DesignObject*> sort_design_objects_for_drawing(const model::DesignDatabase& design,
                                                                        const ItemKeySet* selected,
                                                                        std::optional<model::ObjectId> hovered) {
    std::vector<const model::DesignObject*> order;
    order.reserve(design.objects.size());
    for (const auto& o : design.objects) order.push_back(&o);
    auto flagged = [&](const model::DesignObject* o) {
        return set_contains(selected, model::item_key(o->id())) || hovered == o->id();
    };
    // Stable, so the design's own order survives within both groups. Selected and hovered objects
    // move to the end, which build_document_streams relies on when it looks for where they begin.
    // The pointers are good while design.objects is not changed.
    std::stable_partition(order.begin(), order.end(), [&](const model::DesignObject* o) { return !flagged(o); });
    return order;
}

namespace {

std::uint64_t key_set_hash(const ItemKeySet* set) {
    std::uint64_t out = 0;
    if (set == nullptr) return out;
    for (const model::ItemKey& key : *set) {
        model::SipHasher13 h;
        h.write_u64(static_cast<std::uint64_t>(key.kind));
        h.write_u64(key.id);
        // XOR makes the result independent of the order in which the set is iterated. A null set
        // and an empty one both give 0, so switching between them does not force a rebuild.
        out ^= h.finish();
    }
    return out ^ set->size();
}

// Everything the lists of the unflagged objects depend on. An object that would sit in a static chunk were it
// not flagged is drawn from the streams only while flagged, so flagging it or not leaves those lists alone;
// any other flagged object is missing from them, and is part of the key.
std::uint64_t unflagged_key(std::span<const model::DesignObject* const> flagged, const DocumentScene& scene,
                            const DesignSceneState& state, const LayerLookup& layers,
                            const scene::TextSystem* text) {
    // The selected set and the hovered id are not hashed as such, which is what lets a hover or a
    // selection take the short path. The revision is hashed, so a rebuild for a new revision goes
    // the full way.
    model::SipHasher13 h;
    h.write_u64(reinterpret_cast<std::uintptr_t>(state.design));
    h.write_u64(state.design ? state.design->change_counter : 0);
    h.write_u64(state.revision);
    h.write_u64(reinterpret_cast<std::uintptr_t>(text));
    h.write_f32(state.pixels_per_point);
    for (double c : {state.scene_origin.x, state.scene_origin.y, state.scene_origin.z}) h.write_f64(c);
    for (const ItemKeySet* set : {state.items.hidden, state.items.locked, state.items.faded, state.items.highlighted})
        h.write_u64(key_set_hash(set));
    h.write_u8(state.edited_text ? 1 : 0);
    if (const EditedText* e = state.edited_text) {
        h.write_u64(e->id.value);
        h.write_text(e->text);
        h.write_f64(e->height);
        h.write_f64(e->rotation_degrees);
        for (float c : e->color) h.write_f32(c);
    }
    const StaticStrokeLimits& limits = scene.static_strokes.limits;
    h.write_u64(limits.vertices);
    h.write_u64(limits.indices);
    for (const model::DesignObject* o : flagged) {
        // Selecting an object that a chunk would otherwise hold leaves the key alone, as the
        // unflagged lists lack it either way. Selecting another object takes it out of those
        // lists, so its id goes into the key and a full rebuild follows.
        if (static_when_unflagged(*o, layers.effective_color(*o), state, limits)) continue;
        h.write_u64(o->id().value);
    }
    return h.finish();
}

// Remembers where the unflagged part of the lists ends. It has to run after that part is tinted
// and batched and before the first flagged object is appended.
void mark_unflagged(DocumentStreams& s, std::uint64_t key, std::size_t text_pick_boxes) {
    DocumentStreams::Unflagged u;
    u.key = key;
    u.stroke_vertices = s.stroke_vertices.size();
    u.stroke_indices = s.stroke_indices.size();
    u.fill_vertices = s.fill_vertices.size();
    u.fill_indices = s.fill_indices.size();
    u.object_draws = s.object_draws.size();
    u.draw_ranges = s.draw_ranges.size();
    u.text_pick_boxes = text_pick_boxes;
    // Copied whole instead of by size: a flagged object's first batch may extend the last
    // unflagged one in place, and cutting the list to its old length would not undo that.
    u.batches = s.batches;
    s.unflagged = std::move(u);
}

}  // namespace

// Fills the streams from the design by one of two paths, short when the unflagged key matches and
// full otherwise. Without a design the order is empty and the full path leaves the lists cleared.
void build_document_streams(DocumentScene& scene, const DesignSceneState& state, scene::TextSystem* text,
                            const rendering::RenderLog& log) {
    DocumentStreams& s = scene.streams;
    const LayerLookup layers(state.design);
    std::vector<const model::DesignObject*> order;
    if (state.design != nullptr)
        order = sort_design_objects_for_drawing(*state.design, state.items.selected, state.hovered_object);
    // The selected and hovered objects: the end of the draw order.
    std::size_t first_flagged = order.size();
    if ((state.items.selected != nullptr && !state.items.selected->empty()) || state.hovered_object) {
        // The sort put flagged objects last, so walking back from the end stops at the first
        // unflagged one and first_flagged is where the second group starts.
        while (first_flagged > 0) {
            const model::DesignObject* o = order[first_flagged - 1];
            if (!set_contains(state.items.selected, model::item_key(o->id())) && state.hovered_object != o->id()) break;
            --first_flagged;
        }
    }
    const auto flagged = std::span(order).subspan(first_flagged);
    const std::uint64_t unflagged = unflagged_key(flagged, scene, state, layers, text);

    if (s.unflagged && s.unflagged->key == unflagged) {
        // Only flags of objects that the unflagged lists never hold changed: those lists stay, the flagged
        // objects are drawn again after them.
        const DocumentStreams::Unflagged& u = *s.unflagged;
        // The flagged objects of the last build came after these sizes, so the resizes cut them
        // off and leave the unflagged vertices with their tints. `u` refers into s.unflagged,
        // which must not be replaced on this path.
        s.stroke_vertices.resize(u.stroke_vertices);
        s.stroke_indices.resize(u.stroke_indices);
        s.fill_vertices.resize(u.fill_vertices);
        s.fill_indices.resize(u.fill_indices);
        s.object_draws.resize(u.object_draws);
        s.draw_ranges.resize(u.draw_ranges);
        s.batches = u.batches;
        s.text_changed = false;
        // Tells the upload where the changed tail begins; what lies before it is the same as in
        // the last build.
        s.rewritten_stroke_vertices = u.stroke_vertices;
        s.rewritten_stroke_indices = u.stroke_indices;
        s.rewritten_fill_vertices = u.fill_vertices;
        s.rewritten_fill_indices = u.fill_indices;
        // Starts with text reuse on and at the first pick box behind those of the unflagged texts,
        // so flagged texts find their own boxes.
        ObjectLoop loop{scene, state, layers, text, log,
                        {s.stroke_vertices, s.stroke_indices, state.scene_origin, state.pixels_per_point, {}}, true,
                        u.text_pick_boxes};
        for (const model::DesignObject* o : flagged) loop.object(*o);
        apply_tints(s, state, u.draw_ranges);
        build_batches(s, state, u.object_draws);
        return;
    }

    // Unmarks the cached fills for the pruning below. The short path does not prune, because it
    // visits the flagged objects alone and says nothing about the others.
    for (auto& [id, fill] : scene.fills) fill.seen = false;
    const std::uint64_t key = text_stream_key(order, scene, state, layers, text);
    const bool reuse = s.text_key == key;
    s.text_key = key;
    s.text_changed = !reuse;
    clear_streams(s, reuse);
    s.rewritten_stroke_vertices = s.rewritten_stroke_indices = 0;
    s.rewritten_fill_vertices = s.rewritten_fill_indices = 0;
    // After the clearing, so that a list which has to move has no elements to copy, and before the
    // loop, whose batch then appends into the reserved room.
    reserve_strokes(s, order, scene, state, layers);
    ObjectLoop loop{scene, state, layers, text, log,
                    {s.stroke_vertices, s.stroke_indices, state.scene_origin, state.pixels_per_point, {}}, reuse};
    for (const model::DesignObject* o : std::span(order).first(first_flagged)) loop.object(*o);
    // The tints and batches of the unflagged objects do not depend on the flagged ones that follow.
    apply_tints(s, state, 0);
    // Batched now, not together with the flagged objects, because the snapshot on the next line
    // has to include these batches.
    build_batches(s, state, 0);
    // With reused texts the pick box list already holds the flagged texts' boxes, so its size
    // would be too large; the number of boxes used so far is the right mark.
    mark_unflagged(s, unflagged, reuse ? loop.next_text : s.text_pick_boxes.size());
    for (const model::DesignObject* o : flagged) loop.object(*o);
    // Waits for both loops, as a flagged polyline marks its fill in the second one.
    std::erase_if(scene.fills, [](const auto& entry) { return !entry.second.seen; });
    // Starts behind the unflagged records, which have had their tints and batches above.
    apply_tints(s, state, s.unflagged->draw_ranges);
    build_batches(s, state, s.unflagged->object_draws);
}

void rebuild_document_geometry(DocumentScene& scene, const DesignSceneState& state, const StaticStrokeLimits& limits,
                               scene::TextSystem* text, const rendering::RenderLog& log) {
    // Must come first: is_drawn leaves out what the chunks hold, and a selected object that has
    // just left its chunk would otherwise be missing from both.
    sync_static_stroke_chunks(scene.static_strokes, state, limits);
    build_document_streams(scene, state, text, log);
}

void upload_document_streams(DocumentStreams& s, rendering::StreamBuffers& buffers, const gpu::Device& device,
                             gpu::Queue& queue, const rendering::RenderLog& log) {
    rendering::truncate_scene_vertex_stream(device, s.fill_vertices, s.fill_indices, buffers.fill, log);
    rendering::truncate_stroke_vertex_stream(device, s.stroke_vertices, s.stroke_indices, buffers.stroke, log);
    if (s.text_changed)
        rendering::truncate_scene_vertex_stream(device, s.text_vertices, s.text_indices, buffers.document_text, log);
    // Only buffers that hold the unflagged lists of this build keep them.
    const bool kept = s.unflagged && s.uploaded_unflagged == s.unflagged->key;
    // A partial upload is right when the GPU buffers hold the same unflagged part, that is, when
    // the last upload had the same key. After a full rebuild the rewritten starts are 0, so the
    // tail covers the whole list in any case.
    const rendering::StreamTail fill_tail =
        kept ? rendering::StreamTail{s.rewritten_fill_vertices, s.rewritten_fill_indices} : rendering::StreamTail{};
    const rendering::StreamTail stroke_tail =
        kept ? rendering::StreamTail{s.rewritten_stroke_vertices, s.rewritten_stroke_indices} : rendering::StreamTail{};
    rendering::upload_stream(device, queue, buffers.fill, std::span<const SceneVertex>(s.fill_vertices), s.fill_indices,
                            log, fill_tail);
    rendering::upload_stream(device, queue, buffers.stroke, std::span<const StrokeVertex>(s.stroke_vertices),
                            s.stroke_indices, log, stroke_tail);
    // Recorded after the two uploads it describes, for the comparison at the next call.
    if (s.unflagged) s.uploaded_unflagged = s.unflagged->key;
    if (s.text_changed)
        rendering::upload_stream(device, queue, buffers.document_text, std::span<const SceneVertex>(s.text_vertices),
                                s.text_indices, log);
}

DocumentFrame update_document(DocumentScene& scene, const DesignSceneState& state, std::uint64_t content_fingerprint,
                              scene::TextSystem* text, DocumentGpu gpu, const rendering::RenderLog& log) {
    const GateDecision decision =
        check_document_rebuild(scene.gate, content_fingerprint, state.revision, state.pixels_per_point);
    // A changed fingerprint implies a rebuild, so content_changed is false on this return.
    if (!decision.rebuild) return {false, decision.content_changed};
    // One limit serves both calls below, so chunks are planned and uploaded against the same
    // buffer size.
    const std::uint64_t max_buffer_size = gpu.device.limits().max_buffer_size;
    rebuild_document_geometry(scene, state, static_stroke_limits(max_buffer_size), text, log);
    upload_static_stroke_chunks(scene.static_strokes, gpu.device, gpu.queue, max_buffer_size, log);
    upload_document_streams(scene.streams, gpu.streams, gpu.device, gpu.queue, log);
    // Last, so that a build or upload that throws leaves the gate asking for a rebuild on the next
    // call.
    finish_document_rebuild(scene.gate, state.revision, state.pixels_per_point);
    return {true, decision.content_changed};
}

}  // namespace vantric::rendering::scene
