/*
 * Decodes wave packet records by predicting each field except the descriptor index from the
 * previous record. WavePacketCoder keeps the models, the last offset difference and the last
 * offset symbol, but takes the previous record from its caller; WavePacket13V1 supplies that
 * record for the pointwise stream. Both must be restarted together at a chunk's first point.
 */
#include "platform/laz/detail/wavepacket.h"

#include <cstring>
#include <memory>

#include "common/byte_order.h"
#include "platform/laz/detail/pointwise_items.h"

namespace vantric::platform::laz::detail {

WavePacketCoder::WavePacketCoder()
    : index_(256), offset_diff_(32, 1), packet_size_(32, 1), return_point_(32, 1), xyz_(32, 3) {
    reset();
}

void WavePacketCoder::reset() {
    last_diff_ = 0;
    previous_offset_symbol_ = 0;
    index_.reset(256);
    for (SymbolModel& model : offset_symbol_) model.reset(4);
    offset_diff_.reset();
    packet_size_.reset();
    return_point_.reset();
    xyz_.reset();
}

void WavePacketCoder::decode(ArithmeticDecoder& dec, const uint8_t* previous, uint8_t* out) {
    // Offsets within the record: descriptor index 0, byte offset 1, packet size 9, return point 13, dx 17,
    // dy 21, dz 25.
    const uint64_t last_offset = load_le64(previous + 1);
    // The previous record is read completely before anything is written, which lets WavePacket13V1
    // pass the same buffer as previous and out.
    const uint32_t last_size = load_le32(previous + 9);
    const int32_t last_return_point = load_le<int32_t>(previous + 13);
    const int32_t last_x = load_le<int32_t>(previous + 17);
    const int32_t last_y = load_le<int32_t>(previous + 21);
    const int32_t last_z = load_le<int32_t>(previous + 25);

    const auto index = static_cast<uint8_t>(dec.decode_symbol(index_));
    // The symbol of the previous record selects the model, so runs of the same kind of offset are
    // learned separately.
    const uint32_t s = dec.decode_symbol(offset_symbol_[previous_offset_symbol_]);
    previous_offset_symbol_ = s;
    uint64_t offset;
    if (s == 0) {
        offset = last_offset;
    } else if (s == 1) {
        // The packet directly follows the previous one: offset 1000 with size 256 gives 1256.
        offset = last_offset + last_size;
    } else if (s == 2) {
        // Only this case updates last_diff_; the other kinds of offset leave it for the next
        // difference.
        last_diff_ = offset_diff_.decompress(dec, last_diff_, 0);
        offset = last_offset + static_cast<uint64_t>(static_cast<int64_t>(last_diff_));
    } else {
        offset = dec.read_int64();
    }
    const int32_t size = packet_size_.decompress(dec, static_cast<int32_t>(last_size), 0);
    const int32_t return_point = return_point_.decompress(dec, last_return_point, 0);
    // One coder serves the three components, with a context for each.
    const int32_t x = xyz_.decompress(dec, last_x, 0);
    const int32_t y = xyz_.decompress(dec, last_y, 1);
    const int32_t z = xyz_.decompress(dec, last_z, 2);
    out[0] = index;
    store_le<uint64_t>(out + 1, offset);
    store_le<int32_t>(out + 9, size);
    store_le<int32_t>(out + 13, return_point);
    store_le<int32_t>(out + 17, x);
    store_le<int32_t>(out + 21, y);
    store_le<int32_t>(out + 25, z);
}

namespace {
class WavePacket13V1 final : public PointwiseItemDecoder {
public:
    void init(const uint8_t* first) override {
        std::memcpy(last_, first, kWavePacketSize);
        coder_.reset();
    }
    void decode(ArithmeticDecoder& dec, uint8_t* out) override {
        // Updates last_ in place, making it the prediction for the next point.
        coder_.decode(dec, last_, last_);
        std::memcpy(out, last_, kWavePacketSize);
    }

private:
    uint8_t last_[kWavePacketSize];
    WavePacketCoder coder_;
};
}  // namespace

std::unique_ptr<PointwiseItemDecoder> make_wavepacket13_decoder() { return std::make_unique<WavePacket13V1>(); }

}  // namespace vantric::platform::laz::detail
