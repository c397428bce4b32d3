// The corner chamfer of closed design polylines: one corner replaced by a straight cut or a rounded fillet of a
// given radius, tangent to both edges and drawn as straight pieces. The chamfer tool's live preview and the edit
// it commits both come from here, so they always agree. Pure; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/error.h"
#include "model/design_object.h"

namespace vantric::rendering::graphics {

// The message a corner next to an arc is refused with.
inline constexpr std::string_view chamfer_arc_refusal =
    "A corner next to an arc cannot be chamfered; straighten the arc first";

// The polyline with vertex `corner` replaced by segments + 1 vertices (segments 0 counts as 1) on the fillet
// of the radius, worked in plan with heights interpolated along both edges; the radius is lowered so that each
// tangent point stays within 0.499 of its edge. Every other vertex is kept with its bulge.
//
// Returned unchanged: a corner index out of range, fewer than 3 vertices, a radius of at most 1e-12, an edge
// of zero length at the corner, or a corner where the line runs straight on. Refused with an error when either
// segment at the corner is an arc: the fillet is built for straight edges, and keeping the neighbouring bulge
// on a shortened chord would silently change that arc's curve.
[[nodiscard]] Result<std::vector<model::PolyVertex>> chamfer_polyline_corner(std::span<const model::PolyVertex> vertices,
                                                                             std::size_t corner, std::uint32_t segments,
                                                                             double radius);

}  // namespace vantric::rendering::graphics
