// The event loop's own costs: a job from submission until its result is applied on the interface thread,
// through each pool, and the dispatch of a frame's worth of commands.
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "app/app_state.h"
#include "app/commands/dispatch.h"
#include "app/jobs/completions.h"
#include "logging/log.h"

namespace {
using namespace vantric;
using namespace vantric::app;

// Submit one job, then poll its completion as the frame would (without waiting between polls) until the
// result has been applied.
void job_round_trip(benchmark::State& state, jobs::PoolChoice pool) {
    App app;
    for (auto _ : state) {
        bool applied = false;
        jobs::JobRequest<int> request{"Bench…", {},
                                      [](const std::atomic<bool>&, jobs::JobProgress&) -> Result<int> { return 1; },
                                      [&](App&, Result<int> r) { applied = r.has_value(); }, pool};
        jobs::start_job<int>(app, std::move(request), nullptr);
        while (!applied) jobs::poll_job_completions(app);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_JobRoundTripJobWorkers(benchmark::State& state) { job_round_trip(state, jobs::PoolChoice::Jobs); }
void BM_JobRoundTripIoWorkers(benchmark::State& state) { job_round_trip(state, jobs::PoolChoice::Io); }
BENCHMARK(BM_JobRoundTripJobWorkers)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobRoundTripIoWorkers)->UseRealTime()->Unit(benchmark::kMicrosecond);

// 100,000 commands that change only a flag, through `execute_command` and through the drain (which also asks
// each one for its activity label).
void BM_ExecuteNoOpCommands(benchmark::State& state) {
    App app;
    for (auto _ : state) {
        for (int i = 0; i < 100'000; ++i)
            benchmark::DoNotOptimize(commands::execute_command(app, commands::Command(commands::CommandKind::CloseContextMenu)));
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_ExecuteNoOpCommands)->Unit(benchmark::kMillisecond);

void BM_DrainNoOpCommands(benchmark::State& state) {
    App app;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<commands::Command> frame(100'000, commands::Command(commands::CommandKind::CloseContextMenu));
        state.ResumeTiming();
        commands::drain_commands(app, std::move(frame));
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_DrainNoOpCommands)->Unit(benchmark::kMillisecond);

}  // namespace
