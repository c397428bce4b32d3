/*
 * Holds the steps that take a cut from loose triangles to a finished surface. Triangles become a
 * spatial index, the plan functions query and measure them, and a phase run through for_each_chunk
 * can fill one MeshPart per chunk. join_mesh_parts then concatenates the parts in slot order, and
 * finish_cut turns the lists into the job's result. No state is shared, but slots and chunks match
 * only while the pool's thread count stays the same.
 */
#include "triangulation_editing/cuts/cut_support.h"

#include <algorithm>
#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "model/polyline_geometry.h"

namespace vantric::triangulation_editing::cuts {

using triangulation::build_result_triangulation;

using triangulation::SurfaceType;
using triangulation::TriangulationBuild;
using triangulation::TriangulationOperationSuccess;

void append_triangle(const Triangle& t, std::vector<Vec3>& vertices, std::vector<Face>& faces) {
    const auto v = static_cast<std::uint32_t>(vertices.size());
    vertices.insert(vertices.end(), t.begin(), t.end());
    faces.push_back({v, v + 1, v + 2});
}

// Triangle i owns vertices 3i to 3i + 2 and face i, so a position found through the index can
// subscript the caller's own list as long as that list keeps its order.
Result<TriangulationIndex> index_of_triangles(std::span<const Triangle> triangles) {
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
    vertices.reserve(triangles.size() * 3);
    faces.reserve(triangles.size());
    for (const Triangle& t : triangles) append_triangle(t, vertices, faces);
    auto mesh = model::triangulation::build_triangulation_mesh(std::move(vertices), std::move(faces));
    if (!mesh) return fail(std::move(mesh.error()));
    return model::spatial::build_triangulation_index(*mesh);
}

void append_mesh_lists(std::vector<Vec3>&& vertices, const std::vector<Face>& faces, MeshPart& target) {
    // Read before the new vertices arrive, since it must count only the old ones: with 6 already
    // there, face {0, 1, 2} becomes {6, 7, 8}.
    const auto offset = static_cast<std::uint32_t>(target.vertices.size());
    if (target.vertices.empty()) {
        target.vertices = std::move(vertices);
    } else {
        target.vertices.insert(target.vertices.end(), vertices.begin(), vertices.end());
    }
    target.faces.reserve(target.faces.size() + faces.size());
    for (const Face& f : faces) target.faces.push_back({f[0] + offset, f[1] + offset, f[2] + offset});
}

void append_mesh_part(MeshPart&& part, MeshPart& target) {
    append_mesh_lists(std::move(part.vertices), part.faces, target);
    part.faces.clear();
}

MeshPart join_mesh_parts(std::vector<MeshPart>&& parts) {
    // Running sums give each part its start: parts of 3, 0 and 6 vertices yield 0, 3, 3, 9, so the
    // third part's faces are raised by 3. The ranges do not overlap, which is why the parallel
    // copies need no lock.
    std::vector<std::size_t> vertex_start(parts.size() + 1, 0), face_start(parts.size() + 1, 0);
    for (std::size_t k = 0; k < parts.size(); ++k) {
        vertex_start[k + 1] = vertex_start[k] + parts[k].vertices.size();
        face_start[k + 1] = face_start[k] + parts[k].faces.size();
    }
    MeshPart out;
    out.vertices.resize(vertex_start.back());
    out.faces.resize(face_start.back());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, parts.size(), 1), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t k = r.begin(); k != r.end(); ++k) {
            std::copy(parts[k].vertices.begin(), parts[k].vertices.end(), out.vertices.begin() + vertex_start[k]);
            const auto offset = static_cast<std::uint32_t>(vertex_start[k]);
            std::transform(parts[k].faces.begin(), parts[k].faces.end(), out.faces.begin() + face_start[k],
                           [offset](const Face& f) { return Face{f[0] + offset, f[1] + offset, f[2] + offset}; });
            // Releases each part once it is copied, instead of holding all of them until the join
            // ends.
            parts[k] = {};
        }
    });
    return out;
}

CutJobResult finish_cut(std::string name, MeshPart&& lists, std::string summary) {
    TriangulationBuild build = VANTRIC_TRY(build_result_triangulation(std::move(name), std::move(lists.vertices),
                                                                      std::move(lists.faces), SurfaceType::Surface));
    return TriangulationOperationSuccess{std::move(build), std::move(summary)};
}

std::size_t pool_thread_count() {
    const int threads = tbb::this_task_arena::max_concurrency();
    return threads > 0 ? static_cast<std::size_t>(threads) : 1;
}

// With 8 threads, 1000 items give ceil(1000 / 32) = 32 per chunk. The lower bound of 1 keeps
// chunk_count_for from dividing by zero when n is 0.
std::size_t chunk_size_for(std::size_t n) {
    const std::size_t parts = 4 * pool_thread_count();
    return std::max<std::size_t>(1, (n + parts - 1) / parts);
}

std::size_t chunk_count_for(std::size_t n) {
    const std::size_t size = chunk_size_for(n);
    return (n + size - 1) / size;
}

void for_each_chunk(std::size_t n, const std::function<void(std::size_t chunk, std::size_t begin, std::size_t end)>& body) {
    const std::size_t size = chunk_size_for(n);
    const std::size_t chunks = chunk_count_for(n);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, chunks, 1), [&](const tbb::blocked_range<std::size_t>& r) {
        // The end is capped at n: 1000 items in chunks of 32 finish with chunk 31 holding items
        // 992 to 999.
        for (std::size_t c = r.begin(); c != r.end(); ++c) body(c, c * size, std::min(n, (c + 1) * size));
    });
}

void parallel_for_each_index(std::size_t n, const std::function<void(std::size_t i)>& body) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 256), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) body(i);
    });
}

bool plan_weights(const Triangle& t, double x, double y, PlanWeights& out) {
    // Twice the signed plan area. Its sign follows the winding and cancels in the divisions below,
    // so either winding gives the same weights. For (0,0), (4,0), (0,4) it is 16, and the point
    // (1,1) gets 0.5, 0.25 and 0.25.
    const double det = (t[1].y - t[2].y) * (t[0].x - t[2].x) + (t[2].x - t[1].x) * (t[0].y - t[2].y);
    // Written as a negated >= so that a NaN determinant is refused too; `out` is then left
    // untouched.
    if (!(std::abs(det) >= 1e-12)) return false;
    out.l0 = ((t[1].y - t[2].y) * (x - t[2].x) + (t[2].x - t[1].x) * (y - t[2].y)) / det;
    out.l1 = ((t[2].y - t[0].y) * (x - t[2].x) + (t[0].x - t[2].x) * (y - t[2].y)) / det;
    out.l2 = 1.0 - out.l0 - out.l1;
    return true;
}

double plane_height_or_mean(const Triangle& t, double x, double y) {
    PlanWeights w;
    if (!plan_weights(t, x, y, w)) return (t[0].z + t[1].z + t[2].z) / 3.0;
    return w.l0 * t[0].z + w.l1 * t[1].z + w.l2 * t[2].z;
}

PlanBounds plan_bounds(const Triangle& t) {
    return {std::min({t[0].x, t[1].x, t[2].x}), std::min({t[0].y, t[1].y, t[2].y}), std::max({t[0].x, t[1].x, t[2].x}),
            std::max({t[0].y, t[1].y, t[2].y})};
}

std::vector<std::uint64_t> query_triangles_under(const TriangulationIndex& index, const Triangle& t) {
    const PlanBounds b = plan_bounds(t);
    return model::spatial::query_triangles_in_box(index, b.min_x, b.min_y, b.max_x, b.max_y);
}

double plan_area(const Triangle& t) { return std::abs(model::signed_plan_area(t)); }

// Unlike plan_area this does not vanish for a vertical face: (0,0,0), (2,0,0), (0,0,3) has plan
// area 0 but 3-D area 3.
double area_3d(const Triangle& t) { return 0.5 * model::length(model::cross(t[1] - t[0], t[2] - t[0])); }

}  // namespace vantric::triangulation_editing::cuts
