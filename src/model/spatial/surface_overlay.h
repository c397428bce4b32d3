// The two questions merging a shell (a pit or stockpile solid) into a topology surface asks many times:
// how far a point lies above or below the topology, and which part of a shell triangle lies over the
// topology on the wanted side, with the seam where it meets the topology.
//
// Mesh and index are only read. Callers on several threads each pass their own stack (cleared and reused
// on every call, so one stack serves many calls without allocating) and their own output.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/spatial/plan_polygons.h"
#include "model/spatial/triangulation_index.h"

namespace vantric::model::spatial {

struct SurfaceOverlayQuery {
    double min_face_area = 0.0;  // topology faces of no greater plan area are ignored
    const TriangulationMesh* mesh = nullptr;
    const TriangulationIndex* index = nullptr;
    bool above = true;        // the shell lies above the topology (clear: below)
    bool emit_faces = false;  // whether clip_triangle_against_surface appends faces
};

using Edge3 = std::array<Vec3, 2>;

struct SurfaceOverlayOutput {
    std::vector<Vec3> vertices;
    std::vector<triangulation::Face> faces;
    std::vector<Edge3> edges;  // seam edges, in the order found
    bool found = false;        // a kept part of three or more points was seen while emit_faces is clear
};

// The point's height minus the topology's under it: the smallest over the faces holding the point in plan
// when `above` is set, the largest otherwise; nothing when no face holds it.
std::optional<double> vertical_offset_to_surface(const Vec3& point, const SurfaceOverlayQuery& query,
                                                 std::vector<std::uint64_t>& stack);

// Appends the part of the shell triangle that lies over the topology on the wanted side: its seam edges
// always, its fan faces with emit_faces, else only the found flag.
void clip_triangle_against_surface(const Triangle& shell, const SurfaceOverlayQuery& query,
                                   SurfaceOverlayOutput& output, std::vector<std::uint64_t>& stack);

// The edges of a closed ring of overlap points that lie on the face (both ends within 1e-8), unless the
// whole ring does.
void emit_ring_edges(std::span<const ClipPoint> ring, std::vector<Edge3>& edges);

}  // namespace vantric::model::spatial
