#include "triangulation/segment_grid.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "common/numeric.h"
#include "model/segment_intersection.h"

namespace vantric::triangulation {

namespace {

// Wider than the intersection tolerance, so that rounding never hides a pair that meets.
double margin_for(double a, double b) {
    return 2.0 * model::segment_tolerance + 1e-12 * std::fmax(std::abs(a), std::abs(b));
}

constexpr std::int64_t max_cells_per_segment = 4096;

}  // namespace

SegmentGrid::SegmentGrid(std::span<const BreaklineSegment> segments) : segments_(segments) {
    double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
    double extent_sum = 0.0;
    std::size_t finite = 0;
    for (const auto& s : segments) {
        if (!std::isfinite(s.min_x + s.min_y + s.max_x + s.max_y)) continue;
        min_x = std::min(min_x, s.min_x);
        min_y = std::min(min_y, s.min_y);
        max_x = std::max(max_x, s.max_x);
        max_y = std::max(max_y, s.max_y);
        extent_sum += std::max(s.max_x - s.min_x, s.max_y - s.min_y);
        ++finite;
    }
    if (finite > 0) {
        const double span = std::max(max_x - min_x, max_y - min_y);
        // Cells about as large as a typical segment; only occupied cells are stored.
        cell_ = std::max({extent_sum / static_cast<double>(finite), span * 1e-9, 4.0 * model::segment_tolerance});
        origin_x_ = min_x;
        origin_y_ = min_y;
    }
    std::vector<std::pair<CellKey, std::uint32_t>> entries;
    entries.reserve(2 * segments.size());
    for (std::uint32_t i = 0; i < segments.size(); ++i) {
        std::int64_t x0, y0, x1, y1;
        if (!cell_range(segments[i], x0, y0, x1, y1)) {
            oversized_.push_back(i);
            continue;
        }
        for (std::int64_t y = y0; y <= y1; ++y)
            for (std::int64_t x = x0; x <= x1; ++x) entries.push_back({{x, y}, i});
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        if (a.first.column != b.first.column) return a.first.column < b.first.column;
        if (a.first.row != b.first.row) return a.first.row < b.first.row;
        return a.second < b.second;
    });
    items_.resize(entries.size());
    cells_.reserve(entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
        items_[k] = entries[k].second;
        if (k == 0 || !(entries[k].first == entries[k - 1].first))
            cells_[entries[k].first] = {static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(k)};
        cells_[entries[k].first].second = static_cast<std::uint32_t>(k + 1);
    }
}

bool SegmentGrid::cell_range(const BreaklineSegment& s, std::int64_t& x0, std::int64_t& y0, std::int64_t& x1,
                             std::int64_t& y1) const {
    if (!std::isfinite(s.min_x + s.min_y + s.max_x + s.max_y)) return false;
    const double mx = margin_for(s.min_x, s.max_x), my = margin_for(s.min_y, s.max_y);
    const double fx0 = std::floor((s.min_x - mx - origin_x_) / cell_), fx1 = std::floor((s.max_x + mx - origin_x_) / cell_);
    const double fy0 = std::floor((s.min_y - my - origin_y_) / cell_), fy1 = std::floor((s.max_y + my - origin_y_) / cell_);
    if ((fx1 - fx0 + 1.0) * (fy1 - fy0 + 1.0) > static_cast<double>(max_cells_per_segment)) return false;
    x0 = saturating_cast<std::int64_t>(fx0), x1 = saturating_cast<std::int64_t>(fx1);
    y0 = saturating_cast<std::int64_t>(fy0), y1 = saturating_cast<std::int64_t>(fy1);
    return true;
}

bool SegmentGrid::boxes_near(const BreaklineSegment& a, const BreaklineSegment& b) const {
    const double mx = margin_for(std::fmax(std::abs(a.min_x), std::abs(a.max_x)),
                                 std::fmax(std::abs(b.min_x), std::abs(b.max_x)));
    const double my = margin_for(std::fmax(std::abs(a.min_y), std::abs(a.max_y)),
                                 std::fmax(std::abs(b.min_y), std::abs(b.max_y)));
    // Non-finite boxes compare false everywhere; keep such pairs so the exact test decides.
    if (!(std::isfinite(a.min_x + a.max_x + a.min_y + a.max_y) && std::isfinite(b.min_x + b.max_x + b.min_y + b.max_y)))
        return true;
    return a.min_x - mx <= b.max_x && b.min_x - mx <= a.max_x && a.min_y - my <= b.max_y && b.min_y - my <= a.max_y;
}

void SegmentGrid::candidates(std::size_t i, std::vector<std::uint32_t>& out) const { collect(segments_[i], out); }

void SegmentGrid::candidates_near(model::Vec2 point, std::vector<std::uint32_t>& out) const {
    BreaklineSegment probe;
    probe.start = probe.end = {point.x, point.y, 0.0};
    probe.min_x = probe.max_x = point.x;
    probe.min_y = probe.max_y = point.y;
    collect(probe, out);
}

void SegmentGrid::collect(const BreaklineSegment& s, std::vector<std::uint32_t>& out) const {
    out.clear();
    std::int64_t x0, y0, x1, y1;
    if (!cell_range(s, x0, y0, x1, y1)) {
        for (std::uint32_t j = 0; j < segments_.size(); ++j)
            if (boxes_near(s, segments_[j])) out.push_back(j);
        return;
    }
    // A segment listed in several of the cells is seen once per cell: sorted and made unique after.
    for (std::int64_t y = y0; y <= y1; ++y) {
        for (std::int64_t x = x0; x <= x1; ++x) {
            const auto* range = cells_.find({x, y});
            if (!range) continue;
            for (std::uint32_t k = range->first; k < range->second; ++k)
                if (boxes_near(s, segments_[items_[k]])) out.push_back(items_[k]);
        }
    }
    for (std::uint32_t j : oversized_)
        if (boxes_near(s, segments_[j])) out.push_back(j);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

std::optional<SegmentConflict> SegmentGrid::first_conflict(const ConflictTest& test, const std::atomic<bool>* cancel) const {
    std::atomic<std::size_t> first{segments_.size()};
    std::optional<SegmentConflict> found;
    std::mutex found_lock;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, segments_.size(), 1024), [&](const auto& range) {
        std::vector<std::uint32_t> near;
        for (std::size_t i = range.begin(); i < range.end(); ++i) {
            // Segments after one already found cannot change the answer.
            if (i >= first.load(std::memory_order_relaxed)) return;
            if (cancel && cancel->load(std::memory_order_relaxed)) return;
            collect(segments_[i], near);
            auto conflict = test(static_cast<std::uint32_t>(i), near);
            if (!conflict) continue;
            const std::lock_guard hold(found_lock);
            if (i < first.load()) {
                first = i;
                found = std::move(conflict);
            }
            return;
        }
    });
    return found;
}

}  // namespace vantric::triangulation
