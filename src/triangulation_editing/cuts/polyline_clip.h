// Clipping a surface along the plan outline of a closed polyline: keeping the part inside it or cutting a
// hole of its shape. The cut is made in plan; every kept point keeps the height of the face it lies on.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "triangulation_editing/cuts/cut_support.h"

namespace vantric::triangulation_editing::cuts {

struct ClipInput {
    std::vector<Vec3> boundary;  // the polyline flattened, closed, first point not repeated
    std::string name;
    std::string source_name;
    std::shared_ptr<const TriangulationMesh> mesh;
    PolylineClipMode mode = PolylineClipMode::KeepInside;
};

// The plan triangles (z = 0) of the kept side: the outline's own triangles for keep inside, the rest of
// the boxed tessellation for keep outside, only those of plan area above 1e-18; with their index and the
// outline's plan box. `triangles` is empty when the outline encloses no area, whatever the mode.
struct BoundaryTriangles {
    std::vector<Triangle> triangles;
    std::shared_ptr<const TriangulationIndex> index;  // position i is triangle i; null without triangles
    Vec2 box_min, box_max;
};

BoundaryTriangles build_boundary_triangles(const std::vector<Vec3>& boundary, PolylineClipMode mode);

// The pieces of the faces [begin, end) on the kept side, appended in face order: each face's overlaps
// with the kept side's triangles under it; faces outside the outline's box are kept whole (keep outside)
// or dropped (keep inside) at once.
MeshPart clip_face_chunk_by_boundary(const TriangulationMesh& mesh, std::size_t begin, std::size_t end,
                                     const BoundaryTriangles& boundary, PolylineClipMode mode);

// The job body: faces in parallel chunks, progress up to 0.8 as chunks finish, the cancel flag read once
// after all faces. Errors: "Cancelled"; "No surface geometry falls {inside|outside} the selected polyline".
CutJobResult clip_surface_by_polyline(const ClipInput& input, const std::atomic<bool>& cancel,
                                      const ProgressSink& progress);

}  // namespace vantric::triangulation_editing::cuts
