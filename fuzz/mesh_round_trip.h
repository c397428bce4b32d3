// What the mesh targets share: a mesh that was read is written in each export format and read back. An
// export the program reports as written has to open again with the same faces; OBJ and PLY keep every
// vertex to the 12 decimals they are written with, STL keeps the faces. The mesh is also saved in a
// project, as a save writes an imported surface, and opened again: the same vertices and faces come back.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "formats/mesh/mesh_export.h"
#include "formats/mesh/mesh_reader.h"
#include "model/triangulation/loaded_triangulation.h"
#include "project_round_trip.h"

namespace vantric::fuzz {

[[noreturn]] inline void mesh_round_trip_fault(const char* format, const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "mesh export round trip (%s): %s %s\n", format, what, detail.c_str());
    std::abort();
}

// Within the rounding to 12 decimals and of the decimal read back.
inline bool same_to_written_decimals(const model::Vec3& a, const model::Vec3& b) {
    auto near = [](double x, double y) { return std::abs(x - y) <= 1e-12 + 1e-15 * std::abs(x); };
    return near(a.x, b.x) && near(a.y, b.y) && near(a.z, b.z);
}

inline void check_mesh_round_trip(const formats::mesh::TriangulationMesh& mesh) {
    namespace mesh_io = formats::mesh;
    // Larger meshes take the same paths; their round trip would only slow the fuzzer down.
    if (mesh.vertices().size() > 20'000 || mesh.faces().size() > 20'000) return;
    const struct {
        mesh_io::MeshFormat format;
        const char* name;
    } formats[] = {{mesh_io::MeshFormat::Obj, "OBJ"}, {mesh_io::MeshFormat::Ply, "PLY"}, {mesh_io::MeshFormat::Stl, "STL"}};
    for (const auto& [format, name] : formats) {
        const int fd = memfd_create("fuzz-mesh", 0);
        if (fd < 0) return;
        mesh_io::MeshExportProgress progress;
        // A refusal is allowed (STL refuses what single precision cannot hold); a written file must read.
        if (mesh_io::write_mesh_content(format, mesh, fd, progress)) {
            const std::string bytes = contents_of<std::string>(fd);
            auto again = mesh_io::read_mesh_file(format, bytes, {});
            if (!again) mesh_round_trip_fault(name, "the exported mesh does not read:", again.error().chain());
            if (again->faces().size() != mesh.faces().size()) mesh_round_trip_fault(name, "the face count changed");
            if (format != mesh_io::MeshFormat::Stl) {
                if (again->vertices().size() != mesh.vertices().size()) mesh_round_trip_fault(name, "the vertex count changed");
                for (std::size_t v = 0; v < mesh.vertices().size(); ++v)
                    if (!same_to_written_decimals(mesh.vertices()[v], again->vertices()[v]))
                        mesh_round_trip_fault(name, "a vertex moved");
                if (again->faces() != mesh.faces()) mesh_round_trip_fault(name, "the faces changed");
            }
        }
        close(fd);
    }

    model::triangulation::LoadedTriangulation surface;
    surface.id = model::TriangulationId{1};
    surface.name = "surface";
    surface.header = model::build_dataset_header(std::string_view("fuzz.obj"), std::string_view("obj"));
    surface.mesh = std::make_shared<const formats::mesh::TriangulationMesh>(mesh);
    auto snapshot = fuzz_snapshot();
    snapshot.triangulations.push_back(surface);
    if (auto project = write_and_reopen(snapshot)) {
        if (project->triangulations.size() != 1) project_round_trip_fault("the saved surface did not come back");
        const auto& back = project->triangulations.front().record;
        if (!back.mesh || back.mesh->vertices() != mesh.vertices() || back.mesh->faces() != mesh.faces())
            project_round_trip_fault("the saved surface changed");
    }
}

}  // namespace vantric::fuzz
