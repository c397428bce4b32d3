// Cutting a topology with a pit shell: everything of the topology inside the shell's plan footprint and
// above the shell's lower envelope is removed. The envelope is the plan arrangement of all shell edges (a
// boxed constrained triangulation) whose triangles take the plane of the lowest shell face above their
// centroid, or are marked as not covered by the shell.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "triangulation_editing/cuts/cut_support.h"

namespace vantric::triangulation_editing::cuts {

struct PitShellCutInput {
    std::string name;
    std::string topology_name;
    std::shared_ptr<const TriangulationMesh> shell;
    std::shared_ptr<const TriangulationMesh> topology;
};

// One triangle of the lower envelope. Covered triangles carry the chosen shell face's plane in their
// corner heights; uncovered ones have height 0 everywhere, never read.
struct EnvelopeTriangle {
    Triangle corners;
    bool covered = false;
};

// The envelope triangle over a plan face of the arrangement, or nothing when the face's plan area is
// 1e-12 or less. `shell_faces` are the kept shell faces, `shell_index` indexes them by position.
std::optional<EnvelopeTriangle> lower_envelope_face(const std::array<Vec2, 3>& face, const std::vector<Triangle>& shell_faces,
                                                    const TriangulationIndex& shell_index);

struct PitShellEnvelope {
    std::vector<Triangle> triangles;
    std::vector<std::uint8_t> covered;  // parallel to `triangles`
    TriangulationIndex index;           // position i is triangle i
};

// The topology faces [begin, end) cut against the envelope: kept whole when at or below it or outside the
// footprint, otherwise replaced by their pieces over the envelope triangles, clipped to d <= 1e-9.
MeshPart cut_topology_faces(const TriangulationMesh& topology, std::size_t begin, std::size_t end,
                            const PitShellEnvelope& envelope);

// The job body. Progress 0.2 after the shell is prepared, 0.5 after the envelope, towards 0.9 while faces
// are cut; the cancel flag is read after each of the first two phases.
CutJobResult cut_topology_with_pit_shell(const PitShellCutInput& input, const std::atomic<bool>& cancel,
                                         const ProgressSink& progress);

// What the job of the command runs: `cut_topology_with_pit_shell` unchanged.
inline CutJobResult run_pit_shell_cut(const PitShellCutInput& input, const std::atomic<bool>& cancel,
                                      const ProgressSink& progress) {
    return cut_topology_with_pit_shell(input, cancel, progress);
}

}  // namespace vantric::triangulation_editing::cuts
