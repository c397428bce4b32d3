/*
 * Edits polylines as plain vertex lists, with no state kept between calls. The rule running
 * through the code is that a vertex's bulge describes the segment starting at that vertex, so a
 * cut, reversal or join has to move the bulge with its segment or set it to zero. Rings are walked
 * with indices modulo the vertex count. Moving an end onto a target takes three steps: the
 * crossings are collected as candidates, one is picked by its screen distance to the pointer, and
 * the end vertex is then put there. Resizing by length needs no target and works from the summed
 * segment lengths.
 */
#include "model/polyline_editing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "model/polyline_geometry.h"

namespace vantric::model {

namespace {

// This is the square of 1e-4 m, because it is compared with a squared distance and no root is
// taken.
constexpr double coincident_plan_squared = 1e-8;
constexpr double coincident_height = 0.05;

double plan_distance_squared(const Vec3& a, const Vec3& b) {
    const Vec2 d = plan(a) - plan(b);
    return dot(d, d);
}

// Lists of zero or one point have length 0, as the loop starts at the second point.
double path_length(const std::vector<Vec3>& points) {
    double total = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) total += length(points[i] - points[i - 1]);
    return total;
}

}  // namespace

// Plan and height are tested separately, so two ends 0.04 m apart in height still meet if their
// plan positions agree. Both limits are inclusive. Meeting is not transitive: of three points
// spaced 0.8e-4 m apart in a row, the outer two do not meet.
bool fuse_ends_coincide(const Vec3& a, const Vec3& b) {
    return plan_distance_squared(a, b) <= coincident_plan_squared && std::abs(a.z - b.z) <= coincident_height;
}

std::optional<std::size_t> find_coincident_vertex(std::span<const Vec3> points, const Vec3& point) {
    // The search stops at the first match in list order, which need not be the nearest point.
    for (std::size_t i = 0; i < points.size(); ++i)
        if (fuse_ends_coincide(points[i], point)) return i;
    return std::nullopt;
}

std::vector<PolyVertex> fuse_member_vertices(std::span<const PolyVertex> vertices, bool closed, std::size_t start,
                                             bool reverse) {
    const std::size_t n = vertices.size();
    std::vector<PolyVertex> ordered;
    ordered.reserve(n);
    if (closed && n > 0) {
        // The modulo keeps a start beyond the list in range. With n = 4 and start = 6, k is 2 and
        // the order becomes 2, 3, 0, 1.
        const std::size_t k = start % n;
        ordered.insert(ordered.end(), vertices.begin() + static_cast<std::ptrdiff_t>(k), vertices.end());
        ordered.insert(ordered.end(), vertices.begin(), vertices.begin() + static_cast<std::ptrdiff_t>(k));
    } else {
        ordered.assign(vertices.begin(), vertices.end());
    }
    if (reverse && n > 0) {
        std::vector<PolyVertex> backwards(n);
        for (std::size_t i = 0; i < n; ++i) {
            backwards[i].pos = ordered[n - 1 - i].pos;
            // Walking backwards, vertex i starts the segment that its successor started in forward
            // order, hence index n - 2 - i. The sign flips because the same arc is now travelled
            // the other way. For vertices A, B, C with bulges 0.5, 0.2, 0 the result is C, B, A
            // with bulges -0.2, -0.5, 0.
            backwards[i].bulge = i + 1 < n ? -ordered[n - 2 - i].bulge : 0.0;
        }
        ordered = std::move(backwards);
    }
    // The last vertex starts no segment of its own here: a gap to the next member is straight.
    if (!ordered.empty()) ordered.back().bulge = 0.0;
    return ordered;
}

void append_fuse_segment(std::vector<PolyVertex>& fused, std::vector<PolyVertex> segment, bool proximity) {
    std::size_t from = 0;
    if (!fused.empty() && !segment.empty()) {
        const PolyVertex& last = fused.back();
        const PolyVertex& first = segment.front();
        const bool meet = plan_distance_squared(last.pos, first.pos) <= coincident_plan_squared &&
                          std::abs(last.pos.z - first.pos.z) <= coincident_height;
        if (meet || proximity) {
            // The joint keeps the chain's position but now starts the segment's first edge, so it
            // needs that edge's bulge. The segment's own first vertex is then skipped, which
            // avoids a zero-length edge at the joint.
            fused.back().bulge = first.bulge;
            from = 1;
        }
    }
    fused.insert(fused.end(), segment.begin() + static_cast<std::ptrdiff_t>(from), segment.end());
}

// Produces the same vertex order and bulges as fuse_member_vertices followed by
// append_fuse_segment for each member, but reads them by index instead of building lists. A change
// to the joining rules in one place has to be made in the other too.
std::optional<FusedLine> fuse_members(std::span<const FuseMember> members, std::size_t* refused_count) {
    // The members are written straight into one list of their joint size: on long strings the copies and
    // fresh pages of intermediate lists cost more than the join itself.
    FusedLine line;
    std::size_t total = 0;
    for (const FuseMember& m : members) total += m.vertices.size();
    line.vertices.reserve(total);
    for (const FuseMember& m : members) {
        const std::size_t n = m.vertices.size();
        // Skipping an empty member also protects the modulo by n below.
        if (n == 0) continue;
        const std::size_t k = m.closed ? m.start % n : 0;
        // The member's i-th vertex in joining order, and the bulge of the segment it starts there.
        auto position = [&](std::size_t i) -> const Vec3& {
            // With n = 4 and k = 1, forward order is 1, 2, 3, 0 and reversed order is 0, 3, 2, 1.
            // A reversed closed member therefore ends at its start vertex rather than beginning
            // there.
            return m.vertices[m.reverse ? (k + n - 1 - i) % n : (k + i) % n].pos;
        };
        auto bulge = [&](std::size_t i) {
            // The member's last vertex starts no segment within the member, so it gets 0. The
            // early return also keeps n - 2 - i from going below zero for a member with a single
            // vertex.
            if (i + 1 >= n) return 0.0;
            return m.reverse ? -m.vertices[(k + n - 2 - i) % n].bulge : m.vertices[(k + i) % n].bulge;
        };
        std::size_t from = 0;
        if (!line.vertices.empty()) {
            const Vec3& last = line.vertices.back().pos;
            const Vec3& first = position(0);
            const bool meet = plan_distance_squared(last, first) <= coincident_plan_squared &&
                              std::abs(last.z - first.z) <= coincident_height;
            if (meet || m.proximity) {
                // For a single-vertex member that meets the chain this writes 0, and the loop
                // below then adds nothing.
                line.vertices.back().bulge = bulge(0);
                from = 1;
            }
        }
        for (std::size_t i = from; i < n; ++i) line.vertices.push_back({position(i), bulge(i)});
    }
    if (line.vertices.size() > 1 && fuse_ends_coincide(line.vertices.front().pos, line.vertices.back().pos)) {
        // The dropped vertex repeats the first one. The vertex before it keeps its bulge, which
        // now shapes the closing segment back to the front.
        line.vertices.pop_back();
        line.closed = true;
    }
    // This check has to follow the closing step, since dropping the repeated vertex can leave too
    // few. A path A, B, A closes to two vertices and is refused with a count of 2.
    if (line.vertices.size() <= 1 || (line.closed && line.vertices.size() == 2)) {
        if (refused_count) *refused_count = line.vertices.size();
        return std::nullopt;
    }
    return line;
}

std::optional<std::pair<std::vector<PolyVertex>, std::vector<PolyVertex>>>
split_open_vertices_at(std::span<const PolyVertex> vertices, std::size_t k) {
    const std::size_t n = vertices.size();
    if (n <= 2 || k < 1 || k + 1 >= n) return std::nullopt;
    std::vector<PolyVertex> first(vertices.begin(), vertices.begin() + static_cast<std::ptrdiff_t>(k + 1));
    // The cut vertex appears in both halves, but the segment it starts belongs to the second, so
    // only the second keeps the bulge. With n = 5 and k = 2 the halves are 0..2 and 2..4.
    first.back().bulge = 0.0;
    std::vector<PolyVertex> second(vertices.begin() + static_cast<std::ptrdiff_t>(k), vertices.end());
    return std::pair{std::move(first), std::move(second)};
}

std::optional<std::pair<std::vector<PolyVertex>, std::vector<PolyVertex>>>
split_closed_vertices_between(std::span<const PolyVertex> vertices, std::size_t a, std::size_t b) {
    const std::size_t n = vertices.size();
    // In a triangle any two vertices are neighbours, so three vertices can never give two pieces
    // of three.
    if (n <= 3 || a >= n || b >= n || a == b) return std::nullopt;
    auto walk = [&](std::size_t from, std::size_t to) {
        std::vector<PolyVertex> piece;
        // The end test sits inside the loop so that the end vertex is included before stopping.
        // With n = 5, walking from 3 to 1 collects 3, 4, 0, 1.
        for (std::size_t i = from;; i = (i + 1) % n) {
            piece.push_back(vertices[i]);
            if (i == to) break;
        }
        piece.back().bulge = 0.0;
        return piece;
    };
    auto first = walk(a, b);
    auto second = walk(b, a);
    if (first.size() < 3 || second.size() < 3) return std::nullopt;
    return std::pair{std::move(first), std::move(second)};
}

std::vector<Vec3> sample_bezier_span(std::span<const PolyVertex> vertices, bool closed, std::size_t a, std::size_t b) {
    const std::size_t n = vertices.size();
    std::vector<Vec3> out;
    if (a == b || a >= n || b >= n || (!closed && b < a)) return out;
    out.push_back(vertices[a].pos);
    // On an open line b lies after a, so the modulo never wraps there; on a ring it carries the
    // walk past the last vertex.
    for (std::size_t i = a; i != b; i = (i + 1) % n)
        tessellate_bulge_arc(out, vertices[i].pos, vertices[(i + 1) % n].pos, vertices[i].bulge, true);
    return out;
}

// Both directions are measured with their arcs flattened, so a strongly bulged route counts at its
// curved length and not its chord. A tie keeps (a, b).
std::pair<std::size_t, std::size_t> choose_shorter_bezier_span(std::span<const PolyVertex> vertices, std::size_t a,
                                                               std::size_t b) {
    const double forward = path_length(sample_bezier_span(vertices, true, a, b));
    const double backward = path_length(sample_bezier_span(vertices, true, b, a));
    return forward <= backward ? std::pair{a, b} : std::pair{b, a};
}

void sample_bezier_span_for_commit(std::vector<PolyVertex>& out, const Vec3& p0, const Vec3& c1, const Vec3& c2,
                                   const Vec3& p3, std::uint32_t count) {
    // At least two steps guarantee one sample between the ends. Otherwise the curve would collapse
    // to the straight chord from p0 to p3.
    const std::uint32_t k = std::max<std::uint32_t>(count, 2);
    // Both end points are left out because the caller already holds them as vertices. A count of 4
    // samples t = 0.25, 0.5 and 0.75; at 0.5 the weights are 1/8, 3/8, 3/8 and 1/8.
    for (std::uint32_t i = 1; i < k; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(k);
        const double u = 1.0 - t;
        const Vec3 p = p0 * (u * u * u) + c1 * (3.0 * u * u * t) + c2 * (3.0 * u * t * t) + p3 * (t * t * t);
        out.push_back({p, 0.0});
    }
}

std::optional<std::vector<PolyVertex>> replace_span_with_bezier(std::span<const PolyVertex> vertices, bool closed,
                                                                std::size_t s, std::size_t e, const Vec3& c1,
                                                                const Vec3& c2, std::uint32_t count) {
    const std::size_t n = vertices.size();
    if (s >= n || e >= n || n < 2 || (!closed && s >= e) || (closed && s == e)) return std::nullopt;
    const Vec3 p0 = vertices[s].pos;
    const Vec3 p3 = vertices[e].pos;
    std::vector<PolyVertex> out;
    if (s < e) {
        out.assign(vertices.begin(), vertices.begin() + static_cast<std::ptrdiff_t>(s + 1));
        // The segment leaving s now runs to the first curve sample, so the old arc's bulge must
        // not carry over.
        out.back().bulge = 0.0;
        sample_bezier_span_for_commit(out, p0, c1, c2, p3, count);
        // Vertex e and those after it keep their bulges, including the last one, which shapes a
        // ring's closing segment. With n = 6, s = 1, e = 4 and count = 3, two vertices are kept,
        // two sampled and two kept again.
        out.insert(out.end(), vertices.begin() + static_cast<std::ptrdiff_t>(e), vertices.end());
        return out;
    }
    // The span wraps past the last vertex: the ring keeps e..s and closes through the curve back to e.
    out.assign(vertices.begin() + static_cast<std::ptrdiff_t>(e), vertices.begin() + static_cast<std::ptrdiff_t>(s + 1));
    out.back().bulge = 0.0;
    sample_bezier_span_for_commit(out, p0, c1, c2, p3, count);
    return out;
}

namespace {

struct CornerFrame {
    Vec2 to_previous, to_next;  // unit plan directions from the corner
    double previous_length = 0.0, next_length = 0.0;
    Vec2 bisector;              // unit
    double cos_half = 0.0, sin_half = 0.0;
};

// Measures the corner in plan, treating the list as a ring, so vertex 0 has the last vertex as its
// predecessor. The half angle lies between either edge and the bisector; for a right angle its
// sine and cosine are both about 0.707.
std::optional<CornerFrame> corner_frame(std::span<const PolyVertex> vertices, std::size_t k) {
    const std::size_t n = vertices.size();
    if (k >= n || n < 3) return std::nullopt;
    const Vec2 p = plan(vertices[k].pos);
    const Vec2 a = plan(vertices[(k + n - 1) % n].pos) - p;
    const Vec2 b = plan(vertices[(k + 1) % n].pos) - p;
    CornerFrame f;
    f.previous_length = length(a);
    f.next_length = length(b);
    // Written as negated comparisons so that NaN lengths are refused as well; this must precede
    // the divisions below.
    if (!(f.previous_length >= 1e-10) || !(f.next_length >= 1e-10)) return std::nullopt;
    f.to_previous = a * (1.0 / f.previous_length);
    f.to_next = b * (1.0 / f.next_length);
    // For unit directions the cross product is the sine of the corner angle. It is near zero both
    // for a straight run and for an edge folding back on itself, and neither has a usable fillet.
    if (std::abs(cross(f.to_previous, f.to_next)) < 1e-6) return std::nullopt;
    const Vec2 w = f.to_previous + f.to_next;
    const double lw = length(w);
    if (lw < 1e-10) return std::nullopt;
    f.bisector = w * (1.0 / lw);
    f.cos_half = dot(f.to_previous, f.bisector);
    f.sin_half = std::abs(cross(f.to_previous, f.bisector));
    if (f.sin_half < 1e-6) return std::nullopt;
    return f;
}

double limit_radius(const CornerFrame& f, double r) {
    // The tangent points lie radius * cos_half / sin_half from the corner, and this caps that
    // distance just short of the middle of the shorter edge. For a right angle with edges of 10
    // and 4 the cap is 1.996, and so is the largest radius.
    const double t_max = 0.499 * std::min(f.previous_length, f.next_length);
    const double limited = std::abs(f.cos_half) < 1e-10 ? r : std::min(r, t_max * f.sin_half / f.cos_half);
    return std::max(limited, 1e-10);
}

}  // namespace

std::optional<double> chamfer_corner_max_radius(std::span<const PolyVertex> vertices, std::size_t k) {
    const auto f = corner_frame(vertices, k);
    if (!f) return std::nullopt;
    // An infinite request makes the edge limit the smaller value, so the limit itself comes back.
    return limit_radius(*f, std::numeric_limits<double>::infinity());
}

std::vector<PolyVertex> chamfer_polyline_corner(std::span<const PolyVertex> vertices, std::size_t k, std::uint32_t m,
                                                double r) {
    std::vector<PolyVertex> out(vertices.begin(), vertices.end());
    const std::size_t n = vertices.size();
    // The negated comparison also returns the list unchanged for a NaN radius.
    if (k >= n || n < 3 || !(r > 1e-12)) return out;
    const auto f = corner_frame(vertices, k);
    if (!f) return out;
    const std::uint32_t steps = std::max<std::uint32_t>(m, 1);
    const double radius = limit_radius(*f, r);
    const double tangent = radius * f->cos_half / f->sin_half;
    const Vec3 corner = vertices[k].pos;
    const Vec3 previous = vertices[(k + n - 1) % n].pos;
    const Vec3 next = vertices[(k + 1) % n].pos;
    const Vec2 p = plan(corner);
    // The centre lies on the bisector at the distance where a circle of this radius touches both
    // edges. For a right angle and radius 1 that is about 1.414 from the corner, with the tangent
    // points 1 from it.
    const Vec2 centre = p + f->bisector * (radius / f->sin_half);
    const Vec2 t1 = p + f->to_previous * tangent;
    const Vec2 t2 = p + f->to_next * tangent;
    // Each tangent point takes the height of its edge at that spot; the arc points between them
    // are then graded evenly from z1 to z2.
    const double z1 = corner.z + (previous.z - corner.z) * (tangent / f->previous_length);
    const double z2 = corner.z + (next.z - corner.z) * (tangent / f->next_length);
    const double start = std::atan2(t1.y - centre.y, t1.x - centre.x);
    // Both angles lie within ±π, so their difference is less than a full turn off and one
    // correction is enough. From 170° to -100° the raw sweep is -270°, which becomes 90°.
    double sweep = std::atan2(t2.y - centre.y, t2.x - centre.x) - start;
    // The arc on the corner's side of the centre is the one shorter than a half turn.
    if (sweep > std::numbers::pi) sweep -= 2.0 * std::numbers::pi;
    if (sweep < -std::numbers::pi) sweep += 2.0 * std::numbers::pi;

    std::vector<PolyVertex> arc;
    arc.reserve(steps + 1);
    for (std::uint32_t i = 0; i <= steps; ++i) {
        const double fraction = static_cast<double>(i) / static_cast<double>(steps);
        Vec2 q;
        // The two ends use the computed tangent points directly, so rounding in the sine and
        // cosine cannot shift them off the edges. With a single step only these two points remain,
        // giving a flat cut.
        if (i == 0) {
            q = t1;
        } else if (i == steps) {
            q = t2;
        } else {
            const double angle = start + sweep * fraction;
            q = centre + Vec2{std::cos(angle), std::sin(angle)} * radius;
        }
        arc.push_back({{q.x, q.y, z1 + (z2 - z1) * fraction}, 0.0});
    }
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(k));
    // The arc goes in where the corner was, so the list grows by steps vertices and those after k
    // shift by that amount.
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(k), arc.begin(), arc.end());
    return out;
}

std::vector<std::array<PolyVertex, 2>> explode_polyline_segments(std::span<const PolyVertex> vertices, bool closed) {
    const std::size_t n = vertices.size();
    std::vector<std::array<PolyVertex, 2>> lines;
    if (n < 2) return lines;
    const std::size_t segments = closed ? n : n - 1;
    lines.reserve(segments);
    // The modulo matters only for a ring, where the last pair is vertex n - 1 with vertex 0. Four
    // vertices give four lines when closed and three when open.
    for (std::size_t i = 0; i < segments; ++i) lines.push_back({vertices[i], vertices[(i + 1) % n]});
    return lines;
}

std::string_view relimit_mode_name(RelimitMode mode) {
    switch (mode) {
        case RelimitMode::Intersect: return "Intersect";
        case RelimitMode::AbsoluteLength: return "AbsoluteLength";
        case RelimitMode::RelativeLength: return "RelativeLength";
    }
    // Reached only by a value outside the three enumerators.
    return "Intersect";
}

std::vector<RelimitCandidate> relimit_endpoint_to_target(std::span<const PolyVertex> source,
                                                         std::span<const PolyVertex> target, bool target_closed) {
    std::vector<RelimitCandidate> candidates;
    if (source.size() < 2 || target.size() < 2) return candidates;
    const std::vector<Vec3> outline = flatten_polyline(target, target_closed);
    const std::size_t count = outline.size();
    const std::size_t segment_count = target_closed ? count : count - 1;

    // Parameters along F → H of every crossing of its plan line with the target.
    auto crossings = [&](const Vec3& f, const Vec3& h) {
        std::vector<double> out;
        const Vec2 d = plan(h) - plan(f);
        const double ll = dot(d, d);
        // A terminal segment that is vertical or has no length has no direction in plan, and so
        // yields no crossings.
        if (ll <= std::numeric_limits<double>::epsilon()) return out;
        const double l = std::sqrt(ll);
        for (std::size_t i = 0; i < segment_count; ++i) {
            const Vec2 q = plan(outline[i]);
            const Vec2 r = plan(outline[(i + 1) % count]);
            const Vec2 e = r - q;
            const double le = length(e);
            const double k = cross(d, e);
            // The cross product equals l * le times the sine of the angle between the lines, so
            // this limit does not depend on their lengths. It also skips zero-length target
            // segments, which the division by le below relies on.
            if (std::abs(k) <= 1e-12 * l * le) continue;  // parallel: no single crossing
            const Vec2 fq = q - plan(f);
            // Solves f + s * d = q + u * e. For F (0, 0), H (2, 0) and a target segment from (3,
            // -1) to (3, 1), k is 4, s is 1.5 and u is 0.5, so the crossing is at (3, 0), half a
            // segment beyond H.
            const double s = cross(fq, e) / k;
            const double u = cross(fq, d) / k;
            // Turns 1e-4 m into a fraction of the target segment, so a crossing right at a joint
            // is not lost to rounding. Both neighbours may then report it, which does no harm as
            // one value per kind is kept below.
            const double slack = 1e-4 / le;
            if (!(u >= -slack && u <= 1.0 + slack) || !std::isfinite(s)) continue;
            out.push_back(s);
        }
        return out;
    };
    auto point_at = [](const Vec3& f, const Vec3& h, double s) {
        return Vec3{f.x + s * (h.x - f.x), f.y + s * (h.y - f.y), f.z + s * (h.z - f.z)};
    };
    // The same 1e-4 m as a fraction of the terminal segment; the lower bound on the length keeps
    // it from exceeding 1.
    auto tolerance = [](const Vec3& f, const Vec3& h) { return 1e-4 / std::max(length(plan(h) - plan(f)), 1e-4); };

    const std::size_t n = source.size();
    // Both pairs run in vertex order, so the movable end is at s = 0 in the first pair and at s =
    // 1 in the last. With two vertices the pairs are the same segment.
    const Vec3 f0 = source[0].pos, h0 = source[1].pos;
    const Vec3 f1 = source[n - 2].pos, h1 = source[n - 1].pos;
    const auto first = crossings(f0, h0);
    const auto last = crossings(f1, h1);
    const double tol0 = tolerance(f0, h0), tol1 = tolerance(f1, h1);

    std::optional<double> first_extension, first_trim, last_trim, last_extension;
    for (double s : first) {
        // The crossing nearest the end vertex wins on each side. From -3, -0.5, 0.4 and 0.8 the
        // extension is -0.5 and the trim 0.4. Crossings at or past the neighbour, s = 1, are
        // ignored because trimming there would use up the whole segment.
        if (s < -tol0) {
            if (!first_extension || s > *first_extension) first_extension = s;
        } else if (s < 1.0) {
            if (!first_trim || s < *first_trim) first_trim = s;
        }
    }
    for (double s : last) {
        // Mirrors the rule above for an end at s = 1: from 0.3, 0.7, 1.5 and 4 the trim is 0.7 and
        // the extension 1.5.
        if (s > 1.0 + tol1) {
            if (!last_extension || s < *last_extension) last_extension = s;
        } else if (s > 0.0) {
            if (!last_trim || s > *last_trim) last_trim = s;
        }
    }
    if (first_extension) candidates.push_back({point_at(f0, h0, *first_extension), false, true});
    if (first_trim) candidates.push_back({point_at(f0, h0, *first_trim), false, false});
    if (last_trim) candidates.push_back({point_at(f1, h1, *last_trim), true, false});
    if (last_extension) candidates.push_back({point_at(f1, h1, *last_extension), true, true});
    return candidates;
}

std::optional<std::size_t> relimit_terminal_crossing(std::span<const RelimitCandidate> candidates, const Vec3& first,
                                                     const Vec3& last,
                                                     const std::function<std::optional<Vec2>(const Vec3&)>& project,
                                                     Vec2 pointer) {
    std::optional<std::size_t> best;
    double best_distance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto a = project(candidates[i].at_end ? last : first);
        const auto b = project(candidates[i].point);
        if (!a || !b) continue;
        const Vec2 ab = *b - *a;
        const double ll = dot(ab, ab);
        const float min_length = 1.1920929e-7f;
        double t = 0.0;
        // If the two screen points practically coincide, t stays 0 and the distance is taken to
        // the end vertex, which avoids dividing by almost zero.
        if (ll >= static_cast<double>(min_length) * static_cast<double>(min_length))
            t = std::clamp(dot(pointer - *a, ab) / ll, 0.0, 1.0);
        const Vec2 foot = *a + ab * t;
        const double d = dot(pointer - foot, pointer - foot);
        if (!std::isfinite(d)) continue;
        // The strict comparison is what leaves a tie with the earlier candidate.
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    return best;
}

std::vector<PolyVertex> relimit_to_candidate(std::span<const PolyVertex> source, const RelimitCandidate& candidate) {
    std::vector<PolyVertex> out(source.begin(), source.end());
    if (out.empty()) return out;
    (candidate.at_end ? out.back() : out.front()).pos = candidate.point;
    return out;
}

std::optional<double> relimit_line_length(std::span<const PolyVertex> vertices) {
    if (vertices.size() < 2) return std::nullopt;
    double total = 0.0;
    for (std::size_t i = 1; i < vertices.size(); ++i) {
        const double l = length(vertices[i].pos - vertices[i - 1].pos);
        if (!std::isfinite(l)) return std::nullopt;
        total += l;
    }
    return total;
}

std::optional<std::vector<PolyVertex>> resize_polyline_end(std::span<const PolyVertex> vertices, RelimitMode mode,
                                                           double value, bool at_end) {
    const std::size_t n = vertices.size();
    if (n < 2 || !std::isfinite(value) || mode == RelimitMode::Intersect) return std::nullopt;
    const auto total = relimit_line_length(vertices);
    if (!total) return std::nullopt;
    const std::size_t end = at_end ? n - 1 : 0;
    const std::size_t neighbour = at_end ? n - 2 : 1;
    const Vec3 along = vertices[end].pos - vertices[neighbour].pos;
    const double current = length(along);
    const double new_total = mode == RelimitMode::AbsoluteLength ? value : *total + value;
    // Everything except the terminal segment stays fixed, so that segment absorbs the whole
    // change. With lengths 3, 4 and 5 and a new total of 10, the last segment becomes 10 - 7 = 3;
    // a relative value of -2 gives the same.
    const double terminal = new_total - (*total - current);
    // A total no longer than the fixed part leaves nothing for the terminal segment. A current
    // length near zero gives no direction to move in and would spoil the division below.
    if (!std::isfinite(terminal) || terminal <= 1e-9 || current <= 1e-9) return std::nullopt;
    std::vector<PolyVertex> out(vertices.begin(), vertices.end());
    // Scaling from the neighbour keeps the direction in all three axes, so the segment's grade is
    // unchanged.
    out[end].pos = vertices[neighbour].pos + along * (terminal / current);
    return out;
}

}  // namespace vantric::model
