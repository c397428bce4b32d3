/*
 * Compares the 2D and 3D Morton codes with hand-worked values and, over a thousand random key
 * sets, with a slow bit-by-bit reference.
 */
#include "model/morton.h"

#include <gtest/gtest.h>

#include <random>

namespace vantric::model {
namespace {

// Bit by bit, as the interleaving is defined.
std::uint64_t interleaved(std::initializer_list<std::uint64_t> keys, int bits) {
    std::uint64_t code = 0;
    int axis = 0;
    const int axes = static_cast<int>(keys.size());
    for (std::uint64_t key : keys) {
        // Bit b of a key lands at b * axes + axis: with two keys, x = 3 fills bits 0 and 2 and
        // gives 5. The product bits * axes must not exceed 64, or the shift would be undefined;
        // the calls below use 64 and 63.
        for (int b = 0; b < bits; ++b)
            if ((key >> b) & 1u) code |= std::uint64_t{1} << (b * axes + axis);
        ++axis;
    }
    return code;
}

TEST(Morton, CodesInterleaveTheKeysBits) {
    const struct {
        std::uint32_t x, y;
        std::uint64_t code;
    } plane[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 2}, {3, 0, 5}, {0xFFFFFFFFu, 0, 0x5555555555555555ull},
                 {0, 0xFFFFFFFFu, 0xAAAAAAAAAAAAAAAAull}};
    for (const auto& c : plane) EXPECT_EQ(morton_code_2d(c.x, c.y), c.code) << c.x << " " << c.y;
    const struct {
        std::uint64_t x, y, z;
        std::uint64_t code;
    } space[] = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 4}, {0x1FFFFF, 0, 0, 0x1249249249249249ull},
                 {0x1FFFFF, 0x1FFFFF, 0x1FFFFF, 0x7FFFFFFFFFFFFFFFull},
                 {std::uint64_t{1} << 21, 5, 0, 0x82}};  // bits above the 21st are dropped
    for (const auto& c : space) EXPECT_EQ(morton_code_3d(c.x, c.y, c.z), c.code) << c.x << " " << c.y << " " << c.z;

    std::mt19937_64 random(3);
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t a = random(), b = random(), c = random();
        EXPECT_EQ(morton_code_2d(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)),
                  interleaved({a & 0xFFFFFFFFu, b & 0xFFFFFFFFu}, 32));
        // The tested function gets full 64-bit values while the reference gets them masked to 21
        // bits, so this also checks that higher bits are dropped.
        EXPECT_EQ(morton_code_3d(a, b, c), interleaved({a & 0x1FFFFF, b & 0x1FFFFF, c & 0x1FFFFF}, 21));
    }
}

}  // namespace
}  // namespace vantric::model
