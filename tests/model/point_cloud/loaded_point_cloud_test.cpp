/*
 * Builds point cloud content by hand, turns it into a cloud record and checks that the record
 * holds the very same buffers, along with the header, bounds and default style.
 */
#include "model/point_cloud/loaded_point_cloud.h"

#include <cmath>

#include <gtest/gtest.h>

namespace vantric::model::point_cloud {
namespace {

TEST(LoadedPointCloud, RecordSharesWhatWasReadAndTakesTheFileLoadStyle) {
    PointCloudContent content;
    content.points = std::make_shared<const std::vector<PointXyz>>(
        std::vector<PointXyz>{{0, 0, 0}, {1, 2, 3}, {std::nan(""), 0, 0}});
    content.colors = std::make_shared<const std::vector<uint32_t>>(1, 0xFF0000FFu);  // shorter than the points
    // Bounds come first because the chunks are built from them. The dereference needs at least one
    // finite point; the NaN point is skipped, which leaves a maximum of (1, 2, 3).
    content.bounds = *compute_point_cloud_bounds(*content.points);
    content.chunks = std::make_shared<const PointCloudChunks>(
        build_point_cloud_chunks(*content.points, std::span<const uint32_t>(*content.colors), content.bounds));
    // Raw addresses are taken before the move, which empties the content's shared pointers.
    // Comparing them later proves the arrays were handed over, not copied, which equal contents
    // would not show.
    const auto* points = content.points.get();
    const auto* chunks = content.chunks.get();
    const auto* colors = content.colors.get();

    const LoadedPointCloud cloud =
        make_loaded_point_cloud("Scan", build_dataset_header("scan.PCD", std::nullopt), std::move(content));
    EXPECT_EQ(cloud.id, PointCloudId{0});  // installation gives the id
    EXPECT_EQ(cloud.name, "Scan");
    EXPECT_EQ(cloud.header.source_filename, "scan.PCD");
    EXPECT_EQ(cloud.header.source_format, "pcd");
    EXPECT_TRUE(cloud.header.loaded && cloud.header.is_changed());
    EXPECT_EQ(cloud.points.get(), points);
    EXPECT_EQ(cloud.chunks.get(), chunks);
    EXPECT_EQ(cloud.colors.get(), colors);
    EXPECT_EQ(cloud.point_count(), 3u);  // the non-finite point counts
    EXPECT_EQ(cloud.bounds.max, (PointXyz{1, 2, 3}));
    EXPECT_EQ(cloud.color, (Rgba{0.85f, 0.87f, 0.90f, 1.0f}));
    EXPECT_EQ(cloud.point_size, 0.1f);
    EXPECT_TRUE(cloud.visible);
    // A default record has been given no points, and its count must still be zero.
    EXPECT_EQ(LoadedPointCloud{}.point_count(), 0u);
}

}  // namespace
}  // namespace vantric::model::point_cloud
