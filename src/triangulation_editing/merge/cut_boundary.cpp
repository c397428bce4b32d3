/*
 * Turns loose 3-D segments into closed rings by treating them as a graph of welded vertices and
 * undirected edges. build_topology_cut_boundary drives the phases in a fixed order: weld, cancel
 * by parity, close small gaps, close long chains, walk loops. Each phase reads the edge list the
 * previous one left, and vertex indices stay valid throughout because the one PointWelder only
 * appends points. trace_cut_bridge serves the long-chain phase: it samples both surfaces on a plan
 * grid, contours their height difference and walks that contour, using a second, coarser welder of
 * its own. Edge lists are kept sorted between phases, which makes the rings come out in a
 * repeatable order.
 */
#include "triangulation_editing/merge/cut_boundary.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <unordered_set>

#include "common/numeric.h"
#include "model/polyline_geometry.h"
#include "model/spatial/surface_overlay.h"

namespace vantric::triangulation_editing::merge {

namespace {

using Edge = std::array<std::uint64_t, 2>;  // (smaller, larger) welded indices

// Shared by the two ways the build can come up empty: nothing survives the parity step, or no walk
// yields a usable ring.
constexpr std::string_view no_boundary_message =
    "Could not form a closed topology cut boundary from the clipped pit/stockpile";

double squared_3d(const Vec3& a, const Vec3& b) { return model::dot(a - b, a - b); }
// Ignores z, so two points on one vertical line are at distance zero here although squared_3d
// separates them.
double squared_plan(const Vec3& a, const Vec3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Gives both directions of an edge the same value, for example (7, 3) and (3, 7) both become {3,
// 7}. Sorting, parity counting, the binary search and the visited set all depend on this form.
Edge ordered(std::uint64_t a, std::uint64_t b) { return a < b ? Edge{a, b} : Edge{b, a}; }

struct EdgeHash {
    std::size_t operator()(const Edge& e) const noexcept {
        return static_cast<std::size_t>(e[0] * 0x9E3779B97F4A7C15ull ^ (e[1] + 0x7F4A7C15ull) * 0xC2B2AE3D27D4EB4Full);
    }
};

// Disjoint sets of vertices. The smaller root always wins a join, so the root of a finished
// component is its lowest vertex index, whatever the order of the joins.
struct UnionFind {
    std::vector<std::uint64_t> parent;
    explicit UnionFind(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), std::uint64_t{0}); }
    std::uint64_t find(std::uint64_t v) {
        while (parent[v] != v) {
            // Points the vertex at its grandparent while climbing, which shortens later searches
            // without changing the root.
            parent[v] = parent[parent[v]];
            v = parent[v];
        }
        return v;
    }
    void join(std::uint64_t a, std::uint64_t b) {
        a = find(a);
        b = find(b);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
};

// An odd count marks a vertex where a walk must begin or end, so the closing phases look for odd
// degrees to find loose ends.
std::vector<std::uint64_t> degrees_of(const std::vector<Edge>& edges, std::size_t vertex_count) {
    std::vector<std::uint64_t> degree(vertex_count, 0);
    for (const Edge& e : edges) {
        ++degree[e[0]];
        ++degree[e[1]];
    }
    return degree;
}

// Pairs up odd-degree ends that lie within reach of each other, nearest pairs first, each end at most once.
void close_small_gaps(std::vector<Edge>& edges, const std::vector<Vec3>& points, std::span<const CutSegment> segments) {
    // Taken once, before edges are added. The used flags below keep an end from being joined
    // twice, so the counts need no update.
    const std::vector<std::uint64_t> degree = degrees_of(edges, points.size());
    std::vector<std::uint64_t> odd;
    for (std::uint64_t v = 0; v < degree.size(); ++v)
        if (degree[v] % 2 == 1) odd.push_back(v);
    if (odd.empty()) return;

    std::vector<double> lengths;
    lengths.reserve(segments.size());
    for (const CutSegment& s : segments) lengths.push_back(std::sqrt(squared_3d(s[0], s[1])));
    // The total order keeps the sort well defined even for a NaN length, which operator< could not
    // rank consistently.
    std::sort(lengths.begin(), lengths.end(), [](double a, double b) { return std::strong_order(a, b) < 0; });
    // The reach follows the typical segment: the median length times 32, but never less than
    // 0.001. With a median of 0.5 ends up to 16 apart may be joined, and a few very long segments
    // hardly move it. The segments must not be empty; the caller ensures this by returning early
    // when no edge is left.
    const double reach = std::max(32.0 * lengths[lengths.size() / 2], 0.001);
    const double limit = reach * reach;

    // Candidates through a plan grid of the reach: any pair within it lies in neighbouring cells.
    std::map<std::array<std::int64_t, 2>, std::vector<std::uint64_t>> grid;
    auto cell_of = [&](const Vec3& p) {
        return std::array{saturating_cast<std::int64_t>(std::floor(p.x / reach)),
                          saturating_cast<std::int64_t>(std::floor(p.y / reach))};
    };
    for (std::uint64_t v : odd) grid[cell_of(points[v])].push_back(v);
    struct Candidate {
        double distance;
        std::uint64_t a, b;
    };
    std::vector<Candidate> candidates;
    for (std::uint64_t a : odd) {
        const auto c = cell_of(points[a]);
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                auto found = grid.find({c[0] + dx, c[1] + dy});
                if (found == grid.end()) continue;
                for (std::uint64_t b : found->second) {
                    // Takes each pair once, from its lower index, and skips the end itself. It
                    // also means {a, b} is already in ordered form when it is pushed.
                    if (b <= a) continue;
                    const double d = squared_3d(points[a], points[b]);
                    // Written as a negation so that a NaN distance is rejected too.
                    if (!(d <= limit)) continue;
                    // Two ends already joined by an edge gain nothing from a second one, since
                    // walk_loops keeps each neighbour once. The search needs the edges still
                    // sorted, so new ones are added only after all candidates are collected.
                    if (std::binary_search(edges.begin(), edges.end(), Edge{a, b})) continue;
                    candidates.push_back({d, a, b});
                }
            }
    }
    // Equal distances fall back to the vertex indices, so the greedy pairing below does not depend
    // on how the sort treats ties.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
        if (auto order = std::strong_order(x.distance, y.distance); order != 0) return order < 0;
        return std::tie(x.a, x.b) < std::tie(y.a, y.b);
    });
    std::vector<bool> used(points.size(), false);
    for (const Candidate& c : candidates) {
        // Greedy choice: with ends at 0, 1 and 1.5 on a line, the pair 1 and 1.5 is joined first
        // and the end at 0 stays open, because its only partners are taken.
        if (used[c.a] || used[c.b]) continue;
        used[c.a] = used[c.b] = true;
        edges.push_back({c.a, c.b});
    }
    std::sort(edges.begin(), edges.end());
}

// Closes every component that is one long open chain, by the bridge when it can be traced, else straight.
void close_long_chains(std::vector<Edge>& edges, PointWelder& welder, const std::optional<CutBoundaryContext>& context) {
    // Fixed before the loop. Vertices that a bridge welds later get higher indices and play no
    // part in the component and degree data.
    const std::size_t vertex_count = welder.points().size();
    UnionFind components(vertex_count);
    for (const Edge& e : edges) components.join(e[0], e[1]);
    const std::vector<std::uint64_t> degree = degrees_of(edges, vertex_count);
    struct Component {
        std::uint64_t edges = 0;
        std::vector<std::uint64_t> odd;
    };
    // Keyed by root in an ordered map, so components are handled by ascending lowest vertex. That
    // order decides the indices of new bridge vertices.
    std::map<std::uint64_t, Component> by_root;
    for (const Edge& e : edges) ++by_root[components.find(e[0])].edges;
    for (std::uint64_t v = 0; v < vertex_count; ++v)
        if (degree[v] % 2 == 1) by_root[components.find(v)].odd.push_back(v);

    // A chain counts as long from 64 edges or a twentieth of all edges, whichever is greater: with
    // 4000 edges the threshold is 200, with 1000 it is 64.
    const std::uint64_t threshold = std::max<std::uint64_t>(64, edges.size() / 20);
    bool added = false;
    for (const auto& [root, component] : by_root) {
        // Exactly two odd vertices mean one open chain, possibly with loops attached. None means
        // nothing is open, and four or more leave it unclear which ends belong together, so those
        // components stay as they are.
        if (component.odd.size() != 2 || component.edges < threshold) continue;
        const std::uint64_t a = component.odd[0], b = component.odd[1];
        // Copies, not references: weld_point may grow the point vector during the loop and move
        // its storage.
        const Vec3 pa = welder.points()[a], pb = welder.points()[b];
        const double d = std::sqrt(squared_plan(pa, pb));
        std::optional<std::vector<Vec3>> path;
        // Ends less than 1 apart in plan get the straight edge. The limit also keeps d away from
        // zero, by which trace_cut_bridge divides.
        if (context && d >= 1.0) path = trace_cut_bridge(pa, pb, d, *context);
        if (path) {
            // The path starts and ends on contour nodes near a and b rather than on the ends
            // themselves, so the chain is linked from a to the first node and from the last node
            // to b. Consecutive points that weld to one vertex add no edge.
            std::uint64_t previous = a;
            for (const Vec3& p : *path) {
                const std::uint64_t v = welder.weld_point(p);
                if (v != previous) edges.push_back(ordered(previous, v));
                previous = v;
            }
            if (previous != b) edges.push_back(ordered(previous, b));
        } else {
            edges.push_back(ordered(a, b));
        }
        added = true;
    }
    // Restores the order that walk_loops uses for its starting edges and for the neighbours of
    // each vertex.
    if (added) std::sort(edges.begin(), edges.end());
}

// Turns a closed walk of vertex indices into ring points, or nothing when too little is left in
// plan. Points within 1e-4 in plan of the last one kept are dropped, so a vertical segment
// collapses to a single point.
std::optional<CutRing> finish_ring(const std::vector<std::uint64_t>& walk, const std::vector<Vec3>& points) {
    CutRing ring;
    ring.reserve(walk.size());
    for (std::size_t i = 0; i + 1 < walk.size(); ++i) {  // the walk ends on its first vertex again
        const Vec3& p = points[walk[i]];
        if (ring.empty() || squared_plan(p, ring.back()) > 1e-8) ring.push_back(p);
    }
    // The loop compares only successive points, so the last against the first needs its own check.
    // The ring is stored without repeating its first point.
    if (ring.size() >= 2 && squared_plan(ring.back(), ring.front()) <= 1e-8) ring.pop_back();
    if (ring.size() <= 2) return std::nullopt;
    // The plan area about the first point: at mine coordinates a plain shoelace rounds off by about 1e-4 m²,
    // and a loop of no area (its points on one plan line) would pass as a ring.
    if (!(std::abs(model::signed_plan_area(ring)) > 1e-8)) return std::nullopt;
    return ring;
}

// Follows unvisited edges from each starting edge until the walk returns to that edge's first
// vertex. Every step consumes an edge, so the walk ends. Where more than two edges meet it takes
// the first free neighbour in list order, and a walk may therefore pass through the same vertex
// more than once before it closes.
std::vector<CutRing> walk_loops(const std::vector<Edge>& edges, const std::vector<Vec3>& points) {
    std::vector<std::vector<std::uint64_t>> neighbours(points.size());
    auto link = [&](std::uint64_t from, std::uint64_t to) {
        auto& list = neighbours[from];
        // Closing chains can add an edge that already exists; keeping neighbours unique makes such
        // repeats harmless.
        if (std::find(list.begin(), list.end(), to) == list.end()) list.push_back(to);
    };
    for (const Edge& e : edges) {
        link(e[0], e[1]);
        link(e[1], e[0]);
    }
    std::unordered_set<Edge, EdgeHash> visited;
    std::vector<CutRing> rings;
    for (const Edge& e : edges) {
        if (!visited.insert(e).second) continue;
        std::vector<std::uint64_t> walk{e[0], e[1]};
        std::uint64_t previous = e[0], current = e[1];
        bool closed = false;
        while (true) {
            std::optional<std::uint64_t> next;
            for (std::uint64_t n : neighbours[current])
                if (n != previous && !visited.contains(ordered(current, n))) {
                    next = n;
                    break;
                }
            if (!next) break;  // open: abandoned, its edges stay visited
            visited.insert(ordered(current, *next));
            walk.push_back(*next);
            if (*next == e[0]) {
                closed = true;
                break;
            }
            previous = current;
            current = *next;
        }
        if (!closed) continue;
        if (auto ring = finish_ring(walk, points)) rings.push_back(std::move(*ring));
    }
    return rings;
}

// The zero contour of a grid of values by marching squares, as plan segments.
std::vector<std::array<Vec2, 2>> zero_contour(const std::vector<double>& values, std::uint64_t nx, std::uint64_t ny,
                                              auto node_position) {
    std::vector<std::array<Vec2, 2>> segments;
    for (std::uint64_t j = 0; j + 1 < ny; ++j)
        for (std::uint64_t i = 0; i + 1 < nx; ++i) {
            // Corners run round the cell, so side k joins corner k to corner k + 1, and
            // neighbouring cells share the values at both ends of their common side.
            const std::array<std::uint64_t, 4> corners{j * nx + i, j * nx + i + 1, (j + 1) * nx + i + 1, (j + 1) * nx + i};
            const std::array<std::array<std::uint64_t, 2>, 4> node_ij{
                {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}}};
            Vec2 crossings[4];
            int count = 0;
            for (int side = 0; side < 4; ++side) {
                const int from = side, to = (side + 1) % 4;
                const double fa = values[corners[from]], fb = values[corners[to]];
                // Zero counts as not positive, so a side is either crossed or not and the count
                // for a cell is 0, 2 or 4. It also means fa and fb differ at the division below.
                if ((fa > 0.0) == (fb > 0.0)) continue;
                // Linear interpolation of the zero: fa = 3 and fb = -1 give t = 0.75, three
                // quarters of the way to the second corner.
                const double t = std::clamp(fa / (fa - fb), 0.0, 1.0);
                const Vec2 pa = node_position(node_ij[from][0], node_ij[from][1]);
                const Vec2 pb = node_position(node_ij[to][0], node_ij[to][1]);
                crossings[count++] = pa + (pb - pa) * t;
            }
            // With four crossings, where opposite corners share a sign, the sides are paired in
            // the order visited: 0 with 1 and 2 with 3. No centre value is sampled to choose the
            // other pairing.
            if (count >= 2) segments.push_back({crossings[0], crossings[1]});
            if (count == 4) segments.push_back({crossings[2], crossings[3]});
        }
    return segments;
}

// A zero vector gives 0 times infinity, a NaN, which the finite check turns into the zero vector.
// Such a direction then scores 0 against any heading.
Vec2 unit_or_zero(Vec2 v) {
    const double l = model::length(v);
    const Vec2 u = v * (1.0 / l);
    return std::isfinite(u.x) && std::isfinite(u.y) ? u : Vec2{0.0, 0.0};
}

}  // namespace

std::size_t PointWelder::CellHash::operator()(const std::array<std::int64_t, 2>& k) const noexcept {
    const auto x = static_cast<std::uint64_t>(k[0]), y = static_cast<std::uint64_t>(k[1]);
    return static_cast<std::size_t>((x * 0x9E3779B97F4A7C15ull) ^ (y * 0xC2B2AE3D27D4EB4Full + (x >> 17)));
}

// Saturates instead of overflowing, so extreme coordinates share the outermost cells and are told
// apart only by the distance test.
std::array<std::int64_t, 2> PointWelder::cell_of(const Vec3& p) const {
    return {saturating_cast<std::int64_t>(std::floor(p.x / cell_size_)),
            saturating_cast<std::int64_t>(std::floor(p.y / cell_size_))};
}

// Looking one cell to each side suffices only while the cell size is at least the tolerance, as in
// both uses here. The cells are plan cells but the distance is 3-D, so points stacked vertically
// share a cell and remain separate vertices. Vertices never move: a point is compared with the
// stored position, not with others merged into it.
std::uint64_t PointWelder::weld_point(const Vec3& p) {
    const auto cell = cell_of(p);
    for (std::int64_t dx = -1; dx <= 1; ++dx)
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
            std::int64_t cx, cy;  // a neighbour beyond the key range cannot hold points
            if (__builtin_add_overflow(cell[0], dx, &cx) || __builtin_add_overflow(cell[1], dy, &cy)) continue;
            auto found = cells_.find({cx, cy});
            if (found == cells_.end()) continue;
            for (std::uint64_t index : found->second)
                if (squared_3d(points_[index], p) <= tolerance_squared_) return index;
        }
    const std::uint64_t index = points_.size();
    points_.push_back(p);
    cells_[cell].push_back(index);
    return index;
}

std::optional<double> surface_elevation_at(const TriangulationMesh& mesh, const TriangulationIndex& index, bool highest,
                                           Vec2 point, std::vector<std::uint64_t>& stack) {
    // The signed height of a point at z = 0 above the surface is minus the surface's elevation; the smallest
    // such height belongs to the highest face.
    const SurfaceClipQuery query{0.0, &mesh, &index, highest, false};
    auto offset = model::spatial::vertical_offset_to_surface({point.x, point.y, 0.0}, query, stack);
    if (!offset) return std::nullopt;
    return -*offset;
}

std::optional<std::vector<Vec3>> trace_cut_bridge(const Vec3& a, const Vec3& b, double d,
                                                  const CutBoundaryContext& context) {
    // The grid box extends past both ends by half their distance, at least 100, to leave room for
    // a contour that bulges sideways.
    const double margin = std::max(d / 2.0, 100.0);
    const double x0 = std::min(a.x, b.x) - margin, y0 = std::min(a.y, b.y) - margin;
    const double width = std::max(a.x, b.x) + margin - x0, height = std::max(a.y, b.y) + margin - y0;
    // The spacing aims at d / 300 held between 2 and 8, so d = 1200 gives 4.
    double step = std::min(8.0, std::max(2.0, d / 300.0));
    double nxd = 0.0, nyd = 0.0;
    while (true) {
        nxd = std::ceil(width / step) + 1.0;
        nyd = std::ceil(height / step) + 1.0;
        // Coarsens until the grid has at most 500000 nodes. For d = 6000 along x the box is 12000
        // by 6000: step 8 gives 1501 × 751 nodes, step 12 gives 1001 × 501, still slightly too
        // many, and step 18 gives 668 × 335. The negated test also lets NaN leave the loop, to be
        // refused below before the cast to integers.
        if (!(nxd * nyd > 500000.0)) break;
        step *= 1.5;
    }
    if (!(nxd >= 2.0) || !(nyd >= 2.0)) return std::nullopt;
    const auto nx = static_cast<std::uint64_t>(nxd), ny = static_cast<std::uint64_t>(nyd);
    // Spreads the nodes evenly so that the outer ones lie on the box edges; the real spacing is
    // therefore at most step.
    auto node_position = [&](std::uint64_t i, std::uint64_t j) {
        return Vec2{x0 + width * static_cast<double>(i) / static_cast<double>(nx - 1),
                    y0 + height * static_cast<double>(j) / static_cast<double>(ny - 1)};
    };

    const bool stockpile = context.is_stockpile;
    std::vector<double> values(nx * ny);
    // Each chunk writes only its own range of values and has its own stack, so the chunks share
    // nothing they modify.
    cuts::for_each_chunk(values.size(), [&](std::size_t, std::size_t begin, std::size_t end) {
        std::vector<std::uint64_t> stack;
        for (std::size_t k = begin; k < end; ++k) {
            const Vec2 p = node_position(k % nx, k / nx);
            const auto zs = surface_elevation_at(*context.solid, *context.solid_index, stockpile, p, stack);
            if (!zs) {
                // Where the solid is absent the value is strongly negative, and where only the
                // topology is absent strongly positive. The contour thus also follows the solid's
                // outline: between 2 and -1000000 the crossing falls almost on the node with the
                // value 2.
                values[k] = -1'000'000.0;
                continue;
            }
            const auto zt = surface_elevation_at(*context.topology, *context.topology_index, !stockpile, p, stack);
            if (!zt) {
                values[k] = 1'000'000.0;
                continue;
            }
            // Positive where a stockpile stands above the topology or a pit lies below it. The
            // solid's highest face is set against the topology's lowest for a stockpile, and its
            // lowest against the topology's highest for a pit.
            values[k] = stockpile ? *zs - *zt : *zt - *zs;
        }
    });

    // Neighbouring cells compute a shared crossing from opposite directions and may differ by
    // rounding. Welding within half a step joins them, and segments shorter than that can collapse
    // to one node and are dropped.
    PointWelder contour(step / 2.0, (step / 2.0) * (step / 2.0));
    std::vector<Edge> edges;
    for (const auto& segment : zero_contour(values, nx, ny, node_position)) {
        const std::uint64_t u = contour.weld_point({segment[0].x, segment[0].y, 0.0});
        const std::uint64_t v = contour.weld_point({segment[1].x, segment[1].y, 0.0});
        if (u != v) edges.push_back(ordered(u, v));
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    const std::vector<Vec3>& nodes = contour.points();
    std::vector<std::vector<std::uint64_t>> neighbours(nodes.size());
    for (const Edge& e : edges) {
        neighbours[e[0]].push_back(e[1]);
        neighbours[e[1]].push_back(e[0]);
    }
    auto nearest_to = [&](const Vec3& target) {
        std::optional<std::uint64_t> best;
        double best_distance = 0.0;
        for (std::uint64_t v = 0; v < nodes.size(); ++v) {
            // A node whose segments all collapsed has no neighbours and could not be walked from
            // or reached.
            if (neighbours[v].empty()) continue;
            const double dist = squared_plan(nodes[v], target);
            if (!best || dist < best_distance) {
                best = v;
                best_distance = dist;
            }
        }
        return best;
    };
    const auto start = nearest_to(a), target = nearest_to(b);
    if (!start || !target || *start == *target) return std::nullopt;

    std::vector<std::uint64_t> path{*start};
    std::vector<bool> visited(nodes.size(), false);
    visited[*start] = true;
    // The first step is judged against the straight direction to the target, each later one
    // against the step just taken, so the walk prefers to go straight on at branches.
    Vec2 heading = unit_or_zero(model::plan(nodes[*target]) - model::plan(nodes[*start]));
    std::uint64_t current = *start;
    while (current != *target) {
        std::optional<std::uint64_t> best;
        double best_score = 0.0;
        for (std::uint64_t n : neighbours[current]) {
            if (visited[n]) continue;
            const Vec2 step_vector = model::plan(nodes[n]) - model::plan(nodes[current]);
            const double score = model::dot(unit_or_zero(step_vector), heading);
            // The highest cosine wins, and on a tie the later neighbour.
            if (!best || score >= best_score) {
                best = n;
                best_score = score;
            }
        }
        // There is no backtracking: a dead end gives up the whole trace, and close_long_chains
        // then uses a straight edge.
        if (!best) return std::nullopt;
        visited[*best] = true;
        path.push_back(*best);
        heading = unit_or_zero(model::plan(nodes[*best]) - model::plan(nodes[current]));
        current = *best;
    }

    std::vector<Vec3> points;
    points.reserve(path.size());
    std::vector<std::uint64_t> stack;
    for (std::uint64_t v : path) {
        const Vec2 p = model::plan(nodes[v]);
        double z;
        if (auto zs = surface_elevation_at(*context.solid, *context.solid_index, stockpile, p, stack)) {
            z = *zs;
        } else {
            const double along = std::sqrt(squared_plan({p.x, p.y, 0.0}, a));
            // Off the solid, height follows the plan distance from a: 25 along a d of 100 between
            // heights 50 and 70 gives 55. The clamp holds points farther away than d at b's
            // height.
            z = a.z + (b.z - a.z) * std::clamp(along / d, 0.0, 1.0);
        }
        points.push_back({p.x, p.y, z});
    }
    return points;
}

Result<std::vector<CutRing>> build_topology_cut_boundary(std::span<const CutSegment> segments,
                                                         const std::optional<CutBoundaryContext>& context,
                                                         const std::atomic<bool>* cancel) {
    const auto stopped = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    // The second argument is the square of the first, so ends within 1e-4 in 3-D become one
    // vertex.
    PointWelder welder(1e-4, 1e-8);
    std::vector<Edge> all;
    all.reserve(segments.size());
    for (const CutSegment& s : segments) {
        const std::uint64_t a = welder.weld_point(s[0]);
        const std::uint64_t b = welder.weld_point(s[1]);
        if (a != b) all.push_back(ordered(a, b));
    }
    // Parity: an edge met an even number of times (a seam between two clipped pieces) cancels.
    std::sort(all.begin(), all.end());
    std::vector<Edge> edges;
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i;
        while (j < all.size() && all[j] == all[i]) ++j;
        // An edge met three times stays once; one met twice disappears.
        if ((j - i) % 2 == 1) edges.push_back(all[i]);
        i = j;
    }
    if (edges.empty()) return fail("{}", no_boundary_message);

    if (stopped()) return fail("Cancelled");
    // Small gaps go first, so that pieces they join are counted as one chain against the length
    // threshold of the next phase.
    close_small_gaps(edges, welder.points(), segments);
    if (stopped()) return fail("Cancelled");
    close_long_chains(edges, welder, context);
    if (stopped()) return fail("Cancelled");
    // Fetches the points anew, since closing chains may have added vertices that the edges now
    // refer to.
    std::vector<CutRing> rings = walk_loops(edges, welder.points());
    if (rings.empty()) return fail("{}", no_boundary_message);
    return rings;
}

}  // namespace vantric::triangulation_editing::merge
