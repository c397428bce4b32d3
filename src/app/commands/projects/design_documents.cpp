/*
 * Assembles design stores and turns them into project documents. A merge places the incoming
 * layers first and records where each one went, because the object pass needs that map to move
 * every object to its layer's new id. Wrapping a store in a document works out the next ids from
 * the contents and rebuilds the index before the store is moved in; the saved baseline comes last.
 * The text helpers supply layer names and the source record of a dataset.
 */
#include "app/commands/projects/design_documents.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include <fmt/core.h>

#include "common/text.h"
#include "common/utf8_text.h"

namespace vantric::app::commands::projects {
namespace {

using model::DesignDatabase;
using model::DesignObject;
using model::Layer;
using model::LayerId;
using model::ObjectId;

// Exclusive bound for the ids a merge may keep: 4294967295 still fits, while 4294967296 is
// replaced by a fresh id.
constexpr std::uint64_t project_id_range = std::uint64_t{1} << 32;

// The last component of a path when it is a plain file name (not empty, ".", ".." or the root).
std::optional<std::string> plain_file_name(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    // Binds only where native path characters are `char`. The bytes may be in any encoding, so
    // callers check for UTF-8 themselves.
    const std::string& text = name.native();
    if (text.empty() || text == "." || text == ".." || !path.has_filename()) return std::nullopt;
    return text;
}

// The text before the last full stop; a name whose only full stop leads is its own stem.
std::string stem_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // "pit.v2.omf" gives "pit.v2"; ".omf" and "pit" come back whole.
    if (dot == std::string_view::npos || dot == 0) return std::string(name);
    return std::string(name.substr(0, dot));
}

// The result is a view into the argument, which must outlive it; a text ending in a slash gives an
// empty view.
std::string_view last_component_of(std::string_view text) {
    const std::size_t slash = text.rfind('/');
    return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

}  // namespace

DesignDatabase new_design_database(const std::optional<std::filesystem::path>& path) {
    DesignDatabase store;
    store.next_layer_id = LayerId{0};
    store.next_object_id = ObjectId{0};
    store.change_counter = 0;
    store.format_version = model::design_format_version;
    std::optional<std::string> name;
    if (path) {
        if (auto file = plain_file_name(*path); file && is_valid_utf8(*file)) {
            std::string stem = stem_of(*file);
            if (!stem.empty()) name = std::move(stem);
        }
    }
    store.name = name.value_or("Untitled");
    return store;
}

Result<model::ProjectDocument> load_design_document(std::optional<std::filesystem::path> path, DesignDatabase store) {
    if (store.format_version != model::design_format_version)
        return fail("Unsupported legacy design format version {} (expected {})", store.format_version,
                    model::design_format_version);
    if (auto valid = model::validate_design_database(store); !valid)
        return fail(std::move(valid.error()).context("invalid project document"));

    // Past the largest ids. Valid ids are below 2^32, so the successor is at most the top of the local range,
    // where it stays: a store that holds the top id has no fresh id left and says so when one is asked for.
    store.next_layer_id = LayerId{0};
    store.next_object_id = ObjectId{0};
    // Counting restarts from zero, so only ids in use matter: layers 0, 5 and 3 leave 6 as the
    // next layer id.
    for (const Layer& layer : store.layers) model::raise_next_layer_id_past(store, layer.id);
    for (const DesignObject& object : store.objects) model::raise_next_object_id_past(store, object.id());
    model::rebuild_object_index(store);

    model::ProjectDocument document;
    document.design = std::move(store);
    document.path = std::move(path);
    if (document.path) refresh_saved_fingerprint(document);
    return document;
}

Result<LayerId> first_or_default_design_layer(DesignDatabase& store) {
    if (!store.layers.empty()) return store.layers.front().id;
    Layer layer;
    layer.name = "0";
    // Allocated before the layer is added, so a store without a free id is returned without a
    // half-made layer.
    layer.id = VANTRIC_TRY(model::allocate_layer_id(store));
    layer.color = {1.0f, 1.0f, 1.0f, 1.0f};
    layer.elevation = 0.0f;
    layer.color_index = 7;
    layer.visible = true;
    store.layers.push_back(std::move(layer));
    store.change_counter += 1;
    return store.layers.front().id;
}

Status merge_design_layers_into_project(DesignDatabase& target, const DesignDatabase& incoming) {
    std::unordered_map<LayerId, LayerId> layer_map;
    for (const Layer& layer : incoming.layers) {
        // The target is searched as it grows, so a fresh id can displace a later layer. With
        // layers 0 and 1 present and 2 next, incoming layer 1 becomes 2, and incoming layer 2 then
        // has to become 3.
        if (layer.id.value < project_id_range && !model::find_design_layer(target, layer.id)) {
            target.layers.push_back(layer);
            // Without this, a later allocation could hand out the id that was just kept.
            model::raise_next_layer_id_past(target, layer.id);
            target.change_counter += 1;
            layer_map.insert_or_assign(layer.id, layer.id);
            continue;
        }
        Layer copy = layer;
        copy.name = unique_layer_name(target.layers, layer.name);
        copy.id = VANTRIC_TRY(model::allocate_layer_id(target));
        target.layers.push_back(copy);
        target.change_counter += 1;
        layer_map.insert_or_assign(layer.id, copy.id);
    }

    for (const DesignObject& object : incoming.objects) {
        LayerId layer;
        if (auto it = layer_map.find(object.layer()); it != layer_map.end()) layer = it->second;
        else layer = VANTRIC_TRY(first_or_default_design_layer(target));

        ObjectId id = object.id();
        if (id.value >= project_id_range || model::find_design_object(target, id)) {
            id = VANTRIC_TRY(model::allocate_object_id(target));
            target.change_counter += 1;
        }
        // The id is either free in the target or newly allocated, so this adds an object and does
        // not replace one.
        model::upsert_design_object(target, model::copy_design_object_as(object, id, layer));
        // Looked up by the incoming id but stored under the final one: hidden object 7 that
        // arrives as 12 hides 12. The counter moves first, so that the recorded sequence is the
        // new value.
        if (incoming.hidden_objects.contains(object.id()) && target.hidden_objects.insert(id).second) {
            target.change_counter += 1;
            target.object_change_sequence[id] = target.change_counter;
        }
    }
    return {};
}

// With "Ore" and "Ore (2)" present, " Ore " becomes "Ore (3)". An existing suffix is not parsed,
// so a second "Ore (2)" becomes "Ore (2) (2)".
std::string unique_layer_name(const std::vector<Layer>& layers, std::string_view name) {
    std::string base(trim_unicode_whitespace(name));
    if (base.empty()) base = "Layer";
    const auto taken = [&](std::string_view candidate) {
        return std::any_of(layers.begin(), layers.end(), [&](const Layer& layer) { return layer.name == candidate; });
    };
    if (!taken(base)) return base;
    for (std::uint64_t n = 2;; ++n) {
        std::string candidate = fmt::format("{} ({})", base, n);
        if (!taken(candidate)) return candidate;
    }
}

std::optional<std::string> trimmed_optional_string(std::optional<std::string> value) {
    if (!value) return std::nullopt;
    std::string_view trimmed = trim_unicode_whitespace(*value);
    if (trimmed.empty()) return std::nullopt;
    // The trimmed view points into the parameter, so the text has to be copied out.
    return std::string(trimmed);
}

std::optional<std::string> source_file_name(const std::optional<std::string>& path_text) {
    if (!path_text) return std::nullopt;
    // "surveys/pit.csv" is cut to "pit.csv", while "surveys/" has no file name and stays as it is.
    std::string chosen = *path_text;
    if (auto name = plain_file_name(std::filesystem::path(*path_text)); name && is_valid_utf8(*name))
        chosen = std::move(*name);
    return trimmed_optional_string(std::move(chosen));
}

void dataset_source_format(model::DatasetHeader& source, const std::optional<std::string>& file_name,
                           std::optional<std::string> format) {
    std::optional<std::string> name = source_file_name(file_name);
    std::optional<std::string> kind = trimmed_optional_string(std::move(format));
    if (!kind && name) {
        // The name may be a whole path text, whose directories can contain full stops: "v1.2/"
        // must give no format, not "2/".
        const std::string_view last = last_component_of(*name);
        const std::size_t dot = last.rfind('.');
        if (dot != std::string_view::npos && dot != 0) {
            std::string extension = ascii_lower(last.substr(dot + 1));
            // The whole-text fallback has not passed a UTF-8 check, so the extension gets its own.
            if (is_valid_utf8(extension)) kind = std::move(extension);
        }
    }
    source.source_filename = std::move(name);
    source.source_format = std::move(kind);
}

void refresh_saved_fingerprint(model::ProjectDocument& document) {
    document.saved_content_hash = model::hash_project_content(document);
    document.saved_layer_hashes = model::hash_project_items(document);
    document.saved_generation += 1;
    // Both caches hold answers measured against the baseline that was just replaced.
    document.dirty_cache.reset();
    document.changed_layers_cache.reset();
}

}  // namespace vantric::app::commands::projects
