#include "triangulation/vertex_welding.h"

#include <cmath>
#include <algorithm>

#include "common/error.h"
#include "common/numeric.h"
#include "triangulation/cell_table.h"

namespace vantric::triangulation {

std::uint64_t weld_vertices(std::vector<TriangulationPolyline>& polylines, double tolerance) {
    std::size_t total = 0;
    for (const auto& p : polylines) total += p.points.size();
    if (total == 0) return 0;
    if (total >= 0xFFFF'FFFFu) invariant_failure("Index too big - at most 2^32 elements supported");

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
            const CellKey key{saturating_cast<std::int64_t>(std::floor(v.x / tolerance)),
                              saturating_cast<std::int64_t>(std::floor(v.y / tolerance))};
            const model::Vec3* match = nullptr;
            for (int dx = -1; dx <= 1 && !match; ++dx) {
                for (int dy = -1; dy <= 1 && !match; ++dy) {
                    // Next to a saturated key there is no neighbour cell on the far side.
                    std::int64_t cx = 0, cy = 0;
                    if (__builtin_add_overflow(key.column, dx, &cx) || __builtin_add_overflow(key.row, dy, &cy)) continue;
                    const CellList* list = cells.find({cx, cy});
                    for (std::uint32_t i = list ? list->first : 0; i != 0; i = representatives[i - 1].next) {
                        const model::Vec3& r = representatives[i - 1].position;
                        const double ex = r.x - v.x, ey = r.y - v.y;
                        if (ex * ex + ey * ey <= tol2 && std::abs(r.z - v.z) <= weld_elevation_tolerance) {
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
