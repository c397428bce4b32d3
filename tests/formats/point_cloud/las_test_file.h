// A writer of small uncompressed LAS files for the reader tests, with every header field at hand to damage.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include "common/byte_order.h"
#include "platform/laz/las_header.h"

namespace vantric::testing::las {

struct LasPoint {
    int32_t x = 0, y = 0, z = 0;
    std::array<uint16_t, 3> rgb{};
};

struct LasRecipe {
    uint8_t minor = 2;
    uint8_t major = 1;
    uint16_t header_size = 227;
    uint8_t format_byte = 2;
    uint16_t record_length = 26;
    std::array<double, 3> scale{0.01, 0.01, 0.01};
    std::array<double, 3> offset{1000, 2000, 0};
    std::array<double, 6> box{0, 0, 0, 0, 0, 0};  // max x, min x, max y, min y, max z, min z
    std::vector<LasPoint> points;
    bool legacy_count = true;  // else legacy 0 and the 64-bit count (needs a 375-byte header)
};

inline std::vector<uint8_t> make_las(const LasRecipe& recipe) {
    platform::laz::LasHeader header;
    header.version_major = recipe.major;
    header.version_minor = recipe.minor;
    header.header_size = recipe.header_size;
    header.point_data_offset = recipe.header_size;
    header.point_format = recipe.format_byte;
    header.record_length = recipe.record_length;
    header.legacy_point_count = recipe.legacy_count ? static_cast<uint32_t>(recipe.points.size()) : 0;
    header.extended_point_count = recipe.header_size >= 255 ? recipe.points.size() : 0;
    header.scale = recipe.scale;
    header.offset = recipe.offset;
    for (size_t axis = 0; axis < 3; ++axis) {
        header.max[axis] = recipe.box[2 * axis];
        header.min[axis] = recipe.box[2 * axis + 1];
    }
    std::vector<uint8_t> b = platform::laz::write_las_header(header);
    const int format = recipe.format_byte & 0x3F;
    const size_t color_at = format == 2 ? 20 : (format == 3 || format == 5) ? 28 : 30;
    for (const LasPoint& p : recipe.points) {
        std::vector<uint8_t> record(std::max<size_t>(recipe.record_length, 12), 0);
        store_le<int32_t>(record, 0, p.x);
        store_le<int32_t>(record, 4, p.y);
        store_le<int32_t>(record, 8, p.z);
        if (record.size() >= color_at + 6) std::memcpy(record.data() + color_at, p.rgb.data(), 6);
        record.resize(recipe.record_length);
        b.insert(b.end(), record.begin(), record.end());
    }
    return b;
}

// Rewrites the header of a file as `change` says, to damage one field of an otherwise good file.
inline void change_header(std::vector<uint8_t>& file, const std::function<void(platform::laz::LasHeader&)>& change) {
    auto header = platform::laz::read_las_header(file);
    if (!header) throw std::runtime_error(header.error().chain());
    change(*header);
    const std::vector<uint8_t> bytes = platform::laz::write_las_header(*header);
    std::copy(bytes.begin(), bytes.end(), file.begin());
}

}  // namespace vantric::testing::las
