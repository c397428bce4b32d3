// Our side of the side-by-side project timings run by scripts/bench; the peer is DuckDB through the Parquet
// interop script, on the same members.
//
//     vantric_project_timing --write <dir>          writes the inputs: open.omf, a project of a regular block
//                                                   model of 10,000,000 blocks (one number variable) and a
//                                                   point cloud of 20,000,000 points, with its Parquet members
//                                                   as open-<n>.parquet; and the arrays of the saved project
//                                                   (20,000,000 points, a TIN of 302,500 vertices, a regular
//                                                   model of 500,000 blocks) as save-<n>.parquet
//     vantric_project_timing open <dir> <threads>   prints the threads, then the seconds of reading open.omf into
//                                                   memory and reading the project from it, as an open does
//     vantric_project_timing save <dir> <threads>   builds the saved project in memory, then prints the threads
//                                                   and the seconds of saving it to <dir>/saved.omf
#include <tbb/global_control.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "common/file_io.h"
#include "formats/omf_project/omf_project_reader.h"
#include "formats/omf_project/project_writer.h"
#include "platform/zip/zip_reader.h"
#include "support/survey_scene.h"

namespace {

using namespace vantric;
namespace bm = model::block_model;
namespace omf_project = formats::omf_project;
namespace fs = std::filesystem;

bm::LoadedBlockModel grade_model(std::uint64_t id, const bm::Dims& dims) {
    const std::uint64_t blocks = dims[0] * dims[1] * dims[2];
    auto au = std::make_shared<bm::ValueArray>(blocks);
    // Grades of three decimals, smooth across the model with some noise, as an estimate gives them.
    for (std::uint64_t i = 0; i < blocks; ++i) {
        const double x = static_cast<double>(i);
        (*au)[i] = std::round(1000 * (1.2 + std::sin(x * 7e-4) * std::cos(x * 1.1e-5)) + static_cast<double>((i * 2654435761u) % 97)) / 1000;
    }
    const bm::Xyz cell{10, 10, 5};
    bm::LoadedBlockModel model;
    model.id = model::BlockModelId{id};
    model.name = "Grade";
    model.content = *bm::create_in_memory_block_model(
        blocks, {0, 0, 0}, {cell[0] * static_cast<double>(dims[0]), cell[1] * static_cast<double>(dims[1]), cell[2] * static_cast<double>(dims[2])},
        {{bm::ResourceKind::Numeric, "Au", std::move(au), {}, {}}});
    model.content.origin = {500000, 7000000, -500};
    model.geometry = std::make_shared<const bm::BlockGeometry>(bm::BlockGeometry{bm::RegularBlocks{{0, 0, 0}, cell, dims, blocks}});
    model.renderable = std::make_shared<const bm::RenderableBlocks>(bm::RenderableBlocks::all(blocks));
    return model;
}

model::point_cloud::LoadedPointCloud scan(std::uint64_t id) {
    model::point_cloud::LoadedPointCloud cloud;
    cloud.id = model::PointCloudId{id};
    cloud.name = "Scan";
    cloud.points = vantric::testing::survey_scan_points(20'000'000);
    return cloud;
}

omf_project::ProjectWriteSnapshot project(bool for_open) {
    omf_project::ProjectWriteSnapshot s;
    s.name = "Bench";
    s.application = "Vantric 0.3.0";
    if (!for_open) {
        model::triangulation::LoadedTriangulation surface;
        surface.id = model::TriangulationId{1};
        surface.name = "Topography";
        surface.mesh = std::make_shared<const model::triangulation::TriangulationMesh>(vantric::testing::survey_terrain_mesh(550));
        s.triangulations.push_back(std::move(surface));
    }
    s.block_models.push_back(for_open ? grade_model(2, {250, 200, 200}) : grade_model(2, {100, 100, 50}));
    s.point_clouds.push_back(scan(3));
    return s;
}

// The Parquet members of a saved project as files of their own, for the peer.
void write_members(const fs::path& file, const fs::path& dir, const std::string& prefix) {
    auto bytes = read_whole_file_bytes(file);
    auto archive = platform::zip::ZipReader::open(std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)));
    for (const auto& entry : archive->entries()) {
        if (!entry.name.ends_with(".parquet")) continue;
        const auto data = *archive->stored_data(entry);
        std::ofstream(dir / (prefix + entry.name), std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--write") {
        const fs::path dir = argv[2];
        for (const bool for_open : {true, false}) {
            const fs::path file = dir / (for_open ? "open.omf" : "save.omf");
            auto saved = omf_project::save_omf_project(file, project(for_open), {});
            if (!saved) return fail(saved.error().chain());
            write_members(file, dir, for_open ? "open-" : "save-");
        }
        fs::remove(dir / "save.omf");
        return 0;
    }
    if (argc != 4) return fail("usage: vantric_project_timing --write <dir> | open <dir> <threads> | save <dir> <threads>");
    const std::string_view mode = argv[1];
    const fs::path dir = argv[2];
    const auto threads = std::strtoul(argv[3], nullptr, 10);
    tbb::global_control parallelism(tbb::global_control::max_allowed_parallelism, threads);
    std::printf("threads %lu\n", threads);
    if (mode == "open") {
        const auto start = std::chrono::steady_clock::now();
        auto bytes = read_whole_file_bytes(dir / "open.omf");
        if (!bytes) return fail(bytes.error().chain());
        auto read = omf_project::read_omf_project("open.omf", std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)), {});
        const double seconds = seconds_since(start);
        if (!read || read->block_models.size() != 1 || read->point_clouds.size() != 1)
            return fail(read ? "the project read back incomplete" : read.error().chain());
        std::printf("%.6f\n", seconds);
        return 0;
    }
    if (mode == "save") {
        const auto snapshot = project(false);
        const auto start = std::chrono::steady_clock::now();
        auto saved = omf_project::save_omf_project(dir / "saved.omf", snapshot, {});
        const double seconds = seconds_since(start);
        if (!saved) return fail(saved.error().chain());
        std::printf("%.6f\n", seconds);
        return 0;
    }
    return fail("unknown mode");
}
