// Little-endian loads and stores on unaligned bytes (LAS and LAZ are little-endian throughout).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace vantric::platform::laz {

// The helpers below copy bytes in host order without swapping them.
static_assert(std::endian::native == std::endian::little, "LAZ decoding assumes a little-endian host");

// Copying avoids misaligned and aliasing access. The caller guarantees sizeof(T) readable bytes;
// 01 02 loads as 0x0201.
template <typename T>
inline T load_le(const uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}
// The argument's type sets the width: a plain `1` writes four bytes.
template <typename T>
inline void store_le(uint8_t* p, T value) {
    std::memcpy(p, &value, sizeof(T));
}
inline uint16_t load_u16(const uint8_t* p) { return load_le<uint16_t>(p); }
inline uint32_t load_u32(const uint8_t* p) { return load_le<uint32_t>(p); }
inline uint64_t load_u64(const uint8_t* p) { return load_le<uint64_t>(p); }
inline int32_t load_i32(const uint8_t* p) { return load_le<int32_t>(p); }

}  // namespace vantric::platform::laz
