// Whole frames on the offscreen stand-in surface: what an empty scene shows (the background and the grid lines
// where their level puts them), when the main scene cache is reused and when the scene is recorded again, how
// the frame reports a hidden window, and the idle check that lets a still view stop drawing.
#include "rendering/graphics/frame.h"

#include <functional>
#include <numbers>

#include "frame_fixture.h"
#include "rendering/graphics/fingerprints.h"
#include "rendering/graphics/grid_uniform.h"

namespace vantric::rendering::graphics::testing {
namespace {

using namespace std::chrono_literals;

// The grid colours of a dark background as 8-bit sRGB with their alpha, decoded here on their own.
struct Srgb8 {
    int r, g, b;
    float a;
    std::array<float, 3> linear() const {
        auto f = [](int v) {
            const double c = v / 255.0;
            return static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        };
        return {f(r), f(g), f(b)};
    }
};
constexpr Srgb8 kMinor{82, 88, 96, 0.30f}, kMajor{99, 106, 115, 0.46f}, kYAxis{65, 101, 55, 0.82f};

Rgba over(const std::array<float, 3>& color, float alpha, const std::array<float, 4>& background) {
    return {color[0] * alpha + background[0] * (1 - alpha), color[1] * alpha + background[1] * (1 - alpha),
            color[2] * alpha + background[2] * (1 - alpha), 1.0f};
}

void expect_near(const Rgba& actual, const Rgba& expected, float tolerance, const std::string& where) {
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[c], through_srgb(expected[c]), tolerance) << where << " channel " << c;
}

class FrameTest : public FrameFixture {};

TEST_F(FrameTest, AnEmptySceneShowsTheBackgroundAndTheGridLinesWhereTheirLevelPutsThem) {
    // One world unit per pixel: a view 2 × half-height units tall on a surface as many pixels tall. The view is
    // centred half a unit off the origin so that every line of the grid runs through pixel centres: world
    // x = px − (W/2 − 1), world y = (H/2) − py.
    struct Case {
        std::uint32_t size;
        double half_height;
    };
    for (const Case c : {Case{100, 50.0}, Case{160, 80.0}}) {
        SCOPED_TRACE(c.size);
        r.reset();
        start(c.size, c.size);
        look_down_at(0.5, 0.5, c.half_height);
        draw();
        const auto image = surface();
        const auto& bg = inputs.settings.background;
        const double level = std::log10(c.half_height);
        const float fraction = static_cast<float>(level - std::floor(level));
        // The lines ten fine steps apart fade from the major to the minor alpha by the level's fraction.
        const float spacing = static_cast<float>(std::pow(10.0, std::floor(level)));
        ASSERT_EQ(spacing, 10.0f);
        const float middle = kMajor.a + (kMinor.a - kMajor.a) * fraction;
        const int half = static_cast<int>(c.size / 2);
        for (int px = 0; px < static_cast<int>(c.size); ++px) {
            const int world_x = px - (half - 1);
            const std::uint32_t py = 25;  // world y = half − 25: not a multiple of ten for either size
            ASSERT_NE((half - 25) % 10, 0);
            const Rgba pixel = at(image, px, py);
            if (world_x == 0) {
                // The Y axis over the coarse line through the origin: green dominates.
                EXPECT_GT(pixel[1], pixel[0] * 1.3f) << px;
            } else if (world_x % 10 == 0) {
                expect_near(pixel, over(kMajor.linear(), middle, bg), 0.006f, "line at x " + std::to_string(world_x));
            } else if (std::abs(world_x % 10) >= 2 && std::abs(world_x % 10) <= 8) {
                // Between lines only the fine lines a pixel apart remain, faded nearly to nothing.
                expect_near(pixel, bg, 0.004f, "gap at x " + std::to_string(world_x));
            }
        }
    }
}

TEST_F(FrameTest, TheBackgroundIsClampedAndTheGridIsLeftOutWhenOffOrInTheSliceView) {
    look_down_at(0.5, 0.5, 24.0);
    struct Case {
        const char* what;
        std::array<float, 4> background;
        bool grid;
        bool slice;
        Rgba expected;
    };
    const Case cases[] = {
        {"grid off", {0.2f, 0.4f, 0.6f, 0.1f}, false, false, {0.2f, 0.4f, 0.6f, 1}},
        {"out of range", {-1.0f, 2.0f, 0.5f, 0.0f}, false, false, {0.0f, 1.0f, 0.5f, 1}},
        {"slice view", {0.3f, 0.3f, 0.3f, 1.0f}, true, true, {0.3f, 0.3f, 0.3f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        inputs.settings.background = c.background;
        inputs.settings.show_xy_grid = c.grid;
        r->camera.slice.reset();
        if (c.slice) r->camera.slice = SliceController{};
        inputs.slice.reset();
        if (c.slice) inputs.slice = SlicePanelValues{};
        draw();
        const auto image = surface();
        for (const Rgba& p : image) {
            expect_near(p, c.expected, 0.004f, c.what);
            EXPECT_EQ(p[3], 1.0f);
        }
    }
}

TEST_F(FrameTest, TheGridLiesWhereWorldZeroIsDrawnUnderVerticalExaggeration) {
    // A perspective view over a scene whose origin sits 50 above world zero, drawn three times as high. The
    // lines x = ±10, ±20 must run where the points (x, y, 0) of world zero project, computed here with our own
    // look-at and perspective from the camera's values.
    r.reset();
    start(120, 120);
    auto& c = r->camera;
    c.perspective = true;
    c.scene_origin = {0.0, 0.0, 50.0};
    c.eye = {0.0, -60.0, 40.0};
    c.target = {0.0, 0.0, 0.0};
    c.up = {0.0, 0.0, 1.0};
    c.field_of_view = 40.0 * std::numbers::pi / 180.0;
    c.near = 1.0;
    c.far = 5000.0;
    inputs.vertical_exaggeration = 3.0;
    draw();
    const auto image = surface();

    const double ex = 3.0;
    auto project = [&](double x, double y, double z) -> std::array<double, 2> {
        // Drawn position relative to the scene origin, then the camera basis and a symmetric frustum.
        const double px = x - c.scene_origin.x, py = y - c.scene_origin.y, pz = (z - c.scene_origin.z) * ex;
        const double ex_ = c.eye.x - c.scene_origin.x, ey = c.eye.y - c.scene_origin.y, ez = c.eye.z - c.scene_origin.z;
        double fx = c.target.x - c.eye.x, fy = c.target.y - c.eye.y, fz = c.target.z - c.eye.z;
        const double fl = std::sqrt(fx * fx + fy * fy + fz * fz);
        fx /= fl, fy /= fl, fz /= fl;
        // s = f × up, u = s × f
        double sx = fy * c.up.z - fz * c.up.y, sy = fz * c.up.x - fx * c.up.z, sz = fx * c.up.y - fy * c.up.x;
        const double sl = std::sqrt(sx * sx + sy * sy + sz * sz);
        sx /= sl, sy /= sl, sz /= sl;
        const double ux = sy * fz - sz * fy, uy = sz * fx - sx * fz, uz = sx * fy - sy * fx;
        const double dx = px - ex_, dy = py - ey, dz = pz - ez;
        const double right = dx * sx + dy * sy + dz * sz, up = dx * ux + dy * uy + dz * uz,
                     ahead = dx * fx + dy * fy + dz * fz;
        const double k = 1.0 / std::tan(c.field_of_view / 2);
        const double ndc_x = k * right / ahead, ndc_y = k * up / ahead;
        return {(ndc_x + 1) * 0.5 * 120, (1 - ndc_y) * 0.5 * 120};
    };
    auto brightness = [&](int x, int y) {
        const Rgba p = at(image, x, y);
        return p[0] + p[1] + p[2];
    };
    int checked = 0;
    for (double world_x : {-20.0, -10.0, 10.0, 20.0}) {
        for (double world_y : {35.0, 65.0, 95.0}) {  // between the lines of y
            const auto [sx, sy] = project(world_x, world_y, 0.0);
            const int row = static_cast<int>(std::floor(sy));
            if (row < 2 || row > 117 || sx < 4 || sx > 115) continue;
            // The brightest pixel of the row near the projected point is within a pixel of it.
            int best = -1;
            float best_value = -1;
            for (int x = static_cast<int>(sx) - 3; x <= static_cast<int>(sx) + 3; ++x)
                if (brightness(x, row) > best_value) best_value = brightness(x, row), best = x;
            EXPECT_NEAR(best + 0.5, sx, 1.0) << "line x = " << world_x << " at y = " << world_y;
            EXPECT_GT(best_value, brightness(static_cast<int>(sx) + 3, row) + 0.01f);
            ++checked;
        }
    }
    EXPECT_GE(checked, 8);
}

TEST_F(FrameTest, AStillViewReusesTheCachedImageAndEveryInputOfItsFingerprintRecordsItAgain) {
    look_down_at(0.5, 0.5, 24.0);
    model::drill_hole::DrillHoleCollection holes;
    holes.id = model::DrillHoleId{4};
    std::vector<model::drill_hole::DrillHoleCollection> collections{holes};
    inputs.drill_holes = collections;
    ItemKeySet hidden, selected;
    inputs.items.hidden = &hidden;
    inputs.items.selected = &selected;

    draw();
    const auto recorded = surface();
    const auto after_first = r->statistics.scene_recordings;
    EXPECT_EQ(after_first, 1u);
    draw();
    EXPECT_EQ(r->statistics.scene_recordings, after_first) << "an unchanged frame records nothing";
    EXPECT_EQ(r->statistics.cache_copies, 2u);
    const auto copied = surface();
    ASSERT_EQ(copied.size(), recorded.size());
    for (std::size_t i = 0; i < copied.size(); ++i) ASSERT_EQ(copied[i], recorded[i]) << i;

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"camera moved", [&] { look_down_at(3.5, 0.5, 24.0); }},
        {"zoomed", [&] { r->camera.view_distance = 30.0; }},
        {"grid switched off", [&] { inputs.settings.show_xy_grid = false; }},
        {"fly mode", [&] { inputs.fly_mode = true; }},
        {"working-plane elevation", [&] { inputs.working_plane_elevation = 12.0; }},
        {"drill holes recoloured", [&] { collections[0].color.stops.push_back({0.5f, {1.0f, 0.0f, 0.0f}}); }},
        {"background", [&] { inputs.settings.background = {0.2f, 0.1f, 0.1f, 1.0f}; }},
        {"x-ray", [&] { inputs.settings.x_ray = true; }},
        {"vertical exaggeration", [&] { inputs.vertical_exaggeration = 2.0; }},
        {"hidden item", [&] { hidden.insert(model::item_key(model::TriangulationId{9})); }},
        {"selection", [&] { selected.insert(model::item_key(model::ObjectId{3})); }},
        {"design revision", [&] { inputs.design_revision = 77; }},
        {"scene origin", [&] { r->camera.scene_origin = {10.0, 0.0, 0.0}; }},
        {"document marked dirty", [&] { r->document.gate.document_dirty = true; }},
        {"resized to its own size", [&] { ASSERT_TRUE(resize_render_targets(*r, 64, 48)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = r->statistics.scene_recordings;
        c.change();
        draw();
        EXPECT_EQ(r->statistics.scene_recordings, before + 1) << "the change records the scene";
        draw();
        EXPECT_EQ(r->statistics.scene_recordings, before + 1) << "the next still frame copies it";
    }
}

TEST_F(FrameTest, WithoutCopiesIntoTheSurfaceEveryFrameRecordsTheSceneStraightIntoIt) {
    r.reset();
    start(32, 24, gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc);
    EXPECT_FALSE(r->main_scene_cache);
    look_down_at(0.5, 0.5, 12.0);
    inputs.settings.show_xy_grid = false;
    inputs.settings.background = {0.25f, 0.5f, 0.75f, 1.0f};
    for (int i = 0; i < 3; ++i) draw();
    EXPECT_EQ(r->statistics.scene_recordings, 3u);
    EXPECT_EQ(r->statistics.cache_copies, 0u);
    EXPECT_FALSE(r->cached_scene_fingerprint);
    for (const Rgba& p : surface()) expect_near(p, {0.25f, 0.5f, 0.75f, 1}, 0.004f, "straight into the surface");
    ASSERT_TRUE(resize_render_targets(*r, 40, 30));
    EXPECT_FALSE(r->main_scene_cache) << "a resize makes no cache either";
}

TEST_F(FrameTest, AHiddenWindowGetsNoFrameAndTheCounterOnlyMovesForDrawnFrames) {
    look_down_at(0.5, 0.5, 24.0);
    draw();
    EXPECT_EQ(r->frame_counter, 1u);
    r->occluded = true;
    auto hidden = frame();
    ASSERT_FALSE(hidden);
    EXPECT_EQ(hidden.error(), RenderFrameError::Occluded);
    EXPECT_EQ(r->frame_counter, 1u);
    EXPECT_EQ(r->statistics.submitted_frames, 1u);
    r->occluded = false;
    draw();
    EXPECT_EQ(r->frame_counter, 2u);
}

TEST_F(FrameTest, AnIdleViewStopsAskingForFramesAndKeepsCopyingItsImage) {
    // The program's loop: a frame, then the idle check, and another frame while the check asks for one. The
    // idle check's fingerprint and the cache's frame fingerprint are kept apart, so the loop ends and the cache
    // is reused; sharing one field would make each overwrite the other and the loop would never stop.
    look_down_at(0.5, 0.5, 24.0);
    int frames = 0;
    const auto now = std::chrono::steady_clock::now();
    for (; frames < 10; ++frames) {
        draw();
        if (!graphics::needs_idle_redraw(*r, inputs, false, now)) break;
    }
    EXPECT_EQ(frames, 1) << "one frame more than the first, for the check to store its fingerprint";
    EXPECT_EQ(r->statistics.scene_recordings, 1u);
    EXPECT_EQ(r->statistics.submitted_frames, 2u);

    // Later checks with nothing changed ask for nothing.
    EXPECT_FALSE(graphics::needs_idle_redraw(*r, inputs, false, now));
    // A change of what the view shows asks for one frame, and only one.
    inputs.settings.x_ray = true;
    EXPECT_TRUE(graphics::needs_idle_redraw(*r, inputs, false, now));
    EXPECT_FALSE(graphics::needs_idle_redraw(*r, inputs, false, now));
}

TEST_F(FrameTest, TheIdleCheckKeepsAskingWhileTheViewMovesAndFor150MillisecondsAfterwards) {
    const auto now = std::chrono::steady_clock::now();
    (void)graphics::needs_idle_redraw(*r, inputs, false, now);  // stores the fingerprint
    struct Case {
        const char* what;
        std::function<void()> set;
        bool camera_moving;
        bool asks;
    };
    const Case cases[] = {
        {"nothing", [&] {}, false, false},
        {"camera moving", [&] {}, true, true},
        {"149 ms after the last interaction", [&] { r->camera.last_interaction = now - 149ms; }, false, true},
        {"150 ms after the last interaction", [&] { r->camera.last_interaction = now - 150ms; }, false, false},
        {"the clock reads earlier than the interaction", [&] { r->camera.last_interaction = now + 5ms; }, false, true},
        {"a view drag", [&] { r->camera.drag_button = NavigationButton{}; }, false, true},
        {"a slice key held", [&] {
             r->camera.slice = SliceController{};
             r->camera.slice->keys.forward = true;
         }, false, true},
        {"the scene streaming", [&] { r->scene_streaming = true; }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r->camera.last_interaction.reset();
        r->camera.drag_button.reset();
        r->camera.slice.reset();
        r->scene_streaming = false;
        c.set();
        EXPECT_EQ(graphics::needs_idle_redraw(*r, inputs, c.camera_moving, now), c.asks);
    }
}

TEST_F(FrameTest, TheSliceViewClipsToItsSlabAndTheExaggerationIsClamped) {
    r->camera.slice = SliceController{};
    struct Case {
        double thickness;
        std::array<double, 2> clip;
    };
    for (const Case c : {Case{0.05, {-1.0, 1.0}}, Case{500.0, {-250.0, 250.0}}, Case{3e9, {-500000.0, 500000.0}}}) {
        inputs.slice = SlicePanelValues{c.thickness, 1.0, 0.0};
        auto out = frame();
        ASSERT_TRUE(out);
        EXPECT_EQ(out->clip_range, c.clip) << c.thickness;
        ASSERT_TRUE(out->slice);
        EXPECT_GE(out->slice->visible_width, 0.0001);
        // The panel's speeds reach the slice controller, the turn rate at least one degree a second.
        EXPECT_EQ(r->camera.slice->move_speed, 1.0);
        EXPECT_DOUBLE_EQ(r->camera.slice->turn_rate, std::numbers::pi / 180.0);
    }
    for (auto [given, used] : {std::pair{0.01, 0.1}, std::pair{50.0, 20.0}, std::pair{2.5, 2.5}}) {
        inputs.vertical_exaggeration = given;
        ASSERT_TRUE(frame());
        EXPECT_EQ(r->camera.vertical_scale, used) << given;
    }
}

TEST(ClipRange, ToolPreviewsAwayFromTheSceneWidenItSoTheyAreNotClippedAway) {
    // Looking straight down from z 10: a point's depth along the view is 10 − z; the margin is 1 metre.
    ViewCamera camera = ViewCamera::initial(100, 100);
    camera.eye = {0, 0, 10};
    camera.target = {0, 0, 0};
    const std::vector<model::Vec3> below{{0, 0, -100}};
    const std::vector<model::Vec3> beside{{5, 5, -100}, {0, 0, -200}};
    const std::vector<std::vector<model::Vec3>> rings{{{0, 0, -300}}};
    struct Case {
        const char* what;
        std::function<void(ToolPreviews&)> set;
        std::array<double, 2> clip;
    };
    const Case cases[] = {
        {"no previews", [](ToolPreviews&) {}, {-5, 25}},
        {"a placed vertex far below", [&](ToolPreviews& t) { t.placed_vertices = below; }, {-5, 111}},
        {"and the cursor above", [&](ToolPreviews& t) {
             t.placed_vertices = below;
             t.cursor_point = model::Vec3{0, 0, 50};
         }, {-41, 111}},
        {"the finish prompt leaves the cursor out", [&](ToolPreviews& t) {
             t.placed_vertices = below;
             t.cursor_point = model::Vec3{0, 0, 50};
             t.finish_prompt = true;
         }, {-5, 111}},
        {"the cursor alone counts for nothing", [&](ToolPreviews& t) { t.cursor_point = model::Vec3{0, 0, 50}; }, {-5, 25}},
        {"measure and slice-line points", [&](ToolPreviews& t) { t.marked_points = beside; }, {-5, 211}},
        {"batter-berm rings only while the panel is open", [&](ToolPreviews& t) { t.batter_berm_previews = rings; }, {-5, 25}},
        {"and with it open", [&](ToolPreviews& t) {
             t.batter_berm_previews = rings;
             t.batter_berm_open = true;
         }, {-5, 311}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolPreviews previews;
        c.set(previews);
        EXPECT_EQ(widen_clip_range_for_previews(camera, previews, {-5, 25}), c.clip);
    }
}

TEST(RenderFrameError, SurfaceErrorsMapToTheFrameKinds) {
    EXPECT_EQ(render_frame_error(gpu::SurfaceErrorKind::Timeout), RenderFrameError::Timeout);
    EXPECT_EQ(render_frame_error(gpu::SurfaceErrorKind::Outdated), RenderFrameError::Outdated);
    EXPECT_EQ(render_frame_error(gpu::SurfaceErrorKind::Lost), RenderFrameError::Lost);
    EXPECT_EQ(render_frame_error(gpu::SurfaceErrorKind::OutOfMemory), RenderFrameError::Validation);
    EXPECT_EQ(render_frame_error(gpu::SurfaceErrorKind::Other), RenderFrameError::Validation);
    EXPECT_EQ(static_cast<int>(RenderFrameError::Occluded), 1);
    EXPECT_EQ(static_cast<int>(RenderFrameError::Validation), 4);
}

}  // namespace
}  // namespace vantric::rendering::graphics::testing
