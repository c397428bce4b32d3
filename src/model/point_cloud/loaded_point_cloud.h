// The dataset record of one point cloud of the open project: the points as read, their chunks, and the
// style the cloud is drawn with.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/dataset_header.h"
#include "model/ids.h"
#include "model/point_cloud/point_cloud_model.h"

namespace vantric::model::point_cloud {

struct LoadedPointCloud {
    PointCloudId id;
    std::string name;
    model::DatasetHeader header;  // built by build_dataset_header when the cloud is installed
    // All points as read, non-finite ones included: the count shown to the user and what terrain building reads.
    std::shared_ptr<const std::vector<PointXyz>> points;
    std::shared_ptr<const PointCloudChunks> chunks;
    std::shared_ptr<const std::vector<uint32_t>> colors;  // one per point in file order; may be shorter or null
    PointCloudBounds bounds;
    std::array<float, 4> color{0.85f, 0.87f, 0.90f, 1.0f};  // linear RGBA style colour
    float point_size = 0.1f;
    bool visible = true;
};

}  // namespace vantric::model::point_cloud
