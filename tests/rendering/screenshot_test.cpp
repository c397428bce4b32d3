// Viewport images: the row padding, the readback's conversion and crop, and whole frames whose requested
// image is read back with Python's PIL at the 3-D view's size, opaque, with the scene's colours and none of
// the interface.
#include <fstream>

#include "frame_fixture.h"
#include "rendering/graphics/scene_caches.h"
#include "rendering/graphics/screenshot.h"
#include "support/test_support.h"

namespace vantric::rendering::graphics::testing {
namespace {

TEST(ScreenshotConversionTest, RowsArePaddedTo256BytesAndNamesWithoutExtensionGetPng) {
    const std::pair<std::uint32_t, std::uint32_t> rows[] = {{1000, 4096}, {1024, 4096}, {1, 256}, {64, 256}, {65, 512}};
    for (auto [width, padded] : rows) EXPECT_EQ(padded_row_bytes(width), padded) << width;
    EXPECT_EQ(viewport_image_path("/x/view"), "/x/view.png");
    EXPECT_EQ(viewport_image_path("/x/view.jpg"), "/x/view.jpg");
    EXPECT_EQ(viewport_image_path("/x/view.png"), "/x/view.png");
}

TEST(ScreenshotConversionTest, BgraIsSwappedAlphaMadeOpaqueAndTheViewportCropClampedIntoTheImage) {
    // 3 × 2 pixels of BGRA with 16 bytes a row (12 used); pixel (x, y) holds B = x, G = y, R = 10 + x, A = 7.
    const std::uint32_t padded = 16;
    std::vector<std::byte> rows(padded * 2);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 3; ++x) {
            auto* p = rows.data() + y * padded + x * 4;
            p[0] = std::byte(x), p[1] = std::byte(y), p[2] = std::byte(10 + x), p[3] = std::byte(7);
        }
    auto whole = readback_image(rows, padded, 3, 2, gpu::TextureFormat::Bgra8UnormSrgb, {0, 0, 3, 2});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->width, 3u);
    EXPECT_EQ(whole->pixels[4 * 4 + 0], 11);  // (1, 1): R
    EXPECT_EQ(whole->pixels[4 * 4 + 1], 1);
    EXPECT_EQ(whole->pixels[4 * 4 + 2], 1);
    EXPECT_EQ(whole->pixels[4 * 4 + 3], 255);

    const struct {
        ViewportRect rect;
        std::uint32_t width, height, first_red;
    } crops[] = {
        {{1, 0, 2, 2}, 2, 2, 11},
        {{2, 1, 50, 50}, 1, 1, 12},    // past the far edges: clamped
        {{9, 9, 4, 4}, 1, 1, 12},      // outside a window that became smaller: the last pixel
        {{0, 1, 3, 1}, 3, 1, 10},
    };
    for (const auto& c : crops) {
        auto image = readback_image(rows, padded, 3, 2, gpu::TextureFormat::Bgra8Unorm, c.rect);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_EQ(image->pixels[0], c.first_red);
    }
    EXPECT_FALSE(readback_image(rows, padded, 3, 2, gpu::TextureFormat::Rgba16Float, {0, 0, 3, 2}));
    EXPECT_FALSE(readback_image(std::span(rows).first(20), padded, 3, 2, gpu::TextureFormat::Rgba8Unorm, {0, 0, 3, 2}))
        << "a short readback is refused, never read past";
}

class ScreenshotFrameTest : public FrameFixture {
protected:
    void SetUp() override {
        start(80, 60);
        inputs.settings.show_xy_grid = false;
        inputs.settings.background = {0.0f, 0.2f, 1.0f, 1.0f};
        r->log.user_message = [this](std::uint8_t level, std::string_view, std::string_view text) {
            if (level >= kLevelError) errors.emplace_back(text);
            lines.emplace_back(text);
        };
    }
    std::vector<std::string> lines;
    vantric::testing::TempDir dir;
};

TEST_F(ScreenshotFrameTest, TheNextFrameWritesAnOpaquePngOfTheViewThatPilReadsBack) {
    if (!vantric::testing::have_program(vantric::testing::kDebianPython)) GTEST_SKIP() << "no python3";
    // Two requests before the frame: the second wins.
    request_viewport_image(*r, dir / "first");
    request_viewport_image(*r, dir / "view");
    // The 3-D view is the right part of the window, as with a side panel open.
    r->viewport_rect = {20, 10, 60, 50};
    draw();
    EXPECT_FALSE(std::filesystem::exists(dir / "first.png"));
    ASSERT_TRUE(std::filesystem::exists(dir / "view.png"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Saved viewport image: " + (dir / "view.png").string());
    const auto out = vantric::testing::run_python_script(
        "import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
        "print(im.format, im.mode, im.size[0], im.size[1], *im.getpixel((30, 25)), "
        "min(a for *_, a in im.getdata()))\n",
        {.arguments = {(dir / "view.png").string()}, .errors = vantric::testing::PythonErrors::Left});
    ASSERT_EQ(out.status, 0) << out.out;
    // The clear colour (0, 0.2, 1) as sRGB bytes: 0, 124, 255; alpha 255 everywhere.
    EXPECT_EQ(out.out, "PNG RGBA 60 50 0 124 255 255 255\n");
    EXPECT_FALSE(scene_caches(std::as_const(*r)).pending_screenshot);
}

TEST_F(ScreenshotFrameTest, AnUnwritablePathIsReportedAsAWarningAndLeavesNothing) {
    // A folder in the path is a file.
    vantric::testing::write_file(dir / "plain", "x");
    request_viewport_image(*r, dir / "plain" / "view.png");
    draw();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("Could not save viewport image " + (dir / "plain" / "view.png").string()))
        << lines.back();
    EXPECT_EQ(vantric::testing::read_file(dir / "plain"), "x");
}

}  // namespace
}  // namespace vantric::rendering::graphics::testing
