// Our side of the side-by-side GeoTIFF timings (the peer is gdal_read.py): the raster import as its job runs
// it, from the path to the full-resolution picture and the preview, on a given number of threads. Prints the
// threads it ran on, then the seconds of that work; the process start and the picture's release are left
// out, as the peer leaves out the interpreter's start.
//
//     vantric_geotiff_timing <file.tif> <threads> [preview limit]
//
// The preview limit defaults to 4096, what the import asks for while `downscale_raster_previews` is on (the
// setting's default).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <tbb/task_arena.h>

#include "formats/geotiff/geotiff_reader.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s <file.tif> <threads> [preview limit]\n", argv[0]);
        return 2;
    }
    const int threads = std::atoi(argv[2]);
    const auto limit = static_cast<std::uint32_t>(argc == 4 ? std::stoul(argv[3]) : 4096);
    tbb::task_arena arena(threads);
    double seconds = 0;
    bool ok = false;
    arena.execute([&] {
        const auto start = std::chrono::steady_clock::now();
        auto image = vantric::formats::geotiff::run_raster_import(argv[1], limit);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ok = image.has_value();
        if (!image) {
            std::fprintf(stderr, "%s\n", image.error().chain().c_str());
            return;
        }
        std::fprintf(stderr, "%ux%u, preview %ux%u\n", image->source_size.width, image->source_size.height,
                     image->preview_size.width, image->preview_size.height);
    });
    if (!ok) return 1;
    std::printf("threads %d\n%.4f\n", arena.max_concurrency(), seconds);
    return 0;
}
