// The commands that derive a new triangulation from loaded ones: slice by a Z band, clip by a closed
// polyline, trim to a topology, cut a topology with a pit shell, and include a pit or stockpile solid in a
// topology. Each start checks its request, shares the source meshes read-only with a job on the job
// workers and registers the job's completion; the sources are never changed, and each result joins the
// loaded triangulations as a new item (or is dropped when a source left meanwhile).
//
// Interface thread only; the job bodies run on job workers.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"
#include "model/ids.h"
#include "triangulation_editing/cuts/cut_support.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::datasets {

inline constexpr std::string_view include_log_target = "Vantric::app::commands::triangulation::include";

inline constexpr std::string_view slice_job_label = "Cutting triangulation by Z…";
inline constexpr std::string_view clip_job_label = "Clipping surface by polyline…";
inline constexpr std::string_view trim_job_label = "Trimming surface to topology…";
inline constexpr std::string_view pit_shell_job_label = "Cutting topology by pit shell…";
inline constexpr std::string_view include_job_label = "Including pit/stockpile solid…";

// "Z min must be less than Z max" (before the lookup), "Triangulation not found".
[[nodiscard]] Status start_z_range_slice(App& app, std::string name, model::TriangulationId surface, double z_min,
                                         double z_max);

// "Triangulation not found", "Selected object is not a closed polyline" (looked up in the active project),
// "Selected polyline has fewer than 3 boundary points". The outline is copied: later edits of the polyline
// do not reach the job.
[[nodiscard]] Status start_clip_by_polyline(App& app, std::string name, model::TriangulationId surface,
                                            model::ObjectId boundary, triangulation_editing::cuts::PolylineClipMode mode);

// "Surface to trim and topology must be different triangulations", "Surface to trim not found",
// "Reference topology not found".
[[nodiscard]] Status start_trim_to_topology(App& app, std::string name, model::TriangulationId target,
                                            model::TriangulationId reference, triangulation_editing::cuts::TrimSide side);

// "Topology and pit shell must be different triangulations", "Topology not found", "Pit shell not found".
[[nodiscard]] Status start_pit_shell_cut(App& app, std::string name, model::TriangulationId topology,
                                         model::TriangulationId shell);

// "Topology and pit/stockpile solid must be different triangulations", "Topology triangulation not found",
// "Pit/stockpile solid triangulation not found". On success the handler logs "Included solid '{}' in topology
// '{}' (retained {} topology faces, skipped {} closure-cap faces)", adds the build or builds in order and,
// with `unload_sources`, unloads the topology and then the solid; a failure logs "Include failed: {}" and
// keeps both sources.
[[nodiscard]] Status start_merge_shell_into_topology(App& app, std::string name, model::TriangulationId topology,
                                                     model::TriangulationId solid, bool two_entities,
                                                     bool unload_sources);

// Unloads the triangulation (its entry stays, not loaded, and can be loaded again), withdraws the jobs that
// read it, forgets its item keys, clears it as the active triangulation, logs "Unloaded triangulation '{}'"
// and writes the session file. The project is not marked changed. An unknown id does nothing.
void unload_triangulation(App& app, model::TriangulationId id);

}  // namespace vantric::app::commands::datasets
