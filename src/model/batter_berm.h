// The benches of a pit wall or stockpile generated from its crest or toe: each bench a batter face that
// drops (or rises) one bench height while stepping inwards by height / tan(angle), then a flat berm. Every
// bench gives a toe ring and a berm ring, offset copies of the source. Pure; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/vector_math.h"

namespace vantric::model {

struct BatterBermParameters {
    double berm_width = 0.0;    // metres, horizontal
    double batter_angle = 0.0;  // degrees from the horizontal, in (0, 90)
    double bench_height = 0.0;  // metres, vertical
    bool upward = false;        // stockpile benches climb; pit benches descend
};

// Geometry gives out before these: rings that no longer nest, more vertices than the cap, or the bench cap.
inline constexpr std::size_t batter_berm_vertex_cap = 1'000'000;
inline constexpr std::size_t batter_berm_bench_cap = 4096;

// Berm width, bench height and angle finite and positive, the angle below 90.
bool batter_berm_parameters_valid(const BatterBermParameters& parameters);

// One ring of the source offset by d (positive to the left of travel) and raised by z_shift. Closed sources
// of more than 2 points get a square cut at corners where the offset lines diverge, so a reflex corner
// grows no spike, and a segment that the offset has made run backwards (a short one whose ends passed each
// other) gives way to the meeting of its neighbours' lines; open ones use the plain mitred offset.
std::vector<Vec3> build_batter_berm_polylines(std::span<const Vec3> points, bool closed, double d, double z_shift);

// Whether `next` lies properly inside `previous`: for an open source only at least 2 points; for a closed
// one the same orientation, a smaller area, and every vertex and edge midpoint inside or within 1e-4 m.
bool batter_berm_rings_nest(std::span<const Vec3> previous, std::span<const Vec3> next, bool closed);

struct BatterBermResult {
    std::vector<std::vector<Vec3>> rings;  // toe and berm ring of each bench, in bench order
    std::uint32_t benches = 0;             // how many benches the geometry allows
};

// Every bench the geometry allows, up to the caps, stepping inwards on a closed source (whichever its
// orientation) and to the right of an open one. Invalid parameters give no bench.
BatterBermResult generate_batter_berm(std::span<const Vec3> points, bool closed, const BatterBermParameters& parameters);

}  // namespace vantric::model
