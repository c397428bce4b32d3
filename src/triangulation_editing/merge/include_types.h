// The records the phases of the include operation (merging a pit or stockpile solid into a topology)
// pass between them. Plain values; every phase reads its inputs and owns its outputs.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/spatial/surface_overlay.h"
#include "triangulation_editing/cuts/cut_support.h"

namespace vantric::triangulation_editing::merge {

using cuts::Face;
using cuts::MeshPart;
using cuts::Triangle;
using cuts::TriangulationIndex;
using cuts::TriangulationMesh;
using model::Vec2;
using model::Vec3;

// Every line of the include operation's reporting goes under this target; its diagnostics under the other.
inline constexpr std::string_view include_log_target = "Vantric::app::commands::triangulation::include";
inline constexpr std::string_view include_diagnostics_target = "vantric::include";

// A line along which the solid meets the topology (or an open rim edge of the solid): start and end.
using CutSegment = model::spatial::Edge3;

// A closed outline of 3-D points; the closing edge from the last point to the first is implied.
using CutRing = std::vector<Vec3>;

// A solid face as indices widened to 64 bits: the solid's lists grow by the vertical rim extension.
using SolidFace = std::array<std::uint64_t, 3>;

// A naked edge of the topology that lies on its outer boundary: (smaller, larger) vertex indices.
using TopologyBoundaryEdge = std::array<std::uint64_t, 2>;

// The description of the surface a solid is clipped against (the topology), shared with the core model's
// overlay queries: faces of no more plan area than `min_face_area` are ignored, `above` keeps what lies at
// or above the surface, `emit_faces` appends the kept pieces.
using SurfaceClipQuery = model::spatial::SurfaceOverlayQuery;

// The result of clipping one chunk of solid faces: vertical pieces, cut segments along the topology and
// whether some non-vertical face had a piece on the retained side.
using ShapeClipChunk = model::spatial::SurfaceOverlayOutput;

// One plan triangle of a coverage, as three points with z = 0.
using CoverageTriangle = Triangle;

}  // namespace vantric::triangulation_editing::merge
