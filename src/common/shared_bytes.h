// Bytes that stay valid while any copy of the handle lives: those of a vector in memory, or of a mapped file.
// The archive readers hand out spans into their input and keep one of these, so a project file is mapped
// rather than copied into memory before it is read.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "common/mapped_file.h"

namespace vantric {

class SharedBytes {
public:
    SharedBytes() = default;
    // A vector shared with its other owners; a null pointer gives no bytes.
    template <typename Vector>
        requires std::convertible_to<std::shared_ptr<Vector>, std::shared_ptr<const std::vector<std::uint8_t>>>
    SharedBytes(std::shared_ptr<Vector> vector) {  // NOLINT: a shared vector stands for its bytes
        if (!vector) return;
        bytes_ = std::span<const std::uint8_t>(*vector);
        owner_ = std::move(vector);
    }
    explicit SharedBytes(MappedFile mapped) {
        auto owner = std::make_shared<const MappedFile>(std::move(mapped));
        bytes_ = owner->bytes();
        owner_ = std::move(owner);
    }

    std::span<const std::uint8_t> span() const { return bytes_; }
    // False for the default value and a null vector; an empty file has bytes, none of them.
    explicit operator bool() const { return owner_ != nullptr; }

private:
    std::shared_ptr<const void> owner_;
    std::span<const std::uint8_t> bytes_;
};

}  // namespace vantric
