// A mesh read from an OBJ, STL or PLY file made ready as a loaded triangulation on the worker: the mesh
// validated, its index, unique edges and face order built, so that installing it only moves handles.
// Reading and parsing the file is the mesh readers'; this takes their plain vertex and face lists.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "triangulation/job_context.h"
#include "triangulation/session.h"

namespace vantric::triangulation {

// What a mesh load sends back on success.
struct LoadedMeshTriangulation {
    std::string name;  // as requested: the file stem, before trimming or making it unique
    std::string path;
    std::vector<Edge> edges;
    std::shared_ptr<const TriangulationMesh> mesh;
    std::shared_ptr<const TriangulationIndex> index;
    std::shared_ptr<const std::vector<std::uint32_t>> vertex_order;
};

// "Failed to read {}: {}" with the path and the reader's error text.
Error mesh_read_error(std::string_view path, std::string_view reader_error);

// The name a load request gives a file: its stem (the last component without its last extension; a
// leading dot is no extension), or "Triangulation" when there is none or it is blank.
std::string mesh_load_name(std::string_view path);

// Validates the lists into a mesh (a failure becomes `mesh_read_error`), logs "Loaded triangulation '{}'
// ({}, {} vertices, {} faces)", and builds the index, edges and face order with progress 0.84, 0.92 and 1.
Result<LoadedMeshTriangulation> prepare_loaded_mesh(std::string name, std::string path,
                                                    std::vector<model::Vec3> vertices, std::vector<Face> faces,
                                                    JobProgress* progress, const MessageSink& messages);
// The same for a mesh a reader has already validated.
LoadedMeshTriangulation prepare_loaded_mesh(std::string name, std::string path, TriangulationMesh mesh,
                                            JobProgress* progress, const MessageSink& messages);

// The list entry of a finished load: the given id and unique name, a header from the file name (format from
// the extension, lower-cased), the default style.
LoadedTriangulation loaded_triangulation_from_mesh(model::TriangulationId id, std::string unique_name,
                                                   LoadedMeshTriangulation&& load);

}  // namespace vantric::triangulation
