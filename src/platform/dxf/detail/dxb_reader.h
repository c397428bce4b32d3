// DXB, the compact binary drawing-interchange format: vectors, arcs, polylines and faces, no tables or blocks.
#pragma once

#include <string_view>

#include "common/error.h"
#include "platform/dxf/drawing.h"

namespace vantric::platform::dxf::detail {

// Reads a whole DXB file (its 19-byte sentinel included) into a drawing whose entities carry the same group
// codes a text DXF would (LINE, POINT, CIRCLE, ARC, TRACE, SOLID, 3DFACE, POLYLINE with VERTEX children).
// Layers named by the file are listed; a block base point becomes the header variable $INSBASE.
[[nodiscard]] Result<Drawing> read_dxb(std::string_view data);

}  // namespace vantric::platform::dxf::detail
