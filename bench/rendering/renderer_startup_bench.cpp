// Renderer start-up without a window: from creating the GPU instance until every pipeline, buffer and bind
// group exists. Run on a machine without a GPU this measures lavapipe, the software driver.
#include <benchmark/benchmark.h>

#include "rendering/graphics/renderer.h"

namespace {

using namespace vantric::rendering::graphics;

void BM_RendererStartupHeadless(benchmark::State& state) {
    RendererStartup startup;
    startup.window = {nullptr, 1920, 1080};
    startup.validation = state.range(0) != 0;
    for (auto _ : state) {
        auto renderer = init_renderer(startup);
        if (!renderer) {
            state.SkipWithError(renderer.error().chain().c_str());
            break;
        }
        (void)renderer->queue.wait_idle();
        benchmark::DoNotOptimize(renderer->pipelines.table.data());
    }
}
BENCHMARK(BM_RendererStartupHeadless)->Arg(0)->Arg(1)->ArgName("validation")->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
