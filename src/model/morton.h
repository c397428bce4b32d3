// Morton (Z-order) codes: the bits of two or three axis keys interleaved, so that sorting by code keeps cells
// that are near one another near in the order (the face order of a surface, the point order of a cloud's
// chunks, the cells of the terrain quadtree).
#pragma once

#include <cstdint>

namespace vantric::model {

// The 32 bits of v at the even bit positions of a 64-bit value.
constexpr std::uint64_t spread_bits_2d(std::uint32_t v) {
    std::uint64_t x = v;
    x = (x | (x << 16)) & 0x0000'FFFF'0000'FFFFull;
    x = (x | (x << 8)) & 0x00FF'00FF'00FF'00FFull;
    x = (x | (x << 4)) & 0x0F0F'0F0F'0F0F'0F0Full;
    x = (x | (x << 2)) & 0x3333'3333'3333'3333ull;
    x = (x | (x << 1)) & 0x5555'5555'5555'5555ull;
    return x;
}

// The low 21 bits of v at every third bit position, from bit 0; higher bits are dropped.
constexpr std::uint64_t spread_bits_3d(std::uint64_t v) {
    v &= 0x1F'FFFF;
    v = (v | (v << 32)) & 0x1F'0000'0000'FFFFull;
    v = (v | (v << 16)) & 0x1F'0000'FF00'00FFull;
    v = (v | (v << 8)) & 0x100F'00F0'0F00'F00Full;
    v = (v | (v << 4)) & 0x10C3'0C30'C30C'30C3ull;
    v = (v | (v << 2)) & 0x1249'2492'4924'9249ull;
    return v;
}

// x's bits at the even positions, y's at the odd ones.
constexpr std::uint64_t morton_code_2d(std::uint32_t x, std::uint32_t y) {
    return spread_bits_2d(x) | (spread_bits_2d(y) << 1);
}

// The low 21 bits of each key, x's from bit 0, y's from bit 1, z's from bit 2, every third bit.
constexpr std::uint64_t morton_code_3d(std::uint64_t x, std::uint64_t y, std::uint64_t z) {
    return spread_bits_3d(x) | (spread_bits_3d(y) << 1) | (spread_bits_3d(z) << 2);
}

}  // namespace vantric::model
