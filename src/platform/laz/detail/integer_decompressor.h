// Decoding of integers as corrections to a prediction: the bit length k of the correction is coded under a
// caller-chosen context, then the correction itself under models shared by all contexts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/laz/detail/arithmetic_decoder.h"

namespace vantric::platform::laz::detail {

class IntegerDecompressor {
public:
    explicit IntegerDecompressor(uint32_t bits = 16, uint32_t contexts = 1);

    // Fresh models, as at the start of every chunk.
    void reset();

    // The value coded against `prediction` under `context`, reduced to `bits` bits (wrapping for 32).
    // Inline, with the decoder's own steps, so that a point coder keeps the decoder's state in registers.
    int32_t decompress(ArithmeticDecoder& decoder, int32_t prediction, uint32_t context);

    // The bit length of the last correction; later fields choose their contexts by it.
    uint32_t k() const { return k_; }

private:
    static constexpr uint32_t kBitsHigh = 8;
    int32_t read_corrector(ArithmeticDecoder& decoder, uint32_t context);

    uint32_t corr_bits_;
    uint32_t corr_range_;
    int32_t corr_min_;
    uint32_t k_ = 0;
    // Models are made fresh on first use after a reset, which decodes the same as resetting them all but
    // costs nothing for the many a chunk never uses.
    LazySymbolModels k_models_;
    BitModel corrector_0_;
    LazySymbolModels correctors_;  // index k - 1 for k = 1 .. corr_bits, of 2^min(k, 8) symbols
};

VANTRIC_LAZ_INLINE int32_t IntegerDecompressor::read_corrector(ArithmeticDecoder& decoder, uint32_t context) {
    // k in a local: the models' stores could write over k_, so the compiler would read it again after each.
    const uint32_t k = decoder.decode_symbol(k_models_[context]);
    k_ = k;
    if (k == 0) return static_cast<int32_t>(decoder.decode_bit(corrector_0_));
    if (k >= 32) return corr_min_;
    SymbolModel& model = correctors_.at(k - 1, 1u << std::min(k, kBitsHigh));
    uint32_t c = decoder.decode_symbol(model);
    if (k > kBitsHigh) {
        const uint32_t low_bits = k - kBitsHigh;
        c = (c << low_bits) | decoder.read_bits(low_bits);
    }
    // c below half the range stands for c - (2^k - 1), the rest for c + 1: which one is as good as random,
    // so it is worked out without a branch.
    const uint32_t below = c < (1u << (k - 1)) ? 1u : 0u;
    return static_cast<int32_t>(c + 1 - ((1u << k) & (0u - below)));
}

VANTRIC_LAZ_INLINE int32_t IntegerDecompressor::decompress(ArithmeticDecoder& decoder, int32_t prediction, uint32_t context) {
    const int32_t corrector = read_corrector(decoder, context);
    uint32_t real = static_cast<uint32_t>(prediction) + static_cast<uint32_t>(corrector);
    if (corr_range_ != 0) {
        const int32_t signed_real = static_cast<int32_t>(real);
        if (signed_real < 0) real += corr_range_;
        else if (real >= corr_range_) real -= corr_range_;
    }
    return static_cast<int32_t>(real);
}

}  // namespace vantric::platform::laz::detail
