// Repair of closed rings whose edges cross themselves in plan, as an inward offset of a tight corner makes
// them. Pure; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "model/vector_math.h"

namespace vantric::model {

// One crossing seen from one segment of a ring.
struct RingCrossing {
    double t = 0.0;            // parameter along the segment
    std::uint64_t number = 0;  // shared by the two records of one crossing
    Vec2 point;
    double z = 0.0;            // interpolated along this segment
};

// Cuts the loops off a closed ring at its proper plan crossings and keeps the piece of largest plan area
// (the first closed of equal ones). Open chains, rings of 3 points or fewer, and rings without crossings
// come back unchanged; a ring that leaves no piece of 3 points comes back empty.
std::vector<Vec3> split_ring_at_self_crossings(std::vector<Vec3> points, bool closed);

}  // namespace vantric::model
