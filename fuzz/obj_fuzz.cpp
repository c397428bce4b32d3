// The mesh reader of one format, the validation of the mesh it builds included, and the export of what it
// read in every format, read back.
#include "formats/mesh/mesh_reader.h"
#include "fuzz_input.h"
#include "mesh_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace mesh = vantric::formats::mesh;
    auto read = mesh::read_mesh_file(mesh::MeshFormat::Obj, vantric::fuzz::as_text(data, size), {});
    if (read) vantric::fuzz::check_mesh_round_trip(*read);
    return 0;
}
