#include "triangulation/vertex_welding.h"

#include <cmath>
#include <unordered_map>

#include "common/numeric.h"

namespace vantric::app::commands::triangulation {

namespace {

struct CellKey {
    std::int64_t x = 0;
    std::int64_t y = 0;
    friend bool operator==(const CellKey&, const CellKey&) = default;
};

struct CellKeyHash {
    std::size_t operator()(const CellKey& k) const {
        std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint64_t>(k.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};

}  // namespace

std::uint64_t weld_vertices(std::vector<TriangulationPolyline>& polylines, double tolerance) {
    std::size_t total = 0;
    for (const auto& p : polylines) total += p.points.size();
    if (total == 0) return 0;

    std::unordered_map<CellKey, std::vector<model::Vec3>, CellKeyHash> cells;
    cells.reserve(total);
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
                    if (__builtin_add_overflow(key.x, dx, &cx) || __builtin_add_overflow(key.y, dy, &cy)) continue;
                    const auto it = cells.find({cx, cy});
                    if (it == cells.end()) continue;
                    for (const model::Vec3& r : it->second) {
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
            } else {
                cells[key].push_back(v);
            }
        }
    }
    return moved;
}

}  // namespace vantric::app::commands::triangulation
