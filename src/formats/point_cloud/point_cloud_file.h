// Point-cloud files: the reader chosen by extension, the common result of the readers, and the one entry
// point that turns a path into the content of a point-cloud record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/job_progress.h"
#include "model/point_cloud/loaded_point_cloud.h"
#include "model/point_cloud/point_cloud_model.h"

namespace vantric::formats::point_cloud {

using model::point_cloud::PointCloudBounds;
using model::point_cloud::PointCloudChunks;
using model::point_cloud::PointXyz;
// The progress record of the pending item and its per-stage view are the ones every background job shares.
using vantric::JobProgress;
using vantric::ProgressSpan;
using vantric::report_read_progress;

enum class PointCloudFormat : uint8_t { Las = 0, Laz = 1, Ascii = 2, Pcd = 3 };

// What one reader makes of one file.
struct PointCloudFileData {
    // Only LAS headers give bounds, and only when all six values are finite and ordered.
    std::optional<PointCloudBounds> header_bounds;
    std::vector<PointXyz> points;  // file order, file units
    // One packed RGBA per point (red in the low byte, alpha 255); absent when the file has no colour.
    std::optional<std::vector<uint32_t>> colors;
    // What the reader read differently from what the file declares, for the user, in the order found.
    std::vector<std::string> warnings;
};

// What an import delivers is what a `LoadedPointCloud` is made of; `make_loaded_point_cloud` makes the record.
using model::point_cloud::PointCloudContent;

std::optional<PointCloudFormat> point_cloud_format_from_extension(const std::filesystem::path& path);

// Reads, parses and chunks one file; the whole import of one point cloud, run on a worker thread.
Result<PointCloudContent> read_point_cloud_file(const std::filesystem::path& path,
                                                std::shared_ptr<JobProgress> progress);

// The dispatch to the reader of a format; LAS and LAZ share one reader, which looks at the header alone to
// tell compressed data.
Result<PointCloudFileData> parse_point_cloud_bytes(PointCloudFormat format, std::span<const uint8_t> bytes,
                                                   const ProgressSpan& progress);

// Removes the points whose position is not finite, with their colours, keeping the others in order; returns
// how many went. A project stores only finite positions, so an import keeps no others.
uint64_t drop_non_finite_points(PointCloudFileData& data);

// Room for `count` items of `item_size` bytes, with the messages every reader gives when a count from a file
// asks for more than can be had.
template <typename T>
Status reserve_for(std::vector<T>& list, uint64_t count, const char* label);

// Allocation failures, shared by the readers.
Error allocation_overflow(const char* label);
Error allocation_failure(uint64_t bytes, const char* label);

template <typename T>
Status reserve_for(std::vector<T>& list, uint64_t count, const char* label) {
    if (count > UINT64_MAX / sizeof(T)) return fail(allocation_overflow(label));
    try {
        list.reserve(count);
    } catch (const std::exception&) {
        return fail(allocation_failure(count * sizeof(T), label));
    }
    return {};
}

}  // namespace vantric::formats::point_cloud
