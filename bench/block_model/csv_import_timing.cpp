// Our side of the side-by-side CSV block-model timings: importing a file of 1,000,000 blocks in 10 columns
// (x, y, z, dx, dy, dz, id, Au, Cu, Rock) as the import job does, from the file name to the loaded model with
// its grid, exposed count, world bounds and first colouring. The peer is DuckDB's `read_csv` of the same
// file into a table, on the same number of threads (tools/node/parquet-interop, duckdb-csv-seconds). One
// untimed run goes first, as on the peer's side, so that both meet a warm page cache.
//
//     vantric_csv_import_timing --write <dir> [rows]    writes <dir>/blocks.csv
//     vantric_csv_import_timing <file> <threads>        prints the threads, then the seconds of the import
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "formats/block_model_csv/csv_block_model.h"
#include "timing_threads.h"

namespace {

namespace bm = vantric::model::block_model;

// Blocks of 5 x 5 x 2.5 m on a 250 x 100 x 40 grid (or as many of its rows as asked for), with two grades
// and a rock type.
int write_input(const std::string& dir, std::uint64_t rows) {
    std::ofstream out(dir + "/blocks.csv", std::ios::binary);
    out << "x,y,z,dx,dy,dz,id,Au,Cu,Rock\n";
    const char* rocks[] = {"Oxide", "Fresh", "Transition", "Waste"};
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> grade(0, 5);
    std::string text;
    for (std::uint64_t id = 0; id < rows; ++id) {
        const std::uint64_t x = id % 250, y = id / 250 % 100, z = id / 25000;
        fmt::format_to(std::back_inserter(text), "{},{},{},5,5,2.5,{},{:.3f},{:.4f},{}\n", x * 5 + 2.5, y * 5 + 2.5,
                       z * 2.5 + 1.25, id, grade(rng), grade(rng) / 10, rocks[(x + y + z) % 4]);
        if (text.size() > (1 << 20)) {
            out << text;
            text.clear();
        }
    }
    out << text;
    return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string_view(argv[1]) == "--write")
        return write_input(argv[2], argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1'000'000);
    if (argc != 3) {
        std::fprintf(stderr, "usage: vantric_csv_import_timing --write <dir> [rows] | <file> <threads>\n");
        return 2;
    }
    const vantric::bench::TimingThreads threads(argv[2]);
    const bm::CsvBlockModelSource source{argv[1], {4, 5, 6, 7, 8, 9, 3, 0, 0, 1}};
    double seconds = 0;
    for (int run = 0; run < 2; ++run) {
        const auto start = std::chrono::steady_clock::now();
        auto load = vantric::formats::block_model_csv::load_csv_block_model(source, "timed");
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!load) {
            std::fprintf(stderr, "%s\n", load.error().chain().c_str());
            return 1;
        }
        if (run == 1) std::fprintf(stderr, "%llu blocks\n", static_cast<unsigned long long>(load->model.content.block_count));
    }
    vantric::bench::print_timing_threads();
    std::printf("%.4f\n", seconds);
    return 0;
}
