// Whole frames with block models: regular, sub-blocked and free-form models drawn as cubes where their
// blocks lie, the cache's builds counted across recolouring, origin moves while a rebuild runs, and the
// failure paths of the surface build.
#include <malloc.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdlib>

#include "frame_fixture.h"
#include "model/block_model/block_variable_decode.h"
#include "rendering/scene/block_model_builders.h"
#include "rendering/scene/block_model_gpu_cache.h"
#include "rendering/scene/block_model_pick.h"
#include "rendering/scene/block_model_volume.h"
#include "support/test_support.h"

namespace vantric::rendering::graphics::testing {
namespace {

namespace bm = model::block_model;
using scene::testing::colour_by_grade;
using scene::testing::free_form_model;
using scene::testing::regular_model;

constexpr std::uint32_t kSize = 128;

// Pixel of a world point in the plan view centred on (0.5, 0.5) at one unit a pixel.
int pixel_x(double x) { return static_cast<int>(std::floor(x + 63.0)); }
int pixel_y(double y) { return static_cast<int>(std::floor(64.0 - y)); }

float luminance(const Rgba& p) { return p[0] + p[1] + p[2]; }

class BlockModelFrameTest : public FrameFixture {
protected:
    void SetUp() override {
        start(kSize, kSize);
        inputs.settings.show_xy_grid = false;
        inputs.settings.background = {0, 0, 0, 1};
        r->log.user_message = [this](std::uint8_t level, std::string_view, std::string_view text) {
            console.emplace_back(level, std::string(text));
            if (level >= kLevelError) errors.emplace_back(text);
        };
        r->log.structured = [this](std::uint8_t level, std::string_view, std::string_view text) {
            structured.emplace_back(level, std::string(text));
        };
        look_down_at(0.5, 0.5, 64.0);
    }

    void show(std::vector<bm::LoadedBlockModel> list) {
        models = std::move(list);
        inputs.block_models = models;
    }

    // Every pixel of the world rectangle (inset by a pixel) passes `inside`; a ring two pixels outside it is
    // background.
    void expect_footprint(const std::vector<Rgba>& image, double x0, double y0, double x1, double y1,
                          const std::function<bool(const Rgba&)>& inside, const std::string& what, bool ring = true) {
        int checked = 0;
        for (int py = pixel_y(y1) + 1; py < pixel_y(y0); ++py)
            for (int px = pixel_x(x0) + 1; px < pixel_x(x1); ++px) {
                EXPECT_TRUE(inside(at(image, px, py))) << what << " at pixel " << px << ", " << py;
                ++checked;
            }
        EXPECT_GT(checked, 20) << what;
        if (!ring) return;
        for (int px = pixel_x(x0) - 2; px <= pixel_x(x1) + 2; ++px) {
            EXPECT_LT(luminance(at(image, px, pixel_y(y1) - 3)), 0.02f) << what << " above, pixel " << px;
            EXPECT_LT(luminance(at(image, px, pixel_y(y0) + 2)), 0.02f) << what << " below, pixel " << px;
        }
    }

    scene::BlockModelGpuCache& cache() { return *r->block_models; }
    std::vector<bm::LoadedBlockModel>& models_of() { return models; }

    std::vector<bm::LoadedBlockModel> models;
    std::vector<std::pair<std::uint8_t, std::string>> console, structured;
};

bool reddish(const Rgba& p) { return p[0] > 0.3f && p[1] < 0.05f && p[2] < 0.05f; }
bool greenish(const Rgba& p) { return p[1] > 0.3f && p[0] < 0.05f && p[2] < 0.05f; }
bool bluish(const Rgba& p) { return p[2] > 0.3f && p[0] < 0.05f && p[1] < 0.05f; }

std::vector<bm::LoadedBlockModel> three_layouts() {
    // Regular: 4 × 3 × 2 cells of 8 from (-56, -12, 0).
    auto regular = regular_model({4, 3, 2}, {}, {-56, -12, 0}, {8, 8, 8}, 1);
    regular.color = {1, 0, 0, 1};
    // Sub-blocked: parents of 8 over -16..16 × -8..8, the parent at (0, 0) split into eight sub-blocks of 4.
    std::vector<bm::BlockBox> sub;
    for (double x = -16; x < 16; x += 8)
        for (double y = -8; y < 8; y += 8) {
            if (x == 0 && y == 0) {
                for (double sx : {0.0, 4.0})
                    for (double sy : {0.0, 4.0})
                        for (double sz : {0.0, 4.0}) sub.push_back({{x + sx, y + sy, sz}, {x + sx + 4, y + sy + 4, sz + 4}});
            } else {
                sub.push_back({{x, y, 0}, {x + 8, y + 8, 8}});
            }
        }
    auto sub_blocked = free_form_model(sub, 2);
    sub_blocked.color = {0, 1, 0, 1};
    // Free-form: two boxes of unrelated sizes, touching, 24..50 × -20..20.
    auto free_form = free_form_model({{{24, -20, 0}, {37, 20, 6}}, {{37, -11, 0}, {50, 15, 9}}}, 3);
    free_form.color = {0, 0, 1, 1};
    return {regular, sub_blocked, free_form};
}

TEST_F(BlockModelFrameTest, RegularSubBlockedAndFreeFormModelsAreDrawnAsCubesWhereTheirBlocksLie) {
    show(three_layouts());
    draw();  // the builds run and send their results
    draw();  // the results are installed and drawn
    const auto image = surface();
    expect_footprint(image, -56, -12, -24, 12, reddish, "regular");
    expect_footprint(image, -16, -8, 16, 8, greenish, "sub-blocked");
    expect_footprint(image, 24, -20, 37, 20, bluish, "free-form, first box");
    expect_footprint(image, 37, -11, 50, 15, bluish, "free-form, second box", false);
    EXPECT_LT(luminance(at(image, pixel_x(43), pixel_y(18))), 0.02f);  // beside the shorter second box
    EXPECT_EQ(cache().surface_builds_started, 3u);
    // Interior culling: the sub-blocked parent split into eight keeps every sub-block (each shows a face).
    std::uint64_t instances = 0;
    for (const auto& c : cache().entries.at(2).opaque_chunks) instances += c.count;
    EXPECT_EQ(instances, 7u + 8u);
    // Nothing changes: no new build however many frames follow.
    draw();
    draw();
    EXPECT_EQ(cache().surface_builds_started, 3u);
}

TEST_F(BlockModelFrameTest, RecolouringWithTheSameVisibilityRewritesTheStyleWithoutARebuild) {
    auto m = regular_model({4, 4, 1}, {}, {-16, -16, 0}, {8, 8, 8});
    colour_by_grade(m, std::vector<double>(16, 1.0), {0.5}, {{0, 0, 0, 1}, {1, 0, 0, 1}});
    show({m});
    draw();
    draw();
    expect_footprint(surface(), -16, -16, 16, 16, reddish, "red band");
    models[0].color_maps["grade"] = bm::DiscreteColorMap{{{1, 0.5, false}}, {{0, 0, 0, 1}, {0, 1, 0, 1}}};
    draw();
    expect_footprint(surface(), -16, -16, 16, 16, greenish, "green band");
    EXPECT_EQ(cache().surface_builds_started, 1u);

    // Making the band invisible changes the drawn set: a rebuild, after which nothing is drawn.
    models[0].color_maps["grade"] = bm::DiscreteColorMap{{{1, 0.5, false}}, {{0, 0, 0, 1}, {0, 1, 0, 0}}};
    draw();
    draw();
    EXPECT_EQ(cache().surface_builds_started, 2u);
    EXPECT_LT(luminance(at(surface(), pixel_x(0), pixel_y(0))), 0.02f);
}

// A variable chosen while cubes are drawn is pending for a frame or more; when its decode arrives the cubes
// take its colours, though the surface key is the one of the variable drawn before.
TEST_F(BlockModelFrameTest, AChosenVariableColoursTheCubesOnceItsDecodeArrives) {
    auto m = regular_model({4, 4, 1}, {}, {-16, -16, 0}, {8, 8, 8});
    colour_by_grade(m, std::vector<double>(16, 1.0), {0.5}, {{0, 0, 0, 1}, {1, 0, 0, 1}});
    m.color = {0, 0, 1, 1};
    bm::BlockVariable rock;
    rock.name = "Rock";
    rock.type_name = "namedbyte";
    rock.category_labels = {{0, "Basalt"}, {1, "Granite"}};
    m.content.variables.push_back(rock);
    m.content.values["Rock"] = std::make_shared<const bm::ValueArray>(std::vector<double>(16, 1.0));
    m.color_maps["Rock"] = bm::CategoryColorMap{{{0, {1, 0, 0, 1}}, {1, {0, 1, 0, 1}}}};
    show({m});
    draw();
    draw();
    expect_footprint(surface(), -16, -16, 16, 16, reddish, "coloured by grade");

    // Chosen: pending until its decode is in, as the colour job leaves it.
    models[0].active_color_variable = "Rock";
    bm::BlockVariableDecode pending;
    pending.name = "Rock";
    models[0].decode_cache = pending;
    draw();
    expect_footprint(surface(), -16, -16, 16, 16, bluish, "plain colour while the decode is pending");
    models[0].decode_cache = bm::decode_block_variable(models[0].content, *models[0].renderable, "Rock");
    draw();
    draw();
    expect_footprint(surface(), -16, -16, 16, 16, greenish, "coloured by category");
    // Recolouring the category alone shows at once.
    models[0].color_maps["Rock"] = bm::CategoryColorMap{{{0, {1, 0, 0, 1}}, {1, {1, 0, 0, 1}}}};
    draw();
    draw();
    expect_footprint(surface(), -16, -16, 16, 16, reddish, "recoloured category");
}

TEST_F(BlockModelFrameTest, CubesStayInPlaceWhileTheRebuildForAMovedOriginRuns) {
    std::vector<std::move_only_function<void()>> held;
    r->submit_job = [&](std::move_only_function<void()> job) {
        held.push_back(std::move(job));
        return true;
    };
    auto m = regular_model({2, 2, 1}, {}, {1000, 2000, 0}, {8, 8, 8});
    m.color = {1, 0, 0, 1};
    show({m});
    r->camera.scene_origin = {1000, 2000, 0};
    look_down_at(1000.5, 2000.5, 64.0);
    draw();
    ASSERT_EQ(held.size(), 1u);
    held.front()();
    held.clear();
    draw();
    const auto before = surface();
    expect_footprint(before, 0, 0, 16, 16, reddish, "at the first origin");

    // The origin moves; the rebuild for the new origin is held back, and the old instances are drawn at the
    // same world place meanwhile.
    r->camera.scene_origin = {1040, 1970, 3};
    draw();
    ASSERT_EQ(held.size(), 1u);
    const auto during = surface();
    expect_footprint(during, 0, 0, 16, 16, reddish, "while the rebuild runs");
    // Picking meanwhile finds the cubes where they are drawn, through the origin their instances were built
    // for: the top of the model lies 92 below a point 100 above its ground.
    for (const bm::Xyz& from : {bm::Xyz{1008, 2008, 100}, bm::Xyz{1001, 2015, 100}}) {
        const auto pick = scene::pick_block_model_cell(cache(), from, {0, 0, -1}, nullptr, nullptr, true);
        ASSERT_TRUE(pick);
        EXPECT_NEAR(pick->distance, 92.0, 1e-9);
    }
    EXPECT_FALSE(scene::pick_block_model_cell(cache(), {1017, 2008, 100}, {0, 0, -1}, nullptr, nullptr, true));
    held.front()();
    held.clear();
    draw();
    expect_footprint(surface(), 0, 0, 16, 16, reddish, "after the rebuild");
    EXPECT_EQ(cache().entries.at(1).instance_origin, (bm::Xyz{1040, 1970, 3}));
}

TEST_F(BlockModelFrameTest, AFailedOrLostSurfaceBuildIsReportedAndTheProgramCarriesOn) {
    // A grid too large to index (2^62 cells) with one drawn block: its occupancy bits cannot be allocated and
    // the job's failure comes back as a result.
    auto huge = regular_model({1ull << 21, 1ull << 21, 1ull << 20}, {5}, {0, 0, 0}, {1, 1, 1}, 7);
    huge.name = "Huge grid";
    show({huge});
    draw();
    draw();
    const auto failed = std::find_if(console.begin(), console.end(), [](const auto& line) {
        return line.second.starts_with("Block-model surface build failed for 'Huge grid': background task panicked:");
    });
    ASSERT_NE(failed, console.end());
    EXPECT_EQ(failed->first, kLevelWarning);
    // The failed key is kept: no new job until the model changes.
    draw();
    EXPECT_EQ(cache().surface_builds_started, 1u);

    // A job that is dropped unrun closes its channel: logged, and the next frame starts the build again.
    r->block_models.reset();
    r->submit_job = [](std::move_only_function<void()>) { return false; };
    show({regular_model({2, 2, 2})});
    draw();
    draw();
    EXPECT_NE(std::find_if(structured.begin(), structured.end(),
                           [](const auto& l) { return l.second == "Block-model surface build worker disconnected"; }),
              structured.end());
    EXPECT_GE(cache().surface_builds_started, 2u);
}

TEST_F(BlockModelFrameTest, SelectionOutlinesTheModelAndUnloadingDropsItsEntry) {
    auto m = regular_model({2, 2, 1}, {}, {-8, -8, 0}, {8, 8, 8});
    m.color = {0.02f, 0.02f, 0.02f, 1};
    show({m});
    ItemKeySet selected{model::item_key(m.id)};
    inputs.items.selected = &selected;
    draw();
    draw();
    const auto& e = cache().entries.at(1);
    EXPECT_EQ(e.edge_width, 1.0f);
    EXPECT_EQ(e.edge_color, (Vec4{0.0953f, 0.3662f, 1.0f, 1.0f}));
    ASSERT_EQ(e.edges.size(), 1u);
    EXPECT_EQ(e.edges[0].count, 4u * 11);  // the edge between a block's two covered faces is left out
    // The outline is drawn in the selection blue along the model's border.
    const Rgba border = at(surface(), pixel_x(-8), pixel_y(0));
    EXPECT_GT(border[2], 0.3f);
    inputs.items.selected = nullptr;
    draw();
    EXPECT_TRUE(cache().entries.at(1).edges.empty());

    models[0].header.loaded = false;
    draw();
    EXPECT_TRUE(cache().entries.empty());
}

}  // namespace
}  // namespace vantric::rendering::graphics::testing

namespace vantric::rendering::graphics::testing {
namespace {

// Lighting of a face turned straight towards a camera looking down -Z (the cube shader's key and fill).
float top_face_intensity() {
    auto norm = [](float x, float y, float z) { return z / std::sqrt(x * x + y * y + z * z); };
    const float key = std::max(norm(-0.60f, -0.50f, 0.35f), 0.0f);
    const float fill = std::max(norm(0.45f, 0.35f, 0.75f), 0.0f);
    return 0.28f + 0.18f * 1.0f + 0.42f * key + 0.12f * fill;
}

TEST_F(BlockModelFrameTest, TranslucentModelsAreRayCastAsVolumesAndRestyledWithoutARebuild) {
    auto models = three_layouts();
    // The regular model is made large enough for the volume form; all three become translucent.
    models[0] = regular_model({32, 24, 10}, {}, {-56, -12, 0}, {1, 1, 1}, 1);
    models[0].color = {1, 0, 0, 0.6f};
    models[1].color = {0, 1, 0, 0.6f};
    models[2].color = {0, 0, 1, 0.6f};
    show(models);
    draw();
    draw();
    draw();
    for (std::uint64_t id : {1, 2, 3}) {
        ASSERT_TRUE(cache().entries.at(id).volume) << "model " << id << " has no volume";
        EXPECT_TRUE(cache().entries.at(id).opaque_chunks.empty());
    }
    EXPECT_EQ(cache().volume_builds_started, 3u);
    EXPECT_TRUE(r->block_model_targets.volume.has_value());
    const auto image = surface();
    auto tinted = [](int channel) {
        return [channel](const Rgba& p) {
            for (int c = 0; c < 3; ++c)
                if (c != channel && p[c] > 0.3f * p[channel]) return false;
            return p[channel] > 0.1f;
        };
    };
    expect_footprint(image, -56, -12, -24, 12, tinted(0), "regular volume");
    expect_footprint(image, -16, -8, 16, 8, tinted(1), "sub-blocked volume");
    expect_footprint(image, 24, -20, 37, 20, tinted(2), "free-form volume, first box");
    expect_footprint(image, 37, -11, 50, 15, tinted(2), "free-form volume, second box", false);

    // A new colour with the same visibility restyles the volume in place: no new build of either kind.
    const std::uint64_t surface_builds = cache().surface_builds_started;
    models_of()[0].color = {0, 1, 0, 0.6f};
    draw();
    expect_footprint(surface(), -56, -12, -24, 12, tinted(1), "restyled regular volume");
    EXPECT_EQ(cache().volume_builds_started, 3u);
    EXPECT_EQ(cache().surface_builds_started, surface_builds);
}

TEST_F(BlockModelFrameTest, AVolumeIsSummedUpInOneDebugLineWhenDebugLinesAreWanted) {
    // 32 × 24 × 10 cells of one unit: bricks 4 × 3 × 2, all occupied; grades 0..31 along x make every brick
    // potentially detailed, one colour makes none of them mixed now, so the beam pre-pass is on.
    std::vector<double> grades;
    for (int k = 0; k < 10; ++k)
        for (int j = 0; j < 24; ++j)
            for (int i = 0; i < 32; ++i) grades.push_back(i);
    auto model = regular_model({32, 24, 10}, {}, {-16, -12, 0}, {1, 1, 1}, 1);
    colour_by_grade(model, grades, {16.0}, {{1, 0, 0, 0.6f}, {1, 0, 0, 0.6f}});
    model.name = "Grades";
    for (const bool wanted : {false, true}) {
        SCOPED_TRACE(wanted);
        r->log.debug_enabled = [wanted](std::string_view target) {
            return wanted && target == "Vantric::rendering::scene::block_model_volume_cache";
        };
        structured.clear();
        r->block_models.reset();
        show({model});
        draw();
        draw();
        draw();
        ASSERT_TRUE(cache().entries.at(1).volume);
        std::vector<std::string> lines;
        for (const auto& [level, text] : structured)
            if (level == kLevelDebug) lines.push_back(text);
        if (!wanted) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "Block model 'Grades' volume: 4x3x2 bricks, 24 occupied (0 mixed now, 24 potentially detailed), "
                            "uniform axes x/y/z: true/true/true, beam pre-pass: true");
    }
}

TEST_F(BlockModelFrameTest, TranslucentCubesCompositeAsAnAbsorbingMedium) {
    // A small regular model stays in the cube form; its translucent blocks go through the order-independent
    // pass. Straight down, each pixel sees a top and a bottom face of alpha 0.5: 1 - e^-1 of the lit colour.
    auto m = regular_model({2, 2, 1}, {}, {-8, -8, 0}, {8, 8, 8});
    m.color = {1, 0, 0, 0.5f};
    show({m});
    draw();
    draw();
    ASSERT_FALSE(cache().entries.at(1).volume);
    ASSERT_EQ(cache().entries.at(1).translucent_chunks.size(), 1u);
    EXPECT_TRUE(r->block_model_targets.transparency.has_value());
    EXPECT_FALSE(r->block_model_targets.volume.has_value());
    const float alpha = 1.0f - std::exp(-1.0f);
    const Rgba p = at(surface(), pixel_x(-4), pixel_y(4));
    EXPECT_NEAR(p[0], through_srgb(top_face_intensity() * alpha), 0.02f);
    EXPECT_LT(p[1] + p[2], 0.02f);
    // Hidden, the model needs no block-model targets any more.
    ItemKeySet hidden{model::item_key(m.id)};
    inputs.items.hidden = &hidden;
    draw();
    EXPECT_FALSE(r->block_model_targets.transparency.has_value());
}


// Frames that draw cubes, the view moving between them, keep no memory: the software driver the tests run on
// compiles a shader again each time its uniforms are bound when a branch or loop depends on them alone, and
// keeps that code (about a megabyte a frame, so that every wireframe toggle or view move of a loaded model
// grew the program).
TEST_F(BlockModelFrameTest, FramesThatDrawCubesKeepNoMemory) {
    struct Case {
        const char* name;
        float alpha;
        bool graded;
    };
    for (const Case& c : {Case{"opaque, one colour", 1.0f, false}, Case{"opaque, graded", 1.0f, true},
                          Case{"translucent, graded", 0.5f, true}}) {
        SCOPED_TRACE(c.name);
        auto m = regular_model({4, 3, 2}, {}, {-56, -12, 0}, {8, 8, 8});
        m.color = {1, 0, 0, c.alpha};
        if (c.graded)
            colour_by_grade(m, std::vector<double>(24, 0.0), {-1.0, 0.5, 2.0},
                            {{0, 0, 1, c.alpha}, {0, 1, 0, c.alpha}, {1, 1, 0, c.alpha}, {1, 0, 0, c.alpha}});
        show({m});
        for (int k = 0; k < 6; ++k) draw();
        ASSERT_FALSE(cache().entries.at(1).volume);
        (void)r->queue.wait_idle();
        const std::size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
        for (int k = 0; k < 24; ++k) {
            look_down_at(0.5 + 0.25 * (k % 4), 0.5, 64.0);
            draw();
        }
        (void)r->queue.wait_idle();
        const std::size_t after = mallinfo2().uordblks + mallinfo2().hblkhd;
        EXPECT_LT(after, before + (std::size_t(4) << 20)) << (double(after) - double(before)) / (1 << 20) << " MiB kept";
        show({});
        draw();
    }
}

TEST_F(BlockModelFrameTest, AVolumeWhoseCellFileFindsNoSpaceFallsBackToCubes) {
    // A 1 MiB tmpfs as TMPDIR (a 1 MiB file-size limit where the test may not mount one) and every volume's
    // cells in a file: the 1280 occupied bricks need 1.25 MiB.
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
    r->block_models = std::make_unique<scene::BlockModelGpuCache>();
    cache().cell_memory_limit = 0;
    // An opaque regular model without an exposed-block count takes the volume form.
    auto m = regular_model({128, 128, 33}, {}, {-32, -32, 0}, {0.5, 0.5, 0.5});
    m.color = {1, 0, 0, 1};
    m.exposed_block_count.reset();
    show({m});
    draw();
    draw();
    draw();
    ::unsetenv("TMPDIR");
    if (mounted) ::umount2(dir.path().c_str(), MNT_DETACH);
    else ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);

    const std::string reason = mounted ? "No space left on device" : "File too large";
    const std::string expected = "Translucent volume could not be built (sizing temp cell file to 1310720 bytes: " +
                                 reason + "); showing this block model as cubes instead.";
    EXPECT_NE(std::find_if(console.begin(), console.end(), [&](const auto& l) { return l.second == expected; }),
              console.end());
    EXPECT_FALSE(cache().entries.at(1).volume);
    expect_footprint(surface(), -32, -32, 32, 32, reddish, "cubes instead of the volume");
}

TEST_F(BlockModelFrameTest, InstanceChunksAboveTheDevicesBufferLimitAreRefusedWithTheirSize) {
    // A device whose buffers may hold 1000 bytes: 31 instances of 32 bytes fit, 32 do not.
    gpu::Limits limits = r->device.limits();
    limits.max_buffer_size = 1000;
    auto small = r->adapter.request_device({"Small Buffers", limits});
    ASSERT_TRUE(small) << small.error().chain();
    auto chunk_of = [](std::size_t count) {
        scene::InstanceChunk chunk;
        chunk.instances.resize(count);
        chunk.block_indices.resize(count);
        return chunk;
    };
    EXPECT_TRUE(scene::upload_instance_chunk(*small, chunk_of(31), &r->log));
    EXPECT_TRUE(console.empty());
    EXPECT_FALSE(scene::upload_instance_chunk(*small, chunk_of(32), &r->log));
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0].second, "Block model surface chunk rejected before GPU allocation: instances=1024 bytes, "
                                 "limit=1000 bytes");
    errors.clear();  // the refusal is the error this test asks for
}

// 64 × 64 × 8 unit cells in a checkerboard of two translucent colours, so that every brick is drawn from its
// cells and a brick drawn from its aggregate shows the mean instead.
bm::LoadedBlockModel checkerboard_model() {
    std::vector<double> grades;
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 64; ++j)
            for (int i = 0; i < 64; ++i) grades.push_back((i + j + k) % 2);
    auto m = regular_model({64, 64, 8}, {}, {0, 0, 0}, {1, 1, 1}, 1);
    colour_by_grade(m, grades, {0.5}, {{1, 0, 0, 0.6f}, {0, 0, 1, 0.6f}});
    return m;
}

TEST_F(BlockModelFrameTest, AVolumeLargerThanItsPoolStreamsTheBricksItsRaysUse) {
    // A perspective view from high above one corner down onto another region: the bricks nearest the eye lie
    // outside the view, so only the rays' usage can bring the bricks in view into a small pool.
    auto& c = r->camera;
    c.perspective = true;
    c.eye = {-10, -10, 100};
    c.up = {0, 0, 1};
    c.field_of_view = 0.15;
    c.near = 1.0;
    c.far = 500.0;
    const std::array<DVec3, 2> targets{DVec3{52, 52, 4}, DVec3{52, 14, 4}};
    const auto model = checkerboard_model();
    auto volume = [&]() -> scene::BlockVolumeGpu& { return *cache().entries.at(1).volume; };
    auto worst_difference = [](const std::vector<Rgba>& a, const std::vector<Rgba>& b) {
        float worst = 0.0f;
        for (std::size_t i = 0; i < a.size(); ++i)
            for (int ch = 0; ch < 3; ++ch) worst = std::max(worst, std::fabs(a[i][ch] - b[i][ch]));
        return worst;
    };

    // The references: a pool that holds every brick, which never reads usage back.
    show({model});
    std::vector<std::vector<Rgba>> reference;
    for (const DVec3& target : targets) {
        c.target = target;
        for (int i = 0; i < 10; ++i) {
            draw();
            if (cache().entries.at(1).volume) {
                EXPECT_FALSE(volume().usage_receiver) << "frame " << i;
            }
        }
        ASSERT_TRUE(cache().entries.at(1).volume);
        EXPECT_TRUE(volume().all_bricks_fit);
        EXPECT_EQ(volume().cell_pool.size(), 64u * 1024);
        reference.push_back(surface());
    }

    // The same model through a pool of 24 bricks: 60 % of a 40 KiB cap.
    show({});
    draw();
    cache().volume_pool_cap = 40960;
    show({model});
    for (std::size_t view = 0; view < targets.size(); ++view) {
        SCOPED_TRACE(view);
        c.target = targets[view];
        bool converged = false, first = true;
        for (int i = 0; i < 24 && !converged; ++i) {
            draw();
            if (!cache().entries.at(1).volume) continue;
            const scene::BlockVolumeGpu& v = volume();
            ASSERT_FALSE(v.all_bricks_fit);
            // Memory stays bounded: the pool keeps its 24 slots, each brick in it at most once.
            ASSERT_EQ(v.slots, 24u);
            EXPECT_EQ(v.cell_pool.size(), 24u * 1024);
            EXPECT_LE(std::count_if(v.slot_of.begin(), v.slot_of.end(),
                                    [](std::uint32_t s) { return s != NOT_RESIDENT_SLOT; }),
                      24);
            // A read-back starts only after a frame numbered a multiple of 8 recorded the scene.
            if (v.usage_receiver) {
                EXPECT_EQ((r->frame_counter - 1) % 8, 0u) << "frame " << r->frame_counter - 1;
            }
            const float worst = worst_difference(surface(), reference[view]);
            // Chosen by distance alone, the bricks in view are drawn coarse at first.
            if (first && view == 0) {
                EXPECT_GT(worst, 0.1f) << "the distance choice already held the bricks in view";
            }
            first = false;
            converged = worst < 0.01f;
        }
        EXPECT_TRUE(converged) << "the streamed image never matched the full pool's";
        EXPECT_GT(std::count(volume().used.begin(), volume().used.end(), 1), 0);
    }

    // A still view served from the main scene cache starts no read-back, also on multiples of 8.
    const auto recordings = r->statistics.scene_recordings;
    for (int i = 0; i < 16; ++i) {
        draw();
        EXPECT_FALSE(volume().usage_receiver) << "frame " << r->frame_counter - 1;
    }
    EXPECT_EQ(r->statistics.scene_recordings, recordings);
    EXPECT_EQ(worst_difference(surface(), reference.back()), 0.0f);

    // A hidden volume reads nothing back while the view keeps changing.
    models_of()[0].visible = false;
    for (int i = 0; i < 16; ++i) {
        c.target.x += 0.01;
        draw();
        EXPECT_FALSE(volume().usage_receiver) << "frame " << r->frame_counter - 1;
    }
}

}  // namespace
}  // namespace vantric::rendering::graphics::testing
