/*
 * Turns a set of selected blocks into the quads of their outer surface, leaving out the parts of
 * faces that another selected block covers from the other side. The blocks are validated first,
 * then their faces are grouped by plane key and indexed in one rectangle tree per plane. Those
 * trees must all be complete before the second pass, which looks up the opposing faces of each
 * face and cuts them out of it. What survives is gathered per direction and plane, and is cut into
 * a common grid only at the end, when all pieces of a plane are known. Two unit cubes side by side
 * have 12 faces, lose the 2 that touch, and give 10 quads.
 */
#include "model/block_model/ore_shell.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "common/float_order.h"

namespace vantric::model::block_model {
namespace {

// A node holding this many rectangles or fewer is not split further; queries test its rectangles
// one by one.
constexpr std::size_t kLeafSize = 8;

// Hashes the bit pattern of the key, folding high bits into low ones before and after the
// multiply. Map equality is still numeric, so keys that compare equal must also have identical
// bits to be found.
struct KeyHash {
    std::size_t operator()(double key) const {
        std::uint64_t bits;
        std::memcpy(&bits, &key, 8);
        bits ^= bits >> 33;
        bits *= 0xFF51'AFD7'ED55'8CCDull;
        bits ^= bits >> 33;
        return static_cast<std::size_t>(bits);
    }
};

// The range must not be empty: the first rectangle seeds the result.
FaceRectBounds bounds_of(const std::vector<FaceRect>& rects, std::size_t begin, std::size_t end) {
    FaceRectBounds b = rects[begin].rect;
    for (std::size_t i = begin + 1; i < end; ++i) {
        b.umin = std::min(b.umin, rects[i].rect.umin);
        b.umax = std::max(b.umax, rects[i].rect.umax);
        b.vmin = std::min(b.vmin, rects[i].rect.vmin);
        b.vmax = std::max(b.vmax, rects[i].rect.vmax);
    }
    return b;
}

// The plane axis of a direction and its two in-plane axes (u, v).
struct Axes {
    int plane, u, v;
};
// Directions 0 to 5 come in pairs per axis: the even one is the minimum side, the odd one the
// maximum side. Direction 3 is thus the y-maximum face, and flipping the lowest bit gives the
// opposite side.
constexpr Axes axes_of(int direction) {
    switch (direction / 2) {
        case 0: return {0, 1, 2};
        case 1: return {1, 0, 2};
        default: return {2, 0, 1};
    }
}

double plane_coordinate(const BlockBox& box, int direction) {
    const int axis = axes_of(direction).plane;
    return direction % 2 == 1 ? box.max[axis] : box.min[axis];
}

FaceRectBounds face_rect(const BlockBox& box, int direction) {
    const Axes a = axes_of(direction);
    return {box.min[a.u], box.max[a.u], box.min[a.v], box.max[a.v]};
}

// Uncovered pieces of the faces that share a direction and a plane key. The coordinate is that of
// the first face to reach the plane, so later faces with the same key are drawn at it even if
// their own differs slightly.
struct PlaneRecord {
    double coordinate = 0.0;
    std::vector<FaceRectBounds> rects;
};

// The plane records of one direction in creation order, found by key.
struct PlaneRecords {
    std::vector<PlaneRecord> records;
    std::unordered_map<double, std::size_t, KeyHash> by_key;

    // The returned reference lasts only until the next call that creates a record, since the
    // vector may then reallocate.
    PlaneRecord& find_or_create(double key, double coordinate) {
        const auto [it, inserted] = by_key.try_emplace(key, records.size());
        if (inserted) records.push_back({coordinate, {}});
        return records[it->second];
    }
};

// Replaces each piece by what is left of it outside k, as at most four disjoint strips: two of
// full v height beside the overlap, then two limited to its u span. Cutting u 4..6, v 4..6 from a
// 0..10 square leaves u 0..4 and 6..10 at full height, plus u 4..6 with v 0..4 and 6..10.
void subtract(std::vector<FaceRectBounds>& pieces, const FaceRectBounds& k, std::vector<FaceRectBounds>& scratch) {
    scratch.clear();
    for (const FaceRectBounds& p : pieces) {
        const double lu = std::max(p.umin, k.umin), hu = std::min(p.umax, k.umax);
        const double lv = std::max(p.vmin, k.vmin), hv = std::min(p.vmax, k.vmax);
        // Pieces that merely touch k along an edge have no common area and stay whole.
        if (lu >= hu || lv >= hv) {
            scratch.push_back(p);
            continue;
        }
        if (lu > p.umin) scratch.push_back({p.umin, lu, p.vmin, p.vmax});
        if (p.umax > hu) scratch.push_back({hu, p.umax, p.vmin, p.vmax});
        if (lv > p.vmin) scratch.push_back({lu, hu, p.vmin, lv});
        if (p.vmax > hv) scratch.push_back({lu, hu, hv, p.vmax});
    }
    pieces.swap(scratch);
}

// Sorted (total order) distinct values, numerically equal neighbours collapsed to the first.
std::vector<double> distinct_sorted(std::vector<double> values) {
    std::sort(values.begin(), values.end(), [](double a, double b) { return total_order_key(a) < total_order_key(b); });
    std::vector<double> out;
    for (double v : values)
        if (out.empty() || !(out.back() == v)) out.push_back(v);
    return out;
}

// The value must be numerically equal to an entry, otherwise the result is just the insertion
// point. Callers look up edges that went into the same list.
std::size_t position_of(const std::vector<double>& sorted, double value) {
    return static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), value) - sorted.begin());
}

Xyz place(int direction, double p, double u, double v) {
    const Axes a = axes_of(direction);
    Xyz out{};
    out[a.plane] = p;
    out[a.u] = u;
    out[a.v] = v;
    return out;
}

// Cuts all rectangles of a plane along every edge coordinate found in it, so neighbouring quads
// meet at full edges. With u 0..10, v 0..10 beside u 10..20, v 0..5, U is {0, 10, 20} and V is {0,
// 5, 10}; the first rectangle yields two cells and the second one.
void emit_plane(int direction, const PlaneRecord& record, std::vector<OreShellQuad>& out) {
    // A plane whose faces were all fully covered still has a record, but no rectangles.
    if (record.rects.empty()) return;
    std::vector<double> us, vs;
    us.reserve(record.rects.size() * 2);
    vs.reserve(record.rects.size() * 2);
    for (const FaceRectBounds& r : record.rects) {
        us.push_back(r.umin);
        us.push_back(r.umax);
        vs.push_back(r.vmin);
        vs.push_back(r.vmax);
    }
    const std::vector<double> U = distinct_sorted(std::move(us));
    const std::vector<double> V = distinct_sorted(std::move(vs));
    std::vector<std::pair<std::size_t, std::size_t>> cells;
    for (const FaceRectBounds& r : record.rects) {
        const std::size_t i0 = position_of(U, r.umin), i1 = position_of(U, r.umax);
        const std::size_t j0 = position_of(V, r.vmin), j1 = position_of(V, r.vmax);
        for (std::size_t i = i0; i < i1; ++i)
            for (std::size_t j = j0; j < j1; ++j) cells.emplace_back(i, j);
    }
    // Overlapping rectangles produce the same cell more than once; sorting and removing repeats
    // emits it once and fixes the output order.
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());

    // Corner orders in (u, v): the right-hand normal points into the owning block.
    const bool order_a = direction == 0 || direction == 3 || direction == 4;
    const double p = record.coordinate;
    for (const auto& [i, j] : cells) {
        const double ua = U[i], ub = U[i + 1], va = V[j], vb = V[j + 1];
        OreShellQuad quad;
        if (order_a)
            quad.corners = {place(direction, p, ua, va), place(direction, p, ub, va), place(direction, p, ub, vb),
                            place(direction, p, ua, vb)};
        else
            quad.corners = {place(direction, p, ua, va), place(direction, p, ua, vb), place(direction, p, ub, vb),
                            place(direction, p, ub, va)};
        out.push_back(quad);
    }
}


// Fills an already allocated node for rects[begin, end), reordering that range in place. Nodes are
// addressed by index because adding children can reallocate the vector and would invalidate a
// reference.
void build_node(std::vector<FaceRect>& rects, std::size_t begin, std::size_t end, std::size_t node_index,
                std::vector<FaceRectTree::Node>& nodes, std::vector<FaceRect>& leaf_rects) {
    nodes[node_index].bounds = bounds_of(rects, begin, end);
    const std::size_t n = end - begin;
    if (n <= kLeafSize) {
        nodes[node_index].leaf = true;
        nodes[node_index].leaf_begin = static_cast<std::uint32_t>(leaf_rects.size());
        leaf_rects.insert(leaf_rects.end(), rects.begin() + static_cast<std::ptrdiff_t>(begin),
                          rects.begin() + static_cast<std::ptrdiff_t>(end));
        nodes[node_index].leaf_end = static_cast<std::uint32_t>(leaf_rects.size());
        return;
    }
    double cu_min = std::numeric_limits<double>::infinity(), cu_max = -cu_min, cv_min = cu_min, cv_max = -cu_min;
    for (std::size_t i = begin; i < end; ++i) {
        const FaceRectBounds& r = rects[i].rect;
        // Halving before adding keeps the centre of two very large coordinates from overflowing.
        const double cu = 0.5 * r.umin + 0.5 * r.umax, cv = 0.5 * r.vmin + 0.5 * r.vmax;
        cu_min = std::min(cu_min, cu);
        cu_max = std::max(cu_max, cu);
        cv_min = std::min(cv_min, cv);
        cv_max = std::max(cv_max, cv);
    }
    const bool split_v = (cv_max - cv_min) > (cu_max - cu_min);
    // Splits along the axis where the centres spread more. The stable sort keeps equal centres in
    // input order, so the same input gives the same tree.
    std::stable_sort(rects.begin() + static_cast<std::ptrdiff_t>(begin), rects.begin() + static_cast<std::ptrdiff_t>(end),
                     [split_v](const FaceRect& a, const FaceRect& b) {
                         const double ca = split_v ? 0.5 * a.rect.vmin + 0.5 * a.rect.vmax : 0.5 * a.rect.umin + 0.5 * a.rect.umax;
                         const double cb = split_v ? 0.5 * b.rect.vmin + 0.5 * b.rect.vmax : 0.5 * b.rect.umin + 0.5 * b.rect.umax;
                         return total_order_key(ca) < total_order_key(cb);
                     });
    // Both children are allocated before either is filled, which keeps them adjacent; the node
    // stores only the first index.
    const std::size_t first = nodes.size();
    nodes[node_index].leaf = false;
    nodes[node_index].first_child = static_cast<std::uint32_t>(first);
    nodes.emplace_back();
    nodes.emplace_back();
    // Halving by count leaves neither side empty even if all centres coincide, so the recursion
    // ends. Nine rectangles become four and five.
    const std::size_t middle = begin + n / 2;
    build_node(rects, begin, middle, first, nodes, leaf_rects);
    build_node(rects, middle, end, first + 1, nodes, leaf_rects);
}

}  // namespace

FaceRectTree build_face_rect_tree(std::vector<FaceRect> rects) {
    FaceRectTree tree;
    if (rects.empty()) return tree;
    // The root must exist before the build, which writes into node 0. Each rectangle ends up in
    // exactly one leaf, hence the exact reserve below.
    tree.nodes_.emplace_back();
    tree.rects_.reserve(rects.size());
    build_node(rects, 0, rects.size(), 0, tree.nodes_, tree.rects_);
    return tree;
}

// Appends to out without clearing it. All comparisons are strict, so rectangles that share only an
// edge or corner with q are not reported.
void query_face_rect_tree(const FaceRectTree& tree, const FaceRectBounds& q, std::vector<FaceRect>& out) {
    if (tree.nodes().empty()) return;
    // Depth-first, first child before second, with an explicit stack.
    std::vector<std::uint32_t> stack{0};
    while (!stack.empty()) {
        const FaceRectTree::Node& node = tree.nodes()[stack.back()];
        stack.pop_back();
        const FaceRectBounds& b = node.bounds;
        if (!(q.umin < b.umax && b.umin < q.umax && q.vmin < b.vmax && q.vmax > b.vmin)) continue;
        if (!node.leaf) {
            // The second child goes on first so that the first one is popped next.
            stack.push_back(node.first_child + 1);
            stack.push_back(node.first_child);
            continue;
        }
        for (std::uint32_t i = node.leaf_begin; i < node.leaf_end; ++i) {
            const FaceRect& r = tree.rects()[i];
            if (q.umax > r.rect.umin && q.umin < r.rect.umax && q.vmax > r.rect.vmin && q.vmin < r.rect.vmax)
                out.push_back(r);
        }
    }
}

// Fails on the first index out of range or box that is not finite with positive extent, returning
// no partial shell. An empty selection gives an empty list.
Result<std::vector<OreShellQuad>> build_ore_block_shell(const BlockGeometry& geometry,
                                                        const std::vector<std::uint64_t>& blocks) {
    struct Chosen {
        std::uint64_t index;
        BlockBox box;
    };
    std::vector<Chosen> chosen;
    chosen.reserve(blocks.size());
    std::unordered_set<std::uint64_t> seen;
    seen.reserve(blocks.size());
    for (std::uint64_t index : blocks) {
        const auto box = block_local_box(geometry, index);
        if (!box) return fail("Ore block index {} is out of range", index);
        for (int a = 0; a < 3; ++a) {
            if (!std::isfinite(box->min[a]) || !std::isfinite(box->max[a]) || !(box->max[a] > box->min[a]))
                return fail("Ore block {} has invalid bounds", index);
        }
        // A repeated index is taken once, at its first position.
        if (seen.insert(index).second) chosen.push_back({index, *box});
    }

    // Faces grouped by the direction that looks at them: the table of d holds faces pointing against d.
    std::array<std::unordered_map<double, std::vector<FaceRect>, KeyHash>, 6> opposite_lists;
    for (const Chosen& c : chosen) {
        for (int d = 0; d < 6; ++d) {
            const double key = millionths_key(plane_coordinate(c.box, d));
            // A maximum-x face (direction 1) is filed in table 0, where the minimum-x face of a
            // neighbour looks for it.
            opposite_lists[d ^ 1][key].push_back({face_rect(c.box, d), c.index});
        }
    }
    std::array<std::unordered_map<double, FaceRectTree, KeyHash>, 6> opposite;
    for (int d = 0; d < 6; ++d) {
        opposite[d].reserve(opposite_lists[d].size());
        // The map's iteration order has no effect on the result, as each tree depends only on its
        // own list.
        for (auto& [key, list] : opposite_lists[d]) opposite[d].emplace(key, build_face_rect_tree(std::move(list)));
        opposite_lists[d].clear();
    }

    std::array<PlaneRecords, 6> planes;
    std::vector<FaceRect> found;
    std::vector<FaceRectBounds> covering, pieces, scratch;
    for (const Chosen& c : chosen) {
        for (int d = 0; d < 6; ++d) {
            const double p = plane_coordinate(c.box, d);
            const double key = millionths_key(p);
            const FaceRectBounds f = face_rect(c.box, d);
            covering.clear();
            if (const auto it = opposite[d].find(key); it != opposite[d].end()) {
                found.clear();
                query_face_rect_tree(it->second, f, found);
                for (const FaceRect& r : found) {
                    // When a block is so thin that both its sides share a key, it would otherwise
                    // cover its own face.
                    if (r.block == c.index) continue;
                    // Clips the opposing face to this one, so a larger neighbour removes only the
                    // shared part.
                    const FaceRectBounds k{std::max(r.rect.umin, f.umin), std::min(r.rect.umax, f.umax),
                                           std::max(r.rect.vmin, f.vmin), std::min(r.rect.vmax, f.vmax)};
                    if (k.umax - k.umin > 0.0 && k.vmax - k.vmin > 0.0) covering.push_back(k);
                }
            }
            // Created even if nothing of the face survives, so a hidden face can be the one that
            // sets the plane's coordinate.
            PlaneRecord& record = planes[d].find_or_create(key, p);
            pieces.assign(1, f);
            for (const FaceRectBounds& k : covering) {
                if (pieces.empty()) break;
                subtract(pieces, k, scratch);
            }
            record.rects.insert(record.rects.end(), pieces.begin(), pieces.end());
        }
    }

    std::vector<OreShellQuad> quads;
    for (int d = 0; d < 6; ++d)
        for (const PlaneRecord& record : planes[d].records) emit_plane(d, record, quads);
    return quads;
}

}  // namespace vantric::model::block_model
