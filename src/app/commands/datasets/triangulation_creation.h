// Building triangulations on the job workers: surfaces from the selected design polylines (with the failure
// record that the "Triangulation Failed" dialog shows and the view highlights) and terrain TINs from point
// clouds. The starts check their requests on the interface thread, copy or share what the job reads and
// register the job's completion; the results join the loaded triangulations through
// `add_triangulation_to_session`.
//
// Interface thread only; the job bodies run on job workers.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/triangulation_failure.h"
#include "common/error.h"
#include "model/ids.h"
#include "triangulation/creation_errors.h"
#include "triangulation/session.h"
#include "triangulation/terrain_tin.h"
#include "triangulation/vertex_welding.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::datasets {

inline constexpr std::string_view creation_job_label = "Creating triangulation…";
inline constexpr std::string_view point_cloud_tin_job_label = "Point cloud TIN…";

// What the completion of a creation job keeps of its request.
struct TriangulationRequest {
    std::string name;
    std::vector<model::ObjectId> objects;
    bool upper_surface = false;
    triangulation::SurfaceType surface_type = triangulation::SurfaceType::Surface;
    bool trial_weld_helps = false;  // a weld at the "Weld & Retry" tolerance would move a vertex
    bool weld = false;
};

// The failure record of a request and its error. Welding is never recommended for an upper-surface attempt
// or a closed solid, otherwise when the request's trial weld helps; the upper surface only for an elevation
// conflict of an open surface that was not an upper-surface attempt itself. Highlights: the ring of a
// degenerate open boundary (its points without non-finite or repeated ones; a segment for each consecutive
// pair that differs and the closing one when the ring has more than two points and does not end where it
// starts), or the two edges of a breakline conflict with the points where they meet in plan, each with its
// own edge's elevation.
TriangulationFailureReport triangulation_failure_report(TriangulationRequest request,
                                                        const triangulation::CreationError& error);

struct GatheredPolylines {
    std::vector<triangulation::TriangulationPolyline> polylines;
    std::uint64_t ignored = 0;  // points, texts and polylines with too few points
};

// The selected polylines of the active project in the order of the ids, flattened; ids not found are
// skipped without being counted.
GatheredPolylines gather_triangulation_polylines(const App& app, std::span<const model::ObjectId> ids);

struct CreationJobInput {
    std::vector<triangulation::TriangulationPolyline> polylines;
    std::string name;
    triangulation::SurfaceType surface_type = triangulation::SurfaceType::Surface;
    bool weld = false;
    bool upper = false;
};

// The job body: "Cancelled" when the flag is set before or after the build, else the builder's result.
triangulation::CreationResult<triangulation::TriangulationBuild> run_triangulation_creation(
    CreationJobInput input, const std::atomic<bool>& cancel);

// The handler of the three creation commands. Checks, in order: "No objects selected for triangulation",
// "Open a project before creating a triangulation", "No usable polylines selected; triangulation requires a
// closed boundary, or open strings whose endpoints form one" (each also stored as the failure record); warns
// "Ignored {} non-polyline or degenerate object(s) during triangulation"; clears the previous failure and
// starts the job, whose result is discarded when the project's design changed meanwhile.
[[nodiscard]] Status start_triangulation_creation(App& app, std::string name, std::vector<model::ObjectId> ids,
                                                  triangulation::SurfaceType surface_type, bool weld, bool upper);

// "The selected point cloud is no longer loaded"; otherwise starts the terrain TIN job over the cloud's
// points. A failure is logged as "Point cloud TIN failed: {}".
[[nodiscard]] Status start_point_cloud_tin(App& app, model::PointCloudId cloud,
                                           triangulation::TerrainTinSettings settings);

}  // namespace vantric::app::commands::datasets
