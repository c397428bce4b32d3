// Our side of the side-by-side kriging timings: Ordinary Kriging of 100,000 blocks (100 x 100 x 10 of
// 1 x 1 x 4 m) from 2,000 scattered samples, spherical model of range 20, partial sill 1 and nugget 0.1,
// the search radius the range. With --write the samples and the block centres are written as CSV files
// for the peer (R's gstat, gstat_krige.R), the numbers printed so that they read back exactly.
//
//     vantric_kriging_timing --write <dir>
//     vantric_kriging_timing <nmax> [threads]   prints the threads, then the seconds of run_ordinary_kriging
//                                               (on every thread the process may use by default)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "model/block_model/kriging.h"
#include "timing_threads.h"

namespace {

using namespace vantric::model::block_model;

constexpr double range = 20.0, sill = 1.0, nugget = 0.1;

std::vector<KrigingSample> samples() {
    std::mt19937_64 rng(2024);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<KrigingSample> out;
    for (int i = 0; i < 2000; ++i) {
        KrigingSample s{u(rng) * 100.0, u(rng) * 100.0, u(rng) * 40.0, 0.0};
        s.value = std::sin(s.x / 17.0) + std::cos(s.y / 23.0) + s.z / 40.0 + 0.3 * u(rng);
        out.push_back(s);
    }
    return out;
}

KrigingRequest request(std::uint32_t nmax) {
    KrigingRequest r;
    r.variables = {"v"};
    r.output_name = "Timed";
    r.samples = [all = samples()](std::string_view) { return all; };
    r.grid_min = {0, 0, 0};
    r.grid_max = {100, 100, 40};
    r.block_size = {1, 1, 4};
    r.range = range, r.sill = sill, r.nugget = nugget;
    r.min_samples = 1;
    r.max_samples = nmax;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--write") {
        const std::string dir = argv[2];
        std::ofstream s(dir + "/samples.csv"), c(dir + "/centres.csv");
        s << "x,y,z,v\n";
        for (const KrigingSample& p : samples()) s << fmt::format("{},{},{},{}\n", p.x, p.y, p.z, p.value);
        c << "x,y,z\n";
        for (int iz = 0; iz < 10; ++iz)
            for (int iy = 0; iy < 100; ++iy)
                for (int ix = 0; ix < 100; ++ix) c << fmt::format("{},{},{}\n", ix + 0.5, iy + 0.5, iz * 4.0 + 2.0);
        std::printf("%g %g %g\n", range, sill, nugget);  // the model, for the peer
        return s && c ? 0 : 1;
    }
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s --write <dir> | %s <nmax> [threads]\n", argv[0], argv[0]);
        return 2;
    }
    const vantric::bench::TimingThreads threads(argc == 3 ? argv[2] : nullptr);
    const KrigingRequest r = request(static_cast<std::uint32_t>(std::stoul(argv[1])));
    std::atomic<bool> cancel{false};
    const auto start = std::chrono::steady_clock::now();
    const auto load = run_ordinary_kriging(r, cancel);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!load) {
        std::fprintf(stderr, "%s\n", load.error().chain().c_str());
        return 1;
    }
    vantric::bench::print_timing_threads();
    std::printf("%.4f\n", seconds);
    return 0;
}
