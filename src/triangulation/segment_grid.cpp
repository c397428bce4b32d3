#include "triangulation/segment_grid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include "common/numeric.h"
#include "model/segment_intersection.h"

namespace vantric::triangulation {

namespace {

// Wider than the intersection tolerance, so that rounding never hides a pair that meets. Only finite
// coordinates come here.
double margin_for(double a, double b) {
    return 2.0 * model::segment_tolerance + 1e-12 * std::max(std::abs(a), std::abs(b));
}

constexpr std::int64_t max_cells_per_segment = 4096;

struct CellBounds {
    static constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    static constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    std::int64_t min_column = highest, min_row = highest, max_column = lowest, max_row = lowest;
    void add(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
        min_column = std::min(min_column, x0), max_column = std::max(max_column, x1);
        min_row = std::min(min_row, y0), max_row = std::max(max_row, y1);
    }
    void merge(const CellBounds& b) { add(b.min_column, b.min_row, b.max_column, b.max_row); }
};

// A (cell, segment) pair, the cell as one number: its column and row relative to the smallest ones, column
// above row, so that the numbers sort as the cells do by column and then row.
struct GridEntry {
    std::uint64_t cell;
    std::uint32_t segment;
};

// Sorts the entries by cell, keeping the order of equal cells: a stable radix sort in digits of at most 11
// bits of the cell's `bits` bits, each digit counted and scattered in blocks on many threads. A comparison
// sort of the millions of entries of a large surface's edges was the largest part of building the grid.
// The entries and the buffer the passes move them through are left uninitialised: the threads that first
// write them then take their pages in parallel, where zeroing them first on one thread took longer than the
// sort's passes.
void sort_by_cell(std::unique_ptr<GridEntry[]>& entries, std::size_t n, int bits) {
    if (bits == 0) return;
    const int passes = (bits + 10) / 11;
    const int digit_bits = (bits + passes - 1) / passes;
    const std::size_t buckets = std::size_t{1} << digit_bits;
    const std::size_t blocks = std::clamp<std::size_t>(n / 65536, 1, 64);
    const auto block_begin = [&](std::size_t b) { return n * b / blocks; };
    std::unique_ptr<GridEntry[]> spare(new GridEntry[n]);
    std::vector<std::uint32_t> counts(blocks * buckets);
    for (int pass = 0; pass < passes; ++pass) {
        const int shift = pass * digit_bits;
        const auto digit = [&](const GridEntry& e) {
            return static_cast<std::size_t>(e.cell >> shift) & (buckets - 1);
        };
        tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
            std::uint32_t* count = counts.data() + b * buckets;
            std::fill(count, count + buckets, 0u);
            for (std::size_t k = block_begin(b); k < block_begin(b + 1); ++k) ++count[digit(entries[k])];
        });
        // Where each block's entries of each digit go: digits in order, and within a digit the blocks in order.
        std::uint32_t sum = 0;
        for (std::size_t d = 0; d < buckets; ++d)
            for (std::size_t b = 0; b < blocks; ++b) sum += std::exchange(counts[b * buckets + d], sum);
        tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
            std::uint32_t* next = counts.data() + b * buckets;
            for (std::size_t k = block_begin(b); k < block_begin(b + 1); ++k)
                spare[next[digit(entries[k])]++] = entries[k];
        });
        entries.swap(spare);
    }
}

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
    // Each segment's cells (none for an oversized one), with the smallest and largest column and row.
    constexpr std::size_t oversized = ~std::size_t{0};
    std::vector<std::size_t> offsets(segments.size() + 1);
    const CellBounds bounds = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, segments.size(), 16384), CellBounds{},
        [&](const auto& range, CellBounds b) {
            for (std::size_t i = range.begin(); i < range.end(); ++i) {
                std::int64_t x0, y0, x1, y1;
                if (!cell_range(segments[i], x0, y0, x1, y1)) {
                    offsets[i] = oversized;
                    continue;
                }
                offsets[i] = static_cast<std::size_t>((x1 - x0 + 1) * (y1 - y0 + 1));
                b.add(x0, y0, x1, y1);
            }
            return b;
        },
        [](CellBounds a, const CellBounds& b) {
            a.merge(b);
            return a;
        });
    // The bits of a cell's number. Cells are about a segment's size and at least a billionth of the extent,
    // and a segment that is not oversized spans at most max_cells_per_segment of them, so a column or a row
    // takes at most 30 bits.
    const auto width = [](std::int64_t low, std::int64_t high) {
        return static_cast<int>(std::bit_width(static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low)));
    };
    const bool no_cells = bounds.max_column < bounds.min_column;
    const int row_bits = no_cells ? 0 : width(bounds.min_row, bounds.max_row);
    const int bits = no_cells ? 0 : row_bits + width(bounds.min_column, bounds.max_column);
    const auto number = [&](std::int64_t column, std::int64_t row) {
        const std::uint64_t c = static_cast<std::uint64_t>(column) - static_cast<std::uint64_t>(bounds.min_column);
        const std::uint64_t r = static_cast<std::uint64_t>(row) - static_cast<std::uint64_t>(bounds.min_row);
        return c << row_bits | r;
    };
    std::size_t total = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::size_t n = offsets[i];
        offsets[i] = total;
        if (n == oversized) oversized_.push_back(static_cast<std::uint32_t>(i));
        else total += n;
    }
    offsets[segments.size()] = total;
    // Should a cell's number ever need more than 63 bits, or the pairs be more than the sort's 32-bit counts
    // and the cells' 32-bit item indices hold, every segment is checked as an oversized one, which answers
    // the same, only slower.
    if (bits > 63 || total > std::numeric_limits<std::uint32_t>::max()) {
        oversized_.clear();
        for (std::size_t i = 0; i < segments.size(); ++i) oversized_.push_back(static_cast<std::uint32_t>(i));
        column_cells_.push_back(0);
        cell_items_.push_back(0);
        return;
    }
    // Every (cell, segment) pair, in segment order, then sorted into cell order; the sort is stable, so each
    // cell's segments stay ascending.
    std::unique_ptr<GridEntry[]> entries(new GridEntry[total]);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, segments.size(), 16384), [&](const auto& range) {
        for (std::size_t i = range.begin(); i < range.end(); ++i) {
            std::int64_t x0, y0, x1, y1;
            if (!cell_range(segments[i], x0, y0, x1, y1)) continue;
            std::size_t k = offsets[i];
            for (std::int64_t y = y0; y <= y1; ++y)
                for (std::int64_t x = x0; x <= x1; ++x) entries[k++] = {number(x, y), static_cast<std::uint32_t>(i)};
        }
    });
    sort_by_cell(entries, total, bits);
    // Each cell's first item and row, and each column's first cell, in one pass over the sorted entries.
    items_.resize(total);
    std::vector<std::uint8_t> starts(total);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, total, 16384), [&](const auto& range) {
        for (std::size_t k = range.begin(); k < range.end(); ++k) {
            items_[k] = entries[k].segment;
            starts[k] = k == 0 || entries[k].cell != entries[k - 1].cell;
        }
    });
    const std::uint64_t row_mask = (std::uint64_t{1} << row_bits) - 1;
    for (std::size_t k = 0; k < total; ++k) {
        if (!starts[k]) continue;
        const std::uint64_t cell = entries[k].cell;
        const auto column =
            static_cast<std::int64_t>(static_cast<std::uint64_t>(bounds.min_column) + (cell >> row_bits));
        const auto row = static_cast<std::int64_t>(static_cast<std::uint64_t>(bounds.min_row) + (cell & row_mask));
        if (cell_rows_.empty() || column != columns_.back()) {
            columns_.push_back(column);
            column_cells_.push_back(static_cast<std::uint32_t>(cell_rows_.size()));
        }
        cell_rows_.push_back(row);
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
    // Non-finite boxes compare false everywhere; keep such pairs so the exact test decides.
    if (!(std::isfinite(a.min_x + a.max_x + a.min_y + a.max_y) && std::isfinite(b.min_x + b.max_x + b.min_y + b.max_y)))
        return true;
    // Finite from here, so the plain maximum serves: std::fmax, which must handle NaN, is a library call
    // that each of a query's candidates paid six times.
    const double mx = margin_for(std::max(std::abs(a.min_x), std::abs(a.max_x)),
                                 std::max(std::abs(b.min_x), std::abs(b.max_x)));
    const double my = margin_for(std::max(std::abs(a.min_y), std::abs(a.max_y)),
                                 std::max(std::abs(b.min_y), std::abs(b.max_y)));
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
