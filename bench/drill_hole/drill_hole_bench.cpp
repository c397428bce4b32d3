// Desurveying and dataset building for 10,000 holes of 20 survey records and 40 assay intervals each.
#include <random>

#include <benchmark/benchmark.h>

#include "model/drill_hole/drill_hole.h"

namespace {

using namespace vantric::model;
using namespace vantric::model::drill_hole;

// Synthetic holes from a fixed seed feed two benchmarks: one times desurveying, the other
// desurveys up front and times only the dataset build. Both work on copies, so the generated input
// stays the same for each iteration.
struct HoleInput {
    Vec3 collar;
    std::vector<SurveyRecord> surveys;
    std::vector<DrillInterval> intervals;
};

std::vector<HoleInput> make_holes(int count) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> jitter(-2.0, 2.0);
    std::vector<HoleInput> holes(static_cast<std::size_t>(count));
    for (int h = 0; h < count; ++h) {
        HoleInput& hole = holes[static_cast<std::size_t>(h)];
        hole.collar = {500000.0 + (h % 100) * 25.0, 7000000.0 + (h / 100) * 25.0, 300.0};
        // Surveys sit every 15 m from 0 to 285, and the intervals below fill 0 to 300 without
        // gaps, matching the 300.0 passed to desurvey_drill_hole.
        for (int s = 0; s < 20; ++s)
            hole.surveys.push_back({45.0 + jitter(rng), -60.0 + jitter(rng), std::nullopt, s * 15.0});
        for (int i = 0; i < 40; ++i)
            hole.intervals.push_back({i * 7.5, (i + 1) * 7.5, {{"AU", 0.1 * i}, {"LITH", std::string(i % 3 ? "ox" : "fr")}}});
    }
    return holes;
}

void BM_Desurvey10000Holes(benchmark::State& state) {
    const auto inputs = make_holes(10000);
    for (auto _ : state) {
        std::size_t stations = 0;
        for (const HoleInput& input : inputs) {
            // The inputs are const, so the call gets its own copy; that copying is part of the
            // measured time.
            std::vector<SurveyRecord> surveys = input.surveys;
            stations += desurvey_drill_hole(input.collar, surveys, 300.0).size();
        }
        benchmark::DoNotOptimize(stations);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Desurvey10000Holes)->Unit(benchmark::kMillisecond);

void BM_BuildDataset10000Holes(benchmark::State& state) {
    const auto inputs = make_holes(10000);
    std::vector<DrillHole> holes;
    for (std::size_t h = 0; h < inputs.size(); ++h) {
        DrillHole hole;
        // Names count down, DH10000 first and DH1 last, so the holes do not arrive in name order.
        hole.dhid = "DH" + std::to_string(inputs.size() - h);
        hole.collar = inputs[h].collar;
        std::vector<SurveyRecord> surveys = inputs[h].surveys;
        hole.trace = desurvey_drill_hole(hole.collar, surveys, 300.0);
        hole.intervals = inputs[h].intervals;
        holes.push_back(std::move(hole));
    }
    for (auto _ : state) {
        state.PauseTiming();
        // The build consumes its vector, so each iteration needs a fresh copy, made while the
        // clock is stopped.
        std::vector<DrillHole> copy = holes;
        state.ResumeTiming();
        benchmark::DoNotOptimize(build_drill_hole_dataset(std::move(copy)));
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_BuildDataset10000Holes)->Unit(benchmark::kMillisecond);

}  // namespace
