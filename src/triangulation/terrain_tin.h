// Terrain surfaces from point clouds: the vertex budget, the four sampling paths and the final Delaunay
// triangulation with its de-duplication and its edge-length, coverage and degeneracy filters.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "model/vector_math.h"
#include "triangulation/job_context.h"
#include "triangulation/session.h"
#include "triangulation/tin_sampling.h"

namespace vantric::triangulation {

enum class TinBudgetMode : std::uint8_t { Percentage = 0, VertexCount = 1 };
enum class TinSamplingMethod : std::uint8_t { UniformGrid = 0, AdaptiveQuadtree = 1 };

struct TerrainTinSettings {
    TinBudgetMode budget_mode = TinBudgetMode::Percentage;
    double percentage = 10.0;          // read in `Percentage` mode
    std::uint64_t vertex_count = 0;    // read in `VertexCount` mode
    std::string output_name;
    double max_edge = 0.0;             // plan edge-length limit; 0 means none
    double fill_holes_distance = 0.0;  // gaps this wide are bridged
    std::uint32_t candidate_detail = 1;  // fine cells per budgeted vertex of the adaptive sampler; 0 counts as 1
    TinSamplingMethod sampling = TinSamplingMethod::AdaptiveQuadtree;
};

// The vertex budget for a cloud of `n` positions (n >= 3): 3 <= target <= n.
std::uint64_t terrain_tin_target(const TerrainTinSettings& settings, std::uint64_t n);

// The Delaunay surface of the points (taken over). Without `coverage` no coverage test is made; a
// `max_edge` of 0, negative or NaN sets no limit. Logs its summary line to `messages` on success.
Result<TriangulationBuild> triangulate_terrain_points(std::vector<model::Vec3> points, const TinCoverageGrid* coverage,
                                                      std::string name, const std::atomic<bool>& cancel,
                                                      double max_edge, const MessageSink& messages);

// The job body: budget, sampling path, progress at 0.4 and 1.0, and the triangulation.
Result<TriangulationBuild> reconstruct_terrain_tin(const TerrainTinSettings& settings,
                                                   std::shared_ptr<const std::vector<model::Vec3>> positions,
                                                   const std::atomic<bool>& cancel, JobProgress* progress,
                                                   const MessageSink& messages);

}  // namespace vantric::triangulation
