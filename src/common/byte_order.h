// Little-endian loads and stores on unaligned bytes: every binary format we read or write (LAS and LAZ, zip,
// Parquet, binary DXF and DXB, PLY, STL, PCD) is little-endian on disk, and so are the targets we build for.
//
//     const auto length = load_le<std::uint32_t>(p);       // p: any byte pointer (uint8_t, char, std::byte)
//     const auto scale = load_le<double>(header, 131);     // a byte span and an offset, checked
//     append_le<std::uint16_t>(out, 20);                   // onto a byte vector or string
#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "common/error.h"

namespace vantric {

static_assert(std::endian::native == std::endian::little, "the binary formats are read on little-endian targets");

// The pointer types binary data comes in.
template <typename B>
concept ByteLike = std::same_as<std::remove_const_t<B>, std::uint8_t> || std::same_as<std::remove_const_t<B>, char> ||
                   std::same_as<std::remove_const_t<B>, std::byte>;

template <typename T, ByteLike B>
inline T load_le(const B* p) {
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

template <typename T, ByteLike B>
inline void store_le(B* p, T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(p, &value, sizeof(T));
}

// The value at byte `at` of `bytes`; reading past the end is an invariant failure (callers check sizes
// against what a file holds before they read).
template <typename T>
inline T load_le(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (at > bytes.size() || bytes.size() - at < sizeof(T))
        invariant_failure("a {}-byte load at byte {} of {} bytes", sizeof(T), at, bytes.size());
    return load_le<T>(bytes.data() + at);
}

template <typename T>
inline void store_le(std::span<std::uint8_t> bytes, std::size_t at, T value) {
    if (at > bytes.size() || bytes.size() - at < sizeof(T))
        invariant_failure("a {}-byte store at byte {} of {} bytes", sizeof(T), at, bytes.size());
    store_le<T>(bytes.data() + at, value);
}

template <ByteLike B>
inline std::uint16_t load_le16(const B* p) {
    return load_le<std::uint16_t>(p);
}
template <ByteLike B>
inline std::uint32_t load_le32(const B* p) {
    return load_le<std::uint32_t>(p);
}
template <ByteLike B>
inline std::uint64_t load_le64(const B* p) {
    return load_le<std::uint64_t>(p);
}

// Appends the little-endian bytes of a value to a byte vector or string.
template <typename T, typename Bytes>
inline void append_le(Bytes& out, T value) {
    std::uint8_t raw[sizeof(T)];
    store_le(raw, value);
    out.insert(out.end(), raw, raw + sizeof(T));
}

}  // namespace vantric
