// Small helpers that serve background work on datasets in other areas: the throttled progress report of
// the mesh export, and the combining step of the terrain-TIN cell accumulation.
#pragma once

#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "common/error.h"
#include "common/numeric.h"

namespace vantric::model {

// The state the mesh export lends to every progress call. `Progress` is the pending item's progress record:
// atomic `fraction_millionths`, `items_done` and `items_total`.
template <typename Progress>
struct MeshExportProgress {
    Progress* progress = nullptr;
    std::optional<std::chrono::steady_clock::time_point> last_wake;
    std::function<void()> wake;  // asks the window for a redraw; empty without a window
};

// Done / total in single precision, capped at 1, as millionths (a total of 0 gives 0 for none done and
// 1,000,000 otherwise).
inline std::uint64_t export_progress_millionths(std::uint64_t done, std::uint64_t total) {
    const float quotient = static_cast<float>(done) / static_cast<float>(total);
    if (std::isnan(quotient)) return 0;  // 0 of 0
    const float fraction = quotient < 1.0f ? quotient : 1.0f;
    const double scaled = static_cast<double>(fraction) * 1'000'000.0;
    if (!(scaled > 0.0)) return 0;
    return saturating_cast<std::uint64_t>(scaled);
}

// Stores the counts and the fraction, then wakes the interface at most every 100 ms.
template <typename Progress>
void report_mesh_export_progress(MeshExportProgress<Progress>& state, std::uint64_t done, std::uint64_t total,
                                 std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) {
    if (state.progress) {
        state.progress->items_done.store(done, std::memory_order_relaxed);
        state.progress->items_total.store(total, std::memory_order_relaxed);
        state.progress->fraction_millionths.store(export_progress_millionths(done, total), std::memory_order_relaxed);
    }
    if (state.last_wake && now >= *state.last_wake && now - *state.last_wake < std::chrono::milliseconds(100)) return;
    state.last_wake = now;
    if (state.wake) state.wake();
}

// Joins two partial per-cell accumulation maps of the terrain TIN: the larger (the first on a tie) is the
// base and `merge(base, other)` (the triangulation builder's cell merge) folds the other into it.
template <typename Map, typename Merge>
Result<Map> merge_terrain_tin_partials(const std::atomic<bool>& cancel, Map first, Map second, Merge&& merge) {
    if (cancel.load(std::memory_order_relaxed)) return fail("Terrain TIN reconstruction cancelled");
    if (second.size() > first.size()) return merge(std::move(second), std::move(first));
    return merge(std::move(first), std::move(second));
}

}  // namespace vantric::model
