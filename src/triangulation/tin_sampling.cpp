/*
 * Supplies the sampling steps that bring a point cloud down to a vertex budget: finite bounds, a
 * cell size, sums per occupied cell, a uniform choice among the cell means, and a coverage grid
 * that remembers where data was. `tin_cell_of` is the one mapping from position to cell, so the
 * origin and cell size used for accumulating must also be the ones given to the coverage grid.
 * Integer sums, fixed hashes and precomputed output places keep results from depending on thread
 * timing. The long scans over the cloud poll the cancel flag and report it as a failure, while the
 * copying and picking steps take no flag.
 */
#include "triangulation/tin_sampling.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>
#include <tbb/task_arena.h>

#include "common/float_order.h"
#include "common/numeric.h"
#include "model/dataset_support.h"

namespace vantric::triangulation {

using model::Vec3;

namespace {

bool finite_point(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

constexpr const char* sampling_cancelled = "Terrain TIN reconstruction cancelled";

// Per-cell work over the whole array, split among the workers by column stripes so that their partial tables
// hold disjoint cells: spatially random input then never makes every worker's table as large as the whole.
// Each worker reads every position (polling the cancel flag at every multiple of the poll stride) and keeps
// the cells of its stripe; `visit(table, j, key)` is called for the positions that `key_of(j, key)` accepts.
// The partial tables are then joined pairwise, the smaller into the larger, by `merge(base, other)`.
template <typename Table, typename KeyOf, typename Visit, typename Merge>
Result<Table> striped_cell_pass(std::size_t n, const std::atomic<bool>& cancel, KeyOf&& key_of, Visit&& visit,
                                Merge&& merge) {
    // At least one stripe is needed, since the join below starts from table 0.
    const std::size_t stripes = static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
    std::vector<Table> tables(stripes);
    std::atomic<bool> stopped{false};
    tbb::parallel_for(std::size_t{0}, stripes, [&](std::size_t w) {
        Table& table = tables[w];
        CellKey key;
        for (std::size_t j = 0; j < n; ++j) {
            // The first worker to see the cancel flag sets `stopped`, which sends the others home
            // at their next poll. Relaxed loads are enough because the flag guards no data, and
            // the end of the parallel loop comes before the final check.
            if (j % tin_poll_stride == 0 &&
                (stopped.load(std::memory_order_relaxed) || cancel.load(std::memory_order_relaxed))) {
                stopped.store(true);
                return;
            }
            if (!key_of(j, key)) continue;
            // The unsigned cast makes the remainder usable for negative columns: with 8 stripes,
            // column -1 becomes 2^64 - 1 and goes to stripe 7. A column belongs to exactly one
            // stripe, so no two tables share a cell.
            if (static_cast<std::uint64_t>(key.column) % stripes == w) visit(table, j, key);
        }
    });
    // The tables are incomplete after a stop and must not be joined.
    if (stopped.load()) return fail(sampling_cancelled);
    Table joined = std::move(tables[0]);
    for (std::size_t w = 1; w < stripes; ++w)
        joined = VANTRIC_TRY(model::merge_terrain_tin_partials(cancel, std::move(joined), std::move(tables[w]), merge));
    return joined;
}

}  // namespace

// A fixed scrambling of 64 bits without any state, so the same input gives the same output in
// every run. Each step can be undone, hence different inputs never collide. The unsigned products
// are meant to wrap.
std::uint64_t tin_mix(std::uint64_t v) {
    std::uint64_t z = v + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

Result<FinitePointBounds> finite_point_bounds(std::span<const Vec3> positions, const std::atomic<bool>& cancel) {
    // Rounded up, so that a last, shorter block is counted as well.
    const std::size_t blocks = (positions.size() + tin_poll_stride - 1) / tin_poll_stride;
    std::atomic<bool> failed{false};
    // Infinities the wrong way round are neutral for min and max, so a block without finite points
    // changes nothing.
    FinitePointBounds init{INFINITY, INFINITY, INFINITY, -INFINITY, -INFINITY, -INFINITY, 0};
    const FinitePointBounds bounds = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, blocks, 1), init,
        [&](const tbb::blocked_range<std::size_t>& r, FinitePointBounds b) {
            for (std::size_t block = r.begin(); block != r.end(); ++block) {
                if (failed.load(std::memory_order_relaxed)) return b;
                if (cancel.load(std::memory_order_relaxed)) {
                    failed.store(true);
                    return b;
                }
                const std::size_t end = std::min(positions.size(), (block + 1) * tin_poll_stride);
                for (std::size_t j = block * tin_poll_stride; j < end; ++j) {
                    const Vec3& p = positions[j];
                    if (!finite_point(p)) continue;
                    b.min_x = std::min(b.min_x, p.x), b.min_y = std::min(b.min_y, p.y), b.min_z = std::min(b.min_z, p.z);
                    b.max_x = std::max(b.max_x, p.x), b.max_y = std::max(b.max_y, p.y), b.max_z = std::max(b.max_z, p.z);
                    ++b.count;
                }
            }
            return b;
        },
        [](FinitePointBounds a, const FinitePointBounds& b) {
            a.min_x = std::min(a.min_x, b.min_x), a.min_y = std::min(a.min_y, b.min_y), a.min_z = std::min(a.min_z, b.min_z);
            a.max_x = std::max(a.max_x, b.max_x), a.max_y = std::max(a.max_y, b.max_y), a.max_z = std::max(a.max_z, b.max_z);
            // The sum is capped instead of wrapping, which would make a huge count look small.
            a.count = a.count > std::numeric_limits<std::uint64_t>::max() - b.count ? std::numeric_limits<std::uint64_t>::max()
                                                                                  : a.count + b.count;
            return a;
        });
    // After a cancel the bounds cover just part of the cloud and are thrown away.
    if (failed.load()) return fail(sampling_cancelled);
    if (bounds.count <= 2) return fail("The point cloud has fewer than 3 finite points");
    return bounds;
}

std::vector<Vec3> collect_finite_points(std::span<const Vec3> positions) {
    // Counted per block in parallel, then copied in parallel into each block's place, so the order holds.
    const std::size_t blocks = (positions.size() + tin_poll_stride - 1) / tin_poll_stride;
    // The count of block b is stored at b + 1, so the running sum turns entry b into the number of
    // finite points before that block: counts 3, 0, 5 become 0, 3, 3, 8.
    std::vector<std::size_t> offset(blocks + 1, 0);
    tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
        const std::size_t end = std::min(positions.size(), (b + 1) * tin_poll_stride);
        std::size_t n = 0;
        for (std::size_t j = b * tin_poll_stride; j < end; ++j) n += finite_point(positions[j]);
        offset[b + 1] = n;
    });
    for (std::size_t b = 0; b < blocks; ++b) offset[b + 1] += offset[b];
    std::vector<Vec3> out(offset[blocks]);
    // Block b writes only from offset[b] up to offset[b + 1], so the threads never touch the same
    // element.
    tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
        const std::size_t end = std::min(positions.size(), (b + 1) * tin_poll_stride);
        std::size_t w = offset[b];
        for (std::size_t j = b * tin_poll_stride; j < end; ++j)
            if (finite_point(positions[j])) out[w++] = positions[j];
    });
    return out;
}

// Cuts the index range into `target` nearly equal strata and picks one position from each, by a
// hash of the stratum number. Ten positions and a target of 3 give the strata 0..2, 3..5 and 6..9.
// The positions are not checked for being finite.
std::vector<Vec3> sample_index_strata(std::span<const Vec3> positions, std::uint64_t target) {
    const std::uint64_t n = positions.size();
    std::vector<Vec3> out(target);
    if (n == 0 || target == 0) return {};
    tbb::parallel_for(std::uint64_t{0}, target, [&](std::uint64_t i) {
        // The product i * n can exceed 64 bits and is therefore formed in 128.
        const auto start = static_cast<std::uint64_t>((static_cast<unsigned __int128>(i) * n) / target);
        const auto next = static_cast<std::uint64_t>((static_cast<unsigned __int128>(i + 1) * n) / target);
        const std::uint64_t end = std::min(next, n);
        // A stratum is empty when the target exceeds n; the width of 1 then prevents a remainder
        // by zero, and positions repeat.
        const std::uint64_t width = std::max<std::uint64_t>(end > start ? end - start : 0, 1);
        out[i] = positions[std::min<std::uint64_t>(start + tin_mix(i) % width, n - 1)];
    });
    return out;
}

// Rounding goes down, not towards zero: with a cell of 1, an offset of -0.5 belongs to cell -1.
// Truncation would put it into cell 0 and make that cell twice as wide. Quotients beyond 64 bits
// are held at the limits.
CellKey tin_cell_of(double x, double y, double origin_x, double origin_y, double cell_size) {
    return {saturating_cast<std::int64_t>(std::floor((x - origin_x) / cell_size)),
            saturating_cast<std::int64_t>(std::floor((y - origin_y) / cell_size))};
}

Result<double> choose_tin_cell_size(std::span<const Vec3> positions, const Vec3& origin, std::uint64_t wanted_cells,
                                    std::uint64_t finite_count, double plan_area, const std::atomic<bool>& cancel) {
    const std::uint64_t n = positions.size();
    // Stays 1 below 8 million positions, so up to there each one is read; 10 million give a stride
    // of 2 and 5 million reads.
    const std::uint64_t stride = std::max<std::uint64_t>(n / 4'000'000, 1);
    const double k = static_cast<double>(wanted_cells);
    // The size that would fit if data filled the whole box: an area of 10000 and 100 wanted cells
    // give 10.
    const double base = std::max(std::sqrt(plan_area / k), 1e-9);
    double probe = base;
    if (n >= 8'000'000) {
        // A thinned read could miss occupied cells that are too small. This size puts about 32 *
        // stride points into a cell if they are spread evenly, of which one in `stride` is read,
        // leaving about 32.
        const double q = std::sqrt(plan_area * (32.0 * static_cast<double>(stride)) /
                                   static_cast<double>(std::max<std::uint64_t>(finite_count, 1)));
        probe = std::isnan(q) ? base : std::max(base, q);
    }
    auto cells = striped_cell_pass<TinCellSet>(
        n, cancel,
        [&](std::size_t j, CellKey& key) {
            if (j % stride != 0 || !finite_point(positions[j])) return false;
            key = tin_cell_of(positions[j].x, positions[j].y, origin.x, origin.y, probe);
            return true;
        },
        [](TinCellSet& table, std::size_t, const CellKey& key) { table[key]; },
        [](TinCellSet base, TinCellSet other) -> Result<TinCellSet> {
            base.reserve(base.size() + other.size());
            other.for_each([&](const CellKey& key, NoValue) { base[key]; });
            return base;
        });
    if (!cells) return std::move(cells).error();
    const double l = static_cast<double>(cells->size());
    // Replaces the box area by the occupied area. If 25 probe cells of size 10 are occupied and
    // 100 are wanted, the size becomes sqrt(25 * 100 / 100) = 5, so cells are not wasted on empty
    // parts of the box.
    if (l > 0) return std::max(std::sqrt(l * probe * probe / k), 1e-9);
    return base;
}

// Coordinates become whole millionths, 1.25 being 1250000. Integer sums come out the same in
// whatever order the points are added, which floating-point sums do not.
__int128 tin_micro_units(double v) {
    const double scaled = std::round(v * 1'000'000.0);
    if (std::isnan(scaled)) return 0;
    constexpr __int128 max = static_cast<__int128>((static_cast<unsigned __int128>(1) << 127) - 1);
    // Casting a double outside the 128-bit range is undefined, so both ends are clamped before the
    // cast.
    if (scaled > 1.7014118346046921e38) return max;
    if (scaled < -1.7014118346046923e38) return -max - 1;
    return static_cast<__int128>(scaled);
}

// The count must not be zero, which holds for accumulated cells because an entry is made only
// together with its first point. A sum of 3750000 over 3 points gives 3750000 / 3000000 = 1.25.
Vec3 tin_cell_mean(const TinCellSums& s) {
    const double d = static_cast<double>(s.count) * 1'000'000.0;
    return {static_cast<double>(s.sum_x) / d, static_cast<double>(s.sum_y) / d, static_cast<double>(s.sum_z) / d};
}

namespace {

// 128-bit sums that wrap like the hardware's two's complement instead of overflowing.
__int128 wrapping_add(__int128 a, __int128 b) {
    return static_cast<__int128>(static_cast<unsigned __int128>(a) + static_cast<unsigned __int128>(b));
}

}  // namespace

Result<TinCellMap> accumulate_tin_cells(std::span<const Vec3> positions, const Vec3& origin, double cell_size,
                                        const std::atomic<bool>& cancel) {
    return striped_cell_pass<TinCellMap>(
        positions.size(), cancel,
        [&](std::size_t j, CellKey& key) {
            const Vec3& p = positions[j];
            if (!finite_point(p)) return false;
            key = tin_cell_of(p.x, p.y, origin.x, origin.y, cell_size);
            return true;
        },
        [&](TinCellMap& table, std::size_t j, const CellKey& key) {
            // The sums hold full coordinates, not offsets from the origin, so the mean of a cell
            // is already a position in the cloud's own system.
            const Vec3& p = positions[j];
            TinCellSums& s = table[key];
            s.sum_x = wrapping_add(s.sum_x, tin_micro_units(p.x));
            s.sum_y = wrapping_add(s.sum_y, tin_micro_units(p.y));
            s.sum_z = wrapping_add(s.sum_z, tin_micro_units(p.z));
            s.count += 1;
        },
        [](TinCellMap base, TinCellMap other) -> Result<TinCellMap> {
            base.reserve(base.size() + other.size());
            // The callback cannot leave the outer function, so the overflow is noted here and
            // reported after the loop.
            bool overflow = false;
            other.for_each([&](const CellKey& key, const TinCellSums& add) {
                TinCellSums& s = base[key];
                // Tested before the addition, because the unsigned count would wrap without a
                // trace.
                if (s.count > std::numeric_limits<std::uint64_t>::max() - add.count) overflow = true;
                s.sum_x = wrapping_add(s.sum_x, add.sum_x);
                s.sum_y = wrapping_add(s.sum_y, add.sum_y);
                s.sum_z = wrapping_add(s.sum_z, add.sum_z);
                s.count += add.count;
            });
            if (overflow) return fail("Terrain TIN cell point count overflow");
            return base;
        });
}

std::uint64_t tin_xy_hash(double x, double y) {
    // Without the rotation, equal x and y would cancel in the exclusive or, and all points on the
    // diagonal would share one hash.
    return tin_mix(std::bit_cast<std::uint64_t>(x) ^ std::rotl(std::bit_cast<std::uint64_t>(y), 32));
}

// Keeps the `target` means with the smallest hashes. Since the hash follows from the position
// alone, the choice is scattered over the area yet repeatable, whatever order the table lists its
// cells in. When the cells fit the target, all means are returned unsorted.
std::vector<Vec3> select_uniform_grid_points(const TinCellMap& cells, std::uint64_t target) {
    std::vector<Vec3> means;
    means.reserve(cells.size());
    cells.for_each([&](const CellKey&, const TinCellSums& s) { means.push_back(tin_cell_mean(s)); });
    if (means.size() <= target) return means;
    struct Ranked {
        std::uint64_t hash;
        Vec3 point;
    };
    std::vector<Ranked> ranked(means.size());
    tbb::parallel_for(std::size_t{0}, means.size(), [&](std::size_t i) {
        ranked[i] = {tin_xy_hash(means[i].x, means[i].y), means[i]};
    });
    // Equal hashes are settled by x and then y, so that the unstable parallel sort cannot decide
    // who is kept.
    tbb::parallel_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.hash != b.hash) return a.hash < b.hash;
        const auto ax = total_order_key(a.point.x), bx = total_order_key(b.point.x);
        if (ax != bx) return ax < bx;
        return total_order_key(a.point.y) < total_order_key(b.point.y);
    });
    std::vector<Vec3> out(target);
    for (std::uint64_t i = 0; i < target; ++i) out[i] = ranked[i].point;
    return out;
}

// True when an occupied cell lies within `radius` columns and rows of the point's cell, diagonals
// included.
bool TinCoverageGrid::covers(double x, double y) const {
    if (occupied.empty()) return false;
    const CellKey c = tin_cell_of(x, y, origin_x, origin_y, cell_size);
    // The difference of two 64-bit indices may not fit in 64 bits, so distances are taken in 128.
    const __int128 r = radius;
    auto near = [&](const CellKey& k) {
        const __int128 dc = static_cast<__int128>(k.column) - c.column, dr = static_cast<__int128>(k.row) - c.row;
        return (dc < 0 ? -dc : dc) <= r && (dr < 0 ? -dr : dr) <= r;
    };
    // A square wider than the occupied cells' span holds all of them or none of their extremes; a square
    // with more cells than the set has is answered by scanning the set instead of probing every cell.
    if (near({occupied_min_column, occupied_min_row}) && near({occupied_max_column, occupied_max_row})) return true;
    // A radius of 1 means a square of 3 x 3 = 9 cells; with only 5 occupied cells the scan is the
    // shorter way.
    const __int128 side = 2 * r + 1;
    if (side * side > static_cast<__int128>(occupied.size())) {
        bool found = false;
        occupied.for_each([&](const CellKey& k, NoValue) { found = found || near(k); });
        return found;
    }
    for (std::int64_t dx = -radius; dx <= radius; ++dx) {
        std::int64_t cx = 0;
        // An index past the 64-bit range names no cell, so there is nothing to look up.
        if (__builtin_add_overflow(c.column, dx, &cx)) continue;
        for (std::int64_t dy = -radius; dy <= radius; ++dy) {
            std::int64_t cy = 0;
            if (__builtin_add_overflow(c.row, dy, &cy)) continue;
            if (occupied.contains({cx, cy})) return true;
        }
    }
    return false;
}

TinCoverageGrid build_tin_coverage_grid(const TinCellMap& cells, const Vec3& origin, double cell_size,
                                        double fill_holes_distance) {
    TinCoverageGrid grid;
    grid.occupied.reserve(cells.size());
    // The extremes start reversed so that the first cell sets them all. Without cells they stay
    // reversed, which does no harm because `covers` returns before reading them.
    grid.occupied_min_column = grid.occupied_min_row = std::numeric_limits<std::int64_t>::max();
    grid.occupied_max_column = grid.occupied_max_row = std::numeric_limits<std::int64_t>::min();
    cells.for_each([&](const CellKey& key, const TinCellSums&) {
        grid.occupied[key];
        grid.occupied_min_column = std::min(grid.occupied_min_column, key.column);
        grid.occupied_min_row = std::min(grid.occupied_min_row, key.row);
        grid.occupied_max_column = std::max(grid.occupied_max_column, key.column);
        grid.occupied_max_row = std::max(grid.occupied_max_row, key.row);
    });
    grid.origin_x = origin.x;
    grid.origin_y = origin.y;
    grid.cell_size = cell_size;
    // A gap is closed from both sides, so each needs half its width in cells, rounded up: a
    // distance of 5 with a cell of 1 gives ceil(2.5) = 3. A distance of 0 still yields a radius of
    // 1.
    const double u = std::ceil(fill_holes_distance / (2.0 * cell_size));
    if (std::isinf(u) || std::isnan(u)) grid.radius = 1;
    else grid.radius = std::max<std::int64_t>(saturating_cast<std::int64_t>(u), 1);
    return grid;
}

}  // namespace vantric::triangulation
