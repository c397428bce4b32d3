/*
 * Checks that a raster record keeps the image's pixel buffers and fills its header from the source
 * path, and that the box overlap test counts contact with the picture's border.
 */
#include "model/raster/loaded_raster.h"

#include <gtest/gtest.h>

namespace vantric::model::raster {
namespace {

TEST(LoadedRaster, RecordSharesThePicturesAndNamesItsSource) {
    RasterImage image;
    image.name = "Ortho";
    image.source_path = "/survey/Ortho.TIF";
    image.driver_name = "GeoTIFF";
    image.image = std::make_shared<const std::vector<std::uint8_t>>(16, 7);
    image.preview = image.image;
    image.source_size = {2, 2};
    image.preview_size = {2, 2};
    // Taken before the move, since `image` hands its pointers over to the record.
    const auto* pixels = image.image.get();
    LoadedRaster raster = make_loaded_raster(std::move(image), RasterTextureId{4}, "Ortho (2)");
    EXPECT_EQ(raster.id, RasterTextureId{4});
    EXPECT_EQ(raster.name, "Ortho (2)");
    EXPECT_EQ(raster.header.source_filename, "Ortho.TIF");
    // The format is the path's extension in lower case, not the driver name.
    EXPECT_EQ(raster.header.source_format, "tif");
    EXPECT_EQ(raster.header.revision, 1u);
    EXPECT_EQ(raster.header.saved_revision, 0u);
    EXPECT_TRUE(raster.header.loaded);
    EXPECT_TRUE(raster.visible);
    EXPECT_EQ(raster.image.get(), pixels);  // shared, not copied
    EXPECT_EQ(raster.preview.get(), pixels);
}

TEST(LoadedRaster, OverlapCountsTouchingTheUnitSquare) {
    // A picture of world x 0..100 and y 0..50, north up.
    WorldToUv m{0.01, 0.0, 0.0, 0.0, -0.02, 1.0};
    // The matrix gives u = 0.01x and v = 1 - 0.02y, so y = 50 lies at v = 0 on the top edge and y
    // = 80 at v = -0.6.
    struct Case {
        double min_x, min_y, max_x, max_y;
        bool overlaps;
    } cases[] = {
        {10, 10, 20, 20, true},
        {100, 10, 150, 20, true},    // u from 1.0 to 1.5 touches
        {101, 10, 150, 20, false},   // u from 1.01
        {-50, -10, -1, 60, false},
        {-50, -10, 500, 600, true},  // the box holds the whole picture
        {10, 50, 20, 80, true},      // touches the top edge
    };
    for (const Case& c : cases)
        EXPECT_EQ(raster_overlaps_plan_box(m, c.min_x, c.min_y, c.max_x, c.max_y), c.overlaps) << c.min_x << " " << c.min_y;
}

}  // namespace
}  // namespace vantric::model::raster
