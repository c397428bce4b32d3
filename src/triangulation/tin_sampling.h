// The sampling stages of the terrain TIN job: bounds of the finite points, the whole-cloud and index-strata
// paths, the grid shared by the two grid samplers (cell size, exact per-cell sums), the uniform-grid
// selection and the coverage grid that keeps the surface open where the cloud has no data.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "common/error.h"
#include "model/vector_math.h"
#include "triangulation/cell_table.h"

namespace vantric::triangulation {

struct FinitePointBounds {
    double min_x = 0.0, min_y = 0.0, min_z = 0.0;
    double max_x = 0.0, max_y = 0.0, max_z = 0.0;
    std::uint64_t count = 0;
};

// Cancel polls and parallel blocks work in strides of this many points.
inline constexpr std::size_t tin_poll_stride = 262'144;

// The first output of SplitMix64 started from `v`.
std::uint64_t tin_mix(std::uint64_t v);

// Fails with "Terrain TIN reconstruction cancelled" and "The point cloud has fewer than 3 finite points".
Result<FinitePointBounds> finite_point_bounds(std::span<const model::Vec3> positions, const std::atomic<bool>& cancel);

// Every finite position, in array order.
std::vector<model::Vec3> collect_finite_points(std::span<const model::Vec3> positions);

// Exactly `target` positions (finite or not), one from each of `target` index strata.
std::vector<model::Vec3> sample_index_strata(std::span<const model::Vec3> positions, std::uint64_t target);

// The cell of a position: floor of the offset from the origin over the cell size, saturating.
CellKey tin_cell_of(double x, double y, double origin_x, double origin_y, double cell_size);

// A cell size at which about `wanted_cells` cells cover the occupied plan area (probed on a coarse grid).
Result<double> choose_tin_cell_size(std::span<const model::Vec3> positions, const model::Vec3& origin,
                                    std::uint64_t wanted_cells, std::uint64_t finite_count, double plan_area,
                                    const std::atomic<bool>& cancel);

// Exact sums of one cell's points in micro-units, so that the cell means do not depend on summation order.
struct TinCellSums {
    __int128 sum_x = 0;
    __int128 sum_y = 0;
    __int128 sum_z = 0;
    std::uint64_t count = 0;
};
using TinCellMap = CellTable<TinCellSums>;

// round(v * 1e6) half away from zero, saturated to the 128-bit range (NaN gives 0).
__int128 tin_micro_units(double v);

// The mean point of a cell.
model::Vec3 tin_cell_mean(const TinCellSums& sums);

// Fails with "Terrain TIN reconstruction cancelled" and "Terrain TIN cell point count overflow".
Result<TinCellMap> accumulate_tin_cells(std::span<const model::Vec3> positions, const model::Vec3& origin,
                                        double cell_size, const std::atomic<bool>& cancel);

// One mean point per occupied cell; more than `target` cells are thinned to `target` by a hash of the means.
std::vector<model::Vec3> select_uniform_grid_points(const TinCellMap& cells, std::uint64_t target);

// mix(bits(x) XOR (bits(y) rotated left by 32)).
std::uint64_t tin_xy_hash(double x, double y);

struct TinCoverageGrid {
    TinCellSet occupied;
    double origin_x = 0.0;
    double origin_y = 0.0;
    double cell_size = 1.0;
    std::int64_t radius = 1;
    // The corners of the occupied cells' key range (kept by `build_tin_coverage_grid`).
    std::int64_t occupied_min_column = 0, occupied_min_row = 0, occupied_max_column = 0, occupied_max_row = 0;

    // True when an occupied cell lies within `radius` cells (in both directions) of the position's cell.
    bool covers(double x, double y) const;
};

TinCoverageGrid build_tin_coverage_grid(const TinCellMap& cells, const model::Vec3& origin, double cell_size,
                                        double fill_holes_distance);

}  // namespace vantric::triangulation
