// The slice view's top-down preview: the marker's geometry read back from its triangles (each segment's end
// points are the midpoints of its triangles' outer edges), and whole frames whose preview texture is read back
// at the pixels where the slice line, the slab's edges and the arrow fall by the preview's scale.
#include <cmath>
#include <cstdlib>

#include <gmock/gmock.h>

#include "frame_fixture.h"
#include "rendering/graphics/camera_navigation.h"
#include <SDL2/SDL.h>

#include "platform/window/sdl_interop.h"
#include "platform/window/window.h"
#include "rendering/graphics/slice_preview.h"
#include "rendering/graphics/top_down_preview.h"
#include "support/test_support.h"

namespace vantric::rendering::graphics::testing {
namespace {

using scene::OverlayVertex;
using scene::OverlayView;
using scene::SliceIndicator;

struct Segment {
    double x0, y0, x1, y1, half_thickness;
};

// Segment i from its six vertices (A + n, A − n, B − n, A + n, B − n, B + n), relative to the view centre.
std::vector<Segment> segments_of(const std::vector<OverlayVertex>& v, const OverlayView& view) {
    std::vector<Segment> out;
    for (std::size_t i = 0; i + 6 <= v.size(); i += 6) {
        auto p = [&](std::size_t k, int c) { return double(v[i + k].position[c]) + (c == 0 ? view.centre_x : view.centre_y); };
        out.push_back({(p(0, 0) + p(1, 0)) / 2, (p(0, 1) + p(1, 1)) / 2, (p(2, 0) + p(5, 0)) / 2, (p(2, 1) + p(5, 1)) / 2,
                       std::hypot(p(0, 0) - p(1, 0), p(0, 1) - p(1, 1)) / 2});
    }
    return out;
}

double length(const Segment& s) { return std::hypot(s.x1 - s.x0, s.y1 - s.y0); }

TEST(SliceIndicator, SegmentsFollowTheSliceTheSlabAndTheArrow) {
    // 200 px for a half extent of 50: half a world unit a pixel, so a 1.5 px half width is 0.75 units.
    const OverlayView view{200, 5.0, -3.0, 1.5, 50.0};
    struct Case {
        const char* name;
        double half_length, thickness;
        std::size_t segments;
        double line_half, arrow;
    };
    const Case cases[] = {
        {"ordinary slab", 100.0, 20.0, 8, 100.0, 12.0},
        {"short line drawn as 1", 0.5, 4.0, 8, 1.0, 1.0},
        {"no thickness: the slab's ends drop out", 30.0, 0.0, 6, 30.0, 3.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double ex = 0.6, ey = 0.8;  // along the line; its left-hand normal is (−0.8, 0.6)
        const SliceIndicator slice{{10.0, 20.0}, {ex, ey}, c.half_length, c.thickness};
        std::vector<OverlayVertex> v(3);  // replaced, not appended to
        scene::build_slice_indicator_vertices(v, slice, view);
        ASSERT_EQ(v.size(), c.segments * 6);
        const auto s = segments_of(v, view);
        for (const Segment& seg : s) EXPECT_NEAR(seg.half_thickness, 0.75, 1e-4);
        // The slice line and, for this slab, its long edges offset by half the thickness along the normal.
        const std::size_t line = c.segments == 8 ? 4 : 2;
        EXPECT_NEAR(s[line].x0, 10.0 - ex * c.line_half, 1e-4);
        EXPECT_NEAR(s[line].y1, 20.0 + ey * c.line_half, 1e-4);
        const double w = c.thickness / 2;
        EXPECT_NEAR(s[0].x0, 10.0 - ex * c.line_half - 0.8 * w, 1e-4);
        EXPECT_NEAR(s[1].y0, 20.0 - ey * c.line_half - 0.6 * w, 1e-4);
        // The arrow: shaft from the centre along the normal, two head strokes 0.22 × its length back and out.
        const Segment& shaft = s[line + 1];
        EXPECT_NEAR(length(shaft), c.arrow, 1e-4);
        EXPECT_NEAR(shaft.x1, 10.0 - 0.8 * c.arrow, 1e-4);
        EXPECT_NEAR(shaft.y1, 20.0 + 0.6 * c.arrow, 1e-4);
        for (int k = 0; k < 2; ++k) {
            const Segment& head = s[line + 2 + k];
            const double dx = head.x1 - head.x0, dy = head.y1 - head.y0;
            EXPECT_NEAR(-(dx * -0.8 + dy * 0.6), 0.22 * c.arrow, 1e-4) << "back along the arrow";
            EXPECT_NEAR(std::fabs(dx * ex + dy * ey), 0.22 * c.arrow, 1e-4) << "out to the side";
        }
    }
    // Opaque line and arrow, translucent slab.
    std::vector<OverlayVertex> v;
    scene::build_slice_indicator_vertices(v, {{0, 0}, {1, 0}, 10, 2}, view);
    EXPECT_FLOAT_EQ(v.front().colour[3], 0.65f);
    EXPECT_FLOAT_EQ(v.back().colour[3], 1.0f);
}

TEST(SliceIndicator, DegenerateSegmentsAndWidthsAddNothing) {
    std::vector<OverlayVertex> v;
    scene::push_overlay_segment(v, {1, 1, 1, 1}, {100, 0, 0, 1, 10}, 3, 3, 3, 3);
    scene::push_overlay_segment(v, {1, 1, 1, 1}, {100, 0, 0, 0.0, 1e-300}, 0, 0, 1, 0);  // 2e-17 units thick
    EXPECT_TRUE(v.empty());
    scene::push_overlay_segment(v, {1, 1, 1, 1}, {100, 0, 0, 1, 10}, 0, 0, 1, 0);
    EXPECT_EQ(v.size(), 6u);
}

TEST(SlicePreview, HalfHeightFramesTheSliceAndNeverDropsBelowALineOfOne) {
    EXPECT_NEAR(preview_half_height(60.0, 158, 1.0, 1.0), 60.0 * 158 / 158.4, 1e-12);
    EXPECT_EQ(preview_half_height(0.5, 300, 2.0, 1.0), preview_half_height(1.0, 300, 2.0, 1.0));
    EXPECT_NEAR(preview_half_height(10.0, 300, 2.0, 4.0), 4.0 * preview_half_height(10.0, 300, 2.0, 1.0), 1e-12);
    EXPECT_GE(preview_half_height(1.0, 0, 1.0, 1.0), 1e-4);
}

TEST(SlicePreview, EveryDrawnValueMovesTheFingerprint) {
    FrameInputs inputs;
    const PreviewCamera camera{10.0, 20.0, 0.0, 30.0};
    const SliceIndicator slice{{10.0, 20.0}, {1.0, 0.0}, 25.0, 10.0};
    const std::uint64_t base = embedded_preview_fingerprint(inputs, 200, 160, camera, slice);
    EXPECT_EQ(base, embedded_preview_fingerprint(inputs, 200, 160, camera, slice));
    auto turned = slice;
    turned.direction = {0.0, 1.0};
    auto thicker = slice;
    thicker.thickness = 12.0;
    auto longer = slice;
    longer.half_length = 26.0;
    auto panned = camera;
    panned.centre_x += 1.0;
    auto zoomed = camera;
    zoomed.half_height *= 0.5;
    EXPECT_NE(base, embedded_preview_fingerprint(inputs, 200, 160, camera, turned));
    EXPECT_NE(base, embedded_preview_fingerprint(inputs, 200, 160, camera, thicker));
    EXPECT_NE(base, embedded_preview_fingerprint(inputs, 200, 160, camera, longer));
    EXPECT_NE(base, embedded_preview_fingerprint(inputs, 200, 160, panned, slice));
    EXPECT_NE(base, embedded_preview_fingerprint(inputs, 200, 160, zoomed, slice));
    EXPECT_NE(base, embedded_preview_fingerprint(inputs, 200, 161, camera, slice));
}

class EmbeddedPreviewTest : public FrameFixture {
protected:
    void SetUp() override {
        start(64, 48);
        if (!r) return;
        inputs.settings.background = {0, 0, 0, 1};
        inputs.settings.show_xy_grid = false;
        // A 120-unit line along +X through (10, 20), its slab 20 units wide.
        enter_slice_view(r->camera, {10.0, 20.0, 0.0}, {1.0, 0.0}, 1.0, 1.0, 60.0);
        inputs.slice = SlicePanelValues{};
        inputs.slice->thickness = 20.0;
        inputs.top_down_preview = TopDownPreviewRequest{200, 160};
    }

    std::vector<Rgba> preview() { return texels(r->embedded_preview->target.texture); }
    static Rgba pixel(const std::vector<Rgba>& image, int x, int y) { return image[std::size_t(y) * 200 + x]; }

    // Pixel of a world point: the preview centres (10, 20) at 2h / 160 units a pixel, y up.
    static std::array<double, 2> to_pixel(double x, double y) {
        const double per_pixel = 2.0 * 60.0 * 160.0 / 158.4 / 160.0;
        return {100.0 + (x - 10.0) / per_pixel, 80.0 - (y - 20.0) / per_pixel};
    }
    static bool blue(const Rgba& p, float alpha = 1.0f) {
        return std::fabs(p[0] - through_srgb(0.0953f * alpha)) < 0.02f &&
               std::fabs(p[1] - through_srgb(0.3662f * alpha)) < 0.02f && std::fabs(p[2] - through_srgb(alpha)) < 0.02f;
    }
    static bool dark(const Rgba& p) { return p[0] + p[1] + p[2] < 0.01f; }
};

TEST_F(EmbeddedPreviewTest, TheSliceLineSlabAndArrowAreDrawnWhereTheScaleOfThePreviewPutsThem) {
    const ViewCamera before = r->camera;
    draw();
    ASSERT_TRUE(r->embedded_preview);
    EXPECT_EQ(r->embedded_preview_texture, kEmbeddedPreviewTextureId);
    const auto image = preview();
    // The line along y = 20 (pixel rows 79 and 80), from x = −50 to 70.
    for (double x : {-40.0, 0.0, 60.0}) {
        const auto [px, py] = to_pixel(x, 20.0);
        EXPECT_TRUE(blue(pixel(image, int(px), int(py) - 1))) << x;
        EXPECT_TRUE(blue(pixel(image, int(px), int(py)))) << x;
    }
    EXPECT_TRUE(dark(pixel(image, int(to_pixel(-56.0, 20.0)[0]), 80))) << "past the line's end";
    // The slab's long edges at y = 10 and 30, at 65 % opacity over the black scene.
    for (double y : {10.0, 30.0}) {
        const auto [px, py] = to_pixel(-20.0, y);
        const int row = int(std::floor(py));
        EXPECT_TRUE(blue(pixel(image, int(px), row), 0.65f) || blue(pixel(image, int(px), row - 1), 0.65f)) << y;
    }
    // The arrow from the centre 7.2 units towards +Y, the way the view looks; nothing on the other side.
    EXPECT_TRUE(blue(pixel(image, 99, int(to_pixel(10.0, 24.0)[1]))));
    EXPECT_TRUE(dark(pixel(image, 99, int(to_pixel(10.0, 16.0)[1]))));
    EXPECT_TRUE(dark(pixel(image, 40, 40)));

    // The main view's state is what it was.
    EXPECT_EQ(r->camera.eye.x, before.eye.x);
    EXPECT_EQ(r->camera.view_distance, before.view_distance);
    EXPECT_EQ(r->target_size, (std::array<std::uint32_t, 2>{64, 48}));
    EXPECT_EQ(r->msaa_target.texture.width(), 64u);
}

TEST_F(EmbeddedPreviewTest, TurningTheSliceOrChangingItsSlabDrawsThePreviewAgain) {
    draw();
    EXPECT_FALSE(render_embedded_preview(*r, inputs)) << "a still preview is not recorded again";

    // A quarter turn: the line now runs along x = 10.
    r->camera.slice->direction = {0.0, 1.0};
    ASSERT_TRUE(render_embedded_preview(*r, inputs));
    (void)r->queue.wait_idle();
    auto image = preview();
    EXPECT_TRUE(dark(pixel(image, int(to_pixel(50.0, 20.0)[0]), 80))) << "the old line is gone";
    EXPECT_TRUE(blue(pixel(image, 99, int(to_pixel(10.0, 60.0)[1]))));

    // A wider slab: its edges move out to x = 10 ± 15.
    inputs.slice->thickness = 30.0;
    ASSERT_TRUE(render_embedded_preview(*r, inputs));
    (void)r->queue.wait_idle();
    image = preview();
    const int column = int(std::floor(to_pixel(25.0, 0.0)[0]));
    const int row = int(to_pixel(0.0, 40.0)[1]);
    EXPECT_TRUE(blue(pixel(image, column, row), 0.65f) || blue(pixel(image, column - 1, row), 0.65f));
}

TEST_F(EmbeddedPreviewTest, SizesAreClampedAndADetachedOrClosedPreviewKeepsItsRecord) {
    inputs.top_down_preview = TopDownPreviewRequest{0, 5000};
    draw();
    ASSERT_TRUE(r->embedded_preview);
    EXPECT_EQ(r->embedded_preview->target.width, 160u);
    EXPECT_EQ(r->embedded_preview->target.height, 2048u);
    const EmbeddedPreview* record = r->embedded_preview.get();

    inputs.top_down_preview.reset();
    draw();
    EXPECT_FALSE(r->embedded_preview_texture);
    EXPECT_EQ(r->embedded_preview.get(), record);

    inputs.top_down_preview = TopDownPreviewRequest{0, 5000};
    const gpu::Texture texture = r->embedded_preview->target.texture;
    draw();
    EXPECT_EQ(r->embedded_preview_texture, kEmbeddedPreviewTextureId);
    EXPECT_EQ(r->embedded_preview->target.texture.width(), texture.width());
    inputs.top_down_preview = TopDownPreviewRequest{300, 200};
    draw();
    EXPECT_EQ(r->embedded_preview->target.texture.width(), 300u);
}

// The detached preview in a second window of the loop, next to the main one the renderer starts on: it is made,
// drawn and presented, resized and drawn again, all under the validation layer, and the main view's camera and
// targets are what they were.
class DetachedPreviewHandler final : public platform::window::ApplicationHandler {
public:
    void resumed(platform::window::ActiveEventLoop& loop) override {
        run(loop);
        loop.exit();
    }
    void window_event(platform::window::ActiveEventLoop&, platform::window::WindowId, platform::window::WindowEvent) override {}

    void run(platform::window::ActiveEventLoop& loop) {
        platform::window::WindowAttributes attributes;
        attributes.inner_size = platform::window::PhysicalSize{96, 64};
        auto main_window = loop.create_window(attributes);
        attributes.inner_size = platform::window::PhysicalSize{120, 90};
        auto preview_window = loop.create_window(attributes);
        ASSERT_TRUE(main_window && preview_window);
        RendererStartup startup;
        startup.window = {*main_window, 96, 64};
        startup.validation = true;
        startup.on_validation_message = [this](gpu::MessageSeverity, const std::string& m) { messages.push_back(m); };
        startup.log.user_message = [this](std::uint8_t level, std::string_view, std::string_view text) {
            if (level >= kLevelError) messages.emplace_back(text);
        };
        auto made = init_renderer(startup);
        if (!made && made.error().chain().find("validation layer") != std::string::npos) {
            skipped = made.error().chain();
            return;
        }
        ASSERT_TRUE(made) << made.error().chain();
        SceneRenderer& r = *made;
        enter_slice_view(r.camera, {10.0, 20.0, 0.0}, {1.0, 0.0}, 1.0, 1.0, 60.0);
        const ViewCamera before = r.camera;
        auto preview = create_top_down_preview(r, *preview_window);
        ASSERT_TRUE(preview) << preview.error().chain();
        r.top_down_preview = std::move(*preview);
        FrameInputs inputs;
        inputs.slice = SlicePanelValues{};
        EXPECT_FALSE(draw_top_down_preview(r, inputs, {10.0, 20.0, 0.0}, 40.0));
        // The window layer offers no resize of its own; the test asks SDL directly, as a user dragging would.
        SDL_SetWindowSize(platform::window::native_window(**preview_window), 80, 60);
        ASSERT_TRUE(resize_preview_targets(r, 80, 60));
        EXPECT_EQ(r.top_down_preview->view.msaa_target.texture.width(), 80u);
        EXPECT_FALSE(draw_top_down_preview(r, inputs, {12.0, 20.0, 0.0}, 20.0));
        EXPECT_TRUE(resize_preview_targets(r, 0, 0)) << "a side of 0 keeps the targets";
        EXPECT_EQ(r.top_down_preview->view.msaa_target.texture.width(), 80u);
        ASSERT_TRUE(r.queue.wait_idle());
        EXPECT_EQ(r.camera.eye.x, before.eye.x);
        EXPECT_EQ(r.camera.view_distance, before.view_distance);
        EXPECT_EQ(r.target_size, (std::array<std::uint32_t, 2>{96, 64}));
        EXPECT_EQ(r.camera_uniform.viewport[0], 96.0f);
    }

    std::vector<std::string> messages;
    std::string skipped;
};

TEST(DetachedPreview, DrawsIntoItsOwnWindowAndLeavesTheMainViewAlone) {
    if (!std::getenv("DISPLAY") && !::vantric::testing::have_program("Xvfb"))
        GTEST_SKIP() << "no X display and no Xvfb (Debian package xvfb); skipping the window path";
    std::optional<::vantric::testing::PrivateXServer> server;
    if (!std::getenv("DISPLAY")) server.emplace("320x240x24", true);
    auto loop = platform::window::EventLoop::create();
    ASSERT_TRUE(loop) << loop.error().chain();
    DetachedPreviewHandler handler;
    ASSERT_TRUE(loop->run(handler));
    if (!handler.skipped.empty()) GTEST_SKIP() << handler.skipped;
    std::string all;
    for (const auto& m : handler.messages) all += m + "\n";
    EXPECT_TRUE(handler.messages.empty()) << all;
}

}  // namespace
}  // namespace vantric::rendering::graphics::testing
