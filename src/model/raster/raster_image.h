// A decoded raster picture with its placement in world XY: the full-resolution RGBA8 image, a preview that
// fits the GPU's texture limit, and the affine map from world X and Y to texture coordinates.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantric::model::raster {

// RGBA8 pixels, rows from top to bottom, 4 bytes per pixel (R, G, B, A); shared read-only once made.
using RgbaBuffer = std::shared_ptr<const std::vector<std::uint8_t>>;

// u = ux·x + uy·y + ut and v = vx·x + vy·y + vt; u runs from 0 at the left edge of the picture to 1 at the
// right edge, v from 0 at the top edge to 1 at the bottom edge.
struct WorldToUv {
    double ux = 0.0, uy = 0.0, ut = 0.0, vx = 0.0, vy = 0.0, vt = 0.0;

    std::array<double, 2> apply(double x, double y) const { return {ux * x + uy * y + ut, vx * x + vy * y + vt}; }
    std::array<double, 6> as_array() const { return {ux, uy, ut, vx, vy, vt}; }
    friend bool operator==(const WorldToUv&, const WorldToUv&) = default;
};

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct RasterImage {
    std::string name;
    std::filesystem::path source_path;
    std::string projection;   // empty when the file names none
    std::string driver_name;  // "GeoTIFF"
    RgbaBuffer image;         // source size
    RgbaBuffer preview;       // preview size; may be the same buffer as `image`
    PixelSize source_size;
    PixelSize preview_size;
    WorldToUv world_to_uv;
};

// The display name of a raster read from `path`: its stem (the file name up to its last dot; a name whose
// only dot is its first character is its own stem), or "Raster" when that is empty or white space.
std::string raster_display_name(const std::filesystem::path& path);

}  // namespace vantric::model::raster
