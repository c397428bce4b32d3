// The design store of one project: its layers, every design object of every layer in one list, the hidden
// set, an id index with a scan fallback, per-object change sequences, the id counters and the project texts.
//
// Interface thread only: a store belongs to its project document; jobs get copies of what they need.
// `object_index` is only an accelerator: lookups tolerate an entry that is stale or missing, and the
// operations that move objects leave it exact again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/error.h"
#include "model/design_object.h"
#include "model/ids.h"

namespace vantric::model {

using ObjectIdSet = std::unordered_set<ObjectId>;
using LayerIdSet = std::unordered_set<LayerId>;

inline constexpr std::uint32_t design_format_version = 2;

struct DesignDatabase {
    std::vector<Layer> layers;           // shown order
    std::vector<DesignObject> objects;   // drawing and listing order
    ObjectIdSet hidden_objects;
    std::unordered_map<ObjectId, std::size_t> object_index;
    std::unordered_map<ObjectId, std::uint64_t> object_change_sequence;  // change_counter at the last change
    LayerId next_layer_id;
    ObjectId next_object_id;
    std::uint64_t change_counter = 0;
    std::string name;
    std::string coordinate_reference_system;
    std::string units;
    std::uint32_t format_version = design_format_version;
};

struct ObjectPosition {
    bool found = false;
    std::size_t position = 0;  // the length of `objects` when not found
};

// The object with that id, or null. Constant time through the index; a stale entry costs a scan.
const DesignObject* find_design_object(const DesignDatabase& store, ObjectId id);
ObjectPosition design_object_position(const DesignDatabase& store, ObjectId id);

// Stores the object, replacing one with the same id in place, or appending it.
void upsert_design_object(DesignDatabase& store, DesignObject object);
// Stores the object only in place of one with the same id; an absent id changes nothing.
void replace_design_object(DesignDatabase& store, DesignObject object);
// Takes the object out of the list (later objects move down), or nothing when absent.
std::optional<DesignObject> remove_design_object(DesignDatabase& store, ObjectId id);
// Removes every object whose id is in the set in one pass; returns the position each removed one had.
std::unordered_map<ObjectId, std::size_t> remove_design_objects_in_set(DesignDatabase& store, const ObjectIdSet& ids);
// Puts objects back at recorded positions (the reverse of the removals above). Restored objects are visible.
void restore_design_objects(DesignDatabase& store, std::vector<std::pair<std::size_t, DesignObject>> entries);
void rebuild_object_index(DesignDatabase& store);

// Sets the high 32 bits of every layer id, object id, layer reference, hidden id and both counters to the
// document number (0 strips it). The counters end no lower than the successor of every id of the store.
void apply_document_number(DesignDatabase& store, std::uint32_t document_number);

// Checks a store read from a file or built by an import; the error names the first problem found.
Status validate_design_database(const DesignDatabase& store);

// Raises `next_object_id` to at least the successor of the id.
void raise_next_object_id_past(DesignDatabase& store, ObjectId id);
// Raises `next_layer_id` to at least the successor of the id.
void raise_next_layer_id_past(DesignDatabase& store, LayerId id);

// Id for a new object or layer: the counter's value, skipping ids that are already taken, after which the
// counter moves past it. Ids never wrap: when the counter stands at the top of the project's 32-bit range
// and that id is taken, there is no id left and the result is an error.
Result<ObjectId> allocate_object_id(DesignDatabase& store);
Result<LayerId> allocate_layer_id(DesignDatabase& store);

// The layer with that id, or null.
const Layer* find_design_layer(const DesignDatabase& store, LayerId id);
Layer* find_design_layer(DesignDatabase& store, LayerId id);

}  // namespace vantric::model
