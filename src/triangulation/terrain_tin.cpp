/*
 * Turns a point cloud into a terrain surface in two stages: `reconstruct_terrain_tin` thins the
 * cloud to a vertex budget, and `triangulate_terrain_points` merges, triangulates and filters what
 * remains. Thinning is skipped when the budget covers the cloud and goes by index when the plan
 * extent has no area; otherwise it works on grid cells, through the uniform choice or the
 * quadtree. The two cell paths also build the coverage grid that later rejects faces spanning gaps
 * in the data. The cancel flag is polled between steps and ends the job with an error.
 */
#include "triangulation/terrain_tin.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include "common/float_order.h"
#include "common/numeric.h"
#include "model/constrained_triangulation.h"
#include "triangulation/tin_quadtree.h"

namespace vantric::triangulation {

using model::Vec2;
using model::Vec3;
using model::triangulation::Face;

namespace {

constexpr const char* cancelled = "Terrain TIN reconstruction cancelled";
constexpr const char* too_few_points = "The point cloud has too few points to triangulate a terrain surface";

bool finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Interior samples of an edge: n = ceil(length / cell), clamped to 1..64, points m / n for m = 1 .. n - 1.
bool edge_covered(const TinCoverageGrid& grid, Vec2 a, Vec2 b) {
    const double len = length(b - a);
    // With a cell of 1, a length of 3.5 gives n = 4 and samples at 1/4, 1/2 and 3/4. An edge no
    // longer than one cell gives n = 1, so it has no samples and passes. The upper clamp bounds
    // the number of lookups for very long edges.
    const std::uint64_t n = std::clamp<std::uint64_t>(saturating_cast<std::uint64_t>(std::ceil(len / grid.cell_size)), 1, 64);
    for (std::uint64_t m = 1; m < n; ++m) {
        const double t = static_cast<double>(m) / static_cast<double>(n);
        if (!grid.covers(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y))) return false;
    }
    return true;
}

}  // namespace

std::uint64_t terrain_tin_target(const TerrainTinSettings& settings, std::uint64_t n) {
    if (n <= 3) return 3;
    std::uint64_t t = 0;
    if (settings.budget_mode == TinBudgetMode::Percentage) {
        const double p = settings.percentage;
        // A NaN percentage leaves t at 0, which the last line raises to 3.
        if (!std::isnan(p)) {
            // 10 percent of 1234 points is 123.4, rounded to 123; clamping the percentage first
            // keeps the share within 0..n.
            const double share = std::round(std::min(std::max(p, 0.0), 100.0) * static_cast<double>(n) / 100.0);
            t = share <= 0.0 ? 0 : saturating_cast<std::uint64_t>(share);
        }
    } else {
        t = settings.vertex_count;
    }
    return t < 3 ? 3 : std::min(t, n);
}

Result<TriangulationBuild> triangulate_terrain_points(std::vector<Vec3> points, const TinCoverageGrid* coverage,
                                                      std::string name, const std::atomic<bool>& cancel,
                                                      double max_edge, const MessageSink& messages) {
    if (points.size() < 3) return fail(too_few_points);
    std::erase_if(points, [](const Vec3& p) { return !finite(p); });
    // The merge below compares neighbours only, so points of one plan position must lie side by
    // side. Taking z as the last key fixes the order in which elevations are added, so the rounded
    // mean does not depend on the input order.
    tbb::parallel_sort(points.begin(), points.end(), [](const Vec3& a, const Vec3& b) {
        const auto ax = total_order_key(a.x), bx = total_order_key(b.x);
        if (ax != bx) return ax < bx;
        const auto ay = total_order_key(a.y), by = total_order_key(b.y);
        if (ay != by) return ay < by;
        return total_order_key(a.z) < total_order_key(b.z);
    });
    if (cancel.load()) return fail(cancelled);

    // One vertex per plan position, at the mean elevation of the points there.
    std::vector<Vec3> unique;
    unique.reserve(points.size());
    for (std::size_t i = 0; i < points.size();) {
        if (i % tin_poll_stride == 0 && cancel.load()) return fail(cancelled);
        // The point at i equals itself, non-finite ones being gone, so j ends at least one past i:
        // the divisor is never zero and the loop always advances. Elevations 10, 12 and 14 at one
        // position become a single vertex at 12.
        std::size_t j = i;
        double sum = 0.0;
        while (j < points.size() && points[j].x == points[i].x && points[j].y == points[i].y) sum += points[j++].z;
        unique.push_back({points[i].x, points[i].y, sum / static_cast<double>(j - i)});
        i = j;
    }
    points = {};
    if (cancel.load()) return fail(cancelled);

    auto triangulated = model::delaunay_triangulate(unique);
    if (!triangulated) return fail("Terrain TIN bulk load failed: {}", triangulated.error().message());
    if (unique.size() < 3) return fail("The point cloud has fewer than 3 unique XY points");
    if (cancel.load()) return fail(cancelled);

    // Face corners are indices into `unique`, which must therefore keep its order until the end.
    const std::vector<Face>& faces = *triangulated;
    const bool limited = max_edge > 0.0;
    // Squared lengths are compared to spare the roots: with a limit of 5, an edge (3, 4) gives 25,
    // which is not above 25, and stays.
    const double limit2 = max_edge * max_edge;
    // Each thread writes only the slots of its own face. Whole bytes are used because the packed
    // bits of a `std::vector<bool>` could not be written by several threads without a race.
    std::vector<std::uint8_t> keep(faces.size(), 0);
    std::vector<Face> oriented(faces.size());
    tbb::parallel_for(std::size_t{0}, faces.size(), [&](std::size_t f) {
        const Face& face = faces[f];
        const Vec2 p = model::plan(unique[face[0]]), q = model::plan(unique[face[1]]), r = model::plan(unique[face[2]]);
        if (limited) {
            const Vec2 pq = q - p, qr = r - q, rp = p - r;
            if (dot(pq, pq) > limit2 || dot(qr, qr) > limit2 || dot(rp, rp) > limit2) return;
        }
        // The centroid alone would let through a face whose middle lies on data while a side
        // crosses a gap, so the sides are sampled too.
        if (coverage) {
            const Vec2 c{(p.x + q.x + r.x) / 3.0, (p.y + q.y + r.y) / 3.0};
            if (!coverage->covers(c.x, c.y)) return;
            if (!edge_covered(*coverage, p, q) || !edge_covered(*coverage, q, r) || !edge_covered(*coverage, r, p)) return;
        }
        // Twice the signed area. Near-zero faces are dropped, and negative ones have two corners
        // swapped so that all kept faces run counter-clockwise: (0,0), (0,1), (1,0) gives -1 and
        // is stored as (0,0), (1,0), (0,1).
        const double area2 = model::cross(q - p, r - p);
        if (std::abs(area2) <= 1e-12) return;
        keep[f] = 1;
        oriented[f] = area2 > 0 ? face : Face{face[0], face[2], face[1]};
    });
    if (cancel.load()) return fail(cancelled);
    std::vector<Face> kept;
    kept.reserve(faces.size());
    // Collecting serially keeps the triangulator's face order, whatever the thread timing was.
    for (std::size_t f = 0; f < faces.size(); ++f)
        if (keep[f]) kept.push_back(oriented[f]);
    if (kept.empty()) return fail("Terrain TIN produced no faces - increase Max edge or use more input points");

    const std::string suffix = limited ? fmt::format(" (max edge {:.3f})", max_edge) : std::string(" (max edge disabled)");
    emit(messages, MessageLevel::Info, point_cloud_tin_log_target,
         fmt::format("Terrain TIN: triangulated {} unique XY points into {} faces{}", unique.size(), kept.size(), suffix));
    // Vertices that lost all their faces are not removed here, so the corner indices stay valid.
    // Both lists are moved away, hence the log line before this call.
    return build_result_triangulation(std::move(name), std::move(unique), std::move(kept), SurfaceType::Surface);
}

Result<TriangulationBuild> reconstruct_terrain_tin(const TerrainTinSettings& settings,
                                                   std::shared_ptr<const std::vector<Vec3>> shared_positions,
                                                   const std::atomic<bool>& cancel, JobProgress* progress,
                                                   const MessageSink& messages) {
    // The by-value shared pointer keeps the cloud alive for as long as this view is used.
    const std::span<const Vec3> positions(*shared_positions);
    const std::uint64_t n = positions.size();
    if (n < 3) return fail(too_few_points);
    const std::uint64_t target = terrain_tin_target(settings, n);

    std::vector<Vec3> selected;
    std::optional<TinCoverageGrid> coverage;
    if (target >= n) {
        selected = collect_finite_points(positions);
        if (cancel.load()) return fail(cancelled);
    } else {
        auto bounds = VANTRIC_TRY(finite_point_bounds(positions, cancel));
        const double area = std::abs((bounds.max_y - bounds.min_y) * (bounds.max_x - bounds.min_x));
        // Points along one axis-parallel line have a box without area, from which no cell size can
        // be derived. The index samples may include non-finite points, which the triangulation
        // step drops.
        if (area <= 2.220446049250313e-16) {
            selected = sample_index_strata(positions, target);
        } else {
            const bool adaptive = settings.sampling == TinSamplingMethod::AdaptiveQuadtree;
            std::uint64_t wanted = target;
            if (adaptive) {
                const std::uint64_t detail = std::max<std::uint32_t>(settings.candidate_detail, 1);
                std::uint64_t product = 0;
                if (__builtin_mul_overflow(target, detail, &product)) product = std::numeric_limits<std::uint64_t>::max();
                // A target of 1000 with detail 4 asks for 4000 cells; an overflowing product is
                // capped at the largest value. As the target is at least 3, the floor of 4 matters
                // only for target 3 with detail 1.
                wanted = std::max<std::uint64_t>(product, 4);
            }
            const Vec3 origin{bounds.min_x, bounds.min_y, bounds.min_z};
            const double cell = VANTRIC_TRY(choose_tin_cell_size(positions, origin, wanted, bounds.count, area, cancel));
            TinCellMap cells = VANTRIC_TRY(accumulate_tin_cells(positions, origin, cell, cancel));
            if (!adaptive) {
                selected = select_uniform_grid_points(cells, target);
                coverage = build_tin_coverage_grid(cells, origin, cell, settings.fill_holes_distance);
            } else {
                if (cancel.load()) return fail(cancelled);
                // This has to precede the leaf records, which look up neighbours in its occupied
                // set to find the boundary cells.
                coverage = build_tin_coverage_grid(cells, origin, cell, settings.fill_holes_distance);
                std::vector<TinLeafRecord> leaves = VANTRIC_TRY(make_tin_leaf_records(cells, coverage->occupied, origin));
                // The tree builder groups adjacent records only and so depends on this order.
                sort_leaves_by_morton(leaves);
                if (leaves.size() <= target) {
                    selected = tin_leaf_points(leaves, origin);
                } else {
                    const TinQuadtree tree = build_tin_quadtree(leaves);
                    leaves = {};
                    const std::vector<std::uint32_t> nodes = select_tin_quadtree_nodes(tree, target);
                    if (cancel.load()) return fail(cancelled);
                    // A budget too small to split the root (3 under a root of four children) leaves one
                    // node, which no surface can be made of: the uniform choice keeps the target instead.
                    if (nodes.size() < 3) {
                        selected = select_uniform_grid_points(cells, target);
                    } else {
                        selected = tin_node_centroids(tree, nodes, origin);
                    }
                }
                // The cells are dropped no earlier because the uniform fallback above still reads
                // them.
                cells = TinCellMap();
            }
        }
    }
    if (progress) set_progress_fraction(*progress, 0.4);
    if (selected.size() < n)
        emit(messages, MessageLevel::Info, point_cloud_tin_log_target,
             fmt::format("Terrain TIN: spatially subsampled {} of {} points", selected.size(), n));
    // The paths that made no cells leave `coverage` empty, and the null pointer then switches the
    // coverage test off.
    auto build = triangulate_terrain_points(std::move(selected), coverage ? &*coverage : nullptr, settings.output_name,
                                            cancel, settings.max_edge, messages);
    if (build && progress) set_progress_fraction(*progress, 1.0);
    return build;
}

}  // namespace vantric::triangulation
