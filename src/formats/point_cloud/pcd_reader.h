// PCD reading: the text header, and x, y, z with an optional packed colour from ascii or binary data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "formats/point_cloud/point_cloud_file.h"

namespace vantric::formats::point_cloud {

struct PcdField {
    std::string name;
    uint64_t size = 4;
    uint64_t count = 1;
    char type = 'F';
};

Result<PointCloudFileData> read_pcd_points(std::span<const uint8_t> bytes, const ProgressSpan& progress);

// Index of the first field named exactly `name`.
Result<size_t> find_pcd_field(const std::vector<PcdField>& fields, std::string_view name);
std::optional<size_t> find_pcd_rgb_field(const std::vector<PcdField>& fields);

struct PcdColumns {
    size_t x, y, z;
    std::optional<size_t> rgb;
};

Result<PointCloudFileData> parse_pcd_ascii_rows(std::span<const uint8_t> data, const std::vector<PcdField>& fields,
                                                uint64_t points, const PcdColumns& columns,
                                                const ProgressSpan& progress);
Result<PointCloudFileData> parse_pcd_binary_rows(std::span<const uint8_t> data, const std::vector<PcdField>& fields,
                                                 uint64_t points, const PcdColumns& columns,
                                                 const ProgressSpan& progress);

}  // namespace vantric::formats::point_cloud
