// Writing a triangulation as Wavefront OBJ, ASCII PLY or binary STL, chosen by the target's extension.
// The bytes go through the safe replacement (a temporary file beside the target that is synced and renamed
// over it), so a failed export never leaves a half-written target.
//
// Runs on an I/O worker; the mesh is only read.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "common/error.h"
#include "common/job_progress.h"
#include "formats/mesh/mesh_reader.h"

namespace vantric::formats::mesh {

using model::triangulation::TriangulationMesh;

struct MeshExportJob {
    std::function<void(Status)> send_result;  // receives the outcome once
    std::filesystem::path target;
    std::shared_ptr<const TriangulationMesh> mesh;
    std::shared_ptr<JobProgress> progress;  // may be empty
    std::function<void()> request_redraw;   // the window's redraw request; optional
};

// The extension rule of the export: the text after the last dot of the last path component, unless that dot
// is its first character; "unsupported mesh extension: {}" with that text (empty without one) when no format
// matches.
Result<MeshFormat> mesh_export_format(const std::filesystem::path& target);

// "Failed to write {}: {}" with the target and the error's chain.
Error format_mesh_export_message(const std::filesystem::path& target, const Error& error);

// Progress of a running export: items done and total and the fraction in millionths, with a redraw asked
// for at most every 100 ms.
struct MeshExportProgress {
    std::shared_ptr<JobProgress> progress;
    std::function<void()> request_redraw;
    std::optional<std::chrono::steady_clock::time_point> last_redraw;
};
void report_mesh_export_progress(MeshExportProgress& context, std::uint64_t done, std::uint64_t total);

// Writes the content of the chosen format through `fd` in 8 KiB pieces (STL: after checking every value).
Status write_mesh_content(MeshFormat format, const TriangulationMesh& mesh, int fd, MeshExportProgress& progress);

// The job body: format, safe replacement, outcome sent, then a redraw asked for.
void export_mesh_file(MeshExportJob job);

// How far binary STL's single-precision numbers move the vertices it writes (those of the faces; a vertex
// no face uses is not in the file): the largest change of any coordinate, how many vertices change by more
// than `tolerance` in some coordinate, and how many are written. At mine coordinates (7,000,000 N) single
// precision keeps only every half metre.
struct StlRounding {
    double largest_shift = 0.0;
    std::size_t vertices_moved = 0;
    std::size_t vertices_written = 0;
};
StlRounding stl_rounding(const TriangulationMesh& mesh, double tolerance);

}  // namespace vantric::formats::mesh
