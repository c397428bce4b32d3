// The plan map of an engineering drawing through the real renderer under the validation layer, and the sheet
// composed from it: a known design at 1:1000 on A3 at 300 dpi, whose map is wider than one tile, measured on
// the written PNG with Debian's PIL.
#include "rendering/graphics/plot_map.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "formats/drawing_sheet/drawing_export.h"
#include "frame_fixture.h"
#include "model/design_database.h"
#include "support/test_support.h"

namespace vantric::rendering::graphics::testing {
namespace {

namespace fs = std::filesystem;
namespace plot = model::plot;
namespace sheet = formats::drawing_sheet;

TEST(PlotTiles, TheTileFollowsTheTextureLimitAndMemory) {
    struct Case {
        std::uint32_t limit;
        std::uint64_t memory;
        std::uint32_t samples;
        std::optional<std::uint32_t> side;
    } cases[] = {{16384, 8ull << 30, 4, 2048},  // 512 MiB of 40-byte pixels
                 {16384, 8ull << 30, 1, 4096},
                 {2048, 8ull << 30, 1, 2048},
                 {16384, 256ull << 20, 4, 1024},
                 {16384, 16ull << 20, 4, 256},
                 {16384, 8ull << 20, 4, std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(plot_tile_side(c.limit, c.memory, c.samples), c.side) << c.limit << " " << c.memory << " " << c.samples;
}

model::DesignPolyline white_line(std::uint64_t id, double x0, double x1, double y) {
    model::DesignPolyline p;
    p.id = model::ObjectId{id};
    p.layer = model::LayerId{1};
    p.verts = {{{x0, y, 0}}, {{x1, y, 0}}};
    p.color = model::ObjectColor::fixed(1, 1, 1, 1);
    return p;
}

// A3 at 300 dpi: 25.4 / 300 m a pixel at 1:1000 and a map 3224 pixels high. The line runs along the centre of
// map row 1494, off the coordinate grid's lines.
constexpr double kMetresPerPixel = 25.4 / 300;
constexpr int kLineRow = 1494;
constexpr double kLineY = 2000 + (1612 - kLineRow - 0.5) * kMetresPerPixel;

class PlotMapTest : public FrameFixture {
protected:
    void SetUp() override {
        start(64, 48);
        model::Layer layer;
        layer.id = model::LayerId{1};
        layer.name = "Design";
        design.layers.push_back(layer);
        // 100 m east–west through the map's centre row, across the seam of its first two tiles.
        model::upsert_design_object(design, white_line(1, 1090, 1190, kLineY));
        model::DesignText text;
        text.id = model::ObjectId{2};
        text.layer = model::LayerId{1};
        text.pos = {900, 2050, 0};
        text.content = "HH";
        text.height = 20;
        text.color = model::ObjectColor::fixed(1, 1, 0, 1);
        model::upsert_design_object(design, std::move(text));
        model::DesignPoint point;
        point.id = model::ObjectId{3};
        point.layer = model::LayerId{1};
        point.pos = {950, 1950, 0};
        point.color = model::ObjectColor::fixed(0, 1, 1, 1);
        model::upsert_design_object(design, std::move(point));
        inputs.design = &design;
        inputs.design_revision = 1;
        inputs.settings.background = {0, 0, 0, 1};
        // Vertex markers would lengthen the measured line by their radius; a test below draws them.
        inputs.settings.show_points = false;
        // The line is selected and hovered in the view; the drawing shows neither.
        selected.insert(model::item_key(model::ObjectId{1}));
        inputs.items.selected = &selected;
        inputs.hovered_object = model::ObjectId{1};
        look_down_at(1000, 2000, 100);
        draw();
    }

    model::DesignDatabase design;
    ItemKeySet selected;
};

TEST_F(PlotMapTest, AnA3SheetAt1To1000PrintsTheLineAtItsLength) {
    const plot::PlotSettings settings = plot::plot_settings_from_dialog(plot::DrawingDialogState{}, {{"Design", {1, 1, 1, 1}}});
    const plot::SheetLayout layout = *plot::compute_plot_sheet_layout(settings);
    const std::uint32_t width = sheet::map_pixel_width(layout), height = sheet::map_pixel_height(layout);
    ASSERT_GT(width, 4096u);  // two tiles across on any device
    PlotMapRequest request;
    request.centre = {1000, 2000, 0};
    request.half_height = height * layout.metres_per_pixel / 2;
    const auto camera_before = r->camera_uniform;
    auto map = render_plot_map(*r, width, height, request, inputs);
    ASSERT_TRUE(map) << map.error().chain();
    ASSERT_EQ(map->size(), std::size_t(width) * height * 4);
    // The main view's camera is back in its buffer and its record.
    EXPECT_EQ(std::memcmp(&camera_before.view_proj, &r->camera_uniform.view_proj, sizeof camera_before.view_proj), 0);

    auto pixel = [&](double x, double y) {
        const auto px = static_cast<std::size_t>(width / 2.0 + (x - 1000) / layout.metres_per_pixel);
        const auto py = static_cast<std::size_t>(height / 2.0 - (y - 2000) / layout.metres_per_pixel);
        const std::uint8_t* p = map->data() + (py * width + px) * 4;
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    // The selected line in its own white on both sides of the seam, not in the selection's colour.
    for (const double x : {1105.0, 1185.0}) {
        const auto line = pixel(x, kLineY);
        EXPECT_GT(line[0], 200) << x;
        EXPECT_NEAR(line[0], line[2], 8) << x;
        EXPECT_EQ(line[3], 255);
    }
    EXPECT_LT(pixel(1140, kLineY + 3)[0], 30);  // background beside it
    // The text is drawn.
    bool yellow = false;
    for (double x = 895; x < 930 && !yellow; x += 0.5)
        for (double y = 2020; y < 2080 && !yellow; y += 0.5) {
            const auto p = pixel(x, y);
            yellow = p[0] > 150 && p[1] > 150 && p[2] < 80;
        }
    EXPECT_TRUE(yellow);

    // The sheet composed from it and written as a PNG, read back with PIL.
    if (!vantric::testing::python_imports("PIL"))
        GTEST_SKIP() << "python3-pil is not installed for /usr/bin/python3";
    vantric::testing::TempDir dir;
    sheet::DrawingExportRequest job;
    job.settings = settings;
    job.map_pixels = std::move(*map);
    job.output_path = dir / "plan.png";
    job.layout = layout;
    job.map_view = {1000, 2000, layout.metres_per_pixel};
    JobProgress progress;
    const std::atomic<bool> cancel{false};
    const auto written = sheet::run_engineering_drawing_export(std::move(job), cancel, progress);
    ASSERT_TRUE(written) << written.error().chain();
    fs::create_directories(vantric::testing::build_dir() / "artifacts");
    fs::copy_file(dir / "plan.png", vantric::testing::build_dir() / "artifacts" / "drawing_a3_1000.png",
                  fs::copy_options::overwrite_existing);

    ASSERT_EQ(height, 3224u);
    const int row = static_cast<int>(std::lround(layout.map_top)) + kLineRow;
    const int left = static_cast<int>(std::lround(layout.map_left));
    const std::string script = fmt::format(R"(
import struct, sys
from PIL import Image
data = open(sys.argv[1], 'rb').read()
at = 8
while at < len(data):
    n, kind = struct.unpack('>I4s', data[at:at + 8])
    if kind == b'pHYs':
        ppm = struct.unpack('>IIB', data[at + 8:at + 17])
    at += 12 + n
im = Image.open(sys.argv[1]).convert('RGB')
row, left, right = {}, {}, {}
bright = [x for x in range(left, right) if min(im.getpixel((x, row))) > 150]
print(im.size[0], im.size[1], ppm[0], ppm[1], ppm[2], '%.3f' % ((bright[-1] - bright[0] + 1) / ppm[0] * 1000))
)", row, left, left + static_cast<int>(width));
    const auto out = vantric::testing::run_python_script(
        script, {.arguments = {(dir / "plan.png").string()}, .errors = vantric::testing::PythonErrors::Left});
    ASSERT_EQ(out.status, 0) << out.out;
    unsigned w = 0, h = 0, ppm_x = 0, ppm_y = 0, unit = 0;
    double length_mm = 0;
    ASSERT_EQ(std::sscanf(out.out.c_str(), "%u %u %u %u %u %lf", &w, &h, &ppm_x, &ppm_y, &unit, &length_mm), 6) << out.out;
    EXPECT_EQ(w, 4961u);
    EXPECT_EQ(h, 3508u);
    EXPECT_EQ(ppm_x, 11811u);
    EXPECT_EQ(ppm_y, 11811u);
    EXPECT_EQ(unit, 1u);
    // 100 m at 1:1000 is 100 mm of paper; the line's round caps may add half its width at each end.
    EXPECT_NEAR(length_mm, 100.0, 0.3);
}

TEST_F(PlotMapTest, DesignPointsAreMarkedAsInThePlanView) {
    inputs.settings.show_points = true;
    PlotMapRequest request;
    request.centre = {950, 1950, 0};
    request.half_height = 10;  // 400 × 300 pixels of 1/15 m
    const auto map = render_plot_map(*r, 400, 300, request, inputs);
    ASSERT_TRUE(map) << map.error().chain();
    const std::uint8_t* centre = map->data() + (150 * 400 + 200) * 4;
    EXPECT_GT(std::min({centre[0], centre[1], centre[2]}), 200);  // white inside its black ring
    const std::uint8_t* beside = map->data() + (150 * 400 + 260) * 4;
    EXPECT_LT(beside[0], 30);
}

TEST_F(PlotMapTest, AMapBeyondTheDrawingLimitIsRefused) {
    PlotMapRequest request;
    request.centre = {1000, 2000, 0};
    const auto refused = render_plot_map(*r, 13000, 100, request, inputs);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "A 13000×100 px map exceeds the 12000 px limit of a drawing; lower the plot resolution");
}

}  // namespace
}  // namespace vantric::rendering::graphics::testing
