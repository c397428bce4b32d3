// Item decoders of the pointwise compressors (1 and 2): every item of a point is decoded in turn from one
// shared arithmetic stream. Each decoder keeps the previous value of its item and predicts from it.
#pragma once

#include <cstdint>
#include <memory>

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

// Colour prediction shared with the layered colour items: decodes one RGB triple against `last`.
struct RgbModels {
    RgbModels();
    void reset();
    LazySymbolModels used{1, 128};
    LazySymbolModels bytes{6, 256};
};
void decode_rgb_v2(ArithmeticDecoder& decoder, RgbModels& models, const uint16_t last[3], uint16_t out[3]);

}  // namespace vantric::platform::laz::detail
