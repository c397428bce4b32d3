// What the fuzz targets share: the input as the views and buffers the readers take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace vantric::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline std::shared_ptr<const std::vector<std::uint8_t>> shared_bytes(const std::uint8_t* data, std::size_t size) {
    return std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
}

}  // namespace vantric::fuzz
