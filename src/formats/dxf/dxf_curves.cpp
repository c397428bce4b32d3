/*
 * Turns DXF ellipses and splines into polylines of short straight segments and hands them to the
 * conversion context under its vertex budget. Each converter reads the entity's group codes,
 * returns without output on degenerate or non-finite geometry, picks a segment count from an
 * estimated length, samples in the entity's own coordinates and only then applies the current
 * block transform. A spline with at least two control points goes through de Boor evaluation;
 * otherwise its fit points are joined by cubic Hermite pieces. The vertices carry a zero bulge, so
 * no arcs come out.
 */
#include <cmath>

#include "formats/dxf/dxf_conversion.h"

namespace vantric::formats::dxf {

using model::LayerId;
using model::ObjectColor;
using model::PolyVertex;
using model::Vec3;
namespace {

constexpr double tau = 6.283185307179586;
// An end parameter rounded slightly down in the file still counts as a whole turn; a comparison
// with tau itself would leave such an ellipse open.
constexpr double full_turn = 6.283184307179586;  // 2 pi - 0.000001

Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double norm3(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Homogeneous point: x, y and z are already multiplied by w, so the blending stays linear and a
// single division at the end gives the curve point.
struct H {
    double x, y, z, w;
};

// A point of the NURBS curve at u by de Boor's algorithm on weighted points; nothing for a sample that has
// no span, a vanishing weight or a non-finite result. `d` is scratch space kept between the samples.
std::optional<Vec3> nurbs_point(const std::vector<Vec3>& cps, const std::vector<double>& weights,
                                const std::vector<double>& knots, std::size_t p, double u, std::vector<H>& d) {
    const std::size_t n = cps.size();
    std::size_t s = 0;
    // At the end of the domain the last span is taken directly, since a clamped curve has no knot
    // greater than u there for the search to find.
    if (u >= knots[n]) {
        s = n - 1;
    } else {
        // Starting at p + 1 keeps s at p or above, so s - p cannot wrap. With p = 2 and knots 0 0
        // 0 0.5 1 1 1, u = 0.6 stops at j = 4 and gives s = 3, which blends control points 1 to 3.
        std::size_t j = p + 1;
        while (j < knots.size() && !(knots[j] > u)) ++j;
        if (j >= knots.size()) return std::nullopt;
        s = j - 1;
    }
    d.resize(p + 1);
    for (std::size_t k = 0; k <= p; ++k) {
        const Vec3& c = cps[s - p + k];
        double w = weights[s - p + k];
        d[k] = {c.x * w, c.y * w, c.z * w, w};
    }
    for (std::size_t r = 1; r <= p; ++r) {
        // Runs downwards because d is updated in place: d[i - 1] must still hold the previous
        // round's value when d[i] is blended.
        for (std::size_t i = s; i >= s - p + r; --i) {
            double denominator = knots[i + p - r + 1] - knots[i];
            // Repeated knots make the interval empty; alpha 0 then keeps the previous point
            // instead of dividing by zero.
            double alpha = std::abs(denominator) <= dxf_epsilon ? 0.0 : std::clamp((u - knots[i]) / denominator, 0.0, 1.0);
            H& cur = d[i - (s - p)];
            const H& prev = d[i - 1 - (s - p)];
            cur = {(1 - alpha) * prev.x + alpha * cur.x, (1 - alpha) * prev.y + alpha * cur.y,
                   (1 - alpha) * prev.z + alpha * cur.z, (1 - alpha) * prev.w + alpha * cur.w};
            if (i == 0) break;
        }
    }
    const H& result = d[p];
    if (!(std::abs(result.w) > dxf_epsilon)) return std::nullopt;
    Vec3 point{result.x / result.w, result.y / result.w, result.z / result.w};
    if (!is_finite_point(point)) return std::nullopt;
    return point;
}

// Needs at least two control points, which convert_dxf_spline ensures. Unusable knots or weights
// are replaced by defaults, while a non-finite control point drops the whole curve.
void convert_nurbs(DxfConversionContext& context, const pdxf::Entity& spline, const std::vector<Vec3>& cps,
                   LayerId layer, ObjectColor color, const Mat4& m) {
    for (const Vec3& c : cps) {
        if (!is_finite_point(c)) return;
    }
    const std::size_t n = cps.size();
    std::int64_t degree = spline.integer(71, 3);
    // A curve of degree p needs p + 1 control points, so the degree is lowered to fit: three
    // points with degree 5 give p = 2. Zero or negative degrees become 1.
    std::int64_t limited = std::min<std::int64_t>(degree, static_cast<std::int64_t>(n) - 1);
    const std::size_t p = limited <= 0 ? 1 : static_cast<std::size_t>(limited);
    const std::size_t knot_count = n + p + 1;

    std::vector<double> knots = dxf_repeated_reals(spline, 40);
    bool knots_usable = knots.size() >= knot_count;
    for (std::size_t i = 0; knots_usable && i < knot_count; ++i) {
        // Knots must be finite and must not decrease, or the span search would pick wrong spans.
        // Surplus knots are tolerated and cut off.
        knots_usable = std::isfinite(knots[i]) && (i == 0 || knots[i] >= knots[i - 1]);
    }
    if (knots_usable) {
        knots.resize(knot_count);
    } else {
        // Clamped uniform knots, so the curve starts and ends on its outer control points. For n =
        // 4 and p = 2 they are 0 0 0 0.5 1 1 1.
        knots.assign(knot_count, 0.0);
        for (std::size_t i = 0; i < knot_count; ++i) {
            if (i <= p) knots[i] = 0.0;
            else if (i < n) knots[i] = static_cast<double>(i - p) / static_cast<double>(n - p);
            else knots[i] = 1.0;
        }
    }
    // The curve is defined only between these two knots; outside them fewer than p + 1 control
    // points have influence.
    double t0 = knots[p], t1 = knots[n];
    if (!std::isfinite(t0) || !std::isfinite(t1) || !(t0 < t1)) return;

    std::vector<double> weights = dxf_repeated_reals(spline, 41);
    bool weights_usable = weights.size() >= n;
    // One bad weight discards the whole list, and the curve becomes non-rational with all weights
    // 1.
    for (std::size_t i = 0; weights_usable && i < n; ++i) weights_usable = std::isfinite(weights[i]) && weights[i] > 0;
    if (weights_usable) weights.resize(n);
    else weights.assign(n, 1.0);

    // With positive weights the control polygon is at least as long as the curve, so its length
    // gives a cautious segment count. It is measured before the transform, so block scaling does
    // not change the count.
    double polygon = 0.0;
    for (std::size_t i = 0; i + 1 < n; ++i) polygon += norm3(sub(cps[i + 1], cps[i]));
    const std::size_t m_samples = clamp_segment_count(polygon / chord_tolerance);
    const bool closed = (spline.integer(70) & 1) != 0;
    // A closed polyline joins its last vertex to the first itself, so the sample at t1 is left out
    // to avoid a duplicate.
    const std::size_t last = closed ? m_samples - 1 : m_samples;
    std::vector<PolyVertex> points;
    points.reserve(last + 1);
    // Samples that fail are dropped, so the count is known only at the end; once more points are in hand than
    // the budget has left, the curve cannot fit and sampling stops.
    const std::uint64_t left = dxf_vertices_left(context);
    std::vector<H> scratch;
    for (std::size_t i = 0; i <= last && points.size() <= left; ++i) {
        double u = i == m_samples ? t1 : t0 + (t1 - t0) * static_cast<double>(i) / static_cast<double>(m_samples);
        if (auto point = nurbs_point(cps, weights, knots, p, u, scratch)) points.push_back({m.point(*point), 0.0});
    }
    push_dxf_polyline_within_budget(context, layer, std::move(points), closed, color);
}

void convert_fit_spline(DxfConversionContext& context, const pdxf::Entity& spline, LayerId layer, ObjectColor color,
                        const Mat4& m) {
    std::vector<Vec3> fit = dxf_repeated_points(spline, 11);
    const std::size_t n = fit.size();
    if (n < 2) return;
    Vec3 start_tangent = dxf_point(spline, 12);
    Vec3 end_tangent = dxf_point(spline, 13);
    for (const Vec3& f : fit) {
        if (!is_finite_point(f)) return;
    }
    if (!is_finite_point(start_tangent) || !is_finite_point(end_tangent)) return;
    const bool closed = (spline.integer(70) & 1) != 0;
    const std::size_t segments = closed ? n : n - 1;
    auto at = [&](std::size_t i) -> const Vec3& { return fit[i % n]; };
    // Half the difference between the neighbours. At the ends of an open curve the missing
    // neighbour is the point itself: for x = 0, 2, 6 the tangents are 1, 3, 2. A closed curve
    // wraps around, and adding n - 1 steps back without going below zero.
    auto tangent = [&](std::size_t i) {
        const Vec3& next = closed ? at(i + 1) : fit[std::min(i + 1, n - 1)];
        const Vec3& prev = closed ? at(i + n - 1) : fit[i == 0 ? 0 : i - 1];
        return Vec3{(next.x - prev.x) / 2, (next.y - prev.y) / 2, (next.z - prev.z) / 2};
    };
    auto nonzero = [](const Vec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z > dxf_epsilon; };
    // Shares about 4096 points among the segments: 100 segments get at most 40 each. Above 2048
    // segments the limit is 1, which overrides the minimum of 2 below and leaves the fit points
    // joined by straight lines.
    const std::size_t per_segment_limit = std::max<std::size_t>(1, 4096 / segments);
    std::vector<PolyVertex> points;
    // More points in hand than the budget has left: the curve cannot fit, and sampling stops.
    const std::uint64_t left = dxf_vertices_left(context);
    for (std::size_t s = 0; s < segments && points.size() <= left; ++s) {
        const Vec3& p0 = at(s);
        const Vec3& p1 = at(s + 1);
        Vec3 m0 = tangent(s % n);
        Vec3 m1 = tangent((s + 1) % n);
        // A zero tangent counts as not given and keeps the estimate from the neighbours.
        if (s == 0 && nonzero(start_tangent)) m0 = start_tangent;
        if (!closed && s == segments - 1 && nonzero(end_tangent)) m1 = end_tangent;
        double k_real = std::ceil(norm3(sub(p1, p0)) / chord_tolerance);
        // NaN and huge values are sorted out before the cast, because converting an out-of-range
        // double to an integer is undefined.
        std::size_t k = k_real < 2 || std::isnan(k_real) ? 2 : (k_real > 1e9 ? 1000000000 : static_cast<std::size_t>(k_real));
        k = std::min(k, per_segment_limit);
        // Stops short of t = 1, since that point is the next segment's t = 0; an open curve gets
        // its final point after the loop.
        for (std::size_t j = 0; j < k; ++j) {
            double t = static_cast<double>(j) / static_cast<double>(k);
            double t2 = t * t, t3 = t2 * t;
            double h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
            Vec3 q{h00 * p0.x + h10 * m0.x + h01 * p1.x + h11 * m1.x, h00 * p0.y + h10 * m0.y + h01 * p1.y + h11 * m1.y,
                   h00 * p0.z + h10 * m0.z + h01 * p1.z + h11 * m1.z};
            points.push_back({m.point(q), 0.0});
        }
    }
    if (!closed) points.push_back({m.point(fit.back()), 0.0});
    push_dxf_polyline_within_budget(context, layer, std::move(points), closed, color);
}

}  // namespace

// The ellipse runs counter-clockwise about its normal from the start to the end parameter, as DXF defines
// it: an end parameter below the start passes through 2 pi, like an ARC whose end angle is below its start.
void convert_dxf_ellipse(DxfConversionContext& context, const pdxf::Entity& ellipse, LayerId layer,
                         ObjectColor color, const TransformStack& stack) {
    Vec3 center = dxf_point(ellipse, 10);
    Vec3 major = dxf_point(ellipse, 11);
    double a = norm3(major);
    if (!(a > dxf_epsilon)) return;
    Vec3 u{major.x / a, major.y / a, major.z / a};
    Vec3 normal = dxf_point(ellipse, 210, {0, 0, 1});
    double nl = norm3(normal);
    Vec3 nn = (nl * nl > dxf_epsilon) ? Vec3{normal.x / nl, normal.y / nl, normal.z / nl} : Vec3{0, 0, 1};
    // The minor axis direction is normal x major, which makes growing parameters run
    // counter-clockwise about the normal. If the normal is parallel to the major axis, v becomes
    // zero and the points fall on the major axis line.
    Vec3 v{nn.y * u.z - nn.z * u.y, nn.z * u.x - nn.x * u.z, nn.x * u.y - nn.y * u.x};
    double vl = norm3(v);
    v = (vl > 0 && std::isfinite(vl)) ? Vec3{v.x / vl, v.y / vl, v.z / vl} : Vec3{0, 0, 0};
    double b = ellipse.real(40, 1.0) * a;
    double start = ellipse.real(41);
    double end = ellipse.real(42, tau);
    // b is a multiple of a, so this check also catches an infinite major axis.
    if (!is_finite_point(center) || !std::isfinite(b) || !std::isfinite(start) || !std::isfinite(end)) return;
    double d = end - start;
    bool full = std::abs(d) < dxf_epsilon || std::abs(d) >= full_turn;
    double sweep = tau;
    if (!full) {
        // From start 5 to end 1, d is -4 and the sweep becomes about 2.283, so t runs from 5 to
        // 7.283.
        sweep = std::fmod(d, tau);
        if (sweep < 0) sweep += tau;
        if (!(sweep > 0)) sweep = tau;
    }
    std::size_t n = clamp_segment_count(std::abs(sweep) * std::fmax(a, b) / chord_tolerance);
    // Asked before sampling, because the vertex count is already known here, unlike for splines.
    if (!dxf_vertices_fit(context, full ? n : n + 1)) return;
    const Mat4 m = current_transform(stack);
    std::vector<PolyVertex> points;
    points.reserve(n + 1);
    for (std::size_t i = 0; i <= n; ++i) {
        double t = start + sweep * static_cast<double>(i) / static_cast<double>(n);
        double c = a * std::cos(t), s = b * std::sin(t);
        points.push_back({m.point({center.x + c * u.x + s * v.x, center.y + c * u.y + s * v.y, center.z + c * u.z + s * v.z}),
                          0.0});
    }
    // The last sample of a full turn repeats the first, and the closed flag supplies that edge.
    if (full) points.pop_back();
    push_dxf_polyline_within_budget(context, layer, std::move(points), full, color);
}

void convert_dxf_spline(DxfConversionContext& context, const pdxf::Entity& spline, LayerId layer,
                        ObjectColor color, const TransformStack& stack) {
    std::vector<Vec3> cps = dxf_repeated_points(spline, 10);
    const Mat4 m = current_transform(stack);
    if (cps.size() < 2) convert_fit_spline(context, spline, layer, color, m);
    else convert_nurbs(context, spline, cps, layer, color, m);
}

}  // namespace vantric::formats::dxf
