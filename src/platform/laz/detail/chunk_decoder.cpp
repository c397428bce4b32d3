/*
 * Turns one LAZ chunk at a time into point records, by one of two routes fixed at construction:
 * layered chunks run one decoder per item, each on its own layers, and other chunks run a single
 * record decoder on one arithmetic stream. begin() must succeed before decode(), and since it
 * keeps pointers into the caller's bytes, those must stay alive while decoding goes on. Successive
 * decode() calls continue where the last one stopped, sharing the count of points done so far.
 */
#include "platform/laz/detail/chunk_decoder.h"

#include <algorithm>
#include <cstring>

#include "platform/laz/detail/arithmetic_decoder.h"
#include "common/byte_order.h"
#include "platform/laz/detail/layered_items.h"
#include "platform/laz/detail/pointwise_items.h"

namespace vantric::platform::laz::detail {

ChunkDecoder::ChunkDecoder(const LaszipVlr& vlr)
    : layered_(vlr.compressor == Compressor::LayeredChunked),
      record_length_(vlr.point_size()),
      decoder_(std::make_unique<ArithmeticDecoder>()) {
    // The order of the items is the layout of a record: the sizes are summed in this order to find
    // where each item starts.
    for (const LazItem& item : vlr.items) {
        item_sizes_.push_back(item.size);
        if (layered_) layered_items_.push_back(make_layered_item_decoder(item));
    }
    if (!layered_) pointwise_ = make_pointwise_record_decoder(vlr.items);
}

// Defined here because the header only forward-declares two of the owned types, and destroying a
// unique_ptr needs the complete type.
ChunkDecoder::~ChunkDecoder() = default;

const uint8_t* ChunkDecoder::data_end() const { return layered_ ? layers_end_ : decoder_->position(); }

Status ChunkDecoder::begin(const uint8_t* begin, const uint8_t* end, uint64_t index, uint64_t whole_points) {
    index_ = index;
    decoded_compressed_ = false;
    stored_count_ = 0;
    decoded_ = 0;
    whole_points_ = layered_ ? 0 : whole_points;
    const auto available = static_cast<uint64_t>(end - begin);
    // Tested before the pointer is moved past the raw record, so it cannot leave the buffer.
    if (available < record_length_)
        return fail("LAZ chunk {} holds {} bytes, fewer than one {}-byte record", index, available, record_length_);
    raw_ = begin;
    raw_pending_ = true;
    const uint8_t* p = begin + record_length_;
    if (!layered_) {
        pointwise_->init(raw_);
        decoder_->init(p, end);
        return {};
    }
    uint64_t layer_count = 0;
    for (const auto& item : layered_items_) layer_count += item->layer_count();
    // Four bytes for the point count and four for each layer's size: 9 layers need 40 bytes.
    const uint64_t header_bytes = 4 + 4 * layer_count;
    if (static_cast<uint64_t>(end - p) < header_bytes)
        return fail("LAZ chunk {} is truncated: its point count and layer sizes are missing", index);
    stored_count_ = load_le32(p);
    whole_points_ = stored_count_;
    p += 4;
    std::vector<Layer>& layers = layers_;
    layers.resize(layer_count);
    uint64_t total = 0;
    for (Layer& layer : layers) {
        layer.size = load_le32(p);
        p += 4;
        total += layer.size;
    }
    // The sum is 64-bit, so large 32-bit sizes cannot wrap it into a small total that passes; only
    // after this test are the layer pointers formed.
    if (total > static_cast<uint64_t>(end - p))
        return fail("LAZ chunk {} is truncated: its layers need {} bytes, {} remain", index, total,
                    static_cast<uint64_t>(end - p));
    for (Layer& layer : layers) {
        layer.data = p;
        p += layer.size;
    }
    layers_end_ = p;
    uint32_t context = 0;
    size_t offset = 0;
    const Layer* next_layer = layers.data();
    for (size_t i = 0; i < layered_items_.size(); ++i) {
        // Each item starts from its own part of the raw record and takes the next run of layers,
        // so sizes, layers and items must keep one order.
        layered_items_[i]->init(raw_ + offset, context);
        layered_items_[i]->set_layers(next_layer);
        next_layer += layered_items_[i]->layer_count();
        offset += item_sizes_[i];
    }
    return {};
}

Status ChunkDecoder::check(uint64_t decoded) const {
    if (decoded == 0) return {};
    bool failed = false;
    if (layered_) {
        for (const auto& item : layered_items_) failed = failed || item->failed();
    } else {
        failed = decoder_->failed();
    }
    if (failed)
        return fail("LAZ chunk {} is damaged: its compressed data ends before its points do, or is corrupt", index_);
    return {};
}

Status ChunkDecoder::check_whole_chunk_read() const {
    bool ended = true;
    if (layered_) {
        for (const auto& item : layered_items_) ended = ended && item->layers_ended();
    } else {
        ended = decoder_->at_end();
    }
    if (!ended)
        return fail("LAZ chunk {} is damaged: its compressed data does not end where its {} points do", index_,
                    whole_points_);
    return {};
}

Status ChunkDecoder::decode(uint8_t* out, uint64_t count) {
    if (count == 0) return {};
    // The raw first point counts too, so that the total compares directly with whole_points_.
    decoded_ += count;
    if (raw_pending_) {
        std::memcpy(out, raw_, record_length_);
        raw_pending_ = false;
        out += record_length_;
        --count;
    }
    // Damage is looked for after every slice of points, so that a chunk claiming far more points than its
    // bytes hold fails after one slice instead of decoding zeros for all of them.
    constexpr uint64_t kSlice = 4096;
    // A first call for 10000 points copies one raw record, then decodes slices of 4096, 4096 and
    // 1807.
    while (count > 0) {
        const uint64_t slice = std::min(count, kSlice);
        // When the combined decoder returns false, the loop below decodes the same slice item by
        // item, with the context back at 0 for each record.
        if (layered_ && decode_layered_records(layered_items_, out, slice, record_length_)) {
            out += slice * record_length_;
        } else if (layered_) {
            for (uint64_t n = 0; n < slice; ++n) {
                uint32_t context = 0;
                uint8_t* item_out = out;
                for (size_t i = 0; i < layered_items_.size(); ++i) {
                    layered_items_[i]->decode(item_out, context);
                    item_out += item_sizes_[i];
                }
                out += record_length_;
            }
        } else {
            pointwise_->decode(*decoder_, out, slice);
            out += slice * record_length_;
        }
        VANTRIC_TRY(check(slice));
        count -= slice;
    }
    // Runs only when a call ends exactly on the last point: 50000 points read as 30000 and 20000
    // are checked in the second call.
    if (whole_points_ != 0 && decoded_ == whole_points_) VANTRIC_TRY(check_whole_chunk_read());
    return {};
}

}  // namespace vantric::platform::laz::detail
