#include "triangulation_editing/merge/merge_job.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/core.h>

#include "common/utf8_text.h"
#include "triangulation_editing/merge/cut_boundary.h"

namespace vantric::triangulation_editing::merge {

using triangulation::SurfaceType;
using triangulation::TriangulationBuild;

namespace {

// Plan area below which a face counts as a vertical wall (as the include's phases count it).
constexpr double vertical_plan_area = 1e-10;

double twice_plan_area(const Vec3& a, const Vec3& b, const Vec3& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

}  // namespace

void weld_and_orient_sheet(std::vector<Vec3>& vertices, std::vector<Face>& faces) {
    // The include appends each clipped piece with vertices of its own: welded, pieces that meet corner to
    // corner share those vertices. The weld adds no vertex, so where one piece's edge ends partway along a
    // neighbour's (pieces cut over different cells meet so along the seam) the two keep their own edges:
    // the plan is covered once, but the result is not stitched there. Vertices that more faces use are
    // welded first, so that they keep their place and a piece's own copy of a point close to one of them
    // moves onto it; the other way round, a terrain vertex a fraction of a micron from the cut would move,
    // and the whole faces around it would overlap the pieces beside them.
    std::vector<std::uint32_t> uses(vertices.size(), 0);
    for (const Face& f : faces)
        for (std::uint32_t v : f) ++uses[v];
    std::vector<std::size_t> order(vertices.size());
    for (std::size_t v = 0; v < order.size(); ++v) order[v] = v;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return uses[a] > uses[b]; });
    PointWelder welder(1e-4, 1e-8);
    std::vector<std::uint64_t> welded(vertices.size());
    for (std::size_t v : order) welded[v] = welder.weld_point(vertices[v]);
    std::vector<Face> kept;
    kept.reserve(faces.size());
    for (const Face& f : faces) {
        const Face w{static_cast<std::uint32_t>(welded[f[0]]), static_cast<std::uint32_t>(welded[f[1]]),
                     static_cast<std::uint32_t>(welded[f[2]])};
        if (w[0] == w[1] || w[1] == w[2] || w[0] == w[2]) continue;  // collapsed by the weld
        kept.push_back(w);
    }
    // A face met twice (the same three corners, in either turn) is kept once.
    {
        std::vector<std::pair<std::array<std::uint32_t, 3>, std::size_t>> order;
        order.reserve(kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            std::array<std::uint32_t, 3> sorted = kept[i];
            std::sort(sorted.begin(), sorted.end());
            order.emplace_back(sorted, i);
        }
        std::sort(order.begin(), order.end());
        std::vector<std::uint8_t> drop(kept.size(), 0);
        for (std::size_t i = 1; i < order.size(); ++i)
            if (order[i].first == order[i - 1].first) drop[order[i].second] = 1;
        std::vector<Face> unique;
        unique.reserve(kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (!drop[i]) unique.push_back(kept[i]);
        kept = std::move(unique);
    }
    vertices = welder.points();

    // Every face with plan extent looks up, as a terrain does (a pit's walls seen from inside it, a
    // stockpile's from outside); a vertical wall takes the turn of a neighbour across a shared edge.
    std::vector<std::uint8_t> oriented(kept.size(), 0);
    std::vector<std::size_t> queue;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        Face& f = kept[i];
        const double area2 = twice_plan_area(vertices[f[0]], vertices[f[1]], vertices[f[2]]);
        if (std::abs(area2) * 0.5 <= vertical_plan_area) continue;
        if (area2 < 0) std::swap(f[1], f[2]);
        oriented[i] = 1;
        queue.push_back(i);
    }
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> by_edge;
    auto edge_key = [](std::uint32_t a, std::uint32_t b) {
        return (std::uint64_t{std::min(a, b)} << 32) | std::max(a, b);
    };
    for (std::size_t i = 0; i < kept.size(); ++i)
        for (int k = 0; k < 3; ++k) by_edge[edge_key(kept[i][k], kept[i][(k + 1) % 3])].push_back(i);
    for (std::size_t q = 0; q < queue.size(); ++q) {
        const Face& f = kept[queue[q]];
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = f[k], b = f[(k + 1) % 3];
            for (std::size_t n : by_edge[edge_key(a, b)]) {
                if (oriented[n]) continue;
                Face& g = kept[n];
                // The neighbour must run the shared edge b -> a.
                for (int j = 0; j < 3; ++j)
                    if (g[j] == a && g[(j + 1) % 3] == b) {
                        std::swap(g[1], g[2]);
                        break;
                    }
                oriented[n] = 1;
                queue.push_back(n);
            }
        }
    }
    faces = std::move(kept);
}

namespace {

Result<TriangulationBuild> make_surface(std::string name, std::vector<Vec3> vertices, std::vector<Face> faces) {
    weld_and_orient_sheet(vertices, faces);
    TriangulationBuild out;
    out.name = std::move(name);
    out.edges = face_edge_pairs(faces);
    auto mesh = model::triangulation::build_triangulation_mesh(std::move(vertices), std::move(faces));
    if (!mesh) return fail(std::move(mesh.error()));
    auto shared = std::make_shared<const TriangulationMesh>(std::move(*mesh));
    out.index = std::make_shared<const TriangulationIndex>(model::spatial::build_triangulation_index(*shared));
    out.vertex_order =
        std::make_shared<const std::vector<std::uint32_t>>(model::triangulation::face_order_by_morton_key(*shared));
    out.mesh = std::move(shared);
    out.surface_type = SurfaceType::Surface;
    return out;
}

}  // namespace

std::vector<EdgePair> face_edge_pairs(const std::vector<Face>& faces) {
    std::vector<EdgePair> out;
    out.reserve(faces.size() * 3);
    for (const Face& f : faces)
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = f[k], b = f[(k + 1) % 3];
            out.push_back({std::min(a, b), std::max(a, b)});
        }
    return out;
}

std::string two_entity_base_name(std::string_view name) {
    // The last normal component: split at "/", "." components ignored; ".." or nothing ends without one.
    std::string_view last;
    bool normal = false;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t slash = name.find('/', start);
        const std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!part.empty() && part != ".") {
            last = part;
            normal = part != "..";
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    std::string_view stem = name;
    if (normal) {
        const std::size_t dot = last.rfind('.');
        stem = (dot == std::string_view::npos || dot == 0) ? last : last.substr(0, dot);
    }
    const std::string valid = to_valid_utf8(stem);
    return std::string(trim_unicode_whitespace(valid));
}

Result<IncludeOutcome> merge_shell_into_topology(const IncludeJobInput& input, const std::atomic<bool>& cancel,
                                                 const ProgressSink& progress) {
    IncludeMesh mesh = VANTRIC_TRY(include_shell_in_topology(*input.topology_mesh, *input.topology_index, *input.solid_mesh,
                                                             ProgressSpan{nullptr, 0.0f, 0.85f, &progress, MillionthsProduct::single_precision},
                                                             &cancel));
    if (cancel.load(std::memory_order_relaxed)) return fail("Cancelled");
    if (mesh.faces.empty()) return fail("Combined triangulation produced no faces");

    IncludeOutcome out;
    out.topology_name = input.topology_name;
    out.solid_name = input.solid_name;
    out.retained_topology_faces = mesh.retained_topology_faces;
    out.skipped_closure_cap_faces = mesh.skipped_closure_cap_faces;
    if (!input.two_entities) {
        out.builds.push_back(VANTRIC_TRY(make_surface(input.name, std::move(mesh.vertices), std::move(mesh.faces))));
        return out;
    }

    const std::string base = two_entity_base_name(input.name);
    const auto split_vertex = static_cast<std::ptrdiff_t>(mesh.topology_vertex_count);
    const auto split_face = static_cast<std::ptrdiff_t>(mesh.topology_face_count);
    std::vector<Vec3> topology_vertices(mesh.vertices.begin(), mesh.vertices.begin() + split_vertex);
    std::vector<Face> topology_faces(mesh.faces.begin(), mesh.faces.begin() + split_face);
    std::vector<Vec3> shell_vertices(mesh.vertices.begin() + split_vertex, mesh.vertices.end());
    std::vector<Face> shell_faces;
    shell_faces.reserve(mesh.faces.size() - mesh.topology_face_count);
    const auto offset = static_cast<std::uint32_t>(mesh.topology_vertex_count);
    for (auto f = mesh.faces.begin() + split_face; f != mesh.faces.end(); ++f)
        shell_faces.push_back({(*f)[0] - offset, (*f)[1] - offset, (*f)[2] - offset});
    mesh = {};
    if (topology_faces.empty() || shell_faces.empty()) return fail("Triangulation produced no faces");
    out.builds.push_back(VANTRIC_TRY(
        make_surface(fmt::format("{} ({})", base, "Topology"), std::move(topology_vertices), std::move(topology_faces))));
    out.builds.push_back(
        VANTRIC_TRY(make_surface(fmt::format("{} ({})", base, "Shell"), std::move(shell_vertices), std::move(shell_faces))));
    return out;
}

std::string include_success_message(const IncludeOutcome& outcome) {
    return fmt::format("Included solid '{}' in topology '{}' (retained {} topology faces, skipped {} closure-cap faces)",
                       outcome.solid_name, outcome.topology_name, outcome.retained_topology_faces,
                       outcome.skipped_closure_cap_faces);
}

}  // namespace vantric::triangulation_editing::merge
