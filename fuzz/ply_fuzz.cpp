// The mesh reader of one format, the validation of the mesh it builds included.
#include "formats/mesh/mesh_reader.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace mesh = vantric::formats::mesh;
    (void)mesh::read_mesh_file(mesh::MeshFormat::Ply, vantric::fuzz::as_text(data, size), {});
    return 0;
}
