// The stored form of a colour map: colour stops by value or by position within a variable's value range,
// with the shape that tells stepped bands from a gradient. Block-model style records, the colour commands of
// block models and drill holes, and the project reader share it; turning it into a usable map over a value
// range is the reader's step.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vantric::model {

enum class ColorTransferShape : std::uint8_t { Discrete = 0, Continuous = 1 };

struct StoredColorStop {
    std::uint64_t id = 0;         // boundary id; 0 means the stop's position in the list, counted from 1
    std::optional<double> value;  // in the variable's units
    std::optional<double> t;      // position within the value range (0 at the minimum), used without `value`
    std::array<float, 4> color{};  // linear RGBA

    friend bool operator==(const StoredColorStop&, const StoredColorStop&) = default;
};

struct StoredColorTransferFunction {
    std::vector<StoredColorStop> stops;  // in the order they are used
    ColorTransferShape shape = ColorTransferShape::Discrete;

    friend bool operator==(const StoredColorTransferFunction&, const StoredColorTransferFunction&) = default;
};

}  // namespace vantric::model
