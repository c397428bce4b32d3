// Point-cloud residency: the slot arena's pools, the level-of-detail prefixes, and a synthetic cloud of
// 200,000,000 points in 2,000 chunks (generated on demand, never held whole) under a camera flying across
// it. Per frame the test records which chunks are resident and checks, against its own projection of the
// chunk boxes, that nothing outside the view keeps a slot, that the uploads stay within the budget and
// follow the priority order (chunks with nothing on screen before refinements), that the arena stays within
// the bytes of the chunks in view, and that once the camera stops refinement finishes.
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "rendering/scene/point_cloud_residency.h"

namespace vantric::rendering::scene {
namespace {

// Blocks as byte counts; every write and copy is checked against its block.
class CountingStorage : public SlotStorage {
public:
    struct Block {
        std::uint64_t bytes = 0;
    };
    std::shared_ptr<void> create_block(std::uint64_t bytes) override {
        ++blocks_made;
        auto b = std::make_shared<Block>();
        b->bytes = bytes;
        return b;
    }
    void write(const std::shared_ptr<void>& block, std::uint64_t offset, std::span<const std::byte> data) override {
        const auto& b = *static_cast<Block*>(block.get());
        EXPECT_LE(offset + data.size(), b.bytes);
        written += data.size();
        ++writes;
    }
    void copy(const std::shared_ptr<void>& from, std::uint64_t from_offset, const std::shared_ptr<void>& to,
              std::uint64_t to_offset, std::uint64_t bytes) override {
        EXPECT_LE(from_offset + bytes, static_cast<Block*>(from.get())->bytes);
        EXPECT_LE(to_offset + bytes, static_cast<Block*>(to.get())->bytes);
        EXPECT_FALSE(from.get() == to.get() && from_offset == to_offset) << "a copy onto itself";
        copied += bytes;
        ++copies;
    }
    std::uint64_t written = 0, copied = 0, writes = 0, copies = 0, blocks_made = 0;
};

LodCounts halving(std::uint32_t n) {
    LodCounts c{};
    for (std::size_t j = 0; j < kLodLevels; ++j) c[j] = static_cast<std::uint32_t>((std::uint64_t(n) + (1ull << j) - 1) >> j);
    return c;
}

// A grid of chunks over the plane, each of `points` plain points; bytes are made on request.
class GridCloud : public PointChunkSource {
public:
    GridCloud(int nx, int ny, double cell, std::uint32_t points) : nx_(nx), ny_(ny) {
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                ResidencyChunk c;
                c.min = {float((i - nx / 2.0) * cell), float((j - ny / 2.0) * cell), 0.0f};
                c.max = {c.min[0] + float(cell), c.min[1] + float(cell), 20.0f};
                c.lod_prefix_counts = halving(points);
                c.spacing = float(cell / std::sqrt(double(points)));
                chunks_.push_back(c);
            }
    }
    std::size_t chunk_count() const override { return chunks_.size(); }
    const ResidencyChunk& chunk(std::size_t i) const override { return chunks_[i]; }
    void read(std::size_t i, std::uint64_t offset, std::span<std::byte> out) const override {
        EXPECT_LE(offset + out.size(), std::uint64_t(chunks_[i].lod_prefix_counts[0]) * 12);
        std::memset(out.data(), int(i & 0xff), out.size());
        read_bytes += out.size();
    }
    std::uint64_t total_points() const {
        std::uint64_t n = 0;
        for (const auto& c : chunks_) n += c.lod_prefix_counts[0];
        return n;
    }
    mutable std::uint64_t read_bytes = 0;

private:
    int nx_, ny_;
    std::vector<ResidencyChunk> chunks_;
};

// Column-major look-at and reversed-depth perspective (depth 1 near, 0 far), scene-origin-relative.
std::array<float, 16> view_proj(std::array<double, 3> eye, std::array<double, 3> target) {
    auto sub = [](auto a, auto b) { return std::array<double, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
    auto norm = [](std::array<double, 3> v) {
        const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return std::array<double, 3>{v[0] / l, v[1] / l, v[2] / l};
    };
    auto cross = [](auto a, auto b) {
        return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    auto dot = [](auto a, auto b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const auto f = norm(sub(target, eye));
    const auto s = norm(cross(f, std::array<double, 3>{0, 0, 1}));
    const auto u = cross(s, f);
    double v[16] = {};  // column-major
    const std::array<double, 3> rows[3] = {s, u, {-f[0], -f[1], -f[2]}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) v[c * 4 + r] = rows[r][c];
        v[12 + r] = -dot(rows[r], eye);
    }
    v[15] = 1;
    const double near = 1, far = 20000, g = 1.0 / std::tan(0.5), aspect = 16.0 / 9.0;
    double p[16] = {};
    p[0] = g / aspect;
    p[5] = g;
    p[10] = near / (far - near);
    p[14] = near * far / (far - near);
    p[11] = -1;
    std::array<float, 16> out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += p[k * 4 + r] * v[c * 4 + k];
            out[c * 4 + r] = float(sum);
        }
    return out;
}

// Wholly outside the view: all eight corners beyond the same clip plane (independent of the planes' form).
bool clearly_outside(const std::array<float, 16>& m, const Float3& lo, const Float3& hi) {
    int side[6] = {};
    for (int k = 0; k < 8; ++k) {
        const double p[3] = {k & 1 ? hi[0] : lo[0], k & 2 ? hi[1] : lo[1], k & 4 ? hi[2] : lo[2]};
        double clip[4];
        for (int r = 0; r < 4; ++r) clip[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
        const double w = clip[3];
        side[0] += clip[0] < -w, side[1] += clip[0] > w, side[2] += clip[1] < -w, side[3] += clip[1] > w;
        side[4] += clip[2] < 0, side[5] += clip[2] > w;
    }
    for (int s : side)
        if (s == 8) return true;
    return false;
}

TEST(PointSlotArenaTest, PoolsCutBlocksBySizeAndReuseSlotsLastInFirstOut) {
    const std::pair<std::uint64_t, std::uint32_t> sizes[] = {{16, 4096}, {8192, 2048}, {32ull << 20, 1}, {17ull << 20, 1}};
    for (auto [size, per_block] : sizes) EXPECT_EQ(slots_per_block(size), per_block) << size;
    PointBufferArena arena;
    CountingStorage storage;
    const PointSlot a = allocate_point_slot(arena, storage, 8192);
    const PointSlot b = allocate_point_slot(arena, storage, 8192);
    EXPECT_EQ(storage.blocks_made, 1u);
    EXPECT_EQ(a.offset, 0u);
    EXPECT_EQ(b.offset, 2047u * 8192) << "free slots are taken from the end of the list";
    release_point_slot(arena, a);
    const PointSlot again = allocate_point_slot(arena, storage, 8192);
    EXPECT_EQ(again.offset, 0u) << "the slot given back last is handed out first";
    EXPECT_EQ(arena.allocated_bytes(), 8192u * 2048);
}

struct World {
    std::shared_ptr<GridCloud> cloud;
    std::vector<ResidencyCloud> clouds;
    PointCloudResidency cache;
    CountingStorage storage;
};

// The level the scene pass would ask for: finer when nearer (one level per doubling of the distance past
// 200 m).
void scene_pass(PointCloudResidency& cache, const std::array<double, 3>& eye) {
    for (auto& [id, entry] : cache.clouds)
        for (auto& record : entry.chunks) {
            if (!record.slot) continue;
            double d2 = 0;
            for (int a = 0; a < 3; ++a) {
                const double c = std::clamp<double>(eye[a], record.bounds_min[a] + entry.centre_offset[a],
                                                    record.bounds_max[a] + entry.centre_offset[a]);
                d2 += (c - eye[a]) * (c - eye[a]);
            }
            const double d = std::sqrt(d2);
            record.desired_level = static_cast<std::uint64_t>(std::clamp(std::floor(std::log2(std::max(d, 1.0) / 200.0)) + 1, 0.0, 18.0));
            // The pass draws the finer of what it wants and what is there (no easing here).
            record.drawn_count = record.lod_prefix_counts[std::max(record.uploaded_level, record.desired_level)];
        }
}

TEST(PointCloudResidencyTest, ACloudOfTwoHundredMillionPointsStaysWithinTheViewAndTheBudgetWhileTheCameraFlies) {
    World w;
    w.cloud = std::make_shared<GridCloud>(50, 40, 200.0, 100'000);  // 2,000 chunks, 10 km × 8 km
    ASSERT_EQ(w.cloud->total_points(), 200'000'000u);
    w.clouds.push_back({7, true, w.cloud, {0, 0, 0}});

    std::map<int, std::set<std::size_t>> resident_by_frame;
    int frames = 0;
    std::uint64_t peak = 0;
    auto run_frame = [&](std::array<double, 3> eye, std::array<double, 3> target) {
        ResidencyFrame frame;
        frame.view_proj = view_proj(eye, target);
        frame.camera_position = {float(eye[0]), float(eye[1]), float(eye[2])};
        frame.now = Clock::now();
        // Which in-view chunks had nothing before this frame, and the levels of the others.
        std::map<std::size_t, std::uint64_t> levels_before;
        if (auto it = w.cache.clouds.find(7); it != w.cache.clouds.end())
            for (std::size_t i = 0; i < it->second.chunks.size(); ++i)
                if (it->second.chunks[i].slot) levels_before[i] = it->second.chunks[i].uploaded_level;
        const auto before = w.storage.written;
        const auto outcome = update_point_cloud_residency(w.cache, w.storage, w.clouds, frame);
        EXPECT_LE(w.storage.written - before, kPointUploadBudget) << "frame " << frames;
        EXPECT_EQ(outcome.uploaded_bytes, w.storage.written - before);

        const auto& entry = w.cache.clouds.at(7);
        std::uint64_t in_view_bytes = 0;
        bool missing_left = false, refined = false;
        for (std::size_t i = 0; i < entry.chunks.size(); ++i) {
            const auto& chunk = w.cloud->chunk(i);
            const auto& record = entry.chunks[i];
            const bool outside = clearly_outside(frame.view_proj, chunk.min, chunk.max);
            if (record.slot) {
                resident_by_frame[frames].insert(i);
                EXPECT_FALSE(outside) << "chunk " << i << " outside the view keeps a slot in frame " << frames;
                if (levels_before.contains(i) && record.uploaded_level < levels_before[i]) refined = true;
            } else if (!outside) {
                missing_left = true;
            }
            if (!outside) in_view_bytes += std::uint64_t(chunk.lod_prefix_counts[0]) * 12;
        }
        // Chunks with nothing on screen are served before any chunk grows.
        if (missing_left) {
            EXPECT_FALSE(refined) << "a refinement while chunks in view had nothing, frame " << frames;
        }
        // The arena never holds more than the whole of what is in view plus the part of a block not yet cut.
        // Every slot in use belongs to exactly one resident chunk: none leaks, none is shared.
        std::uint64_t in_use = 0;
        for (const auto& [size, pool] : w.cache.arena.pools)
            in_use += std::uint64_t(pool.blocks.size()) * pool.slots_per_block - pool.free_slots.size();
        EXPECT_EQ(in_use, resident_by_frame[frames].size()) << "frame " << frames;
        peak = std::max(peak, w.cache.arena.allocated_bytes());
        EXPECT_LE(w.cache.arena.allocated_bytes(), in_view_bytes + 64 * kSlotBlockBytes) << "frame " << frames;
        scene_pass(w.cache, {eye[0], eye[1], eye[2]});
        ++frames;
    };

    // Fly low across the cloud from west to east, looking ahead and down.
    for (int k = 0; k < 80; ++k) {
        const double x = -5200 + k * 130.0;
        run_frame({x, -300, 250}, {x + 600, 0, 0});
    }
    // The view changes from frame to frame: chunks come and go.
    EXPECT_NE(resident_by_frame[5], resident_by_frame[60]);
    EXPECT_LT(w.cloud->read_bytes, 200'000'000ull * 12) << "never everything";

    // Hold still: refinement finishes and the cache stops asking for frames (after the scene pass has said
    // what it wants).
    int settled = -1;
    for (int k = 0; k < 400 && settled < 0; ++k) {
        run_frame({2000, -300, 250}, {2600, 0, 0});
        if (!residency_needs_frames(w.cache)) settled = k;
    }
    ASSERT_GE(settled, 0) << "refinement never finished";
    const auto& entry = w.cache.clouds.at(7);
    for (const auto& record : entry.chunks)
        if (record.slot) {
            EXPECT_LE(record.uploaded_level, record.desired_level);
        }

    // Leaving the cloud behind: every slot goes; unloading: the arena empties.
    run_frame({2000, -300, 250}, {2000, -3000, 250});
    run_frame({2000, -30000, 250}, {2000, -60000, 250});
    EXPECT_TRUE(resident_by_frame[frames - 1].empty());
    w.clouds.clear();
    update_point_cloud_residency(w.cache, w.storage, w.clouds, ResidencyFrame{});
    EXPECT_TRUE(w.cache.clouds.empty());
    EXPECT_EQ(w.cache.arena.allocated_bytes(), 0u);
    EXPECT_FALSE(w.cache.refining);
    EXPECT_GT(peak, 0u);
}

TEST(PointCloudResidencyTest, ChunksStartSmallGrowWithOneCopyAndAStepLargerThanTheBudgetStillFinishes) {
    // One chunk of 16,000,000 points (192 MB at level 0): its step from level 1 to 0 (96 MB) exceeds the
    // 32 MiB budget.
    World w;
    w.cloud = std::make_shared<GridCloud>(1, 1, 200.0, 16'000'000);
    w.clouds.push_back({1, true, w.cloud, {0, 0, 0}});
    ResidencyFrame frame;
    frame.view_proj = view_proj({0, -400, 300}, {0, 0, 0});
    frame.camera_position = {0, -400, 300};
    update_point_cloud_residency(w.cache, w.storage, w.clouds, frame);
    auto& record = w.cache.clouds.at(1).chunks.at(0);
    ASSERT_TRUE(record.slot);
    EXPECT_LE(record.drawn_count, kInitialPrefixPoints);
    EXPECT_EQ(record.uploaded_level, 14u);  // ceil(16e6 / 2^14) = 977
    EXPECT_FALSE(w.cache.refining) << "it has what it was given; the scene pass has not asked for more yet";

    // Wanting everything: it grows level by level within the budget, copying its prefix when the slot grows.
    int frames = 0;
    while (frames < 100 && (frames == 0 || w.cache.refining)) {
        auto& current = w.cache.clouds.at(1).chunks[0];
        current.desired_level = 0;
        const auto before = w.storage.written;
        const auto level = current.uploaded_level;
        update_point_cloud_residency(w.cache, w.storage, w.clouds, frame);
        const auto step = w.storage.written - before;
        // Within the budget, or, when not even one level fits, exactly one level alone.
        if (step > kPointUploadBudget) {
            EXPECT_EQ(level - w.cache.clouds.at(1).chunks[0].uploaded_level, 1u) << step;
        }
        ++frames;
    }
    EXPECT_FALSE(w.cache.refining) << "still refining after " << frames << " frames";
    EXPECT_EQ(w.cache.clouds.at(1).chunks[0].uploaded_level, 0u);
    EXPECT_GT(w.storage.copies, 0u);
    // Every byte of the chunk was written once: growth copies the resident prefix instead of writing it again.
    EXPECT_EQ(w.storage.written, 16'000'000ull * 12);
}

TEST(PointCloudResidencyTest, APrefixPastTheBufferLimitIsReportedOnceAndNeverRetried) {
    World w;
    w.cloud = std::make_shared<GridCloud>(1, 1, 200.0, 1'000'000);
    w.clouds.push_back({2, true, w.cloud, {0, 0, 0}});
    ResidencyFrame frame;
    frame.view_proj = view_proj({0, -400, 300}, {0, 0, 0});
    frame.max_buffer_size = 16;  // not even the coarsest prefix (4 points, 48 bytes) fits
    std::vector<std::uint64_t> reports;
    frame.over_limit = [&](std::uint64_t mib) { reports.push_back(mib); };
    for (int k = 0; k < 3; ++k) update_point_cloud_residency(w.cache, w.storage, w.clouds, frame);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_FALSE(w.cache.refining);
    EXPECT_EQ(w.storage.written, 0u);
}

}  // namespace
}  // namespace vantric::rendering::scene
