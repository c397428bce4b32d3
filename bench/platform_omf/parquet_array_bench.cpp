// Throughput of the OMF array path: a Vertex array of 10,000,000 f64 points (x, y, z) and a Triangle array
// of 20,000,001 u32 indices (6,666,667 rows of a, b, c), written in batches of 1,048,576 rows with the OMF
// writer's settings (PLAIN, data pages v2, one row group per 1,048,576 rows), GZIP level 6 and UNCOMPRESSED,
// then read back into whole arrays. Throughput counts the raw value bytes. For comparison, DuckDB (through
// the interop script, one thread) loads the same files into a table.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "platform/omf/arrays.h"
#include "platform/parquet/file_reader.h"
#include "platform/parquet/file_writer.h"

namespace {

using namespace vantric::platform;

constexpr std::size_t vertex_rows = 10'000'000;
constexpr std::size_t triangle_rows = 6'666'667;
constexpr std::size_t batch = 1'048'576;

class CountingSink final : public parquet::OutputSink {
public:
    vantric::Status write(std::span<const std::uint8_t> bytes) override {
        if (keep) data.insert(data.end(), bytes.begin(), bytes.end());
        size += bytes.size();
        return {};
    }
    bool keep = false;
    std::size_t size = 0;
    std::vector<std::uint8_t> data;
};

// Survey-like coordinates: a smooth surface with noise, so compression sees realistic data.
double coordinate(std::size_t i, int axis) {
    const double x = 500000.0 + static_cast<double>(i % 3163) * 0.731;
    const double y = 7000000.0 + static_cast<double>(i / 3163) * 0.729;
    if (axis == 0) return x;
    if (axis == 1) return y;
    return 300.0 + 20.0 * std::sin(x * 0.01) * std::cos(y * 0.013) + static_cast<double>((i * 2654435761u) % 1000) * 1e-3;
}

std::uint32_t index_at(std::size_t row, int c) {
    const std::size_t base = row / 2;
    return static_cast<std::uint32_t>((base + (c == 0 ? 0 : c == 1 ? 1 : 3164) + (row % 2) * 3163) % vertex_rows);
}

parquet::WriterOptions options(parquet::Compression codec) {
    parquet::WriterOptions o;
    o.compression = codec;
    o.compression_level = 6;
    o.data_page_v2 = true;
    return o;
}

// The arrays as an application holds them, generated once outside the timings.
struct Source {
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<std::uint32_t, 3>> triangles;
};

const Source& source() {
    static const Source s = [] {
        Source out;
        out.points.resize(vertex_rows);
        for (std::size_t i = 0; i < vertex_rows; ++i)
            for (int axis = 0; axis < 3; ++axis) out.points[i][static_cast<std::size_t>(axis)] = coordinate(i, axis);
        out.triangles.resize(triangle_rows);
        for (std::size_t i = 0; i < triangle_rows; ++i)
            for (int c = 0; c < 3; ++c) out.triangles[i][static_cast<std::size_t>(c)] = index_at(i, c);
        return out;
    }();
    return s;
}

// Column by column in batches, gathered from the interleaved arrays as the OMF writer does.
void write_vertices(CountingSink& sink, parquet::Compression codec) {
    const auto& points = source().points;
    auto file = parquet::FileWriter::open(sink, omf::vertex_schema(omf::FloatType::F64), options(codec));
    std::vector<double> column(batch);
    for (std::size_t begin = 0; begin < vertex_rows; begin += batch) {
        const std::size_t n = std::min(batch, vertex_rows - begin);
        for (int axis = 0; axis < 3; ++axis) {
            for (std::size_t i = 0; i < n; ++i) column[i] = points[begin + i][static_cast<std::size_t>(axis)];
            if (!file->column(axis).write_double(std::span(column).first(n))) std::abort();
        }
    }
    if (!file->close()) std::abort();
}

void write_triangles(CountingSink& sink, parquet::Compression codec) {
    const auto& triangles = source().triangles;
    auto file = parquet::FileWriter::open(sink, omf::triangle_schema(), options(codec));
    std::vector<std::int32_t> column(batch);
    for (std::size_t begin = 0; begin < triangle_rows; begin += batch) {
        const std::size_t n = std::min(batch, triangle_rows - begin);
        for (int c = 0; c < 3; ++c) {
            for (std::size_t i = 0; i < n; ++i) column[i] = static_cast<std::int32_t>(triangles[begin + i][static_cast<std::size_t>(c)]);
            if (!file->column(c).write_int32(std::span(column).first(n))) std::abort();
        }
    }
    if (!file->close()) std::abort();
}

struct Files {
    std::filesystem::path dir;
    std::map<std::string, std::vector<std::uint8_t>> bytes;  // "vertices-gzip" and so on
};

// The files DuckDB reads take some 650 MB; they go when the run ends.
struct RemoveOnExit {
    std::filesystem::path dir;
    ~RemoveOnExit() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

const Files& files() {
    static Files f = [] {
        Files out;
        out.dir = std::filesystem::temp_directory_path() / "vantric-omf-bench";
        std::filesystem::create_directories(out.dir);
        for (auto [name, codec] : {std::pair{"gzip", parquet::Compression::Gzip}, std::pair{"uncompressed", parquet::Compression::Uncompressed}}) {
            for (const char* kind : {"vertices", "triangles"}) {
                CountingSink sink;
                sink.keep = true;
                if (std::string(kind) == "vertices") write_vertices(sink, codec);
                else write_triangles(sink, codec);
                const std::string key = std::string(kind) + "-" + name;
                std::ofstream(out.dir / (key + ".parquet"), std::ios::binary)
                    .write(reinterpret_cast<const char*>(sink.data.data()), static_cast<std::streamsize>(sink.data.size()));
                out.bytes[key] = std::move(sink.data);
            }
        }
        return out;
    }();
    static const RemoveOnExit cleanup{f.dir};
    return f;
}

parquet::Compression codec_of(int arg) { return arg == 0 ? parquet::Compression::Gzip : parquet::Compression::Uncompressed; }
const char* codec_name(int arg) { return arg == 0 ? "gzip" : "uncompressed"; }

void BM_WriteVertices(benchmark::State& state) {
    source();
    std::size_t size = 0;
    for (auto _ : state) {
        CountingSink sink;
        write_vertices(sink, codec_of(static_cast<int>(state.range(0))));
        size = sink.size;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * vertex_rows * 24));
    state.counters["file_MB"] = static_cast<double>(size) / 1e6;
    state.SetLabel(codec_name(static_cast<int>(state.range(0))));
}

void BM_WriteTriangles(benchmark::State& state) {
    source();
    std::size_t size = 0;
    for (auto _ : state) {
        CountingSink sink;
        write_triangles(sink, codec_of(static_cast<int>(state.range(0))));
        size = sink.size;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * triangle_rows * 12));
    state.counters["file_MB"] = static_cast<double>(size) / 1e6;
    state.SetLabel(codec_name(static_cast<int>(state.range(0))));
}

// Reads every column straight into a whole array of points, as the OMF reader does.
void BM_ReadVertices(benchmark::State& state) {
    const auto& bytes = files().bytes.at(std::string("vertices-") + codec_name(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        auto file = parquet::FileReader::open(bytes);
        std::vector<std::array<double, 3>> points(vertex_rows);
        std::vector<double> values(65536);
        for (std::size_t axis = 0; axis < 3; ++axis) {
            std::size_t row = 0;
            for (std::size_t g = 0; g < file->num_row_groups(); ++g) {
                auto column = file->column(g, axis);
                for (;;) {
                    auto n = column->read_values(values.size(), nullptr, nullptr, values.data());
                    if (!n) std::abort();
                    if (n->levels == 0) break;
                    for (std::size_t i = 0; i < n->values; ++i) points[row + i][axis] = values[i];
                    row += n->values;
                }
            }
        }
        benchmark::DoNotOptimize(points.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * vertex_rows * 24));
    state.SetLabel(codec_name(static_cast<int>(state.range(0))));
}

void BM_ReadTriangles(benchmark::State& state) {
    const auto& bytes = files().bytes.at(std::string("triangles-") + codec_name(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        auto file = parquet::FileReader::open(bytes);
        std::vector<std::array<std::uint32_t, 3>> triangles(triangle_rows);
        std::vector<std::int32_t> values(65536);
        for (std::size_t c = 0; c < 3; ++c) {
            std::size_t row = 0;
            for (std::size_t g = 0; g < file->num_row_groups(); ++g) {
                auto column = file->column(g, c);
                for (;;) {
                    auto n = column->read_values(values.size(), nullptr, nullptr, values.data());
                    if (!n) std::abort();
                    if (n->levels == 0) break;
                    for (std::size_t i = 0; i < n->values; ++i) triangles[row + i][c] = static_cast<std::uint32_t>(values[i]);
                    row += n->values;
                }
            }
        }
        benchmark::DoNotOptimize(triangles.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * triangle_rows * 12));
    state.SetLabel(codec_name(static_cast<int>(state.range(0))));
}

// DuckDB loading the same file into a table with one thread, timed inside the script; skipped without it.
void BM_DuckDBRead(benchmark::State& state) {
    const char* kind = state.range(0) == 0 ? "vertices" : "triangles";
    const std::string key = std::string(kind) + "-" + codec_name(static_cast<int>(state.range(1)));
    const auto path = files().dir / (key + ".parquet");
    const std::filesystem::path interop = std::filesystem::path(VANTRIC_SOURCE_DIR) / "tools/node/parquet-interop";
    const std::string tool = (interop / "parquet_tool.mjs").string();
    if (!std::filesystem::exists(interop / "node_modules/@duckdb")) {
        state.SkipWithError("DuckDB interop tool not installed (scripts/setup)");
        return;
    }
    for (auto _ : state) {
        const std::string command = "node '" + tool + "' duckdb-time '" + path.string() + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        char buffer[512] = {};
        const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
        ::pclose(pipe);
        const std::string out(buffer, n);
        const auto at = out.find("\"ms\":");
        if (at == std::string::npos) {
            state.SkipWithError("DuckDB timing failed");
            return;
        }
        state.SetIterationTime(std::stod(out.substr(at + 5)) / 1000.0);
    }
    const std::size_t raw = state.range(0) == 0 ? vertex_rows * 24 : triangle_rows * 12;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * raw));
    state.SetLabel(key);
}

BENCHMARK(BM_WriteVertices)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WriteTriangles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadVertices)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadTriangles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DuckDBRead)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
