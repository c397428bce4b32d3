// The sparse brick volume on the CPU: cell planes, bricks and ordinals, payloads, brick summaries and the
// anonymous cell store, including a full temporary directory.
#include "rendering/scene/block_model_volume.h"

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "rendering/scene/block_model_builders.h"
#include "support/test_support.h"

namespace vantric::rendering::scene {
namespace {

using testing::colour_by_grade;
using testing::free_form_model;
using testing::regular_model;

std::shared_ptr<SparseBrickVolume> build(const bm::LoadedBlockModel& m, std::uint64_t* unaligned = nullptr) {
    auto built = build_sparse_brick_volume(snapshot_block_model(m));
    EXPECT_TRUE(built) << built.error().chain();
    if (!built) return nullptr;
    if (unaligned) *unaligned = built->unaligned_blocks;
    return built->volume;
}

TEST(VolumePlanes, MergeUniformSpacingAndLookup) {
    std::vector<float> a{0.00012f, 0.0f, 0.00006f};
    merge_near_equal_planes(a);
    EXPECT_EQ(a, (std::vector<float>{0.0f, 0.00012f}));
    std::vector<float> b{1000.0001f, 1000.0f};
    merge_near_equal_planes(b);
    EXPECT_EQ(b, (std::vector<float>{1000.0f}));

    const auto uniform = detect_uniform_plane_spacing(std::vector<float>{0, 1, 2, 3.00005f});
    ASSERT_TRUE(uniform);
    EXPECT_EQ(uniform->first, 0.0f);
    EXPECT_NEAR(uniform->second, 1.0000167f, 1e-6f);
    EXPECT_FALSE(detect_uniform_plane_spacing(std::vector<float>{0, 1, 2.5f}));
    EXPECT_FALSE(detect_uniform_plane_spacing(std::vector<float>{5, 5}));

    for (const PlaneLookup& lookup : {make_plane_lookup({0, 10, 20}), make_plane_lookup({0, 10, 20, 35})}) {
        EXPECT_EQ(find_cell_plane(lookup, 10.00005f), std::optional<std::uint64_t>(1));
        EXPECT_FALSE(find_cell_plane(lookup, 15.0f));
        EXPECT_FALSE(find_cell_plane(lookup, -3.0f));
    }
    EXPECT_NEAR(reference_cell_length(std::vector<float>{0, 2}, std::vector<float>{0, 4}, std::vector<float>{0, 1}), 2.0f, 1e-6f);
    EXPECT_EQ(optical_depth_for_alpha(0.98f), 1.0e6f);
    EXPECT_FLOAT_EQ(optical_depth_for_alpha(0.97f), -std::log(0.03f));
    EXPECT_EQ(optical_depth_for_alpha(1.2f), 1.0e6f);
}

TEST(SparseBrickVolume, ARegularGridGivesItsPlanesBricksAndPayloads) {
    auto m = regular_model({10, 10, 10});
    std::vector<double> values(1000);
    for (int i = 0; i < 1000; ++i) values[i] = i % 2;
    colour_by_grade(m, values, {0.5}, {{1, 0, 0, 1}, {0, 0, 1, 1}});
    const auto v = build(m);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->x_planes.size(), 11u);
    EXPECT_EQ(v->bricks_per_axis, (std::array<std::uint32_t, 3>{2, 2, 2}));
    EXPECT_EQ(v->occupied, 8u);
    EXPECT_EQ(v->brick_table, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(v->brick_centres[1][0], 9.0f);  // the mean of planes 8 and 10
    EXPECT_EQ(v->brick_centres[1][1], 4.0f);
    // Cell (9, 0, 0) lies in brick 1 at local index 1; cell (8, 0, 0) at local index 0. Value 1 is grade
    // 32767, value 0 grade 0; cells (10.., ..) beyond the grid stay empty.
    const auto p = v->cells.payloads();
    EXPECT_EQ(p[512 * 1 + 1], 32767);
    EXPECT_EQ(p[512 * 1 + 0], 0);
    EXPECT_EQ(p[512 * 1 + 2], rendering::EMPTY_CELL_PAYLOAD);
    EXPECT_EQ(v->varying_flags[1], 1);
    EXPECT_EQ(v->mixed_flags[1], 0);  // the brick's real cells are all visible
    EXPECT_EQ(v->uniform_flags[1], 0);
    EXPECT_FALSE(v->cells.mapped());
}

TEST(SparseBrickVolume, FarAwayFreeFormBlocksKeepTheirPlanes) {
    // One-metre blocks at local coordinates around 7,000,000, where an f32 step is 0.5: measured from the
    // model's local minimum the planes stay one metre apart and every block is aligned.
    std::vector<bm::BlockBox> boxes;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 3; ++j) {
            const double x = 500000.0 + i, y = 7000000.0 + j * 0.25;
            boxes.push_back({{x, y, 300}, {x + 1, y + 0.25, 301}});
        }
    std::uint64_t unaligned = 99;
    const auto v = build(free_form_model(boxes), &unaligned);
    ASSERT_TRUE(v);
    EXPECT_EQ(unaligned, 0u);
    EXPECT_EQ(v->x_planes.size(), 21u);
    EXPECT_EQ(v->y_planes.size(), 4u);
    std::uint64_t covered = 0;
    for (std::uint16_t p : v->cells.payloads()) covered += p != rendering::EMPTY_CELL_PAYLOAD;
    EXPECT_EQ(covered, 60u);
    EXPECT_EQ(v->plane_offset, (bm::Xyz{500000, 7000000, 300}));
}

TEST(SparseBrickVolume, OverlapsPartialBricksHiddenAndUnalignedBlocks) {
    // A sub-blocked model: a parent (0..2) and, overlapping it later in the list, a sub-block (0..1).
    auto m = free_form_model({{{0, 0, 0}, {2, 1, 1}}, {{0, 0, 0}, {1, 1, 1}}, {{2, 0, 0}, {3, 1, 1}}});
    colour_by_grade(m, {0.0, 1.0, 0.5}, {0.25}, {{1, 0, 0, 1}, {0, 1, 0, 1}});
    auto v = build(m);
    ASSERT_TRUE(v);
    const auto p = v->cells.payloads();
    EXPECT_EQ(p[0], 32767);  // the later sub-block wins the shared cell
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 16384);  // t = 0.5
    EXPECT_EQ(p[3], rendering::EMPTY_CELL_PAYLOAD);  // beyond the three cells of the partial brick

    // Every block hidden: nothing to draw and no warning.
    colour_by_grade(m, {0.0, 1.0, 0.5}, {0.25}, {{1, 0, 0, 0}, {0, 1, 0, 0}});
    std::uint64_t unaligned = 99;
    EXPECT_FALSE(build(m, &unaligned));
    EXPECT_EQ(unaligned, 0u);
}

TEST(BrickSummaries, UniformMixedAndWeightedAggregates) {
    // A 4 × 1 × 1 grid in one brick: an opaque and a faint grade and an empty cell.
    auto opaque = regular_model({8, 8, 8});
    opaque.color = {0.2f, 0.4f, 0.6f, 1.0f};
    auto full = build(opaque);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->uniform_flags[0], 1);
    EXPECT_EQ(full->mixed_flags[0], 0);
    EXPECT_EQ(full->varying_flags[0], 0);
    EXPECT_FLOAT_EQ(full->brick_aggregates[0][3], 1.0e6f);
    EXPECT_FLOAT_EQ(full->brick_aggregates[0][1], 0.4f);

    auto partial = regular_model({4, 1, 1}, {0, 1, 3});
    colour_by_grade(partial, {0.0, 0.0, 0.0, 1.0}, {0.5}, {{1, 0, 0, 0.5f}, {0, 0, 1, 1}});
    auto v = build(partial);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->uniform_flags[0], 0);
    EXPECT_EQ(v->mixed_flags[0], 1);  // cell 2 holds no block
    EXPECT_EQ(v->varying_flags[0], 1);
    const double faint = -std::log(0.5), dense = 1.0e6;
    EXPECT_NEAR(v->brick_aggregates[0][2], dense / (dense + 2 * faint), 1e-6);  // the opaque cell outweighs
    EXPECT_NEAR(v->brick_aggregates[0][3], (dense + 2 * faint) / 4.0, 1.0);

    // A recolouring that makes every cell invisible: uniform, nothing visible, payloads still differ.
    bm::BlockColorRamp clear;
    clear.below_color = {1, 1, 1, 0.001f};
    const BrickAppearance gone = compute_brick_appearance(*v, clear, {1, 1, 1, 0});
    EXPECT_EQ(gone.uniform[0], 1);
    EXPECT_EQ(gone.mixed[0], 0);
    EXPECT_EQ(gone.aggregates[0], (rendering::Vec4{0, 0, 0, 0}));
}

TEST(VolumePool, DetailedBricksAndEveryBufferAreCheckedAgainstTheDeviceLimits) {
    auto volume_of = [](std::uint64_t detailed, std::uint64_t bricks) {
        SparseBrickVolume v;
        v.occupied = std::max<std::uint64_t>(detailed, 1);
        v.varying_flags.assign(v.occupied, 0);
        std::fill_n(v.varying_flags.begin(), detailed, 1);
        v.brick_aggregates.assign(v.occupied, {});
        v.brick_table.assign(bricks, 0);
        v.x_planes = v.y_planes = v.z_planes = {0, 1};
        return v;
    };
    constexpr std::uint64_t MiB = 1 << 20;
    EXPECT_EQ(plan_volume_pool(volume_of(0, 8), "M", MiB, MiB), (VolumePoolPlan{1, true}));  // one empty slot
    // A budget under one brick still allows one slot, whose 1024 bytes then fail the binding limit, with one
    // detailed brick as with two streamed through it.
    for (const std::uint64_t detailed : {1, 2}) {
        const auto small = plan_volume_pool(volume_of(detailed, 8), "M", 1000, 4000);
        ASSERT_FALSE(small);
        EXPECT_NE(small.error().message().find("its cell pool buffer needs 1024 bytes, GPU limit 1000 bytes"),
                  std::string::npos);
    }
    // 60 % of 1 MiB holds 614 bricks: 614 get a slot each; 615 stream through the 614 slots.
    EXPECT_EQ(plan_volume_pool(volume_of(614, 8), "M", MiB, 2 * MiB), (VolumePoolPlan{614, true}));
    EXPECT_EQ(plan_volume_pool(volume_of(615, 8), "M", MiB, 2 * MiB), (VolumePoolPlan{614, false}));
    // The pool is sized from at most the cap: 60 % of 64 KiB holds 38 bricks, whatever the device allows.
    EXPECT_EQ(plan_volume_pool(volume_of(100, 8), "M", 64 * MiB, 64 * MiB, 65536), (VolumePoolPlan{38, false}));
    // A buffer of exactly the limit passes; one entry more fails and the message names that buffer, whichever of
    // the two limits is the smaller.
    EXPECT_TRUE(plan_volume_pool(volume_of(1, MiB / 4), "M", MiB, 4 * MiB));
    for (const auto& [binding, buffer] : {std::pair{MiB, 4 * MiB}, std::pair{4 * MiB, MiB}}) {
        const auto big = plan_volume_pool(volume_of(1, MiB / 4 + 1), "Pit", binding, buffer);
        ASSERT_FALSE(big);
        EXPECT_EQ(big.error().message(), "Block model 'Pit' is too large for translucent volume rendering (its brick "
                                         "table buffer needs 1048580 bytes, GPU limit 1048576 bytes); showing it as "
                                         "cubes instead.");
    }
}

TEST(BrickPriority, UsedThenRecentlyUsedResidentThenTheRestFresherAndNearerFirst) {
    const std::uint32_t none = rendering::NOT_RESIDENT_SLOT;
    // Ordinals: 0 used, resident and old; 1 resident, age 2; 2 resident, age 3; 3 not resident, age 0;
    // 4 and 5 not resident and unused at equal age, 5 nearer; 6 ties with 5.
    const std::vector<std::uint8_t> used{1, 0, 0, 0, 0, 0, 0};
    const std::vector<std::uint32_t> slot{4, 1, 2, none, none, none, none};
    const std::vector<std::uint8_t> age{200, 2, 3, 0, 5, 5, 5};
    const std::vector<rendering::Vec3> centres{{9, 0, 0}, {9, 0, 0}, {1, 0, 0}, {9, 0, 0}, {8, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    const rendering::Vec3 eye{0, 0, 0};
    std::vector<std::uint32_t> order{6, 5, 4, 3, 2, 1, 0};
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return brick_priority_less(brick_priority_key(used, slot, age, centres, eye, a),
                                   brick_priority_key(used, slot, age, centres, eye, b));
    });
    // Class 2 holds 3 (age 0), then 2 (resident but age 3), then 6 and 5 (equal distance, input order), then 4.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{0, 1, 3, 2, 6, 5, 4}));
    EXPECT_EQ(brick_priority_key(used, slot, age, centres, eye, 0).brick_class, 0u);
    EXPECT_EQ(brick_priority_key(used, slot, age, centres, eye, 2).brick_class, 2u);
}

// A streamed pool of three slots over ten bricks in a row along x (brick o centred at x = o), brick 4 uniform:
// the streaming state as the GPU side keeps it, without GPU buffers.
BlockVolumeGpu streamed_row() {
    auto v = std::make_shared<SparseBrickVolume>();
    v->occupied = 10;
    v->uniform_flags.assign(10, 0);
    v->uniform_flags[4] = 1;
    v->mixed_flags.assign(10, 0);
    v->varying_flags.assign(10, 1);
    for (int o = 0; o < 10; ++o) v->brick_centres.push_back({float(o), 0, 0});
    BlockVolumeGpu g;
    g.volume = v;
    g.all_bricks_fit = false;
    g.slots = 3;
    g.slot_of.assign(10, rendering::NOT_RESIDENT_SLOT);
    g.ordinal_of_slot.assign(3, kFreeSlot);
    g.free_slots = {2, 1, 0};
    g.used.assign(10, 0);
    g.age.assign(10, 0);
    return g;
}

std::vector<std::uint32_t> resident(const BlockVolumeGpu& g) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t o = 0; o < g.slot_of.size(); ++o)
        if (g.slot_of[o] != rendering::NOT_RESIDENT_SLOT) {
            EXPECT_EQ(g.ordinal_of_slot.at(g.slot_of[o]), o) << "slot tables disagree";
            out.push_back(o);
        }
    return out;
}

TEST(BrickStreaming, TheRaysUsageRefillsABoundedPoolNearestFirstUntilUsageArrives) {
    BlockVolumeGpu g = streamed_row();
    const rendering::Vec3 eye{-1, 0, 0};
    // Before any usage the nearest non-uniform bricks are chosen; the uploads come at most `limit` at a time.
    EXPECT_TRUE(select_volume_bricks_lod(g, eye).empty());
    EXPECT_EQ(std::vector<std::uint32_t>(g.upload_queue.begin(), g.upload_queue.end()), (std::vector<std::uint32_t>{0, 1, 2}));
    const BrickRequests first = collect_volume_brick_requests(g, 2);
    EXPECT_EQ(first.placements, (IndexWords{{0, 0}, {1, 1}}));
    EXPECT_EQ(first.info, (IndexWords{{0, 0}, {1, 1}}));
    EXPECT_EQ(collect_volume_brick_requests(g, 1024).placements, (IndexWords{{2, 2}}));
    EXPECT_EQ(resident(g), (std::vector<std::uint32_t>{0, 1, 2}));

    // The rays used 9 and 7, and the uniform 4, which takes no part. Used bricks come first, nearer first, then
    // the resident brick used least long ago; the two others give their slots up.
    std::vector<std::uint32_t> words{(1u << 9) | (1u << 7) | (1u << 4)};
    apply_volume_usage(g, words);
    EXPECT_TRUE(g.usage_changed);
    EXPECT_EQ(g.used, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 1, 0, 1}));
    EXPECT_EQ(g.age[0], 1);
    EXPECT_EQ(g.age[7], 0);
    const IndexWords freed = select_volume_bricks_lod(g, eye);
    EXPECT_EQ(freed, (IndexWords{{1, rendering::NOT_RESIDENT_SLOT}, {2, rendering::NOT_RESIDENT_SLOT}}));
    EXPECT_FALSE(g.usage_changed);
    EXPECT_EQ(std::vector<std::uint32_t>(g.upload_queue.begin(), g.upload_queue.end()), (std::vector<std::uint32_t>{7, 9}));
    const BrickRequests second = collect_volume_brick_requests(g, 1024);
    EXPECT_EQ(second.placements, (IndexWords{{2, 7}, {1, 9}}));
    EXPECT_EQ(resident(g), (std::vector<std::uint32_t>{0, 7, 9}));

    // More bricks used than there are slots: the nearest used ones win, and a brick that turned uniform is never
    // kept, even when it is near. The pool never holds more than its slots.
    g.volume->uniform_flags[0] = 1;
    words = {(1u << 3) | (1u << 5) | (1u << 6) | (1u << 8) | (1u << 9)};
    apply_volume_usage(g, words);
    select_volume_bricks_lod(g, eye);
    collect_volume_brick_requests(g, 1024);
    EXPECT_EQ(resident(g), (std::vector<std::uint32_t>{3, 5, 6}));
    EXPECT_TRUE(g.upload_queue.empty());
    EXPECT_TRUE(g.free_slots.empty());
    EXPECT_EQ(brick_info_word(g, 0), rendering::UNIFORM_BRICK_FLAG | rendering::NOT_RESIDENT_SLOT);

    // A read-back still on its way stays; a failed or lost one is logged and ends, changing no mark.
    std::vector<std::string> lines;
    rendering::RenderLog log;
    log.structured = [&](std::uint8_t, std::string_view, std::string_view text) { lines.emplace_back(text); };
    const auto used = g.used;
    auto [sender, receiver] = make_one_shot_channel<VolumeUsageReadback>();
    g.usage_receiver = std::move(receiver);
    EXPECT_FALSE(poll_volume_usage_feedback(g, &log));
    EXPECT_TRUE(g.usage_receiver);
    sender.send(std::unexpected(std::string("device lost")));
    EXPECT_FALSE(poll_volume_usage_feedback(g, &log));
    EXPECT_FALSE(g.usage_receiver);
    auto [gone, lost] = make_one_shot_channel<VolumeUsageReadback>();
    g.usage_receiver = std::move(lost);
    gone.close();
    EXPECT_FALSE(poll_volume_usage_feedback(g, &log));
    EXPECT_FALSE(g.usage_receiver);
    EXPECT_EQ(lines, (std::vector<std::string>{"Block-volume usage feedback readback failed: device lost",
                                               "Block-volume usage feedback readback disconnected"}));
    EXPECT_EQ(g.used, used);
}

TEST(AnonymousCellStore, SmallStoresLiveInMemoryLargeOnesInAnUnnamedOwnerOnlyFile) {
    auto small = open_anonymous_cell_file(kInMemoryCellLimit);
    ASSERT_TRUE(small) << small.error().chain();
    EXPECT_FALSE(small->mapped());
    EXPECT_EQ(small->payloads().size(), kInMemoryCellLimit);
    small = open_anonymous_cell_file(0);

    vantric::testing::TempDir dir;
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    auto large = open_anonymous_cell_file(kInMemoryCellLimit + 1);
    ASSERT_TRUE(large) << large.error().chain();
    ASSERT_TRUE(large->mapped());
    struct stat st{};
    ASSERT_EQ(::fstat(large->file_descriptor(), &st), 0);
    EXPECT_EQ(st.st_size, 268435458);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // no name in the directory
    const auto p = large->payloads();
    EXPECT_EQ(p.front(), 0xffff);
    EXPECT_EQ(p.back(), 0xffff);
    EXPECT_EQ(p[p.size() / 2], 0xffff);
    large = CellStore{};

    ::setenv("TMPDIR", (dir.path() / "missing").c_str(), 1);
    auto missing = open_anonymous_cell_file(kInMemoryCellLimit + 1);
    ::unsetenv("TMPDIR");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().chain(), "creating anonymous temp cell file: No such file or directory");
}

TEST(AnonymousCellStore, AFullTemporaryDirectoryIsAnErrorNotACrash) {
    // A 1 MiB tmpfs as TMPDIR where the system lets the test mount one; otherwise a 1 MiB file-size limit,
    // which fails the space reservation the same way.
    vantric::testing::TempDir dir;
    const bool mounted = ::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=1m") == 0;
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    if (!mounted) {
        rlimit tight = old;
        tight.rlim_cur = 1 << 20;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    }
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    auto store = open_anonymous_cell_file(kInMemoryCellLimit + 1);
    ::unsetenv("TMPDIR");
    if (mounted) ::umount2(dir.path().c_str(), MNT_DETACH);
    else ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    ASSERT_FALSE(store);
    const std::string reason = mounted ? "No space left on device" : "File too large";
    EXPECT_EQ(store.error().chain(), "sizing temp cell file to 268435458 bytes: " + reason);
}

}  // namespace
}  // namespace vantric::rendering::scene
