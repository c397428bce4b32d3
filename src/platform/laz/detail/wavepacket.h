// Wave-packet descriptor coding, shared by the pointwise item and the per-channel contexts of the layered one.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/laz/detail/arithmetic_decoder.h"
#include "platform/laz/detail/integer_decompressor.h"

namespace vantric::platform::laz::detail {

inline constexpr size_t kWavePacketSize = 29;

class WavePacketCoder {
public:
    WavePacketCoder();
    void reset();
    // Decodes the next 29-byte packet record against `previous` into `out` (which may be `previous`).
    void decode(ArithmeticDecoder& decoder, const uint8_t* previous, uint8_t* out);

private:
    int32_t last_diff_ = 0;
    uint32_t previous_offset_symbol_ = 0;
    SymbolModel index_;
    SymbolModel offset_symbol_[4];
    IntegerDecompressor offset_diff_, packet_size_, return_point_, xyz_;
};

class PointwiseItemDecoder;
// The pointwise wave-packet item (WAVEPACKET13).
std::unique_ptr<PointwiseItemDecoder> make_wavepacket13_decoder();

}  // namespace vantric::platform::laz::detail
