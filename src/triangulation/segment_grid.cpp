#include "triangulation/segment_grid.h"

#include <algorithm>
#include <cmath>

#include "common/numeric.h"
#include "model/segment_intersection.h"

namespace vantric::app::commands::triangulation {

namespace {

// Wider than the intersection tolerance, so that rounding never hides a pair that meets.
double margin_for(double a, double b) {
    return 2.0 * model::segment_tolerance + 1e-12 * std::fmax(std::abs(a), std::abs(b));
}

constexpr std::int64_t max_cells_per_segment = 4096;

}  // namespace

SegmentGrid::SegmentGrid(std::span<const BreaklineSegment> segments) : segments_(segments) {
    stamp_.assign(segments.size(), 0);
    if (segments.empty()) return;
    double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
    double extent_sum = 0.0;
    std::size_t finite = 0;
    for (const auto& s : segments) {
        if (!std::isfinite(s.min_x) || !std::isfinite(s.min_y) || !std::isfinite(s.max_x) || !std::isfinite(s.max_y))
            continue;
        min_x = std::min(min_x, s.min_x);
        min_y = std::min(min_y, s.min_y);
        max_x = std::max(max_x, s.max_x);
        max_y = std::max(max_y, s.max_y);
        extent_sum += std::max(s.max_x - s.min_x, s.max_y - s.min_y);
        ++finite;
    }
    if (finite == 0) {
        for (std::uint32_t i = 0; i < segments.size(); ++i) oversized_.push_back(i);
        cell_start_.assign(2, 0);
        return;
    }
    const double span = std::max(max_x - min_x, max_y - min_y);
    // Cells about as large as a typical segment, but not so many that the grid outgrows the segment count.
    double cell = std::max(extent_sum / static_cast<double>(finite), span / std::sqrt(static_cast<double>(finite)));
    cell = std::max({cell, span * 1e-9, 1e-6});
    origin_x_ = min_x;
    origin_y_ = min_y;
    cell_ = cell;
    columns_ = std::clamp<std::int64_t>(saturating_cast<std::int64_t>((max_x - min_x) / cell) + 1, 1, 1 << 20);
    rows_ = std::clamp<std::int64_t>(saturating_cast<std::int64_t>((max_y - min_y) / cell) + 1, 1, 1 << 20);
    while (columns_ * rows_ > static_cast<std::int64_t>(4 * finite + 16)) {
        cell_ *= 2.0;
        columns_ = (columns_ + 1) / 2;
        rows_ = (rows_ + 1) / 2;
    }

    std::vector<std::uint32_t> counts(static_cast<std::size_t>(columns_ * rows_) + 1, 0);
    std::vector<bool> big(segments.size(), false);
    for (std::uint32_t i = 0; i < segments.size(); ++i) {
        std::int64_t x0, y0, x1, y1;
        cell_range(segments[i], x0, y0, x1, y1);
        if (x1 < x0 || (x1 - x0 + 1) * (y1 - y0 + 1) > max_cells_per_segment) {
            big[i] = true;
            oversized_.push_back(i);
            continue;
        }
        for (std::int64_t y = y0; y <= y1; ++y)
            for (std::int64_t x = x0; x <= x1; ++x) ++counts[static_cast<std::size_t>(y * columns_ + x)];
    }
    cell_start_.assign(counts.size(), 0);
    std::uint32_t running = 0;
    for (std::size_t c = 0; c + 1 < counts.size(); ++c) {
        cell_start_[c] = running;
        running += counts[c];
    }
    cell_start_.back() = running;
    cell_items_.resize(running);
    std::vector<std::uint32_t> fill(cell_start_.begin(), cell_start_.end() - 1);
    for (std::uint32_t i = 0; i < segments.size(); ++i) {
        if (big[i]) continue;
        std::int64_t x0, y0, x1, y1;
        cell_range(segments[i], x0, y0, x1, y1);
        for (std::int64_t y = y0; y <= y1; ++y)
            for (std::int64_t x = x0; x <= x1; ++x) cell_items_[fill[static_cast<std::size_t>(y * columns_ + x)]++] = i;
    }
}

void SegmentGrid::cell_range(const BreaklineSegment& s, std::int64_t& x0, std::int64_t& y0, std::int64_t& x1,
                             std::int64_t& y1) const {
    if (!std::isfinite(s.min_x) || !std::isfinite(s.min_y) || !std::isfinite(s.max_x) || !std::isfinite(s.max_y)) {
        x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // no cell: handled as oversized
        return;
    }
    const double mx = margin_for(s.min_x, s.max_x), my = margin_for(s.min_y, s.max_y);
    x0 = std::clamp<std::int64_t>(saturating_cast<std::int64_t>(std::floor((s.min_x - mx - origin_x_) / cell_)), 0, columns_ - 1);
    x1 = std::clamp<std::int64_t>(saturating_cast<std::int64_t>(std::floor((s.max_x + mx - origin_x_) / cell_)), 0, columns_ - 1);
    y0 = std::clamp<std::int64_t>(saturating_cast<std::int64_t>(std::floor((s.min_y - my - origin_y_) / cell_)), 0, rows_ - 1);
    y1 = std::clamp<std::int64_t>(saturating_cast<std::int64_t>(std::floor((s.max_y + my - origin_y_) / cell_)), 0, rows_ - 1);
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

void SegmentGrid::candidates(std::size_t i, std::vector<std::uint32_t>& out) {
    out.clear();
    if (++query_ == 0) {
        std::fill(stamp_.begin(), stamp_.end(), 0);
        query_ = 1;
    }
    const BreaklineSegment& s = segments_[i];
    auto take = [&](std::uint32_t j) {
        if (stamp_[j] == query_) return;
        stamp_[j] = query_;
        if (boxes_near(s, segments_[j])) out.push_back(j);
    };
    std::int64_t x0, y0, x1, y1;
    cell_range(s, x0, y0, x1, y1);
    if (x1 < x0 || (x1 - x0 + 1) * (y1 - y0 + 1) > max_cells_per_segment) {
        for (std::uint32_t j = 0; j < segments_.size(); ++j) take(j);
    } else {
        for (std::int64_t y = y0; y <= y1; ++y) {
            for (std::int64_t x = x0; x <= x1; ++x) {
                const std::size_t c = static_cast<std::size_t>(y * columns_ + x);
                for (std::uint32_t k = cell_start_[c]; k < cell_start_[c + 1]; ++k) take(cell_items_[k]);
            }
        }
        for (std::uint32_t j : oversized_) take(j);
    }
    std::sort(out.begin(), out.end());
}

}  // namespace vantric::app::commands::triangulation
