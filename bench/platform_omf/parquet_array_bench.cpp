// Throughput of the OMF array path: a Vertex array of 10,000,000 f64 points (x, y, z) and a Triangle array
// of 20,000,001 u32 indices (6,666,667 rows of a, b, c), written in batches of 1,048,576 rows with the OMF
// writer's settings (PLAIN, data pages v2, one row group per 1,048,576 rows), GZIP level 6 and UNCOMPRESSED,
// then read back column by column into storage the caller keeps between runs, each column's pages decoded in
// parallel (so the reads are timed by the clock). Throughput counts the raw value bytes. The comparison with
// DuckDB reading the same data is one of scripts/bench's pairs, where both sides do the same work, from a
// file name to the column sums.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
    std::map<std::string, std::vector<std::uint8_t>> bytes;  // "vertices-gzip" and so on
};

const Files& files() {
    static const Files f = [] {
        Files out;
        for (auto [name, codec] : {std::pair{"gzip", parquet::Compression::Gzip}, std::pair{"uncompressed", parquet::Compression::Uncompressed}}) {
            for (const char* kind : {"vertices", "triangles"}) {
                CountingSink sink;
                sink.keep = true;
                if (std::string(kind) == "vertices") write_vertices(sink, codec);
                else write_triangles(sink, codec);
                out.bytes[std::string(kind) + "-" + name] = std::move(sink.data);
            }
        }
        return out;
    }();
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

// Reads the file's three columns, each into the caller's storage of its own, allocated once before the runs:
// the time is the reader's, not the kernel's clearing of fresh pages.
template <typename Value>
void read_columns(benchmark::State& state, const char* kind, std::size_t rows) {
    const int codec = static_cast<int>(state.range(0));
    const auto& bytes = files().bytes.at(std::string(kind) + "-" + codec_name(codec));
    std::array<std::unique_ptr<Value[]>, 3> columns;
    for (auto& column : columns) column = std::make_unique<Value[]>(rows);
    for (auto _ : state) {
        auto file = parquet::FileReader::open(bytes);
        if (!file || static_cast<std::size_t>(file->num_rows()) != rows) std::abort();
        for (std::size_t c = 0; c < 3; ++c)
            if (!file->read_column(c, columns[c].get())) std::abort();
        benchmark::DoNotOptimize(columns[2].get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rows * 3 * sizeof(Value)));
    state.SetLabel(codec_name(codec));
}

void BM_ReadVertices(benchmark::State& state) { read_columns<double>(state, "vertices", vertex_rows); }
void BM_ReadTriangles(benchmark::State& state) { read_columns<std::int32_t>(state, "triangles", triangle_rows); }

BENCHMARK(BM_WriteVertices)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WriteTriangles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadVertices)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadTriangles)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
