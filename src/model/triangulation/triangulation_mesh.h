// The one form of every triangulated surface: vertices, faces and the bounds of the vertices, validated
// once when made so that later code can index it safely; plus the two lists derived from it once per
// surface (the unique undirected edges and the face order along a plan Morton curve).
//
// Immutable once made; read from any thread. Users hand meshes to jobs in shared read-only holders.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/error.h"
#include "model/vector_math.h"

namespace vantric::model::triangulation {

using Face = std::array<std::uint32_t, 3>;

class TriangulationMesh {
public:
    const std::vector<Vec3>& vertices() const { return vertices_; }
    const std::vector<Face>& faces() const { return faces_; }
    // Per-axis extremes over every vertex, those used by no face included (world coordinates).
    const Box3& bounds() const { return bounds_; }

private:
    friend class TriangulationMeshBuilderAccess;
    TriangulationMesh(std::vector<Vec3> vertices, std::vector<Face> faces, Box3 bounds)
        : vertices_(std::move(vertices)), faces_(std::move(faces)), bounds_(bounds) {}

    std::vector<Vec3> vertices_;
    std::vector<Face> faces_;
    Box3 bounds_;
};

// Takes both lists over without copying. Refuses empty lists ("invalid raw counts: vertices={} faces={}"),
// counts of 2^32 or more ("generated vertex count section overflow", "generated face count section overflow"),
// non-finite coordinates ("vertex section contains non-finite coordinates") and face indices past the vertices
// ("face indices are outside the vertex range: min={} max={} vertices={}"), tested in that order; faces with
// repeated corners and unused vertices are allowed.
[[nodiscard]] Result<TriangulationMesh> build_triangulation_mesh(std::vector<Vec3> vertices, std::vector<Face> faces);

// Each undirected edge once as [smaller, larger], ascending; degenerate edges of repeated corners included.
// Face indices are not checked against any vertex list. Sorts on the shared data-parallel pool.
std::vector<std::array<std::uint32_t, 2>> triangulation_unique_edges(const std::vector<Face>& faces);

// (Morton key of the face's plan centroid, face index).
std::pair<std::uint64_t, std::uint32_t> face_centroid_morton_key(const TriangulationMesh& mesh, std::uint32_t face);
// The faces ordered by that key (equal keys in no defined order). Runs on the shared data-parallel pool.
std::vector<std::uint32_t> face_order_by_morton_key(const TriangulationMesh& mesh);

}  // namespace vantric::model::triangulation
