/*
 * Supplies the f64 vector and matrix arithmetic, builds the reversed-depth projection, and answers
 * culling and screen-size questions in f32 from a finished view-projection. Frustum planes are
 * sums and differences of that matrix's rows, and a box is tested against each plane by a single
 * corner. The NDC bounds project all eight corners instead and feed the pixel rectangle. Flat
 * matrix indices throughout rely on column-major storage, so a change of layout would have to
 * reach each of them.
 */
#include "rendering/projections.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "common/numeric.h"

namespace vantric::rendering {

double dot(DVec3 a, DVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
DVec3 cross(DVec3 a, DVec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(DVec3 v) { return std::sqrt(dot(v, v)); }

DVec3 normalize(DVec3 v) {
    const double l = length(v);
    // A NaN length also fails this test and returns v unchanged, so the result is not guaranteed
    // to be a unit vector; try_normalize reports such input instead.
    return l > 0.0 ? v * (1.0 / l) : v;
}

std::optional<DVec3> try_normalize(DVec3 v) {
    // Testing the reciprocal covers both ends at once: a zero length gives infinity and an
    // infinite length gives 0, and both are refused below.
    const double inverse = 1.0 / length(v);
    if (!std::isfinite(inverse) || !(inverse > 0.0)) return std::nullopt;
    return v * inverse;
}

DVec3 normalize_or_zero(DVec3 v) { return try_normalize(v).value_or(DVec3{}); }

DMat4 DMat4::identity() {
    DMat4 out;
    for (int i = 0; i < 4; ++i) out.at(i, i) = 1.0;
    return out;
}

DMat4 DMat4::translation(DVec3 offset) {
    DMat4 out = identity();
    out.at(0, 3) = offset.x;
    out.at(1, 3) = offset.y;
    out.at(2, 3) = offset.z;
    return out;
}

DMat4 DMat4::scale(DVec3 factors) {
    DMat4 out = identity();
    out.at(0, 0) = factors.x;
    out.at(1, 1) = factors.y;
    out.at(2, 2) = factors.z;
    return out;
}

// With column vectors a * b applies b first, so the order of the factors matters.
DMat4 operator*(const DMat4& a, const DMat4& b) {
    DMat4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a.at(r, k) * b.at(k, c);
            out.at(r, c) = sum;
        }
    return out;
}

// With w = 1 the translation column moves the point; with w = 0 a direction is transformed without
// it.
std::array<double, 4> DMat4::apply(DVec3 v, double w) const { return apply_homogeneous(std::array<double, 4>{v.x, v.y, v.z, w}); }

std::array<double, 4> DMat4::apply_homogeneous(const std::array<double, 4>& v) const {
    std::array<double, 4> out{};
    for (int r = 0; r < 4; ++r) out[r] = at(r, 0) * v[0] + at(r, 1) * v[1] + at(r, 2) * v[2] + at(r, 3) * v[3];
    return out;
}

std::optional<DMat4> DMat4::inverse() const {
    // The left half starts as the matrix and the right half as the identity. Row operations that
    // reduce the left half to the identity leave the inverse in the right half.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = at(r, c);
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        // Taking the largest remaining entry of the column as pivot limits rounding error and gets
        // past a zero on the diagonal of an invertible matrix.
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        // Only an exact zero counts as singular, so a nearly singular matrix still yields an
        // inverse, possibly with very large entries.
        if (a[pivot][c] == 0.0 || !std::isfinite(a[pivot][c])) return std::nullopt;
        if (pivot != c)
            for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
        // Saved before the loop, because the loop overwrites a[c][c] with 1 on the way; f below is
        // copied for the same reason.
        const double inv = 1.0 / a[c][c];
        for (int k = 0; k < 8; ++k) a[c][k] *= inv;
        // Clears the column above the pivot as well as below it, so no back substitution is needed
        // afterwards.
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = a[r][c];
            for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
        }
    }
    DMat4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.at(r, c) = a[r][c + 4];
    return out;
}

Mat4 DMat4::to_f32() const {
    Mat4 out{};
    // The copy goes index by index since both types are column-major. Precision drops to 24
    // significant bits: near 5,000,000 neighbouring f32 values are 0.5 apart.
    for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(m[i]);
    return out;
}

DMat4 camera_projection_matrix(const ProjectionParams& p) {
    // The depth-reversed forms of the standard right-handed 0..1 projections (R · P with R: z' = w − z).
    DMat4 out;
    const double n = p.clip_near, f = p.clip_far;
    if (p.perspective) {
        // The cotangent of half the field of view: at 90° k is 1, so a point as far above the axis
        // as it is in front of the eye lands on the top edge.
        const double k = std::cos(p.vertical_fov / 2.0) / std::sin(p.vertical_fov / 2.0);
        out.at(0, 0) = k / p.aspect;
        out.at(1, 1) = k;
        // With near 1 and far 101 the two depth terms are 0.01 and 1.01. View z = −1 gives 1 / 1 =
        // 1, z = −2 gives 0.99 / 2 = 0.495, and z = −101 gives 0. The clip distances must differ.
        out.at(2, 2) = n / (f - n);
        out.at(3, 2) = -1.0;
        out.at(2, 3) = n * f / (f - n);
    } else {
        const double h = p.ortho_half_height, w = p.aspect * h;
        out.at(0, 0) = 1.0 / w;
        out.at(1, 1) = 1.0 / h;
        // Depth is linear here because w stays 1: with near 10 and far 110, view z = −10 gives 1,
        // z = −60 gives 0.5 and z = −110 gives 0.
        out.at(2, 2) = 1.0 / (f - n);
        out.at(2, 3) = f / (f - n);
        out.at(3, 3) = 1.0;
    }
    return out;
}

DVec3 view_direction(DVec3 eye, DVec3 target, double yaw, double pitch) {
    DVec3 d = target - eye;
    // The negated comparison also sends a NaN separation to the yaw and pitch direction.
    if (!(dot(d, d) > kCoincidentSquaredLength)) {
        d = {std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch)};
    }
    return normalize(d);
}

// Expects a unit direction; the threshold admits about 0.08° of tilt from the vertical. A NaN z
// gives false.
bool looks_straight_down(DVec3 direction) { return direction.z <= -0.999999; }

DepthRange bounds_depth_range_along_view(const DepthView& view, DVec3 lo, DVec3 hi) {
    const DVec3 v = view_direction(view.eye, view.target, view.yaw, view.pitch);
    const DVec3 o = view.scene_origin;
    DepthRange range{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of the corner number picks one axis: corner 5 (binary 101) takes hi.x, lo.y and
        // hi.z.
        const double x = corner & 1 ? hi.x : lo.x;
        const double y = corner & 2 ? hi.y : lo.y;
        const double z = corner & 4 ? hi.z : lo.z;
        const DVec3 p{o.x + (x - o.x), o.y + (y - o.y), o.z + (z - o.z) * view.vertical_exaggeration};
        // The direction has unit length, so this is a distance in world units, negative for a
        // corner behind the eye.
        const double depth = dot(p - view.eye, v);
        if (std::isnan(depth)) continue;
        range.min = std::min(range.min, depth);
        range.max = std::max(range.max, depth);
    }
    return range;
}

namespace {

// Entries of one row lie four apart in column-major storage.
Vec4 row_of(const Mat4& m, int row) { return {m[row], m[4 + row], m[8 + row], m[12 + row]}; }
Vec4 add(const Vec4& a, const Vec4& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]}; }
Vec4 sub(const Vec4& a, const Vec4& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]}; }

// The inverse by cofactors and the determinant, in f32 (column-major in and out). A singular matrix gives
// infinite or NaN entries, which the callers treat as degenerate.
Mat4 inverse_f32(const Mat4& m) {
    Mat4 inv{};
    // Each entry is a transposed cofactor, still without the division by the determinant.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along the first column of m using cofactors already computed, so it has to run
    // before the loop that scales them.
    const float determinant = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    const float scale = 1.0f / determinant;
    for (float& value : inv) value *= scale;
    return inv;
}

Vec3 unit_axis(float x, float y, float z) {
    const float inverse = 1.0f / std::sqrt(x * x + y * y + z * z);
    // Infinite or NaN entries from a singular matrix end here as a zero axis.
    if (!std::isfinite(inverse) || !(inverse > 0.0f)) return {0.0f, 0.0f, 0.0f};
    return {x * inverse, y * inverse, z * inverse};
}

}  // namespace

FrustumPlanes frustum_planes(const Mat4& m) {
    const Vec4 r0 = row_of(m, 0), r1 = row_of(m, 1), r2 = row_of(m, 2), r3 = row_of(m, 3);
    // Each plane restates a clip condition: x ≤ w becomes r3 − r0 ≥ 0, so a point with x = 3 and w
    // = 2 gives −1 and lies outside on the right. The far plane is r2 alone because far is depth
    // 0. The four side planes come first, so the leading four can be tested without the depth
    // planes.
    return {add(r3, r0), sub(r3, r0), add(r3, r1), sub(r3, r1), r2, sub(r3, r2)};
}

bool aabb_in_frustum(const FrustumPlanes& planes, Vec3 lo, Vec3 hi) { return aabb_inside_planes(planes, lo, hi); }

// Rejects a box only when a single plane excludes it, so a box outside the frustum near a corner
// may still pass. An empty list of planes accepts every box.
bool aabb_inside_planes(std::span<const Vec4> planes, Vec3 lo, Vec3 hi) {
    for (const Vec4& plane : planes) {
        // For the plane (−1, 0, 0, 5), which keeps x ≤ 5, the corner furthest inside has the
        // smallest x: a box starting at 4 gives 1 and stays, one starting at 6 gives −1 and is
        // rejected.
        const float px = plane[0] >= 0.0f ? hi[0] : lo[0];
        const float py = plane[1] >= 0.0f ? hi[1] : lo[1];
        const float pz = plane[2] >= 0.0f ? hi[2] : lo[2];
        const float value = plane[0] * px + plane[1] * py + plane[2] * pz + plane[3];
        if (!(value >= 0.0f)) return false;
    }
    return true;
}

CameraAxes camera_right_up_axes(const Mat4& view_proj) {
    const Mat4 inv = inverse_f32(view_proj);
    // These columns are the scene directions in which clip x and clip y grow; normalising removes
    // the scale of the projection.
    return {unit_axis(inv[0], inv[1], inv[2]), unit_axis(inv[4], inv[5], inv[6])};
}

std::optional<NdcRect> project_box_ndc_bounds(const Mat4& m, Vec3 lo, Vec3 hi) {
    NdcRect rect{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                 -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (int corner = 0; corner < 8; ++corner) {
        const float x = corner & 1 ? hi[0] : lo[0];
        const float y = corner & 2 ? hi[1] : lo[1];
        const float z = corner & 4 ? hi[2] : lo[2];
        const float cx = m[0] * x + m[4] * y + m[8] * z + m[12];
        const float cy = m[1] * x + m[5] * y + m[9] * z + m[13];
        const float cw = m[3] * x + m[7] * y + m[11] * z + m[15];
        // Dividing by a negative w would mirror the corner to the other side of the screen, so one
        // such corner voids the whole rectangle. A NaN w is refused too.
        if (!(cw > 1e-6f)) return std::nullopt;
        rect.min_x = std::min(rect.min_x, cx / cw);
        rect.min_y = std::min(rect.min_y, cy / cw);
        rect.max_x = std::max(rect.max_x, cx / cw);
        rect.max_y = std::max(rect.max_y, cy / cw);
    }
    return rect;
}

std::optional<PixelRect> projected_box_pixel_rect(const Mat4& m, Vec3 lo, Vec3 hi, float vw, float vh) {
    const auto ndc = project_box_ndc_bounds(m, lo, hi);
    if (!ndc) return std::nullopt;
    const auto u32 = [](float value) { return saturating_cast<std::uint32_t>(value); };
    // For NDC x from −0.5 to 0.25 in a viewport 800 wide, the left edge is 200 − 1 = 199 and the
    // right edge below is 500 + 1 = 501, a width of 302.
    const std::uint32_t x0 = u32(std::fmax(0.0f, std::floor((std::fmax(ndc->min_x, -1.0f) + 1.0f) * 0.5f * vw - 1.0f)));
    // Rows count downwards, so the top row comes from the largest NDC y and the bottom row from
    // the smallest.
    const std::uint32_t y0 = u32(std::fmax(0.0f, std::floor((1.0f - std::fmin(ndc->max_y, 1.0f)) * 0.5f * vh - 1.0f)));
    // A fractional viewport size is rounded up, so its last, partly covered pixel still counts.
    const std::uint32_t full_width = u32(std::ceil(vw));
    const std::uint32_t full_height = u32(std::ceil(vh));
    const std::uint32_t x1 =
        std::min(full_width, u32(std::fmax(0.0f, std::ceil(vw * (std::fmin(ndc->max_x, 1.0f) + 1.0f) * 0.5f + 1.0f))));
    const std::uint32_t y1 =
        std::min(full_height, u32(std::fmax(0.0f, std::ceil((1.0f - std::fmax(ndc->min_y, -1.0f)) * 0.5f * vh + 1.0f))));
    // A box beyond the right edge has x0 past x1: from NDC 1.5 at width 800, x0 is 999 and x1 is
    // 800. The test gives width 0 where the unsigned subtraction would wrap to a huge value.
    return PixelRect{x0, y0, x1 > x0 ? x1 - x0 : 0u, y1 > y0 ? y1 - y0 : 0u};
}

}  // namespace vantric::rendering
