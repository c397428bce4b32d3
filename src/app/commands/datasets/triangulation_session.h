// Triangulations joining the open project: the surfaces the builders make (named, numbered, styled, made
// the active and selected surface) and the meshes read from OBJ, STL and PLY files (one read job per file,
// installed by `install_loaded_triangulation`, without touching the selection).
//
// Interface thread only, except the file read, which runs on a job worker.
#pragma once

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
