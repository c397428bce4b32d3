// Export of an engineering drawing at production size: an A1 sheet at 300 dpi (9933 × 7016 pixels, a map frame
// of about 9650 × 6733) at 1:2500 of a scene with a 2,000,000-face terrain (a 1000 × 1000-cell grid, 2 m cells)
// and 100,000 design polylines of 20 vertices over it.
//   map:    `render_plot_map` on the headless renderer: the caches synced for the map, every tile rendered and
//           read back, the caches synced for the main view again;
//   sheet:  the export job's body: the sheet painted, encoded as PNG and written through the safe replacement.
// Counters: the process's peak resident memory after the step (MiB) and the PNG's size (MiB). Run on a machine
// without a GPU the map goes to lavapipe, the software driver.
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "formats/drawing_sheet/drawing_export.h"
#include "model/design_database.h"
#include "model/spatial/triangulation_index.h"
#include "model/triangulation/loaded_triangulation.h"
#include "rendering/graphics/frame.h"
#include "rendering/graphics/plot_map.h"
#include "rendering/graphics/renderer.h"
#include "rendering/scene/scene_text.h"
#include "terrain_grid.h"

namespace {

using namespace vantric;
using namespace vantric::rendering::graphics;
using model::triangulation::LoadedTriangulation;
using Clock = std::chrono::steady_clock;
namespace plot = model::plot;
namespace sheet = formats::drawing_sheet;

constexpr int kCells = bench::terrain_cells;
constexpr double kX0 = bench::terrain_x0, kY0 = bench::terrain_y0, kSide = bench::terrain_side;

double peak_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

const std::vector<LoadedTriangulation>& terrain() { return bench::terrain_grid(); }

const model::DesignDatabase& design() {
    static const model::DesignDatabase store = [] {
        model::DesignDatabase d;
        model::Layer layer;
        layer.id = model::LayerId{1};
        layer.name = "Design";
        d.layers.push_back(layer);
        std::mt19937_64 random(5);
        std::uniform_real_distribution<double> place(0.0, kSide), radius(10.0, 80.0), start(0.0, 6.283);
        for (std::uint64_t p = 1; p <= 100'000; ++p) {
            model::DesignPolyline line;
            line.id = model::ObjectId{p};
            line.layer = model::LayerId{1};
            const double cx = kX0 + place(random), cy = kY0 + place(random), r = radius(random), a0 = start(random);
            for (int v = 0; v < 20; ++v) {
                const double a = a0 + 0.05236 * v;
                line.verts.push_back({{cx + r * std::cos(a), cy + r * std::sin(a), 345.0}, 0.0});
            }
            model::upsert_design_object(d, std::move(line));
        }
        return d;
    }();
    return store;
}

void BM_DrawingExportA1At300Dpi(benchmark::State& state) {
    (void)terrain();
    (void)design();
    RendererStartup startup;
    startup.window = {nullptr, 1280, 800};
    startup.create_text_system = [] { return vantric::rendering::scene::create_text_system(1); };
    auto made = init_renderer(startup);
    if (!made) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    auto renderer = std::make_unique<SceneRenderer>(std::move(*made));
    FrameInputs inputs;
    inputs.design = &design();
    inputs.design_revision = 1;
    inputs.triangulations = terrain();
    auto& c = renderer->camera;
    c.scene_origin = {kX0 + kSide / 2, kY0 + kSide / 2, 300};
    c.perspective = false;
    c.eye = {kX0 + kSide / 2, kY0 + kSide / 2, 2000};
    c.target = {kX0 + kSide / 2, kY0 + kSide / 2, 300};
    c.up = {0, 1, 0};
    c.view_distance = kSide / 2;
    if (!render_frame(*renderer, inputs)) {
        state.SkipWithError("the first frame failed");
        return;
    }
    (void)renderer->queue.wait_idle();

    plot::DrawingDialogState dialog;
    dialog.paper = plot::PaperSize::A1;
    dialog.dpi = 300;
    dialog.scale_denominator = 2500;
    const plot::PlotSettings settings = plot::plot_settings_from_dialog(dialog, {{"terrain", {0.6f, 0.6f, 0.6f, 1}}, {"Design", {1, 1, 1, 1}}});
    const plot::SheetLayout layout = *plot::compute_plot_sheet_layout(settings);
    const std::uint32_t width = sheet::map_pixel_width(layout), height = sheet::map_pixel_height(layout);
    const std::filesystem::path out = std::filesystem::temp_directory_path() / "vantric_drawing_bench.png";
    double map_seconds = 0, sheet_seconds = 0, map_peak = 0, png_mib = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        PlotMapRequest request;
        request.centre = {kX0 + kSide / 2, kY0 + kSide / 2, 320};
        request.half_height = height * layout.metres_per_pixel / 2;
        auto map = render_plot_map(*renderer, width, height, request, inputs);
        const auto t1 = Clock::now();
        if (!map) {
            state.SkipWithError(map.error().chain().c_str());
            return;
        }
        map_peak = peak_mib();
        sheet::DrawingExportRequest job{settings, std::move(*map), out, layout, {request.centre[0], request.centre[1], layout.metres_per_pixel}};
        JobProgress progress;
        const std::atomic<bool> cancel{false};
        const auto written = sheet::run_engineering_drawing_export(std::move(job), cancel, progress);
        const auto t2 = Clock::now();
        if (!written) {
            state.SkipWithError(written.error().chain().c_str());
            return;
        }
        map_seconds = std::chrono::duration<double>(t1 - t0).count();
        sheet_seconds = std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(map_seconds + sheet_seconds);
        png_mib = static_cast<double>(std::filesystem::file_size(out)) / (1 << 20);
    }
    std::filesystem::remove(out);
    state.counters["map_s"] = map_seconds;
    state.counters["sheet_s"] = sheet_seconds;
    state.counters["peak_after_map_MiB"] = map_peak;
    state.counters["peak_MiB"] = peak_mib();
    state.counters["png_MiB"] = png_mib;
    state.counters["map_px"] = static_cast<double>(width) * height;
}
BENCHMARK(BM_DrawingExportA1At300Dpi)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
