/*
 * Sizes the models and correction range from the bit width, then clears the adaptive state.
 */
#include "platform/laz/detail/integer_decompressor.h"

#include <algorithm>

namespace vantric::platform::laz::detail {
// Shifting by 32 would be undefined, so range 0 means plain wrapping; 16 bits give 65536 and
// -32768. Zero bits is not allowed.
IntegerDecompressor::IntegerDecompressor(uint32_t bits, uint32_t contexts)
    : corr_bits_(bits),
      corr_range_(bits < 32 ? (1u << bits) : 0u),
      corr_min_(bits < 32 ? -static_cast<int32_t>(1u << (bits - 1)) : INT32_MIN),
      k_models_(contexts, bits + 1),
      correctors_(bits) {
    reset();
}

void IntegerDecompressor::reset() {
    k_models_.reset();
    corrector_0_.reset();
    correctors_.reset();
    k_ = 0;
}

}  // namespace vantric::platform::laz::detail
