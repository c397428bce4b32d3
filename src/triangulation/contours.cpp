/*
 * Cuts a mesh at a rising list of levels and joins the cuts into polylines.
 * `generate_contour_lines` sorts the triangles by lowest corner and sweeps upwards through
 * `contour_levels`, keeping an active list of triangles that span the current level. Their
 * segments go to `LevelChainer`, which joins ends that round to the same `Key`. The sweep relies
 * on both lists being ascending, since a triangle dropped at one level is not looked at again.
 */
#include "triangulation/contours.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "common/float_order.h"
#include "common/numeric.h"

namespace vantric::triangulation {

using model::Vec3;

namespace {

struct ContourTriangle {
    Vec3 corners[3];
    double zmin = 0.0;
    double zmax = 0.0;
};

struct Key {
    std::int64_t x, y, z;
    friend bool operator==(const Key&, const Key&) = default;
    friend auto operator<=>(const Key&, const Key&) = default;
};

// Cell size for matching end points: 1.00001 / 1e-4 = 10000.1 rounds to 10000, the same key as
// 1.0, so slightly different results for a shared edge can still meet.
constexpr double key_quantum = 1e-4;

Key quantised_key(const Vec3& p) {
    return {saturating_cast<std::int64_t>(std::round(p.x / key_quantum)),
            saturating_cast<std::int64_t>(std::round(p.y / key_quantum)),
            saturating_cast<std::int64_t>(std::round(p.z / key_quantum))};
}

// For 0.3 to 2.0 at interval 0.5, kmin is 1 and kmax 4, giving 0.5, 1.0, 1.5 and 2.0. Multiplying
// each time keeps rounding error from adding up as repeated addition would.
void append_multiples(std::vector<double>& out, double z_min, double z_max, double interval) {
    const double kmin = std::ceil(z_min / interval);
    const double kmax = std::floor(z_max / interval);
    // Written in the negative so that a NaN bound returns here too, like a range without a
    // multiple.
    if (!(kmax >= kmin)) return;
    const std::uint64_t count = saturating_cast<std::uint64_t>(kmax - kmin);
    for (std::uint64_t m = 0;; ++m) {
        out.push_back((kmin + static_cast<double>(m)) * interval);
        if (m == count) break;
    }
}

// One level's segments chained by shared quantised end points.
class LevelChainer {
public:
    void chain(const std::vector<std::array<Vec3, 2>>& segments, model::ObjectColor color,
               std::vector<ContourPolyline>& out) {
        const std::size_t n = segments.size();
        // The key lists: entry 2s is segment s's first point, 2s + 1 its second, appended in that order.
        keys_.resize(2 * n);
        entries_.resize(2 * n);
        for (std::size_t s = 0; s < n; ++s) {
            keys_[2 * s] = quantised_key(segments[s][0]);
            keys_[2 * s + 1] = quantised_key(segments[s][1]);
            entries_[2 * s] = static_cast<std::uint32_t>(2 * s);
            entries_[2 * s + 1] = static_cast<std::uint32_t>(2 * s + 1);
        }
        // Sorting by (key, append position) makes each key's list one contiguous run in append order.
        std::sort(entries_.begin(), entries_.end(), [&](std::uint32_t a, std::uint32_t b) {
            return keys_[a] != keys_[b] ? keys_[a] < keys_[b] : a < b;
        });
        // Each run is [group_begin_, group_end_) in entries_, and group_of_ leads from an entry
        // back to its run.
        group_of_.resize(2 * n);
        group_begin_.clear();
        group_end_.clear();
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (i == 0 || keys_[entries_[i]] != keys_[entries_[i - 1]]) {
                group_begin_.push_back(static_cast<std::uint32_t>(i));
                group_end_.push_back(static_cast<std::uint32_t>(i));
            }
            group_end_.back() = static_cast<std::uint32_t>(i + 1);
            group_of_[entries_[i]] = static_cast<std::uint32_t>(group_begin_.size() - 1);
        }
        taken_.assign(n, false);

        std::vector<Vec3> back, front;
        for (std::size_t s = 0; s < n; ++s) {
            if (taken_[s]) continue;
            taken_[s] = true;
            back.clear();
            front.clear();
            // `back` grows from the seed's second point, `front` from its first, reversed on
            // output. Segments A-B, B-C, Z-A give back A, B, C and front Z, so the line is Z, A,
            // B, C. In a ring A-B, B-C, C-A the first walk ends on A again and front stays empty.
            back.push_back(segments[s][0]);
            back.push_back(segments[s][1]);
            extend(segments, static_cast<std::uint32_t>(2 * s + 1), back);
            extend(segments, static_cast<std::uint32_t>(2 * s), front);
            ContourPolyline line;
            line.color = color;
            line.points.reserve(front.size() + back.size());
            line.points.assign(front.rbegin(), front.rend());
            line.points.insert(line.points.end(), back.begin(), back.end());
            out.push_back(std::move(line));
        }
    }

private:
    // Follows untaken segments from the end point `entry`, appending each far point to `points`.
    void extend(const std::vector<std::array<Vec3, 2>>& segments, std::uint32_t entry, std::vector<Vec3>& points) {
        for (;;) {
            const std::uint32_t g = group_of_[entry];
            const Key& k = keys_[entry];
            std::optional<std::uint32_t> next;
            // Consumes the run from its end, so the latest segment at this point is tried first. A
            // popped entry belongs to a segment that is taken already or taken now, so it need not
            // be seen again.
            while (group_end_[g] > group_begin_[g]) {
                const std::uint32_t e = entries_[--group_end_[g]];
                const std::uint32_t seg = e / 2;
                if (taken_[seg]) continue;
                next = seg;
                break;
            }
            if (!next) return;
            taken_[*next] = true;
            // Finds which end touches k; the other becomes the next entry. The low bit of an entry
            // picks the point: entry 7 is the second point of segment 3.
            const bool first_here = keys_[2 * *next] == k;
            const std::uint32_t far = first_here ? 2 * *next + 1 : 2 * *next;
            points.push_back(segments[*next][far & 1]);
            entry = far;
        }
    }

    std::vector<Key> keys_;
    std::vector<std::uint32_t> entries_, group_of_, group_begin_, group_end_;
    std::vector<bool> taken_;
};

}  // namespace

std::vector<double> contour_levels(double z_min, double z_max, double minor_interval, double major_interval) {
    std::vector<double> all;
    append_multiples(all, z_min, z_max, minor_interval);
    append_multiples(all, z_min, z_max, major_interval);
    std::sort(all.begin(), all.end(), [](double a, double b) { return total_order_key(a) < total_order_key(b); });
    std::vector<double> levels;
    levels.reserve(all.size());
    // Minor 1 and major 5 over 0 to 5 sort to 0, 0, 1, 2, 3, 4, 5, 5, of which six levels remain.
    for (double l : all)
        if (levels.empty() || !(std::abs(l - levels.back()) <= 1e-8)) levels.push_back(l);
    return levels;
}

Result<std::vector<ContourPolyline>> generate_contour_lines(const ContourJob& job, const std::atomic<bool>& cancel,
                                                            JobProgress* progress) {
    const TriangulationMesh& mesh = *job.mesh;
    const auto& vertices = mesh.vertices();
    std::vector<ContourTriangle> triangles;
    triangles.reserve(mesh.faces().size());
    for (const auto& f : mesh.faces()) {
        ContourTriangle t;
        t.zmin = INFINITY;
        t.zmax = -INFINITY;
        for (int c = 0; c < 3; ++c) {
            t.corners[c] = vertices[f[c]];
            t.zmin = std::fmin(t.zmin, t.corners[c].z);
            t.zmax = std::fmax(t.zmax, t.corners[c].z);
        }
        triangles.push_back(t);
    }
    std::stable_sort(triangles.begin(), triangles.end(), [](const ContourTriangle& a, const ContourTriangle& b) {
        return total_order_key(a.zmin) < total_order_key(b.zmin);
    });

    const std::vector<double> levels = contour_levels(job.z_min, job.z_max, job.minor_interval, job.major_interval);
    const model::ObjectColor major = model::ObjectColor::fixed(job.major_color);
    const model::ObjectColor minor = model::ObjectColor::fixed(job.minor_color);

    std::vector<ContourPolyline> out;
    std::vector<std::uint32_t> active;
    std::size_t cursor = 0;
    std::vector<std::array<Vec3, 2>> segments;
    LevelChainer chainer;
    const std::size_t n = levels.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double level = levels[i];
        if (cancel.load(std::memory_order_relaxed)) return fail("Cancelled");
        if (progress) set_progress_steps(*progress, i, n);
        while (cursor < triangles.size() && triangles[cursor].zmin <= level) active.push_back(cursor++);
        // What stays has zmin <= level < zmax, the same half-open rule as the edge test below, so
        // a flat triangle lying on the level is dropped.
        std::erase_if(active, [&](std::uint32_t t) { return triangles[t].zmax <= level; });

        // Level 10 with major 5 differs from multiple 2 by 0 and is major; level 7 differs from 5
        // by 2 and is minor. The tolerance is wider than the 1e-8 that merges levels, so a minor
        // value kept in place of its major twin still counts as major.
        const double nearest = std::round(level / job.major_interval);
        const bool is_major = std::abs(level - nearest * job.major_interval) <= 1e-6;

        segments.clear();
        for (std::uint32_t ti : active) {
            const ContourTriangle& t = triangles[ti];
            Vec3 crossings[3];
            int count = 0;
            for (int e = 0; e < 3; ++e) {
                const Vec3& p = t.corners[e];
                const Vec3& q = t.corners[(e + 1) % 3];
                // A corner exactly on the level counts as below it. With z 10, 12, 8 at level 10,
                // edges 10-12 and 12-8 cross but 8-10 does not, so there are two crossings, not
                // three.
                if (!((p.z <= level && level < q.z) || (q.z <= level && level < p.z))) continue;
                if (std::abs(q.z - p.z) < 1e-12) {
                    crossings[count++] = p;
                } else {
                    // For z 8 to 12 at level 9, s is 0.25. The point takes the level itself as z,
                    // so interpolation error cannot separate keys in height.
                    const double s = (level - p.z) / (q.z - p.z);
                    crossings[count++] = {p.x + s * (q.x - p.x), p.y + s * (q.y - p.y), level};
                }
            }
            if (count == 2) segments.push_back({crossings[0], crossings[1]});
        }
        if (!segments.empty()) chainer.chain(segments, is_major ? major : minor, out);
    }
    if (out.empty()) return fail("No contour segments were generated for the selected intervals");
    return out;
}

}  // namespace vantric::triangulation
