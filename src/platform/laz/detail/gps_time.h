// The GPS-time predictor shared by the pointwise (GPSTIME11 v2) and layered (POINT14) coders: four
// sequences of times, each with the difference it usually advances by. Times are the raw 64-bit patterns of
// the doubles; no floating-point arithmetic is involved.
#pragma once

#include <array>
#include <cstdint>

#include "platform/laz/detail/arithmetic_decoder.h"
#include "platform/laz/detail/integer_decompressor.h"

namespace vantric::platform::laz::detail {

struct GpsTimeSequences {
    std::array<uint64_t, 4> times{};
    std::array<int32_t, 4> diff{};
    std::array<int32_t, 4> count{};
    uint32_t last = 0;
    uint32_t next = 0;

    void start(uint64_t first) {
        times = {first, 0, 0, 0};
        diff.fill(0);
        count.fill(0);
        last = next = 0;
    }
    uint64_t current() const { return times[last]; }

    // A new sequence started with a time stored in full (high word predicted, low word raw).
    void read_full(ArithmeticDecoder& dec, IntegerDecompressor& ic);
    // The current sequence gets its first difference.
    void read_first_difference(ArithmeticDecoder& dec, IntegerDecompressor& ic);
    // The current time moves by a multiple of the sequence's difference; `symbol` is 0 .. 510.
    void read_multiple(ArithmeticDecoder& dec, IntegerDecompressor& ic, uint32_t symbol);
};

}  // namespace vantric::platform::laz::detail
