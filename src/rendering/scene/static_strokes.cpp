/*
 * Keeps the strokes of plain opaque polylines in chunks of one layer each, so that an edit
 * rebuilds the chunks it touches and leaves the others alone. `sync_static_stroke_chunks` runs
 * first: it decides which objects belong, places their pieces by reserved size, marks chunks dirty
 * and rebuilds those in parallel. `upload_static_stroke_chunks` then sends the changed tail of
 * each rebuilt chunk to the GPU. The shared state is `StaticStrokeCache`; an object's assignment
 * holds its chunk indices and the stroke key it was last drawn with, which tells a later sync
 * whether to draw it again.
 */
#include "rendering/scene/static_strokes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <tbb/parallel_for.h>

#include "model/siphash.h"
#include "rendering/scene/layer_lookup.h"

namespace vantric::rendering::scene {

namespace gpu = platform::gpu;

namespace {

// Caps a chunk even where the GPU would take a larger buffer, which bounds the work of rebuilding
// one chunk.
constexpr std::uint64_t max_static_chunk_vertices = 524288;  // 2^19
constexpr float opaque_alpha = 0.999f;
// A bulge up to this size, 2^-52, counts as a straight segment.
constexpr double max_bulge = 2.220446049250313e-16;
// The most one straight segment can append: its quad and the round join at its start vertex.
constexpr std::uint64_t segment_vertices_at_most = 4 + 18;
constexpr std::uint64_t segment_indices_at_most = 6 + 48;

// Subtracts from the limit instead of adding the two counts, so huge counts cannot wrap. With a
// limit of 100, a total of 90 and 20 added, it tests 90 <= 80 and refuses.
bool fits(std::uint64_t total, std::uint64_t added, std::uint64_t limit) { return added <= limit && total <= limit - added; }

bool piece_fits(const StaticStrokeChunk& chunk, const StrokeReservation& r, const StaticStrokeLimits& limits) {
    return fits(chunk.vertex_total, r.vertices, limits.vertices) && fits(chunk.index_total, r.indices, limits.indices);
}

// Takes every piece of the object out of the chunks it was placed in.
void remove_object(StaticStrokeCache& cache, const ChunkAssignment& assignment, model::ObjectId id) {
    // The first `built_members` members are the ones whose strokes are in the lists. The leavers
    // among them are therefore counted before the erase, while positions still tell built from
    // newly placed; the erase keeps the order, so the lowered count marks the same boundary. The
    // chunk's reserved totals stay as they are until `finish_rebuild` recounts them, so the freed
    // room is not offered to other pieces before that.
    auto remove_from = [&](std::uint64_t index) {
        if (index >= cache.chunks.size()) return;
        auto& chunk = cache.chunks[index];
        std::size_t built_left = 0;
        for (std::size_t i = 0; i < chunk.members.size() && i < chunk.built_members; ++i)
            if (chunk.members[i].object == id) ++built_left;
        if (built_left > 0) {
            chunk.built_members -= built_left;
            chunk.left_since_built.push_back(id);
        }
        std::erase_if(chunk.members, [&](const StaticStrokePiece& p) { return p.object == id; });
        chunk.dirty = true;
    };
    remove_from(assignment.chunk);
    // Two pieces of one object can share a chunk, so an index may come up twice; the second pass
    // finds no members left and changes only the dirty flag, which is already set.
    for (std::uint64_t index : assignment.more_chunks) remove_from(index);
}

ChunkAssignment place_all(StaticStrokeCache& cache, model::LayerId layer, const std::vector<StaticStrokePiece>& pieces,
                          const StaticStrokeLimits& limits) {
    ChunkAssignment assignment;
    // The first piece's chunk goes into `chunk` and the others into `more_chunks`, in piece order.
    // `place_object` turns away an empty list before calling this.
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const std::uint64_t index = place_static_stroke_piece(cache, layer, pieces[k], limits);
        if (k == 0) assignment.chunk = index;
        else assignment.more_chunks.push_back(index);
    }
    return assignment;
}

// A changed object that is still one piece keeps its place when its chunk has room for its new size.
bool replace_in_place(StaticStrokeChunk& chunk, model::ObjectId id, const StaticStrokePiece& piece,
                      const StaticStrokeLimits& limits) {
    auto member = std::find_if(chunk.members.begin(), chunk.members.end(),
                               [&](const StaticStrokePiece& p) { return p.object == id; });
    if (member == chunk.members.end()) return false;
    // The object's old reservation is given back before the test, so only the difference counts.
    // With 1000 vertices reserved, 100 of them for this object, a new size of 150 is tested as 900
    // + 150. The `min` keeps the unsigned subtraction from wrapping.
    const std::uint64_t vertices = chunk.vertex_total - std::min(chunk.vertex_total, member->reserved.vertices);
    const std::uint64_t indices = chunk.index_total - std::min(chunk.index_total, member->reserved.indices);
    if (!fits(vertices, piece.reserved.vertices, limits.vertices) || !fits(indices, piece.reserved.indices, limits.indices))
        return false;
    chunk.vertex_total = vertices + piece.reserved.vertices;
    chunk.index_total = indices + piece.reserved.indices;
    *member = piece;
    chunk.dirty = true;
    // The strokes now in the lists for this member are outdated and may lie between others, so the
    // rebuild has to start from empty lists instead of only closing gaps and appending.
    chunk.members_changed_otherwise = true;
    return true;
}

model::Vec3 world_position(const StrokeVertex& v, const model::Vec3& origin) {
    return {static_cast<double>(v.position[0]) + origin.x, static_cast<double>(v.position[1]) + origin.y,
            static_cast<double>(v.position[2]) + origin.z};
}

bool is_finite(const model::Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The bounds of the finite positions among the vertices, or none.
std::optional<model::Box3> finite_bounds(std::span<const StrokeVertex> vertices, const model::Vec3& origin) {
    std::optional<model::Box3> bounds;
    for (const auto& v : vertices) {
        const model::Vec3 p = world_position(v, origin);
        // A single NaN or infinite coordinate would make the box useless, so such vertices are
        // left out of it.
        if (!is_finite(p)) continue;
        if (!bounds) bounds = model::Box3{p, p};
        else include(*bounds, p);
    }
    return bounds;
}

struct RebuiltKey {
    model::ObjectId id;
    std::uint64_t key = 0;
};

// Tessellates one member at the end of the chunk's lists; returns the stroke key it was drawn with, none when
// its object is gone or is no polyline.
std::optional<RebuiltKey> append_member(StaticStrokeChunk& chunk, const StaticStrokePiece& piece,
                                        const model::DesignDatabase* design, const LayerLookup& layers,
                                        const model::Vec3& origin, float scale) {
    // The object is looked up by id at each rebuild; the chunk holds no pointer into the design
    // that an edit could leave dangling.
    const model::DesignObject* object = design ? model::find_design_object(*design, piece.object) : nullptr;
    const auto* polyline = object ? object->get_if<model::DesignPolyline>() : nullptr;
    if (polyline == nullptr) return std::nullopt;
    StrokeBatch batch{chunk.vertices, chunk.indices, origin, scale, {}};
    const Vec4 color = layers.effective_color(*object);
    // The sizes before tessellation mark where this piece begins, and together with the sizes
    // afterwards they give the half-open ranges of its draw item.
    const std::size_t first_vertex = chunk.vertices.size(), first_index = chunk.indices.size();
    push_polyline_strokes_range(batch, polyline->verts, polyline->closed, color, polyline->line_weight,
                                piece.first_segment, piece.end_segment);
    if (chunk.vertices.size() > first_vertex) {
        const auto added = std::span(chunk.vertices).subspan(first_vertex);
        // Without a finite position there is no item, though the strokes stay in the lists.
        // `take_out_leavers` notices that gap later and makes the chunk rebuild in full.
        if (auto bounds = finite_bounds(added, origin)) {
            ObjectDrawRange range;
            range.key = model::item_key(piece.object);
            range.bounds = *bounds;
            range.stroke_vertex_start = static_cast<std::uint32_t>(first_vertex);
            range.stroke_vertex_end = static_cast<std::uint32_t>(chunk.vertices.size());
            range.stroke_index_start = static_cast<std::uint32_t>(first_index);
            range.stroke_index_end = static_cast<std::uint32_t>(chunk.indices.size());
            chunk.items.push_back(range);
        }
    }
    // The key is built from the colour just drawn with, so what is recorded matches what is in the
    // lists. It is returned even when the piece added no vertices; otherwise the object would look
    // changed at a later comparison.
    return RebuiltKey{piece.object, static_stroke_object_key(layers.edit_sequence(piece.object), color, polyline->layer)};
}

// Takes the strokes of the members that left out of the lists, closing the gaps. Only possible while every
// stroke of the lists belongs to an item (a member whose strokes are all non-finite has none): false otherwise.
bool take_out_leavers(StaticStrokeChunk& chunk) {
    // This first pass only reads: the items must cover both lists from start to end without a gap.
    // Returning false here leaves the lists untouched for the full rebuild.
    std::size_t vertex = 0, index = 0;
    for (const auto& item : chunk.items) {
        if (item.stroke_vertex_start != vertex || item.stroke_index_start != index) return false;
        vertex = item.stroke_vertex_end, index = item.stroke_index_end;
    }
    if (vertex != chunk.vertices.size() || index != chunk.indices.size()) return false;
    std::unordered_set<std::uint64_t> left;
    // Leavers are matched by object id, which takes out all pieces of an object at once. One that
    // left and was placed again in this chunk works too, as its new piece is appended only after
    // this step.
    for (const model::ObjectId id : chunk.left_since_built) left.insert(id.value);
    std::size_t vertex_shift = 0, index_shift = 0, kept = 0;
    bool moved = false;
    for (std::size_t k = 0; k < chunk.items.size(); ++k) {
        ObjectDrawRange item = chunk.items[k];
        const std::size_t vertices = item.stroke_vertex_end - item.stroke_vertex_start;
        const std::size_t indices = item.stroke_index_end - item.stroke_index_start;
        if (left.contains(item.key.id)) {
            // Everything before the first leaver stays where it is and need not be uploaded again.
            // The `min` keeps an even earlier start left by an upload still pending.
            if (!moved) {
                chunk.upload_vertices_from = std::min<std::size_t>(chunk.upload_vertices_from, item.stroke_vertex_start);
                chunk.upload_indices_from = std::min<std::size_t>(chunk.upload_indices_from, item.stroke_index_start);
            }
            moved = true;
            vertex_shift += vertices, index_shift += indices;
            continue;
        }
        // Closes the gap by moving the survivor down. If items cover vertices 0-10, 10-30 and
        // 30-40 and the middle one leaves, the shift is 20: the last item moves to 10-20 and each
        // of its indices drops by 20, since indices count from the start of the chunk.
        if (vertex_shift != 0 || index_shift != 0) {
            std::copy(chunk.vertices.begin() + item.stroke_vertex_start, chunk.vertices.begin() + item.stroke_vertex_end,
                      chunk.vertices.begin() + (item.stroke_vertex_start - vertex_shift));
            for (std::size_t i = item.stroke_index_start; i < item.stroke_index_end; ++i)
                chunk.indices[i - index_shift] = chunk.indices[i] - static_cast<std::uint32_t>(vertex_shift);
            item.stroke_vertex_start -= static_cast<std::uint32_t>(vertex_shift);
            item.stroke_vertex_end -= static_cast<std::uint32_t>(vertex_shift);
            item.stroke_index_start -= static_cast<std::uint32_t>(index_shift);
            item.stroke_index_end -= static_cast<std::uint32_t>(index_shift);
        }
        // `kept` never runs ahead of `k`, and the item was copied out above, so writing back into
        // the same list loses nothing.
        chunk.items[kept++] = item;
    }
    chunk.items.resize(kept);
    chunk.vertices.resize(chunk.vertices.size() - vertex_shift);
    chunk.indices.resize(chunk.indices.size() - index_shift);
    return true;
}

void finish_rebuild(StaticStrokeChunk& chunk) {
    // Recounting from the members gives back the room of those that left, which later placements
    // can then use.
    chunk.vertex_total = 0;
    chunk.index_total = 0;
    for (const StaticStrokePiece& piece : chunk.members) {
        chunk.vertex_total += piece.reserved.vertices;
        chunk.index_total += piece.reserved.indices;
    }
    // Built from the items and not from the members, so the box covers only strokes with finite
    // positions; a chunk without items has no bounds.
    chunk.bounds.reset();
    for (const auto& item : chunk.items) {
        if (!chunk.bounds) chunk.bounds = item.bounds;
        else include(*chunk.bounds, item.bounds);
    }
    // From here on all members count as built, which is the starting point `remove_object` and the
    // next rebuild rely on.
    chunk.built_members = chunk.members.size();
    chunk.left_since_built.clear();
    chunk.members_changed_otherwise = false;
    chunk.dirty = false;
    chunk.needs_upload = true;
}

// Re-tessellates one chunk from its members, or, when only whole members left and others were placed after
// them, takes the leavers out and adds the newcomers; returns the stroke key each member drawn now was drawn with.
std::vector<RebuiltKey> rebuild_chunk(StaticStrokeChunk& chunk, const model::DesignDatabase* design,
                                      const LayerLookup& layers, const model::Vec3& origin, float scale) {
    std::vector<RebuiltKey> keys;
    const std::size_t vertices_before = chunk.vertices.size(), indices_before = chunk.indices.size();
    // With no upload pending, the changed part is taken to start at the end of the lists, and
    // leavers then move it forward. With one pending, its earlier start has to stay, because that
    // part was not sent yet.
    if (!chunk.needs_upload) chunk.upload_vertices_from = vertices_before, chunk.upload_indices_from = indices_before;
    // The order matters: `take_out_leavers` changes the lists, so it runs only once the cheaper
    // tests allow an in-place update.
    const bool in_place = !chunk.members_changed_otherwise && chunk.built_members <= chunk.members.size() &&
                          take_out_leavers(chunk);
    // Members before this position already have their strokes in the lists. If 5 were built, 2 of
    // them left and 1 was placed, `built_members` is 3 of 4 members and only the last is
    // tessellated.
    std::size_t first = chunk.built_members;
    if (!in_place) {
        chunk.vertices.clear();
        chunk.indices.clear();
        chunk.items.clear();
        chunk.upload_vertices_from = chunk.upload_indices_from = 0;
        first = 0;
    }
    chunk.upload_vertices_from = std::min(chunk.upload_vertices_from, chunk.vertices.size());
    chunk.upload_indices_from = std::min(chunk.upload_indices_from, chunk.indices.size());
    for (std::size_t m = first; m < chunk.members.size(); ++m)
        if (auto key = append_member(chunk, chunk.members[m], design, layers, origin, scale)) keys.push_back(*key);
    // Comes last, since the loop above still needs the old `built_members` boundary and the items
    // it collects here.
    finish_rebuild(chunk);
    return keys;
}

// The layers' ids and colours, on which every by-layer object's stroke key depends.
std::uint64_t layer_color_fingerprint(const model::DesignDatabase* design) {
    model::SipHasher13 h;
    if (design == nullptr) return h.finish();
    // Writing the count first makes the number of layers part of the hash, ahead of their
    // contents.
    h.write_u64(design->layers.size());
    for (const model::Layer& layer : design->layers) {
        h.write_u64(layer.id.value);
        for (float c : layer.color) h.write_f32(c);
    }
    return h.finish();
}

}  // namespace

StaticStrokeLimits static_stroke_limits(std::uint64_t max_buffer_size) {
    // The index limit is a whole number of triangles: 12 bytes hold three 32-bit indices, so a
    // buffer of 100 bytes allows 8 triangles, or 24 indices.
    return {std::min(max_buffer_size / sizeof(StrokeVertex), max_static_chunk_vertices), (max_buffer_size / 12) * 3};
}

std::uint64_t static_stroke_object_key(std::uint64_t edit_sequence, const Vec4& color, model::LayerId layer) {
    // Vertices and line weight are not hashed, so a change to them shows only through the edit
    // sequence. Colour is hashed in its own right because a by-layer object can change colour when
    // its layer does.
    model::SipHasher13 h;
    h.write_u64(edit_sequence);
    h.write_u64(color.size());
    for (float c : color) h.write_f32(c);
    h.write_u64(layer.value);
    return h.finish();
}

std::uint64_t place_static_stroke_piece(StaticStrokeCache& cache, model::LayerId layer, const StaticStrokePiece& piece,
                                        const StaticStrokeLimits& limits) {
    std::uint64_t index = 0;
    // First fit: the piece goes to the earliest chunk of its layer with room for both its vertices
    // and its indices, going by reserved sizes and not by what has been tessellated.
    for (; index < cache.chunks.size(); ++index) {
        const auto& chunk = cache.chunks[index];
        if (chunk.layer == layer && piece_fits(chunk, piece.reserved, limits)) break;
    }
    // A new chunk takes the piece without a size test, so callers must pass pieces cut to the
    // limits, as `static_stroke_pieces` does. Chunks are only cleared all together, along with the
    // assignments, which keeps the stored indices valid.
    if (index == cache.chunks.size()) {
        cache.chunks.emplace_back();
        cache.chunks.back().layer = layer;
    }
    auto& chunk = cache.chunks[index];
    chunk.members.push_back(piece);
    chunk.vertex_total += piece.reserved.vertices;
    chunk.index_total += piece.reserved.indices;
    chunk.dirty = true;
    return index;
}

void update_static_strokes(StaticStrokeCache& cache, model::LayerId layer, model::ObjectId object,
                           std::uint64_t vertex_count, std::uint64_t index_count, const StaticStrokeLimits& limits) {
    // Only the counts are known here, so the segment range is left open at its end to stand for
    // the whole object.
    const StaticStrokePiece whole{object, 0, std::numeric_limits<std::uint64_t>::max(), {vertex_count, index_count}};
    ChunkAssignment assignment;
    assignment.chunk = place_static_stroke_piece(cache, layer, whole, limits);
    cache.chunk_assignments.insert_or_assign(object, std::move(assignment));
}

std::vector<StaticStrokePiece> static_stroke_pieces(model::ObjectId object, std::size_t vertex_count, bool closed,
                                                    const StaticStrokeLimits& limits) {
    const std::uint64_t segments = polyline_segment_count(vertex_count, closed);
    const StrokeReservation whole = straight_polyline_reservation(vertex_count, closed);
    if (whole.vertices <= limits.vertices && whole.indices <= limits.indices) return {{object, 0, segments, whole}};
    // Sized for the worst case, so a piece fits an empty chunk whatever joins it needs. A limit of
    // 524288 vertices gives 524288 / 22 = 23831 segments when the index limit is not tighter;
    // cutting 200000 segments then makes 9 pieces, the last with 9352.
    const std::uint64_t per_piece =
        std::min(limits.vertices / segment_vertices_at_most, limits.indices / segment_indices_at_most);
    // Not even one segment fits. The empty result tells callers to keep the object out of the
    // chunks, and it also avoids the division by zero below.
    if (per_piece == 0) return {};
    std::vector<StaticStrokePiece> pieces;
    pieces.reserve(static_cast<std::size_t>((segments + per_piece - 1) / per_piece));
    for (std::uint64_t first = 0; first < segments; first += per_piece) {
        const std::uint64_t end = std::min(segments, first + per_piece);
        pieces.push_back({object, first, end, straight_polyline_range_reservation(vertex_count, closed, first, end)});
    }
    return pieces;
}

bool is_static_stroke_object(const model::DesignObject& object, const Vec4& color, const DesignSceneState& state) {
    const auto* polyline = object.get_if<model::DesignPolyline>();
    if (polyline == nullptr) return false;
    // Fill matters only on a closed outline, so an open polyline stays eligible whatever its fill
    // style.
    if (polyline->closed && polyline->fill != model::FillStyle::Clear) return false;
    // The negated comparison makes a NaN alpha count as not opaque.
    if (!(color[3] >= opaque_alpha)) return false;
    const model::ItemKey key = model::item_key(polyline->id);
    const auto& items = state.items;
    for (const ItemKeySet* set : {items.hidden, items.locked, items.selected, items.faded, items.highlighted}) {
        if (set_contains(set, key)) return false;
    }
    if (state.hovered_object == polyline->id) return false;
    // Curved segments are kept out because the reservations used for placing assume straight ones.
    return std::none_of(polyline->verts.begin(), polyline->verts.end(),
                        [](const model::PolyVertex& v) { return std::abs(v.bulge) > max_bulge; });
}

namespace {

// The design objects that the item sets and the hover keep out of the chunks, whatever else they are.
model::ObjectIdSet excluded_objects(const DesignSceneState& state) {
    model::ObjectIdSet out;
    const auto& items = state.items;
    // These sets and the hover must match the ones `is_static_stroke_object` tests. The short path
    // of the sync looks only at objects that entered or left this result, so a set missing here
    // would leave objects in the wrong place.
    for (const ItemKeySet* set : {items.hidden, items.locked, items.selected, items.faded, items.highlighted}) {
        if (set == nullptr) continue;
        for (const model::ItemKey& key : *set)
            if (key.kind == model::EntityKind::DesignObject) out.insert(model::ObjectId{key.id});
    }
    if (state.hovered_object) out.insert(*state.hovered_object);
    return out;
}

// Brings one object's place in the chunks up to date. False when it belongs in none (the caller removes it).
bool place_object(StaticStrokeCache& cache, const model::DesignObject& object, const LayerLookup& layers,
                  const DesignSceneState& state, const StaticStrokeLimits& limits, bool keys_current,
                  std::uint64_t sync) {
    const Vec4 color = layers.effective_color(object);
    if (!is_static_stroke_object(object, color, state)) return false;
    const auto& polyline = *object.get_if<model::DesignPolyline>();
    auto found = cache.chunk_assignments.find(polyline.id);
    // With nothing changed that a stroke key depends on, a placed object is up to date, and
    // cutting it into pieces and hashing its key are skipped. Marking it seen keeps the sweep at
    // the end of a full sync from removing it.
    if (found != cache.chunk_assignments.end() && keys_current) {
        found->second.seen = sync;
        return true;
    }
    const auto pieces = static_stroke_pieces(polyline.id, polyline.verts.size(), polyline.closed, limits);
    if (pieces.empty()) return false;  // not even one segment fits a chunk: the streams draw it
    if (found == cache.chunk_assignments.end()) {
        found = cache.chunk_assignments.emplace(polyline.id, place_all(cache, polyline.layer, pieces, limits)).first;
        cache.static_stroke_objects.insert(polyline.id);
    } else if (cache.chunks[found->second.chunk].layer != polyline.layer) {
        // A chunk holds a single layer and takes its visibility from it, so an object that changed
        // layer cannot stay where it is.
        remove_object(cache, found->second, polyline.id);
        found->second = place_all(cache, polyline.layer, pieces, limits);
    } else if (found->second.key != static_stroke_object_key(layers.edit_sequence(polyline.id), color, polyline.layer)) {
        auto& chunk = cache.chunks[found->second.chunk];
        // An object in several pieces, before or after the change, is always taken out and placed
        // anew; so is one that outgrew the room in its chunk.
        const bool kept = pieces.size() == 1 && found->second.more_chunks.empty() &&
                          replace_in_place(chunk, polyline.id, pieces[0], limits);
        if (!kept) {
            remove_object(cache, found->second, polyline.id);
            found->second = place_all(cache, polyline.layer, pieces, limits);
        }
    }
    found->second.seen = sync;
    return true;
}

void unplace_object(StaticStrokeCache& cache, model::ObjectId id) {
    const auto found = cache.chunk_assignments.find(id);
    if (found == cache.chunk_assignments.end()) return;
    // The chunks are cleaned first, because the assignment erased below is the only record of
    // where the pieces are.
    remove_object(cache, found->second, id);
    cache.static_stroke_objects.erase(id);
    cache.chunk_assignments.erase(found);
}

}  // namespace

bool static_when_unflagged(const model::DesignObject& object, const Vec4& color, const DesignSceneState& state,
                           const StaticStrokeLimits& limits) {
    // Works on a copy with only the selection and the hover cleared. An object that is hidden,
    // locked, faded or highlighted still gives false, as does one too large to be cut to the
    // limits.
    DesignSceneState unflagged = state;
    unflagged.items.selected = nullptr;
    unflagged.hovered_object.reset();
    if (!is_static_stroke_object(object, color, unflagged)) return false;
    const auto& polyline = *object.get_if<model::DesignPolyline>();
    return !static_stroke_pieces(polyline.id, polyline.verts.size(), polyline.closed, limits).empty();
}

void sync_static_stroke_chunks(StaticStrokeCache& cache, const DesignSceneState& state, const StaticStrokeLimits& limits) {
    cache.limits = limits;
    const model::Vec3 origin = state.scene_origin;
    const bool origin_moved = !(cache.built_origin.x == origin.x && cache.built_origin.y == origin.y &&
                                cache.built_origin.z == origin.z);
    // Strokes are stored relative to the scene origin and tessellated at this scale, so a change
    // of either outdates all chunks. The negated comparison makes a NaN difference count as a
    // change.
    const bool reset = origin_moved || !(std::abs(cache.built_pixels_per_point - state.pixels_per_point) <= 0x1p-23f);
    if (reset) {
        cache.chunks.clear();
        cache.chunk_assignments.clear();
        cache.static_stroke_objects.clear();
        cache.built_origin = origin;
        cache.built_pixels_per_point = state.pixels_per_point;
    }
    // Objects kept in this pass are stamped with this number; after a full pass, an assignment
    // with an older stamp is one to remove.
    const std::uint64_t sync = ++cache.sync_count;
    const LayerLookup layers(state.design);
    const std::uint64_t layer_colors = layer_color_fingerprint(state.design);
    // The design's address, its change counter and its layer colours all have to match the last
    // sync before stored stroke keys are trusted without being recomputed.
    const bool keys_current = state.design != nullptr && state.design == cache.keyed_design &&
                              state.design->change_counter == cache.keyed_change_counter &&
                              layer_colors == cache.keyed_layer_colors;
    model::ObjectIdSet excluded = excluded_objects(state);

    // The short path asks for more than current keys: no reset, a remembered exclusion set, and
    // the same revision and object count, since added or deleted objects are found only by the
    // full pass.
    const std::size_t object_count = state.design ? state.design->objects.size() : 0;
    const bool same_design = keys_current && !reset && cache.excluded_known && cache.keyed_revision == state.revision &&
                             cache.keyed_object_count == object_count;
    if (same_design) {
        // Nothing of the design changed since the last sync: only an object that entered or left the item sets
        // (or the hover) can have changed its place, and only those are looked at.
        std::vector<model::ObjectId> changed;
        for (const model::ObjectId id : excluded)
            if (!cache.excluded.contains(id)) changed.push_back(id);
        for (const model::ObjectId id : cache.excluded)
            if (!excluded.contains(id)) changed.push_back(id);
        for (const model::ObjectId id : changed) {
            // An id in the sets may name an object that is gone or not eligible; both cases end in
            // `unplace_object`, which does nothing for an object without a place.
            const model::DesignObject* object = model::find_design_object(*state.design, id);
            if (object == nullptr || !place_object(cache, *object, layers, state, limits, keys_current, sync))
                unplace_object(cache, id);
        }
    } else {
        if (state.design != nullptr) {
            for (const model::DesignObject& object : state.design->objects)
                (void)place_object(cache, object, layers, state, limits, keys_current, sync);
        }
        // Deleted, no longer eligible, or of a project that is no longer the active one.
        for (auto it = cache.chunk_assignments.begin(); it != cache.chunk_assignments.end();) {
            if (it->second.seen == sync) {
                ++it;
                continue;
            }
            remove_object(cache, it->second, it->first);
            cache.static_stroke_objects.erase(it->first);
            it = cache.chunk_assignments.erase(it);
        }
    }
    // Stored only now, as the comparisons above needed the values of the previous sync.
    cache.keyed_design = state.design;
    cache.keyed_change_counter = state.design ? state.design->change_counter : 0;
    cache.keyed_layer_colors = layer_colors;
    cache.keyed_revision = state.revision;
    cache.keyed_object_count = object_count;
    cache.excluded = std::move(excluded);
    cache.excluded_known = true;

    std::vector<std::size_t> dirty;
    for (std::size_t i = 0; i < cache.chunks.size(); ++i) {
        auto& chunk = cache.chunks[i];
        const model::Layer* layer = layers.layer(chunk.layer);
        // Refreshed for clean chunks as well, so showing or hiding a layer needs no rebuild. A
        // chunk whose layer is not found counts as visible.
        chunk.visible = layer == nullptr || layer->visible;
        if (chunk.dirty) dirty.push_back(i);
    }
    // Chunks are independent: each is re-tessellated alone, then the keys are recorded here.
    std::vector<std::vector<RebuiltKey>> keys(dirty.size());
    // Each task writes only its own chunk and its own slot of `keys`, and no chunk is added or
    // removed meanwhile. The shared assignments are left to the serial loop below.
    tbb::parallel_for(std::size_t{0}, dirty.size(), [&](std::size_t k) {
        keys[k] = rebuild_chunk(cache.chunks[dirty[k]], state.design, layers, origin, state.pixels_per_point);
    });
    for (const auto& chunk_keys : keys) {
        for (const RebuiltKey& rebuilt : chunk_keys) {
            // An object with pieces in several chunks is written once for each, with the same key.
            // Members whose strokes were kept return no key and hold on to the one recorded
            // earlier.
            if (auto found = cache.chunk_assignments.find(rebuilt.id); found != cache.chunk_assignments.end())
                found->second.key = rebuilt.key;
        }
    }
}

std::uint64_t static_stroke_buffer_capacity(std::uint64_t size, std::uint64_t max_buffer_size) {
    if (size <= 1) return std::min<std::uint64_t>(1, max_buffer_size);
    // `std::bit_ceil` is undefined when the result does not fit, so sizes above 2^63 go straight
    // to the maximum. Otherwise 5000 bytes become 8192, or 6000 where that is the buffer limit;
    // the slack lets a chunk grow without a new buffer each time.
    const std::uint64_t power = size > (std::uint64_t{1} << 63) ? std::numeric_limits<std::uint64_t>::max()
                                                                 : std::bit_ceil(size);
    return std::min(power, max_buffer_size);
}

bool create_static_stroke_chunk_buffer(const gpu::Device& device, gpu::Queue& queue, gpu::Buffer& buffer,
                                       std::uint64_t& capacity, std::span<const std::byte> data, std::string_view label,
                                       gpu::BufferUsage usage, std::uint64_t max_buffer_size,
                                       const rendering::RenderLog& log, std::uint64_t kept_bytes) {
    const std::uint64_t size = data.size();
    // Nothing to send for an empty list: the old buffer stays for later use, and the caller's
    // index count of zero keeps it from being drawn.
    if (size == 0) return true;
    if (size > max_buffer_size) {
        log.user(rendering::kLevelError, static_strokes_target,
                 fmt::format("{} needs {} MiB, exceeding the GPU's {} MiB per-buffer limit; this stroke chunk will "
                             "not be drawn",
                             label, size >> 20, max_buffer_size >> 20));
        buffer = {};
        capacity = 0;
        return false;
    }
    // A buffer that is large enough is reused even after the data shrank; stale bytes past the end
    // do no harm, since the draw count comes from the current list.
    if (!buffer || capacity < size) {
        const std::uint64_t grown = static_stroke_buffer_capacity(size, max_buffer_size);
        auto created = device.create_buffer({std::string(label), grown, usage | gpu::BufferUsage::CopyDst});
        if (!created) {
            // The device reports its own failures; the chunk is simply not drawn until its next rebuild.
            buffer = {};
            capacity = 0;
            return false;
        }
        buffer = std::move(*created);
        capacity = grown;
        kept_bytes = 0;  // a new buffer holds nothing yet
    }
    // Rounds down to a multiple of 4 so the write starts on a 4-byte boundary. With 10 of 40 bytes
    // kept, it starts at byte 8 and sends 32.
    kept_bytes = std::min<std::uint64_t>(kept_bytes, size) / 4 * 4;
    if (kept_bytes == size) return true;
    return static_cast<bool>(queue.write_buffer(buffer, kept_bytes, data.subspan(kept_bytes)));
}

void upload_static_stroke_chunks(StaticStrokeCache& cache, const gpu::Device& device, gpu::Queue& queue,
                                 std::uint64_t max_buffer_size, const rendering::RenderLog& log) {
    for (auto& chunk : cache.chunks) {
        if (!chunk.needs_upload) continue;
        chunk.needs_upload = false;
        // The buffers keep what the lists still hold before the changed part.
        const bool vertices = create_static_stroke_chunk_buffer(
            device, queue, chunk.vertex_buffer, chunk.vertex_capacity, std::as_bytes(std::span(chunk.vertices)),
            static_chunk_vertex_label, gpu::BufferUsage::Vertex, max_buffer_size, log,
            chunk.upload_vertices_from * sizeof(StrokeVertex));
        const bool indices = create_static_stroke_chunk_buffer(
            device, queue, chunk.index_buffer, chunk.index_capacity, std::as_bytes(std::span(chunk.indices)),
            static_chunk_index_label, gpu::BufferUsage::Index, max_buffer_size, log,
            chunk.upload_indices_from * sizeof(std::uint32_t));
        // Both buffers have to be in place, as indices without their vertices cannot be drawn.
        // Otherwise the count becomes zero, which switches the chunk off while its lists stay
        // intact.
        const bool drawable = vertices && indices && chunk.indices.size() <= std::numeric_limits<std::uint32_t>::max();
        chunk.draw_index_count = drawable ? static_cast<std::uint32_t>(chunk.indices.size()) : 0;
        // After a failed upload the buffers hold nothing that can be kept.
        chunk.upload_vertices_from = vertices ? chunk.vertices.size() : 0;
        chunk.upload_indices_from = indices ? chunk.indices.size() : 0;
    }
}

}  // namespace vantric::rendering::scene
