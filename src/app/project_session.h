// Project bookkeeping of the App: installing an opened or new project as the one open document, switching
// to the project of an object, resetting per-project interaction state, the active layer, and writing the
// session file after every change of the tracked paths or the active project.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "app/dataset_baselines.h"
#include "common/error.h"
#include "model/ids.h"
#include "model/project_document.h"

namespace vantric::app {

struct App;

// Writes last_session.toml; a failure is only logged ("Failed to save session: {}").
void save_session(const App& app);

// Replaces the open project with the document: the replaced project's jobs withdrawn and its five dataset
// lists emptied (the datasets belong to the project they were loaded with), a fresh document number, ids
// re-tagged, loaded layers emptied (the caller decides which load), the path tracked, interaction state
// reset, the selection refreshed, the session saved. The undo history is emptied: its records belong to
// the replaced project. When no runtime number is left for this run nothing changes and the refusal is
// logged as a warning; callers that report for themselves ask `document_number_left` first.
void install_opened_project(App& app, model::ProjectDocument document);

// Drops the loaded project with its datasets, its jobs and the undo history; no project is active after it.
// Runtime project numbers go on from where they were: a number is never given twice in a run.
void drop_loaded_project(App& app);

// Whether a runtime project number is left; the largest one is given once, and never again in the run.
[[nodiscard]] Status document_number_left(const App& app);
// The next runtime project number, or the refusal of `document_number_left`.
[[nodiscard]] Result<std::uint32_t> take_document_number(App& app);

// The (id, revision) pairs of every loaded dataset, kind by kind in list order: the baseline that the
// unsaved-changes test compares the dataset lists with.
SavedDatasetBaselines snapshot_dataset_revisions(const App& app);

// Makes the open project at that index the active one: the interaction state is reset (the active tool stays)
// and the session file is written.
void switch_active_project_keeping_tool(App& app, std::size_t index);

// Makes the project holding the object the active one; false when no open project holds it.
bool activate_project_of_object(App& app, model::ObjectId id);

void reset_interaction_state(App& app);

// The active layer while it exists in the active project and is loaded there.
std::optional<model::LayerId> active_layer_id(const App& app);

// True when some loaded layer holds an object or any dataset list is non-empty.
bool scene_has_content(const App& app);

// Drops the App's state derived from the project that is being closed or replaced, so that nothing built
// from it survives (the next selection refresh rebuilds the scene design store).
void prune_closed_project_state(App& app);

// Whether the active project, if it has this document number, differs from its saved state: its design,
// the revisions of the loaded datasets, or the set of datasets compared with the saved baselines.
bool project_has_unsaved_changes(const App& app, std::uint32_t document_number);

}  // namespace vantric::app
