#include "triangulation/vertex_welding.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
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
// so the weld changes nothing. Checked on many threads over the vertices sorted by cell.
bool any_pair_to_weld(const std::vector<TriangulationPolyline>& polylines, std::size_t total, double tolerance) {
    struct Entry {
        CellKey cell;
        const model::Vec3* point;
    };
    std::vector<Entry> entries;
    entries.reserve(total);
    for (const auto& polyline : polylines)
        for (const model::Vec3& v : polyline.points) entries.push_back({weld_cell(v, tolerance), &v});
    auto before = [](const CellKey& a, const CellKey& b) { return a.column != b.column ? a.column < b.column : a.row < b.row; };
    tbb::parallel_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) { return before(a.cell, b.cell); });
    const double tol2 = tolerance * tolerance;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min(), highest = std::numeric_limits<std::int64_t>::max();
    std::atomic<bool> found{false};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, entries.size(), 4096), [&](const auto& range) {
        for (std::size_t i = range.begin(); i < range.end() && !found.load(std::memory_order_relaxed); ++i) {
            const CellKey c = entries[i].cell;
            const model::Vec3& v = *entries[i].point;
            for (int dx = -1; dx <= 1; ++dx) {
                std::int64_t column = 0;
                if (__builtin_add_overflow(c.column, dx, &column)) continue;
                const CellKey from{column, c.row == lowest ? lowest : c.row - 1};
                const CellKey to{column, c.row == highest ? highest : c.row + 1};
                auto j = std::lower_bound(entries.begin(), entries.end(), from,
                                          [&](const Entry& e, const CellKey& k) { return before(e.cell, k); });
                for (; j != entries.end() && !before(to, j->cell); ++j) {
                    if (j->point == &v || !close_enough(*j->point, v, tol2) || same_bits(*j->point, v)) continue;
                    found = true;
                    return;
                }
            }
        }
    });
    return found;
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
