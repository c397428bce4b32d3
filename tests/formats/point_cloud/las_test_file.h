// A writer of small uncompressed LAS files for the reader tests, with every header field at hand to damage.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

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

template <typename T>
void put(std::vector<uint8_t>& b, size_t at, T v) {
    std::memcpy(b.data() + at, &v, sizeof v);
}

inline std::vector<uint8_t> make_las(const LasRecipe& recipe) {
    // Room for every field even when the header claims to be shorter; cut to the claimed size below.
    std::vector<uint8_t> b(std::max<size_t>(recipe.header_size, 227), 0);
    std::memcpy(b.data(), "LASF", 4);
    b[24] = recipe.major;
    b[25] = recipe.minor;
    put<uint16_t>(b, 94, recipe.header_size);
    put<uint32_t>(b, 96, recipe.header_size);
    put<uint32_t>(b, 100, 0);
    b[104] = recipe.format_byte;
    put<uint16_t>(b, 105, recipe.record_length);
    put<uint32_t>(b, 107, recipe.legacy_count ? static_cast<uint32_t>(recipe.points.size()) : 0);
    for (int a = 0; a < 3; ++a) {
        put<double>(b, 131 + 8 * a, recipe.scale[a]);
        put<double>(b, 155 + 8 * a, recipe.offset[a]);
    }
    for (int i = 0; i < 6; ++i) put<double>(b, 179 + 8 * i, recipe.box[i]);
    if (recipe.header_size >= 255) put<uint64_t>(b, 247, recipe.points.size());
    b.resize(recipe.header_size);
    const int format = recipe.format_byte & 0x3F;
    const size_t color_at = format == 2 ? 20 : (format == 3 || format == 5) ? 28 : 30;
    for (const LasPoint& p : recipe.points) {
        std::vector<uint8_t> record(std::max<size_t>(recipe.record_length, 12), 0);
        put<int32_t>(record, 0, p.x);
        put<int32_t>(record, 4, p.y);
        put<int32_t>(record, 8, p.z);
        if (record.size() >= color_at + 6) std::memcpy(record.data() + color_at, p.rgb.data(), 6);
        record.resize(recipe.record_length);
        b.insert(b.end(), record.begin(), record.end());
    }
    return b;
}

}  // namespace vantric::testing::las
