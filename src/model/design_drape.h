// Design objects dropped vertically onto the highest of a set of surfaces. Pure apart from reading the
// surfaces; any thread.
#pragma once

#include <cstdint>
#include <span>

#include "model/design_object.h"
#include "model/spatial/triangulation_index.h"

namespace vantric::model {

struct DrapedObject {
    DesignObject object;
    std::uint64_t hits = 0;     // positions that lie over a surface
    std::uint64_t changed = 0;  // of those, the ones whose elevation changed
};

// A point's or text's position, or every vertex of a polyline (bulges kept), takes the height of the
// highest surface under it; positions over no surface keep theirs.
DrapedObject drape_design_object(const DesignObject& object, std::span<const spatial::SurfaceRef> surfaces);

}  // namespace vantric::model
