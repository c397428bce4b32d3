// Item decoders of the pointwise compressors (1 and 2): every item of a point is decoded in turn from one
// shared arithmetic stream. Each decoder keeps the previous value of its item and predicts from it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/laz/detail/streaming_median.h"

#include "platform/laz/detail/arithmetic_decoder.h"
#include "platform/laz/laszip_vlr.h"

namespace vantric::platform::laz::detail {

class PointwiseItemDecoder {
public:
    virtual ~PointwiseItemDecoder() = default;
    // Starts a chunk from the item's bytes in the chunk's raw first point.
    virtual void init(const uint8_t* first) = 0;
    // Decodes the item of the next point into `out` (the item's size in bytes).
    virtual void decode(ArithmeticDecoder& decoder, uint8_t* out) = 0;
};

// A decoder for one item of a pointwise item list (the list was checked by parse_laszip_vlr).
std::unique_ptr<PointwiseItemDecoder> make_pointwise_item_decoder(const LazItem& item);

// The decoder of whole records of a pointwise item list.
class PointwiseRecordDecoder {
public:
    virtual ~PointwiseRecordDecoder() = default;
    // Starts a chunk from its raw first record.
    virtual void init(const uint8_t* first) = 0;
    // Decodes the next `count` records into `out`, one after another.
    virtual void decode(ArithmeticDecoder& decoder, uint8_t* out, uint64_t count) = 0;
};

std::unique_ptr<PointwiseRecordDecoder> make_pointwise_record_decoder(const std::vector<LazItem>& items);

// Colour prediction shared with the layered colour items: decodes one RGB triple against `last`.
struct RgbModels {
    RgbModels();
    void reset();
    LazySymbolModels used{1, 128};
    LazySymbolModels bytes{6, 256};
};
// Inline: the colour coders run it for every point.
VANTRIC_LAZ_INLINE void decode_rgb_v2(ArithmeticDecoder& dec, RgbModels& models, const uint16_t last[3], uint16_t out[3]) {
    const uint32_t s = dec.decode_symbol(models.used[0]);
    const int32_t r0_low = last[0] & 0xFF, r0_high = last[0] >> 8;
    const int32_t g0_low = last[1] & 0xFF, g0_high = last[1] >> 8;
    const int32_t b0_low = last[2] & 0xFF, b0_high = last[2] >> 8;
    int32_t r_low = r0_low, r_high = r0_high;
    if (s & 1) r_low = fold8(static_cast<int32_t>(dec.decode_symbol(models.bytes[0])) + r0_low);
    if (s & 2) r_high = fold8(static_cast<int32_t>(dec.decode_symbol(models.bytes[1])) + r0_high);
    out[0] = static_cast<uint16_t>(r_low | (r_high << 8));
    if (s & 64) {
        int32_t e = r_low - r0_low;
        int32_t g_low = g0_low, b_low = b0_low, g_high = g0_high, b_high = b0_high;
        if (s & 4) g_low = fold8(static_cast<int32_t>(dec.decode_symbol(models.bytes[2])) + clamp8(e + g0_low));
        if (s & 16)
            b_low = fold8(static_cast<int32_t>(dec.decode_symbol(models.bytes[4])) +
                          clamp8((e + g_low - g0_low) / 2 + b0_low));
        e = r_high - r0_high;
        if (s & 8)
            g_high = fold8(static_cast<int32_t>(dec.decode_symbol(models.bytes[3])) + clamp8(e + g0_high));
        if (s & 32)
            b_high = fold8(static_cast<int32_t>(dec.decode_symbol(models.bytes[5])) +
                           clamp8((e + g_high - g0_high) / 2 + b0_high));
        out[1] = static_cast<uint16_t>(g_low | (g_high << 8));
        out[2] = static_cast<uint16_t>(b_low | (b_high << 8));
    } else {
        out[1] = out[2] = out[0];
    }
}


}  // namespace vantric::platform::laz::detail
