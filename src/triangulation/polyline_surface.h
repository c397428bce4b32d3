// Surfaces from the polylines of a Create Triangulation request: welding, rings assembled from open
// strings, the single-polygon road, the breakline terrain road and closed pit or stockpile solids.
#pragma once

#include <atomic>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/vector_math.h"
#include "triangulation/creation_errors.h"
#include "triangulation/job_context.h"
#include "triangulation/session.h"
#include "triangulation/vertex_welding.h"

namespace vantric::triangulation {

using Ring3 = std::vector<model::Vec3>;

// The surface of the polylines (changed in place by welding). `weld` adds the 0.05 weld of "Weld & Retry";
// `upper` builds the upper surface of conflicting breaklines. Console lines go to `messages`. A set `cancel`
// flag ends the breakline checks with "Cancelled".
CreationResult<TriangulationBuild> build_surface_from_polylines(std::vector<TriangulationPolyline> polylines,
                                                                std::string name, SurfaceType surface_type, bool weld,
                                                                bool upper, const MessageSink& messages,
                                                                const std::atomic<bool>* cancel = nullptr);

// Half the absolute shoelace sum in plan.
double ring_plan_area(std::span<const model::Vec3> ring);

// The next ring at or after `cursor` whose first point lies neither inside nor on any ring of larger area.
std::optional<std::size_t> next_outer_boundary(std::span<const Ring3> rings, std::size_t cursor);
// The next ring at or after `cursor` that is `outer` itself or whose first point lies inside or on it.
std::optional<std::size_t> next_inner_ring(std::span<const Ring3> rings, std::size_t outer, std::size_t cursor);
// The next open string at or after `cursor` with a point inside or on the ring `outer`.
std::optional<std::size_t> next_open_string_inside(std::span<const Ring3> strings, std::span<const model::Vec3> outer,
                                                   std::size_t cursor);

// The rings and open constraints that preparation makes of the welded polylines.
struct PreparedBoundaries {
    std::vector<Ring3> rings;             // closed polylines, then the rings assembled from open strings
    std::vector<Ring3> open_constraints;  // open strings not used in a ring
    std::size_t assembled = 0;
};

// Preparation of welded polylines: closed ones become rings, dangling open strings are peeled, loops of
// open strings are walked into rings, which are checked. Takes the polylines' points over.
CreationResult<PreparedBoundaries> prepare_boundaries(std::vector<TriangulationPolyline> polylines);

}  // namespace vantric::triangulation
