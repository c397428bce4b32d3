// Ordinary Kriging of a 100 x 100 x 20 grid from 5,000 samples, and reading a 1,000,000-block CSV file.
#include <atomic>
#include <cmath>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "formats/block_model_csv/csv_block_model.h"
#include "model/block_model/kriging.h"

namespace {

using namespace vantric::model;

// Both benchmarks build their input from fixed seeds before the loop, so that only the kriging run
// or the CSV load is timed, and they report a failed load as a benchmark error. The block counts
// behind the blocks/s counters are written out by hand, so they must be kept in step with the grid
// size and the loop bounds that produce the blocks.
void BM_KrigeGrid(benchmark::State& state) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<block_model::KrigingSample> samples;
    // 100 vertical holes of 50 intervals over a 1000 x 1000 x 200 m model.
    for (int hole = 0; hole < 100; ++hole) {
        // Holes stand on a 10 x 10 pattern 100 m apart, shifted by up to 20 m in x and y: hole 37
        // is column 7, row 3, so x falls in 750 to 770 and y in 350 to 370.
        const double x = (hole % 10) * 100 + 50 + u(rng) * 20, y = (hole / 10) * 100 + 50 + u(rng) * 20;
        for (int k = 0; k < 50; ++k) {
            const double z = 2 + k * 4;
            samples.push_back({x, y, z, std::sin(x / 130) + std::cos(y / 170) + z / 200 + u(rng) * 0.2});
        }
    }
    block_model::KrigingRequest request;
    request.variables = {"Au"};
    request.output_name = "bench";
    // Returns a copy of the samples on each call; the captured reference stays valid because
    // samples outlives request.
    request.samples = [&](std::string_view) { return samples; };
    request.grid_min = {0, 0, 0};
    request.grid_max = {1000, 1000, 200};
    request.block_size = {10, 10, 10};
    request.range = 150;
    request.sill = 1;
    request.nugget = 0.1;
    request.min_samples = 4;
    request.max_samples = static_cast<std::uint32_t>(state.range(0));
    std::atomic<bool> cancel{false};
    for (auto _ : state) {
        auto load = block_model::run_ordinary_kriging(request, cancel);
        if (!load) state.SkipWithError(load.error().chain().c_str());
        benchmark::DoNotOptimize(load);
    }
    state.counters["blocks/s"] = benchmark::Counter(200000.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KrigeGrid)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

std::string million_block_csv() {
    std::string text = "x,y,z,dx,dy,dz,id,Au,Cu,Rock\n";
    // A row takes at most 58 characters, so a million rows fit in the reservation and the string
    // does not reallocate while it grows.
    text.reserve(70'000'000);
    const char* rocks[] = {"Oxide", "Fresh", "Transition", "Waste"};
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> grade(0, 5);
    std::uint64_t id = 0;
    // x runs fastest, so id equals x + 250 * y + 25000 * z: x 3, y 2, z 1 gives 25503.
    for (int z = 0; z < 40; ++z)
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 250; ++x)
                fmt::format_to(std::back_inserter(text), "{},{},{},5,5,2.5,{},{:.3f},{:.4f},{}\n", x * 5 + 2.5,
                               y * 5 + 2.5, z * 2.5 + 1.25, id++, grade(rng), grade(rng) / 10, rocks[(x + y + z) % 4]);
    return text;
}

void BM_ReadCsvBlockModel(benchmark::State& state) {
    const std::string text = million_block_csv();
    const block_model::CsvBlockModelSource source{"bench.csv", {4, 5, 6, 7, 8, 9, 3, 0, 0, 1}};
    for (auto _ : state) {
        auto load = vantric::formats::block_model_csv::load_csv_block_model_bytes(text, source, "bench");
        if (!load) state.SkipWithError(load.error().chain().c_str());
        benchmark::DoNotOptimize(load);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
    state.counters["blocks/s"] = benchmark::Counter(1e6 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadCsvBlockModel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
