/*
 * Reduces occupied grid cells to a budgeted set of vertices by building a quadtree from the leaves
 * up and then choosing a cut through it from the root down. The calls depend on each other in
 * order: leaf records, Morton sort, tree, node selection, centroids; `tin_leaf_points` is the
 * short way when all leaves fit the budget. Moments are plain sums, so a parent's plane error
 * follows from its children's moments without another look at the cells. Coordinates stay relative
 * to the origin until the output step, which keeps large map coordinates out of the squared sums.
 */
#include "triangulation/tin_quadtree.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <queue>

#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include "common/float_order.h"
#include "model/morton.h"

namespace vantric::triangulation {

using model::Vec3;

TinMoments& TinMoments::operator+=(const TinMoments& o) {
    w += o.w, x += o.x, y += o.y, z += o.z, xx += o.xx, xy += o.xy, yy += o.yy, xz += o.xz, yz += o.yz, zz += o.zz;
    return *this;
}

// The weight is 1 per sample, so in the plane fit a cell holding a thousand points counts no more
// than a cell holding one.
TinMoments TinMoments::of_point(double dx, double dy, double dz) {
    return {1.0, dx, dy, dz, dx * dx, dx * dy, dy * dy, dx * dz, dy * dz, dz * dz};
}

// Slots are filled from the front without gaps, so the first empty one ends the count.
std::uint32_t TinQuadtreeNode::child_count() const {
    std::uint32_t n = 0;
    while (n < 4 && children[n] != no_tin_child) ++n;
    return n;
}

std::uint64_t tin_morton_code(std::int64_t column, std::int64_t row) {
    const std::uint64_t c = column < 0 ? 0 : static_cast<std::uint64_t>(column);
    const std::uint64_t r = row < 0 ? 0 : static_cast<std::uint64_t>(row);
    // The low 32 bits of each index make the code.
    return model::morton_code_2d(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r));
}

Result<std::vector<TinLeafRecord>> make_tin_leaf_records(const TinCellMap& cells, const TinCellSet& occupied,
                                                         const Vec3& origin) {
    // A flat list gives the parallel loop something to index. The pointers stay valid because
    // `cells` is not changed meanwhile.
    std::vector<std::pair<CellKey, const TinCellSums*>> list;
    list.reserve(cells.size());
    std::int64_t widest = 0;
    cells.for_each([&](const CellKey& k, const TinCellSums& s) {
        list.emplace_back(k, &s);
        widest = std::max({widest, k.column, k.row});
    });
    // The code takes the low 32 bits of an index, so column 4294967296 would be confused with
    // column 0.
    if (widest > static_cast<std::int64_t>(0xFFFF'FFFFll))
        return fail("Terrain TIN grid is too wide for adaptive sampling ({} cells along one side); use the uniform "
                    "grid or a larger vertex budget",
                    widest + 1);
    std::vector<TinLeafRecord> records(list.size());
    tbb::parallel_for(std::size_t{0}, list.size(), [&](std::size_t i) {
        const auto& [key, sums] = list[i];
        const Vec3 mean = tin_cell_mean(*sums);
        TinLeafRecord& r = records[i];
        r.local = {mean.x - origin.x, mean.y - origin.y, mean.z - origin.z};
        r.moments = TinMoments::of_point(r.local.x, r.local.y, r.local.z);
        r.morton = tin_morton_code(key.column, key.row);
        // A neighbour whose index would overflow cannot exist and counts as missing.
        auto missing = [&](std::int64_t dc, std::int64_t dr) {
            std::int64_t c = 0, w = 0;
            if (__builtin_add_overflow(key.column, dc, &c) || __builtin_add_overflow(key.row, dr, &w)) return true;
            return !occupied.contains({c, w});
        };
        // Only the four side neighbours decide, not the diagonal ones. Cells around an inner hole
        // are therefore boundary cells just like those on the outer rim.
        r.boundary = missing(1, 0) || missing(-1, 0) || missing(0, 1) || missing(0, -1);
    });
    return records;
}

void sort_leaves_by_morton(std::vector<TinLeafRecord>& records) {
    tbb::parallel_sort(records.begin(), records.end(),
                       [](const TinLeafRecord& a, const TinLeafRecord& b) { return a.morton < b.morton; });
}

// Sum of squared elevation differences from the best-fitting plane, computed from sums centred on
// the mean. One sample has no error; two are measured against their mean, so elevations 0 and 2
// give 4 - 2 * 2 / 2 = 2.
double plane_fit_residual(const TinMoments& m) {
    if (m.w < 1.5) return 0.0;
    const double szz = m.zz - m.z * m.z / m.w;
    // Rounding can push a sum that should be zero slightly below it, hence the clamp here and at
    // the end.
    const double r = (std::isnan(szz) || szz < 0.0) ? 0.0 : szz;
    if (m.w < 3.0) return r;
    const double sxx = m.xx - m.x * m.x / m.w;
    const double syy = m.yy - m.y * m.y / m.w;
    const double sxy = m.xy - m.x * m.y / m.w;
    const double det = sxx * syy - sxy * sxy;
    // When the samples lie nearly on one plan line the slopes are not determined, and the spread
    // around the mean is returned instead. The test is relative to sxx * syy, so it does not
    // depend on the cell size, and it also catches a zero determinant before the divisions.
    if (sxx * 1e-6 * syy >= det) return r;
    const double sxz = m.xz - m.x * m.z / m.w;
    const double syz = m.yz - m.y * m.z / m.w;
    // Slopes of the plane from the 2 x 2 normal equations. For the unit square's corners with z =
    // x, a = 1 and b = 0, and the residual is 1 - 1 * 1 - 0 = 0.
    const double a = (syy * sxz - sxy * syz) / det;
    const double b = (sxx * syz - sxy * sxz) / det;
    const double residual = r - a * sxz - b * syz;
    return (std::isnan(residual) || residual < 0.0) ? 0.0 : residual;
}

TinQuadtree build_tin_quadtree(const std::vector<TinLeafRecord>& records) {
    TinQuadtree tree;
    // A full quadtree has n + n/4 + n/16 + ... nodes, about 4n/3; sparser trees may need more, and
    // the vectors then grow.
    tree.nodes.reserve(records.size() * 4 / 3 + 64);
    tree.moments.reserve(records.size() * 4 / 3 + 64);
    std::vector<std::pair<std::uint64_t, std::uint32_t>> level;
    level.reserve(records.size());
    for (const TinLeafRecord& r : records) {
        TinQuadtreeNode node;
        node.point_sum = r.local;
        node.error = plane_fit_residual(r.moments);
        node.boundary = r.boundary;
        level.emplace_back(r.morton, static_cast<std::uint32_t>(tree.nodes.size()));
        tree.nodes.push_back(node);
        tree.moments.push_back(r.moments);
    }
    std::vector<std::pair<std::uint64_t, std::uint32_t>> next;
    // Each pass drops two bits of every code, so after at most 32 passes all codes are 0 and one
    // root remains. Parents are appended after their children and thus have higher numbers.
    while (level.size() > 1) {
        next.clear();
        for (std::size_t i = 0; i < level.size();) {
            // Dropping two bits halves both indices: column 3, row 1 has code 7, and 7 >> 2 = 1 is
            // column 1, row 0.
            const std::uint64_t parent = level[i].first >> 2;
            TinQuadtreeNode node;
            // The default of 1 is meant for leaves; a parent starts from 0 and adds up its
            // children.
            node.leaf_count = 0;
            TinMoments moments;
            std::size_t slot = 0;
            // Distinct cells have distinct codes, so a group never holds more than four entries.
            for (; i < level.size() && (level[i].first >> 2) == parent && slot < 4; ++i, ++slot) {
                const std::uint32_t child = level[i].second;
                // This reference must not outlive the inner loop, as the later `push_back` may
                // move the nodes.
                const TinQuadtreeNode& c = tree.nodes[child];
                node.children[slot] = child;
                node.point_sum = node.point_sum + c.point_sum;
                node.leaf_count += c.leaf_count;
                node.boundary = node.boundary || c.boundary;
                moments += tree.moments[child];
            }
            node.error = plane_fit_residual(moments);
            next.emplace_back(parent, static_cast<std::uint32_t>(tree.nodes.size()));
            tree.nodes.push_back(node);
            tree.moments.push_back(moments);
        }
        std::swap(level, next);
    }
    tree.root = level.empty() ? 0 : level.front().second;
    return tree;
}

std::vector<std::uint32_t> select_tin_quadtree_nodes(const TinQuadtree& tree, std::uint64_t target) {
    std::vector<std::uint8_t> selected(tree.nodes.size(), 0);
    if (tree.nodes.empty()) return {};
    // `count` is the size of the cut if splitting stopped now. Replacing a node by its children
    // adds kids - 1, and since a node is either kept or replaced by all its children, each leaf
    // stays under exactly one chosen node.
    std::uint64_t count = 1;
    std::vector<std::uint32_t> stack{tree.root};
    while (!stack.empty()) {
        const std::uint32_t n = stack.back();
        stack.pop_back();
        const TinQuadtreeNode& node = tree.nodes[n];
        const std::uint32_t kids = node.child_count();
        // With 10 nodes in the cut and a target of 12, splitting into four would give 13, so the
        // node is kept whole. A node with a single child costs nothing to descend.
        if (kids == 0 || !node.boundary || count + kids - 1 > target) {
            selected[n] = 1;
            continue;
        }
        for (std::uint32_t k = 0; k < kids; ++k) stack.push_back(node.children[k]);
        count += kids - 1;
    }

    // Error removed per added vertex: an error of 10 over children with 1, 1, 2 and 0 gives (10 -
    // 4) / 3 = 2. Nodes with fewer than two children must not come here, since kids - 1 would be
    // zero or wrap.
    auto priority = [&](std::uint32_t n) {
        const TinQuadtreeNode& node = tree.nodes[n];
        const std::uint32_t kids = node.child_count();
        double children_error = 0.0;
        for (std::uint32_t k = 0; k < kids; ++k) children_error += tree.nodes[node.children[k]].error;
        return std::max(node.error - children_error, 0.0) / static_cast<double>(kids - 1);
    };
    struct Candidate {
        double priority;
        std::uint32_t node;
    };
    auto lower = [](const Candidate& a, const Candidate& b) {
        const auto pa = total_order_key(a.priority), pb = total_order_key(b.priority);
        if (pa != pb) return pa < pb;
        return a.node > b.node;  // the smaller node number ranks higher on equal priority
    };
    if (count < target) {
        std::priority_queue<Candidate, std::vector<Candidate>, decltype(lower)> heap(lower);
        for (std::uint32_t n = 0; n < tree.nodes.size(); ++n)
            if (selected[n] && tree.nodes[n].child_count() >= 2) heap.push({priority(n), n});
        while (!heap.empty() && count < target) {
            const Candidate top = heap.top();
            heap.pop();
            // The heap yields the highest priority first, so once it is not positive no waiting
            // split helps. Flat ground can thus use fewer vertices than the budget.
            if (!(top.priority > 0.0)) break;
            const TinQuadtreeNode& node = tree.nodes[top.node];
            const std::uint32_t kids = node.child_count();
            // The node stays selected, and the search goes on because a later one with fewer
            // children may still fit.
            if (count + kids - 1 > target) continue;
            selected[top.node] = 0;
            for (std::uint32_t k = 0; k < kids; ++k) {
                const std::uint32_t c = node.children[k];
                selected[c] = 1;
                if (tree.nodes[c].child_count() >= 2) heap.push({priority(c), c});
            }
            count += kids - 1;
        }
    }
    std::vector<std::uint32_t> out;
    out.reserve(count);
    for (std::uint32_t n = 0; n < tree.nodes.size(); ++n)
        if (selected[n]) out.push_back(n);
    return out;
}

std::vector<Vec3> tin_node_centroids(const TinQuadtree& tree, const std::vector<std::uint32_t>& selected,
                                     const Vec3& origin) {
    std::vector<Vec3> out;
    out.reserve(selected.size());
    for (std::uint32_t n : selected) {
        const TinQuadtreeNode& node = tree.nodes[n];
        // The mean of the cell means below the node, each weighing the same: local x values 2 and
        // 4 with an origin of 100 give 103.
        const double c = static_cast<double>(node.leaf_count);
        out.push_back({origin.x + node.point_sum.x / c, origin.y + node.point_sum.y / c, origin.z + node.point_sum.z / c});
    }
    return out;
}

std::vector<Vec3> tin_leaf_points(const std::vector<TinLeafRecord>& records, const Vec3& origin) {
    std::vector<Vec3> out;
    out.reserve(records.size());
    for (const TinLeafRecord& r : records) out.push_back({origin.x + r.local.x, origin.y + r.local.y, origin.z + r.local.z});
    return out;
}

}  // namespace vantric::triangulation
