/*
 * Builds a cloud's record by moving shared pointers, so the points, chunks and colours are not
 * copied.
 */
#include "model/point_cloud/loaded_point_cloud.h"

#include <utility>

namespace vantric::model::point_cloud {

LoadedPointCloud make_loaded_point_cloud(std::string name, DatasetHeader header, PointCloudContent content) {
    LoadedPointCloud cloud;
    cloud.name = std::move(name);
    cloud.header = std::move(header);
    cloud.points = std::move(content.points);
    cloud.chunks = std::move(content.chunks);
    cloud.colors = std::move(content.colors);
    cloud.bounds = content.bounds;
    // `content.warnings` ends with this call, so a caller that moves its content in must read them
    // first.
    return cloud;
}

}  // namespace vantric::model::point_cloud
