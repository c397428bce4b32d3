#include "triangulation_editing/merge/merge_job.h"

#include <algorithm>

#include <fmt/core.h>

#include "common/utf8_text.h"

namespace vantric::triangulation_editing::merge {

using triangulation::SurfaceType;
using triangulation::TriangulationBuild;

namespace {

Result<TriangulationBuild> make_surface(std::string name, std::vector<Vec3> vertices, std::vector<Face> faces) {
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
