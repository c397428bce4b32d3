// The GeoTIFF reader: tags, georeferencing and the picture decoded to a preview of at most 512 pixels a side.
#include "formats/geotiff/geotiff_reader.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)vantric::formats::geotiff::read_geotiff_raster(
        std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size), "fuzz.tif", 512);
    return 0;
}
