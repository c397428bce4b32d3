// The GeoTIFF reader over one file held in memory. A raster that reads is then saved in a project and opened
// again: a file the program reports as written has to open, with the same pixels and placement.
#include <algorithm>
#include <cmath>
#include <string>

#include "formats/geotiff/geotiff_reader.h"
#include "fuzz_input.h"
#include "model/raster/loaded_raster.h"
#include "project_round_trip.h"

namespace {

// The placement is written as the image's corners in the world and fitted again on reading.
bool near(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)}); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace raster = vantric::model::raster;
    auto read = vantric::formats::geotiff::read_geotiff_raster(
        std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size), "fuzz.tif", 512);
    if (!read) return 0;
    const raster::LoadedRaster picture = raster::make_loaded_raster(std::move(*read), vantric::model::RasterTextureId{1}, "raster");
    auto snapshot = vantric::fuzz::fuzz_snapshot();
    snapshot.rasters.push_back(picture);
    if (auto project = vantric::fuzz::write_and_reopen(snapshot)) {
        if (project->rasters.size() != 1) {
            std::string warnings;
            for (const std::string& w : project->warnings) warnings += w + "; ";
            vantric::fuzz::project_round_trip_fault("the saved raster did not come back:", warnings);
        }
        const raster::LoadedRaster& back = project->rasters.front().record;
        if (!(back.source_size == picture.source_size)) vantric::fuzz::project_round_trip_fault("the saved raster's size changed");
        if (!back.image || !picture.image || *back.image != *picture.image)
            vantric::fuzz::project_round_trip_fault("the saved pixels changed");
        const auto a = picture.world_to_uv.as_array(), b = back.world_to_uv.as_array();
        for (int i = 0; i < 6; ++i)
            if (!near(a[i], b[i])) vantric::fuzz::project_round_trip_fault("the saved placement changed");
    }
    return 0;
}
