// Our side of the side-by-side DXF timings (the peer is ezdxf_read.py): the import of one drawing as the
// DXF import job runs it, reading the file, parsing it and converting it into a validated design store.
// Prints the threads, then the seconds of that work; the process start and the store's release are left
// out, as the peer leaves out the interpreter's start.
//
//     vantric_dxf_timing <file.dxf> [threads]    every thread the process may use by default
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "formats/dxf/dxf_loading.h"
#include "timing_threads.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <file.dxf> [threads]\n", argv[0]);
        return 2;
    }
    const vantric::bench::TimingThreads threads(argc == 3 ? argv[2] : nullptr);
    const std::vector<std::filesystem::path> paths{argv[1]};
    std::atomic<bool> cancel{false};
    const auto start = std::chrono::steady_clock::now();
    auto loaded = vantric::formats::dxf::load_dxf_file(paths, cancel);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!loaded) {
        std::fprintf(stderr, "%s\n", loaded.error().chain().c_str());
        return 1;
    }
    for (const auto& w : loaded->front().warnings) std::fprintf(stderr, "%s\n", w.c_str());
    std::fprintf(stderr, "%zu objects, %zu layers, %zu warnings\n", loaded->front().database.objects.size(),
                 loaded->front().database.layers.size(), loaded->front().warnings.size());
    vantric::bench::print_timing_threads();
    std::printf("%.4f\n", seconds);
    return 0;
}
