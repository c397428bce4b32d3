// The GPS-time predictor shared by the pointwise (GPSTIME11 v2) and layered (POINT14) coders: four
// sequences of times, each with the difference it usually advances by. Times are the raw 64-bit patterns of
// the doubles; no floating-point arithmetic is involved.
#pragma once

#include <array>
#include <cstdint>

#include "platform/laz/detail/arithmetic_decoder.h"
#include "platform/laz/detail/integer_decompressor.h"

namespace vantric::platform::laz::detail {

// What a coded time does after any switches of sequence.
enum class GpsStep { Same, FirstDifference, Full, Multiple };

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
    // One of the three above, by `step` (nothing for Same).
    VANTRIC_LAZ_INLINE void read(ArithmeticDecoder& dec, IntegerDecompressor& ic, GpsStep step, uint32_t symbol) {
        if (step == GpsStep::FirstDifference) read_first_difference(dec, ic);
        else if (step == GpsStep::Full) read_full(dec, ic);
        else if (step == GpsStep::Multiple) read_multiple(dec, ic, symbol);
    }
};

VANTRIC_LAZ_INLINE void GpsTimeSequences::read_full(ArithmeticDecoder& dec, IntegerDecompressor& ic) {
    next = (next + 1) & 3;
    const int32_t high = ic.decompress(dec, static_cast<int32_t>(times[last] >> 32), 8);
    const uint64_t low = dec.read_int();
    times[next] = (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low;
    last = next;
    diff[last] = 0;
    count[last] = 0;
}

VANTRIC_LAZ_INLINE void GpsTimeSequences::read_first_difference(ArithmeticDecoder& dec, IntegerDecompressor& ic) {
    const int32_t d = ic.decompress(dec, 0, 0);
    diff[last] = d;
    times[last] += static_cast<uint64_t>(static_cast<int64_t>(d));
    count[last] = 0;
}

VANTRIC_LAZ_INLINE void GpsTimeSequences::read_multiple(ArithmeticDecoder& dec, IntegerDecompressor& ic, uint32_t s) {
    // The prediction and context first, then one decode: the decoder's steps are inlined, once.
    const uint32_t step = static_cast<uint32_t>(diff[last]);
    int32_t prediction;
    uint32_t context;
    if (s == 1) {
        prediction = diff[last];
        context = 1;
    } else if (s == 0) {
        prediction = 0;
        context = 7;
    } else if (s < 10) {
        prediction = static_cast<int32_t>(s * step);
        context = 2;
    } else if (s < 500) {
        prediction = static_cast<int32_t>(s * step);
        context = 3;
    } else if (s == 500) {
        prediction = static_cast<int32_t>(500u * step);
        context = 4;
    } else if (s < 510) {
        const auto multiple = static_cast<uint32_t>(500 - static_cast<int32_t>(s));  // -1 .. -9
        prediction = static_cast<int32_t>(multiple * step);
        context = 5;
    } else {
        prediction = static_cast<int32_t>(static_cast<uint32_t>(-10) * step);
        context = 6;
    }
    const int32_t d = ic.decompress(dec, prediction, context);
    if (s == 1) {
        count[last] = 0;
    } else if (s == 0 || s == 500 || s >= 510) {
        // A difference seen often enough replaces the sequence's own.
        if (++count[last] > 3) {
            diff[last] = d;
            count[last] = 0;
        }
    }
    times[last] += static_cast<uint64_t>(static_cast<int64_t>(d));
}

}  // namespace vantric::platform::laz::detail
