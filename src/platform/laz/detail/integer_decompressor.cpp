#include "platform/laz/detail/integer_decompressor.h"

#include <algorithm>

namespace vantric::platform::laz::detail {
namespace {
constexpr uint32_t kBitsHigh = 8;
}

IntegerDecompressor::IntegerDecompressor(uint32_t bits, uint32_t contexts)
    : corr_bits_(bits),
      corr_range_(bits < 32 ? (1u << bits) : 0u),
      corr_min_(bits < 32 ? -static_cast<int32_t>(1u << (bits - 1)) : INT32_MIN),
      k_models_(contexts, bits + 1),
      correctors_(bits),
      corrector_ready_(bits, 0) {
    reset();
}

void IntegerDecompressor::reset() {
    k_models_.reset();
    corrector_0_.reset();
    std::fill(corrector_ready_.begin(), corrector_ready_.end(), uint8_t{0});
    k_ = 0;
}

int32_t IntegerDecompressor::read_corrector(ArithmeticDecoder& decoder, uint32_t context) {
    k_ = decoder.decode_symbol(k_models_[context]);
    if (k_ == 0) return static_cast<int32_t>(decoder.decode_bit(corrector_0_));
    if (k_ >= 32) return corr_min_;
    if (!corrector_ready_[k_ - 1]) {
        correctors_[k_ - 1].reset(1u << std::min(k_, kBitsHigh));
        corrector_ready_[k_ - 1] = 1;
    }
    uint32_t c;
    if (k_ <= kBitsHigh) {
        c = decoder.decode_symbol(correctors_[k_ - 1]);
    } else {
        const uint32_t low_bits = k_ - kBitsHigh;
        c = decoder.decode_symbol(correctors_[k_ - 1]);
        c = (c << low_bits) | decoder.read_bits(low_bits);
    }
    if (c >= (1u << (k_ - 1))) return static_cast<int32_t>(c + 1);
    return static_cast<int32_t>(c - ((1u << k_) - 1));
}

int32_t IntegerDecompressor::decompress(ArithmeticDecoder& decoder, int32_t prediction, uint32_t context) {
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
