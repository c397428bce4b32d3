/*
 * Cuts a topology surface against the lower envelope of a pit shell. The shell's edges are
 * triangulated in plan, and each resulting face takes the plane of the lowest shell face at its
 * centroid or is marked uncovered. Every topology face is then intersected with the envelope
 * triangles near it, and either passes whole or is replaced by clipped pieces. The envelope must
 * be complete before cutting starts, because the parallel chunks all read it.
 */
#include "triangulation_editing/cuts/pit_shell_cut.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "triangulation_editing/cuts/boxed_cdt.h"

namespace vantric::triangulation_editing::cuts {

namespace {

using model::spatial::ClipPoint;

}  // namespace

// The arrangement is split along shell edges, so the shell faces found at the centroid stand for
// the whole plan face. With two of them at heights 12 and 10 there, the one at 10 supplies the
// plane for all three corners. Without any, the corners stay at z = 0 and `covered` keeps its
// default.
std::optional<EnvelopeTriangle> lower_envelope_face(const std::array<Vec2, 3>& face, const std::vector<Triangle>& shell_faces,
                                                    const TriangulationIndex& shell_index) {
    EnvelopeTriangle out;
    for (int i = 0; i < 3; ++i) out.corners[i] = {face[i].x, face[i].y, 0.0};
    // Drops slivers, and through the negation NaN areas as well; the limit also keeps the plane
    // heights computed later on these triangles well defined.
    if (!(plan_area(out.corners) > 1e-12)) return std::nullopt;

    const Vec2 c = (face[0] + face[1] + face[2]) * (1.0 / 3.0);
    const Triangle* chosen = nullptr;
    double lowest = 0.0;
    for (std::uint64_t candidate : model::spatial::query_triangles_in_box(shell_index, c.x, c.y, c.x, c.y)) {
        const Triangle& s = shell_faces[candidate];
        PlanWeights w;
        // Vertical shell faces end here: their edges shaped the arrangement, but they have no
        // single height at a plan point.
        if (!plan_weights(s, c.x, c.y, w)) continue;
        // The small negative allowance keeps a face whose edge runs through the centroid from
        // being missed through rounding.
        if (w.l0 < -1e-9 || w.l1 < -1e-9 || w.l2 < -1e-9) continue;
        const double height = w.l0 * s[0].z + w.l1 * s[1].z + w.l2 * s[2].z;
        if (chosen == nullptr || height < lowest) {
            chosen = &s;
            lowest = height;
        }
    }
    if (chosen != nullptr) {
        out.covered = true;
        // The chosen face has a plan extent (its weights were found above), so this is its plane's height.
        for (Vec3& corner : out.corners) corner.z = plane_height_or_mean(*chosen, corner.x, corner.y);
    }
    return out;
}

// Collects the pieces of a face first and decides afterwards, so that a face which never rises
// above the envelope comes out as its single original triangle instead of being fragmented along
// the envelope's edges.
MeshPart cut_topology_faces(const TriangulationMesh& topology, std::size_t begin, std::size_t end,
                            const PitShellEnvelope& envelope) {
    MeshPart out;
    out.vertices.reserve(3 * (end - begin));
    out.faces.reserve(end - begin);
    std::vector<std::vector<ClipPoint>> pieces;
    for (std::size_t i = begin; i < end; ++i) {
        const Triangle face = face_corners(topology, topology.faces()[i]);
        const auto candidates = query_triangles_under(envelope.index, face);
        const bool touched = !candidates.empty();
        bool rises = false;
        pieces.clear();
        for (std::uint64_t e : candidates) {
            const std::vector<Vec3> overlap = model::spatial::intersect_triangles_xy(face, envelope.triangles[e]);
            if (overlap.size() < 3) continue;
            std::vector<ClipPoint> polygon;
            polygon.reserve(overlap.size());
            if (envelope.covered[e]) {
                const Triangle& t = envelope.triangles[e];
                for (const Vec3& p : overlap) {
                    // Positive above the envelope, negative below: a point at 105 over a plane at
                    // 100 gives 5. Up to 1e-9 counts as touching and does not cause a cut.
                    const double d = p.z - plane_height_or_mean(t, p.x, p.y);
                    if (d > 1e-9) rises = true;
                    polygon.push_back({p.x, p.y, p.z, d});
                }
                pieces.push_back(model::spatial::clip_polygon_by_signed_distance(std::move(polygon), false));
            } else {
                // Beyond the shell's footprint there is no height to compare with, so the overlap
                // is kept entire; leaving it out would open a hole in a face that is cut
                // elsewhere.
                for (const Vec3& p : overlap) polygon.push_back({p.x, p.y, p.z, 0.0});
                pieces.push_back(std::move(polygon));
            }
        }
        if (touched && rises) {
            for (const auto& piece : pieces) model::spatial::fan_triangulate_polygon(piece, out.vertices, out.faces);
        } else {
            append_triangle(face, out.vertices, out.faces);
        }
    }
    return out;
}

// Both mesh pointers must be set, as they are dereferenced at once. The cancel flag is read
// between phases, after the shell index and after the envelope.
CutJobResult cut_topology_with_pit_shell(const PitShellCutInput& input, const std::atomic<bool>& cancel,
                                         const ProgressSink& progress) {
    const TriangulationMesh& shell = *input.shell;
    const TriangulationMesh& topology = *input.topology;

    // Shell preparation: faces of 3-D area above 1e-9 (vertical ones included; a NaN area is kept and its
    // coordinates are tested below).
    if (shell.faces().empty()) return fail("Pit shell contains no faces");
    std::vector<Triangle> kept;
    for (const Face& f : shell.faces()) {
        const Triangle t = face_corners(shell, f);
        if (!(area_3d(t) <= 1e-9)) kept.push_back(t);
    }
    if (kept.empty()) return fail("Pit shell contains no usable (non-degenerate) faces");
    TriangulationIndex shell_index = VANTRIC_TRY(index_of_triangles(kept));
    if (cancel.load(std::memory_order_relaxed)) return fail("{}", cancelled_message);
    report_progress(progress, 0.2);

    // The lower envelope.
    Vec2 lo{INFINITY, INFINITY}, hi{-INFINITY, -INFINITY};
    for (const Triangle& t : kept)
        for (const Vec3& p : t) {
            // fmin and fmax ignore a NaN operand, so one bad coordinate does not spoil the bounds;
            // the loop that adds the points refuses it.
            lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y)};
            hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y)};
        }
    BoxedCdtInput cdt_input(lo, hi.x - lo.x, hi.y - lo.y);
    for (const Triangle& t : kept) {
        std::uint32_t ids[3];
        for (int k = 0; k < 3; ++k) {
            if (!std::isfinite(t[k].x) || !std::isfinite(t[k].y)) return fail("Pit shell contains non-finite coordinates");
            ids[k] = cdt_input.add_point(model::plan(t[k]));
        }
        cdt_input.add_edge(ids[0], ids[1]);
        cdt_input.add_edge(ids[1], ids[2]);
        cdt_input.add_edge(ids[2], ids[0]);
    }
    const BoxedCdt cdt = VANTRIC_TRY(build_boxed_cdt(
        cdt_input, {"Pit shell envelope", "Pit shell CDT bulk load failed: {}",
                    "Pit shell CDT dropped vertices unexpectedly during bulk load"}));
    const std::vector<PlanTriangle> arrangement = cdt_face_triangles(cdt);

    // One slot per arrangement face lets the threads write without locking, and the sequential
    // pass after it keeps the arrangement's order.
    std::vector<std::optional<EnvelopeTriangle>> mapped(arrangement.size());
    parallel_for_each_index(arrangement.size(),
                            [&](std::size_t i) { mapped[i] = lower_envelope_face(arrangement[i], kept, shell_index); });
    PitShellEnvelope envelope;
    bool any_covered = false;
    for (auto& m : mapped) {
        if (!m) continue;
        // `triangles`, `covered` and the index built below must stay in step, because
        // cut_topology_faces uses one candidate number for all of them.
        envelope.triangles.push_back(m->corners);
        envelope.covered.push_back(m->covered ? 1 : 0);
        any_covered = any_covered || m->covered;
    }
    mapped = {};
    // Happens for instance when all kept faces are vertical.
    if (!any_covered) return fail("Pit shell has no XY footprint to build a lower envelope from");
    envelope.index = VANTRIC_TRY(index_of_triangles(envelope.triangles));
    if (cancel.load(std::memory_order_relaxed)) return fail("{}", cancelled_message);
    report_progress(progress, 0.5);

    // Cutting the topology.
    const std::size_t n = topology.faces().size();
    std::vector<MeshPart> chunks(chunk_count_for(n));
    std::atomic<std::uint64_t> done{0};
    for_each_chunk(n, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
        chunks[chunk] = cut_topology_faces(topology, begin, end, envelope);
        const std::uint64_t count = end - begin;
        // fetch_add hands each chunk its own stretch of the count, so a step is reported by the
        // one chunk that crosses it: going from 4000 to 4200 passes 4096, and with n = 10000
        // reports 0.5 + 0.4 × 0.42 = 0.668. The sink is called from pool threads, and reports may
        // arrive out of order.
        const std::uint64_t before = done.fetch_add(count, std::memory_order_relaxed);
        if (crossed_report_step(before, before + count, n))
            report_progress(progress, 0.5 + 0.4 * std::min(1.0, double(before + count) / std::max<double>(n, 1)));
    });
    MeshPart result = join_mesh_parts(std::move(chunks));
    if (result.faces.empty()) return fail("No topology geometry falls outside the pit shell");
    return finish_cut(input.name, std::move(result), fmt::format("Cut topology '{}' to pit shell", input.topology_name));
}

}  // namespace vantric::triangulation_editing::cuts
