// The job body of merging a shell into a topology: the include geometry, the cancel check after it, and
// the one combined surface or the two parts ("Topology" and "Shell") made ready to be loaded.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "triangulation/session.h"
#include "triangulation_editing/merge/include_pipeline.h"

namespace vantric::triangulation_editing::merge {

using triangulation::TriangulationBuild;

struct IncludeJobInput {
    std::string name;  // the result's name as the command gave it
    std::string topology_name;
    std::string solid_name;
    std::shared_ptr<const TriangulationMesh> topology_mesh;
    std::shared_ptr<const TriangulationIndex> topology_index;
    std::shared_ptr<const TriangulationMesh> solid_mesh;
    bool two_entities = false;  // keep the cut topology and the included shape apart
};

using EdgePair = std::array<std::uint32_t, 2>;

struct IncludeOutcome {
    // The combined surface, or "Topology" then "Shell", in the order they are added: each with the
    // (smaller, larger) edge of every face side in face order (shared sides once per face, neither sorted
    // nor de-duplicated), its mesh, index and face order, as an open surface.
    std::vector<TriangulationBuild> builds;
    std::string topology_name;
    std::string solid_name;
    std::uint64_t retained_topology_faces = 0;
    std::uint64_t skipped_closure_cap_faces = 0;
};

// The result's clean-up before it becomes a surface: vertices within 1e-4 of each other welded (faces that
// collapse, and repeated faces, dropped), every face with plan area turned to look up, and each vertical
// face turned to match a neighbour across a shared edge.
void weld_and_orient_sheet(std::vector<Vec3>& vertices, std::vector<Face>& faces);

// For every face (i, j, k) its edges (i, j), (j, k), (k, i), each with the smaller index first.
std::vector<EdgePair> face_edge_pairs(const std::vector<Face>& faces);

// The base of the two results' names: the file stem of the name read as a path (its last normal component
// cut before its last "." unless that is its first character; the whole name when the path has no normal
// last component), trimmed of white space at both ends.
std::string two_entity_base_name(std::string_view name);

// Runs the geometry with progress 0 to 0.85; then "Cancelled" when the flag is set, "Combined
// triangulation produced no faces", and with two entities "Triangulation produced no faces" for an empty
// part. Mesh building errors end the job unchanged.
Result<IncludeOutcome> merge_shell_into_topology(const IncludeJobInput& input, const std::atomic<bool>& cancel,
                                                 const ProgressSink& progress);

// "Included solid '{}' in topology '{}' (retained {} topology faces, skipped {} closure-cap faces)".
std::string include_success_message(const IncludeOutcome& outcome);

}  // namespace vantric::triangulation_editing::merge
