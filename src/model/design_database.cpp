/*
 * Keeps the object list, its id index, the hidden set and the change numbers in step while objects
 * are added, replaced, removed, put back or renumbered. Lookups go through `object_index`, check
 * its answer against `objects`, and scan the list when the two disagree. Single edits find the
 * object, correct its index entry and record the change; bulk edits rework the list first and
 * rebuild the index afterwards. Validation reads the store without changing it, and id allocation
 * asks the same lookups whether an id is taken.
 */
#include "model/design_database.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

namespace vantric::model {

namespace {

bool colour_finite(const std::array<float, 4>& c) {
    return std::all_of(c.begin(), c.end(), [](float v) { return std::isfinite(v); });
}

// Scans `objects` for the first object with the id.
ObjectPosition scan_for(const DesignDatabase& store, ObjectId id) {
    for (std::size_t i = 0; i < store.objects.size(); ++i)
        if (store.objects[i].id() == id) return {true, i};
    return {false, store.objects.size()};
}

// Entries below `first` are left as they are, so the caller must pass the lowest position whose
// object moved.
void reindex_from(DesignDatabase& store, std::size_t first) {
    for (std::size_t i = first; i < store.objects.size(); ++i) store.object_index[store.objects[i].id()] = i;
}

void record_change(DesignDatabase& store, ObjectId id) {
    // The counter rises before it is stored: from 7 it becomes 8 and the object gets 8, so two
    // changes recorded here do not share a number.
    store.change_counter += 1;
    store.object_change_sequence[id] = store.change_counter;
}

}  // namespace

ObjectPosition design_object_position(const DesignDatabase& store, ObjectId id) {
    if (!store.object_index.empty()) {
        auto it = store.object_index.find(id);
        if (it != store.object_index.end()) {
            std::size_t p = it->second;
            // The entry counts only if it lies inside the list and the object there carries the
            // id. An entry of 5 in a list of 3 objects fails the bounds test first, so nothing is
            // read past the end.
            if (p < store.objects.size() && store.objects[p].id() == id) return {true, p};
            return scan_for(store, id);
        }
        // Every operation here keeps exactly one entry per object. An index of that size that lacks the id
        // therefore means the id is absent; any other size means someone changed `objects` behind the
        // index's back, and only a scan can tell.
        if (store.object_index.size() == store.objects.size()) return {false, store.objects.size()};
    }
    return scan_for(store, id);
}

// The pointer leads into the `objects` vector, so adding, removing or restoring objects can leave
// it dangling. Keep the id across edits rather than the pointer.
const DesignObject* find_design_object(const DesignDatabase& store, ObjectId id) {
    auto found = design_object_position(store, id);
    return found.found ? &store.objects[found.position] : nullptr;
}

// Taking the maximum means the counter is never lowered: standing at 10, it stays there for id 4
// and goes to 13 for id 12.
void raise_next_object_id_past(DesignDatabase& store, ObjectId id) {
    store.next_object_id = std::max(store.next_object_id, id_successor(id));
}

void raise_next_layer_id_past(DesignDatabase& store, LayerId id) {
    store.next_layer_id = std::max(store.next_layer_id, id_successor(id));
}

void upsert_design_object(DesignDatabase& store, DesignObject object) {
    // Read first, because `object` has been moved from by the time the change is recorded.
    ObjectId id = object.id();
    raise_next_object_id_past(store, id);
    auto found = design_object_position(store, id);
    if (found.found) {
        // The position may have come from a scan, so writing it back repairs a missing or stale
        // entry.
        store.object_index[id] = found.position;
        store.objects[found.position] = std::move(object);
    } else {
        // The size before the append is the position the new object will take.
        store.object_index[id] = store.objects.size();
        store.objects.push_back(std::move(object));
    }
    record_change(store, id);
}

// Unlike an upsert, this leaves `next_object_id` alone. An absent id returns before the counter
// moves, so no change is recorded for it.
void replace_design_object(DesignDatabase& store, DesignObject object) {
    ObjectId id = object.id();
    auto found = design_object_position(store, id);
    if (!found.found) return;
    store.object_index[id] = found.position;
    store.objects[found.position] = std::move(object);
    record_change(store, id);
}

std::optional<DesignObject> remove_design_object(DesignDatabase& store, ObjectId id) {
    auto found = design_object_position(store, id);
    if (!found.found) return std::nullopt;
    // Whatever is keyed by the id goes with the object, so a later object under the same id starts
    // visible and without an old change number.
    store.object_index.erase(id);
    store.object_change_sequence.erase(id);
    store.hidden_objects.erase(id);
    DesignObject removed = std::move(store.objects[found.position]);
    store.objects.erase(store.objects.begin() + static_cast<std::ptrdiff_t>(found.position));
    // Every object behind the gap moved down by one, so their entries are rewritten from the gap
    // onwards.
    reindex_from(store, found.position);
    // No object remains to carry a number for this change, so only the store-wide counter moves.
    store.change_counter += 1;
    return removed;
}

std::unordered_map<ObjectId, std::size_t> remove_design_objects_in_set(DesignDatabase& store, const ObjectIdSet& ids) {
    std::unordered_map<ObjectId, std::size_t> removed;
    if (store.objects.empty() || ids.empty()) return removed;
    // Positions are noted before anything is erased. Removing B and C from A, B, C, D gives 1 and
    // 2, which are the places `restore_design_objects` expects.
    for (std::size_t i = 0; i < store.objects.size(); ++i) {
        ObjectId id = store.objects[i].id();
        if (ids.contains(id)) removed[id] = i;
    }
    if (removed.empty()) return removed;
    std::erase_if(store.objects, [&](const DesignObject& o) { return ids.contains(o.id()); });
    for (const auto& [id, position] : removed) {
        store.object_change_sequence.erase(id);
        store.hidden_objects.erase(id);
    }
    rebuild_object_index(store);
    store.change_counter += 1;
    return removed;
}

// Each position is a place in the finished list, not in the current one. With A, D stored and B at
// 1 and C at 2 to restore, the steps take A, B, C, D. The merge is one pass, where inserting one
// by one would shift the tail each time.
void restore_design_objects(DesignDatabase& store, std::vector<std::pair<std::size_t, DesignObject>> entries) {
    if (entries.empty()) return;
    // The merge looks only at the next entry, so the entries must be in rising order; the stable
    // sort keeps equal positions in the order given.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<DesignObject> merged;
    merged.reserve(store.objects.size() + entries.size());
    std::size_t next_entry = 0;
    std::size_t next_current = 0;
    const std::size_t steps = store.objects.size() + entries.size();
    for (std::size_t k = 0; k < steps; ++k) {
        if (next_entry < entries.size() && entries[next_entry].first == k) {
            raise_next_object_id_past(store, entries[next_entry].second.id());
            merged.push_back(std::move(entries[next_entry].second));
            ++next_entry;
        } else if (next_current < store.objects.size()) {
            merged.push_back(std::move(store.objects[next_current]));
            ++next_current;
        }
    }
    for (; next_current < store.objects.size(); ++next_current) merged.push_back(std::move(store.objects[next_current]));
    // Entries whose place never came up go to the end in order: those beyond the merged length,
    // and the second of two with the same position, since the step for that position was already
    // used.
    for (; next_entry < entries.size(); ++next_entry) {
        raise_next_object_id_past(store, entries[next_entry].second.id());
        merged.push_back(std::move(entries[next_entry].second));
    }
    store.objects = std::move(merged);

    rebuild_object_index(store);
    store.change_counter += 1;
    // Objects that stayed in the store keep their numbers, because `try_emplace` adds only missing
    // keys; the restored ones lost theirs on removal and get this change's number.
    for (const auto& object : store.objects) store.object_change_sequence.try_emplace(object.id(), store.change_counter);
}

void rebuild_object_index(DesignDatabase& store) {
    std::unordered_map<ObjectId, std::size_t> index;
    index.reserve(store.objects.size());
    // Should an id occur twice, the later position overwrites the earlier one, and the index ends
    // up smaller than the list.
    for (std::size_t i = 0; i < store.objects.size(); ++i) index[store.objects[i].id()] = i;
    store.object_index = std::move(index);
}

// The ids in the lists are rewritten first, because the index, the change numbers and the final
// counter values are all derived from them.
void apply_document_number(DesignDatabase& store, std::uint32_t n) {
    for (auto& layer : store.layers) layer.id = with_document_number(layer.id, n);
    for (auto& object : store.objects)
        object = copy_design_object_as(object, with_document_number(object.id(), n),
                                       with_document_number(object.layer(), n));

    // Elements of a hash set cannot be altered in place, so a new set is filled and swapped in.
    ObjectIdSet hidden;
    hidden.reserve(store.hidden_objects.size());
    for (ObjectId id : store.hidden_objects) hidden.insert(with_document_number(id, n));
    store.hidden_objects = std::move(hidden);

    rebuild_object_index(store);

    std::unordered_map<ObjectId, std::uint64_t> sequences;
    sequences.reserve(store.objects.size());
    for (const auto& object : store.objects) sequences[object.id()] = store.change_counter;
    store.object_change_sequence = std::move(sequences);

    // Rewriting keeps only the low half of a counter. A counter that had run past the top of the local range
    // (a file holding local id 4294967295 gives "largest id plus one") would come back as local id 0 and hand
    // out taken ids; the counters are therefore kept past every id the store holds.
    store.next_layer_id = with_document_number(store.next_layer_id, n);
    store.next_object_id = with_document_number(store.next_object_id, n);
    for (const auto& layer : store.layers) raise_next_layer_id_past(store, layer.id);
    for (const auto& object : store.objects) raise_next_object_id_past(store, object.id());

    store.change_counter += 1;
}

// Ids must lie below 2^32 here, so a store whose ids carry a non-zero document number in the high
// half does not pass.
Status validate_design_database(const DesignDatabase& store) {
    constexpr std::uint64_t project_range = std::uint64_t{1} << 32;

    LayerIdSet layer_ids;
    layer_ids.reserve(store.layers.size());
    for (const auto& layer : store.layers) {
        if (layer.id.value >= project_range)
            return fail("layer '{}' has id {} outside the 32-bit project id range", layer.name, layer.id.value);
        if (!layer_ids.insert(layer.id).second) return fail("duplicate layer id {} ('{}')", layer.id.value, layer.name);
        if (!std::isfinite(layer.elevation)) return fail("layer '{}' has a non-finite elevation", layer.name);
        if (!colour_finite(layer.color)) return fail("layer '{}' has a non-finite colour", layer.name);
    }

    // The objects are checked in parallel. Each object's own checks (id range, layer, fields) need nothing of
    // the others; a repeated id shows in the ids sorted with their positions. The first object with any
    // fault then gets its message from the checks in their order, as a pass in order would report it.
    const std::size_t n = store.objects.size();
    std::vector<std::pair<std::uint64_t, std::size_t>> ids(n);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) ids[i] = {store.objects[i].id().value, i};
    });
    tbb::parallel_sort(ids.begin(), ids.end());
    // Bytes rather than `bool`, because `std::vector<bool>` packs its elements and parallel writes
    // to neighbours would then race.
    std::vector<std::uint8_t> repeated(n, 0);  // an earlier object has the same id
    // Sorting by id and then position puts equal ids side by side, earliest first: ids 7, 5, 7
    // become (5,1), (7,0), (7,2), and only position 2 is marked. The range starts at 1 to look
    // back one pair, and the maximum keeps it valid for an empty store.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(1, std::max<std::size_t>(n, 1), 4096),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                          for (std::size_t k = r.begin(); k != r.end(); ++k)
                              if (ids[k].first == ids[k - 1].first) repeated[ids[k].second] = 1;
                      });
    auto fault = [&](std::size_t i) -> Status {
        const DesignObject& object = store.objects[i];
        ObjectId id = object.id();
        std::string_view kind = design_object_kind_name(object);
        if (id.value >= project_range)
            return fail("{} object has id {} outside the 32-bit project id range", kind, id.value);
        if (repeated[i]) return fail("duplicate object id {}", id.value);
        if (!layer_ids.contains(object.layer()))
            return fail("{} object {} references missing layer {}", kind, id.value, object.layer().value);
        if (auto fields = validate_design_object_fields(object); !fields)
            return fail("object {}: {}", id.value, fields.error().message());
        return {};
    };
    // Holds the lowest faulty position found so far and only ever falls. A stale relaxed read is
    // too high at worst, which costs extra checks but cannot skip an earlier fault.
    std::atomic<std::size_t> first_fault{n};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1024), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end() && i < first_fault.load(std::memory_order_relaxed); ++i) {
            // A `Status` is true when there is no fault.
            if (fault(i)) continue;
            std::size_t seen = first_fault.load();
            // A failed exchange reloads `seen`, so the loop ends once `i` is stored or another
            // thread has stored a position at or below it.
            while (i < seen && !first_fault.compare_exchange_weak(seen, i)) {
            }
            break;
        }
    });
    // The workers keep only the position; the message is built again here, once, for the object
    // that won.
    if (first_fault.load() < n) return fault(first_fault.load());

    for (ObjectId id : store.hidden_objects) {
        // Position 0 is the lowest possible partner, so the search lands on the first pair with
        // this id if there is one.
        auto at = std::lower_bound(ids.begin(), ids.end(), std::pair<std::uint64_t, std::size_t>{id.value, 0});
        if (at == ids.end() || at->first != id.value)
            return fail("hidden object id {} does not reference a design object", id.value);
    }
    return {};
}

namespace {

// Hands out the counter's value, skipping taken ids, and moves the counter past it; never wraps.
template <typename Tag, typename IsTaken>
Result<TypedId<Tag>> allocate_id(TypedId<Tag>& counter, IsTaken is_taken, std::string_view kind) {
    TypedId<Tag> candidate = counter;
    // The taken test comes before the range test, so the top id itself can still be handed out
    // when free. With the counter at 5 and ids 5 and 6 stored, the result is 7. On failure the
    // counter is left unchanged.
    while (is_taken(candidate)) {
        if (local_id(candidate) == max_local_id)
            return fail("No {} id is left in this project: its 32-bit id range is used up", kind);
        candidate.value += 1;
    }
    counter = id_successor(candidate);
    return candidate;
}

}  // namespace

// Nothing is stored here. Until the caller adds the object, only the advanced counter keeps its id
// from being given out again.
Result<ObjectId> allocate_object_id(DesignDatabase& store) {
    return allocate_id(
        store.next_object_id, [&](ObjectId id) { return find_design_object(store, id) != nullptr; }, "object");
}

Result<LayerId> allocate_layer_id(DesignDatabase& store) {
    return allocate_id(
        store.next_layer_id, [&](LayerId id) { return find_design_layer(store, id) != nullptr; }, "layer");
}

const Layer* find_design_layer(const DesignDatabase& store, LayerId id) {
    for (const auto& layer : store.layers)
        if (layer.id == id) return &layer;
    return nullptr;
}

// An edit made through this pointer does not move `change_counter`, and the pointer is only good
// while `layers` is not resized.
Layer* find_design_layer(DesignDatabase& store, LayerId id) {
    for (auto& layer : store.layers)
        if (layer.id == id) return &layer;
    return nullptr;
}

}  // namespace vantric::model
