/*
 * Computes digests of a project's content and uses them to tell whether the project, and which of
 * its layers, differ from the saved state. Object digests are cached one by one and feed both the
 * whole-project hash and the per-layer digests. The final answers are cached too, keyed by change
 * counters, so edits must advance those counters to be noticed. The caches are written even
 * through a const document, so two threads must not run these functions on one document at the
 * same time.
 */
#include "model/project_document.h"

#include <algorithm>

#include "model/siphash.h"

namespace vantric::model {

namespace {

// The leading byte tells the two cases apart, so a colour that is not fixed cannot be confused
// with channel values that follow.
void write_color(SipHasher13& h, const ObjectColor& color) {
    if (!color.is_fixed()) {
        h.write_u8(0);
        return;
    }
    h.write_u8(1);
    for (float c : color.rgba()) h.write_f32(c);
}

void write_vec(SipHasher13& h, const Vec3& v) {
    h.write_f64(v.x);
    h.write_f64(v.y);
    h.write_f64(v.z);
}

// The fields of a layer as both the content fingerprint and the layer digests write them (without its id).
void write_layer_fields(SipHasher13& h, const Layer& layer) {
    // Adding, removing or reordering a field here changes the project hash and every layer digest,
    // so hashes taken before such a change no longer match.
    h.write_text(layer.name);
    h.write_optional(layer.color_index, [](SipHasher13& s, std::uint8_t v) { s.write_u8(v); });
    for (float c : layer.color) h.write_f32(c);
    h.write_u8(layer.visible ? 1 : 0);
    h.write_f32(layer.elevation);
}

// Returns the stored digest while the object's change sequence is the same; an object with no
// recorded sequence counts as 0. An edit that does not change the sequence leaves the old digest
// in use.
std::uint64_t cached_object_digest(const ProjectDocument& document, const DesignObject& object) {
    ObjectId id = object.id();
    const auto& sequences = document.design.object_change_sequence;
    auto seq_it = sequences.find(id);
    std::uint64_t sequence = seq_it != sequences.end() ? seq_it->second : 0;
    auto [it, inserted] = document.object_hash_cache.try_emplace(id);
    // The inserted flag is tested on its own because a new entry holds no digest yet, even if its
    // initial sequence number happens to match.
    if (inserted || it->second.change_sequence != sequence) it->second = {sequence, hash_design_object(object)};
    return it->second.digest;
}

}  // namespace

// Does nothing without a valid active index. The revision is part of the content hash, so raising
// it makes the project differ from its saved hash even when no object changed; layer digests leave
// it out and stay the same.
void mark_project_changed(std::span<ProjectDocument> documents, std::optional<std::size_t> active_index) {
    if (!active_index || *active_index >= documents.size()) return;
    ProjectDocument& document = documents[*active_index];
    document.revision += 1;
    document.dirty_cache.reset();
}

std::uint64_t hash_design_object(const DesignObject& object) {
    SipHasher13 h;
    h.write_u64(local_id(object.id()));
    h.write_u64(local_id(object.layer()));
    if (const auto* point = object.get_if<DesignObject::Point>()) {
        // Each kind of object starts with its own number, so two kinds with equal field values
        // still give different streams.
        h.write_u8(0);
        write_vec(h, point->pos);
        write_color(h, point->color);
    } else if (const auto* line = object.get_if<DesignObject::Polyline>()) {
        h.write_u8(1);
        // Writing the count first marks where the vertex list ends and the fields after it begin.
        h.write_u64(line->verts.size());
        for (const auto& v : line->verts) {
            write_vec(h, v.pos);
            h.write_f64(v.bulge);
        }
        h.write_u8(line->closed ? 1 : 0);
        write_color(h, line->color);
        h.write_u64(static_cast<std::uint64_t>(line->fill));
        h.write_f32(line->line_weight);
    } else {
        // Whatever is neither point nor polyline is taken as text and dereferenced unchecked, so a
        // new kind of object needs its own branch and number above this one.
        const auto& text = *object.get_if<DesignObject::Text>();
        h.write_u8(2);
        write_vec(h, text.pos);
        h.write_text(text.content);
        h.write_f64(text.height);
        h.write_f64(text.rotation);
        write_color(h, text.color);
    }
    return h.finish();
}

// Layers and objects are hashed in stored order, so reordering them changes the result. Only
// objects edited since the last call are hashed again; the others add their cached digest.
std::uint64_t hash_project_content(const ProjectDocument& document) {
    const DesignDatabase& design = document.design;
    SipHasher13 inner;
    inner.write_u64(design.layers.size());
    for (const auto& layer : design.layers) {
        inner.write_u64(local_id(layer.id));
        write_layer_fields(inner, layer);
    }
    inner.write_u64(design.objects.size());
    for (const auto& object : design.objects) {
        inner.write_u64(cached_object_digest(document, object));
        // Visibility is kept in the design rather than in the object, so it is written beside the
        // digest and hiding an object does not invalidate the cached value.
        inner.write_u8(design.hidden_objects.contains(object.id()) ? 1 : 0);
    }

    // Entries of deleted objects are left until the cache outgrows its limit, so the sweep is
    // rare: 100 objects allow 200 entries, and 20 objects allow 64.
    auto& cache = document.object_hash_cache;
    if (cache.size() > std::max<std::size_t>(64, 2 * design.objects.size()))
        std::erase_if(cache, [&](const auto& entry) { return !design.object_index.contains(entry.first); });

    SipHasher13 outer;
    outer.write_u32(design.format_version);
    outer.write_text(design.name);
    outer.write_text(design.coordinate_reference_system);
    outer.write_text(design.units);
    outer.write_u64(document.revision);
    outer.write_u64(inner.finish());
    return outer.finish();
}

// Opens one hash stream per layer and then passes once over the objects, adding each to its own
// layer's stream. The layer id is not hashed because it is the key of the result.
std::unordered_map<std::uint64_t, std::uint64_t> hash_project_items(const ProjectDocument& document) {
    const DesignDatabase& design = document.design;
    std::unordered_map<std::uint64_t, SipHasher13> streams;
    streams.reserve(design.layers.size());
    for (const auto& layer : design.layers) {
        SipHasher13 h;
        write_layer_fields(h, layer);
        streams.insert_or_assign(local_id(layer.id), h);
    }
    for (const auto& object : design.objects) {
        auto it = streams.find(local_id(object.layer()));
        // An object whose layer is not in the list affects no layer digest, though
        // hash_project_content still counts it.
        if (it == streams.end()) continue;
        it->second.write_u64(cached_object_digest(document, object));
        it->second.write_u8(design.hidden_objects.contains(object.id()) ? 1 : 0);
    }
    std::unordered_map<std::uint64_t, std::uint64_t> digests;
    digests.reserve(streams.size());
    for (const auto& [key, stream] : streams) digests.emplace(key, stream.finish());
    return digests;
}

// The change counter is the cache's whole key. Code that replaces saved_layer_hashes without
// advancing the counter must clear changed_layers_cache, or the earlier set is returned.
LayerIdSet changed_layers_cached(const ProjectDocument& document) {
    const DesignDatabase& design = document.design;
    const std::uint64_t counter = design.change_counter;
    if (document.changed_layers_cache && document.changed_layers_cache->first == counter)
        return document.changed_layers_cache->second;

    LayerIdSet changed;
    // With nothing saved to compare against, every layer counts as changed.
    if (!document.saved_layer_hashes) {
        for (const auto& layer : design.layers) changed.insert(layer.id);
    } else {
        auto current = hash_project_items(document);
        const auto& saved = *document.saved_layer_hashes;
        // Walks the present layers only, so a layer deleted since the save does not appear in the
        // result.
        for (const auto& layer : design.layers) {
            auto key = local_id(layer.id);
            auto saved_it = saved.find(key);
            if (saved_it == saved.end() || current[key] != saved_it->second) changed.insert(layer.id);
        }
    }
    document.changed_layers_cache.emplace(counter, changed);
    return changed;
}

bool project_is_dirty_cached(const ProjectDocument& document) {
    // Comes before the cache, so a project without a saved hash is dirty whatever was cached.
    if (!document.saved_content_hash) return true;
    const DesignDatabase& design = document.design;
    // Besides the change counter, the key repeats each field that the outer hash writes directly.
    // The saved hash is not part of it, so code that replaces that hash must also reset
    // dirty_cache.
    if (const auto& entry = document.dirty_cache;
        entry && entry->change_counter == design.change_counter && entry->revision == document.revision &&
        entry->format_version == design.format_version && entry->name == design.name &&
        entry->coordinate_reference_system == design.coordinate_reference_system && entry->units == design.units)
        return entry->answer;

    bool answer = hash_project_content(document) != *document.saved_content_hash;
    document.dirty_cache = DirtyCacheEntry{design.name,           design.coordinate_reference_system,
                                           design.units,          design.change_counter,
                                           document.revision,     design.format_version,
                                           answer};
    return answer;
}

// Reads counters and loaded layer ids but no object content, so its cost does not grow with the
// number of objects. Documents are written in the order given, and swapping two changes the
// result.
std::uint64_t project_state_fingerprint(std::span<const ProjectDocument> documents) {
    SipHasher13 h;
    for (const auto& document : documents) {
        h.write_u32(document.document_number);
        h.write_u64(document.design.change_counter);
        std::uint64_t mixed = 0;
        // Xor makes the result independent of the order in which the set is walked. On plain ids
        // {1, 2} and {4, 7} would both give 3; multiplying first makes such matches unlikely.
        for (LayerId id : document.loaded_layers) mixed ^= id.value * 0x9E37'79B9'7F4A'7C15ull;
        h.write_u64(mixed);
        // The count separates sets the xor cannot, such as an empty one and one holding only id 0.
        h.write_u64(document.loaded_layers.size());
    }
    return h.finish();
}

}  // namespace vantric::model
