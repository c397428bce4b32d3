// What every triangulation-editing job body shares: its modes, how it reports progress, how it splits work
// over the data-parallel pool, the growing vertex and face lists of a result, and the surface it hands back.
//
// The job bodies take plain inputs, a cancel flag and a progress sink, read no application state and
// return a `Result`; the command machinery wraps them into jobs. Any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/job_progress.h"
#include "model/spatial/plan_polygons.h"
#include "model/spatial/triangulation_index.h"
#include "model/triangulation/triangulation_mesh.h"
#include "model/vector_math.h"
#include "triangulation/session.h"

namespace vantric::triangulation_editing::cuts {

using triangulation::TriangulationOperationResult;

using model::Vec2;
using model::Vec3;
using model::spatial::Triangle;
using model::spatial::TriangulationIndex;
using model::triangulation::Face;
using model::triangulation::TriangulationMesh;

// Warnings of the cut operations (ignored reference faces, skipped constraint edges) go under this target.
inline constexpr std::string_view cuts_log_target = "Vantric::app::commands::triangulation::cuts";

// The error of a body that found its cancel flag set.
inline constexpr std::string_view cancelled_message = "Cancelled";

// Which side of the boundary polyline a clip keeps (one byte, as the dialog stores it).
enum class PolylineClipMode : std::uint8_t { KeepInside = 0, KeepOutside = 1 };

// On which side of the reference topology the trimmed surface survives.
enum class TrimSide : std::uint8_t { AtOrBelow = 0, AtOrAbove = 1 };

// True when adding `count` to a done counter that held `before` crossed a multiple of 4096 or reached
// `total`: the moments at which chunked phases report.
inline bool crossed_report_step(std::uint64_t before, std::uint64_t after, std::uint64_t total) {
    return (before >> 12) != (after >> 12) || after >= total;
}

// A growing triangle soup: appended parts bring their own vertices.
struct MeshPart {
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
};

// Appends the triangle as three new vertices and one face joining them.
void append_triangle(const Triangle& t, std::vector<Vec3>& vertices, std::vector<Face>& faces);

// The index of separate triangles, position i being triangle i (built over a mesh of three unshared
// vertices per triangle); the mesh builder's refusal unchanged.
Result<TriangulationIndex> index_of_triangles(std::span<const Triangle> triangles);

// Appends the part's vertices and its faces with every index raised by the target's vertex count before the
// append; consumes the part.
void append_mesh_part(MeshPart&& part, MeshPart& target);
// The same for the lists of a chunk result.
void append_mesh_lists(std::vector<Vec3>&& vertices, const std::vector<Face>& faces, MeshPart& target);

// The parts concatenated in order, face indices raised by the vertices before each part: the join of a
// chunked phase. Copies the parts on the data-parallel pool into lists sized once.
MeshPart join_mesh_parts(std::vector<MeshPart>&& parts);

// Threads of the shared data-parallel pool (at least 1).
std::size_t pool_thread_count();
// Items per chunk of a data-parallel phase over n items: max(1, ceil(n / (4 × pool threads))).
std::size_t chunk_size_for(std::size_t n);
// Number of chunks of that size that n items make (0 for none).
std::size_t chunk_count_for(std::size_t n);

// Runs body(chunk number, first item, end item) for every chunk of n items on the data-parallel pool and
// waits. Callers write each chunk's result into a slot indexed by its number and join the slots in order,
// so that results do not depend on the number of threads. An exception of a body reaches the caller.
void for_each_chunk(std::size_t n, const std::function<void(std::size_t chunk, std::size_t begin, std::size_t end)>& body);

// Runs body(i) for every i < n on the data-parallel pool, in any split, and waits.
void parallel_for_each_index(std::size_t n, const std::function<void(std::size_t i)>& body);

// What a slice, clip, trim or pit-shell job sends back: the new surface (mesh, index, unique edges, face
// order, open-surface type) with the console line that announces it, or the error.
using CutJobResult = TriangulationOperationResult;

// The job's result from its lists: `build_result_triangulation` under the output name as an open surface
// (its errors unchanged), with the summary.
CutJobResult finish_cut(std::string name, MeshPart&& lists, std::string summary);

// The three corners of a mesh face. The mesh was validated when it was made, so every index is in range.
inline Triangle face_corners(const TriangulationMesh& mesh, const Face& face) {
    const auto& v = mesh.vertices();
    return {v[face[0]], v[face[1]], v[face[2]]};
}

// Plan barycentric weights of (x, y) in a triangle, none when its plan determinant is below 1e-12 in
// magnitude.
struct PlanWeights {
    double l0, l1, l2;
};
bool plan_weights(const Triangle& t, double x, double y, PlanWeights& out);

// The height of the triangle's plane at (x, y); the mean of its corner heights when it has no plan extent.
double plane_height_or_mean(const Triangle& t, double x, double y);

// The plan bounding box of a triangle.
struct PlanBounds {
    double min_x, min_y, max_x, max_y;
};
PlanBounds plan_bounds(const Triangle& t);

// The index's triangles whose plan boxes meet the triangle's plan box widened by 1e-4, in walk order.
std::vector<std::uint64_t> query_triangles_under(const TriangulationIndex& index, const Triangle& t);

// Half the absolute plan cross product of the triangle's edges.
double plan_area(const Triangle& t);
// Half the length of the 3-D cross product.
double area_3d(const Triangle& t);

}  // namespace vantric::triangulation_editing::cuts
