// Our side of the side-by-side LAZ timings: decoding every point record of a file of 10,000,000 points into
// memory, as laz-perf does for the peer (tools/laz_perf_decode.js --time). With --write the inputs are made by
// the tests' writers: format 3 in the second item versions (point, GPS time, colour) and format 7 with the
// layered compressor, both in chunks of 50,000 points, from the same made-up airborne scan.
//
//     vantric_laz_timing --write <dir> [points]   writes <dir>/format3.laz and <dir>/format7.laz, each with its
//                                                 chunk table as text beside it (format3.chunks: per chunk its
//                                                 offset, bytes and points), which the peer's chunk decoder
//                                                 reads on more than one thread
//     vantric_laz_timing <file.laz> <threads>     prints the threads, then the seconds of decompressing every
//                                                 record
//     vantric_laz_timing --load <file.laz>        prints the seconds of reading the file into a point cloud
//     vantric_laz_timing --parse <file.laz>       the same for the reader alone (points and colours, no chunks)
//
// The decode runs in the reader's batches (at most 512 MiB of records at once) into a buffer whose pages
// are touched beforehand, so that the time is the decoder's and not the kernel's. laz-perf instead decodes
// each record into one record-sized buffer that it reuses; decoding into small reused pieces, as the
// point-cloud reader does, timed within a few per cent of this, so writing the whole batch does not tilt
// the comparison.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <tbb/task_arena.h>

#include "common/mapped_file.h"
#include "formats/point_cloud/laz_reader.h"
#include "formats/point_cloud/point_cloud_file.h"
#include "platform/laz/chunk_table.h"
#include "platform/laz/laz_decompressor.h"
#include "platform/laz/laz_test_files.h"

namespace {

namespace laz = vantric::platform::laz;
namespace pc = vantric::formats::point_cloud;
using vantric::testing::laz::Bytes;

bool save(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The file and its chunk table, one line per chunk: offset, bytes and points.
bool save_with_chunks(const std::string& stem, const Bytes& bytes) {
    if (!save(stem + ".laz", bytes)) return false;
    const auto info = vantric::testing::laz::read_las_info(bytes);
    const auto vlr = vantric::testing::laz::read_vlr(bytes, info);
    auto table = laz::read_chunk_table(bytes, info.point_data_offset, vlr);
    if (!table || !*table) return false;
    auto chunks = laz::chunks_for_points(std::move(**table), info.point_count());
    if (!chunks) return false;
    std::ofstream out(stem + ".chunks");
    for (const auto& chunk : *chunks) out << chunk.offset << ' ' << chunk.bytes << ' ' << chunk.points << '\n';
    return static_cast<bool>(out);
}

int write_inputs(const std::string& dir, uint64_t points) {
    using namespace vantric::testing::laz;
    const PointwiseV1Spec legacy{3, 0, 2, 50000};
    if (!save_with_chunks(dir + "/format3", write_pointwise_v2_laz(3, 50000, synthetic_pointwise_records(legacy, points, 5))))
        return 1;
    const LayeredFileSpec layered{7, 0, 3, 50000, {}};
    if (!save_with_chunks(dir + "/format7", write_layered_laz(layered, synthetic_layered_records(layered, points, 1, 5))))
        return 1;
    return 0;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int decode(const std::string& path, int threads) {
    auto mapped = vantric::MappedFile::open(path);
    if (!mapped) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    const std::span<const uint8_t> file = mapped->bytes();
    const Bytes copy(file.begin(), file.end());  // in memory, as the peer holds it
    const auto info = vantric::testing::laz::read_las_info(copy);
    const auto vlr = vantric::testing::laz::read_vlr(copy, info);
    const uint64_t count = info.point_count();
    const uint64_t batch = pc::laz_batch_points(count, info.record_length);
    std::vector<uint8_t> buffer(batch * info.record_length, 1);
    tbb::task_arena arena(threads);
    double seconds = 0;
    bool ok = true;
    arena.execute([&] {
        const auto start = std::chrono::steady_clock::now();
        auto d = laz::ParallelDecompressor::create(copy, info.point_data_offset, vlr, count);
        ok = d.has_value();
        for (uint64_t done = 0; ok && done < count;) {
            const uint64_t n = std::min(batch, count - done);
            ok = d->decompress(buffer.data(), n).has_value();
            done += n;
        }
        seconds = seconds_since(start);
    });
    if (!ok) {
        std::fprintf(stderr, "decoding %s failed\n", path.c_str());
        return 1;
    }
    std::printf("threads %d\n%.4f\n", threads, seconds);
    return 0;
}

int load(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    auto content = pc::read_point_cloud_file(path, nullptr);
    const double seconds = seconds_since(start);
    if (!content) {
        std::fprintf(stderr, "%s\n", content.error().chain().c_str());
        return 1;
    }
    std::printf("points %zu\n%.4f\n", content->points->size(), seconds);
    return 0;
}

int parse(const std::string& path) {
    auto mapped = vantric::MappedFile::open(path);
    if (!mapped) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    auto data = pc::parse_point_cloud_bytes(pc::PointCloudFormat::Laz, mapped->bytes(), {});
    const double seconds = seconds_since(start);
    if (!data) {
        std::fprintf(stderr, "%s\n", data.error().chain().c_str());
        return 1;
    }
    std::printf("points %zu\n%.4f\n", data->points.size(), seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view first = argc > 1 ? argv[1] : "";
    if ((argc == 3 || argc == 4) && first == "--write")
        return write_inputs(argv[2], argc == 4 ? std::stoull(argv[3]) : 10'000'000);
    if (argc == 3 && first == "--load") return load(argv[2]);
    if (argc == 3 && first == "--parse") return parse(argv[2]);
    if (argc == 3) return decode(argv[1], std::stoi(argv[2]));
    std::fprintf(stderr, "usage: %s --write <dir> [points] | <file.laz> <threads> | --load|--parse <file.laz>\n", argv[0]);
    return 2;
}
