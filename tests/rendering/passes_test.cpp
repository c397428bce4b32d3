// The pass encoder on hand-made streams, checked against what the same geometry covers when computed here:
// reversed depth keeps the nearer fill, the multisampled colour resolves to the share of samples a triangle
// covers, runs are clamped to whole triangles of their stream, translucent runs are drawn back to front, x-ray
// draws through what is in front, and scene text matches the font rasteriser's own coverage of its glyphs.
#include "rendering/graphics/passes.h"

#include <gtest/gtest.h>

#include "frame_fixture.h"
#include "platform/text/glyph_raster.h"
#include "rendering/scene/scene_text.h"

namespace vantric::rendering::graphics::testing {
namespace {

constexpr std::uint32_t kSide = 32;
constexpr Rgba kBackground{0.05f, 0.05f, 0.05f, 1.0f};

// The fixed sample positions of four-sample rasterisation, in pixel units from the pixel's top-left corner.
constexpr std::array<std::array<float, 2>, 4> kSamples{{{0.375f, 0.125f}, {0.875f, 0.375f}, {0.125f, 0.625f}, {0.625f, 0.875f}}};

class PassesTest : public FrameFixture {
protected:
    void SetUp() override {
        start(kSide, kSide);
        // One world unit per pixel: pixel (px, py) spans x from px − 16 to px − 15 and y from 16 − py − 1 to 16 − py.
        look_down_at(0.0, 0.0, kSide / 2.0);
        inputs.settings.background = kBackground;
        inputs.settings.show_xy_grid = false;
        write_camera();
    }

    void write_camera() {
        auto& u = r->camera_uniform;
        compute_camera_view(u, r->camera, r->camera.projection(), r->camera.scene_origin, r->camera.vertical_scale);
        u.viewport = {float(kSide), float(kSide), 1.0f, 1.0f};
        u.viewport_origin = {0, 0, 0, 0};
        ASSERT_TRUE(r->queue.write_buffer_value(r->camera_buffer, 0, u));
    }

    template <typename V>
    gpu::Buffer buffer(gpu::BufferUsage usage, const std::vector<V>& values) {
        auto b = r->device.create_buffer_init("Test Stream", usage | gpu::BufferUsage::CopyDst,
                                              std::as_bytes(std::span(values)));
        EXPECT_TRUE(b) << b.error().chain();
        return *b;
    }

    void set_fill_stream(std::vector<SceneVertex> vertices, std::vector<std::uint32_t> indices) {
        r->streams.fill.vertices.buffer = buffer(gpu::BufferUsage::Vertex, vertices);
        r->streams.fill.indices.buffer = buffer(gpu::BufferUsage::Index, indices);
        r->document.streams.fill_vertices = std::move(vertices);
        r->document.streams.fill_indices = std::move(indices);
    }

    // The passes of the main view recorded into the main scene cache, which is then read back.
    std::vector<Rgba> encode(bool main_view = true) {
        auto encoder = r->device.create_command_encoder("Test Scene");
        encode_scene_passes(*r, encoder, r->main_scene_cache->view, {0, 0, kSide, kSide}, inputs,
                            main_view ? SceneView::Main : SceneView::Preview);
        auto commands = encoder.finish();
        EXPECT_TRUE(commands) << commands.error().chain();
        EXPECT_TRUE(r->queue.submit(*commands));
        return read_cache();
    }

    std::vector<Rgba> read_cache() {
        const gpu::Texture& t = r->main_scene_cache->texture;
        const std::uint32_t row = (t.width() * 4 + 255) / 256 * 256;
        auto b = r->device.create_buffer(
            {"Readback", std::uint64_t(row) * t.height(), gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst});
        auto encoder = r->device.create_command_encoder("Readback");
        encoder.copy_texture_to_buffer(t, {}, *b, 0, row, {t.width(), t.height(), 1});
        EXPECT_TRUE(r->queue.submit(*encoder.finish()));
        auto bytes = b->map_read();
        EXPECT_TRUE(bytes);
        const bool bgra = gpu::linear_form(t.format()) == gpu::TextureFormat::Bgra8Unorm;
        std::vector<Rgba> out;
        for (std::uint32_t y = 0; y < t.height(); ++y)
            for (std::uint32_t x = 0; x < t.width(); ++x) {
                const auto* p = reinterpret_cast<const std::uint8_t*>(bytes->data()) + std::size_t(y) * row + x * 4;
                out.push_back({srgb_to_linear(bgra ? p[2] : p[0]), srgb_to_linear(p[1]), srgb_to_linear(bgra ? p[0] : p[2]),
                               p[3] / 255.0f});
            }
        return out;
    }

    static Rgba pixel(const std::vector<Rgba>& image, std::uint32_t x, std::uint32_t y) { return image[y * kSide + x]; }
};

SceneVertex vertex(float x, float y, float z, Rgba color) { return {{x, y, z}, color}; }

// A run of the fill stream whose depth point lies at height z on the view's axis.
scene::DocumentDrawBatch fill_batch(std::uint32_t first, std::uint32_t end, double z, DrawClass draw_class) {
    return {first, end, {0.0, 0.0, z}, draw_class, scene::DocumentBuffer::Fill};
}

// Two triangles covering the whole view at height z.
void quad(std::vector<SceneVertex>& v, std::vector<std::uint32_t>& i, float x0, float y0, float x1, float y1, float z,
          Rgba color) {
    const auto base = static_cast<std::uint32_t>(v.size());
    v.push_back(vertex(x0, y0, z, color));
    v.push_back(vertex(x1, y0, z, color));
    v.push_back(vertex(x1, y1, z, color));
    v.push_back(vertex(x0, y1, z, color));
    for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) i.push_back(base + k);
}

void expect_color(const Rgba& actual, const Rgba& expected, float tolerance, const std::string& what) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual[c], through_srgb(expected[c]), tolerance) << what << " channel " << c;
}

TEST_F(PassesTest, ReversedDepthKeepsTheNearerOpaqueFillWhicheverIsDrawnFirst) {
    const Rgba red{1, 0, 0, 1}, green{0, 1, 0, 1};
    for (bool near_first : {false, true}) {
        SCOPED_TRACE(near_first);
        std::vector<SceneVertex> v;
        std::vector<std::uint32_t> i;
        // The camera looks down from z = 10: z = 3 is nearer than z = 1.
        if (near_first) quad(v, i, -20, -20, 20, 20, 3, green);
        quad(v, i, -20, -20, 20, 20, 1, red);
        if (!near_first) quad(v, i, -20, -20, 20, 20, 3, green);
        set_fill_stream(std::move(v), std::move(i));
        r->document.streams.batches = {fill_batch(0, 12, 2, DrawClass::Opaque)};
        const auto image = encode();
        for (auto [x, y] : {std::pair{0u, 0u}, std::pair{16u, 16u}, std::pair{31u, 7u}})
            expect_color(pixel(image, x, y), green, 0.004f, "pixel");
    }
}

TEST_F(PassesTest, TheMultisampledColourResolvesToTheShareOfSamplesTheTriangleCovers) {
    // A triangle whose long edge x + y = 0.3 cuts the pixels along the diagonal; each pixel's colour is the
    // mean of its four samples, computed here from where the samples lie.
    const Rgba white{1, 1, 1, 1};
    set_fill_stream({vertex(-40, -40, 0, white), vertex(40.3f, -40, 0, white), vertex(-40, 40.3f, 0, white)}, {0, 1, 2});
    r->document.streams.batches = {fill_batch(0, 3, 0, DrawClass::Opaque)};
    const auto image = encode();
    int partial = 0;
    for (std::uint32_t py = 0; py < kSide; ++py)
        for (std::uint32_t px = 0; px < kSide; ++px) {
            int covered = 0;
            for (const auto& s : kSamples) {
                const double x = px + s[0] - 16.0, y = 16.0 - (py + s[1]);
                if (x + y < 0.3) ++covered;
            }
            const float share = covered / 4.0f;
            if (covered != 0 && covered != 4) ++partial;
            const float expected = kBackground[0] * (1 - share) + share;
            EXPECT_NEAR(pixel(image, px, py)[0], through_srgb(expected), 0.006f) << px << ", " << py << " share " << share;
        }
    EXPECT_GE(partial, 30) << "the edge crosses a pixel row in every row";
}

TEST_F(PassesTest, RunsAreClampedToWholeTrianglesOfTheirStream) {
    // Three triangles in three columns of the view; a run of seven indices draws the first two, a run past the
    // stream's end draws nothing.
    const Rgba red{1, 0, 0, 1};
    std::vector<SceneVertex> v;
    std::vector<std::uint32_t> i;
    for (float x0 : {-15.0f, -5.0f, 5.0f}) {
        const auto base = static_cast<std::uint32_t>(v.size());
        v.push_back(vertex(x0, -10, 0, red));
        v.push_back(vertex(x0 + 8, -10, 0, red));
        v.push_back(vertex(x0, 10, 0, red));
        for (std::uint32_t k : {0u, 1u, 2u}) i.push_back(base + k);
    }
    set_fill_stream(std::move(v), std::move(i));
    const auto translucent = DrawClass::Translucent;
    r->document.streams.batches = {fill_batch(0, 7, 0, translucent), fill_batch(12, 18, 0, translucent)};
    const auto image = encode();
    // Pixel (px, 20) lies at y = −4.5, x = px − 15.5: inside each triangle's lower part at x0 + 1.
    expect_color(pixel(image, 1, 20), red, 0.004f, "first");
    expect_color(pixel(image, 11, 20), red, 0.004f, "second");
    expect_color(pixel(image, 21, 20), kBackground, 0.004f, "third, cut off");
}

TEST_F(PassesTest, TranslucentRunsAreDrawnBackToFrontByTheirDepthPoints) {
    const Rgba red{1, 0, 0, 0.5f}, blue{0, 0, 1, 0.5f};
    std::vector<SceneVertex> v;
    std::vector<std::uint32_t> i;
    quad(v, i, -20, -20, 20, 20, 2, blue);  // nearer, listed first
    quad(v, i, -20, -20, 20, 20, 1, red);
    set_fill_stream(std::move(v), std::move(i));
    const auto translucent = DrawClass::Translucent;
    r->document.streams.batches = {fill_batch(0, 6, 2, translucent), fill_batch(6, 12, 1, translucent)};
    const auto image = encode();
    // Red over the background first, then blue over that.
    const Rgba under{0.5f + 0.5f * kBackground[0], 0.5f * kBackground[1], 0.5f * kBackground[2], 1};
    const Rgba expected{0.5f * under[0], 0.5f * under[1], 0.5f + 0.5f * under[2], 1};
    expect_color(pixel(image, 16, 16), expected, 0.006f, "back to front");
}

TEST_F(PassesTest, XRayDrawsOpaqueRunsOverWhatLiesInFrontOfThem) {
    const Rgba red{1, 0, 0, 1}, green{0, 1, 0, 1};
    std::vector<SceneVertex> v;
    std::vector<std::uint32_t> i;
    quad(v, i, -20, -20, 20, 20, 3, green);  // nearer
    quad(v, i, -20, -20, 20, 20, 1, red);    // farther, drawn after it
    set_fill_stream(std::move(v), std::move(i));
    const auto opaque = DrawClass::Opaque;
    r->document.streams.batches = {fill_batch(0, 6, 3, opaque), fill_batch(6, 12, 1, opaque)};
    expect_color(pixel(encode(), 16, 16), green, 0.004f, "depth-tested");
    inputs.settings.x_ray = true;
    expect_color(pixel(encode(), 16, 16), red, 0.004f, "x-ray");
}

TEST_F(PassesTest, TheGridIsDrawnInTheMainViewAlone) {
    inputs.settings.show_xy_grid = true;
    inputs.settings.background = {0, 0, 0, 1};
    write_camera();
    auto lit = [](const std::vector<Rgba>& image) {
        int n = 0;
        for (const Rgba& p : image) n += p[0] + p[1] + p[2] > 0.02f;
        return n;
    };
    EXPECT_GT(lit(encode(true)), 20);
    EXPECT_EQ(lit(encode(false)), 0);
}

TEST(SceneViewport, AViewportReachingPastTheTargetIsClampedIntoIt) {
    struct Case {
        ViewportRect given;
        std::array<std::uint32_t, 2> target;
        ViewportRect expected;
    };
    const Case cases[] = {
        {{5000, 0, 100, 100}, {1920, 1080}, {1919, 0, 1, 100}},
        {{10, 20, 100, 50}, {1920, 1080}, {10, 20, 100, 50}},
        {{0, 0, 4000, 4000}, {1920, 1080}, {0, 0, 1920, 1080}},
        {{3, 3, 0, 0}, {0, 0}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const ViewportRect v = clamp_scene_viewport(c.given, c.target);
        EXPECT_EQ(v.x, c.expected.x);
        EXPECT_EQ(v.y, c.expected.y);
        EXPECT_EQ(v.width, c.expected.width);
        EXPECT_EQ(v.height, c.expected.height);
    }
}

// Scene text through the whole frame: a design text object meshed, streamed and drawn, compared with the font
// rasteriser's coverage of the same glyph at the same size and place. The anchor is moved so that the glyph's
// origin falls on a pixel corner, where the rasteriser puts it.
TEST_F(PassesTest, SceneTextCoversWhatTheFontRasteriserCoversForItsGlyph) {
    model::DesignDatabase design;
    model::Layer layer;
    layer.id = model::LayerId{1};
    design.layers.push_back(layer);
    model::DesignText text;
    text.id = model::ObjectId{2};
    text.layer = layer.id;
    text.pos = {-10.0, 12.0, 0.0};
    text.content = "R";
    text.height = 24.0;  // 24 pixels per em at one unit per pixel
    text.color = model::ObjectColor::fixed(1, 1, 1, 1);
    design.objects.push_back(text);
    model::rebuild_object_index(design);
    inputs.design = &design;
    inputs.design_revision = 1;
    inputs.settings.background = {0, 0, 0, 1};
    draw();

    // The glyph the layout chose and its origin in layout units (x right, y down from the line's top).
    ASSERT_EQ(r->text->layouts.layouts.size(), 1u);
    const auto& layout = *r->text->layouts.layouts.begin()->second;
    std::optional<platform::text::LayoutGlyph> glyph;
    double origin_x = 0, origin_y = 0;
    for (const auto& run : layout.runs())
        for (const auto& g : run.glyphs) {
            glyph = g;
            origin_x = g.x + g.x_offset * g.font_size;
            origin_y = run.line_y + g.y - g.y_offset * g.font_size;
        }
    ASSERT_TRUE(glyph);
    const double scale = text.height / 64.0;  // world units per layout unit
    // Pixel (px, py) starts at world (px − 16, 16 − py): move the anchor so the origin lands on a corner.
    const double gx = text.pos.x + scale * origin_x + 16.0, gy = 16.0 - (text.pos.y - scale * origin_y);
    auto& placed = std::get<model::DesignText>(design.objects[0].value);
    placed.pos.x += std::round(gx) - gx;
    placed.pos.y -= std::round(gy) - gy;
    inputs.design_revision = 2;
    draw();
    const int corner_x = static_cast<int>(std::round(gx)), corner_y = static_cast<int>(std::round(gy));
    const auto image = surface();

    auto raster = platform::text::rasterize_glyph(r->text->fonts, glyph->face, glyph->glyph_id, 24.0f);
    ASSERT_TRUE(raster) << raster.error().chain();
    std::vector<double> want(kSide * kSide, 0.0);
    double raster_area = 0;
    for (int y = 0; y < raster->height; ++y)
        for (int x = 0; x < raster->width; ++x) {
            const int px = corner_x + raster->left + x, py = corner_y + raster->top + y;
            const double c = raster->coverage[y * raster->width + x] / 255.0;
            raster_area += c;
            ASSERT_TRUE(px >= 0 && py >= 0 && px < static_cast<int>(kSide) && py < static_cast<int>(kSide));
            want[py * kSide + px] = c;
        }
    ASSERT_GT(raster_area, 30.0);
    double gpu_area = 0, error = 0;
    for (std::size_t k = 0; k < want.size(); ++k) {
        gpu_area += image[k][1];
        error += std::fabs(image[k][1] - want[k]);
    }
    EXPECT_NEAR(gpu_area, raster_area, 0.05 * raster_area);
    // Four samples a pixel against exact areas differ on the edge pixels only.
    EXPECT_LT(error, 0.12 * raster_area) << "area " << raster_area;
}

}  // namespace
}  // namespace vantric::rendering::graphics::testing
