// Offscreen renders of the scene shaders, checked against what each module is meant to compute.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "rendering/gpu_records.h"
#include "rendering/render_fixture.h"
#include "rendering/stream_buffers.h"

namespace vantric::rendering::graphics::testing {
namespace {

using enum PipelineRole;

Vec3 normalized(Vec3 v) {
    float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / l, v[1] / l, v[2] / l};
}
float dot3(Vec3 a, Vec3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// CPU reference of the surface lighting.
float surface_intensity(Vec3 normal) {
    Vec3 n = normalized(normal);
    float key = std::fabs(dot3(n, normalized({-0.55f, -0.35f, 0.76f})));
    float cross = std::fabs(dot3(n, normalized({0.75f, -0.62f, 0.22f})));
    float horizontal = std::fabs(n[2]);
    float orientation = std::clamp(0.70f * key + 0.22f * cross + 0.08f * horizontal, 0.0f, 1.0f);
    return 0.18f + 0.82f * orientation * orientation;
}

// One triangle that covers the initial camera's view at height z.
template <typename V, typename F>
std::vector<V> full_screen(F make) {
    return {make(-3.0f, -3.0f), make(5.0f, -3.0f), make(-3.0f, 5.0f)};
}

class SceneShaderTest : public RenderTest {
protected:
    struct SurfaceGroups {
        gpu::BindGroup style, chunk, raster;
    };

    SurfaceGroups surface_groups(SurfaceStyle style, RasterMap map, std::array<std::uint8_t, 4> raster_texel) {
        SurfaceGroups g;
        g.style = uniform_group(r->layouts.surface_style, style, "Surface Style Uniform");
        g.chunk = uniform_group(r->layouts.surface_chunk, SurfaceChunk{}, "Surface Chunk Offset Uniform");
        auto texture = r->device.create_texture({"Raster", 1, 1, 1, 1, gpu::TextureFormat::Rgba8UnormSrgb,
                                                 gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst});
        EXPECT_TRUE(texture);
        EXPECT_TRUE(r->queue.write_texture(*texture, {}, std::as_bytes(std::span(raster_texel)), 4, {1, 1, 1}));
        auto sampler = r->device.create_sampler({"Raster Sampler", gpu::AddressMode::ClampToEdge,
                                                 gpu::AddressMode::ClampToEdge, gpu::FilterMode::Linear,
                                                 gpu::FilterMode::Linear});
        auto map_buffer = buffer(gpu::BufferUsage::Uniform, std::vector<RasterMap>{map}, "Raster World-to-UV Uniform");
        auto group = r->device.create_bind_group(
            {"Raster Group", r->layouts.raster_surface,
             {{0, *texture->create_view()}, {1, *sampler}, {2, gpu::BufferBinding{map_buffer}}}});
        EXPECT_TRUE(group) << group.error().chain();
        g.raster = *group;
        return g;
    }

    void draw_surface(Vec3 normal, const SurfaceGroups& groups) {
        auto vertices = buffer(gpu::BufferUsage::Vertex, full_screen<SurfaceVertex>([&](float x, float y) {
                                   return SurfaceVertex{{x, y, 0.0f}, normal};
                               }));
        render([&](gpu::RenderPassEncoder& pass) {
            pass.set_pipeline(pipeline(OpaqueTriangulationSurface));
            pass.set_bind_group(1, groups.style);
            pass.set_bind_group(2, groups.chunk);
            pass.set_bind_group(3, groups.raster);
            pass.set_vertex_buffer(0, vertices);
            pass.draw(3);
        });
    }

    void set_grid(GridUniform grid) { ASSERT_TRUE(r->queue.write_buffer_value(r->grid_buffer, 0, grid)); }

    void draw_grid(gpu::RenderPassEncoder& pass) {
        pass.set_pipeline(pipeline(Grid));
        pass.set_bind_group(1, r->grid_bind_group);
        pass.draw(kFullScreenVertices);
    }

    // Rows of column `x` that are covered (alpha above one half).
    int covered_rows(std::uint32_t x) {
        auto all = pixels();
        int rows = 0;
        for (std::uint32_t y = 0; y < kSize; ++y) rows += all[y * kSize + x][3] > 0.5f ? 1 : 0;
        return rows;
    }
};

TEST_F(SceneShaderTest, FlatShaderPassesVertexColorsThrough) {
    const Vec4 color{0.25f, 0.5f, 0.75f, 1.0f};
    auto vertices = buffer(gpu::BufferUsage::Vertex,
                           full_screen<SceneVertex>([&](float x, float y) { return SceneVertex{{x, y, 0.0f}, color}; }));
    render([&](gpu::RenderPassEncoder& pass) {
        pass.set_pipeline(pipeline(SceneFill));
        pass.set_vertex_buffer(0, vertices);
        pass.draw(3);
    });
    auto p = pixel(5, 9);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(p[c], color[c], 0.01f) << c;
}

TEST_F(SceneShaderTest, SurfaceLightingFollowsTheFixedLightsOnBothSides) {
    const Vec3 normals[] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0.6f, 0, 0.8f}, {-0.55f, -0.35f, 0.76f}, {0, 0, -1},
                            {0.3f, -0.9f, 0.1f}};
    for (const Vec3& n : normals) {
        auto groups = surface_groups({{1, 1, 1, 1}, {0, 0, 0, 0}}, {}, {0, 0, 0, 255});
        draw_surface(n, groups);
        const float expected = surface_intensity(n);
        auto p = pixel(8, 8);
        EXPECT_NEAR(p[0], expected, 0.01f) << n[0] << " " << n[1] << " " << n[2];
        EXPECT_NEAR(p[2], expected, 0.01f);
        EXPECT_NEAR(p[3], 1.0f, 0.01f);
    }
    // n and -n shade alike.
    EXPECT_FLOAT_EQ(surface_intensity({0.3f, -0.9f, 0.1f}), surface_intensity({-0.3f, 0.9f, -0.1f}));
}

TEST_F(SceneShaderTest, DrapedRasterBlendsOnlyInsideItsFootprint) {
    // u = x covers the right half of the view (u in 0..1), v = 0.5 everywhere.
    const RasterMap map{{1, 0, 0, 0}, {0, 0, 0.5f, 0}};
    const Vec3 up{0, 0, 1};
    const float lit = surface_intensity(up);
    struct Case {
        float blend;
        std::uint8_t alpha;
        float right_red, right_green;
    };
    const Case cases[] = {
        {1.0f, 255, lit, 0.0f},                // full raster
        {0.5f, 255, lit, 0.5f * lit},          // half blended with the white surface
        {1.0f, 0, lit, lit},                   // a transparent raster leaves the surface colour
        {0.0f, 255, lit, lit},                 // no raster
    };
    for (const auto& c : cases) {
        auto groups = surface_groups({{1, 1, 1, 1}, {c.blend, 0, 0, 0}}, map, {255, 0, 0, c.alpha});
        draw_surface(up, groups);
        auto right = pixel(12, 8);
        auto left = pixel(3, 8);
        EXPECT_NEAR(right[0], c.right_red, 0.01f);
        EXPECT_NEAR(right[1], c.right_green, 0.01f) << c.blend;
        EXPECT_NEAR(left[1], lit, 0.01f);  // outside the raster the surface colour stays
    }
}

TEST_F(SceneShaderTest, GridDrawsItsAxesInPlanView) {
    set_grid(initial_grid_uniform());
    render([&](gpu::RenderPassEncoder& pass) { draw_grid(pass); });
    auto on_x_axis = pixel(3, 7);
    auto on_y_axis = pixel(7, 3);
    auto between = pixel(3, 3);
    EXPECT_GT(on_x_axis[3], 0.5f);
    EXPECT_GT(on_x_axis[0], 2.0f * on_x_axis[1]);  // the X axis is red
    EXPECT_GT(on_y_axis[3], 0.5f);
    EXPECT_GT(on_y_axis[1], 2.0f * on_y_axis[0]);  // the Y axis is green
    EXPECT_LT(between[3], 0.05f);
}

TEST_F(SceneShaderTest, GridLinesKeepTheirWorldPlaceFarFromTheOrigin) {
    // Survey coordinates in the millions: the metre lines of world x = 1,000,000 and 1,000,001 fall at scene
    // x = -0.5 and 0.5, those of world y = 2,000,000 and 2,000,001 at scene y = -0.25 and 0.75. A shader that
    // added the offset to the scene position in single precision would round it to an eighth of a metre there
    // and move the lines off their pixels.
    auto grid = initial_grid_uniform();
    grid.origin_plane = {1000000.5f, 2000000.25f, 0.0f, 0.0f};
    grid.level_params = {0.0f, 1.0f, 0.0f, 0.0f};  // fine 0.1 m (too dense to show), coarse 1 m, super 10 m
    set_grid(grid);
    render([&](gpu::RenderPassEncoder& pass) { draw_grid(pass); });
    auto all = pixels();
    // CPU reference of the three line families at a pixel centre (8 pixels per metre under the initial camera).
    // The phase fract(offset / spacing) is taken in single precision as the shader does; at a million metres
    // that leaves the 10 m family a few centimetres off, the 1 m family exact.
    auto smoothstep = [](double e0, double e1, double v) {
        const double x = std::clamp((v - e0) / (e1 - e0), 0.0, 1.0);
        return x * x * (3.0 - 2.0 * x);
    };
    auto expected = [&](std::uint32_t px, std::uint32_t py) {
        double alpha = 0.0;
        const std::pair<float, float> families[] = {
            {0.1f, grid.minor_color[3]}, {1.0f, grid.major_color[3]}, {10.0f, grid.major_color[3]}};
        for (auto [spacing, opacity] : families) {
            auto distance = [&](double scene, float origin) {
                const float q = origin / spacing;
                const double b = scene / spacing + (q - std::floor(q));
                return std::fabs(b - std::floor(b - 0.5) - 1.0) * spacing * 8.0;  // |fract(b - 0.5) - 0.5| in pixels
            };
            const double d = std::min(distance(world_x(px), grid.origin_plane[0]), distance(world_y(py), grid.origin_plane[1]));
            alpha = std::max(alpha, (1.0 - smoothstep(0.30, 0.90, d)) * opacity * smoothstep(0.75, 2.5, spacing * 8.0));
        }
        return static_cast<float>(alpha);
    };
    for (std::uint32_t py = 0; py < kSize; ++py) {
        for (std::uint32_t px = 0; px < kSize; ++px)
            EXPECT_NEAR(all[py * kSize + px][3], expected(px, py), 0.01f) << px << ", " << py;
    }
    EXPECT_GT(all[5 * kSize + 3][3], 0.3f);   // on the vertical line at scene x = -0.5
    EXPECT_LT(all[5 * kSize + 7][3], 0.01f);  // between the lines
}

TEST_F(SceneShaderTest, GridLevelsCrossfadeWithoutAJumpAtWholeLevels) {
    auto grid = initial_grid_uniform();
    grid.origin_plane = {0.5f, 0.25f, 0.0f, 0.0f};
    auto alphas = [&](float level) {
        grid.level_params = {level, 1.0f, 0.0f, 0.0f};
        set_grid(grid);
        render([&](gpu::RenderPassEncoder& pass) { draw_grid(pass); });
        std::vector<float> out;
        for (const auto& p : pixels()) out.push_back(p[3]);
        return out;
    };
    // Just below level 1 the metre lines are the coarse family at the minor opacity; at level 1 they are the
    // fine family at that same opacity, and the ten-metre lines keep the major one.
    const auto below = alphas(0.9999f), at = alphas(1.0f), half = alphas(0.5f);
    float largest_step = 0.0f, largest_change = 0.0f;
    for (std::size_t i = 0; i < below.size(); ++i) {
        largest_step = std::max(largest_step, std::fabs(below[i] - at[i]));
        largest_change = std::max(largest_change, std::fabs(half[i] - at[i]));
    }
    EXPECT_LT(largest_step, 0.01f);
    EXPECT_GT(largest_change, 0.03f);  // half way the metre lines are brighter: the crossfade does move
}

TEST_F(SceneShaderTest, GridVanishesWhenTheViewRunsParallelToThePlaneUnlessFlying) {
    auto grid = initial_grid_uniform();
    auto covered = [&](bool suppression, const ViewCamera& camera) {
        grid.level_params[1] = suppression ? 1.0f : 0.0f;
        set_grid(grid);
        set_camera(camera_of(camera));
        render([&](gpu::RenderPassEncoder& pass) { draw_grid(pass); });
        int count = 0;
        for (const auto& p : pixels()) count += p[3] > 0.02f ? 1 : 0;
        return count;
    };
    ViewCamera level = ViewCamera::initial(kSize, kSize);  // orthographic, looking along +Y
    level.eye = {0, -10, 0};
    level.up = {0, 0, 1};
    EXPECT_EQ(covered(true, level), 0);
    EXPECT_EQ(covered(false, level), 0);  // every ray runs parallel to the plane

    ViewCamera grazing = ViewCamera::initial(kSize, kSize);  // |forward.z| = 0.02, below 0.025
    grazing.perspective = true;
    grazing.eye = {0, -10, 1};
    grazing.target = {0, 0, 0.8};
    grazing.up = {0, 0, 1};
    grazing.near = 0.25;
    grazing.far = 1000;
    EXPECT_EQ(covered(true, grazing), 0);
    EXPECT_GT(covered(false, grazing), 0);
}

TEST_F(SceneShaderTest, GridDepthLiesOnThePlaneUnderReversedDepth) {
    set_grid(initial_grid_uniform());
    const Vec4 blue{0, 0, 1, 1};
    // Left half above the plane (nearer the eye looking down), right half below it.
    std::vector<SceneVertex> fills{{{-1, -1, 0.5f}, blue}, {{0, -1, 0.5f}, blue}, {{0, 1, 0.5f}, blue},
                                   {{-1, -1, 0.5f}, blue}, {{0, 1, 0.5f}, blue},  {{-1, 1, 0.5f}, blue},
                                   {{0, -1, -0.5f}, blue}, {{1, -1, -0.5f}, blue}, {{1, 1, -0.5f}, blue},
                                   {{0, -1, -0.5f}, blue}, {{1, 1, -0.5f}, blue},  {{0, 1, -0.5f}, blue}};
    auto vertices = buffer(gpu::BufferUsage::Vertex, fills);
    render([&](gpu::RenderPassEncoder& pass) {
        pass.set_pipeline(pipeline(SceneFill));
        pass.set_vertex_buffer(0, vertices);
        pass.draw(12);
        draw_grid(pass);
    });
    auto hidden = pixel(3, 7);   // X axis over the raised half: the fill is in front
    auto shown = pixel(12, 7);   // X axis over the sunken half: the grid is in front
    EXPECT_LT(hidden[0], 0.005f);
    EXPECT_NEAR(hidden[2], 1.0f, 0.01f);
    EXPECT_GT(shown[0], 0.05f);
}

TEST_F(SceneShaderTest, StrokesAreAsManyPixelsWideAsTheirOffsets) {
    const Vec4 white{1, 1, 1, 1};
    for (float width : {2.0f, 4.0f, 6.0f}) {
        for (bool screen_space : {false, true}) {
            const Vec3 a{-0.5f, 0, 0}, b{0.5f, 0, 0};
            const float h = width / 2;
            auto v = [&](Vec3 p, Vec3 other, float across) {
                // Across-and-along offsets turn with the segment direction; screen offsets do not.
                Vec2 offset = screen_space ? Vec2{0, across} : Vec2{p == a ? across : -across, 0};
                return StrokeVertex{p, white, other, offset, screen_space ? 1.0f : 0.0f};
            };
            std::vector<StrokeVertex> quad{v(a, b, h), v(a, b, -h), v(b, a, -h), v(a, b, h), v(b, a, -h), v(b, a, h)};
            auto vertices = buffer(gpu::BufferUsage::Vertex, quad);
            render([&](gpu::RenderPassEncoder& pass) {
                pass.set_pipeline(pipeline(EditorOverlay));
                pass.set_vertex_buffer(0, vertices);
                pass.draw(6);
            });
            EXPECT_EQ(covered_rows(8), static_cast<int>(width)) << width << (screen_space ? " screen" : " segment");
        }
    }
}

TEST_F(SceneShaderTest, EdgesAreTheirStyleWidthInPixels) {
    auto edge = buffer(gpu::BufferUsage::Vertex, std::vector<EdgeInput>{{{-0.5f, 0, 0}, {0.5f, 0, 0}}});
    for (float width : {2.0f, 6.0f}) {
        auto style = uniform_group(r->layouts.edge_style, EdgeStyle{{1, 0, 0, 1}, width}, "Edge Style Uniform");
        render([&](gpu::RenderPassEncoder& pass) {
            pass.set_pipeline(pipeline(TriangulationEdge));
            pass.set_bind_group(1, style);
            pass.set_vertex_buffer(0, edge);
            pass.draw(kEdgeVertices);
        });
        EXPECT_EQ(covered_rows(8), static_cast<int>(width));
        EXPECT_EQ(covered_rows(1), 0);  // beyond the segment's end
    }
    // Ends that project to the same point collapse the quad.
    auto dot = buffer(gpu::BufferUsage::Vertex, std::vector<EdgeInput>{{{0.2f, 0.2f, 0}, {0.2f, 0.2f, 0}}});
    auto style = uniform_group(r->layouts.edge_style, EdgeStyle{{1, 0, 0, 1}, 6.0f});
    render([&](gpu::RenderPassEncoder& pass) {
        pass.set_pipeline(pipeline(TriangulationEdge));
        pass.set_bind_group(1, style);
        pass.set_vertex_buffer(0, dot);
        pass.draw(kEdgeVertices);
    });
    int covered = 0;
    for (const auto& p : pixels()) covered += p[3] > 0.0f ? 1 : 0;
    EXPECT_EQ(covered, 0);
}

TEST_F(SceneShaderTest, DesignPointMarkersAreSquaresOfTheirStyleWidth) {
    auto points = buffer(gpu::BufferUsage::Vertex, std::vector<PointInstance>{{{0, 0, 0}}});
    auto always = buffer(gpu::BufferUsage::Vertex, std::vector<float>{std::numeric_limits<float>::infinity()});
    auto count_white_and_black = [&](const gpu::BindGroup& style, const gpu::Buffer& spacing) {
        render([&](gpu::RenderPassEncoder& pass) {
            pass.set_pipeline(pipeline(DesignPointOverlay));
            pass.set_bind_group(1, style);
            pass.set_vertex_buffer(0, points);
            pass.set_vertex_buffer(1, spacing);
            pass.draw(kSplatVertices);
        }, {0.5, 0.5, 0.5, 1});
        int white = 0, black = 0;
        for (const auto& p : pixels()) {
            white += p[0] > 0.9f ? 1 : 0;
            black += p[0] < 0.1f ? 1 : 0;
        }
        return std::pair{white, black};
    };
    EXPECT_EQ(count_white_and_black(r->design_points.inner_bind_group, always), (std::pair{36, 0}));  // 6 x 6 white
    EXPECT_EQ(count_white_and_black(r->design_points.outer_bind_group, always), (std::pair{0, 64}));  // 8 x 8 black
    // A marker of a string kept only where its spacing spans 16 px: a spacing far shorter on the screen is not
    // drawn, one far longer is.
    auto short_spacing = buffer(gpu::BufferUsage::Vertex, std::vector<float>{1e-4f});
    auto long_spacing = buffer(gpu::BufferUsage::Vertex, std::vector<float>{1e4f});
    EXPECT_EQ(count_white_and_black(r->design_points.outer_bind_group, short_spacing), (std::pair{0, 0}));
    EXPECT_EQ(count_white_and_black(r->design_points.outer_bind_group, long_spacing), (std::pair{0, 64}));
}

TEST_F(SceneShaderTest, PointSplatsAreWorldSizedAndTakeTheStyleColorWhileSelected) {
    auto points = buffer(gpu::BufferUsage::Vertex, std::vector<ColoredPointInput>{{{0, 0, 0}, {0, 255, 0, 255}}});
    auto draw = [&](float selected) {
        // 0.5 world units wide: 4 pixels under the initial camera (16 pixels per 2 units).
        auto style = uniform_group(r->layouts.edge_style, PointCloudStyle{{1, 0, 0, 1}, {0.5f, selected, 0, 0}, {0, 0, 0, 0}},
                                   "Point Cloud Style Uniform");
        render([&](gpu::RenderPassEncoder& pass) {
            pass.set_pipeline(pipeline(ColoredPointCloud));
            pass.set_bind_group(1, style);
            pass.set_vertex_buffer(0, points);
            pass.draw(kSplatVertices);
        });
        int red = 0, green = 0;
        for (const auto& p : pixels()) {
            red += p[0] > 0.9f ? 1 : 0;
            green += p[1] > 0.9f ? 1 : 0;
        }
        return std::pair{red, green};
    };
    EXPECT_EQ(draw(0.0f), (std::pair{0, 16}));  // its own colour
    EXPECT_EQ(draw(1.0f), (std::pair{16, 0}));  // selected: the style colour
}

TEST_F(SceneShaderTest, DrillHoleCylindersKeepTheirMinimumScreenWidth) {
    // A thin horizontal interval along X, seen from above: 4 pixels wide thanks to its minimum diameter.
    auto draw = [&](Vec4 start, Vec4 end) {
        auto segments = buffer(gpu::BufferUsage::Vertex, std::vector<SegmentInput>{{start, end, {1, 1, 1, 0}}});
        render([&](gpu::RenderPassEncoder& pass) {
            pass.set_pipeline(pipeline(OpaqueDrillhole));
            pass.set_vertex_buffer(0, segments);
            pass.draw(kCylinderVertices);
        });
    };
    draw({-0.5f, 0, 0, 0.001f}, {0.5f, 0, 0, 4.0f});
    EXPECT_EQ(covered_rows(8), 4);
    draw({-0.5f, 0, 0, 0.001f}, {0.5f, 0, 0, 0.0f});  // no minimum: thinner than a pixel
    EXPECT_EQ(covered_rows(8), 0);
    // A vertical interval seen end-on shows its top cap, lit by the fixed light.
    draw({0, 0, -1, 0.5f}, {0, 0, 1, 0.0f});
    const float light_z = 0.82f / std::sqrt(0.35f * 0.35f + 0.45f * 0.45f + 0.82f * 0.82f);
    EXPECT_NEAR(pixel(8, 8)[0], 0.38f + 0.62f * light_z, 0.012f);
}

TEST_F(SceneShaderTest, RasterPlaneShowsItsTexelsBehindTheScene) {
    auto texture = r->device.create_texture({"Raster", 2, 1, 1, 1, gpu::TextureFormat::Rgba8Unorm,
                                             gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst});
    ASSERT_TRUE(texture);
    const std::array<std::uint8_t, 8> texels{255, 0, 0, 255, 0, 0, 255, 255};  // red left, blue right
    ASSERT_TRUE(r->queue.write_texture(*texture, {}, std::as_bytes(std::span(texels)), 8, {2, 1, 1}));
    auto sampler = r->device.create_sampler({"Raster Sampler"});
    auto map = buffer(gpu::BufferUsage::Uniform, std::vector<RasterMap>{RasterMap{}});
    auto group = r->device.create_bind_group(
        {"Raster Group", r->layouts.raster_surface,
         {{0, *texture->create_view()}, {1, *sampler}, {2, gpu::BufferBinding{map}}}});
    ASSERT_TRUE(group) << group.error().chain();
    auto quad = buffer(gpu::BufferUsage::Vertex,
                       std::vector<RasterPlaneVertex>{{{-1, -1}, {0, 1}}, {{1, -1}, {1, 1}}, {{-1, 1}, {0, 0}}, {{1, 1}, {1, 0}}});
    const Vec4 green{0, 1, 0, 1};
    auto fill = buffer(gpu::BufferUsage::Vertex, std::vector<SceneVertex>{{{0, -1, -50}, green}, {{1, -1, -50}, green},
                                                                          {{1, 1, -50}, green}});
    render([&](gpu::RenderPassEncoder& pass) {
        pass.set_pipeline(pipeline(RasterPlane));
        pass.set_bind_group(1, *group);
        pass.set_vertex_buffer(0, quad);
        pass.draw(4);
        // Scene geometry far below the plane still draws over it: the quad sits just inside the far plane.
        pass.set_pipeline(pipeline(SceneFill));
        pass.set_vertex_buffer(0, fill);
        pass.draw(3);
    });
    EXPECT_NEAR(pixel(2, 8)[0], 1.0f, 0.01f);
    EXPECT_NEAR(pixel(10, 1)[2], 1.0f, 0.01f);
    EXPECT_NEAR(pixel(14, 12)[1], 1.0f, 0.01f);
}

}  // namespace
}  // namespace vantric::rendering::graphics::testing
