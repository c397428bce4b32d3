// CPU cost of building the document geometry of a large design: 100,000 contour polylines of 20 vertices
// (2,000,000 vertices, on 20 layers) and 10,000 texts.
//   cold:  the first frame: every static stroke chunk tessellated, every text shaped and meshed;
//   warm:  a frame in which nothing changed: the rebuild gate alone;
//   hover: the pointer moves onto another polyline: the document streams are rebuilt, and only the chunks
//          that lose or regain the hovered polyline are tessellated again.
//   sync:  the static stroke chunk update alone when nothing changed.
// chunks_ms and streams_ms split a rebuild into the chunk update and the document streams. No GPU is involved;
// uploads are measured with the frame.
#include <chrono>
#include <cmath>
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "contour_design.h"
#include "model/design_database.h"
#include "rendering/scene/document.h"
#include "rendering/scene/scene_text.h"

namespace {

using namespace vantric;
using namespace vantric::rendering;

constexpr scene::StaticStrokeLimits limits = {524288, 67108863};  // a 256 MiB buffer

const model::DesignDatabase& design() { return bench::contour_design(); }

scene::DesignSceneState state_of(const std::optional<model::ObjectId>& hovered) {
    scene::DesignSceneState state;
    state.design = &design();
    state.revision = 1;
    state.hovered_object = hovered;
    state.scene_origin = {514500.0, 7014500.0, 1200.0};
    state.pixels_per_point = 1.0f;
    return state;
}

std::shared_ptr<scene::TextSystem> fresh_text_system() {
    auto text = scene::create_text_system(1);
    return text ? *text : nullptr;
}

void count(benchmark::State& state, const scene::DocumentScene& scene) {
    std::size_t chunk_vertices = 0;
    for (const auto& chunk : scene.static_strokes.chunks) chunk_vertices += chunk.vertices.size();
    state.counters["chunks"] = static_cast<double>(scene.static_strokes.chunks.size());
    state.counters["chunk_vertices"] = static_cast<double>(chunk_vertices);
    state.counters["text_vertices"] = static_cast<double>(scene.streams.text_vertices.size());
}

void BM_DocumentCold(benchmark::State& state) {
    (void)design();
    const rendering::RenderLog log;
    double chunks_ms = 0, streams_ms = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto text = fresh_text_system();
        auto scene = std::make_unique<scene::DocumentScene>();
        state.ResumeTiming();
        const auto decision = scene::check_document_rebuild(scene->gate, 1, 1, 1.0f);
        const auto t0 = std::chrono::steady_clock::now();
        if (decision.rebuild) scene::sync_static_stroke_chunks(scene->static_strokes, state_of(std::nullopt), limits);
        const auto t1 = std::chrono::steady_clock::now();
        if (decision.rebuild) scene::build_document_streams(*scene, state_of(std::nullopt), text.get(), log);
        benchmark::DoNotOptimize(scene->streams.text_vertices.data());
        state.PauseTiming();
        chunks_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
        streams_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count();
        ++runs;
        count(state, *scene);
        scene.reset();
        text.reset();
        state.ResumeTiming();
    }
    state.counters["chunks_ms"] = chunks_ms / runs;
    state.counters["streams_ms"] = streams_ms / runs;
}
BENCHMARK(BM_DocumentCold)->Unit(benchmark::kMillisecond)->Iterations(3);

struct Built {
    std::shared_ptr<scene::TextSystem> text = fresh_text_system();
    scene::DocumentScene scene;
    rendering::RenderLog log;
    Built() {
        (void)scene::check_document_rebuild(scene.gate, 1, 1, 1.0f);
        scene::rebuild_document_geometry(scene, state_of(std::nullopt), limits, text.get(), log);
        scene::finish_document_rebuild(scene.gate, 1, 1.0f);
    }
};

void BM_DocumentWarm(benchmark::State& state) {
    Built built;
    for (auto _ : state) {
        const auto decision = scene::check_document_rebuild(built.scene.gate, 1, 1, 1.0f);
        if (decision.rebuild) state.SkipWithError("an unchanged frame asked for a rebuild");
        benchmark::DoNotOptimize(decision);
    }
}
BENCHMARK(BM_DocumentWarm)->Unit(benchmark::kNanosecond);

void BM_DocumentHover(benchmark::State& state) {
    Built built;
    std::uint64_t frame = 0;
    double chunks_ms = 0, streams_ms = 0;
    for (auto _ : state) {
        // The fingerprint of the App's item state changes with the hovered object.
        const model::ObjectId hovered{1 + (frame % 2) * 50'000};
        const auto decision = scene::check_document_rebuild(built.scene.gate, 100 + frame % 2, 1, 1.0f);
        if (decision.rebuild) {
            const auto hover = state_of(hovered);
            const auto t0 = std::chrono::steady_clock::now();
            scene::sync_static_stroke_chunks(built.scene.static_strokes, hover, limits);
            const auto t1 = std::chrono::steady_clock::now();
            scene::build_document_streams(built.scene, hover, built.text.get(), built.log);
            const auto t2 = std::chrono::steady_clock::now();
            chunks_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
            streams_ms += std::chrono::duration<double, std::milli>(t2 - t1).count();
        }
        scene::finish_document_rebuild(built.scene.gate, 1, 1.0f);
        ++frame;
    }
    count(state, built.scene);
    state.counters["chunks_ms"] = chunks_ms / static_cast<double>(frame);
    state.counters["streams_ms"] = streams_ms / static_cast<double>(frame);
}
BENCHMARK(BM_DocumentHover)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void BM_StaticChunkSyncUnchanged(benchmark::State& state) {
    Built built;
    for (auto _ : state) scene::sync_static_stroke_chunks(built.scene.static_strokes, state_of(std::nullopt), limits);
    std::size_t dirty = 0;
    for (const auto& c : built.scene.static_strokes.chunks) dirty += c.needs_upload ? 1 : 0;
    state.counters["uploads"] = static_cast<double>(dirty);
}
BENCHMARK(BM_StaticChunkSyncUnchanged)->Unit(benchmark::kMillisecond);

}  // namespace
