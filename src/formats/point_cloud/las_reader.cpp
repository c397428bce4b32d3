#include "formats/point_cloud/las_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include "formats/point_cloud/laz_reader.h"

namespace vantric::formats::point_cloud {
namespace {

constexpr uint16_t kMinHeaderSize = 227;
constexpr size_t kRecordGrain = 1 << 14;
// Points reserved up front per byte of compressed point data; real files hold far fewer.
constexpr uint64_t kReservedPointsPerCompressedByte = 64;

template <typename T>
T load(std::span<const uint8_t> b, size_t at) {
    T v;
    std::memcpy(&v, b.data() + at, sizeof(T));
    return v;
}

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
    const uint64_t size = b.size();
    if (size < 4 || std::memcmp(b.data(), "LASF", 4) != 0) return fail("Not a LAS/LAZ file (missing LASF signature)");
    if (size < 96) return fail("LAS header is truncated");
    LasPointLayout layout;
    layout.header_size = load<uint16_t>(b, 94);
    if (layout.header_size < kMinHeaderSize)
        return fail("LAS header size {} is smaller than {}", layout.header_size, kMinHeaderSize);
    if (size < 107 || size < 111) return fail("LAS header is truncated");
    layout.point_data_offset = load<uint32_t>(b, 96);
    layout.vlr_count = load<uint32_t>(b, 100);
    const uint8_t format_byte = b[104];
    layout.format_id = format_byte & 0x3F;
    layout.compressed = (format_byte & 0x80) != 0;
    layout.record_length = load<uint16_t>(b, 105);
    const uint32_t legacy_count = load<uint32_t>(b, 107);
    const uint8_t major = b[24], minor = b[25];
    if (legacy_count == 0 && (major > 1 || (major == 1 && minor >= 4))) {
        if (layout.header_size < 255) return fail("LAS 1.4 header is too small for the extended point count");
        if (size < 255) return fail("LAS header is truncated");
        layout.point_count = load<uint64_t>(b, 247);
    } else {
        if (size < kMinHeaderSize) return fail("LAS header is truncated");
        layout.point_count = legacy_count;
    }
    for (int axis = 0; axis < 3; ++axis) {
        layout.scale[axis] = load<double>(b, 131 + 8 * axis);
        layout.offset[axis] = load<double>(b, 155 + 8 * axis);
    }
    const double max_x = load<double>(b, 179), min_x = load<double>(b, 187);
    const double max_y = load<double>(b, 195), min_y = load<double>(b, 203);
    const double max_z = load<double>(b, 211), min_z = load<double>(b, 219);
    const bool all_finite = std::isfinite(max_x) && std::isfinite(min_x) && std::isfinite(max_y) &&
                            std::isfinite(min_y) && std::isfinite(max_z) && std::isfinite(min_z);
    if (all_finite && min_x <= max_x && min_y <= max_y && min_z <= max_z)
        header_bounds = PointCloudBounds{{min_x, min_y, min_z}, {max_x, max_y, max_z}};
    if (layout.record_length < 12) return fail("LAS point record length {} is too small", layout.record_length);
    if (layout.point_data_offset < layout.header_size) return fail("LAS point-data offset precedes the header");
    if (layout.point_data_offset > size) return fail("LAS point-data offset is past the end of the file");
    if (layout.point_count != 0 && layout.record_length > UINT64_MAX / layout.point_count)
        return fail("LAS expanded point-data size overflows addressable memory");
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
            int32_t xyz[3];
            std::memcpy(xyz, record, sizeof xyz);
            points[first + i] = {xyz[0] * layout.scale[0] + layout.offset[0], xyz[1] * layout.scale[1] + layout.offset[1],
                                 xyz[2] * layout.scale[2] + layout.offset[2]};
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
