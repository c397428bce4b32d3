// Slicing a surface to a band of elevations: every face is clipped against the plane z = z_min (keeping
// what lies on or above it) and the pieces against z = z_max (keeping what lies on or below it).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "triangulation_editing/cuts/cut_support.h"

namespace vantric::triangulation_editing::cuts {

struct SliceInput {
    std::string name;         // the output's name, as the dialog held it
    std::string source_name;  // the surface's name at submission
    std::shared_ptr<const TriangulationMesh> mesh;
    double z_min = 0.0;  // metres; the command made sure that z_min < z_max
    double z_max = 0.0;
};

// Zero, one or two triangles, in the winding of the clipped one.
struct ZClipPieces {
    std::array<Triangle, 2> triangles;
    std::uint8_t count = 0;
};

// The part of a triangle at or above (keep_above) or at or below the plane at height z. Corners on the
// plane are inside; a corner whose height is not a number is outside. New corners lie at exactly z, except
// where an edge's ends differ in height by less than 1e-12: there the edge's start corner stands in.
ZClipPieces clip_triangle_by_z_plane(const Triangle& triangle, bool keep_above, double z);

// The job body. Faces are read in order; every kept triangle brings its own three vertices. The cancel
// flag is read, and progress (up to 0.8) reported, at every face whose position is a multiple of 65,536.
// Errors: "Cancelled"; "No triangulation geometry lies within the specified Z range".
CutJobResult slice_triangulation_by_z_range(const SliceInput& input, const std::atomic<bool>& cancel,
                                            const ProgressSink& progress);

}  // namespace vantric::triangulation_editing::cuts
