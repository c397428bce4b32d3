// The geometry of the editing tools on one long string: fusing two halves of 50,000 vertices, offsetting
// 100,000 vertices, and generating the benches of a 100,000-vertex pit crest.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <unordered_set>

#include "model/batter_berm.h"
#include "model/polyline_editing.h"
#include "model/polyline_offset.h"

namespace vantric::model {
namespace {

constexpr std::size_t vertex_count = 100'000;

// A wavy pit crest of about 2 km across at survey coordinates, anticlockwise.
std::vector<Vec3> crest() {
    std::vector<Vec3> points(vertex_count);
    for (std::size_t i = 0; i < vertex_count; ++i) {
        const double a = 2.0 * std::numbers::pi * double(i) / double(vertex_count);
        const double r = 1000.0 + 40.0 * std::sin(7.0 * a) + 3.0 * std::sin(131.0 * a);
        points[i] = {600000.0 + r * std::cos(a), 7000000.0 + r * std::sin(a), 400.0 + 5.0 * std::sin(3.0 * a)};
    }
    return points;
}

void BM_FuseTwoHalves(benchmark::State& state) {
    const auto points = crest();
    std::vector<PolyVertex> first, second;
    for (std::size_t i = 0; i <= vertex_count / 2; ++i) first.push_back({points[i], 0.0});
    for (std::size_t i = vertex_count / 2; i < vertex_count; ++i) second.push_back({points[i], 0.0});
    // The second half stored backwards, so the join reverses it.
    std::reverse(second.begin(), second.end());
    const FuseMember chain[] = {{first, false, first.size() - 1, false, false},
                                {second, false, second.size() - 1, true, false}};
    for (auto _ : state) {
        auto fused = fuse_members(chain);
        benchmark::DoNotOptimize(fused);
    }
    state.SetItemsProcessed(state.iterations() * vertex_count);
}
BENCHMARK(BM_FuseTwoHalves)->Unit(benchmark::kMillisecond);

void BM_OffsetString(benchmark::State& state) {
    const auto points = crest();
    const std::unordered_set<ItemKey> hidden;
    const OffsetHeightMode mode{OffsetHeightMode::Relative{15.0, -2.0}};
    for (auto _ : state) {
        auto out = compute_offset_geometry(points, true, {600000.0, 7000000.0}, mode, false, {}, hidden);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * vertex_count);
}
BENCHMARK(BM_OffsetString)->Unit(benchmark::kMillisecond);

// Every bench the crest allows within the million-vertex cap (five benches of two rings).
void BM_BatterBermCrest(benchmark::State& state) {
    const auto points = crest();
    const BatterBermParameters parameters{8.0, 60.0, 12.0, false};
    std::uint32_t benches = 0;
    for (auto _ : state) {
        auto result = generate_batter_berm(points, true, parameters);
        benches = result.benches;
        benchmark::DoNotOptimize(result);
    }
    state.counters["benches"] = benches;
    state.SetItemsProcessed(state.iterations() * vertex_count);
}
BENCHMARK(BM_BatterBermCrest)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantric::model
