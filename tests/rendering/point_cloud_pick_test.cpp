// The point-cloud pick against a brute-force search of its own on random clouds: every drawn point of every
// resident chunk projected with the test's own camera and tested as a square splat of the camera's own axes;
// and the rules the brute force cannot show by itself (what is not resident or not drawn is never hit, the
// splat's smallest extent, exclusion).
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "model/point_cloud/point_cloud_model.h"
#include "rendering/graphics/point_cloud_pick.h"

namespace vantric::rendering::graphics {
namespace {

using model::point_cloud::PointXyz;

// A look-at perspective camera with reversed depth (near 1, far 0), built from its own basis.
struct TestCamera {
    // Only eye is passed in; the constructor derives the three axes from it and the target. They
    // form an orthonormal right-handed basis, which clip and matrix both rely on.
    std::array<double, 3> eye, right, up, back;  // back = −forward
    // g is the cotangent of half the vertical field of view: 0.4 rad to each side gives about
    // 2.365. The aspect of 1.5 fits both viewports used below, 900 × 600 and 300 × 200; with
    // another ratio the splats would no longer span equal pixels in x and y.
    double g = 1.0 / std::tan(0.4), aspect = 1.5, near = 0.5, far = 5000.0;

    TestCamera(std::array<double, 3> e, std::array<double, 3> target) : eye(e) {
        auto norm = [](std::array<double, 3> v) {
            const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            return std::array<double, 3>{v[0] / l, v[1] / l, v[2] / l};
        };
        auto cross = [](auto a, auto b) {
            return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        };
        const auto f = norm({target[0] - e[0], target[1] - e[1], target[2] - e[2]});
        // World z serves as the up hint, so a view straight along z would make this cross product
        // zero and norm would divide by zero. Cameras that look down therefore need a small
        // sideways offset from their target.
        right = norm(cross(f, std::array<double, 3>{0, 0, 1}));
        up = cross(right, f);
        back = {-f[0], -f[1], -f[2]};
    }
    // (x, y, z, w) of a world point.
    std::array<double, 4> clip(std::array<double, 3> p) const {
        // The eye is subtracted before the dot products, so the large world coordinates cancel
        // early. matrix has to fold the eye into its last column instead, which gives the same
        // result up to rounding.
        const double d[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
        const double vx = d[0] * right[0] + d[1] * right[1] + d[2] * right[2];
        const double vy = d[0] * up[0] + d[1] * up[1] + d[2] * up[2];
        const double vz = d[0] * back[0] + d[1] * back[1] + d[2] * back[2];
        // Depth is z / w: at vz = −near both are near, giving 1, and at vz = −far the two z terms
        // cancel, giving 0. A point 10 ahead gets about 0.0499. One unit behind the eye z stays
        // positive while w is −1, so the depth is negative.
        return {g / aspect * vx, g * vy, near / (far - near) * vz + near * far / (far - near), -vz};
    }
    // The same mapping as clip, multiplied out for a column vector (x, y, z, 1). The pick receives
    // this matrix while the brute force uses clip, so a change to one must be made in the other.
    DMat4 matrix() const {
        DMat4 m;
        const double a = g / aspect, zz = near / (far - near), zw = near * far / (far - near);
        for (int c = 0; c < 3; ++c) {
            m.at(0, c) = a * right[c];
            m.at(1, c) = g * up[c];
            m.at(2, c) = zz * back[c];
            m.at(3, c) = -back[c];
        }
        const double dot_r = eye[0] * right[0] + eye[1] * right[1] + eye[2] * right[2];
        const double dot_u = eye[0] * up[0] + eye[1] * up[1] + eye[2] * up[2];
        const double dot_b = eye[0] * back[0] + eye[1] * back[1] + eye[2] * back[2];
        // The last column carries the translation: each row's scale times minus the eye's
        // coordinate along that axis. Row 3 is −back, so its sign flips and dot_b enters positive.
        m.at(0, 3) = -a * dot_r;
        m.at(1, 3) = -g * dot_u;
        m.at(2, 3) = -zz * dot_b + zw;
        m.at(3, 3) = dot_b;
        return m;
    }
};

// source keeps the concrete type, whose data() lets the brute force read the stored points
// directly, while cached holds what the pick sees. Both share one chunk source unless a test
// replaces cached.points.
struct Cloud {
    std::uint64_t id;
    std::shared_ptr<const scene::ModelPointChunkSource> source;
    scene::CachedPointCloud cached;
};

Cloud random_cloud(std::mt19937_64& rng, std::uint64_t id, std::size_t n, std::array<double, 3> centre, double spread,
                   float point_size) {
    std::uniform_real_distribution<double> u(-spread, spread);
    std::vector<PointXyz> points(n);
    // The height gets a fifth of the spread, so the cloud is a flat slab like surveyed ground: a
    // spread of 60 reaches ±12 in z.
    for (auto& p : points) p = {centre[0] + u(rng), centre[1] + u(rng), centre[2] + u(rng) * 0.2};
    const auto bounds = *model::point_cloud::compute_point_cloud_bounds(points);
    auto chunks = std::make_shared<model::point_cloud::PointCloudChunks>(
        model::point_cloud::build_point_cloud_chunks(points, std::nullopt, bounds));
    Cloud c;
    c.id = id;
    c.source = std::make_shared<scene::ModelPointChunkSource>(chunks);
    c.cached.points = c.source;
    // Chunk points are stored relative to this centre; it has to match the one in the chunks,
    // because the brute force adds data.centre back while the pick is given the cached record.
    c.cached.centre = {chunks->centre.x, chunks->centre.y, chunks->centre.z};
    c.cached.point_size = point_size;
    c.cached.chunks.resize(c.source->chunk_count());
    for (std::size_t i = 0; i < c.cached.chunks.size(); ++i) {
        auto& record = c.cached.chunks[i];
        const std::uint32_t count = c.source->chunk(i).lod_prefix_counts[0];
        // Most chunks resident, drawn to a random prefix; some not resident at all.
        if (rng() % 5 != 0) {
            record.slot = scene::PointSlot{};
            // The modulus is count + 1, so both ends occur: 0 gives a chunk that is resident but
            // draws nothing, and count draws it whole.
            record.drawn_count = std::uint32_t(rng() % (count + 1));
            // About half the resident chunks are then drawn whole, so full chunks are common
            // beside the partial ones.
            if (rng() % 2) record.drawn_count = count;
        }
    }
    return c;
}

struct BruteHit {
    std::uint64_t id;
    std::array<double, 3> point;
    double depth;
};

// Every drawn point of every resident chunk: the pixel of its projection, the splat's half extents from the
// camera's own right and up axes, the nearest (largest depth) hit.
std::optional<BruteHit> brute_force(const std::vector<Cloud>& clouds, const TestCamera& cam, double w, double h,
                                    double cx, double cy, double radius, const scene::ItemKeySet& excluded) {
    // Writes out only when it returns true. The depth test drops points beyond the far plane
    // (below 0), nearer than the near plane (above 1) and behind the eye (negative, as w changes
    // sign there).
    auto pixel = [&](std::array<double, 3> p, double out[2]) {
        const auto k = cam.clip(p);
        if (std::fabs(k[3]) <= 2.220446049250313e-16) return false;
        const double depth = k[2] / k[3];
        if (depth < 0 || depth > 1) return false;
        out[0] = (k[0] / k[3] * 0.5 + 0.5) * w;
        // Pixel rows run downwards, so y is flipped: a clip ratio of 1 lands on row 0 and −1 on
        // row h.
        out[1] = (0.5 - k[1] / k[3] * 0.5) * h;
        return true;
    };
    std::optional<BruteHit> best;
    for (const auto& c : clouds) {
        if (excluded.contains({model::EntityKind::PointCloud, c.id})) continue;
        const auto& data = *c.source->data();
        for (std::size_t i = 0; i < data.chunks.size(); ++i) {
            const auto& record = c.cached.chunks[i];
            if (!record.slot) continue;
            // std::get throws if a chunk holds its points in another format, so a change in how
            // random_cloud builds them fails here loudly.
            const auto& pts = std::get<std::vector<model::point_cloud::ChunkPoint>>(data.chunks[i].points);
            for (std::uint32_t j = 0; j < record.drawn_count && j < pts.size(); ++j) {
                const std::array<double, 3> p{data.centre.x + pts[j].x, data.centre.y + pts[j].y, data.centre.z + pts[j].z};
                double q0[2], q1[2], q2[2];
                if (!pixel(p, q0)) continue;
                const double s = c.cached.point_size / 2.0;
                // Half extents in pixels for a splat whose centre projects but whose offset corner
                // points do not, as can happen close to the near plane.
                double rx = 2, ry = 2;
                if (pixel({p[0] + cam.right[0] * s, p[1] + cam.right[1] * s, p[2] + cam.right[2] * s}, q1) &&
                    pixel({p[0] + cam.up[0] * s, p[1] + cam.up[1] * s, p[2] + cam.up[2] * s}, q2)) {
                    // The sum of absolute offsets is the half width of the box around the
                    // projected square, floored at one pixel. With a point size of 1 seen from 100
                    // away in the 900 × 600 view, both extents are about 3.55 pixels.
                    rx = std::max(std::fabs(q1[0] - q0[0]) + std::fabs(q2[0] - q0[0]), 1.0);
                    ry = std::max(std::fabs(q1[1] - q0[1]) + std::fabs(q2[1] - q0[1]), 1.0);
                }
                // The radius widens the box on each axis separately, so the tolerance is square,
                // not round, and a cursor exactly on the edge still hits.
                if (std::fabs(q0[0] - cx) > rx + radius || std::fabs(q0[1] - cy) > ry + radius) continue;
                const auto k = cam.clip(p);
                const double depth = k[2] / k[3];
                // With reversed depth the larger value is nearer. The strict comparison keeps the
                // first point found when two have equal depth.
                if (!best || depth > best->depth) best = BruteHit{c.id, p, depth};
            }
        }
    }
    return best;
}

TEST(PointCloudPickTest, FindsTheNearestDrawnSplatLikeABruteForceSearch) {
    constexpr double kWidth = 900, kHeight = 600;
    for (const std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        // The clouds, camera, exclusions and cursors of a round all draw from this one generator,
        // so an extra draw anywhere shifts everything after it.
        std::mt19937_64 rng(seed);
        std::vector<Cloud> clouds;
        clouds.push_back(random_cloud(rng, 11, 40000 + rng() % 20000, {1000, 2000, 300}, 60, 0.5f + (rng() % 4) * 0.5f));
        clouds.push_back(random_cloud(rng, 12, 5000, {1030, 2010, 305}, 25, 2.0f));
        clouds.push_back(random_cloud(rng, 13, 300000, {960, 1980, 290}, 80, 0.2f));  // several chunks
        // From above and aside, or (the last seeds) from inside the clouds, half of them behind the camera.
        const TestCamera cam = seed < 7 ? TestCamera({1000.0 + double(rng() % 100), 1850.0, 420.0 + double(rng() % 50)},
                                                     {1000, 2000, 300})
                                        : TestCamera({1000, 2000, 306}, {1100, 2000 + double(rng() % 40), 300});
        const DMat4 m = cam.matrix();
        std::unordered_map<std::uint64_t, scene::CachedPointCloud> cache;
        for (const auto& c : clouds) cache.emplace(c.id, c.cached);
        scene::ItemKeySet excluded;
        // Seeds 3 and 6 leave out cloud 12, which lies among the other two, so the pick has to
        // report what is behind or beside it.
        if (seed % 3 == 0) excluded.insert({model::EntityKind::PointCloud, 12});
        int hits = 0;
        for (int trial = 0; trial < 40; ++trial) {
            double cx = double(rng() % 9000) / 10.0, cy = double(rng() % 6000) / 10.0;
            if (trial % 2 == 0) {
                // Near some drawn point, so that most of these trials hit.
                const auto& c = clouds[rng() % clouds.size()];
                // The point is chosen from the stored data regardless of residency, drawn count or
                // exclusion, so a cursor placed here can still miss.
                const auto& data = *c.source->data();
                const std::size_t i = rng() % data.chunks.size();
                const auto& pts = std::get<std::vector<model::point_cloud::ChunkPoint>>(data.chunks[i].points);
                const auto& q = pts[rng() % pts.size()];
                const auto k = cam.clip({data.centre.x + q.x, data.centre.y + q.y, data.centre.z + q.z});
                // Shifts the cursor by −5.0 to 4.9 pixels, so hits fall off-centre and some
                // succeed only through the radius.
                cx = (k[0] / k[3] * 0.5 + 0.5) * kWidth + double(rng() % 100) / 10.0 - 5.0;
                cy = (0.5 - k[1] / k[3] * 0.5) * kHeight + double(rng() % 100) / 10.0 - 5.0;
            }
            // The radius has period 3 and the cursor placement period 2, so every six trials pair
            // each radius with both kinds of cursor.
            const double radius = trial % 3 == 0 ? 0.0 : trial % 3 == 1 ? 8.0 : 15.0;
            const auto want = brute_force(clouds, cam, kWidth, kHeight, cx, cy, radius, excluded);
            const auto got = pick_point_cloud_point(cache, m, &excluded, nullptr, float(kWidth), float(kHeight),
                                                    ViewportPoint{cx, cy}, radius);
            ASSERT_EQ(got.has_value(), want.has_value()) << "seed " << seed << " trial " << trial;
            if (!want) continue;
            ++hits;
            EXPECT_EQ(got->key.id, want->id) << seed << " " << trial;
            EXPECT_EQ(got->key.kind, model::EntityKind::PointCloud);
            EXPECT_NEAR(got->point.x, want->point[0], 1e-9);
            EXPECT_NEAR(got->point.y, want->point[1], 1e-9);
            EXPECT_NEAR(got->point.z, want->point[2], 1e-9);
            // Tight enough to tell neighbours apart: 200 from the eye, a shift of 0.001 along the
            // view already changes the depth by about 1.25e-8.
            EXPECT_NEAR(got->depth, want->depth, 1e-12);
        }
        // Guards against a run that passes because both searches find nothing: 20 of the 40
        // cursors start from a point, and more than 15 hits are required.
        EXPECT_GT(hits, 15) << "seed " << seed << ": half the cursors are put near points";
    }
}

TEST(PointCloudPickTest, OnlyResidentDrawnPointsOfVisibleIncludedCloudsAreHit) {
    // One point at the view's centre, straight below an orthographic-like far camera.
    std::vector<PointXyz> points{{10, 20, 0}, {10, 20, 0.5}, {50, 20, 0}};
    const auto bounds = *model::point_cloud::compute_point_cloud_bounds(points);
    auto chunks = std::make_shared<model::point_cloud::PointCloudChunks>(
        model::point_cloud::build_point_cloud_chunks(points, std::nullopt, bounds));
    auto source = std::make_shared<scene::ModelPointChunkSource>(chunks);
    scene::CachedPointCloud cached;
    cached.points = source;
    cached.centre = {chunks->centre.x, chunks->centre.y, chunks->centre.z};
    cached.point_size = 0.01f;  // far below a pixel
    cached.chunks.resize(source->chunk_count());
    // The steps below index chunk 0 alone, so all three points must share it.
    ASSERT_EQ(cached.chunks.size(), 1u);
    cached.chunks[0].slot = scene::PointSlot{};
    cached.chunks[0].drawn_count = 3;
    // The 0.001 offset in y keeps the view off the exact vertical, where the camera's right axis
    // would be undefined. One world unit spans about 2.4 pixels here, so the third point lies some
    // 95 pixels to the right, outside every radius used.
    const TestCamera cam({10, 19.999, 100}, {10, 20, 0});
    const DMat4 m = cam.matrix();
    double px = 0, py = 0;
    {
        const auto k = cam.clip({10, 20, 0});
        px = (k[0] / k[3] * 0.5 + 0.5) * 300, py = (0.5 - k[1] / k[3] * 0.5) * 200;
    }
    std::unordered_map<std::uint64_t, scene::CachedPointCloud> cache{{4, cached}};
    // Captures the cache by reference, so each edit to cache[4] below takes effect in the next
    // pick. The shift dx is in pixels from the stacked points.
    auto pick = [&](double dx, double radius, const scene::ItemKeySet* a = nullptr, const scene::ItemKeySet* b = nullptr) {
        return pick_point_cloud_point(cache, m, a, b, 300, 200, ViewportPoint{px + dx, py}, radius);
    };
    // The nearer of the two stacked points; with radius 0 a sub-pixel splat still spans a pixel either way.
    auto hit = pick(0.9, 0.0);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->point.z, 0.5);
    // 1.1 exceeds the one-pixel half extent; the next check passes because the limit grows to 1 +
    // 8.
    EXPECT_FALSE(pick(1.1, 0.0));
    EXPECT_TRUE(pick(1.1, 8.0));

    // Which points of the stored order are drawn: only the drawn prefix can be hit.
    const auto& stored = std::get<std::vector<model::point_cloud::ChunkPoint>>(chunks->chunks[0].points);
    // Ends up as the stored index of the first point at x = 10, compared in float with a tolerance
    // because stored coordinates are relative to the centre. Only one point lies elsewhere, so the
    // result is 0 or 1, and a prefix of that length holds neither stacked point.
    std::uint32_t stacked_first = 0;
    while (std::fabs(stored[stacked_first].x + float(chunks->centre.x) - 10.0f) > 1e-3f) ++stacked_first;
    cache[4].chunks[0].drawn_count = stacked_first;
    EXPECT_FALSE(pick(0, 0.0)) << "points past the drawn count are not on screen";
    // Restored so that the following checks fail to hit for their own reason and not for a short
    // prefix.
    cache[4].chunks[0].drawn_count = 3;

    const scene::ItemKeySet excluded{{model::EntityKind::PointCloud, 4}};
    const scene::ItemKeySet other{{model::EntityKind::PointCloud, 5}};
    EXPECT_FALSE(pick(0, 8.0, &excluded));
    // Either set is enough to exclude a cloud, so the key is placed in the second one while the
    // first names an unrelated id.
    EXPECT_FALSE(pick(0, 8.0, &other, &excluded));
    EXPECT_TRUE(pick(0, 8.0, &other));
    cache[4].visible = false;
    EXPECT_FALSE(pick(0, 8.0));
    cache[4].visible = true;
    cache[4].chunks[0].slot.reset();
    EXPECT_FALSE(pick(0, 8.0)) << "an evicted chunk is not on screen";
    EXPECT_FALSE(pick_point_cloud_point({}, m, nullptr, nullptr, 300, 200, ViewportPoint{px, py}, 15.0));
}

}  // namespace
}  // namespace vantric::rendering::graphics

namespace vantric::rendering::graphics {
namespace {

// The cloud's chunks as the model built them, counting the chunks a pick looks into.
class CountingSource final : public scene::PointChunkSource {
public:
    explicit CountingSource(std::shared_ptr<const scene::ModelPointChunkSource> s) : s_(std::move(s)) {}
    std::size_t chunk_count() const override { return s_->chunk_count(); }
    const scene::ResidencyChunk& chunk(std::size_t i) const override { return s_->chunk(i); }
    void read(std::size_t i, std::uint64_t offset, std::span<std::byte> out) const override { s_->read(i, offset, out); }
    std::span<const model::point_cloud::ChunkBlock> blocks(std::size_t i) const override {
        // Counts calls, so a chunk asked for its blocks twice counts twice; read, chunk and
        // chunk_count leave the counter alone.
        ++looked;
        return s_->blocks(i);
    }
    // Mutable because blocks is const, and atomic so that the count holds even if calls come from
    // several threads.
    mutable std::atomic<int> looked{0};

private:
    std::shared_ptr<const scene::ModelPointChunkSource> s_;
};

TEST(PointCloudPickTest, APickLooksOnlyIntoTheChunksAroundTheCursor) {
    constexpr double kWidth = 900, kHeight = 600;
    std::mt19937_64 rng(9);
    Cloud c = random_cloud(rng, 21, 3'000'000, {5000, 5000, 100}, 2000, 1.0f);
    for (std::size_t i = 0; i < c.cached.chunks.size(); ++i) {
        // Overrides the random residency, so no chunk can be skipped for being absent and a low
        // count has to come from where the chunks lie.
        c.cached.chunks[i].slot = scene::PointSlot{};
        c.cached.chunks[i].drawn_count = c.source->chunk(i).lod_prefix_counts[0];
    }
    auto counting = std::make_shared<CountingSource>(c.source);
    // Must come before the cache below copies the record, or the pick would use the uncounted
    // source.
    c.cached.points = counting;
    const std::size_t chunks = c.cached.chunks.size();
    // With 10 chunks the limit below is 10 * 2 / 3 = 6 in integers, so at most 5 looks pass; far
    // fewer chunks would make the bound meaningless.
    ASSERT_GE(chunks, 10u);
    std::unordered_map<std::uint64_t, scene::CachedPointCloud> cache{{c.id, c.cached}};
    const scene::ItemKeySet none;
    // From above the middle, the whole cloud in view; the cursor near a point of the first chunk.
    const TestCamera cam({5000, 4990, 3500}, {5000, 5000, 100});
    const auto& data = *c.source->data();
    const auto& pts = std::get<std::vector<model::point_cloud::ChunkPoint>>(data.chunks[0].points);
    for (int trial = 0; trial < 6; ++trial) {
        const auto& p = pts[rng() % pts.size()];
        const auto k = cam.clip({data.centre.x + p.x, data.centre.y + p.y, data.centre.z + p.z});
        const double cx = (k[0] / k[3] * 0.5 + 0.5) * kWidth, cy = (0.5 - k[1] / k[3] * 0.5) * kHeight;
        const double radius = trial % 2 ? 8.0 : 0.0;
        // Reset for each trial, since the limit applies to a single pick.
        counting->looked = 0;
        const auto got = pick_point_cloud_point(cache, cam.matrix(), &none, nullptr, float(kWidth), float(kHeight),
                                                ViewportPoint{cx, cy}, radius);
        // Reads the points through c.source, not the counting wrapper, so this search does not add
        // to the count checked below.
        const auto want = brute_force({c}, cam, kWidth, kHeight, cx, cy, radius, none);
        ASSERT_EQ(got.has_value(), want.has_value()) << trial;
        if (want) EXPECT_NEAR(got->depth, want->depth, 1e-12) << trial;
        EXPECT_LT(counting->looked.load(), int(chunks) * 2 / 3) << trial << ": " << chunks << " chunks drawn";
    }
}

}  // namespace
}  // namespace vantric::rendering::graphics
