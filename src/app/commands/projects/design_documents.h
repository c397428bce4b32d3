// The design side of a project being opened, reloaded or created: an empty store named after its file, the
// merge of the file's design stores into it, and the validated document around it; and the small text rules
// that give a dataset read from a file its source record (file name and format).
//
//     auto store = new_design_database(path);
//     for (const auto& designs : read.designs) VANTRIC_TRY(merge_design_layers_into_project(store, designs));
//     auto document = VANTRIC_TRY(load_design_document(path, std::move(store)));
//
// Stores here carry local ids (no document number): the document number is given when the document is
// installed. Interface thread, or a job's worker for a store of its own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "model/dataset_header.h"
#include "model/design_database.h"
#include "model/project_document.h"

namespace vantric::app::commands::projects {

// An empty store (next ids 0, format version 2) named after the file stem of the path's last component, or
// "Untitled" without a path or when the path has no plain file name in UTF-8. A name whose only full stop
// leads is its own stem (".omf").
model::DesignDatabase new_design_database(const std::optional<std::filesystem::path>& path);

// Wraps the store in a new document: format version 2 required ("Unsupported legacy design format version {}
// (expected {})"), the store validated (context "invalid project document"), the next ids set past the
// largest ids, the index rebuilt. With a path the present content is the saved baseline; without one the
// document counts as changed until it is saved.
[[nodiscard]] Result<model::ProjectDocument> load_design_document(std::optional<std::filesystem::path> path,
                                                                  model::DesignDatabase store);

// Merges an incoming store into `target`. A layer keeps its id while that id is free in the target (and
// fits the 32-bit project range); otherwise it is added as a copy under a fresh id and a name unique among
// the target's layers. Objects follow their layers (an object whose layer is not in its store goes to the
// target's first layer, or to a new layer "0"), keep their ids while free and stay hidden when they were.
// The incoming name, reference system, units and counters are not used. Fails only when the target has no
// id left, and may then have taken some of the incoming content: callers merge into a store they can drop.
[[nodiscard]] Status merge_design_layers_into_project(model::DesignDatabase& target,
                                                      const model::DesignDatabase& incoming);

// The target's first layer; when it has none, a new layer "0" (white, colour index 7, elevation 0,
// visible) under a fresh id.
[[nodiscard]] Result<model::LayerId> first_or_default_design_layer(model::DesignDatabase& store);

// The name trimmed, "Layer" when blank, then "{} ({})" from 2 until no layer bears it (exact comparison).
std::string unique_layer_name(const std::vector<model::Layer>& layers, std::string_view name);

// None stays none; a text is trimmed and is none when nothing remains.
std::optional<std::string> trimmed_optional_string(std::optional<std::string> value);

// The last component of a path text when it is a plain file name in UTF-8, else the whole text; trimmed;
// none when nothing remains.
std::optional<std::string> source_file_name(const std::optional<std::string>& path_text);

// The source record of a dataset read from a file: its file name by `source_file_name`, its format the given
// one trimmed, or else the name's extension in ASCII lower case (none without one, empty after a final dot).
void dataset_source_format(model::DatasetHeader& source, const std::optional<std::string>& file_name,
                           std::optional<std::string> format);

// Makes the document's present content its saved baseline: content fingerprint and per-layer digests, the
// baseline counter raised, the cached answers dropped.
void refresh_saved_fingerprint(model::ProjectDocument& document);

}  // namespace vantric::app::commands::projects
