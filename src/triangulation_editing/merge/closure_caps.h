// Which flat faces of a solid are its closure cap (the lid that closes a pit shell, or the base that closes
// a stockpile) and so are left out of the merged surface, and whether the solid is a pit or a stockpile.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/error.h"
#include "triangulation_editing/merge/include_types.h"

namespace vantric::triangulation_editing::merge {

struct ClosureCapChoice {
    std::vector<std::uint8_t> mask;  // one byte per solid face: 1 closure cap, 0 ordinary
    bool is_stockpile = false;       // the bottom caps were chosen: the solid's part above the topology remains
    std::uint64_t skipped_faces = 0; // faces marked in the mask
};

// Flat faces at the solid's lowest elevation are bottom caps, at its highest top caps. The choice: an open
// rim lying clearly above (a pit) or below the solid's area-weighted mean elevation decides; else, when one
// cap kind's area exceeds the other's by more than 5 % of their sum, the larger kind (a lid closes a pit, a
// base a stockpile, also when the other kind is missing); else where the solid lies against the topology
// (`signed_topology_offset`); else the larger cap kind.
// Error: "Pit/stockpile solid has no flat closure cap and does not overlap the topology".
Result<ClosureCapChoice> choose_closure_caps(std::span<const Vec3> vertices, std::span<const SolidFace> faces,
                                             const TriangulationMesh& topology, const TriangulationIndex& topology_index);

// The sum over the faces not marked as caps of (centroid z minus the highest topology elevation under the
// centroid) × the face's 3-D area; faces without topology under their centroid add nothing. Negative when
// the solid lies under the topology. Runs on the data-parallel pool (the last bits of the sum may depend on
// its split).
double signed_topology_offset(std::span<const Vec3> vertices, std::span<const SolidFace> faces,
                              std::span<const std::uint8_t> cap_marks, const TriangulationMesh& topology,
                              const TriangulationIndex& topology_index);

}  // namespace vantric::triangulation_editing::merge
