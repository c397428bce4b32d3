// One open project: its design store and the bookkeeping that tells whether it still matches the file it
// was opened from or last saved to, with the content fingerprints that decide it.
//
// Every digest is SipHash-1-3 with zero keys over a byte stream of local ids (low 32 bits), so a
// document's digests do not depend on the document number it was installed under.
//
// Interface thread only. The caches are interior (`mutable`): the per-frame queries fill them while the
// document is otherwise read-only. A job that needs a document's content gets a copy, never the document.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/design_database.h"

namespace vantric::model {

// The key and the answer of the last unsaved-changes question.
struct DirtyCacheEntry {
    std::string name;
    std::string coordinate_reference_system;
    std::string units;
    std::uint64_t change_counter = 0;
    std::uint64_t revision = 0;
    std::uint32_t format_version = 0;
    bool answer = false;
};

struct ObjectDigest {
    std::uint64_t change_sequence = 0;
    std::uint64_t digest = 0;
};

struct ProjectDocument {
    std::optional<std::uint64_t> saved_content_hash;  // at the last open or save; absent when never saved
    DesignDatabase design;
    std::vector<std::string> rewrite_warnings;        // content a rewrite of the file will not keep
    std::optional<std::filesystem::path> path;
    LayerIdSet loaded_layers;
    std::uint64_t revision = 0;                       // raised by mark_project_changed
    std::optional<std::unordered_map<std::uint64_t, std::uint64_t>> saved_layer_hashes;  // local layer id → digest
    std::uint64_t saved_generation = 0;
    mutable std::unordered_map<ObjectId, ObjectDigest> object_hash_cache;
    mutable std::optional<DirtyCacheEntry> dirty_cache;
    mutable std::optional<std::pair<std::uint64_t, LayerIdSet>> changed_layers_cache;  // (change_counter, set)
    std::uint32_t document_number = 0;
    bool rewrite_confirmed = false;
};

// Raises the active document's revision and drops its cached answer; nothing happens without an active
// document (the index absent or not below the number of documents).
void mark_project_changed(std::span<ProjectDocument> documents, std::optional<std::size_t> active_index);

std::uint64_t hash_design_object(const DesignObject& object);
// The content fingerprint compared with `saved_content_hash`; recomputes only the digests of objects whose
// change sequence moved.
std::uint64_t hash_project_content(const ProjectDocument& document);
// Per-layer digests keyed by local layer id.
std::unordered_map<std::uint64_t, std::uint64_t> hash_project_items(const ProjectDocument& document);
// The layers (full ids) whose digests differ from the saved ones; every layer when never saved.
LayerIdSet changed_layers_cached(const ProjectDocument& document);
// True when the document differs from its saved state; asked every frame, answered from the cache while
// its key is unchanged.
bool project_is_dirty_cached(const ProjectDocument& document);
// A cheap fingerprint of document numbers, change counters and loaded layers; never hashes content.
std::uint64_t project_state_fingerprint(std::span<const ProjectDocument> documents);

}  // namespace vantric::model
