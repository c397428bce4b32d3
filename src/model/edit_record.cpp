/*
 * Performs, reverses, measures and checks edit records by testing which alternative a record
 * holds. Applying a removal writes the object's position and hidden flag into the record and
 * reverting reads them back, so a record has to be applied before it is reverted. Batches recurse
 * into the same functions, except that a batch made only of removals is applied and reverted
 * through calls that take the whole set. Validation is a separate step that apply does not run
 * itself.
 */
#include "model/edit_record.h"

#include <algorithm>
#include <limits>

namespace vantric::model {

namespace {

// Unsigned addition wraps, so a sum below an operand means overflow: the maximum minus 1, plus 5,
// wraps to 3 and is returned as the maximum.
std::uint64_t sum_saturating(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = a + b;
    return sum < a ? std::numeric_limits<std::uint64_t>::max() : sum;
}

constexpr std::uint64_t record_overhead = 208;
constexpr std::uint64_t object_overhead = 104;
constexpr std::uint64_t vertex_weight = 32;
constexpr std::uint64_t layer_overhead = 56;

// Estimates one object: a polyline with 3 vertices weighs 104 + 3 * 32 = 200, a text of 5 bytes
// 104 + 5 = 109, and other kinds just the fixed overhead.
std::uint64_t object_weight(const DesignObject& object) {
    if (const auto* line = object.get_if<DesignObject::Polyline>()) {
        std::uint64_t count = line->verts.size();
        // The division tests for overflow before multiplying, since a wrapped product could look
        // like a small, valid weight.
        std::uint64_t verts = count > std::numeric_limits<std::uint64_t>::max() / vertex_weight
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : count * vertex_weight;
        return sum_saturating(object_overhead, verts);
    }
    if (const auto* text = object.get_if<DesignObject::Text>()) return sum_saturating(object_overhead, text->content.size());
    return object_overhead;
}

// Apply and revert both choose their batch path with this test, so they agree on how positions
// were noted. An empty batch counts as a removal batch, and a batch that contains another batch
// does not.
bool is_removal_batch(const EditRecord::Batch& batch) {
    return std::all_of(batch.records.begin(), batch.records.end(),
                       [](const EditRecord& r) { return r.get_if<EditRecord::RemoveObject>() != nullptr; });
}

// Removes every layer with the id; true when one was removed.
bool remove_layers_with_id(DesignDatabase& store, LayerId id) {
    return std::erase_if(store.layers, [&](const Layer& layer) { return layer.id == id; }) > 0;
}

// Hides the restored objects that were hidden when they were removed.
void restore_hidden(DesignDatabase& store, ObjectId id) {
    // An id without an object must not enter the hidden set.
    if (find_design_object(store, id) == nullptr) return;
    store.hidden_objects.insert(id);
    // Stamps the object with the current counter value; the counter itself is not raised here.
    store.object_change_sequence[id] = store.change_counter;
}

void put_back_removed_object(const EditRecord::RemoveObject& record, DesignDatabase& store) {
    // Without a noted position there is no place to insert at, so the object goes through the
    // ordinary upsert.
    if (!record.position) {
        upsert_design_object(store, record.object);
        return;
    }
    ObjectId id = record.object.id();
    // An object that is already present is replaced, because a second insertion would leave two
    // list entries for one index key.
    if (find_design_object(store, id) != nullptr) {
        replace_design_object(store, record.object);
        return;
    }
    raise_next_object_id_past(store, id);
    // The list may be shorter than when the position was noted: position 5 in a list of 3 becomes
    // 3, which appends.
    std::size_t at = std::min(*record.position, store.objects.size());
    store.objects.insert(store.objects.begin() + static_cast<std::ptrdiff_t>(at), record.object);
    // Insertion shifts everything behind it, so the index is rewritten from there to the end.
    // Putting X at 1 into A, B, C gives X 1, B 2 and C 3, while A keeps 0.
    for (std::size_t i = at; i < store.objects.size(); ++i) store.object_index[store.objects[i].id()] = i;
    // The counter is raised before the stamp, so the returned object carries a number newer than
    // earlier changes.
    store.change_counter += 1;
    store.object_change_sequence[id] = store.change_counter;
}

void revert_remove_object(const EditRecord::RemoveObject& record, DesignDatabase& store) {
    put_back_removed_object(record, store);
    // Hiding comes after the object is back, because `restore_hidden` ignores ids it cannot find.
    if (record.hidden) restore_hidden(store, record.object.id());
}

}  // namespace

void apply_edit_record(EditRecord& record, DesignDatabase& store) {
    if (auto* add = record.get_if<EditRecord::AddObject>()) {
        upsert_design_object(store, add->object);
    } else if (auto* remove = record.get_if<EditRecord::RemoveObject>()) {
        // Position and hidden flag are read before the removal, while the object can still be
        // looked up. They are overwritten on each apply, so a redo notes the state it finds rather
        // than keeping the first one.
        ObjectPosition found = design_object_position(store, remove->object.id());
        remove->position = found.found ? std::optional<std::size_t>(found.position) : std::nullopt;
        remove->hidden = found.found && store.hidden_objects.contains(remove->object.id());
        remove_design_object(store, remove->object.id());
    } else if (auto* replace = record.get_if<EditRecord::Replace>()) {
        replace_design_object(store, replace->after);
    } else if (auto* batch = record.get_if<EditRecord::Batch>()) {
        // Removing one by one would note positions in a shrinking list: taking out neighbours at 1
        // and 2 in turn would give 1 and 1. The set call handles all ids together and reports a
        // position for each object it removed.
        if (is_removal_batch(*batch)) {
            ObjectIdSet ids;
            ids.reserve(batch->records.size());
            for (auto& r : batch->records) {
                auto* removal = r.get_if<EditRecord::RemoveObject>();
                // The flag is taken before the removal and confirmed below once it is known which
                // objects were removed.
                removal->hidden = store.hidden_objects.contains(removal->object.id());
                ids.insert(removal->object.id());
            }
            auto removed = remove_design_objects_in_set(store, ids);
            for (auto& r : batch->records) {
                auto* removal = r.get_if<EditRecord::RemoveObject>();
                auto it = removed.find(removal->object.id());
                removal->position = it != removed.end() ? std::optional<std::size_t>(it->second) : std::nullopt;
                // An id that was in the hidden set but had no object removed must not come back
                // hidden.
                removal->hidden = removal->hidden && removal->position.has_value();
            }
        } else {
            // Members run in list order, so a later one can build on an earlier one, such as an
            // object added to a layer from the same batch.
            for (auto& r : batch->records) apply_edit_record(r, store);
        }
    } else if (auto* rename = record.get_if<EditRecord::RenameLayer>()) {
        if (Layer* layer = find_design_layer(store, rename->layer)) {
            layer->name = rename->new_name;
            store.change_counter += 1;
        }
    } else if (auto* add_layer = record.get_if<EditRecord::AddLayer>()) {
        // A layer whose id is already present keeps its name and place; the record's objects are
        // still upserted.
        if (find_design_layer(store, add_layer->layer.id) == nullptr) {
            store.layers.push_back(add_layer->layer);
            raise_next_layer_id_past(store, add_layer->layer.id);
        }
        for (const auto& object : add_layer->objects) upsert_design_object(store, object);
        store.change_counter += 1;
    } else if (auto* remove_layer = record.get_if<EditRecord::RemoveLayer>()) {
        ObjectIdSet ids;
        ids.reserve(remove_layer->objects.size());
        // A redo applies the same record again, so ids from the previous run are dropped to avoid
        // collecting them twice.
        remove_layer->hidden.clear();
        for (const auto& [position, object] : remove_layer->objects) {
            ids.insert(object.id());
            // Noted before the objects are removed. Their positions are not refreshed here: revert
            // uses the ones the record was built with.
            if (store.hidden_objects.contains(object.id())) remove_layer->hidden.push_back(object.id());
        }
        remove_design_objects_in_set(store, ids);
        if (remove_layers_with_id(store, remove_layer->layer.id)) store.change_counter += 1;
    }
}

void revert_edit_record(const EditRecord& record, DesignDatabase& store) {
    if (const auto* add = record.get_if<EditRecord::AddObject>()) {
        remove_design_object(store, add->object.id());
    } else if (const auto* remove = record.get_if<EditRecord::RemoveObject>()) {
        revert_remove_object(*remove, store);
    } else if (const auto* replace = record.get_if<EditRecord::Replace>()) {
        replace_design_object(store, replace->before);
    } else if (const auto* batch = record.get_if<EditRecord::Batch>()) {
        if (is_removal_batch(*batch)) {
            std::vector<std::pair<std::size_t, DesignObject>> entries;
            entries.reserve(batch->records.size());
            for (const auto& r : batch->records) {
                const auto* removal = r.get_if<EditRecord::RemoveObject>();
                // Members that removed nothing have no position and are left out of the restore.
                if (removal->position) entries.emplace_back(*removal->position, removal->object);
            }
            restore_design_objects(store, std::move(entries));
            // A second pass, because an object has to be back in the store before it can be
            // hidden.
            for (const auto& r : batch->records)
                if (const auto* removal = r.get_if<EditRecord::RemoveObject>(); removal->hidden)
                    restore_hidden(store, removal->object.id());
        } else {
            // Reverse order undoes the latest member first: with a layer added and then an object,
            // the object goes before its layer.
            for (auto it = batch->records.rbegin(); it != batch->records.rend(); ++it) revert_edit_record(*it, store);
        }
    } else if (const auto* rename = record.get_if<EditRecord::RenameLayer>()) {
        if (Layer* layer = find_design_layer(store, rename->layer)) {
            layer->name = rename->old_name;
            store.change_counter += 1;
        }
    } else if (const auto* add_layer = record.get_if<EditRecord::AddLayer>()) {
        for (const auto& object : add_layer->objects) remove_design_object(store, object.id());
        if (remove_layers_with_id(store, add_layer->layer.id)) store.change_counter += 1;
    } else if (const auto* remove_layer = record.get_if<EditRecord::RemoveLayer>()) {
        // The layer returns before its objects, so they have a layer to belong to, and hidden
        // flags come last. If the id is already present, the existing layer is kept and not
        // duplicated.
        if (find_design_layer(store, remove_layer->layer.id) == nullptr) {
            raise_next_layer_id_past(store, remove_layer->layer.id);
            std::size_t at = std::min(remove_layer->position, store.layers.size());
            store.layers.insert(store.layers.begin() + static_cast<std::ptrdiff_t>(at), remove_layer->layer);
            store.change_counter += 1;
        }
        restore_design_objects(store, remove_layer->objects);
        for (ObjectId id : remove_layer->hidden) restore_hidden(store, id);
    }
}

// Positions and hidden flags do not count, so apply and revert leave the size unchanged and an
// entry's stored size stays right across undo and redo. Adding a polyline with 3 vertices counts
// 208 + 200 = 408.
std::uint64_t edit_record_size(const EditRecord& record) {
    if (const auto* add = record.get_if<EditRecord::AddObject>()) return sum_saturating(record_overhead, object_weight(add->object));
    if (const auto* remove = record.get_if<EditRecord::RemoveObject>())
        return sum_saturating(record_overhead, object_weight(remove->object));
    if (const auto* replace = record.get_if<EditRecord::Replace>())
        return sum_saturating(sum_saturating(record_overhead, object_weight(replace->before)), object_weight(replace->after));
    if (const auto* batch = record.get_if<EditRecord::Batch>()) {
        std::uint64_t size = record_overhead;
        // Each member brings its own record overhead: two such polyline additions in a batch make
        // 208 + 2 * 408 = 1024.
        for (const auto& r : batch->records) size = sum_saturating(size, edit_record_size(r));
        return size;
    }
    if (const auto* rename = record.get_if<EditRecord::RenameLayer>())
        return sum_saturating(sum_saturating(record_overhead, rename->old_name.size()), rename->new_name.size());
    if (const auto* add_layer = record.get_if<EditRecord::AddLayer>()) {
        std::uint64_t size = sum_saturating(record_overhead + layer_overhead, add_layer->layer.name.size());
        for (const auto& object : add_layer->objects) size = sum_saturating(size, object_weight(object));
        return size;
    }
    // The six other alternatives have returned by now, so the pointer is dereferenced unchecked. A
    // new alternative in the variant needs its own branch above this line.
    const auto& remove_layer = *record.get_if<EditRecord::RemoveLayer>();
    std::uint64_t size = sum_saturating(record_overhead + layer_overhead, remove_layer.layer.name.size());
    for (const auto& [position, object] : remove_layer.objects) size = sum_saturating(size, object_weight(object));
    return size;
}

namespace {

Status validate_stored_object(const DesignObject& object, const DesignDatabase& store, const LayerIdSet& added_layers) {
    if (auto fields = validate_design_object_fields(object); !fields)
        return fail("object {}: {}", object.id().value, fields.error().message());
    // A layer counts as present if the store has it or the record being checked adds it.
    if (!find_design_layer(store, object.layer()) && !added_layers.contains(object.layer()))
        return fail("object {}: references missing layer {}", object.id().value, object.layer().value);
    return {};
}

// Descends into nested batches, so a layer is found at whatever depth it is added.
void collect_added_layers(const EditRecord& record, LayerIdSet& layers) {
    if (const auto* add = record.get_if<EditRecord::AddLayer>()) layers.insert(add->layer.id);
    if (const auto* batch = record.get_if<EditRecord::Batch>())
        for (const auto& member : batch->records) collect_added_layers(member, layers);
}

Status validate_member(const EditRecord& record, const DesignDatabase& store, const LayerIdSet& added_layers) {
    if (const auto* add = record.get_if<EditRecord::AddObject>()) return validate_stored_object(add->object, store, added_layers);
    if (const auto* replace = record.get_if<EditRecord::Replace>()) {
        // Revert finds the object through the id of `before`, so a replacement under another id
        // could not be reversed.
        if (!(replace->before.id() == replace->after.id()))
            return fail("object {}: replaced by object {}", replace->before.id().value, replace->after.id().value);
        return validate_stored_object(replace->after, store, added_layers);
    }
    if (const auto* add = record.get_if<EditRecord::AddLayer>()) {
        for (const auto& object : add->objects)
            if (auto valid = validate_stored_object(object, store, added_layers); !valid) return valid;
        return {};
    }
    if (const auto* batch = record.get_if<EditRecord::Batch>()) {
        // Stops at the first member that fails and passes its error up unchanged.
        for (const auto& member : batch->records)
            if (auto valid = validate_member(member, store, added_layers); !valid) return valid;
    }
    // Removals and layer renames bring no object into the store and pass without checks.
    return {};
}

}  // namespace

Status validate_edit_record(const EditRecord& record, const DesignDatabase& store) {
    LayerIdSet added_layers;
    // Layers are collected from the whole record first, so an object may stand before the addition
    // of its layer in a batch.
    collect_added_layers(record, added_layers);
    return validate_member(record, store, added_layers);
}

}  // namespace vantric::model
