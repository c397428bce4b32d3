// Little-endian loads and stores on unaligned byte buffers (file formats are little-endian on disk).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace vantric {

template <typename T>
inline T load_le(const std::uint8_t* p) {
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    std::memcpy(&value, p, sizeof(T));  // the targets we build for are little-endian
    return value;
}

inline std::uint16_t load_le16(const std::uint8_t* p) { return load_le<std::uint16_t>(p); }
inline std::uint32_t load_le32(const std::uint8_t* p) { return load_le<std::uint32_t>(p); }
inline std::uint64_t load_le64(const std::uint8_t* p) { return load_le<std::uint64_t>(p); }

template <typename T>
inline void store_le(std::uint8_t* p, T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(p, &value, sizeof(T));
}

// Appends the little-endian bytes of an integer to a byte string.
template <typename T, typename Bytes>
inline void append_le(Bytes& out, T value) {
    std::uint8_t raw[sizeof(T)];
    store_le(raw, value);
    out.insert(out.end(), raw, raw + sizeof(T));
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "byte_order.h assumes a little-endian target");

}  // namespace vantric
