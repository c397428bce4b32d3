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

namespace {

// A component above 255 keeps its high byte and sets its flag (bit 24 + i), as only a 16-bit reading can
// want it; one of at most 255 keeps itself, which is its 8-bit reading, and its 16-bit reading is 0.
uint32_t provisional_color(const uint8_t* rgb) {
    uint32_t packed = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t v = load_le16(rgb + 2 * i);
        packed |= v > 255 ? ((v >> 8) << (8 * i)) | (1u << (24 + i)) : v << (8 * i);
    }
    return packed;
}

}  // namespace

void decode_las_records(std::span<const uint8_t> records, const LasPointLayout& layout, PointXyz* points,
                        uint32_t* colors) {
    const size_t count = records.size() / layout.record_length;
    const bool with_color = layout.color_offset.has_value() && colors != nullptr;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* record = records.data() + i * layout.record_length;
        const int32_t x = load_le<int32_t>(record), y = load_le<int32_t>(record + 4), z = load_le<int32_t>(record + 8);
        points[i] = {x * layout.scale[0] + layout.offset[0], y * layout.scale[1] + layout.offset[1],
                     z * layout.scale[2] + layout.offset[2]};
        if (with_color) colors[i] = provisional_color(record + *layout.color_offset);
    }
}

void finish_las_colors(std::span<uint32_t> colors) {
    constexpr uint32_t kFlags = 7u << 24;
    const bool sixteen_bit = tbb::parallel_reduce(
        tbb::blocked_range<size_t>(0, colors.size(), kRecordGrain), false,
        [&](const tbb::blocked_range<size_t>& r, bool found) {
            for (size_t i = r.begin(); i != r.end() && !found; ++i) found = (colors[i] & kFlags) != 0;
            return found;
        },
        [](bool a, bool b) { return a || b; });
    tbb::parallel_for(tbb::blocked_range<size_t>(0, colors.size(), kRecordGrain), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t i = r.begin(); i != r.end(); ++i) {
            uint32_t c = colors[i];
            if (sixteen_bit) {
                // Components without their flag were at most 255: their high byte is 0.
                for (uint32_t k = 0; k < 3; ++k)
                    if (!(c & (1u << (24 + k)))) c &= ~(0xFFu << (8 * k));
            }
            colors[i] = (c & 0xFFFFFFu) | (255u << 24);
        }
    });
}

Result<PointCloudFileData> read_las_points(std::span<const uint8_t> bytes, const ProgressSpan& progress) {
    PointCloudFileData data;
    const LasPointLayout layout = VANTRIC_TRY(read_header(bytes, data.header_bounds));
    std::vector<uint32_t> colors;
    if (layout.compressed) {
        // The decompressor is set up (and its chunk table read) before anything is reserved for the points,
        // so that a point count the compressed data cannot hold is refused without allocating for it.
        LazPointSource source = VANTRIC_TRY(open_laz_point_source(bytes, layout));
        if (source.warning) data.warnings.push_back(std::move(*source.warning));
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
        data.points.resize(layout.point_count);
        if (layout.color_offset) colors.resize(layout.point_count);
        const std::span<const uint8_t> records = bytes.subspan(layout.point_data_offset, length);
        tbb::parallel_for(tbb::blocked_range<size_t>(0, layout.point_count, kRecordGrain),
                          [&](const tbb::blocked_range<size_t>& r) {
                              decode_las_records(records.subspan(r.begin() * layout.record_length,
                                                                 r.size() * layout.record_length),
                                                 layout, data.points.data() + r.begin(),
                                                 layout.color_offset ? colors.data() + r.begin() : nullptr);
                          });
        report_read_progress(progress, layout.point_count, layout.point_count);
    }
    if (layout.color_offset) {
        // The colours are completed where they lie and moved into the result: one list, never copied.
        finish_las_colors(colors);
        data.colors = std::move(colors);
    }
    return data;
}

}  // namespace vantric::formats::point_cloud
