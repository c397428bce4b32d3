// Reading binary STL and PLY files of a 5,000,000-face grid surface held in memory (MB/s of file content).
#include <cstring>

#include <benchmark/benchmark.h>

#include "formats/mesh/mesh_reader.h"

namespace {

using namespace vantric::model;
using namespace vantric::formats::mesh;

// Counts cells, not vertices, along each edge of the grid: a row has side + 1 = 1582 vertices,
// 1582² = 2,502,724 in all. Products such as 2 * side * side are formed in 32 bits, which holds
// them up to a side of 46,340.
constexpr std::uint32_t side = 1581;  // 2 · 1581² = 4,999,122 faces

// Depends on the indices alone, so triangles that share a corner get identical coordinates, in
// both files. Point (1, 1) is (500002, 7000002, 300.20). Floats near 7,000,000 are 0.5 apart, so
// the 2 m steps survive the cast to float in the STL file.
Vec3 grid_point(std::uint32_t i, std::uint32_t j) {
    return {500000.0 + i * 2.0, 7000000.0 + j * 2.0, 300.0 + 0.01 * ((i * 7 + j * 13) % 1000)};
}

// Appends the value's bytes in the machine's own order, which has to be little-endian to match
// both formats. The type sets the width written, hence the explicit put<float> and
// put<std::uint8_t> where a bare literal would go out as a four-byte int.
template <typename T>
void put(std::string& out, T v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

const std::string& stl_file() {
    static const std::string bytes = [] {
        std::string out(80, '\0');
        put<std::uint32_t>(out, 2 * side * side);
        // A face takes 50 bytes: twelve floats (normal and three corners) and a two-byte field.
        // The 84 are the 80-byte header and the face count.
        out.reserve(84 + std::size_t{50} * 2 * side * side);
        auto corner = [&](Vec3 p) { put<float>(out, float(p.x)), put<float>(out, float(p.y)), put<float>(out, float(p.z)); };
        for (std::uint32_t j = 0; j < side; ++j)
            for (std::uint32_t i = 0; i < side; ++i) {
                for (int t = 0; t < 2; ++t) {
                    put<float>(out, 0), put<float>(out, 0), put<float>(out, 1);
                    corner(grid_point(i, j));
                    // Both triangles start at (i, j) and run anticlockwise seen from above, the
                    // same split and order as a, b, c and a, c, d in the PLY file.
                    corner(t == 0 ? grid_point(i + 1, j) : grid_point(i + 1, j + 1));
                    corner(t == 0 ? grid_point(i + 1, j + 1) : grid_point(i, j + 1));
                    put<std::uint16_t>(out, 0);
                }
            }
        return out;
    }();
    return bytes;
}

const std::string& ply_file() {
    static const std::string bytes = [] {
        const std::uint32_t n = side + 1;
        std::string out = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(n * n) +
                          "\nproperty double x\nproperty double y\nproperty double z\nelement face " +
                          std::to_string(2 * side * side) + "\nproperty list uchar uint vertex_indices\nend_header\n";
        for (std::uint32_t j = 0; j < n; ++j)
            for (std::uint32_t i = 0; i < n; ++i) {
                Vec3 p = grid_point(i, j);
                put(out, p.x), put(out, p.y), put(out, p.z);
            }
        for (std::uint32_t j = 0; j < side; ++j)
            for (std::uint32_t i = 0; i < side; ++i) {
                // Vertices were written row by row, n to a row. For j = 1, i = 0 this gives a =
                // 1582, b = 1583, c = 3165, d = 3164.
                std::uint32_t a = j * n + i, b = a + 1, c = a + n + 1, d = a + n;
                put<std::uint8_t>(out, 3), put(out, a), put(out, b), put(out, c);
                put<std::uint8_t>(out, 3), put(out, a), put(out, c), put(out, d);
            }
        return out;
    }();
    return bytes;
}

void read_benchmark(benchmark::State& state, MeshFormat format, const std::string& bytes) {
    for (auto _ : state) {
        auto mesh = read_mesh_file(format, bytes, {});
        if (!mesh) state.SkipWithError(mesh.error().chain().c_str());
        benchmark::DoNotOptimize(mesh);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.SetItemsProcessed(state.iterations() * 2 * side * side);
}

// The file is built while the arguments are evaluated, before the timed loop starts, and kept for
// later calls.
void BM_ReadBinaryStl5MFaces(benchmark::State& state) { read_benchmark(state, MeshFormat::Stl, stl_file()); }
void BM_ReadBinaryPly5MFaces(benchmark::State& state) { read_benchmark(state, MeshFormat::Ply, ply_file()); }
BENCHMARK(BM_ReadBinaryStl5MFaces)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadBinaryPly5MFaces)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
