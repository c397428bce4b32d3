// One single-valued terrain surface from boundary rings and open breaklines: a constrained Delaunay
// triangulation in plan whose constraints are the rings' and breaklines' segments and whose vertices carry
// the input elevations. In upper-surface mode the lower of every pair of conflicting segments is dropped
// from the constraints first.
#pragma once

#include <atomic>

#include <span>
#include <vector>

#include "model/triangulation/triangulation_mesh.h"
#include "model/vector_math.h"
#include "triangulation/creation_errors.h"
#include "triangulation/job_context.h"

namespace vantric::triangulation {

struct TerrainSurface {
    std::vector<model::Vec3> vertices;  // every triangulator vertex, by vertex number
    std::vector<model::triangulation::Face> faces;
};

// `rings` are closed (their last point joins the first), `breaklines` open. Errors are plain texts or a
// `BreaklineConflictFailure`. Only the upper-surface warning goes to `messages`. The conflict checks poll
// `cancel` (when given) and end with "Cancelled" once it is set.
CreationResult<TerrainSurface> build_breakline_terrain(std::span<const std::vector<model::Vec3>> rings,
                                                       std::span<const std::vector<model::Vec3>> breaklines, bool upper,
                                                       const MessageSink& messages,
                                                       const std::atomic<bool>* cancel = nullptr);

}  // namespace vantric::triangulation
