// Raster textures: the world-to-UV uniform and the plane corners for an origin, the pixel checks (a short
// buffer refused, a zero side taken as one, an oversized picture reduced to the texture limit), and whole
// frames in which a four-colour picture lies as a plane where its georeference puts it, is draped over a
// triangulation, and follows hiding, a reloaded picture and an edited georeference under the same id.
#include <cmath>

#include "frame_fixture.h"
#include "model/spatial/triangulation_index.h"
#include "rendering/graphics/raster_cache.h"
#include "rendering/graphics/scene_caches.h"

namespace vantric::rendering::graphics::testing {
namespace {

using model::raster::WorldToUv;

// u from 0 at x0 to 1 at x0 + size; v from 0 at the top (y0 + size) to 1 at the bottom.
WorldToUv square_map(double x0, double y0, double size) { return {1 / size, 0, -x0 / size, 0, -1 / size, (y0 + size) / size}; }

TEST(RasterMapTest, TheUniformAndPlaneFollowTheOriginAndASingularMapHasNoPlane) {
    const WorldToUv m{0.01, 0.002, 3, -0.001, -0.02, 7};
    const RasterMap at_zero = raster_map_for(m, 0, 0), moved = raster_map_for(m, 100, -50);
    EXPECT_NEAR(moved.uv_x[2] - at_zero.uv_x[2], 0.01 * 100 + 0.002 * -50, 1e-5);
    EXPECT_NEAR(moved.uv_y[2] - at_zero.uv_y[2], -0.001 * 100 + -0.02 * -50, 1e-5);
    const auto plane = raster_plane_vertices(m, 0, 0), shifted = raster_plane_vertices(m, 100, -50);
    ASSERT_TRUE(plane && shifted);
    for (int i = 0; i < 4; ++i) {
        // The corner maps back to its UV.
        const auto uv = m.apply((*plane)[i].position[0], (*plane)[i].position[1]);
        EXPECT_NEAR(uv[0], (*plane)[i].uv[0], 1e-4);
        EXPECT_NEAR(uv[1], (*plane)[i].uv[1], 1e-4);
        EXPECT_NEAR((*shifted)[i].position[0], (*plane)[i].position[0] - 100, 1e-3);
        EXPECT_NEAR((*shifted)[i].position[1], (*plane)[i].position[1] + 50, 1e-3);
    }
    EXPECT_FALSE(raster_plane_vertices(WorldToUv{}, 0, 0)) << "the fallback's zero map";
    EXPECT_FALSE(raster_plane_vertices({1, 2, 0, 2, 4, 0}, 0, 0));
    EXPECT_FALSE(raster_plane_vertices({NAN, 0, 0, 0, 1, 0}, 0, 0));
}

TEST(RasterPixelsTest, ShortBuffersAreRefusedZeroSidesBecomeOneAndOversizedPicturesAreReduced) {
    const std::vector<std::uint8_t> six(6 * 4, 9);
    EXPECT_FALSE(raster_texture_pixels(six, 3, 3, 8192)) << "9 pixels from a buffer of 6";
    auto one = raster_texture_pixels(six, 0, 0, 8192);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->width, 1u);
    EXPECT_EQ(one->height, 1u);
    EXPECT_EQ(one->pixels.size(), 4u);
    EXPECT_FALSE(raster_texture_pixels({}, 0, 0, 8192));

    // 8 × 4 pixels whose red byte is the column: at a limit of 4 it becomes 4 × 2 from every other column.
    std::vector<std::uint8_t> wide(8 * 4 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) wide[(y * 8 + x) * 4] = static_cast<std::uint8_t>(x), wide[(y * 8 + x) * 4 + 1] = y;
    auto reduced = raster_texture_pixels(wide, 8, 4, 4);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->width, 4u);
    EXPECT_EQ(reduced->height, 2u);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(reduced->pixels[x * 4], 2 * x + 1);
    EXPECT_EQ(reduced->pixels[4 * 4 + 1], 3);
}

class RasterFrameTest : public FrameFixture {
protected:
    void SetUp() override {
        start(64, 64);
        inputs.settings.show_xy_grid = false;
        inputs.settings.background = {0, 0, 0, 1};
        look_down_at(0.5, 0.5, 32.0);  // world x = px − 31, y = 32 − py
        raster.id = model::RasterTextureId{4};
        raster.name = "photo";
        set_picture({{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}});
        raster.world_to_uv = square_map(-20, -20, 40);
        list = {raster};
        inputs.rasters = list;
    }
    // A 4 × 4 picture of four 2 × 2 quadrants: top left, top right, bottom left, bottom right.
    void set_picture(const std::vector<std::array<std::uint8_t, 3>>& quadrants) {
        auto pixels = std::make_shared<std::vector<std::uint8_t>>(4 * 4 * 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const auto& c = quadrants[(y / 2) * 2 + x / 2];
                for (int k = 0; k < 3; ++k) (*pixels)[(y * 4 + x) * 4 + k] = c[k];
                (*pixels)[(y * 4 + x) * 4 + 3] = 255;
            }
        raster.preview = pixels;
        raster.image = pixels;
        raster.preview_size = raster.source_size = {4, 4};
    }
    void refresh() {
        list = {raster};
        inputs.rasters = list;
    }
    static int px(double x) { return static_cast<int>(x + 31); }
    static int py(double y) { return static_cast<int>(32 - y); }
    Rgba at_world(const std::vector<Rgba>& image, double x, double y) const { return at(image, px(x), py(y)); }
    const SceneCaches& caches() const { return scene_caches(std::as_const(*r)); }

    model::raster::LoadedRaster raster;
    std::vector<model::raster::LoadedRaster> list;
};

TEST_F(RasterFrameTest, ThePlaneShowsEachQuadrantWhereTheGeoreferencePutsItAndFollowsHidingAndReloading) {
    draw();
    auto image = surface();
    auto expect = [&](double x, double y, Rgba want) {
        const Rgba p = at_world(image, x, y);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], want[c], 0.02f) << x << ", " << y << " channel " << c;
    };
    expect(-10, 10, {1, 0, 0, 1});
    expect(10, 10, {0, 1, 0, 1});
    expect(-10, -10, {0, 0, 1, 1});
    expect(10, -10, {1, 1, 1, 1});
    expect(25, 0, {0, 0, 0, 1});  // outside the picture
    ASSERT_TRUE(caches().fallback_raster);
    EXPECT_EQ(caches().rasters.size(), 1u);

    // The same id with another picture and a moved georeference: uploaded again and drawn there.
    set_picture({{0, 255, 0}, {0, 255, 0}, {0, 255, 0}, {0, 255, 0}});
    raster.world_to_uv = square_map(0, 0, 20);
    refresh();
    draw();
    image = surface();
    expect(10, 10, {0, 1, 0, 1});
    expect(-10, 10, {0, 0, 0, 1});

    raster.visible = false;
    refresh();
    draw();
    image = surface();
    expect(10, 10, {0, 0, 0, 1});
    EXPECT_EQ(caches().rasters.size(), 1u) << "hidden rasters keep their textures";

    list.clear();
    inputs.rasters = list;
    draw();
    EXPECT_TRUE(caches().rasters.empty());
}

TEST_F(RasterFrameTest, ADrapedPictureColoursTheSurfaceAndIsNotDrawnAsAPlane) {
    model::triangulation::LoadedTriangulation t;
    t.id = model::TriangulationId{1};
    t.name = "ground";
    auto mesh = model::triangulation::build_triangulation_mesh({{-30, -30, 0}, {30, -30, 0}, {30, 30, 0}, {-30, 30, 0}},
                                                               {{0, 1, 2}, {0, 2, 3}});
    ASSERT_TRUE(mesh);
    t.mesh = std::make_shared<const model::triangulation::TriangulationMesh>(std::move(*mesh));
    t.color = {0.5f, 0.5f, 0.5f, 1.0f};
    t.raster_texture_id = raster.id;
    t.raster_opacity = 1.0f;
    std::vector<model::triangulation::LoadedTriangulation> surfaces{t};
    inputs.triangulations = surfaces;
    draw();
    auto image = surface();
    // Lit flat (normal up): the picture's colour times the shader's intensity for an upward normal.
    const Rgba red = at_world(image, -10, 10), green = at_world(image, 10, 10), grey = at_world(image, 25, 0);
    EXPECT_GT(red[0], 0.3f);
    EXPECT_LT(red[1], 0.02f);
    EXPECT_GT(green[1], 0.3f);
    EXPECT_LT(green[0], 0.02f);
    EXPECT_NEAR(grey[0], grey[2], 0.01f) << "outside the picture the surface keeps its own colour";
    EXPECT_GT(grey[0], 0.1f);

    // The picture hidden: the surface is undraped and grey everywhere.
    raster.visible = false;
    refresh();
    draw();
    image = surface();
    const Rgba plain = at_world(image, -10, 10);
    EXPECT_NEAR(plain[0], plain[1], 0.01f);
    EXPECT_NEAR(plain[0], grey[0], 0.02f);
}

TEST_F(RasterFrameTest, APictureShorterThanItsSizeIsReportedOnceAndNotRead) {
    raster.preview = std::make_shared<std::vector<std::uint8_t>>(12, 255);
    refresh();
    draw();
    draw();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Raster 'photo' is not shown"), std::string::npos) << errors[0];
    errors.clear();
    EXPECT_TRUE(caches().rasters.empty());
    for (const Rgba& p : surface()) EXPECT_LT(p[0] + p[1] + p[2], 0.01f);
}

}  // namespace
}  // namespace vantric::rendering::graphics::testing
