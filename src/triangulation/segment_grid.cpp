#include "triangulation/segment_grid.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>

#include "common/numeric.h"
#include "model/segment_intersection.h"
#include "triangulation/cell_table.h"

namespace vantric::triangulation {

namespace {

// Wider than the intersection tolerance, so that rounding never hides a pair that meets.
double margin_for(double a, double b) {
    return 2.0 * model::segment_tolerance + 1e-12 * std::fmax(std::abs(a), std::abs(b));
}

constexpr std::int64_t max_cells_per_segment = 4096;

}  // namespace

// Built on many threads: it is made beside the triangulator's insertion of the points, and one thread's
// listing and sort of a million segments' cells took longer than that insertion.
SegmentGrid::SegmentGrid(std::span<const BreaklineSegment> segments) : segments_(segments) {
    struct Extent {
        double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
        double extent_sum = 0.0;
        std::size_t finite = 0;
    };
    // Deterministic, so that the same segments always get the same cells.
    const Extent e = tbb::parallel_deterministic_reduce(
        tbb::blocked_range<std::size_t>(0, segments.size(), 16384), Extent{},
        [&](const auto& range, Extent x) {
            for (std::size_t i = range.begin(); i < range.end(); ++i) {
                const auto& s = segments[i];
                if (!std::isfinite(s.min_x + s.min_y + s.max_x + s.max_y)) continue;
                x.min_x = std::min(x.min_x, s.min_x);
                x.min_y = std::min(x.min_y, s.min_y);
                x.max_x = std::max(x.max_x, s.max_x);
                x.max_y = std::max(x.max_y, s.max_y);
                x.extent_sum += std::max(s.max_x - s.min_x, s.max_y - s.min_y);
                ++x.finite;
            }
            return x;
        },
        [](const Extent& a, const Extent& b) {
            return Extent{std::min(a.min_x, b.min_x), std::min(a.min_y, b.min_y), std::max(a.max_x, b.max_x),
                          std::max(a.max_y, b.max_y), a.extent_sum + b.extent_sum, a.finite + b.finite};
        });
    if (e.finite > 0) {
        const double span = std::max(e.max_x - e.min_x, e.max_y - e.min_y);
        // Cells about as large as a typical segment; only occupied cells are stored.
        cell_ = std::max({e.extent_sum / static_cast<double>(e.finite), span * 1e-9, 4.0 * model::segment_tolerance});
        origin_x_ = e.min_x;
        origin_y_ = e.min_y;
    }
    // Each segment's cells (none for an oversized one), then every (cell, segment) pair in cell order.
    constexpr std::size_t oversized = ~std::size_t{0};
    std::vector<std::size_t> offsets(segments.size() + 1);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, segments.size(), 16384), [&](const auto& range) {
        for (std::size_t i = range.begin(); i < range.end(); ++i) {
            std::int64_t x0, y0, x1, y1;
            offsets[i] = cell_range(segments[i], x0, y0, x1, y1)
                             ? static_cast<std::size_t>((x1 - x0 + 1) * (y1 - y0 + 1))
                             : oversized;
        }
    });
    std::size_t total = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::size_t n = offsets[i];
        offsets[i] = total;
        if (n == oversized) oversized_.push_back(static_cast<std::uint32_t>(i));
        else total += n;
    }
    offsets[segments.size()] = total;
    struct Entry {
        CellKey cell;
        std::uint32_t segment;
    };
    std::vector<Entry> entries(total);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, segments.size(), 16384), [&](const auto& range) {
        for (std::size_t i = range.begin(); i < range.end(); ++i) {
            std::int64_t x0, y0, x1, y1;
            if (!cell_range(segments[i], x0, y0, x1, y1)) continue;
            std::size_t k = offsets[i];
            for (std::int64_t y = y0; y <= y1; ++y)
                for (std::int64_t x = x0; x <= x1; ++x) entries[k++] = {{x, y}, static_cast<std::uint32_t>(i)};
        }
    });
    tbb::parallel_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.cell.column != b.cell.column) return a.cell.column < b.cell.column;
        if (a.cell.row != b.cell.row) return a.cell.row < b.cell.row;
        return a.segment < b.segment;
    });
    // Each cell's first item and row, and each column's first cell, in one pass over the sorted entries.
    items_.resize(total);
    std::vector<std::uint8_t> starts(total);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, total, 16384), [&](const auto& range) {
        for (std::size_t k = range.begin(); k < range.end(); ++k) {
            items_[k] = entries[k].segment;
            starts[k] = k == 0 || !(entries[k].cell == entries[k - 1].cell);
        }
    });
    for (std::size_t k = 0; k < total; ++k) {
        if (!starts[k]) continue;
        const CellKey& key = entries[k].cell;
        if (cell_rows_.empty() || key.column != columns_.back()) {
            columns_.push_back(key.column);
            column_cells_.push_back(static_cast<std::uint32_t>(cell_rows_.size()));
        }
        cell_rows_.push_back(key.row);
        cell_items_.push_back(static_cast<std::uint32_t>(k));
    }
    column_cells_.push_back(static_cast<std::uint32_t>(cell_rows_.size()));
    cell_items_.push_back(static_cast<std::uint32_t>(total));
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
    for (auto column = std::lower_bound(columns_.begin(), columns_.end(), x0); column != columns_.end() && *column <= x1;
         ++column) {
        const auto c = static_cast<std::size_t>(column - columns_.begin());
        const auto rows_end = cell_rows_.begin() + column_cells_[c + 1];
        for (auto row = std::lower_bound(cell_rows_.begin() + column_cells_[c], rows_end, y0); row != rows_end && *row <= y1;
             ++row) {
            const auto cell = static_cast<std::size_t>(row - cell_rows_.begin());
            for (std::uint32_t k = cell_items_[cell]; k < cell_items_[cell + 1]; ++k)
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
