// Content fingerprints of a large project and the cost of the undo history.
#include <benchmark/benchmark.h>

#include "model/edit_history.h"
#include "model/project_document.h"

namespace vantric::model {
namespace {

// 10,000 polylines of 100 vertices each: 1,000,000 vertices.
ProjectDocument large_document() {
    ProjectDocument document;
    Layer layer;
    layer.name = "Benches";
    document.design.layers.push_back(layer);
    document.design.objects.reserve(10'000);
    for (std::uint64_t id = 0; id < 10'000; ++id) {
        DesignObject::Polyline line;
        line.id = ObjectId{id};
        line.verts.reserve(100);
        // Vertices 0, 7, ... 98, 15 of each 100, carry a non-zero fourth value, so the lines are
        // not all alike in that field.
        for (int i = 0; i < 100; ++i)
            line.verts.push_back({{double(id) * 3.5 + i, double(i) * 0.25, 100.0 + 0.01 * i}, i % 7 == 0 ? 0.1 : 0.0});
        document.design.objects.emplace_back(std::move(line));
        document.design.object_change_sequence[ObjectId{id}] = 1;
    }
    // The objects were put straight into the vector, so the index over them has to be rebuilt once
    // they are all in place.
    rebuild_object_index(document.design);
    return document;
}

// Emptying object_hash_cache before every call leaves no per-object hash to reuse, so each pass
// pays for the whole content. The clearing itself is inside the timing.
void BM_ContentFingerprintCold(benchmark::State& state) {
    ProjectDocument document = large_document();
    for (auto _ : state) {
        document.object_hash_cache.clear();
        benchmark::DoNotOptimize(hash_project_content(document));
    }
    // Counts four doubles for each vertex, 32 MB a pass; ids, layers and other fields are left out
    // of the rate.
    state.SetBytesProcessed(state.iterations() * 1'000'000 * 32);
}
BENCHMARK(BM_ContentFingerprintCold)->Unit(benchmark::kMillisecond);

void BM_ContentFingerprintWarm(benchmark::State& state) {
    ProjectDocument document = large_document();
    // This untimed call goes first so that the timed ones meet the cache as a previous fingerprint
    // left it. The document must stay unchanged in between.
    hash_project_content(document);
    for (auto _ : state) benchmark::DoNotOptimize(hash_project_content(document));
}
BENCHMARK(BM_ContentFingerprintWarm)->Unit(benchmark::kMicrosecond);

// Ids run from 0 to count - 1 without repeats, so the whole list can be applied to one empty
// store; applying it a second time would add the same ids again.
std::vector<EditRecord> point_additions(std::size_t count) {
    std::vector<EditRecord> records(count);
    for (std::uint64_t id = 0; id < count; ++id) {
        DesignPoint point;
        point.id = ObjectId{id};
        point.pos = {double(id), 0, 0};
        records[id].value = EditRecord::AddObject{point};
    }
    return records;
}

// Applies and pushes 100,000 point additions into one store, as drawing commands do.
void BM_ApplyAndPush100k(benchmark::State& state) {
    const auto records = point_additions(100'000);
    for (auto _ : state) {
        // Store and history start empty on each pass because the records carry the same ids every
        // time. Creating and destroying both is part of the measured time.
        DesignDatabase store;
        EditHistory history;
        for (const auto& record : records) apply_and_record_edit(history, store, record);
        benchmark::DoNotOptimize(history.total_bytes());
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_ApplyAndPush100k)->Unit(benchmark::kMillisecond);

// Undoes 100,000 additions one by one, then redoes them.
void BM_Undo100kThenRedo(benchmark::State& state) {
    const auto records = point_additions(100'000);
    DesignDatabase store;
    EditHistory history;
    for (const auto& record : records) apply_and_record_edit(history, store, record);
    for (auto _ : state) {
        // Each loop runs until its call reports that nothing is left. The redo brings back what
        // the undo took away, so the next pass starts from the same state.
        while (undo_edit(history, store)) {}
        while (redo_edit(history, store)) {}
        benchmark::DoNotOptimize(store.objects.size());
    }
    // One pass counts as 100,000 undos plus 100,000 redos, so the rate is an average over both
    // directions.
    state.SetItemsProcessed(state.iterations() * 200'000);
}
BENCHMARK(BM_Undo100kThenRedo)->Unit(benchmark::kMillisecond);

// Undoes 100,000 additions one by one; the redo that sets up the next round is not timed.
void BM_Undo100k(benchmark::State& state) {
    const auto records = point_additions(100'000);
    DesignDatabase store;
    EditHistory history;
    for (const auto& record : records) apply_and_record_edit(history, store, record);
    for (auto _ : state) {
        while (undo_edit(history, store)) {}
        benchmark::DoNotOptimize(store.objects.size());
        state.PauseTiming();
        // Without this refill the second pass would find nothing to undo and time an empty loop.
        while (redo_edit(history, store)) {}
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_Undo100k)->Unit(benchmark::kMillisecond);

// Pushing into a full history: every push evicts the oldest entry.
void BM_PushAtBudget(benchmark::State& state) {
    // The limit, 31,200,000, is scaled to the 100,000 records pushed below before timing. Change
    // the two together, or the timed pushes may no longer meet a full history.
    EditHistory history(100'000 * 312);
    const auto records = point_additions(100'000);
    for (const auto& record : records) push_undo_entry(history, record);
    std::size_t i = 0;
    // The index wraps after 100,000 records, so the loop can run for as many iterations as the
    // library chooses. No store is involved: only the push is timed.
    for (auto _ : state) push_undo_entry(history, records[i++ % records.size()]);
}
BENCHMARK(BM_PushAtBudget);

}  // namespace
}  // namespace vantric::model
