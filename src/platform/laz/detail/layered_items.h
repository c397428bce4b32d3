// Item decoders of the layered compressor (3): every attribute of a chunk is its own arithmetic stream
// ("layer"), and every item keeps up to four contexts, one per scanner channel.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/laz/laszip_vlr.h"

namespace vantric::platform::laz::detail {

struct Layer {
    const uint8_t* data = nullptr;
    uint32_t size = 0;  // 0: the attribute never changed in this chunk; no stream exists
};

class LayeredItemDecoder {
public:
    virtual ~LayeredItemDecoder() = default;
    // Number of layers this item stores per chunk.
    virtual uint32_t layer_count() const = 0;
    // Starts a chunk from the item's bytes in the raw first point. The point item sets `context` to the
    // first point's channel; the other items read it.
    virtual void init(const uint8_t* first, uint32_t& context) = 0;
    // Hands over this chunk's layers (layer_count() of them, in stored order).
    virtual void set_layers(const Layer* layers) = 0;
    // Decodes the next point's item into `out`. The point item sets `context` for the items after it.
    virtual void decode(uint8_t* out, uint32_t& context) = 0;
    // True once any layer stream ran past its end or was found damaged.
    virtual bool failed() const = 0;
    // True when every layer stream has been read to its last byte, as it is once all the points of an
    // undamaged chunk are decoded.
    virtual bool layers_ended() const = 0;
};

std::unique_ptr<LayeredItemDecoder> make_layered_item_decoder(const LazItem& item);

// Decodes `count` records of the common item lists (the point item alone, or with plain colour) in one loop
// of inlined item steps; false, having decoded nothing, for any other list.
bool decode_layered_records(std::span<const std::unique_ptr<LayeredItemDecoder>> items, uint8_t* out, uint64_t count,
                            uint32_t record_length);

}  // namespace vantric::platform::laz::detail
