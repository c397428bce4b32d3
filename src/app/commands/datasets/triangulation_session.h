// Triangulations joining the open project: the surfaces the builders make (named, numbered, styled, made
// the active and selected surface) and the meshes read from OBJ, STL and PLY files (one read job per file,
// installed by `install_loaded_triangulation`, without touching the selection).
//
// Interface thread only, except the file read, which runs on a job worker.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "model/triangulation/loaded_triangulation.h"
#include "triangulation/job_context.h"
#include "triangulation/mesh_import.h"
#include "triangulation/session.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::datasets {

inline constexpr std::string_view file_log_target = "Vantric::app::commands::file";

// Appends the build with a fresh triangulation id and its name trimmed and made unique, marks the project
// changed, makes it the active triangulation and the only selected item, and logs "Created triangulation
// '{}' ({} vertices, {} faces) from surface type {}". Fails only when the triangulation ids are used up,
// and then changes nothing.
[[nodiscard]] Status add_triangulation_to_session(App& app, triangulation::TriangulationBuild build);

// Logs a cut, clip, trim or slice job's summary and adds its surface, or logs "Triangulation operation
// failed: {}" with the error's chain (also when the surface could not be added).
void apply_triangulation_operation_result(App& app, triangulation::TriangulationOperationResult result);

// The list commands of the explorer and the view's menus. An id that is not in the list changes nothing and
// logs nothing.
//
// Makes the triangulation the active one and the only selected item ("Activated triangulation '{}'"), or,
// when it is already both, neither ("Deselected triangulation '{}'"). The project is not marked changed.
void toggle_triangulation_selection(App& app, model::TriangulationId id);
// Hides a displayed triangulation ("Hidden triangulation '{}'"), or shows it and takes it out of the hidden
// items ("Shown triangulation '{}'"); raises its revision and marks the project changed.
void toggle_triangulation_visibility(App& app, model::TriangulationId id);
// Removes the entry, withdraws what refers to it (as unloading does), logs "Deleted triangulation '{}' from
// project", marks the project changed and writes the session file. Not an undoable edit.
void delete_triangulation(App& app, model::TriangulationId id);
// Sets its surface colour (linear RGBA), raises its revision, marks the project changed and logs "Set
// triangulation {} color to [{}, {}, {}, {}]".
void set_triangulation_color(App& app, model::TriangulationId id, const std::array<float, 4>& color);
// Takes the raster off every triangulation draped with it; a change raises those revisions and marks the
// project changed.
void detach_raster_from_triangulations(App& app, model::RasterTextureId raster);

// What a triangulation that leaves the scene leaves behind: its item keys, the dialogs that chose it (closed,
// their triangulation choices cleared, a pending pick ended), the jobs that read it (withdrawn, so their
// results are never applied) and its place as the active triangulation.
void withdraw_triangulation(App& app, model::TriangulationId id);

// Starts one read job per path, in order, skipping a path still being read; each mesh is named after its
// file's stem ("Triangulation" when blank) and installed into the project active now. Logs "Queued {}
// triangulation file(s) for import" with the number of paths asked for. The extension and the file are
// checked by the read, which reports its failures; an install that fails (no triangulation id left) is
// reported as the load's failure.
Status import_triangulation_files(App& app, std::vector<std::filesystem::path> paths);

// The read job's body: the format from the extension ("unsupported mesh extension: {}"), the file read in
// 4 MiB steps (progress to 21 %), parsed (to 60 %) and prepared as a triangulation (index, edges, face
// order). Every failure of reading or parsing is "Failed to read {}: {}" with the path.
Result<triangulation::LoadedMeshTriangulation> load_triangulation_from_mesh_file(
    const std::filesystem::path& path, std::string name, JobProgress* progress,
    const triangulation::MessageSink& messages);

}  // namespace vantric::app::commands::datasets
