// The dataset record of one point cloud of the open project: the points as read, their chunks, and the
// style the cloud is drawn with; what a reader delivers for it, and the one step that makes the record.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/dataset_header.h"
#include "model/ids.h"
#include "model/point_cloud/point_cloud_model.h"

namespace vantric::model::point_cloud {

using Rgba = std::array<float, 4>;

// The style of a cloud loaded from a file (linear RGBA), and the point size.
inline constexpr Rgba default_point_cloud_color{0.85f, 0.87f, 0.90f, 1.0f};
inline constexpr float default_point_size = 0.1f;

// What a point-cloud reader delivers: the points as read and their display-ready chunks, shared read-only.
struct PointCloudContent {
    // The points read, in file order, each with a finite position (a project could not store the others): the
    // count shown to the user and what terrain building reads.
    std::shared_ptr<const std::vector<PointXyz>> points;
    std::shared_ptr<const PointCloudChunks> chunks;
    // One packed RGBA colour per point in file order (red in the lowest byte); may be shorter, or null.
    std::shared_ptr<const std::vector<uint32_t>> colors;
    PointCloudBounds bounds;
    // What the reading has to tell the user (points it left out, counts that disagree), for the caller to log;
    // the record does not keep them.
    std::vector<std::string> warnings;
};

struct LoadedPointCloud {
    PointCloudId id;
    std::string name;
    DatasetHeader header;
    std::shared_ptr<const std::vector<PointXyz>> points;
    std::shared_ptr<const PointCloudChunks> chunks;
    std::shared_ptr<const std::vector<uint32_t>> colors;
    PointCloudBounds bounds;
    Rgba color = default_point_cloud_color;
    float point_size = default_point_size;
    bool visible = true;

    std::uint64_t point_count() const { return points ? points->size() : 0; }
};

// The record a read cloud becomes: the given name (trimmed and made unique when it is installed) and
// header, the content's shared parts, the file-load style (visible), id 0 until installation gives one.
LoadedPointCloud make_loaded_point_cloud(std::string name, DatasetHeader header, PointCloudContent content);

}  // namespace vantric::model::point_cloud
