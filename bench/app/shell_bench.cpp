// Per-frame and per-message costs of the application shell: the project overview's fingerprint and its
// cached snapshot, a console message into the activity registry, and a log event that the filter rejects
// or formats.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "logging/activity.h"
#include "logging/log.h"
#include "logging/log_filter.h"
#include "model/design_database.h"

namespace {
using namespace vantric;

// One open project of `layers` layers (each with 20 objects), every layer loaded, and 40 datasets.
app::App sample_app(int layers) {
    app::App state;
    model::ProjectDocument document;
    for (int l = 0; l < layers; ++l) {
        model::Layer layer;
        layer.id = model::LayerId{static_cast<std::uint64_t>(l + 1)};
        layer.name = "Bench " + std::to_string(l);
        // Copied rather than moved, because layer.id is still read below.
        document.design.layers.push_back(layer);
        document.loaded_layers.insert(layer.id);
        for (int o = 0; o < 20; ++o) {
            model::DesignPoint point;
            // Steps of 100 keep ids unique while a layer holds at most 100 objects: layer 2,
            // object 5 gets 206, and layer 2 ends at 220.
            point.id = model::ObjectId{static_cast<std::uint64_t>(l * 100 + o + 1)};
            point.layer = layer.id;
            point.pos = {double(o), double(l), 0};
            model::upsert_design_object(document.design, point);
        }
    }
    document.design.name = "Pit";
    document.path = "/data/projects/pit.omf";
    document.document_number = 1;
    // Hashed once the layers, points and name are in place, so the stored hash describes the
    // finished document; content added after this line would leave it out of date.
    document.saved_content_hash = model::hash_project_content(document);
    state.session.projects.push_back(std::move(document));
    state.session.active_project = 0;
    for (int i = 0; i < 10; ++i) {
        state.session.tracked_project_paths.push_back("/data/projects/project " + std::to_string(i) + ".omf");
        app::LoadedTriangulation t;
        t.id = model::TriangulationId{static_cast<std::uint64_t>(i + 1)};
        t.name = "Surface " + std::to_string(i);
        state.datasets.triangulations.push_back(t);
        app::LoadedBlockModel b;
        b.id = model::BlockModelId{static_cast<std::uint64_t>(i + 1)};
        b.name = "Model " + std::to_string(i);
        // Spelling out std::pair for the first entry fixes the list's element type, from which the
        // two braced entries are then built.
        for (const auto& [name, type] : {std::pair{"au", "double"}, {"cu", "float"}, {"rock", "string"}}) {
            model::block_model::BlockVariable variable;
            variable.name = name;
            variable.type_name = type;
            b.content.variables.push_back(std::move(variable));
        }
        state.datasets.block_models.push_back(b);
        app::LoadedPointCloud p;
        p.id = model::PointCloudId{static_cast<std::uint64_t>(i + 1)};
        p.name = "Scan " + std::to_string(i);
        state.datasets.point_clouds.push_back(p);
        app::LoadedRaster r;
        r.id = model::RasterTextureId{static_cast<std::uint64_t>(i + 1)};
        r.name = "Photo " + std::to_string(i);
        state.datasets.rasters.push_back(r);
    }
    return state;
}

// The snapshot taken before the loop stays outside the timing. The argument is the layer count, so
// the two runs cover 200 and 2,000 points.
void BM_OverviewFingerprint(benchmark::State& state) {
    app::App shell = sample_app(static_cast<int>(state.range(0)));
    (void)app::project_overview_snapshot(shell);
    for (auto _ : state) benchmark::DoNotOptimize(app::project_overview_fingerprint(shell));
}
BENCHMARK(BM_OverviewFingerprint)->Arg(10)->Arg(100);

// The untimed first call fills the cache, so the loop measures repeat calls on an unchanged shell;
// without it the first iteration would include a full build.
void BM_OverviewSnapshotCached(benchmark::State& state) {
    app::App shell = sample_app(static_cast<int>(state.range(0)));
    (void)app::project_overview_snapshot(shell);
    for (auto _ : state) benchmark::DoNotOptimize(app::project_overview_snapshot(shell));
}
BENCHMARK(BM_OverviewSnapshotCached)->Arg(10)->Arg(100);

void BM_OverviewRebuild(benchmark::State& state) {
    app::App shell = sample_app(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Emptying the cache makes the next call build the snapshot again instead of returning the
        // kept one; the reset itself is part of the measured time.
        shell.frame.overview_cache.reset();
        benchmark::DoNotOptimize(app::project_overview_snapshot(shell));
    }
}
BENCHMARK(BM_OverviewRebuild)->Arg(10)->Arg(100);

// Drops each finished line, so the log benchmarks carry no output cost. DoNotOptimize keeps the
// compiler from treating the text as unused.
class NullSink : public logging::LogSink {
public:
    void write_line(std::string line) override { benchmark::DoNotOptimize(line.data()); }
};

// Filter and sink are set before the subscriber is exchanged in, so logging calls meet a complete
// one. The benchmarks below end with exchange_subscriber(nullptr), which keeps it from carrying
// over into the next.
void install(std::string_view filter) {
    auto subscriber = std::make_shared<logging::Subscriber>();
    subscriber->filter = std::make_shared<const logging::LogFilter>(logging::parse_filter_spec(filter).directives);
    subscriber->sink = std::make_shared<NullSink>();
    logging::exchange_subscriber(std::move(subscriber));
}

void BM_LogEventRejected(benchmark::State& state) {
    install("info");
    // Debug lies below the info level installed above, so the placeholder is never filled in.
    for (auto _ : state) logging::debug("Vantric::app", "rejected {} before formatting", 42);
    logging::exchange_subscriber(nullptr);
}
BENCHMARK(BM_LogEventRejected);

void BM_LogEventFormatted(benchmark::State& state) {
    install("info");
    for (auto _ : state) logging::info("Vantric::app", "formatted {} into a JSON line", 42);
    logging::exchange_subscriber(nullptr);
}
BENCHMARK(BM_LogEventFormatted);

// One registry serves all iterations, so whatever it keeps from earlier messages is present during
// later ones. The text is built once, outside the loop.
void BM_ConsoleMessage(benchmark::State& state) {
    install("info");
    logging::ActivityRegistry registry;
    const std::string text = "Imported 1200 objects from the drawing into layer Pit";
    for (auto _ : state) registry.log_user_text(logging::MessageLevel::Info, "Vantric::app::commands::file", text);
    logging::exchange_subscriber(nullptr);
}
BENCHMARK(BM_ConsoleMessage);

}  // namespace
