/*
 * Turns a path into the content of a point cloud: the extension picks the reader, the file is
 * mapped and parsed, points without a finite position are dropped, and bounds and chunks are built
 * from what remains. The order matters, because the bounds and chunks must see the filtered
 * points, and the lists are moved into the result only after the chunks have been built from them.
 * Anything read differently from what the file holds travels along as warnings.
 */
#include "formats/point_cloud/point_cloud_file.h"

#include <cmath>

#include <fmt/format.h>

#include "common/mapped_file.h"
#include "common/text.h"
#include "formats/point_cloud/ascii_reader.h"
#include "formats/point_cloud/las_reader.h"
#include "formats/point_cloud/pcd_reader.h"

namespace vantric::formats::point_cloud {
namespace {

// The file's bytes, mapped for the reading; failures name the file and the step that failed.
Result<MappedFile> map_point_cloud_file(const std::filesystem::path& path) {
    auto mapped = MappedFile::open(path);
    if (!mapped) {
        const char* step = mapped.error().step == MapStep::open ? "open" : "map";
        return fail(std::move(mapped.error().error).context("Failed to {} point cloud file {}", step, path.string()));
    }
    return std::move(*mapped);
}

}  // namespace

Error allocation_overflow(const char* label) {
    return Error::format("{} allocation size overflows addressable memory", label);
}

Error allocation_failure(uint64_t bytes, const char* label) {
    return Error::format("Could not allocate {} bytes for {}", bytes, label);
}

// Compacts both lists in place in one pass, moving each kept entry down to the next free slot. For
// finite, NaN, finite, the third point moves to index 1, both lists shrink to 2 and the result is
// 1.
uint64_t drop_non_finite_points(PointCloudFileData& data) {
    std::vector<PointXyz>& points = data.points;
    // Colours are filtered along only when there is one per point; a list of another length is
    // left as it is, since its entries cannot be matched to points.
    std::vector<uint32_t>* colors = data.colors && data.colors->size() == points.size() ? &*data.colors : nullptr;
    size_t kept = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const PointXyz& p = points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        if (kept != i) {
            points[kept] = p;
            if (colors) (*colors)[kept] = (*colors)[i];
        }
        ++kept;
    }
    const uint64_t dropped = points.size() - kept;
    points.resize(kept);
    if (colors) colors->resize(kept);
    return dropped;
}

std::optional<PointCloudFormat> point_cloud_format_from_extension(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    const std::string text = name.string();
    if (text.empty() || text == "." || text == "..") return std::nullopt;
    const size_t dot = text.rfind('.');
    // A leading dot marks a hidden file, not an extension, so `.las` has no format. The last dot
    // counts: `scan.v2.LAZ` is read as `laz`.
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    const std::string extension = ascii_lower(std::string_view(text).substr(dot + 1));
    // Non-ASCII bytes never match, so invalid UTF-8 needs no check of its own.
    if (extension == "las") return PointCloudFormat::Las;
    if (extension == "laz") return PointCloudFormat::Laz;
    if (extension == "xyz" || extension == "pts") return PointCloudFormat::Ascii;
    if (extension == "pcd") return PointCloudFormat::Pcd;
    return std::nullopt;
}

Result<PointCloudFileData> parse_point_cloud_bytes(PointCloudFormat format, std::span<const uint8_t> bytes,
                                                   const ProgressSpan& progress) {
    switch (format) {
        case PointCloudFormat::Las:
        case PointCloudFormat::Laz: return read_las_points(bytes, progress);
        case PointCloudFormat::Ascii: return read_ascii_points(bytes, progress);
        case PointCloudFormat::Pcd: return read_pcd_points(bytes, progress);
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return fail("unknown point cloud format");
}

Result<PointCloudContent> read_point_cloud_file(const std::filesystem::path& path,
                                                std::shared_ptr<JobProgress> progress) {
    const std::string shown = path.string();
    const auto format = point_cloud_format_from_extension(path);
    if (!format) return fail("Unsupported point cloud extension: {}", shown);
    PointCloudFileData data;
    {
        // The mapping lasts until the end of this block. `data` is declared outside it because the
        // points and colours live on in their own lists, while the file is released before the
        // chunks are built.
        const MappedFile mapped = VANTRIC_TRY(map_point_cloud_file(path));
        // Parsing fills the first 0.8 of the progress; the rest is left for the bounds and chunks.
        data = VANTRIC_TRY_CONTEXT(parse_point_cloud_bytes(*format, mapped.bytes(), ProgressSpan{progress, 0.0f, 0.8f}),
                                   "Failed to read point cloud {}", shown);
    }
    // Tested before the filtering, so that a file without points and a file of only non-finite
    // points get different messages.
    if (data.points.empty()) return fail("Point cloud {} contains no points", shown);
    // Taken before points are dropped, because the warning quotes the number read.
    const uint64_t read = data.points.size();
    if (const uint64_t dropped = drop_non_finite_points(data); dropped > 0) {
        if (data.points.empty()) return fail("Point cloud {} contains no finite points", shown);
        data.warnings.push_back(fmt::format("Dropped {} of the {} points of point cloud {} whose coordinates are not finite",
                                            dropped, read, shown));
    }
    // A header's bounds are taken only when they hold every decoded point: writers leave stale or rounded
    // boxes behind, and a box that misses points would cut them out of the chunks and the view.
    const auto computed = model::point_cloud::compute_point_cloud_bounds(data.points);
    if (!computed) return fail("Point cloud {} contains no finite points", shown);
    // Touching faces count as held, so a header box equal to the computed one is accepted.
    const auto holds = [](const PointCloudBounds& outer, const PointCloudBounds& inner) {
        return outer.min.x <= inner.min.x && outer.min.y <= inner.min.y && outer.min.z <= inner.min.z &&
               outer.max.x >= inner.max.x && outer.max.y >= inner.max.y && outer.max.z >= inner.max.z;
    };
    // One box is taken whole; the two are not merged. If the lowest x is 10.004 and the header
    // says 10.01, the computed box replaces all six header values.
    const PointCloudBounds bounds =
        data.header_bounds && holds(*data.header_bounds, *computed) ? *data.header_bounds : *computed;
    std::optional<std::span<const uint32_t>> colors;
    if (data.colors) colors = std::span<const uint32_t>(*data.colors);
    // Built while `data` still owns the lists, since `colors` is a view into them; moving them
    // into the result first would leave nothing to chunk.
    auto chunks = std::make_shared<const PointCloudChunks>(
        model::point_cloud::build_point_cloud_chunks(data.points, colors, bounds));
    // `progress` may be null. The fraction counts in millionths, so 1000000 is the whole, and it
    // is stored only after chunking succeeded.
    if (progress) {
        progress->items_total.store(0);
        progress->fraction_millionths.store(1000000);
    }
    PointCloudContent result;
    result.points = std::make_shared<const std::vector<PointXyz>>(std::move(data.points));
    result.chunks = std::move(chunks);
    if (data.colors) result.colors = std::make_shared<const std::vector<uint32_t>>(std::move(*data.colors));
    result.bounds = bounds;
    result.warnings = std::move(data.warnings);
    return result;
}

}  // namespace vantric::formats::point_cloud
