// The adaptive sampler of the terrain TIN: occupied fine cells become the leaves of a quadtree built by
// Morton order, every node carries the residual of a least-squares plane through the cell means below it,
// and the vertex budget goes first to the data's boundary and then greedily to the splits that remove the
// most plane-fit error per added vertex.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/error.h"
#include "model/vector_math.h"
#include "triangulation/tin_sampling.h"

namespace vantric::triangulation {

// Sums over samples of 1, dx, dy, dz, dx·dx, dx·dy, dy·dy, dx·dz, dy·dz, dz·dz.
struct TinMoments {
    double w = 0, x = 0, y = 0, z = 0, xx = 0, xy = 0, yy = 0, xz = 0, yz = 0, zz = 0;
    TinMoments& operator+=(const TinMoments& o);
    static TinMoments of_point(double dx, double dy, double dz);
};

struct TinLeafRecord {
    TinMoments moments;
    std::uint64_t morton = 0;
    model::Vec3 local;  // the cell mean minus the origin
    bool boundary = false;
};

inline constexpr std::uint32_t no_tin_child = 0xFFFF'FFFFu;

struct TinQuadtreeNode {
    model::Vec3 point_sum;
    std::array<std::uint32_t, 4> children{no_tin_child, no_tin_child, no_tin_child, no_tin_child};
    double error = 0.0;
    std::uint32_t leaf_count = 1;
    bool boundary = false;

    std::uint32_t child_count() const;
};

struct TinQuadtree {
    std::vector<TinQuadtreeNode> nodes;  // leaves first in Morton order, then each level's nodes
    std::vector<TinMoments> moments;     // beside the nodes
    std::uint32_t root = 0;
};

// Column bits on even positions, row bits on odd ones (negative values count as 0).
std::uint64_t tin_morton_code(std::int64_t column, std::int64_t row);

// One record per cell. Fails when a column or row does not fit in 32 bits (the codes would collide).
Result<std::vector<TinLeafRecord>> make_tin_leaf_records(const TinCellMap& cells, const TinCellSet& occupied,
                                                         const model::Vec3& origin);
void sort_leaves_by_morton(std::vector<TinLeafRecord>& records);
double plane_fit_residual(const TinMoments& m);
TinQuadtree build_tin_quadtree(const std::vector<TinLeafRecord>& sorted_records);
std::vector<std::uint32_t> select_tin_quadtree_nodes(const TinQuadtree& tree, std::uint64_t target);
std::vector<model::Vec3> tin_node_centroids(const TinQuadtree& tree, const std::vector<std::uint32_t>& selected,
                                            const model::Vec3& origin);
std::vector<model::Vec3> tin_leaf_points(const std::vector<TinLeafRecord>& records, const model::Vec3& origin);

}  // namespace vantric::triangulation
