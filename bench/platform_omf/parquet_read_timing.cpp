// Our side of the side-by-side Parquet read timings: 10,000,000 rows of three f64 columns (x, y, z) written
// with the OMF array writer's settings (PLAIN, data pages v2, row groups of 1,048,576 rows), UNCOMPRESSED and
// GZIP level 6. The timed work is what the peer (DuckDB's `SELECT sum(x), sum(y), sum(z) FROM read_parquet`)
// does from a file name to the three sums: the file is mapped, its footer parsed, the three columns read into
// memory and summed. One untimed run goes first, as on the peer's side, so that both meet a warm page cache.
// The timed run reads into fresh memory, as a user's open does, the kernel's clearing of its 240 MB
// included; with `reused` it reads into the first run's memory instead, already brought in. The clock stops
// when the sums are known; releasing the file's mapping comes after and is printed on its own.
//
//     vantric_parquet_timing --write <dir>          writes <dir>/uncompressed.parquet and <dir>/gzip.parquet
//     vantric_parquet_timing <file> <threads> [reused]  prints the three sums and the threads, then the seconds
//                                                       of the timed run
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/parallel_reduce.h>
#include <tbb/blocked_range.h>

#include "common/huge_pages.h"
#include "common/mapped_file.h"
#include "platform/omf/arrays.h"
#include "platform/parquet/file_reader.h"
#include "platform/parquet/file_writer.h"

namespace {

using namespace vantric;
using namespace vantric::platform;

constexpr std::size_t rows = 10'000'000;
constexpr std::size_t batch = 1'048'576;

// Survey-like coordinates: a smooth surface with noise, so that compression meets realistic data.
double coordinate(std::size_t i, int axis) {
    const double x = 500000.0 + static_cast<double>(i % 3163) * 0.731;
    const double y = 7000000.0 + static_cast<double>(i / 3163) * 0.729;
    if (axis == 0) return x;
    if (axis == 1) return y;
    return 300.0 + 20.0 * std::sin(x * 0.01) * std::cos(y * 0.013) + static_cast<double>((i * 2654435761u) % 1000) * 1e-3;
}

class FileSink final : public parquet::OutputSink {
public:
    explicit FileSink(const std::string& path) : out_(path, std::ios::binary) {}
    Status write(std::span<const std::uint8_t> bytes) override {
        out_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out_) return fail("could not write the timing input");
        return {};
    }

private:
    std::ofstream out_;
};

void write_file(const std::string& path, parquet::Compression codec) {
    FileSink sink(path);
    parquet::WriterOptions options;
    options.compression = codec;
    options.compression_level = 6;
    options.data_page_v2 = true;
    auto file = parquet::FileWriter::open(sink, omf::vertex_schema(omf::FloatType::F64), options);
    if (!file) std::abort();
    std::vector<double> column(batch);
    for (std::size_t begin = 0; begin < rows; begin += batch) {
        const std::size_t n = std::min(batch, rows - begin);
        for (int axis = 0; axis < 3; ++axis) {
            for (std::size_t i = 0; i < n; ++i) column[i] = coordinate(begin + i, axis);
            if (!file->column(axis).write_double(std::span(column).first(n))) std::abort();
        }
    }
    if (!file->close()) std::abort();
}

double sum(const double* v, std::size_t n) {
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, 65536), 0.0,
        [&](const tbb::blocked_range<std::size_t>& r, double s) {
            for (std::size_t i = r.begin(); i < r.end(); ++i) s += v[i];
            return s;
        },
        [](double a, double b) { return a + b; });
}

// The caller's storage for the three columns.
struct Columns {
    std::size_t rows = 0;
    std::array<std::unique_ptr<double[]>, 3> values;
};

// From the file name to the sums of its three columns, read into `columns` (made on the first call, not
// cleared beforehand: the reader writes every row). The file stays mapped in `mapping` for the caller to
// release.
std::array<double, 3> read_and_sum(const std::string& path, Columns& columns, MappedFile& mapping) {
    auto mapped = MappedFile::open(path);
    if (!mapped) {
        std::fprintf(stderr, "cannot map %s\n", path.c_str());
        std::exit(1);
    }
    mapping = std::move(*mapped);
    auto file = parquet::FileReader::open(mapping.bytes());
    if (!file) {
        std::fprintf(stderr, "%s\n", file.error().message().c_str());
        std::exit(1);
    }
    const auto n = static_cast<std::size_t>(file->num_rows());
    if (columns.rows != n) {
        columns.rows = n;
        for (auto& column : columns.values) {
            column.reset(new double[n]);
            advise_huge_pages(column.get(), n * sizeof(double));
        }
    }
    std::array<double, 3> sums{};
    for (std::size_t c = 0; c < 3; ++c) {
        if (auto status = file->read_column(c, columns.values[c].get()); !status) {
            std::fprintf(stderr, "%s\n", status.error().message().c_str());
            std::exit(1);
        }
    }
    for (std::size_t c = 0; c < 3; ++c) sums[c] = sum(columns.values[c].get(), n);
    return sums;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--write") {
        const std::string dir = argv[2];
        write_file(dir + "/uncompressed.parquet", parquet::Compression::Uncompressed);
        write_file(dir + "/gzip.parquet", parquet::Compression::Gzip);
        return 0;
    }
    const bool reused = argc == 4 && std::string_view(argv[3]) == "reused";
    if (argc != 3 && !reused) {
        std::fprintf(stderr, "usage: vantric_parquet_timing --write <dir> | <file> <threads> [reused]\n");
        return 2;
    }
    const std::string path = argv[1];
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::strtoul(argv[2], nullptr, 10));
    Columns columns;
    MappedFile mapping;
    read_and_sum(path, columns, mapping);
    mapping = {};
    if (!reused) columns = {};
    const auto start = std::chrono::steady_clock::now();
    const auto sums = read_and_sum(path, columns, mapping);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto released = std::chrono::steady_clock::now();
    mapping = {};
    const double release = std::chrono::duration<double>(std::chrono::steady_clock::now() - released).count();
    std::printf("sums %.9e %.9e %.9e\nreleasing the mapping afterwards: %.6f s\nthreads %zu\n%.6f\n", sums[0], sums[1],
                sums[2], release, tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism), seconds);
    return 0;
}
