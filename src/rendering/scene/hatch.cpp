/*
 * Cuts evenly spaced parallel lines out of a triangulated polygon and turns them into strokes. The
 * vertices are projected once into in-plane coordinates, s along the lines and t across them, so
 * that each line is a constant t to be intersected with the triangles. The resulting spans are
 * sorted along s, joined where they touch and stripped of collinear points before they are
 * stroked. World points are interpolated along the triangle edges together with s, so nothing has
 * to be mapped back from the plane.
 */
#include "rendering/scene/hatch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/float_order.h"
#include "model/plane_geometry.h"

namespace vantric::rendering::scene {

namespace {

constexpr double max_hatch_lines = 1'000'000.0;

struct Crossing {
    double s = 0.0;
    model::Vec3 point;
};

struct Span {
    Crossing start, end;
};

// In-plane coordinates along (s) and across (t) the hatch lines.
struct LineCoordinates {
    double s = 0.0, t = 0.0;
};

double squared(const model::Vec3& v) { return model::dot(v, v); }

// The crossing of the edge i→j with the line at t, when the half-open edge [t_i, t_j) contains it, so that a
// line through a vertex is counted on exactly one of the vertex's two edges.
bool cross_edge(const model::Vec3& pi, const model::Vec3& pj, LineCoordinates ci, LineCoordinates cj, double t,
                Crossing& out) {
    const bool crossed = (ci.t <= t && t < cj.t) || (cj.t <= t && t < ci.t);
    if (!crossed) return false;
    // The test above rejects edges with the same t at both ends, so the divisor is not zero. For
    // t_i = 2, t_j = 6 and t = 3, f is 0.25, and both s and the world point lie a quarter of the
    // way from i to j.
    const double f = (t - ci.t) / (cj.t - ci.t);
    out.s = ci.s + (cj.s - ci.s) * f;
    out.point = pi + (pj - pi) * f;
    return true;
}

// The runs of one line from its spans sorted by start: touching spans (start within ε of the reach so far)
// are joined, a gap starts a new run.
void merge_spans(std::vector<Span>& spans, double epsilon, std::vector<std::vector<model::Vec3>>& runs) {
    // Sorting by start lets a single pass build the runs: only the reach of the current run has to
    // be compared with the next span.
    std::stable_sort(spans.begin(), spans.end(),
                     [](const Span& a, const Span& b) { return total_order_less(a.start.s, b.start.s); });
    std::vector<model::Vec3> run;
    double reach = 0.0;
    auto close = [&] {
        auto simplified = drop_collinear_points(run);
        if (simplified.size() >= 2) runs.push_back(std::move(simplified));
        run.clear();
    };
    for (const Span& span : spans) {
        if (!run.empty() && std::abs(span.start.s - reach) > epsilon) close();
        if (run.empty()) {
            run = {span.start.point, span.end.point};
            reach = span.end.s;
        } else if (span.end.s > reach + epsilon) {
            run.push_back(span.end.point);
            reach = span.end.s;
        }
    }
    if (!run.empty()) close();
}

}  // namespace

double hatch_spacing(std::span<const model::Vec3> points) {
    const model::PlaneBasis basis = model::polygon_plane_basis(points);
    double min_a = INFINITY, max_a = -INFINITY, min_b = INFINITY, max_b = -INFINITY;
    for (const auto& p : points) {
        const model::Vec3 d = p - basis.origin;
        const double a = model::dot(d, basis.u), b = model::dot(d, basis.v);
        min_a = std::fmin(min_a, a), max_a = std::fmax(max_a, a);
        min_b = std::fmin(min_b, b), max_b = std::fmax(max_b, b);
    }
    // In-plane extents of 30 and 12 give a spacing of 30 / 15 = 2. Without points the extent is
    // minus infinity and the lower bound is returned.
    const double extent = std::fmax(max_a - min_a, max_b - min_b);
    return std::fmax(extent / hatch_lines_across, tiny);
}

std::vector<std::vector<model::Vec3>> polygon_hatch_runs(std::span<const model::Vec3> vertices,
                                                         std::span<const std::uint32_t> triangles,
                                                         float angle_degrees, double spacing) {
    std::vector<std::vector<model::Vec3>> runs;
    if (vertices.size() < 3 || !std::isfinite(spacing) || !(spacing > 0.0)) return runs;

    const model::PlaneBasis basis = model::polygon_plane_basis(vertices);
    const double theta = static_cast<double>(angle_degrees) * (std::numbers::pi / 180.0);
    const double c = std::cos(theta), sn = std::sin(theta);
    std::vector<LineCoordinates> coordinates;
    coordinates.reserve(vertices.size());
    // fmin and fmax ignore a NaN operand, so the first real t replaces these starting values.
    double t_min = NAN, t_max = NAN, largest = std::fmax(spacing, 1.0);
    for (const auto& p : vertices) {
        const model::Vec3 d = p - basis.origin;
        const double a = model::dot(d, basis.u), b = model::dot(d, basis.v);
        // Rotates (a, b) by -θ: at 0° s = a and t = b, at 90° s = b and t = -a.
        const LineCoordinates lc{a * c + b * sn, b * c - a * sn};
        coordinates.push_back(lc);
        t_min = std::fmin(t_min, lc.t);
        t_max = std::fmax(t_max, lc.t);
        largest = std::fmax(largest, std::fmax(std::abs(lc.s), std::abs(lc.t)));
    }
    const double epsilon = 1e-10 * largest;
    const double line_count = (t_max - t_min) / spacing;
    // Written as a negated comparison so that a NaN count, left when no vertex has a usable t,
    // also returns here.
    if (!(line_count <= max_hatch_lines)) return runs;

    std::vector<Span> spans;
    for (std::uint64_t k = 0;; ++k) {
        // Computed from k instead of by repeated addition, so rounding errors do not pile up. With
        // t_min = 0, t_max = 10 and a spacing of 4 the lines lie at 2 and 6; 10 fails the strict
        // test.
        const double t = t_min + spacing * 0.5 + spacing * static_cast<double>(k);
        if (!(t < t_max)) break;
        spans.clear();
        for (std::size_t tri = 0; tri + 2 < triangles.size(); tri += 3) {
            const std::uint32_t idx[3] = {triangles[tri], triangles[tri + 1], triangles[tri + 2]};
            if (idx[0] >= vertices.size() || idx[1] >= vertices.size() || idx[2] >= vertices.size()) continue;
            Crossing found[3];
            int crossings = 0;
            for (int e = 0; e < 3; ++e) {
                const std::uint32_t i = idx[e], j = idx[(e + 1) % 3];
                Crossing crossing;
                if (cross_edge(vertices[i], vertices[j], coordinates[i], coordinates[j], t, crossing))
                    found[crossings++] = crossing;
            }
            // With finite coordinates the half-open edge rule yields zero or two crossings, even
            // for a line through a vertex or along an edge. A NaN coordinate can leave just one,
            // which makes no span.
            if (crossings != 2) continue;
            Span span{found[0], found[1]};
            if (total_order_less(span.end.s, span.start.s)) std::swap(span.start, span.end);
            // Drops the zero-length span of a line that only touches a corner.
            if (span.end.s > span.start.s) spans.push_back(span);
        }
        merge_spans(spans, epsilon, runs);
    }
    return runs;
}

void build_polygon_hatch(StrokeBatch& batch, std::span<const model::Vec3> vertices,
                         std::span<const std::uint32_t> triangles, const Vec4& color, float angle_degrees,
                         double spacing, float width) {
    for (const auto& run : polygon_hatch_runs(vertices, triangles, angle_degrees, spacing)) {
        for (std::size_t i = 0; i + 1 < run.size(); ++i) push_world_line_segment(batch, run[i], run[i + 1], color, width);
        for (std::size_t i = 1; i + 1 < run.size(); ++i) {
            if (turns_at_joint(run[i] - run[i - 1], run[i + 1] - run[i])) push_stroke_round_join(batch, run[i], color, width);
        }
    }
}

std::vector<model::Vec3> drop_collinear_points(std::span<const model::Vec3> points) {
    std::vector<model::Vec3> out;
    out.reserve(points.size());
    for (const auto& p : points) {
        // Repeats because removing a point exposes the one before it to the same test. For (0,0),
        // (1,0), (2,0) the middle point goes when the third arrives.
        while (out.size() >= 2) {
            const model::Vec3 a = out[out.size() - 2], b = out.back();
            const model::Vec3 g = b - a, f = p - b;
            const double lengths = squared(g) * squared(f);
            if (lengths <= tiny || model::dot(g, f) < 0.0) break;
            if (squared(model::cross(g, f)) > 1e-20 * lengths) break;
            out.pop_back();
        }
        out.push_back(p);
    }
    return out;
}

}  // namespace vantric::rendering::scene
