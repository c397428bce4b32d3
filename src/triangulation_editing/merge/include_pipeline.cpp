/*
 * Builds the merged mesh in one pass through include_shell_in_topology, whose phases hand their
 * results on by value. Closed cut rings come either straight from the solid's rim or from clipping
 * the solid against the topology, and everything later works from those rings. They feed two
 * separate coverages: one decides how topology faces are cut, the other which pieces of the solid
 * are emitted. Per-face work is split into chunks whose results are gathered in chunk order, so
 * the output does not depend on which chunk ends first. The topology part must be assembled before
 * any solid geometry is appended, because the recorded counts describe a prefix of the lists.
 */
#include "triangulation_editing/merge/include_pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "common/utf8_text.h"
#include "model/diagnostics.h"
#include "model/polyline_geometry.h"
#include "triangulation_editing/merge/closure_caps.h"
#include "triangulation_editing/merge/cut_boundary.h"
#include "triangulation_editing/merge/cut_rings.h"
#include "triangulation_editing/merge/rim_rings.h"
#include "triangulation_editing/merge/shape_cells.h"
#include "triangulation_editing/merge/shape_clip.h"
#include "triangulation_editing/merge/shape_emit.h"
#include "triangulation_editing/merge/topology_boundary.h"

namespace vantric::triangulation_editing::merge {

namespace {

using Clock = std::chrono::steady_clock;

// The phase timer and the switch of the "include diag" lines.
class Diagnostics {
public:
    Diagnostics() : enabled_(include_diagnostics_enabled()), start_(Clock::now()) {}

    // phase() does not reset the clock, so each phase calls this first; without it the next line
    // would also count the time of the phases before.
    void restart() { start_ = Clock::now(); }

    // The first placeholder of the text always receives the elapsed time, already formatted as a
    // string; the caller's arguments fill the placeholders after it.
    template <typename... Args>
    void phase(fmt::format_string<std::string, Args...> text, Args&&... args) const {
        if (!enabled_) return;
        model::report_diagnostic(model::DiagnosticLevel::Debug, include_diagnostics_target,
                                 fmt::format(text, format_diagnostic_duration(Clock::now() - start_),
                                             std::forward<Args>(args)...));
    }

private:
    // Read once at construction, so one run logs all of its phases or none of them.
    bool enabled_;
    Clock::time_point start_;
};

// The early return keeps the area and sorting work out of normal runs. Sizes are point counts per
// ring, cut to the 12 largest, while the largest area is taken over all rings before that cut.
void log_ring_statistics(std::size_t segment_count, const std::vector<CutRing>& rings) {
    if (!include_diagnostics_enabled()) return;
    std::vector<std::size_t> sizes;
    double largest = 0.0;
    for (const CutRing& ring : rings) {
        sizes.push_back(ring.size());
        largest = std::max(largest, std::abs(model::signed_plan_area(ring)));
    }
    std::sort(sizes.begin(), sizes.end(), std::greater<>());
    if (sizes.size() > 12) sizes.resize(12);
    model::report_diagnostic(model::DiagnosticLevel::Debug, include_diagnostics_target,
                             fmt::format("include diag: {} segments -> {} rings, largest sizes [{}], max ring area {:.0f}",
                                         segment_count, rings.size(), fmt::join(sizes, ", "), largest));
}

// Runs `clip` over chunks of the items and joins the mesh parts in chunk order.
template <typename Chunk, typename Run>
std::vector<Chunk> run_chunks(std::size_t n, Run run) {
    // All slots exist before the work starts and each call writes only its own, so no lock is
    // needed and the vector never reallocates under a running chunk.
    std::vector<Chunk> chunks(cuts::chunk_count_for(n));
    cuts::for_each_chunk(n, [&](std::size_t chunk, std::size_t begin, std::size_t end) { chunks[chunk] = run(begin, end); });
    return chunks;
}

// The topology faces in order, whole (their vertices shared through a table, each appended on first use)
// or replaced by their fragment's triangles, which bring their own vertices.
void assemble_topology_part(const TriangulationMesh& topology, const std::vector<TopologyFragment>& fragments,
                            IncludeMesh& out) {
    // Marks a vertex not yet copied. Topology vertices used by no whole face keep this mark and
    // never reach the result.
    constexpr std::uint32_t unmapped = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> table(topology.vertices().size(), unmapped);
    auto map_vertex = [&](std::uint32_t v) {
        if (table[v] == unmapped) {
            // The new index is the list's size before the push. Fragment triangles append to the
            // same list in between, so indices follow the order of first use, not the topology's
            // own numbering.
            table[v] = static_cast<std::uint32_t>(out.vertices.size());
            out.vertices.push_back(topology.vertices()[v]);
        }
        return table[v];
    };
    // A single cursor walks the fragments beside the faces, so they must be in ascending face
    // order with at most one per face. With fragments for faces 2 and 5, faces 0 and 1 are copied
    // whole, 2 is replaced, 3 and 4 are copied, 5 is replaced. A fragment out of order would hold
    // the cursor, and every later fragment would be ignored. One with no triangles removes its
    // face.
    std::size_t next = 0;
    for (std::size_t f = 0; f < topology.faces().size(); ++f) {
        if (next < fragments.size() && fragments[next].face == f) {
            for (const Triangle& t : fragments[next].triangles) cuts::append_triangle(t, out.vertices, out.faces);
            ++next;
            continue;
        }
        const Face& face = topology.faces()[f];
        out.faces.push_back({map_vertex(face[0]), map_vertex(face[1]), map_vertex(face[2])});
    }
    // Taken before solid geometry is appended: merge_shell_into_topology splits the mesh at these
    // counts and subtracts the vertex count from the shell's indices.
    out.topology_vertex_count = out.vertices.size();
    out.topology_face_count = out.faces.size();
    // Counts fragment triangles as well as whole faces, so it can exceed the topology's original
    // face count.
    out.retained_topology_faces = out.faces.size();
}

}  // namespace

bool include_diagnostics_enabled() {
    const char* value = std::getenv("VANTRIC_INCLUDE_DIAG");
    return value != nullptr && is_valid_utf8(value);
}

std::string format_diagnostic_duration(std::chrono::nanoseconds duration) {
    // A negative duration is clamped to zero before the unsigned cast and prints as "0ns".
    const auto total = static_cast<std::uint64_t>(std::max<std::int64_t>(duration.count(), 0));
    struct Unit {
        std::uint64_t nanos;
        int digits;
        const char* suffix;
    };
    for (const Unit& unit : {Unit{1'000'000'000, 9, "s"}, Unit{1'000'000, 6, "ms"}, Unit{1'000, 3, "µs"}}) {
        if (total < unit.nanos) continue;
        std::string text = fmt::format("{}", total / unit.nanos);
        // The remainder is padded with zeros to the unit's full width, or its place value would be
        // lost: 1,050,000 ns gives 1 and "050000", trimmed to "1.05ms"; unpadded it would read
        // "1.5ms".
        std::string fraction = fmt::format("{:0{}}", total % unit.nanos, unit.digits);
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
        if (!fraction.empty()) text += "." + fraction;
        return text + unit.suffix;
    }
    return fmt::format("{}ns", total);
}

Error wrap_vertical_extension_error(const Error& inner) {
    return Error(fmt::format("Pit/stockpile clip failed after vertical rim extension: {}", inner.chain()));
}

Result<IncludeMesh> include_shell_in_topology(const TriangulationMesh& topology, const TriangulationIndex& topology_index,
                                              const TriangulationMesh& solid, const ProgressSpan& progress,
                                              const std::atomic<bool>* cancel) {
    // Relaxed order is enough because the flag guards no other data. With a null pointer the work
    // is never cancelled.
    const auto stopped = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    if (topology.faces().empty()) return fail("Topology contains no faces");
    if (solid.faces().empty()) return fail("Pit/stockpile solid contains no faces");

    // Working copies, since the rim extension adds to these lists while the caller's solid stays
    // untouched.
    std::vector<Vec3> vertices = solid.vertices();
    std::vector<SolidFace> faces;
    faces.reserve(solid.faces().size());
    for (const Face& f : solid.faces()) faces.push_back({f[0], f[1], f[2]});

    const ClosureCapChoice caps = VANTRIC_TRY(choose_closure_caps(vertices, faces, topology, topology_index));
    std::vector<std::uint8_t> mask = caps.mask;
    const bool is_stockpile = caps.is_stockpile;

    Diagnostics diag;
    const TopologyTolerances tolerances = topology_tolerances(topology);
    const std::vector<CutSegment> rim = rim_segments(vertices, faces, mask);
    std::optional<std::vector<CutRing>> rim_loops = rim_rings(rim);
    // The first test also guards the dereference: without closed rim loops the clip path is taken.
    const bool rim_path =
        rim_loops && rim_lies_on_topology(*rim_loops, vertices, faces, mask, is_stockpile, topology, topology_index, tolerances);

    MeshPart kept_solid;
    std::vector<CutSegment> cut_segments;
    std::vector<CutRing> rings;
    std::size_t segment_count = 0;
    if (rim_path) {
        for (std::size_t f = 0; f < faces.size(); ++f) {
            if (is_masked(mask, f)) continue;
            const Triangle t = solid_face_corners(faces, f, vertices);
            // Keeps just the unmasked vertical walls, which have no plan extent; faces with plan
            // area are left to the emit phase. The second test drops degenerate slivers: an
            // upright triangle 2 wide and 3 high has plan area 0 but a 3-D area of 3, so it stays.
            if (cuts::plan_area(t) <= 1e-10 && cuts::area_3d(t) > 1e-12) cuts::append_triangle(t, kept_solid.vertices, kept_solid.faces);
        }
        rings = std::move(*rim_loops);
        // A closed ring has as many segments as points, the closing one included.
        for (const CutRing& ring : rings) segment_count += ring.size();
    } else {
        // Must run before the clip, whose chunks are sized from the extended face list; the emit
        // phase later goes over the same extended list.
        extend_rim_vertically(vertices, faces, mask, is_stockpile, topology);
        // A stockpile keeps what lies above the topology, a pit what lies below. Face output is
        // off here, because this pass is after the cut segments and vertical pieces; the emit
        // phase repeats the query with it on.
        const SurfaceClipQuery query{tolerances.area_floor, &topology, &topology_index, is_stockpile, false};
        auto chunks = run_chunks<ShapeClipChunk>(faces.size(), [&](std::size_t begin, std::size_t end) {
            return clip_shape_faces(faces, begin, end, vertices, mask, query);
        });
        bool retained = false;
        for (ShapeClipChunk& chunk : chunks) {
            cuts::append_mesh_lists(std::move(chunk.vertices), chunk.faces, kept_solid);
            cut_segments.insert(cut_segments.end(), chunk.edges.begin(), chunk.edges.end());
            retained = retained || chunk.found;
        }
        // Vertical pieces land in the mesh while retained non-vertical ones merely set the flag,
        // so both must be missing before the solid counts as having nothing on the retained side.
        if (kept_solid.faces.empty() && !retained)
            return fail(wrap_vertical_extension_error(Error("Pit/stockpile solid has no geometry on the retained side of the topology")));
        if (cut_segments.empty())
            return fail(wrap_vertical_extension_error(Error("Pit/stockpile solid did not intersect the topology surface")));
        segment_count = cut_segments.size();
    }
    diag.phase("include diag: shape clip {}");
    progress.report(0.30);
    if (stopped()) return fail("Cancelled");

    diag.restart();
    if (!rim_path) {
        const TriangulationIndex solid_index = model::spatial::build_triangulation_index(solid);
        const CutBoundaryContext context{&solid, &solid_index, &topology, &topology_index, is_stockpile};
        rings = VANTRIC_TRY(build_topology_cut_boundary(cut_segments, context, cancel));
    }
    diag.phase("include diag: rings {}");
    progress.report(0.45);
    if (stopped()) return fail("Cancelled");
    log_ring_statistics(segment_count, rings);

    // Tested after the two paths meet, so it covers rim loops as well as clipped rings.
    if (rings.empty()) return fail("Pit/stockpile solid did not produce a topology intersection boundary");
    diag.restart();
    const CutRingCoverage ring_coverage = VANTRIC_TRY(triangulate_cut_rings(rings));
    diag.phase("include diag: coverage {}");
    progress.report(0.55);
    if (stopped()) return fail("Cancelled");

    diag.restart();
    const std::vector<TopologyBoundaryEdge> naked = naked_topology_edges(topology);
    const std::vector<TopologyBoundaryEdge> boundary = scan_topology_boundary_edges(naked, topology, topology_index);
    diag.phase("include diag: boundary scan {} ({} boundary edges, {} interior cracks dropped)", boundary.size(),
               naked.size() - boundary.size());
    progress.report(0.65);
    if (stopped()) return fail("Cancelled");

    diag.restart();
    const ShapeCellCoverage shape_coverage =
        VANTRIC_TRY(triangulate_topology_boundary(rings, topology, topology_index, boundary));
    diag.phase("include diag: shape coverage {}");
    progress.report(0.75);
    if (stopped()) return fail("Cancelled");

    diag.restart();
    const SurfaceClipQuery emit_query{tolerances.area_floor, &topology, &topology_index, is_stockpile, true};
    MeshPart emitted = cuts::join_mesh_parts(run_chunks<MeshPart>(faces.size(), [&](std::size_t begin, std::size_t end) {
        return emit_shape_faces(faces, begin, end, vertices, mask, shape_coverage, emit_query);
    }));
    diag.phase("include diag: shape emit {} ({} surface faces)", emitted.faces.size());

    diag.restart();
    // Shared by all fragment chunks through a pointer, hence atomic and declared outside the loop
    // that runs them.
    std::atomic<std::uint64_t> done{0};
    const FragmentProgress fragment_progress{progress.sub(0.8f, 0.15f), &done, topology.faces().size()};
    std::vector<TopologyFragment> fragments;
    // Joining in chunk order keeps the fragments of lower faces ahead of those of higher ones,
    // which the cursor in assemble_topology_part relies on.
    for (auto& chunk : run_chunks<std::vector<TopologyFragment>>(topology.faces().size(), [&](std::size_t begin, std::size_t end) {
             return clip_topology_fragments(topology, begin, end, ring_coverage, fragment_progress);
         }))
        std::move(chunk.begin(), chunk.end(), std::back_inserter(fragments));
    diag.phase("include diag: fragment {}");

    diag.restart();
    IncludeMesh out;
    assemble_topology_part(topology, fragments, out);
    MeshPart assembled{std::move(out.vertices), std::move(out.faces)};
    // Walls and then emitted surface go behind the topology part, leaving its counts valid.
    // Nothing is welded here, so matching corners stay duplicated until weld_and_orient_sheet.
    cuts::append_mesh_part(std::move(kept_solid), assembled);
    cuts::append_mesh_part(std::move(emitted), assembled);
    out.vertices = std::move(assembled.vertices);
    out.faces = std::move(assembled.faces);
    out.skipped_closure_cap_faces = caps.skipped_faces;
    diag.phase("include diag: assemble {}");
    return out;
}

}  // namespace vantric::triangulation_editing::merge
