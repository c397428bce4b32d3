// GeoTIFF rasters into RGBA pictures: georeferencing from ModelTransformation or ModelPixelScale with
// ModelTiepoint, projection text from the GeoKeys, a preview read from the file's own reduced-resolution
// images where they suit, and the pixels area-averaged into the preview in one pass over the strips or
// tiles. Integer grey, grey-alpha, RGB, RGBA and YCbCr images (8 or 16 bits) and multiband 32-bit float
// images (three bands chosen from the GDAL band descriptions, no-data left out, a linear stretch).
//
// Runs on a job worker on data it owns, and decodes the strips or tiles on the data-parallel pool (oneTBB),
// with the same pictures as one strip after another gives; no cancellation point (the import always runs
// to its end).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "model/raster/raster_image.h"

namespace vantric::formats::geotiff {

using model::raster::PixelSize;
using model::raster::RasterImage;
using model::raster::RgbaBuffer;
using model::raster::WorldToUv;

inline constexpr std::uint32_t no_preview_limit = 0xFFFF'FFFFu;

// Reads the whole file, decodes it at full resolution, and makes the preview when its longer side exceeds
// max(limit, 1): the area average of that picture, or of a reduced-resolution image of the file that suits
// the limit better, decoded for it (float images decode again, as their stretch needs the samples).
// "Failed to open raster {}" with the I/O error when the file cannot be read.
Result<RasterImage> run_raster_import(const std::filesystem::path& path, std::uint32_t preview_limit);

// Decodes one TIFF held in memory; `display_name` is the path the messages show. The result's image and
// preview are the same buffer, scaled so that its longer side fits max(limit, 1).
Result<RasterImage> read_geotiff_raster(std::span<const std::byte> bytes, std::string_view display_name,
                                        std::uint32_t limit);

// --- Pieces of the reader, exposed for their own tests ---

// x = x0 + a·col + b·row, y = y0 + d·col + e·row, from the outer corner of the top-left pixel.
struct Geotransform {
    double x0 = 0.0, y0 = 0.0, a = 0.0, b = 0.0, d = 0.0, e = 0.0;
};

// ModelTransformation (at least 8 values) first, else ModelPixelScale (2) with ModelTiepoint (6).
std::optional<Geotransform> geotransform_from_tags(const std::optional<std::vector<double>>& transformation,
                                                   const std::optional<std::vector<double>>& pixel_scale,
                                                   const std::optional<std::vector<double>>& tiepoint);

// The inverse of the geotransform divided by the size of the first image.
WorldToUv world_to_uv_from_geotransform(const Geotransform& g, std::uint32_t width, std::uint32_t height);

// "EPSG:{} ({})", "EPSG:{}", the citation alone, or empty.
std::string projection_text_from_geokeys(const std::optional<std::vector<std::uint16_t>>& directory,
                                         std::string_view ascii_params);

// Whether the GeoKeys mark the raster as PixelIsPoint (GTRasterTypeGeoKey 1025 = 2): its tie point and
// transformation then refer to pixel centres, and the placement moves by half a pixel.
bool raster_is_pixel_is_point(const std::optional<std::vector<std::uint16_t>>& directory);

struct OverviewCandidate {
    std::size_t image = 0;        // position in the chain
    std::uint32_t larger_side = 0;
};
// The image to read for a preview whose longer side fits `limit` (0, the first image, without overviews).
std::size_t choose_overview(const std::vector<OverviewCandidate>& overviews, std::uint32_t limit);

// Colour averaged with alpha as the weight, alpha averaged over every pixel that fell in.
std::array<std::uint8_t, 4> average_rgba_accumulator(std::uint64_t sum_r, std::uint64_t sum_g, std::uint64_t sum_b,
                                                     std::uint64_t sum_a, std::uint64_t count);

// Full-range YCbCr to 8-bit RGB.
std::array<std::uint8_t, 3> ycbcr_to_rgb(std::uint8_t y, std::uint8_t cb, std::uint8_t cr);

// Red, green and blue band indices from GDAL's band descriptions (0, 1, 2 unless all three are found).
std::array<std::size_t, 3> gdal_rgb_band_indices(const std::optional<std::string>& gdal_metadata, std::size_t bands);

// The GDAL no-data text as a 32-bit float; nothing when it does not parse.
std::optional<float> parse_gdal_nodata(std::string_view text);

// Means of each preview pixel stretched linearly per band over the range the means cover; pixels without a
// mean are transparent black.
std::vector<std::uint8_t> stretch_float_accumulators(std::span<const double> sums, std::span<const std::uint64_t> counts,
                                                     std::size_t pixel_count);

}  // namespace vantric::formats::geotiff
