#include "formats/point_cloud/las_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include "common/byte_order.h"
#include "formats/point_cloud/laz_reader.h"

namespace vantric::formats::point_cloud {
namespace {

constexpr size_t kRecordGrain = 1 << 14;
// Points reserved up front per byte of compressed point data; real files hold far fewer.
constexpr uint64_t kReservedPointsPerCompressedByte = 64;

std::optional<uint16_t> color_offset_of(uint8_t format_id) {
    switch (format_id) {
        case 2: return 20;
        case 3:
        case 5: return 28;
        case 7:
        case 8:
        case 10: return 30;
        default: return std::nullopt;
    }
}

Result<LasPointLayout> read_header(std::span<const uint8_t> b, std::optional<PointCloudBounds>& header_bounds) {
    const platform::laz::LasHeader header = VANTRIC_TRY(platform::laz::read_las_header(b));
    LasPointLayout layout;
    layout.header = header;
    layout.point_data_offset = header.point_data_offset;
    layout.format_id = header.format_id();
    layout.compressed = header.compressed();
    layout.record_length = header.record_length;
    layout.point_count = header.point_count();
    layout.scale = header.scale;
    layout.offset = header.offset;
    const bool all_finite = std::all_of(header.max.begin(), header.max.end(), [](double v) { return std::isfinite(v); }) &&
                            std::all_of(header.min.begin(), header.min.end(), [](double v) { return std::isfinite(v); });
    if (all_finite && header.min[0] <= header.max[0] && header.min[1] <= header.max[1] && header.min[2] <= header.max[2])
        header_bounds = PointCloudBounds{{header.min[0], header.min[1], header.min[2]},
                                         {header.max[0], header.max[1], header.max[2]}};
    const auto color = color_offset_of(layout.format_id);
    if (color && layout.record_length >= *color + 6) layout.color_offset = color;
    return layout;
}

}  // namespace

void decode_las_records(std::span<const uint8_t> records, const LasPointLayout& layout, std::vector<PointXyz>& points,
                        std::vector<Rgb16>& colors) {
    const size_t count = records.size() / layout.record_length;
    const size_t first = points.size();
    points.resize(first + count);
    const bool with_color = layout.color_offset.has_value();
    const size_t first_color = colors.size();
    if (with_color) colors.resize(first_color + count);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, count, kRecordGrain), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t i = r.begin(); i != r.end(); ++i) {
            const uint8_t* record = records.data() + i * layout.record_length;
            const int32_t x = load_le<int32_t>(record), y = load_le<int32_t>(record + 4), z = load_le<int32_t>(record + 8);
            points[first + i] = {x * layout.scale[0] + layout.offset[0], y * layout.scale[1] + layout.offset[1],
                                 z * layout.scale[2] + layout.offset[2]};
            if (with_color) std::memcpy(colors[first_color + i].data(), record + *layout.color_offset, 6);
        }
    });
}

std::vector<uint32_t> pack_las_colors(std::span<const Rgb16> colors) {
    const bool sixteen_bit = tbb::parallel_reduce(
        tbb::blocked_range<size_t>(0, colors.size(), kRecordGrain), false,
        [&](const tbb::blocked_range<size_t>& r, bool found) {
            for (size_t i = r.begin(); i != r.end() && !found; ++i)
                found = colors[i][0] > 255 || colors[i][1] > 255 || colors[i][2] > 255;
            return found;
        },
        [](bool a, bool b) { return a || b; });
    const int shift = sixteen_bit ? 8 : 0;
    std::vector<uint32_t> packed(colors.size());
    tbb::parallel_for(tbb::blocked_range<size_t>(0, colors.size(), kRecordGrain), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t i = r.begin(); i != r.end(); ++i) {
            const uint32_t red = colors[i][0] >> shift, green = colors[i][1] >> shift, blue = colors[i][2] >> shift;
            packed[i] = red | (green << 8) | (blue << 16) | (255u << 24);
        }
    });
    return packed;
}

Result<PointCloudFileData> read_las_points(std::span<const uint8_t> bytes, const ProgressSpan& progress) {
    PointCloudFileData data;
    const LasPointLayout layout = VANTRIC_TRY(read_header(bytes, data.header_bounds));
    std::vector<Rgb16> colors;
    if (layout.compressed) {
        // The decompressor is set up (and its chunk table read) before anything is reserved for the points,
        // so that a point count the compressed data cannot hold is refused without allocating for it.
        LazPointSource source = VANTRIC_TRY(open_laz_point_source(bytes, layout));
        // Compressed data gives no firm bound on how many points its bytes hold, so the declared count is
        // reserved only up to a generous multiple of the bytes present; a file that really holds more (points
        // that barely change compress to almost nothing) grows the lists as its points are decoded.
        const uint64_t compressed = bytes.size() - layout.point_data_offset;
        const uint64_t room = compressed > UINT64_MAX / kReservedPointsPerCompressedByte
                                  ? UINT64_MAX
                                  : compressed * kReservedPointsPerCompressedByte;
        const uint64_t reserved = std::min(layout.point_count, room);
        VANTRIC_TRY(reserve_for(data.points, reserved, "LAS points"));
        if (layout.color_offset) VANTRIC_TRY(reserve_for(colors, reserved, "LAS colours"));
        try {
            VANTRIC_TRY(decompress_laz_source(source, layout, data.points, colors, progress));
        } catch (const std::bad_alloc&) {
            return fail(allocation_failure(layout.point_count * sizeof(PointXyz), "LAS points"));
        }
    } else {
        const uint64_t length = layout.point_count * layout.record_length;
        if (layout.point_data_offset > UINT64_MAX - length)
            return fail("LAS point-data range overflows addressable memory");
        if (layout.point_data_offset + length > bytes.size()) return fail("LAS point data is truncated");
        VANTRIC_TRY(reserve_for(data.points, layout.point_count, "LAS points"));
        if (layout.color_offset) VANTRIC_TRY(reserve_for(colors, layout.point_count, "LAS colours"));
        decode_las_records(bytes.subspan(layout.point_data_offset, length), layout, data.points, colors);
        report_read_progress(progress, layout.point_count, layout.point_count);
    }
    if (layout.color_offset) {
        try {
            data.colors = pack_las_colors(colors);
        } catch (const std::bad_alloc&) {
            return fail(allocation_failure(colors.size() * sizeof(uint32_t), "LAS packed colours"));
        }
    }
    return data;
}

}  // namespace vantric::formats::point_cloud
