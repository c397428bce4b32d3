// Trimming a surface to the part that lies at or below (or at or above) a reference topology, within the
// plan area the reference covers. The reference must be single-valued in plan.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "triangulation_editing/cuts/cut_support.h"

namespace vantric::triangulation_editing::cuts {

struct TrimInput {
    std::string name;
    std::string target_name;
    std::string reference_name;
    std::shared_ptr<const TriangulationMesh> target;
    std::shared_ptr<const TriangulationMesh> reference;
    TrimSide side = TrimSide::AtOrBelow;
};

// The job body, sequential: reference preparation (faces of no plan area above max(1e-14 × e², 1e-10) are
// ignored with a warning, e being the larger plan extent of the reference), the proof that no two kept
// reference faces overlap in plan, then each target face cut against the reference faces under it.
// Progress runs to 0.8 over the target faces; the cancel flag is read once at the end.
// Errors: "Reference topology contains no faces"; "Reference topology must contain at least one
// non-vertical 2.5D face"; "Reference topology overlaps itself in XY and is not single-valued (...)";
// "Cancelled"; "No surface geometry lies {at or below|at or above} the topology within its XY coverage".
CutJobResult trim_surface_to_topology(const TrimInput& input, const std::atomic<bool>& cancel,
                                      const ProgressSink& progress);

}  // namespace vantric::triangulation_editing::cuts
