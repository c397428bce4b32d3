// Decoding of integers as corrections to a prediction: the bit length k of the correction is coded under a
// caller-chosen context, then the correction itself under models shared by all contexts.
#pragma once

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
    int32_t decompress(ArithmeticDecoder& decoder, int32_t prediction, uint32_t context);

    // The bit length of the last correction; later fields choose their contexts by it.
    uint32_t k() const { return k_; }

private:
    int32_t read_corrector(ArithmeticDecoder& decoder, uint32_t context);

    uint32_t corr_bits_;
    uint32_t corr_range_;
    int32_t corr_min_;
    uint32_t k_ = 0;
    // Models are made fresh on first use after a reset, which decodes the same as resetting them all but
    // costs nothing for the many a chunk never uses.
    LazySymbolModels k_models_;
    BitModel corrector_0_;
    std::vector<SymbolModel> correctors_;  // index k - 1 for k = 1 .. corr_bits
    std::vector<uint8_t> corrector_ready_;
};

}  // namespace vantric::platform::laz::detail
