// Small helpers that serve background work on datasets in other areas: the combining step of the
// terrain-TIN cell accumulation.
#pragma once

#include <atomic>
#include <utility>

#include "common/error.h"

namespace vantric::model {

// Joins two partial per-cell accumulation maps of the terrain TIN: the larger (the first on a tie) is the
// base and `merge(base, other)` (the triangulation builder's cell merge) folds the other into it.
template <typename Map, typename Merge>
Result<Map> merge_terrain_tin_partials(const std::atomic<bool>& cancel, Map first, Map second, Merge&& merge) {
    if (cancel.load(std::memory_order_relaxed)) return fail("Terrain TIN reconstruction cancelled");
    if (second.size() > first.size()) return merge(std::move(second), std::move(first));
    return merge(std::move(first), std::move(second));
}

}  // namespace vantric::model
