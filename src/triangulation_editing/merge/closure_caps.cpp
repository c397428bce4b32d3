/*
 * Decides whether a solid is closed by its top or its bottom flat faces, and marks those faces. A
 * survey first sorts the flat faces into bottom and top caps with their plan areas. The choice
 * then goes from the cheapest evidence to the dearest: the open rim's height, the balance of cap
 * areas, and finally the solid's offset from the topology, which needs an elevation lookup per
 * face. The survey's kinds serve twice, to keep caps out of that offset and to fill the final
 * mask.
 */
#include "triangulation_editing/merge/closure_caps.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "triangulation_editing/merge/cut_boundary.h"
#include "triangulation_editing/merge/shape_clip.h"

namespace vantric::triangulation_editing::merge {

namespace {

enum class CapKind : std::uint8_t { None = 0, Bottom = 1, Top = 2 };

// `kinds` runs parallel to the faces; the two areas are plan areas summed per kind.
struct CapSurvey {
    std::vector<CapKind> kinds;  // per face
    double bottom_area = 0.0;
    double top_area = 0.0;
};

CapSurvey survey_caps(std::span<const Vec3> vertices, std::span<const SolidFace> faces) {
    double z_min = INFINITY, z_max = -INFINITY;
    for (const Vec3& v : vertices) {
        z_min = std::fmin(z_min, v.z);
        z_max = std::fmax(z_max, v.z);
    }
    // The tolerance grows with the solid's height but never falls below 1e-6: a height of 500
    // gives 5e-6, a height of 50 gives 1e-6.
    const double e = std::fmax(std::abs(z_max - z_min) * 1e-8, 1e-6);
    CapSurvey out;
    out.kinds.assign(faces.size(), CapKind::None);
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const Triangle t = solid_face_corners(faces, f, vertices);
        const double lo = std::min({t[0].z, t[1].z, t[2].z}), hi = std::max({t[0].z, t[1].z, t[2].z});
        const double area = cuts::plan_area(t);
        // The negated comparisons also reject values that are not numbers. A face must be level
        // within e and have real plan area, so vertical slivers never count as caps.
        if (!(hi - lo <= e) || !(area > 1e-10)) continue;
        const double centroid_z = (t[0].z + t[1].z + t[2].z) / 3.0;
        // Bottom is tested first, so in a solid no higher than e, flat faces count as bottom caps.
        if (std::abs(centroid_z - z_min) <= e) {
            out.kinds[f] = CapKind::Bottom;
            out.bottom_area += area;
        } else if (std::abs(centroid_z - z_max) <= e) {
            out.kinds[f] = CapKind::Top;
            out.top_area += area;
        }
    }
    return out;
}

// The two keys get different multipliers, so swapping them generally changes the hash.
struct PairHash {
    std::size_t operator()(const std::array<std::uint64_t, 2>& k) const noexcept {
        return static_cast<std::size_t>(k[0] * 0x9E3779B97F4A7C15ull ^ (k[1] * 0xC2B2AE3D27D4EB4Full));
    }
};

// The open rim's length-weighted mean elevation set against the solid's area-weighted one: a rim clearly
// above the body is a pit (true), clearly below a stockpile (false); nothing when the test cannot decide.
std::optional<bool> rim_says_pit(std::span<const Vec3> vertices, std::span<const SolidFace> faces) {
    std::unordered_map<std::array<std::uint64_t, 2>, std::uint32_t, PairHash> uses;
    double area = 0.0, area_z = 0.0, z_lo = INFINITY, z_hi = -INFINITY;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const Triangle t = solid_face_corners(faces, f, vertices);
        for (int k = 0; k < 3; ++k) {
            const std::uint64_t a = faces[f][k], b = faces[f][(k + 1) % 3];
            // Ordering the two indices makes both directions of an edge share one entry. An edge
            // used by one face ends with count 1 and belongs to the open rim. This relies on faces
            // sharing vertex indices; equal positions under different indices would look like open
            // edges.
            ++uses[{std::min(a, b), std::max(a, b)}];
            z_lo = std::fmin(z_lo, t[k].z);
            z_hi = std::fmax(z_hi, t[k].z);
        }
        const double a3 = cuts::area_3d(t);
        area += a3;
        // A flat triangle's mean height is its centroid's, so weighting by area makes the mean
        // independent of how finely the surface is divided. The rim below is weighted by edge
        // length for the same reason.
        area_z += (t[0].z + t[1].z + t[2].z) / 3.0 * a3;
    }
    double length = 0.0, length_z = 0.0;
    for (const auto& [edge, count] : uses) {
        if (count != 1) continue;
        const Vec3& a = vertices[edge[0]];
        const Vec3& b = vertices[edge[1]];
        const double l = model::length(b - a);
        length += l;
        length_z += 0.5 * (a.z + b.z) * l;
    }
    // A closed solid has rim length 0 and gives no answer. Neither does a rim that is short for
    // the body: with a length of 100, an area of 10,000 or more is refused, so a small hole cannot
    // decide.
    if (!(length > 1e-9) || !(area > 1e-9) || !(area < length * length)) return std::nullopt;
    const double rim_z = length_z / length, mean_z = area_z / area;
    // The two means must differ by more than 1 % of the height range; for a solid 50 high that is
    // 0.5.
    if (!(std::abs(rim_z - mean_z) > 0.01 * std::abs(z_hi - z_lo))) return std::nullopt;
    return rim_z > mean_z;
}

}  // namespace

double signed_topology_offset(std::span<const Vec3> vertices, std::span<const SolidFace> faces,
                              std::span<const std::uint8_t> cap_marks, const TriangulationMesh& topology,
                              const TriangulationIndex& topology_index) {
    // Each chunk writes just its own slot, so no lock is needed, and the slots are added in chunk
    // order afterwards.
    std::vector<double> sums(cuts::chunk_count_for(faces.size()), 0.0);
    cuts::for_each_chunk(faces.size(), [&](std::size_t chunk, std::size_t begin, std::size_t end) {
        // Scratch space for the elevation lookups, kept per chunk so that threads do not share it
        // and it can be reused from face to face.
        std::vector<std::uint64_t> stack;
        double sum = 0.0;
        for (std::size_t f = begin; f < end; ++f) {
            if (is_masked(cap_marks, f)) continue;
            const Triangle t = solid_face_corners(faces, f, vertices);
            const Vec3 c = (t[0] + t[1] + t[2]) * (1.0 / 3.0);
            auto ground = surface_elevation_at(topology, topology_index, true, model::plan(c), stack);
            // A face of area 10 whose centroid lies 3 below the topology adds -30.
            if (ground) sum += (c.z - *ground) * cuts::area_3d(t);
        }
        sums[chunk] = sum;
    });
    double total = 0.0;
    for (double s : sums) total += s;
    return total;
}

Result<ClosureCapChoice> choose_closure_caps(std::span<const Vec3> vertices, std::span<const SolidFace> faces,
                                             const TriangulationMesh& topology, const TriangulationIndex& topology_index) {
    const CapSurvey caps = survey_caps(vertices, faces);
    const double b = caps.bottom_area, t = caps.top_area;

    bool top_is_closure;
    // An answer from the rim is final: cap areas and topology are then not consulted.
    if (auto pit = rim_says_pit(vertices, faces)) {
        top_is_closure = *pit;
    } else {
        // Areas of 100 and 90 differ by 10, above 5 % of 190 (9.5), and count as unbalanced; 100
        // and 95 differ by 5, below 9.75, and do not.
        const bool unbalanced = b + t > 1e-10 && std::abs(b - t) > 0.05 * (b + t);
        // With one cap far larger than the other (or alone), that cap closes the solid: a lid over a pit,
        // a base under a stockpile.
        if (unbalanced) {
            top_is_closure = t > b;
        } else {
            std::vector<std::uint8_t> cap_marks(faces.size(), 0);
            // Both kinds are masked, because it is not yet known which one is the closure and a
            // cap would distort the offset of the remaining faces.
            for (std::size_t f = 0; f < faces.size(); ++f) cap_marks[f] = caps.kinds[f] != CapKind::None;
            const double s = signed_topology_offset(vertices, faces, cap_marks, topology, topology_index);
            // A solid lying mostly under the topology is a pit, closed by its top; one lying
            // mostly above is a stockpile, closed by its bottom.
            if (s < -1e-9) {
                top_is_closure = true;
            } else if (s > 1e-9) {
                top_is_closure = false;
            } else {
                if (b <= 1e-10 && t <= 1e-10)
                    return fail("Pit/stockpile solid has no flat closure cap and does not overlap the topology");
                top_is_closure = b > t;
            }
        }
    }

    ClosureCapChoice out;
    out.is_stockpile = !top_is_closure;
    out.mask.assign(faces.size(), 0);
    // The chosen kind may have no faces, for example when the rim decided for an open shell. The
    // mask then stays all zero and `is_stockpile` still holds the decision.
    const CapKind chosen = top_is_closure ? CapKind::Top : CapKind::Bottom;
    for (std::size_t f = 0; f < faces.size(); ++f)
        if (caps.kinds[f] == chosen) {
            out.mask[f] = 1;
            ++out.skipped_faces;
        }
    return out;
}

}  // namespace vantric::triangulation_editing::merge
