// LAZ decoding speed on files of ten million points: format 3 built by repeating the chunks of a shared
// fixture file (1065 points a chunk), format 7 written by the tests' layered writer in chunks of 50,000
// points, and format 7 again from the repeated chunks of the cloud-optimised fixture (about 16 points a
// chunk). Our decompressor single-threaded and parallel, the whole reader, the same points read as LAS, and
// the laz-perf decoder (node, tools/node/laz-perf) on the same files for comparison (on the small-chunk
// file over its first 200,000 points only, as it decodes such chunks too slowly for a whole run).
//
// Every benchmark reports points per second ("items_per_second"); the LAZ ones also report
// "vs_laz_perf", their rate divided by laz-perf's on the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

#include <tbb/task_arena.h>

#include "platform/laz/laz_decompressor.h"
#include "platform/laz/laz_test_files.h"
#include "formats/point_cloud/point_cloud_file.h"
#include "support/test_support.h"

namespace {

using vantric::testing::laz::Bytes;
namespace laz = vantric::platform::laz;
namespace pc = vantric::formats::point_cloud;

constexpr uint32_t kRepeats = 9400;                // 1065 points a repeat: 10,011,000 points
constexpr uint64_t kWrittenPoints = 10'000'000;

struct BenchFile {
    Bytes laz;
    Bytes las;
    uint64_t points = 0;
    uint16_t record_length = 0;
    double laz_perf_points_per_second = 0;
};

Bytes load(const std::filesystem::path& path) {
    const std::string text = vantric::testing::read_file(path);
    return Bytes(text.begin(), text.end());
}

// laz-perf's rate on the file; on files of very small chunks only over their first `limit` points, since it
// then decodes too slowly to take the whole file within a benchmark run.
double time_laz_perf(const Bytes& file, const std::string& name, uint64_t limit) {
    const auto script = vantric::testing::source_dir() / "tools/laz_perf_decode.js";
    const auto path = std::filesystem::temp_directory_path() / ("vantric-bench-" + name + ".laz");
    vantric::testing::write_file(path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
    const auto out = vantric::testing::run_command(
        fmt::format("node '{}' --time --limit {} '{}'", script.string(), limit, path.string()));
    std::filesystem::remove(path);
    unsigned long long points = 0;
    unsigned record = 0;
    double seconds = 0;
    if (out.status != 0 || std::sscanf(out.out.c_str(), "points=%llu record_length=%u seconds=%lf", &points, &record,
                                       &seconds) != 3 || seconds <= 0)
        return 0;
    return static_cast<double>(points) / seconds;
}

// Our own decode of the whole file, used to make the LAS twin of the built LAZ file.
Bytes decode_all(const Bytes& file) {
    const auto info = vantric::testing::laz::read_las_info(file);
    const auto vlr = vantric::testing::laz::read_vlr(file, info);
    auto d = laz::ParallelDecompressor::create(file, info.point_data_offset, vlr, info.point_count());
    Bytes out(info.point_count() * info.record_length);
    if (!d || !d->decompress(out.data(), info.point_count())) throw std::runtime_error("decode failed");
    return out;
}

const BenchFile& bench_file(const std::string& name) {
    static std::map<std::string, BenchFile> files;
    auto it = files.find(name);
    if (it != files.end()) return it->second;
    BenchFile file;
    if (name == "format7") {
        const vantric::testing::laz::LayeredFileSpec spec{7, 0, 3, 50000, {}};
        const Bytes records = vantric::testing::laz::synthetic_layered_records(spec, kWrittenPoints, 1, 5);
        file.laz = vantric::testing::laz::write_layered_laz(spec, records);
        file.las = vantric::testing::laz::write_las14(7, vantric::testing::laz::layered_record_length(spec), records);
    } else {
        const auto fixtures = vantric::testing::shared_fixtures_dir();
        if (!fixtures) throw std::runtime_error("shared fixtures folder not found");
        const char* source = name == "format3" ? "point-time-color.laz" : "laspy_simple.copc.laz";
        file.laz = vantric::testing::laz::repeat_chunks(load(*fixtures / "laz" / source), kRepeats);
        // The LAS twin: the same header (compression bit cleared), VLRs and records, uncompressed.
        const auto info = vantric::testing::laz::read_las_info(file.laz);
        vantric::platform::laz::LasHeader header = info;
        header.point_format = header.format_id();
        file.las = vantric::platform::laz::write_las_header(header);
        file.las.insert(file.las.end(), file.laz.begin() + info.header_size, file.laz.begin() + info.point_data_offset);
        const Bytes records = decode_all(file.laz);
        file.las.insert(file.las.end(), records.begin(), records.end());
    }
    const auto info = vantric::testing::laz::read_las_info(file.laz);
    file.points = info.point_count();
    file.record_length = info.record_length;
    file.laz_perf_points_per_second =
        time_laz_perf(file.laz, name, name == "format7_small_chunks" ? 200000 : file.points);
    return files.emplace(name, std::move(file)).first->second;
}

void report(benchmark::State& state, const BenchFile& file, bool compare) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * file.points));
    state.counters["points"] = static_cast<double>(file.points);
    if (compare && file.laz_perf_points_per_second > 0) {
        state.counters["laz_perf_points_per_second"] = file.laz_perf_points_per_second;
        state.counters["vs_laz_perf"] = benchmark::Counter(
            static_cast<double>(file.points) / file.laz_perf_points_per_second, benchmark::Counter::kIsIterationInvariantRate);
    }
}

// Decompression alone, in the reader's batches, with the parallel decompressor on `threads` threads
// (0: all) or the sequential one.
void decompress(benchmark::State& state, const std::string& name, bool parallel, int threads) {
    const BenchFile& file = bench_file(name);
    const auto info = vantric::testing::laz::read_las_info(file.laz);
    const auto vlr = vantric::testing::laz::read_vlr(file.laz, info);
    const uint64_t batch = std::min<uint64_t>(file.points, 536870912 / file.record_length);
    Bytes buffer(batch * file.record_length);
    tbb::task_arena arena(threads == 0 ? tbb::task_arena::automatic : threads);
    for (auto _ : state) {
        arena.execute([&] {
            auto run = [&](auto decompressor) {
                for (uint64_t done = 0; done < file.points;) {
                    const uint64_t n = std::min(batch, file.points - done);
                    if (!decompressor.decompress(buffer.data(), n)) state.SkipWithError("decompression failed");
                    done += n;
                }
            };
            if (parallel) run(*laz::ParallelDecompressor::create(file.laz, info.point_data_offset, vlr, file.points));
            else run(*laz::SequentialDecompressor::create(file.laz, info.point_data_offset, vlr, file.points));
        });
        benchmark::DoNotOptimize(buffer.data());
    }
    report(state, file, true);
}

void read_points(benchmark::State& state, const std::string& name, bool compressed) {
    const BenchFile& file = bench_file(name);
    for (auto _ : state) {
        auto data = pc::parse_point_cloud_bytes(compressed ? pc::PointCloudFormat::Laz : pc::PointCloudFormat::Las,
                                                compressed ? file.laz : file.las, {});
        if (!data) state.SkipWithError(data.error().chain().c_str());
        benchmark::DoNotOptimize(data->points.data());
    }
    report(state, file, compressed);
}

void register_all() {
    for (const std::string name : {"format3", "format7", "format7_small_chunks"}) {
        // Wall-clock rates: the parallel runs spend their time on other threads.
        benchmark::RegisterBenchmark(("LazDecompress/" + name + "/sequential").c_str(),
                                     [name](benchmark::State& s) { decompress(s, name, false, 1); })
            ->UseRealTime();
        benchmark::RegisterBenchmark(("LazDecompress/" + name + "/parallel_1_thread").c_str(),
                                     [name](benchmark::State& s) { decompress(s, name, true, 1); })
            ->UseRealTime();
        benchmark::RegisterBenchmark(("LazDecompress/" + name + "/parallel_all_threads").c_str(),
                                     [name](benchmark::State& s) { decompress(s, name, true, 0); })
            ->UseRealTime();
        benchmark::RegisterBenchmark(("ReadPoints/" + name + "/laz").c_str(),
                                     [name](benchmark::State& s) { read_points(s, name, true); })
            ->UseRealTime();
        benchmark::RegisterBenchmark(("ReadPoints/" + name + "/las").c_str(),
                                     [name](benchmark::State& s) { read_points(s, name, false); })
            ->UseRealTime();
    }
}

const int registered = (register_all(), 0);

}  // namespace
