// The geometry of merging a closed pit or stockpile solid into a topology surface: one triangle mesh in
// which the topology is cut along the line where the solid meets it and the solid's exposed surface fills
// the cut. Runs on one job thread and fans its phases out over the data-parallel pool; reads nothing but
// its arguments. With VANTRIC_INCLUDE_DIAG set it writes "include diag: ..." debug lines under
// `include_diagnostics_target`.
#pragma once

#include <atomic>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "triangulation_editing/merge/include_types.h"

namespace vantric::triangulation_editing::merge {

struct IncludeMesh {
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
    // The topology part is vertices [0, topology_vertex_count) and faces [0, topology_face_count); the
    // included shape is the rest.
    std::uint64_t topology_vertex_count = 0;
    std::uint64_t topology_face_count = 0;
    std::uint64_t retained_topology_faces = 0;  // faces of the result that come from the topology
    std::uint64_t skipped_closure_cap_faces = 0;
};

// The phases in order: closure-cap choice, rim rings and the rim-on-topology test, then either the rim
// path (the rim is the cut) or the clip path (the solid, its rim extended by a vertical skirt, clipped
// against the topology and the cut segments joined into rings); the cut-ring coverage, the topology's
// boundary scan, the shape cell coverage, the shape emit, the topology fragments and the assembly.
// Progress rises to 0.30, 0.45, 0.55, 0.65, 0.75 of the span, then to 0.95 through the fragments. A given
// cancel flag is read between the phases (and inside the cut-ring building); once set the work ends with
// "Cancelled". Errors are listed with the phases that raise them.
Result<IncludeMesh> include_shell_in_topology(const TriangulationMesh& topology, const TriangulationIndex& topology_index,
                                              const TriangulationMesh& solid, const ProgressSpan& progress,
                                              const std::atomic<bool>* cancel = nullptr);

// "Pit/stockpile clip failed after vertical rim extension: {}" around the inner error's whole chain.
Error wrap_vertical_extension_error(const Error& inner);

// A duration as the diagnostics print it: the largest unit of s, ms, µs and ns that keeps the value at
// least 1, with the fraction's trailing zeros dropped ("12.5ms", "1.234567s", "800ns").
std::string format_diagnostic_duration(std::chrono::nanoseconds duration);

// Whether VANTRIC_INCLUDE_DIAG is set to any valid UTF-8 value (an empty one included).
bool include_diagnostics_enabled();

}  // namespace vantric::triangulation_editing::merge
