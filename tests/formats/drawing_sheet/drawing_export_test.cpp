/*
 * Runs the drawing export on requests built from dialog settings and checks the returned sizes,
 * the progress, the PNG and what is left on disk. The first test reads the image back through a
 * Python script and measures the scale bar in paper millimetres. The others cover the resolution
 * actually used, and a cancelled or refused write. Each test works in its own temporary folder
 * with its own cancel flag and progress.
 */
#include "formats/drawing_sheet/drawing_export.h"

#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/test_support.h"

namespace vantric::formats::drawing_sheet {
namespace {

namespace fs = std::filesystem;
namespace plot = model::plot;

// Layout, map scale and pixel buffer all derive from the same settings, so they agree with each
// other. The layout result is dereferenced directly, so the state must be one that yields a
// layout.
DrawingExportRequest request_of(const plot::DrawingDialogState& state, fs::path path) {
    DrawingExportRequest r;
    r.settings = plot::plot_settings_from_dialog(state, {{"Topography", {0.2f, 0.6f, 0.2f, 1}}, {"Pit design", {0.9f, 0.2f, 0.1f, 1}}});
    r.layout = *plot::compute_plot_sheet_layout(r.settings);
    r.map_view = {12000, 8000, r.layout.metres_per_pixel};
    // Four bytes a pixel, multiplied as size_t from the first factor on. The value 235 is far
    // above the mean of 128 below which pil_report counts a pixel as dark.
    r.map_pixels.assign(std::size_t(map_pixel_width(r.layout)) * map_pixel_height(r.layout) * 4, 235);
    r.output_path = std::move(path);
    return r;
}

// Reads the PNG back with Debian's PIL: its size, the pHYs chunk as stored, and the length in millimetres of
// paper (from the resolution the file records) of the dark run along one row between two columns.
std::string pil_report(const fs::path& png, int row, int from, int to) {
    // fmt fills the three {} pairs, so any other brace in the Python text would have to be
    // doubled. Each PNG chunk takes 12 bytes besides its data, hence the step of 12 + n. The
    // length runs from the first dark pixel to the last, light gaps included: 591 pixels at 11811
    // per metre give 50.04 mm.
    const std::string script = fmt::format(R"(
import struct, sys
from PIL import Image
data = open(sys.argv[1], 'rb').read()
at, phys = 8, None
while at < len(data):
    n, kind = struct.unpack('>I4s', data[at:at + 8])
    if kind == b'pHYs':
        phys = struct.unpack('>IIB', data[at + 8:at + 17])
    at += 12 + n
im = Image.open(sys.argv[1]).convert('RGB')
row, lo, hi = {}, {}, {}
dark = [x for x in range(lo, hi) if sum(im.getpixel((x, row))) < 3 * 128]
length_mm = (dark[-1] - dark[0] + 1) / phys[0] * 1000 if dark else 0
print(im.size[0], im.size[1], phys[0], phys[1], phys[2], '%.3f' % length_mm)
)", row, from, to);
    const auto out =
        testing::run_python_script(script, {.arguments = {png.string()}, .errors = testing::PythonErrors::Left});
    EXPECT_EQ(out.status, 0) << out.out;
    return out.out;
}

TEST(DrawingExport, A3At300DpiPrintsAtScale) {
    if (!testing::python_imports("PIL"))
        GTEST_SKIP() << "python3-pil is not installed for /usr/bin/python3";
    testing::TempDir dir;
    const plot::DrawingDialogState state;  // A3 landscape, 300 dpi, 1:1000
    DrawingExportRequest request = request_of(state, dir / "plan.png");
    // Copied now because the request is moved into the export below, and the measuring needs the
    // layout afterwards.
    const plot::SheetLayout layout = request.layout;
    JobProgress progress;
    const std::atomic<bool> cancel{false};
    const auto result = run_engineering_drawing_export(std::move(request), cancel, progress);
    ASSERT_TRUE(result) << result.error().chain();
    // 420 mm x 300 / 25.4 = 4960.6 and 297 mm x 300 / 25.4 = 3507.9, both rounded to the nearest
    // pixel.
    EXPECT_EQ(result->width_px, 4961u);
    EXPECT_EQ(result->height_px, 3508u);
    EXPECT_EQ(result->dpi, 300u);
    // The export leaves progress just under 90 percent, so a full million is not its sign of
    // completion.
    EXPECT_EQ(progress.fraction_millionths.load(), 899999u);
    fs::create_directories(testing::build_dir() / "artifacts");
    // The name is the same on every run, and copy_file reports an error for an existing target
    // unless told to overwrite.
    fs::copy_file(dir / "plan.png", testing::build_dir() / "artifacts" / "drawing_sheet_a3.png",
                  fs::copy_options::overwrite_existing);

    // The scale bar is 50 m at 1:1000: 50 mm on paper, measured along the middle of its bar.
    const double u = layout.pixels_per_mm;
    // The terms add up to 17 mm above the map's bottom edge. They have to match where the export
    // paints the bar, so a change of its placement must be repeated here.
    const double bar_top = layout.map_top + layout.map_height - 8 * u - 15.5 * u + 3 * u + 1.25 * 2.8 * u;
    const int row = static_cast<int>(bar_top + 1.25 * u);
    // The window starts 9.5 mm into the map and is 53 mm wide, 3 mm more than the bar. Anything
    // else dark on this row inside it would lengthen the result.
    const int from = static_cast<int>(layout.map_left + 8 * u + 1.5 * u);
    const int to = static_cast<int>(layout.map_left + 8 * u + 3 * u + 50 / layout.metres_per_pixel + 1.5 * u);
    const std::string report = pil_report(dir / "plan.png", row, from, to);
    unsigned w = 0, h = 0, ppm_x = 0, ppm_y = 0, unit = 9;
    double length_mm = 0;
    ASSERT_EQ(std::sscanf(report.c_str(), "%u %u %u %u %u %lf", &w, &h, &ppm_x, &ppm_y, &unit, &length_mm), 6) << report;
    EXPECT_EQ(w, 4961u);
    EXPECT_EQ(h, 3508u);
    EXPECT_EQ(ppm_x, 11811u);
    EXPECT_EQ(ppm_y, 11811u);
    EXPECT_EQ(unit, 1u);  // metres
    // One pixel at 300 dpi is about 0.085 mm, so the tolerance allows roughly one pixel of
    // rounding.
    EXPECT_NEAR(length_mm, 50.0, 0.1);
}

TEST(DrawingExport, TheResolutionRecordedIsTheOnePaintedAt) {
    testing::TempDir dir;
    plot::DrawingDialogState state;
    state.paper = plot::PaperSize::A0;
    state.dpi = 100;
    state.title_block = state.legend = false;
    struct Case {
        std::uint32_t asked, painted;
    } cases[] = {{100, 100}, {10, 50}};
    // A request for 10 dpi is painted at 50, and the width must follow the painted value: 1189 x
    // 50 / 25.4 gives 2341 pixels. Both cases write a0.png, so the second replaces the first.
    for (const auto& c : cases) {
        state.dpi = c.asked;
        JobProgress progress;
        const std::atomic<bool> cancel{false};
        const auto result = run_engineering_drawing_export(request_of(state, dir / "a0.png"), cancel, progress);
        ASSERT_TRUE(result) << result.error().chain();
        EXPECT_EQ(result->dpi, c.painted);
        EXPECT_EQ(result->width_px, static_cast<std::uint32_t>(std::round(1189 * c.painted / 25.4)));
    }
    EXPECT_EQ(pixels_per_metre(300), 11811u);
    // 256 / 0.0254 = 10078.7, which shows rounding to nearest rather than truncation.
    EXPECT_EQ(pixels_per_metre(256), 10079u);
    EXPECT_EQ(pixels_per_metre(72), 2835u);
}

TEST(DrawingExport, CancelAndWriteFailuresLeaveTheOldFile) {
    testing::TempDir dir;
    plot::DrawingDialogState state;
    state.paper = plot::PaperSize::A4;
    state.dpi = 60;
    const fs::path target = dir / "kept.png";
    testing::write_file(target, "old drawing");

    JobProgress progress;
    // Set before the run starts, so the export has to notice it without any help from another
    // thread.
    std::atomic<bool> cancel{true};
    auto cancelled = run_engineering_drawing_export(request_of(state, target), cancel, progress);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().message(), "Cancelled");
    EXPECT_EQ(testing::read_file(target), "old drawing");

    // A target whose folder cannot be written: the error names the path over the system's reason.
    const fs::path locked = dir / "locked";
    fs::create_directories(locked);
    ::chmod(locked.c_str(), 0500);
    // Left set, the flag would end the next run as cancelled before the unwritable folder
    // mattered.
    cancel = false;
    // Root is not held back by the folder's permission bits, so the refusal is expected only for
    // other users.
    const bool root = ::geteuid() == 0;
    // Write permission returns right after this call, ahead of the ASSERT below, which could
    // otherwise leave the test with the folder still locked.
    auto refused = run_engineering_drawing_export(request_of(state, locked / "plan.png"), cancel, progress);
    ::chmod(locked.c_str(), 0700);
    if (!root) {
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), fmt::format("Could not save {}", (locked / "plan.png").string()));
        // Leaving out the first letter matches the system's text with either capitalisation.
        EXPECT_NE(refused.error().chain().find("ermission denied"), std::string::npos) << refused.error().chain();
    }
    EXPECT_FALSE(fs::exists(locked / "plan.png") && root == false);
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace vantric::formats::drawing_sheet
