/*
 * Decodes the records of a chunk from one arithmetic stream, predicting the fields of an item from
 * values its decoder remembers. A chunk starts with init on the raw first record, which seeds
 * those values and resets the models. Decode calls must then follow in stored order, because a
 * symbol can be read correctly only with the models and remembered values that the earlier symbols
 * left behind. make_pointwise_record_decoder picks how a record is walked: FusedRecords runs the
 * inlined steps of a few fixed item lists, and ItemwiseRecords goes through virtual calls for the
 * rest.
 */
#include "platform/laz/detail/pointwise_items.h"

#include <array>
#include <tuple>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/byte_order.h"
#include "platform/laz/detail/gps_time.h"
#include "platform/laz/detail/integer_decompressor.h"
#include "platform/laz/detail/return_contexts.h"
#include "platform/laz/detail/streaming_median.h"
#include "platform/laz/detail/wavepacket.h"

namespace vantric::platform::laz::detail {
namespace {

// Offsets of the legacy point fields.
constexpr size_t kX = 0, kY = 4, kZ = 8, kIntensity = 12, kFlags = 14, kClass = 15, kScan = 16, kUser = 17,
                 kSource = 18;

// Reads a mask of changed fields first, then those fields, then x, y and z. The return bits of the
// flags choose the contexts: m separates the intensities and the x and y medians, l separates the
// heights, so points of different returns do not disturb each other's predictions.
class Point10V2 final : public PointwiseItemDecoder {
public:
    Point10V2()
        : changed_(64), flags_(256, 256), classification_(256, 256), user_(256, 256),
          intensity_(16, 4), source_(16, 1), dx_(32, 2), dy_(32, 22), z_(32, 20) {}

    void init(const uint8_t* first) override {
        std::memcpy(last_, first, 20);
        // The first point's intensity is not used as a prediction. Each context starts from 0 in
        // last_intensity_, so a second point without the intensity bit gets 0, not the first
        // point's value.
        store_le<uint16_t>(last_ + kIntensity, 0);
        last_intensity_.fill(0);
        // Heights start at 0 as well: the first point's z stays in last_ but is not a prediction
        // for later points.
        last_height_.fill(0);
        for (auto& m : x_median_) m.reset();
        for (auto& m : y_median_) m.reset();
        changed_.reset(64);
        flags_.reset();
        classification_.reset();
        user_.reset();
        scan_[0].reset(256);
        scan_[1].reset(256);
        intensity_.reset();
        source_.reset();
        dx_.reset();
        dy_.reset();
        z_.reset();
    }

    void decode(ArithmeticDecoder& dec, uint8_t* out) override { step(dec, out); }
    [[gnu::always_inline]] void step(ArithmeticDecoder& dec, uint8_t* out) {
        const uint32_t changed = dec.decode_symbol(changed_);
        // The flags must come first: the return numbers and the scan model below are taken from
        // the new byte. The old byte selects the model it is decoded with.
        if (changed & 32) last_[kFlags] = static_cast<uint8_t>(dec.decode_symbol(flags_[last_[kFlags]]));
        const uint32_t r = last_[kFlags] & 7;
        const uint32_t n = (last_[kFlags] >> 3) & 7;
        // Flags 0x11 give r = 1 and n = 2, hence m = kNumberReturnMap[2][1] = 1 and l = 1. Both r
        // and n are three bits wide, so m stays within 0 to 15 and l within 0 to 7, the sizes of
        // the arrays they index.
        const uint32_t m = kNumberReturnMap[n][r];
        const uint32_t l = static_cast<uint32_t>(std::abs(static_cast<int>(n) - static_cast<int>(r)));
        if (changed & 16) {
            // Sixteen remembered intensities share four coder contexts: m of 3 and above all use
            // context 3.
            const auto intensity = static_cast<uint16_t>(
                intensity_.decompress(dec, last_intensity_[m], m < 3 ? m : 3));
            last_intensity_[m] = intensity;
        }
        // Runs even without the intensity bit, because m may differ from the previous point's and
        // the unchanged value is the one last seen in this context, not the one in last_.
        store_le<uint16_t>(last_ + kIntensity, last_intensity_[m]);
        if (changed & 8) last_[kClass] = static_cast<uint8_t>(dec.decode_symbol(classification_[last_[kClass]]));
        if (changed & 4) {
            // Bit 6 of the flags selects one of two models. The symbol is a difference modulo 256:
            // 250 with symbol 10 becomes 4.
            const uint32_t s = dec.decode_symbol(scan_[(last_[kFlags] >> 6) & 1]);
            last_[kScan] = fold8(static_cast<int32_t>(s) + last_[kScan]);
        }
        if (changed & 2) last_[kUser] = static_cast<uint8_t>(dec.decode_symbol(user_[last_[kUser]]));
        if (changed & 1) {
            store_le<uint16_t>(last_ + kSource,
                               static_cast<uint16_t>(source_.decompress(dec, load_le16(last_ + kSource), 0)));
        }
        const uint32_t one = n == 1 ? 1 : 0;
        // The prediction is the median of this context's earlier differences, with single returns
        // coded apart from the others. The new difference joins the median only after it has been
        // used here.
        const int32_t dx = dx_.decompress(dec, x_median_[m].get(), one);
        // Added as unsigned so that a sum outside the 32-bit range wraps, where signed overflow
        // would be undefined.
        store_le<int32_t>(last_ + kX, static_cast<int32_t>(static_cast<uint32_t>(load_le<int32_t>(last_ + kX)) +
                                                           static_cast<uint32_t>(dx)));
        x_median_[m].add(dx);
        uint32_t k = dx_.k();
        // The k left by the x correction selects the y context. Clearing its lowest bit leaves
        // room for the single-return flag: k = 7 with n = 1 gives 6 + 1 = 7, and k = 25 gives 20 +
        // 1 = 21, the last of the 22 contexts.
        const int32_t dy = dy_.decompress(dec, y_median_[m].get(), one + (k < 20 ? (k & ~1u) : 20));
        store_le<int32_t>(last_ + kY, static_cast<int32_t>(static_cast<uint32_t>(load_le<int32_t>(last_ + kY)) +
                                                           static_cast<uint32_t>(dy)));
        y_median_[m].add(dy);
        // Height uses the mean of both k values, capped at 18, so its context ends at 19 and fits
        // the 20 of z_. The result is a full height predicted from the last one with the same l,
        // not a difference from the previous point.
        k = (dx_.k() + dy_.k()) / 2;
        const int32_t z = z_.decompress(dec, last_height_[l], one + (k < 18 ? (k & ~1u) : 18));
        store_le<int32_t>(last_ + kZ, z);
        last_height_[l] = z;
        copy_out(out);
    }

private:
    // The record is copied in the widths its fields were stored with: one wide load over several narrower
    // stores just made waits for them to reach the cache instead of taking them from the store queue.
    [[gnu::always_inline]] void copy_out(uint8_t* out) const {
        std::memcpy(out + kX, last_ + kX, 4);
        std::memcpy(out + kY, last_ + kY, 4);
        std::memcpy(out + kZ, last_ + kZ, 4);
        std::memcpy(out + kIntensity, last_ + kIntensity, 2);
        out[kFlags] = last_[kFlags];
        out[kClass] = last_[kClass];
        out[kScan] = last_[kScan];
        out[kUser] = last_[kUser];
        std::memcpy(out + kSource, last_ + kSource, 2);
    }

    uint8_t last_[20];
    std::array<uint16_t, 16> last_intensity_{};
    std::array<int32_t, 8> last_height_{};
    StreamingMedian5 x_median_[16];
    StreamingMedian5 y_median_[16];
    SymbolModel changed_;
    LazySymbolModels flags_, classification_, user_;
    SymbolModel scan_[2];
    IntegerDecompressor intensity_, source_, dx_, dy_, z_;
};

// Unlike Point10V2, this reads the coordinates before the mask of changed fields, and does not
// split its predictions by return number. The mask bits differ too: here 32 means intensity and 16
// means flags, while Point10V2 has them the other way round.
class Point10V1 final : public PointwiseItemDecoder {
public:
    Point10V1()
        : changed_(64), flags_(256, 256), classification_(256, 256), user_(256, 256), dx_(32, 1), dy_(32, 20),
          z_(32, 20), intensity_(16, 1), scan_(8, 2), source_(16, 1) {}

    void init(const uint8_t* first) override {
        std::memcpy(last_, first, 20);
        // With zeroed differences the first prediction for x and y is no movement from the raw
        // first point.
        x_diffs_.fill(0);
        y_diffs_.fill(0);
        ring_ = 0;
        changed_.reset(64);
        flags_.reset();
        classification_.reset();
        user_.reset();
        dx_.reset();
        dy_.reset();
        z_.reset();
        intensity_.reset();
        scan_.reset();
        source_.reset();
    }

    void decode(ArithmeticDecoder& dec, uint8_t* out) override {
        const int32_t dx = dx_.decompress(dec, median3(x_diffs_[0], x_diffs_[1], x_diffs_[2]), 0);
        add_i32(kX, dx);
        uint32_t k = dx_.k();
        // dy_ has 20 contexts, so k is capped at 19.
        const int32_t dy = dy_.decompress(dec, median3(y_diffs_[0], y_diffs_[1], y_diffs_[2]), k < 19 ? k : 19);
        add_i32(kY, dy);
        // This mean serves twice: as the height context here and, further down, to choose between
        // the two scan contexts.
        k = (k + dy_.k()) / 2;
        store_le<int32_t>(last_ + kZ, z_.decompress(dec, load_le<int32_t>(last_ + kZ), k < 19 ? k : 19));
        const uint32_t changed = dec.decode_symbol(changed_);
        // The tests run in the order in which the fields are stored, so they cannot be rearranged.
        // A field whose bit is clear has no symbols in the stream and keeps its value in last_.
        if (changed != 0) {
            if (changed & 32)
                store_le<uint16_t>(last_ + kIntensity, static_cast<uint16_t>(intensity_.decompress(
                                                           dec, load_le16(last_ + kIntensity), 0)));
            if (changed & 16) last_[kFlags] = static_cast<uint8_t>(dec.decode_symbol(flags_[last_[kFlags]]));
            if (changed & 8)
                last_[kClass] = static_cast<uint8_t>(dec.decode_symbol(classification_[last_[kClass]]));
            if (changed & 4)
                last_[kScan] = static_cast<uint8_t>(scan_.decompress(dec, last_[kScan], k < 3 ? 1 : 0));
            if (changed & 2) last_[kUser] = static_cast<uint8_t>(dec.decode_symbol(user_[last_[kUser]]));
            if (changed & 1)
                store_le<uint16_t>(last_ + kSource,
                                   static_cast<uint16_t>(source_.decompress(dec, load_le16(last_ + kSource), 0)));
        }
        // The newest difference replaces the oldest of three. Their order in the array does not
        // matter, since median3 gives the same result for any arrangement.
        x_diffs_[ring_] = dx;
        y_diffs_[ring_] = dy;
        ring_ = ring_ == 2 ? 0 : ring_ + 1;
        std::memcpy(out, last_, 20);
    }

private:
    void add_i32(size_t offset, int32_t delta) {
        // Unsigned addition lets a coordinate wrap instead of overflowing.
        store_le<uint32_t>(last_ + offset, load_le32(last_ + offset) + static_cast<uint32_t>(delta));
    }

    uint8_t last_[20];
    std::array<int32_t, 3> x_diffs_{};
    std::array<int32_t, 3> y_diffs_{};
    uint32_t ring_ = 0;
    SymbolModel changed_;
    LazySymbolModels flags_, classification_, user_;
    IntegerDecompressor dx_, dy_, z_, intensity_, scan_, source_;
};

// Follows up to four interleaved time sequences, each with its own difference. gps_.last is the
// current one, and whether its difference is zero decides which of the two symbol models is read,
// so a wrong difference would also misread the symbols that follow.
class GpsTime11V2 final : public PointwiseItemDecoder {
public:
    GpsTime11V2() : multi_(516), zero_(6), ic_(32, 9) {}

    void init(const uint8_t* first) override {
        gps_.start(load_le64(first));
        multi_.reset(516);
        zero_.reset(6);
        ic_.reset();
    }

    void decode(ArithmeticDecoder& dec, uint8_t* out) override { step(dec, out); }
    [[gnu::always_inline]] void step(ArithmeticDecoder& dec, uint8_t* out) {
        // A damaged stream could keep switching sequences; a valid one switches at most a few times. What
        // follows the switches is decoded after the loop, so that each way of reading a time is inlined once.
        GpsStep next = GpsStep::Same;
        uint32_t s = 0;
        for (int guard = 0; guard < 8; ++guard) {
            // Without a difference there is nothing to multiply, so the small alphabet is used: 0
            // keeps the time, 1 reads a first difference, 2 a full time, and 3 to 5 move on by 1
            // to 3 sequences.
            if (gps_.diff[gps_.last] == 0) {
                s = dec.decode_symbol(zero_);
                if (s == 1) {
                    next = GpsStep::FirstDifference;
                } else if (s == 2) {
                    next = GpsStep::Full;
                } else if (s > 2) {
                    // The mask keeps the index within 0 to 3: from sequence 3, symbol 4 gives (3 +
                    // 4 - 2) & 3 = 1. The loop then reads another symbol for the new sequence.
                    gps_.last = (gps_.last + s - 2) & 3;
                    continue;
                }
            } else {
                s = dec.decode_symbol(multi_);
                // Symbols below 511 are handed to gps_.read along with the step, 511 leaves the
                // step at Same, 512 asks for a full time and 513 to 515 switch sequences.
                if (s < 511) {
                    next = GpsStep::Multiple;
                } else if (s == 512) {
                    next = GpsStep::Full;
                } else if (s > 512) {
                    gps_.last = (gps_.last + s - 512) & 3;
                    continue;
                }
            }
            break;
        }
        gps_.read(dec, ic_, next, s);
        store_le<uint64_t>(out, gps_.current());
    }

private:
    GpsTimeSequences gps_;
    SymbolModel multi_, zero_;
    IntegerDecompressor ic_;
};

// Follows a single sequence. The time is handled as a 64-bit integer, and diff_ is the reference
// difference whose multiples predict the next steps; while it is zero, the three-symbol model is
// read instead.
class GpsTime11V1 final : public PointwiseItemDecoder {
public:
    GpsTime11V1() : multi_(512), zero_(3), ic_(32, 6) {}

    void init(const uint8_t* first) override {
        time_ = load_le64(first);
        diff_ = 0;
        count_ = 0;
        multi_.reset(512);
        zero_.reset(3);
        ic_.reset();
    }

    void decode(ArithmeticDecoder& dec, uint8_t* out) override {
        if (diff_ == 0) {
            const uint32_t s = dec.decode_symbol(zero_);
            if (s == 1) {
                diff_ = ic_.decompress(dec, 0, 0);
                // Widened with its sign before the unsigned addition, so that a difference of -1
                // steps back by one rather than forward by 4294967295.
                time_ += static_cast<uint64_t>(static_cast<int64_t>(diff_));
            } else if (s == 2) {
                time_ = dec.read_int64();
            }
        } else {
            const uint32_t s = dec.decode_symbol(multi_);
            // Symbol 510 stores a full time and leaves diff_ as it was; 511 matches neither branch
            // and repeats the previous time.
            if (s < 510) {
                int32_t d;
                const uint32_t diff = static_cast<uint32_t>(diff_);
                // Symbol 1 makes the decoded step the new reference. The others only predict from
                // it: with diff_ = 1000, symbol 12 predicts 12000 in context 4, and symbol 0
                // predicts 250 in context 2. The contexts part small multiples from large ones.
                if (s == 1) {
                    d = ic_.decompress(dec, diff_, 1);
                    diff_ = d;
                    count_ = 0;
                } else if (s == 0) {
                    d = ic_.decompress(dec, diff_ / 4, 2);
                    count_rule(d);
                } else if (s < 10) {
                    d = ic_.decompress(dec, static_cast<int32_t>(s * diff), 3);
                } else if (s < 50) {
                    d = ic_.decompress(dec, static_cast<int32_t>(s * diff), 4);
                } else {
                    d = ic_.decompress(dec, static_cast<int32_t>(s * diff), 5);
                    // 509 is the largest multiple that can be expressed, so like symbol 0 it hints
                    // that the reference no longer fits.
                    if (s == 509) count_rule(d);
                }
                time_ += static_cast<uint64_t>(static_cast<int64_t>(d));
            } else if (s == 510) {
                time_ = dec.read_int64();
            }
        }
        store_le<uint64_t>(out, time_);
    }

private:
    // Counts steps at either end of the range of multiples. The fourth since the last restart
    // makes its step the new reference; symbols 2 to 508 in between do not restart the count.
    void count_rule(int32_t d) {
        if (++count_ > 3) {
            diff_ = d;
            count_ = 0;
        }
    }
    uint64_t time_ = 0;
    int32_t diff_ = 0;
    int32_t count_ = 0;
    SymbolModel multi_, zero_;
    IntegerDecompressor ic_;
};

class Rgb12V2 final : public PointwiseItemDecoder {
public:
    void init(const uint8_t* first) override {
        std::memcpy(last_, first, 6);
        models_.reset();
    }
    void decode(ArithmeticDecoder& dec, uint8_t* out) override { step(dec, out); }
    [[gnu::always_inline]] void step(ArithmeticDecoder& dec, uint8_t* out) {
        uint16_t value[3];
        // Decoded against the previous colour, which the loop below then replaces for the next
        // point.
        decode_rgb_v2(dec, models_, last_, value);
        for (int c = 0; c < 3; ++c) {
            last_[c] = value[c];
            store_le<uint16_t>(out + 2 * c, value[c]);
        }
    }

private:
    uint16_t last_[3];
    RgbModels models_;
};

// Predicts each colour byte from the same byte of the previous point, without using one channel
// for another.
class Rgb12V1 final : public PointwiseItemDecoder {
public:
    Rgb12V1() : used_(64), ic_(8, 6) {}
    void init(const uint8_t* first) override {
        std::memcpy(last_, first, 6);
        used_.reset(64);
        ic_.reset();
    }
    void decode(ArithmeticDecoder& dec, uint8_t* out) override {
        const uint32_t s = dec.decode_symbol(used_);
        for (uint32_t c = 0; c < 3; ++c) {
            uint32_t low = last_[c] & 0xFF;
            uint32_t high = last_[c] >> 8;
            // Bit 2c of the mask marks the low byte of channel c and bit 2c + 1 its high byte. A
            // mask of 9 thus reads the low byte of channel 0 and the high byte of channel 1, each
            // in its own context.
            if (s & (1u << (2 * c))) low = static_cast<uint8_t>(ic_.decompress(dec, static_cast<int32_t>(low), 2 * c));
            if (s & (2u << (2 * c)))
                high = static_cast<uint8_t>(ic_.decompress(dec, static_cast<int32_t>(high), 2 * c + 1));
            last_[c] = static_cast<uint16_t>(low | (high << 8));
        }
        std::memcpy(out, last_, 6);
    }

private:
    uint16_t last_[3];
    SymbolModel used_;
    IntegerDecompressor ic_;
};

class ByteV2 final : public PointwiseItemDecoder {
public:
    explicit ByteV2(uint16_t size) : last_(size), models_(size, 256) {}
    void init(const uint8_t* first) override {
        std::memcpy(last_.data(), first, last_.size());
        models_.reset();
    }
    void decode(ArithmeticDecoder& dec, uint8_t* out) override {
        // Each byte position has its own model, and the symbol is a difference modulo 256: 0xF0
        // plus 0x20 becomes 0x10.
        for (uint32_t i = 0; i < last_.size(); ++i)
            last_[i] = fold8(last_[i] + static_cast<int32_t>(dec.decode_symbol(models_[i])));
        std::memcpy(out, last_.data(), last_.size());
    }

private:
    std::vector<uint8_t> last_;
    LazySymbolModels models_;
};

class ByteV1 final : public PointwiseItemDecoder {
public:
    explicit ByteV1(uint16_t size) : last_(size), ic_(8, size) {}
    void init(const uint8_t* first) override {
        std::memcpy(last_.data(), first, last_.size());
        ic_.reset();
    }
    void decode(ArithmeticDecoder& dec, uint8_t* out) override {
        // Each byte position is its own context. decompress takes the old byte as prediction and
        // returns the new value, so nothing is added here.
        for (uint32_t i = 0; i < last_.size(); ++i)
            last_[i] = static_cast<uint8_t>(ic_.decompress(dec, last_[i], i));
        std::memcpy(out, last_.data(), last_.size());
    }

private:
    std::vector<uint8_t> last_;
    IntegerDecompressor ic_;
};

}  // namespace

RgbModels::RgbModels() = default;

void RgbModels::reset() {
    used.reset();
    bytes.reset();
}

// Version 1 gets the first decoders, and other versions get the second. ItemwiseRecords stores the
// result as it comes, so the lists passed to it must hold only the types handled here.
std::unique_ptr<PointwiseItemDecoder> make_pointwise_item_decoder(const LazItem& item) {
    switch (item.type) {
        case ItemType::Point10:
            if (item.version == 1) return std::make_unique<Point10V1>();
            return std::make_unique<Point10V2>();
        case ItemType::GpsTime11:
            if (item.version == 1) return std::make_unique<GpsTime11V1>();
            return std::make_unique<GpsTime11V2>();
        case ItemType::Rgb12:
            if (item.version == 1) return std::make_unique<Rgb12V1>();
            return std::make_unique<Rgb12V2>();
        case ItemType::Byte:
            if (item.version == 1) return std::make_unique<ByteV1>(item.size);
            return std::make_unique<ByteV2>(item.size);
        case ItemType::WavePacket13:
            return make_wavepacket13_decoder();
        default:
            return nullptr;
    }
}


namespace {

// The items of a record decoded one after another through their own decoders.
class ItemwiseRecords final : public PointwiseRecordDecoder {
public:
    explicit ItemwiseRecords(const std::vector<LazItem>& items) {
        for (const LazItem& item : items) {
            decoders_.push_back(make_pointwise_item_decoder(item));
            sizes_.push_back(item.size);
            record_length_ += item.size;
        }
    }
    void init(const uint8_t* first) override {
        for (size_t i = 0; i < decoders_.size(); ++i) {
            // Each decoder sees only its own part of the raw record, found by adding up the sizes
            // of the items before it.
            decoders_[i]->init(first);
            first += sizes_[i];
        }
    }
    void decode(ArithmeticDecoder& dec, uint8_t* out, uint64_t count) override {
        // Records form the outer loop because the items of one point lie next to each other in the
        // shared stream.
        for (uint64_t n = 0; n < count; ++n) {
            uint8_t* item_out = out;
            for (size_t i = 0; i < decoders_.size(); ++i) {
                decoders_[i]->decode(dec, item_out);
                item_out += sizes_[i];
            }
            out += record_length_;
        }
    }

private:
    // decoders_ and sizes_ run in parallel, in the order of the items in the record.
    std::vector<std::unique_ptr<PointwiseItemDecoder>> decoders_;
    std::vector<uint32_t> sizes_;
    uint32_t record_length_ = 0;
};

// The common item lists of formats 0 to 3 in their second versions, decoded in one loop: the items' steps
// are inlined into it and the decoder's state is a local, so that it stays in registers from one symbol
// to the next instead of going through memory at every step.
template <typename Item>
constexpr size_t kItemSize = 0;
// These sizes must equal the bytes that the item's init reads and its step writes, because the
// offsets of the following items are built from them.
template <>
constexpr size_t kItemSize<Point10V2> = 20;
template <>
constexpr size_t kItemSize<GpsTime11V2> = 8;
template <>
constexpr size_t kItemSize<Rgb12V2> = 6;

template <typename... Items>
class FusedRecords final : public PointwiseRecordDecoder {
public:
    void init(const uint8_t* first) override {
        size_t offset = 0;
        // The comma fold runs from left to right, so for point, time and colour the offsets are 0,
        // 20 and 28.
        std::apply([&](auto&... item) {
            ((item.init(first + offset), offset += kItemSize<std::decay_t<decltype(item)>>), ...);
        }, items_);
    }
    void decode(ArithmeticDecoder& shared, uint8_t* out, uint64_t count) override {
        std::apply([&](auto&... item) {
            // While the loop runs only this copy advances; writing it back afterwards lets the
            // next call continue where this one stopped.
            ArithmeticDecoder dec = shared;
            constexpr size_t record_length = (kItemSize<Items> + ...);
            for (uint64_t n = 0; n < count; ++n) {
                uint8_t* item_out = out;
                ((item.step(dec, item_out), item_out += kItemSize<std::decay_t<decltype(item)>>), ...);
                out += record_length;
            }
            shared = dec;
        }, items_);
    }

private:
    // The type order is the item order in the record and in the stream.
    std::tuple<Items...> items_;
};

}  // namespace

std::unique_ptr<PointwiseRecordDecoder> make_pointwise_record_decoder(const std::vector<LazItem>& items) {
    // Does not check the index itself, so callers test the list's size first. It asks for version
    // 2 exactly, since the fused lists contain only second-version decoders.
    auto is = [&](size_t i, ItemType type) { return items[i].type == type && items[i].version == 2; };
    if (!items.empty() && is(0, ItemType::Point10)) {
        if (items.size() == 1) return std::make_unique<FusedRecords<Point10V2>>();
        if (items.size() == 2 && is(1, ItemType::GpsTime11)) return std::make_unique<FusedRecords<Point10V2, GpsTime11V2>>();
        if (items.size() == 2 && is(1, ItemType::Rgb12)) return std::make_unique<FusedRecords<Point10V2, Rgb12V2>>();
        if (items.size() == 3 && is(1, ItemType::GpsTime11) && is(2, ItemType::Rgb12))
            return std::make_unique<FusedRecords<Point10V2, GpsTime11V2, Rgb12V2>>();
    }
    return std::make_unique<ItemwiseRecords>(items);
}

}  // namespace vantric::platform::laz::detail
