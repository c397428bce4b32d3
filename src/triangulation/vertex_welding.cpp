#include "triangulation/vertex_welding.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>

#include "common/error.h"
#include "common/numeric.h"
#include "triangulation/cell_table.h"

namespace vantric::triangulation {

namespace {

CellKey weld_cell(const model::Vec3& v, double tolerance) {
    return {saturating_cast<std::int64_t>(std::floor(v.x / tolerance)), saturating_cast<std::int64_t>(std::floor(v.y / tolerance))};
}

bool close_enough(const model::Vec3& r, const model::Vec3& v, double tol2) {
    const double ex = r.x - v.x, ey = r.y - v.y;
    return ex * ex + ey * ey <= tol2 && std::abs(r.z - v.z) <= weld_elevation_tolerance;
}

bool same_bits(const model::Vec3& a, const model::Vec3& b) {
    return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
           std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y) &&
           std::bit_cast<std::uint64_t>(a.z) == std::bit_cast<std::uint64_t>(b.z);
}

// Whether two vertices in neighbouring cells are close enough to weld without being the same point to the
// bit. Without such a pair every vertex either becomes a representative or takes the very value it has,
// so the weld changes nothing.
//
// The vertices are sorted by cell, column first; each is then compared with the vertices after it in its
// own column up to the next row, and with the three cells beside it in the next column. That looks at
// every pair of neighbouring cells from one side only, and the start of the next column's cells only moves
// forward along the sorted vertices, so a run of them needs one search and then walks both ranges in order.
template <typename Key, typename Before, typename SameColumnTo, typename NextColumn>
bool any_close_pair(std::size_t total, const std::vector<TriangulationPolyline>& polylines, double tolerance,
                    auto&& key_of, Before before, SameColumnTo same_column_to, NextColumn next_column) {
    struct Entry {
        Key cell;
        const model::Vec3* point;
    };
    // Filled in full below, so left unfilled here.
    const auto entries = std::make_unique_for_overwrite<Entry[]>(total);
    std::vector<std::size_t> starts(polylines.size() + 1, 0);
    for (std::size_t p = 0; p < polylines.size(); ++p) starts[p + 1] = starts[p] + polylines[p].points.size();
    tbb::parallel_for(std::size_t{0}, polylines.size(), [&](std::size_t p) {
        const auto& points = polylines[p].points;
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, points.size(), 16384), [&](const auto& range) {
            for (std::size_t i = range.begin(); i < range.end(); ++i)
                entries[starts[p] + i] = {key_of(points[i], tolerance), &points[i]};
        });
    });
    Entry* const first = entries.get();
    Entry* const last = first + total;
    tbb::parallel_sort(first, last, [&](const Entry& a, const Entry& b) { return before(a.cell, b.cell); });
    const double tol2 = tolerance * tolerance;
    std::atomic<bool> found{false};
    auto pair = [&](const Entry& a, const Entry& b) { return close_enough(*a.point, *b.point, tol2) && !same_bits(*a.point, *b.point); };
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, total, 4096), [&](const auto& range) {
        const Entry* next = nullptr;  // the first vertex not before the next column's lowest neighbour cell
        for (std::size_t i = range.begin(); i < range.end() && !found.load(std::memory_order_relaxed); ++i) {
            const Entry& e = first[i];
            const Key to = same_column_to(e.cell);
            for (const Entry* j = first + i + 1; j != last && !before(to, j->cell); ++j)
                if (pair(e, *j)) return void(found = true);
            Key from{}, column_to{};
            if (!next_column(e.cell, from, column_to)) continue;
            if (!next) next = std::lower_bound(first + i + 1, last, from, [&](const Entry& x, const Key& k) { return before(x.cell, k); });
            while (next != last && before(next->cell, from)) ++next;
            for (const Entry* j = next; j != last && !before(column_to, j->cell); ++j)
                if (pair(e, *j)) return void(found = true);
        }
    });
    return found;
}

bool any_pair_to_weld(const std::vector<TriangulationPolyline>& polylines, std::size_t total, double tolerance) {
    // Where every cell lies within 2^32 - 3 columns and rows of the lowest, a cell is one 64-bit number,
    // its column above its row, which sorts and compares faster than the pair.
    struct Extent {
        double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
        bool finite = true;
    };
    const Extent extent = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, polylines.size()), Extent{},
        [&](const auto& range, Extent e) {
            for (std::size_t p = range.begin(); p < range.end(); ++p)
                for (const model::Vec3& v : polylines[p].points) {
                    e.finite = e.finite && std::isfinite(v.x) && std::isfinite(v.y);
                    e.x0 = std::min(e.x0, v.x), e.x1 = std::max(e.x1, v.x);
                    e.y0 = std::min(e.y0, v.y), e.y1 = std::max(e.y1, v.y);
                }
            return e;
        },
        [](Extent a, const Extent& b) {
            return Extent{std::min(a.x0, b.x0), std::max(a.x1, b.x1), std::min(a.y0, b.y0), std::max(a.y1, b.y1), a.finite && b.finite};
        });
    if (extent.finite) {
        const CellKey low = weld_cell({extent.x0, extent.y0, 0}, tolerance);
        const CellKey high = weld_cell({extent.x1, extent.y1, 0}, tolerance);
        // high is not below low, so the unsigned differences are exact.
        constexpr std::uint64_t span = 0xFFFF'FFFDu;
        if (static_cast<std::uint64_t>(high.column) - static_cast<std::uint64_t>(low.column) <= span &&
            static_cast<std::uint64_t>(high.row) - static_cast<std::uint64_t>(low.row) <= span) {
            auto key_of = [low](const model::Vec3& v, double tol) {
                const CellKey c = weld_cell(v, tol);
                return (static_cast<std::uint64_t>(c.column) - static_cast<std::uint64_t>(low.column)) << 32 |
                       (static_cast<std::uint64_t>(c.row) - static_cast<std::uint64_t>(low.row));
            };
            constexpr std::uint64_t column = std::uint64_t{1} << 32;
            // Rows stay below 2^32 - 2, so a row one up never carries into the column, and one down from
            // row 0 of the next column lands past every row of this one.
            return any_close_pair<std::uint64_t>(
                total, polylines, tolerance, key_of, std::less<std::uint64_t>{}, [](std::uint64_t k) { return k + 1; },
                [](std::uint64_t k, std::uint64_t& from, std::uint64_t& to) {
                    from = k + column - 1, to = k + column + 1;
                    return true;
                });
        }
    }
    // Any cells at all, saturated at the ends of the range: next to a saturated key there is no neighbour
    // cell on the far side.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min(), highest = std::numeric_limits<std::int64_t>::max();
    auto before = [](const CellKey& a, const CellKey& b) { return a.column != b.column ? a.column < b.column : a.row < b.row; };
    return any_close_pair<CellKey>(
        total, polylines, tolerance, weld_cell, before,
        [](const CellKey& k) { return CellKey{k.column, k.row == highest ? highest : k.row + 1}; },
        [](const CellKey& k, CellKey& from, CellKey& to) {
            if (k.column == highest) return false;
            from = {k.column + 1, k.row == lowest ? lowest : k.row - 1};
            to = {k.column + 1, k.row == highest ? highest : k.row + 1};
            return true;
        });
}

}  // namespace

std::uint64_t weld_vertices(std::vector<TriangulationPolyline>& polylines, double tolerance) {
    std::size_t total = 0;
    for (const auto& p : polylines) total += p.points.size();
    if (total == 0) return 0;
    if (total >= 0xFFFF'FFFFu) invariant_failure("Index too big - at most 2^32 elements supported");
    if (!any_pair_to_weld(polylines, total, tolerance)) return 0;

    // Each cell's representatives as a list threaded through one array, in the order they were placed.
    struct Representative {
        model::Vec3 position;
        std::uint32_t next;
    };
    struct CellList {
        std::uint32_t first = 0;  // 1 + index into `representatives`; 0 for none
        std::uint32_t last = 0;
    };
    CellTable<CellList> cells;
    cells.reserve(std::min<std::size_t>(total, std::size_t{1} << 26));
    std::vector<Representative> representatives;
    const double tol2 = tolerance * tolerance;
    std::uint64_t moved = 0;
    for (auto& polyline : polylines) {
        for (model::Vec3& v : polyline.points) {
            const CellKey key = weld_cell(v, tolerance);
            const model::Vec3* match = nullptr;
            for (int dx = -1; dx <= 1 && !match; ++dx) {
                for (int dy = -1; dy <= 1 && !match; ++dy) {
                    // Next to a saturated key there is no neighbour cell on the far side.
                    std::int64_t cx = 0, cy = 0;
                    if (__builtin_add_overflow(key.column, dx, &cx) || __builtin_add_overflow(key.row, dy, &cy)) continue;
                    const CellList* list = cells.find({cx, cy});
                    for (std::uint32_t i = list ? list->first : 0; i != 0; i = representatives[i - 1].next) {
                        const model::Vec3& r = representatives[i - 1].position;
                        if (close_enough(r, v, tol2)) {
                            match = &r;
                            break;
                        }
                    }
                }
            }
            if (match) {
                if (!(match->x == v.x && match->y == v.y && match->z == v.z)) ++moved;
                v = *match;
                continue;
            }
            representatives.push_back({v, 0});
            const auto index = static_cast<std::uint32_t>(representatives.size());
            CellList& list = cells[key];
            if (list.last != 0) representatives[list.last - 1].next = index;
            else list.first = index;
            list.last = index;
        }
    }
    return moved;
}

}  // namespace vantric::triangulation
