// Saving and opening a large project: a surface of about 5,000,000 triangles, 20,000,000 points and a block
// model of 10,000,000 blocks with one number variable, written as an OMF 2 archive (GZIP, the writer's
// default) and read back. For comparison, in the same run and alternating with it, DuckDB loads the same
// arrays (the archive's own Parquet members) into tables and writes them out as Parquet files with GZIP.
// Throughput counts the raw bytes of the arrays' values (vertices 24 bytes, triangles 12, points 24,
// sub-blocks 60 and values 8 each). Three rounds; the counters are their medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "formats/omf_project/omf_project_reader.h"
#include "formats/omf_project/project_writer.h"
#include "platform/zip/zip_reader.h"
#include "support/survey_scene.h"

namespace {

using namespace vantric;
namespace bm = model::block_model;
namespace omf_project = formats::omf_project;

// Both the vertex count (1582^2 = 2,502,724) and the triangle count that raw_bytes() reports
// follow from this side, so changing it resizes the mesh and the reported throughput together.
constexpr std::uint32_t grid_side = 1582;  // (1582 - 1)^2 * 2 = 4,999,122 triangles
constexpr std::size_t point_count = 20'000'000;
constexpr bm::Dims block_dims{250, 200, 200};  // 10,000,000 blocks

// Builds the three objects once, in memory, each under its own id. The benchmark saves this same
// snapshot in every round, so the building is never part of a timing.
omf_project::ProjectWriteSnapshot make_project() {
    omf_project::ProjectWriteSnapshot s;
    s.name = "Bench";
    s.application = "Vantric 0.3.0";

    model::triangulation::LoadedTriangulation surface;
    surface.id = model::TriangulationId{1};
    surface.name = "Topography";
    surface.mesh =
        std::make_shared<const model::triangulation::TriangulationMesh>(vantric::testing::survey_terrain_mesh(grid_side));
    s.triangulations.push_back(std::move(surface));

    model::point_cloud::LoadedPointCloud cloud;
    cloud.id = model::PointCloudId{2};
    cloud.name = "Scan";
    cloud.points = vantric::testing::survey_scan_points(point_count);
    s.point_clouds.push_back(std::move(cloud));

    const std::uint64_t blocks = block_dims[0] * block_dims[1] * block_dims[2];
    auto au = std::make_shared<bm::ValueArray>(blocks);
    // 7919 shares no factor with 500, so the values run through all 500 steps from 0.00 to 4.99
    // before repeating, in a scattered order: i = 1 gives 4.19, i = 2 gives 3.38. The array has to
    // be filled before it is moved into the model below.
    for (std::uint64_t i = 0; i < blocks; ++i) (*au)[i] = 0.01 * static_cast<double>((i * 7919) % 500);
    bm::LoadedBlockModel model;
    model.id = model::BlockModelId{3};
    model.name = "Grade";
    // The extents repeat block_dims as literals times the 10 x 10 x 5 cell, giving 2500 x 2000 x
    // 1000. They must agree with block_dims and with the cell size in the geometry below, so
    // change all of them together.
    model.content = *bm::create_in_memory_block_model(
        blocks, {0, 0, 0}, {250 * 10.0, 200 * 10.0, 200 * 5.0},
        {{bm::ResourceKind::Numeric, "Au", std::move(au), {}, {}}});
    model.content.origin = {500000, 7000000, -500};
    model.geometry = std::make_shared<const bm::BlockGeometry>(bm::BlockGeometry{bm::RegularBlocks{{0, 0, 0}, {10, 10, 5}, block_dims, blocks}});
    model.renderable = std::make_shared<const bm::RenderableBlocks>(bm::RenderableBlocks::all(blocks));
    s.block_models.push_back(std::move(model));
    return s;
}

// With the present sizes: vertices 60,065,376 + triangles 59,989,464 + points 480,000,000 + blocks
// 680,000,000 = 1,280,054,840 bytes, about 1280 MB. Objects added to make_project() need a term
// here, or every rate comes out too low.
double raw_bytes() {
    const double triangles = 2.0 * (grid_side - 1) * (grid_side - 1);
    const double blocks = static_cast<double>(block_dims[0] * block_dims[1] * block_dims[2]);
    return double{grid_side} * grid_side * 24 + triangles * 12 + point_count * 24.0 + blocks * (60 + 8);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's series in round order. The input must not be empty.
// Three rounds of 3.1, 2.4 and 2.9 give v[1] = 2.9; an even count would give the upper of the two
// middle values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// DuckDB's times to load each member into a table and write it out again, summed; nothing when the tool is missing.
std::optional<std::pair<double, double>> duckdb_times(const std::filesystem::path& dir, const std::vector<std::string>& members) {
    const std::string tool = std::string(VANTRIC_SOURCE_DIR) + "/tools/node/parquet-interop/parquet_tool.mjs";
    if (!std::filesystem::exists(std::string(VANTRIC_SOURCE_DIR) + "/tools/node/parquet-interop/node_modules/@duckdb")) return std::nullopt;
    const auto out_dir = dir / "duckdb";
    std::filesystem::create_directories(out_dir);
    // hardware_concurrency() may return 0 when the count is unknown, hence the floor of one
    // thread.
    std::string command = "node '" + tool + "' duckdb-copy-time " + std::to_string(std::max(1u, std::thread::hardware_concurrency())) +
                          " gzip '" + out_dir.string() + "'";
    for (const auto& m : members) command += " '" + (dir / m).string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    // Reads to the end of the output before pclose(), so the child cannot stall on a full pipe and
    // its exit status is known before the text is parsed.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    if (::pclose(pipe) != 0) return std::nullopt;
    double read = 0, write = 0;
    // One object per member, in milliseconds. The sums stand against our time for the whole
    // project: members of 1500 and 500 ms count as 2.0 s.
    for (const auto& file : nlohmann::json::parse(text)) {
        read += file.at("read_ms").get<double>() / 1000;
        write += file.at("write_ms").get<double>() / 1000;
    }
    return std::pair{read, write};
}

// Times each phase by hand with seconds_since(), because the loop body also holds work that
// belongs to neither side. The results are therefore the counters; the framework's own time covers
// the whole body, DuckDB included.
void BM_SaveAndOpenProject(benchmark::State& state) {
    const auto project = make_project();
    const auto dir = std::filesystem::temp_directory_path() / "vantric-project-bench";
    std::filesystem::create_directories(dir);
    const auto path = dir / "bench.omf";
    std::vector<double> save, open, duck_read, duck_write;
    std::size_t file_size = 0;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            auto start = std::chrono::steady_clock::now();
            auto saved = omf_project::save_omf_project(path, project, {});
            save.push_back(seconds_since(start));
            if (!saved) {
                state.SkipWithError(saved.error().chain().c_str());
                return;
            }
            // Opening counts from the file on disk: allocating the buffer and reading the bytes
            // are inside the timing, as well as parsing the project.
            start = std::chrono::steady_clock::now();
            std::ifstream in(path, std::ios::binary);
            auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::filesystem::file_size(path));
            in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
            auto read = omf_project::read_omf_project("bench.omf", bytes, {});
            open.push_back(seconds_since(start));
            // A read that succeeds but lacks an object would look fast, so it ends the benchmark
            // instead of entering the medians.
            if (!read || read->triangulations.size() != 1 || read->point_clouds.size() != 1 || read->block_models.size() != 1) {
                state.SkipWithError(read ? "the project read back incomplete" : read.error().chain().c_str());
                return;
            }
            file_size = bytes->size();
            // The archive's own members as files for DuckDB, taken out of the timings.
            std::vector<std::string> members;
            auto archive = *platform::zip::ZipReader::open(bytes);
            for (const auto& entry : archive.entries()) {
                if (!entry.name.ends_with(".parquet")) continue;
                const auto data = *archive.stored_data(entry);
                // The temporary stream closes at the end of this statement, so each member is
                // complete on disk before DuckDB is started on it.
                std::ofstream(dir / entry.name, std::ios::binary)
                    .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
                members.push_back(entry.name);
            }
            // Drops the opened project so that its arrays do not take up memory while DuckDB runs.
            read = {};
            if (auto duck = duckdb_times(dir, members)) {
                duck_read.push_back(duck->first);
                duck_write.push_back(duck->second);
            }
        }
    }
    const double mb = raw_bytes() / 1e6;
    state.counters["raw_MB"] = mb;
    state.counters["file_MB"] = static_cast<double>(file_size) / 1e6;
    state.counters["save_MBps"] = mb / median(save);
    state.counters["open_MBps"] = mb / median(open);
    // Stays empty when the tool gave no times; median() must not be called then, and the
    // comparison counters are left out.
    if (!duck_read.empty()) {
        state.counters["duckdb_write_MBps"] = mb / median(duck_write);
        state.counters["duckdb_read_MBps"] = mb / median(duck_read);
        // DuckDB's time over ours, so above 1 means we are faster: 6 s against 3 s gives 2.
        state.counters["save_vs_duckdb_write"] = median(duck_write) / median(save);
        state.counters["open_vs_duckdb_read"] = median(duck_read) / median(open);
    }
    // With an error code the removal does not throw, so a leftover folder cannot cost the finished
    // results.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// One iteration is enough, as the three rounds inside it supply the samples.
BENCHMARK(BM_SaveAndOpenProject)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
