#include "model/block_model/ore_triangulation.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <utility>

#include "model/block_model/block_variable_data.h"
#include "model/block_model/ore_shell.h"
#include "model/block_model/world_bounds.h"

namespace vantric::model::block_model {
namespace {

struct CornerKey {
    double x, y, z;
    friend bool operator==(const CornerKey&, const CornerKey&) = default;
};

struct CornerKeyHash {
    std::size_t operator()(const CornerKey& k) const {
        std::uint64_t h = 0xCBF2'9CE4'8422'2325ull;
        for (double v : {k.x, k.y, k.z}) {
            std::uint64_t bits;
            std::memcpy(&bits, &v, 8);
            h = (h ^ bits) * 0x1000'0000'01B3ull;
            h ^= h >> 29;
        }
        return static_cast<std::size_t>(h);
    }
};

constexpr std::uint64_t kCellsBetweenChecks = 4096;

// A line parallel to one local axis: the axis and the millionths keys of the other two coordinates.
struct LineKey {
    int axis;
    double a, b;
    friend bool operator==(const LineKey&, const LineKey&) = default;
};

struct LineKeyHash {
    std::size_t operator()(const LineKey& k) const { return CornerKeyHash{}({k.a, k.b, static_cast<double>(k.axis)}); }
};

// The shell's corners on one line, by their key along it.
using LinePoints = std::vector<std::pair<double, std::uint32_t>>;

LineKey line_through(const Xyz& p, int axis) {
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    return {axis, millionths_key(p[u]), millionths_key(p[v])};
}

// Faces of different planes meet along shared edges, but a corner of one plane's face may lie inside the edge
// of another plane's face (a small block on a big one). Each quad takes the corners that lie inside its
// edges, so that every edge of the welded shell is used once in each direction. The boundary loop keeps the
// quad's orientation; it is fanned from a corner whose two edges carry no extra corner, else from the centre.
void triangulate_quad(const std::array<std::uint32_t, 4>& corner, const std::array<Xyz, 4>& local,
                      const std::unordered_map<LineKey, LinePoints, LineKeyHash>& lines,
                      const std::function<std::uint32_t(const Xyz&)>& centre_index,
                      std::vector<std::array<std::uint32_t, 3>>& out) {
    std::vector<std::uint32_t> loop;
    std::array<bool, 4> edge_split{};
    for (int k = 0; k < 4; ++k) {
        loop.push_back(corner[k]);
        const Xyz& from = local[k];
        const Xyz& to = local[(k + 1) % 4];
        int axis = 0;
        for (int a = 0; a < 3; ++a)
            if (millionths_key(from[a]) != millionths_key(to[a])) axis = a;
        const auto found = lines.find(line_through(from, axis));
        if (found == lines.end()) continue;
        const double lo = millionths_key(from[axis]), hi = millionths_key(to[axis]);
        const LinePoints& points = found->second;
        const auto inside = [&](const std::pair<double, std::uint32_t>& p) {
            return p.first > std::min(lo, hi) && p.first < std::max(lo, hi);
        };
        const std::size_t before = loop.size();
        if (lo < hi) {
            for (const auto& p : points)
                if (inside(p)) loop.push_back(p.second);
        } else {
            for (auto it = points.rbegin(); it != points.rend(); ++it)
                if (inside(*it)) loop.push_back(it->second);
        }
        edge_split[k] = loop.size() != before;
    }
    if (loop.size() == 4) {
        out.push_back({corner[0], corner[1], corner[2]});
        out.push_back({corner[0], corner[2], corner[3]});
        return;
    }
    // Corner k sits between edge k - 1 and edge k.
    for (int k = 0; k < 4; ++k) {
        if (edge_split[k] || edge_split[(k + 3) % 4]) continue;
        const auto start = static_cast<std::size_t>(std::find(loop.begin(), loop.end(), corner[k]) - loop.begin());
        const std::size_t n = loop.size();
        for (std::size_t i = 1; i + 1 < n; ++i) out.push_back({loop[start], loop[(start + i) % n], loop[(start + i + 1) % n]});
        return;
    }
    Xyz mid{};
    for (int a = 0; a < 3; ++a) mid[a] = (local[0][a] + local[2][a]) * 0.5;
    const std::uint32_t centre = centre_index(mid);
    for (std::size_t i = 0; i < loop.size(); ++i) out.push_back({centre, loop[i], loop[(i + 1) % loop.size()]});
}

// Open edges of the welded shell: directed edges without exactly one reverse, or used more than once.
std::uint64_t count_open_edges(const std::vector<std::array<std::uint32_t, 3>>& triangles) {
    std::unordered_map<std::uint64_t, int> directed;
    directed.reserve(triangles.size() * 3);
    const auto key = [](std::uint32_t a, std::uint32_t b) { return (std::uint64_t{a} << 32) | b; };
    for (const auto& t : triangles)
        for (int k = 0; k < 3; ++k) ++directed[key(t[k], t[(k + 1) % 3])];
    std::uint64_t open = 0;
    for (const auto& [edge, uses] : directed) {
        const auto reverse = directed.find(key(static_cast<std::uint32_t>(edge), static_cast<std::uint32_t>(edge >> 32)));
        if (uses != 1 || reverse == directed.end() || reverse->second != 1) ++open;
    }
    return open;
}

}  // namespace

bool passes_ore_filter(double v, OreFilter filter, double first, double second) {
    switch (filter) {
        case OreFilter::AtLeast: return v >= first;
        case OreFilter::AtMost: return v <= first;
        case OreFilter::Between: {
            if (std::isnan(first)) first = second;
            if (std::isnan(second)) second = first;
            return std::fmin(first, second) <= v && v <= std::fmax(first, second);
        }
    }
    return false;
}

Result<OreTriangulation> build_ore_triangulation(const OreJobInput& input, const std::atomic<bool>& cancel,
                                                 const ProgressFn& progress) {
    if (cancel.load(std::memory_order_relaxed)) return fail("Cancelled");
    const BlockVariable* variable = input.model.find_variable(input.variable_name);
    if (!variable) return fail("unknown block variable '{}'", input.variable_name);
    if (!is_numeric_block_type(variable->type_name))
        return fail("variable '{}' is not {} ({})", input.variable_name, "numeric", variable->type_name);
    const SharedValues* column = input.model.find_values(input.variable_name);
    if (!column || !*column) return fail("block variable '{}' has no value column", input.variable_name);
    const ValueArray& values = **column;
    const std::optional<double> declared = block_variable_numeric_empty_value(*variable);

    std::vector<std::uint64_t> selected;
    const auto consider = [&](std::uint64_t block) {
        if (block >= values.size()) return;
        const double v = values[block];
        if (is_missing_block_value(v, declared, false)) return;
        if (passes_ore_filter(v, input.filter, input.first_threshold, input.second_threshold)) selected.push_back(block);
    };
    if (input.renderable && !input.renderable->is_all())
        input.renderable->for_each(consider);
    else
        for (std::uint64_t block = 0; block < input.model.block_count; ++block) consider(block);
    if (selected.empty()) return fail("No blocks match the ore filter");
    if (!input.geometry) return fail("Ore block index {} is out of range", selected.front());

    const std::vector<OreShellQuad> quads = VANTRIC_TRY(build_ore_block_shell(*input.geometry, selected));

    OreTriangulation result;
    result.name = input.output_name;
    result.triangles.reserve(quads.size() * 2);
    std::unordered_map<CornerKey, std::uint32_t, CornerKeyHash> welded;
    welded.reserve(quads.size() * 2);
    bool too_many = false;
    const auto vertex_at = [&](const Xyz& local) -> std::uint32_t {
        const Xyz world = local_to_world(input.model, local);
        const CornerKey key{millionths_key(world[0]), millionths_key(world[1]), millionths_key(world[2])};
        const auto found = welded.find(key);
        if (found != welded.end()) return found->second;
        if (result.vertices.size() >= (std::uint64_t{1} << 32) - 1) {
            too_many = true;
            return 0;
        }
        const auto index = static_cast<std::uint32_t>(result.vertices.size());
        result.vertices.push_back({world[0], world[1], world[2]});
        welded.emplace(key, index);
        return index;
    };
    const double total = static_cast<double>(quads.size());
    // The walk over the faces reports 80 % of the job; the splitting pass after it only checks the flag.
    const auto check = [&](std::uint64_t face, bool report) -> Status {
        if (face % kCellsBetweenChecks != 0) return {};
        if (cancel.load(std::memory_order_relaxed)) return fail("Cancelled");
        if (progress && report) progress(fraction_to_millionths(std::fmin(1.0, static_cast<double>(face) / total) * 0.8));
        return {};
    };

    // Corners first, each on the three axis lines through it.
    std::vector<std::array<std::uint32_t, 4>> corners(quads.size());
    std::unordered_map<LineKey, LinePoints, LineKeyHash> lines;
    lines.reserve(quads.size() * 3);
    for (std::uint64_t face = 0; face < quads.size(); ++face) {
        VANTRIC_TRY(check(face, true));
        for (int c = 0; c < 4; ++c) {
            const Xyz& local = quads[face].corners[c];
            corners[face][c] = vertex_at(local);
            for (int axis = 0; axis < 3; ++axis)
                lines[line_through(local, axis)].emplace_back(millionths_key(local[axis]), corners[face][c]);
        }
        if (too_many) return fail("Ore triangulation has too many vertices");
    }
    for (auto& [line, points] : lines) {
        std::sort(points.begin(), points.end());
        points.erase(std::unique(points.begin(), points.end()), points.end());
    }
    for (std::uint64_t face = 0; face < quads.size(); ++face) {
        VANTRIC_TRY(check(face, false));
        triangulate_quad(corners[face], quads[face].corners, lines, vertex_at, result.triangles);
        if (too_many) return fail("Ore triangulation has too many vertices");
    }
    if (cancel.load(std::memory_order_relaxed)) return fail("Cancelled");
    if (result.triangles.empty()) return fail("Triangulation produced no faces");
    // The shell's quadrilaterals wind into the blocks that own them. A solid's triangles face out of it, as
    // mesh files and the programs that read them expect (its enclosed volume comes out positive), so each
    // triangle is turned over.
    for (auto& triangle : result.triangles) std::swap(triangle[1], triangle[2]);
    result.report_line = fmt::format("Generated ore mesh from block model '{}'", input.model_name);
    // Blocks that touch along an edge or at a corner only leave edges shared by four triangles: such a shell
    // encloses the blocks but is not a closed solid, and is said to be so.
    if (const std::uint64_t open = count_open_edges(result.triangles); open != 0) {
        result.solid = false;
        result.report_line += fmt::format("; the shell is not closed ({} edges are not shared by exactly two "
                                          "faces), so it was kept as a surface",
                                          open);
    }
    return result;
}

}  // namespace vantric::model::block_model
