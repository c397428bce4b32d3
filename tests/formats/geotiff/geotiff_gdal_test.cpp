// GeoTIFF reading compared with GDAL: fixtures of many layouts are written by GDAL, and the pictures,
// placement and projection we read must equal what GDAL reads from the same files.
#include <cmath>
#include <fstream>
#include <span>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "formats/geotiff/geotiff_reader.h"
#include "support/test_support.h"

namespace vantric::formats::geotiff {
namespace {

using testing::TempDir;

class GeotiffGdal : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!testing::have_program(testing::kDebianPython)) {
            skip_reason_ = "/usr/bin/python3 is not installed";
            return;
        }
        dir_ = new TempDir();
        auto script = testing::source_dir() / "tests/model/raster/make_geotiffs.py";
        auto run = testing::run_python_file(script, {.arguments = {dir_->path().string()}});
        if (run.status != 0) {
            skip_reason_ = "python3-gdal with numpy is not available for /usr/bin/python3: " + run.out;
            return;
        }
        manifest_ = nlohmann::json::parse(testing::read_file(dir_->path() / "manifest.json"));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!dir_ || !skip_reason_.empty()) GTEST_SKIP() << "skipping the GDAL comparison: " << skip_reason_;
    }

    static const nlohmann::json& entry(const std::string& name) {
        for (const auto& e : manifest_)
            if (e["name"] == name) return e;
        throw std::runtime_error("no fixture " + name);
    }
    static std::filesystem::path path(const std::string& file) { return dir_->path() / file; }

    static TempDir* dir_;
    static nlohmann::json manifest_;
    static std::string skip_reason_;
};
TempDir* GeotiffGdal::dir_ = nullptr;
nlohmann::json GeotiffGdal::manifest_;
std::string GeotiffGdal::skip_reason_;

TEST_F(GeotiffGdal, PicturesEqualWhatGdalDecodes) {
    for (const auto& e : manifest_) {
        const std::string name = e["name"];
        SCOPED_TRACE(name);
        auto image = run_raster_import(path(e["file"]), no_preview_limit);
        ASSERT_TRUE(image) << image.error().chain();
        EXPECT_EQ(image->source_size, (PixelSize{e["size"][0], e["size"][1]}));
        EXPECT_EQ(image->preview, image->image);
        EXPECT_EQ(image->driver_name, "GeoTIFF");
        EXPECT_EQ(image->name, name);
        std::string expected = testing::read_file(path(name + ".rgba"));
        ASSERT_EQ(image->image->size(), expected.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            differing += (*image->image)[i] != static_cast<std::uint8_t>(expected[i]);
        EXPECT_EQ(differing, 0u);

        // The placement: GDAL's pixel corners map to the corners of the unit square.
        const auto& gt = e["geotransform"];
        const double w = e["size"][0], h = e["size"][1];
        auto world = [&](double col, double row) {
            return std::array<double, 2>{gt[0].get<double>() + col * gt[1].get<double>() + row * gt[2].get<double>(),
                                         gt[3].get<double>() + col * gt[4].get<double>() + row * gt[5].get<double>()};
        };
        for (auto [col, row] : {std::pair{0.0, 0.0}, {w, h}, {w, 0.0}, {w / 4, h / 2}}) {
            auto p = world(col, row);
            auto uv = image->world_to_uv.apply(p[0], p[1]);
            EXPECT_NEAR(uv[0], col / w, 1e-9);
            EXPECT_NEAR(uv[1], row / h, 1e-9);
        }
        if (e["epsg"].is_null())
            EXPECT_EQ(image->projection, "");
        else
            EXPECT_EQ(image->projection, fmt::format("EPSG:{} ({})", e["epsg"].get<int>(), e["srs_name"].get<std::string>()));
    }
}

TEST_F(GeotiffGdal, PreviewComesFromTheOverviewThatReachesTheLimit) {
    const auto& e = entry("rgb_overviews");
    struct Case {
        std::uint32_t limit;
        PixelSize preview;
        const char* same_as;  // the overview read at scale 1, if any
    } cases[] = {
        {32, {32, 24}, "rgb_overviews.ovr0.rgba"},  // smallest overview whose larger side reaches 32
        {16, {16, 12}, "rgb_overviews.ovr1.rgba"},
        {20, {20, 15}, nullptr},                    // 32x24 overview read at scale 20/32
        {10, {10, 8}, nullptr},                     // 16x12 at 10/16: 7.5 rounds away from zero
        {64, {64, 48}, "rgb_overviews.rgba"},       // the larger side equals the limit: no reduction
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        auto image = run_raster_import(path(e["file"]), c.limit);
        ASSERT_TRUE(image) << image.error().chain();
        EXPECT_EQ(image->source_size, (PixelSize{64, 48}));
        EXPECT_EQ(image->image->size(), 64u * 48 * 4);
        EXPECT_EQ(image->preview_size, c.preview);
        ASSERT_EQ(image->preview->size(), std::size_t{c.preview.width} * c.preview.height * 4);
        if (c.same_as) {
            std::string expected = testing::read_file(path(c.same_as));
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image->preview->begin(),
                                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
        }
    }
}

// The import averages the preview of a file's first image from the picture it has just decoded; the reader
// alone averages it from the strips or tiles, one after another. Both are the same area average, pixel for
// pixel, for every layout GDAL writes.
TEST_F(GeotiffGdal, ThePreviewFromThePictureIsThePreviewFromTheChunks) {
    for (const auto& e : manifest_) {
        const std::string name = e["name"];
        const std::string bytes = testing::read_file(path(e["file"]));
        for (const std::uint32_t limit : {40u, 17u, 5u, 1u}) {
            SCOPED_TRACE(name + " at " + std::to_string(limit));
            auto imported = run_raster_import(path(e["file"]), limit);
            auto reduced = read_geotiff_raster(std::as_bytes(std::span(bytes.data(), bytes.size())), "x.tif", limit);
            ASSERT_TRUE(imported) << imported.error().chain();
            ASSERT_TRUE(reduced) << reduced.error().chain();
            EXPECT_EQ(imported->preview_size, reduced->preview_size);
            EXPECT_TRUE(*imported->preview == *reduced->preview);
        }
    }
}

// Strips are decoded on several threads at once; of two damaged ones the read reports the first in the
// file, as one strip after another would, however the threads meet them.
TEST(GeotiffAgainstGdal, OfTwoDamagedStripsTheFirstIsReported) {
    if (!testing::have_program(testing::kDebianPython)) GTEST_SKIP() << "/usr/bin/python3 is not installed";
    TempDir dir;
    const std::string script = R"(
import sys
import numpy as np
from osgeo import gdal
path = sys.argv[1]
ds = gdal.GetDriverByName("GTiff").Create(path, 64, 3000, 1, gdal.GDT_Byte, ["COMPRESS=DEFLATE", "BLOCKYSIZE=1"])
ds.SetGeoTransform([0, 1, 0, 0, 0, -1])
ds.GetRasterBand(1).WriteArray((np.arange(64 * 3000) % 251).reshape(3000, 64).astype(np.uint8))
ds = None
ds = gdal.Open(path)
offsets = [int(ds.GetRasterBand(1).GetMetadataItem("BLOCK_OFFSET_0_%d" % s, "TIFF")) for s in (1200, 1201)]
ds = None
with open(path, "r+b") as f:
    for offset in offsets:
        f.seek(offset)
        f.write(b"\xff" * 8)
)";
    auto run = testing::run_python_script(script, {.arguments = {(dir / "damaged.tif").string()}});
    if (run.status != 0) GTEST_SKIP() << "python3-gdal with numpy is not available: " << run.out;
    for (int round = 0; round < 5; ++round) {
        auto image = run_raster_import(dir / "damaged.tif", no_preview_limit);
        ASSERT_FALSE(image);
        EXPECT_NE(image.error().chain().find("scanline 1200"), std::string::npos) << image.error().chain();
    }
}

TEST_F(GeotiffGdal, RefusalsCarryTheirMessages) {
    auto plain = run_raster_import(path("no_georeferencing.tif"), no_preview_limit);
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().chain(), "Raster " + path("no_georeferencing.tif").string() +
                                         " has no usable geotransform: Missing ModelTransformation or "
                                         "PixelScale/Tiepoint GeoTIFF tags");
    auto palette = run_raster_import(path("palette.tif"), no_preview_limit);
    ASSERT_FALSE(palette);
    EXPECT_EQ(palette.error().chain(),
              "Raster " + path("palette.tif").string() + " has unsupported pixel format Palette(8)");
    // A tile GDAL left out of its sparse file: libtiff would hand over the file's header bytes for it.
    auto sparse = run_raster_import(path("sparse_tile.tif"), no_preview_limit);
    ASSERT_FALSE(sparse);
    EXPECT_EQ(sparse.error().chain(),
              "Failed to decode raster " + path("sparse_tile.tif").string() + ": chunk 6 has no data in the file");
    auto missing = run_raster_import(path("absent.tif"), no_preview_limit);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().chain(),
              "Failed to open raster " + path("absent.tif").string() + ": No such file or directory");
    auto directory = run_raster_import(dir_->path(), no_preview_limit);
    ASSERT_FALSE(directory);
    EXPECT_TRUE(directory.error().chain().starts_with("Failed to open raster")) << directory.error().chain();
}


// Files that gdal_translate writes with PixelIsPoint placement, signed 8- and 16-bit samples and WhiteIsZero
// grey: the placement equals the geotransform gdalinfo reports, and each pixel shows the grey that GDAL's
// reading of the samples gives (signed values offset by half their range, WhiteIsZero turned back).
TEST(GeotiffAgainstGdal, PixelIsPointSignedSamplesAndWhiteIsZero) {
    if (!testing::have_program(testing::kDebianPython) || !testing::have_program("/usr/bin/gdal_translate"))
        GTEST_SKIP() << "gdal-bin and python3-gdal are needed for the GDAL comparison";
    TempDir dir;
    auto script = testing::source_dir() / "tests/formats/geotiff/make_sample_kinds.py";
    auto run = testing::run_python_file(script, {.arguments = {dir.path().string()}});
    if (run.status != 0) GTEST_SKIP() << "python3-gdal with numpy is not available: " << run.out;
    const auto expected = nlohmann::json::parse(testing::read_file(dir / "expected.json"));
    ASSERT_EQ(expected.size(), 4u);
    for (const auto& [file, want] : expected.items()) {
        SCOPED_TRACE(file);
        auto image = run_raster_import(dir / file, no_preview_limit);
        ASSERT_TRUE(image) << image.error().chain();
        const double w = image->source_size.width, h = image->source_size.height;
        const auto& gt = want["geotransform"];
        for (auto [col, row] : {std::pair{0.0, 0.0}, {w, h}, {w, 0.0}, {0.5, 0.5}}) {
            const double x = gt[0].get<double>() + col * gt[1].get<double>() + row * gt[2].get<double>();
            const double y = gt[3].get<double>() + col * gt[4].get<double>() + row * gt[5].get<double>();
            auto uv = image->world_to_uv.apply(x, y);
            EXPECT_NEAR(uv[0], col / w, 1e-9) << col << " " << row;
            EXPECT_NEAR(uv[1], row / h, 1e-9) << col << " " << row;
        }
        if (want["grey"].is_null()) continue;
        const auto& grey = want["grey"];
        ASSERT_EQ(image->image->size(), grey.size() * 4);
        for (std::size_t i = 0; i < grey.size(); ++i) {
            const int g = grey[i].get<int>();
            EXPECT_EQ((*image->image)[i * 4], g) << "pixel " << i;
            EXPECT_EQ((*image->image)[i * 4 + 1], g) << "pixel " << i;
            EXPECT_EQ((*image->image)[i * 4 + 3], 255) << "pixel " << i;
        }
    }
}

}  // namespace
}  // namespace vantric::formats::geotiff
