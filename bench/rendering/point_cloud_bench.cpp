// The point clouds' hot paths:
//   pick:      `pick_point_cloud_point` on a 50,000,000-point cloud (survey coordinates, 1 km × 1 km, chunked by
//              the point-cloud model), every chunk resident and drawn whole, the cursor at random places; once
//              over the whole cloud from high above and once zoomed in on a corner of it;
//   residency: one frame of `update_point_cloud_residency` for a synthetic 200,000,000-point cloud of 2,000
//              chunks (generated on demand, never held whole) while the camera flies across it, and while it
//              stands still once refinement has finished; the slot blocks are counters, so the figure is the
//              CPU cost of the bookkeeping and of copying the frame's upload bytes.
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "model/point_cloud/point_cloud_model.h"
#include "rendering/graphics/point_cloud_pick.h"
#include "rendering/scene/point_cloud_residency.h"

namespace {

using namespace vantric;
using rendering::DMat4;
using rendering::DVec3;
namespace scene = rendering::scene;

// The pick cloud has its corner at this survey position and the residency cloud its centre. A
// float near 7,000,000 moves in steps of 0.5 m, so coordinates stay double until an origin has
// been taken off.
constexpr double kX0 = 500000, kY0 = 7000000;

// Column-major look-at and reversed-depth perspective (depth 1 near, 0 far).
DMat4 view_projection(DVec3 eye, DVec3 target, double near, double far, double aspect) {
    const DVec3 f = rendering::normalize(target - eye);
    // The up vector leans a hair towards +y so that a view straight down still has a right-hand
    // side: with f = (0, 0, -1) the cross product is (1e-9, 0, 0), not zero, and x points right.
    const DVec3 s = rendering::normalize(rendering::cross(f, DVec3{0, 1e-9, 1}));
    const DVec3 u = rendering::cross(s, f);
    DMat4 v = DMat4::identity();
    const DVec3 rows[3] = {s, u, -f};
    for (int r = 0; r < 3; ++r) {
        v.at(r, 0) = rows[r].x, v.at(r, 1) = rows[r].y, v.at(r, 2) = rows[r].z;
        // Moves the eye to the origin of view space. This needs double precision, since the pick
        // views pass eyes in full survey coordinates.
        v.at(r, 3) = -rendering::dot(rows[r], eye);
    }
    // A half angle of 0.5 radians, so the view is 1 radian high; the width follows from the
    // aspect.
    const double g = 1.0 / std::tan(0.5);
    DMat4 p;
    p.at(0, 0) = g / aspect;
    p.at(1, 1) = g;
    // With w = -z, a point at z = -near gives (far·near - near²) / (far - near) = near, divided by
    // w = near: depth 1. At z = -far the two terms cancel to 0.
    p.at(2, 2) = near / (far - near);
    p.at(2, 3) = near * far / (far - near);
    p.at(3, 2) = -1;
    return p * v;
}

struct PickScene {
    std::shared_ptr<const scene::ModelPointChunkSource> source;
    std::unordered_map<std::uint64_t, scene::CachedPointCloud> clouds;
    std::size_t points = 0;
};

// Built on the first call and kept for the program's life, so both pick benchmarks, and repeated
// runs of each, share one cloud. Callers fetch it before their timed loop, which keeps the build
// out of the figures.
const PickScene& pick_scene() {
    static const PickScene built = [] {
        constexpr std::size_t kPoints = 50'000'000;
        std::vector<model::point_cloud::PointXyz> points(kPoints);
        std::mt19937_64 rng(3);
        std::uniform_real_distribution<double> u(0, 1000), z(0, 30);
        // The braces evaluate x, y and z in that order, so the fixed seed gives the same points on
        // each run.
        for (auto& p : points) p = {kX0 + u(rng), kY0 + u(rng), 300 + z(rng)};
        const auto bounds = *model::point_cloud::compute_point_cloud_bounds(points);
        auto chunks = std::make_shared<const model::point_cloud::PointCloudChunks>(
            model::point_cloud::build_point_cloud_chunks(points, std::nullopt, bounds));
        PickScene s;
        s.points = kPoints;
        s.source = std::make_shared<scene::ModelPointChunkSource>(chunks);
        scene::CachedPointCloud entry;
        entry.points = s.source;
        entry.centre = {chunks->centre.x, chunks->centre.y, chunks->centre.z};
        entry.point_size = 0.05f;
        entry.chunks.resize(s.source->chunk_count());
        for (std::size_t i = 0; i < entry.chunks.size(); ++i) {
            // An engaged slot marks the chunk as resident though no buffer stands behind it.
            // Prefix count 0 is the full level, so each point of the chunk counts as drawn.
            entry.chunks[i].slot = scene::PointSlot{};
            entry.chunks[i].drawn_count = s.source->chunk(i).lod_prefix_counts[0];
        }
        s.clouds.emplace(1, std::move(entry));
        return s;
    }();
    return built;
}

void pick_benchmark(benchmark::State& state, DVec3 eye, DVec3 target) {
    const auto& s = pick_scene();
    constexpr double kWidth = 1600, kHeight = 1000;
    const DMat4 m = view_projection(eye, target, 1.0, 20000.0, kWidth / kHeight);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight);
    std::int64_t hits = 0;
    for (auto _ : state) {
        const auto hit = rendering::graphics::pick_point_cloud_point(s.clouds, m, nullptr, nullptr, float(kWidth),
                                                                     float(kHeight), {x(rng), y(rng)}, 15.0);
        hits += hit.has_value();
        benchmark::DoNotOptimize(hit);
    }
    // The share of cursor positions that found a point. Compare timings only at similar rates,
    // since a cursor over empty ground may cost differently from a hit.
    state.counters["hit_rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.counters["points"] = static_cast<double>(s.points);
    state.counters["chunks"] = static_cast<double>(s.source->chunk_count());
}

void BM_PickPointCloudWholeView(benchmark::State& state) {
    // The eye stands 400 m outside the southern edge and 1200 m above the cloud's base, looking at
    // the middle of the base from 1500 m away.
    pick_benchmark(state, {kX0 + 500, kY0 - 400, 1500}, {kX0 + 500, kY0 + 500, 300});
}
BENCHMARK(BM_PickPointCloudWholeView)->Unit(benchmark::kMillisecond);

void BM_PickPointCloudZoomedIn(benchmark::State& state) {
    // The eye is 60 m above the base, so 30 m above the highest possible point, and looks at a
    // spot 40 m further north.
    pick_benchmark(state, {kX0 + 100, kY0 + 60, 360}, {kX0 + 100, kY0 + 100, 300});
}
BENCHMARK(BM_PickPointCloudZoomedIn)->Unit(benchmark::kMillisecond);

// ---- residency ---------------------------------------------------------------------------------------------------

class NullStorage : public scene::SlotStorage {
public:
    // Each block is a distinct non-null pointer with nothing of the requested size behind it, so a
    // cloud of any size costs no block memory.
    std::shared_ptr<void> create_block(std::uint64_t) override { return std::make_shared<int>(0); }
    void write(const std::shared_ptr<void>&, std::uint64_t, std::span<const std::byte> data) override {
        benchmark::DoNotOptimize(data.data());
    }
    void copy(const std::shared_ptr<void>&, std::uint64_t, const std::shared_ptr<void>&, std::uint64_t,
              std::uint64_t) override {}
};

// 2,000 chunks of 100,000 plain points on a 50 × 40 grid of 100 m cells; the bytes are made on request.
class SyntheticCloud : public scene::PointChunkSource {
public:
    SyntheticCloud() {
        for (int j = 0; j < 40; ++j)
            for (int i = 0; i < 50; ++i) {
                scene::ResidencyChunk c;
                // Corners are relative to the cloud's centre: x runs from -2500 to 2500 and y from
                // -2000 to 2000.
                c.min = {float((i - 25) * 100.0), float((j - 20) * 100.0), 0.0f};
                c.max = {c.min[0] + 100.0f, c.min[1] + 100.0f, 20.0f};
                // Halves the count per level, rounding up so that no level becomes empty: level 1
                // keeps 50,000 points and level 6 keeps 1,563 (1,562.5 rounded up).
                for (std::size_t l = 0; l < scene::kLodLevels; ++l) c.lod_prefix_counts[l] = std::uint32_t((100000 + (1u << l) - 1) >> l);
                // The point distance if the 100,000 points lay on a square grid over the cell,
                // about 0.32 m.
                c.spacing = 100.0f / std::sqrt(100000.0f);
                chunks_.push_back(c);
            }
    }
    std::size_t chunk_count() const override { return chunks_.size(); }
    const scene::ResidencyChunk& chunk(std::size_t i) const override { return chunks_[i]; }
    void read(std::size_t i, std::uint64_t, std::span<std::byte> out) const override {
        // One byte value fills a whole chunk, so the offset does not matter; chunks 256 apart read
        // alike.
        std::memset(out.data(), int(i & 0xff), out.size());
    }

private:
    std::vector<scene::ResidencyChunk> chunks_;
};

std::array<float, 16> f32(const DMat4& m) {
    std::array<float, 16> out{};
    for (int k = 0; k < 16; ++k) out[k] = float(m.m[k]);
    return out;
}

// The scene pass's level choice, simplified: nearer chunks want finer levels.
void want_levels(scene::PointCloudResidency& cache, DVec3 eye) {
    for (auto& [id, entry] : cache.clouds)
        for (std::size_t i = 0; i < entry.chunks.size(); ++i) {
            auto& r = entry.chunks[i];
            if (!r.slot) continue;
            const double cx = (r.bounds_min[0] + r.bounds_max[0]) * 0.5 - eye.x;
            const double cy = (r.bounds_min[1] + r.bounds_max[1]) * 0.5 - eye.y;
            const double d = std::sqrt(cx * cx + cy * cy + eye.z * eye.z);
            // Each doubling of the distance beyond 50 m asks for one level coarser: 400 m gives 3.
            // The eye's height of 250 m bounds d from below, so log2(5) = 2.3 makes 2 the finest
            // level wanted here before the cap. The inner max keeps a negative logarithm out of
            // the unsigned conversion.
            r.desired_level = std::min<std::uint64_t>(scene::kMaxLodLevel, std::uint64_t(std::max(0.0, std::log2(d / 50.0))));
        }
}

void residency_benchmark(benchmark::State& state, bool moving) {
    auto cloud = std::make_shared<SyntheticCloud>();
    const scene::ResidencyCloud clouds[] = {{1, true, cloud, {kX0, kY0, 300}, 0.05f}};
    scene::PointCloudResidency cache;
    NullStorage storage;
    scene::ResidencyFrame frame;
    // Equal to the cloud's centre, so chunk corners, eye and matrix share one small-valued frame
    // that survives the narrowing to float.
    frame.scene_origin = {kX0, kY0, 300};
    auto step = [&](double t) {
        const DVec3 eye{-2000 + 40 * t, -300, 250};
        const auto m = view_projection(eye, eye + DVec3{400, 600, -250}, 1.0, 20000.0, 16.0 / 9.0);
        frame.view_proj = f32(m);
        frame.camera_position = {float(eye.x), float(eye.y), float(eye.z)};
        frame.now = std::chrono::steady_clock::now();
        // Must come before the update, which is handed the cache with this frame's wanted levels
        // in it.
        want_levels(cache, eye);
        return scene::update_point_cloud_residency(cache, storage, clouds, frame);
    };
    double t = 0;
    if (!moving)
        for (int k = 0; k < 400 && (k < 2 || cache.refining); ++k) step(t);
    std::uint64_t bytes = 0, in_view = 0;
    for (auto _ : state) {
        if (moving) t += 1.0;
        // The flight covers x from -2000 to 2000 in 40 m steps, then jumps back to the start, so
        // the average includes that jump. A still camera stays at t = 0.
        if (t > 100) t = 0;
        const auto outcome = step(t);
        bytes += outcome.uploaded_bytes;
        in_view += outcome.in_view;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["MiB_uploaded_per_frame"] = double(bytes) / n / (1 << 20);
    state.counters["chunks_in_view"] = double(in_view) / n;
    // For the still camera, 0 confirms that the cache had settled by the end; 1 means refinement
    // was still going on.
    state.counters["refining"] = cache.refining ? 1 : 0;
}

void BM_ResidencyFrameMovingCamera(benchmark::State& state) { residency_benchmark(state, true); }
BENCHMARK(BM_ResidencyFrameMovingCamera)->Unit(benchmark::kMillisecond);

void BM_ResidencyFrameStillCamera(benchmark::State& state) { residency_benchmark(state, false); }
BENCHMARK(BM_ResidencyFrameStillCamera)->Unit(benchmark::kMillisecond);

}  // namespace
