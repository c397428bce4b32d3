// Test-side LAZ writing: an arithmetic encoder with the decoder's adaptive models, the integer compressor, and
// a layered (compressor 3) writer of POINT14, RGB14, RGBNIR14, WAVEPACKET14 and BYTE14 items with
// scanner-channel contexts.
// Files it writes are checked against an independent decoder, so the writer needs no trust of its own; it
// lets tests and benchmarks make files of any size, format, channel mix and chunk layout.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <vector>

#include "common/byte_order.h"
#include "platform/laz/chunk_table.h"
#include "platform/laz/detail/gps_time.h"
#include "platform/laz/detail/return_contexts.h"
#include "platform/laz/detail/streaming_median.h"
#include "platform/laz/las_header.h"
#include "platform/laz/laszip_vlr.h"

namespace vantric::testing::laz {

using Bytes = std::vector<uint8_t>;


// --- Arithmetic coding -------------------------------------------------------------------------------------

struct EncSymbolModel {
    // Gives all n symbols the same starting weight. Priming cycle with n makes the first update()
    // set total to n, the sum of the ones in count. For n = 2, scale is 0x40000000 and dist
    // becomes 0 and 16384, half of the 15-bit range. The interval until the next update is then
    // set apart from what update() computed: (2 + 6) >> 1 = 4 symbols.
    explicit EncSymbolModel(uint32_t n = 2) : count(n, 1), dist(n, 0), symbols(n) {
        cycle = n;
        update();
        cycle = until = (n + 6) >> 1;
    }
    // Rebuilds the cumulative table from the counts. Between two calls exactly cycle symbols are
    // coded and each adds one to a count, so adding cycle keeps total equal to the sum of count
    // without a second pass.
    void update() {
        if ((total += cycle) > (1u << 15)) {
            total = 0;
            // Halving rounds up, so a count of 1 stays 1 and no symbol drops to zero weight. With
            // total at most 32768, scale is at least 65536, and after the shift by 16 each symbol
            // still has a share of at least one unit; a share of zero could not be coded.
            for (auto& c : count) total += (c = (c + 1) >> 1);
        }
        const uint32_t scale = 0x80000000u / total;
        uint32_t sum = 0;
        for (uint32_t k = 0; k < symbols; ++k) {
            dist[k] = (scale * sum) >> 16;
            sum += count[k];
        }
        // Updates grow rarer as the statistics settle: the interval grows by a quarter up to 8 *
        // (symbols + 6). For two symbols it runs 4, 5, 6, 7, 8, 10 and so on up to 64. A decoder
        // must follow the same schedule, since a table rebuilt one symbol early or late changes
        // all the intervals after it.
        cycle = (5 * cycle) >> 2;
        if (cycle > (symbols + 6) << 3) cycle = (symbols + 6) << 3;
        until = cycle;
    }
    std::vector<uint32_t> count, dist;
    uint32_t symbols, total = 0, cycle = 0, until = 0;
};

// Adaptive model of one bit. c0 counts zeros, ct counts bits, and p0 is the share of zeros in 13
// bits, so 1 << 12 starts at one half. c0 and ct start at 1 and 2, as if one zero and one one had
// been seen, which keeps both values codable.
struct EncBitModel {
    uint32_t c0 = 1, ct = 2, p0 = 1u << 12, cycle = 4, until = 4;
    void update() {
        if ((ct += cycle) > 8192) {
            ct = (ct + 1) >> 1;
            c0 = (c0 + 1) >> 1;
            // Rounding up can make the two counts meet: c0 = 8193 and ct = 8194 both halve to
            // 4097. A one would then have no share of the interval, so ct moves to 4098.
            if (c0 == ct) ++ct;
        }
        // After four zeros c0 is 5 and ct is 6, which gives p0 = 6826 out of 8192, about five
        // sixths. The division comes first so that the product stays within 32 bits.
        p0 = (c0 * (0x80000000u / ct)) >> 18;
        cycle = (5 * cycle) >> 2;
        if (cycle > 64) cycle = 64;
        until = cycle;
    }
};

// Models made on first use, so that a chunk costs nothing for the many per-value models it never touches.
class EncModels {
public:
    EncModels(uint32_t count, uint32_t symbols) : symbols_(symbols), models_(count) {}
    void reset() {
        for (auto& m : models_) m.reset();
    }
    // A model made late starts with the same uniform counts as one made at the start, so making it
    // on demand does not change the coded bytes. The returned reference stays valid while other
    // entries are made, because each model is allocated on its own and the vector does not grow.
    EncSymbolModel& operator[](uint32_t i) {
        if (!models_[i]) models_[i] = std::make_unique<EncSymbolModel>(symbols_);
        return *models_[i];
    }

private:
    uint32_t symbols_;
    std::vector<std::unique_ptr<EncSymbolModel>> models_;
};

// Narrows an interval [base_, base_ + length_) for each coded value and sends out the top byte of
// base_ whenever length_ falls below 2^24. Between calls length_ is at least 2^24, which is what
// gives the shifts by 13, 15 and up to 19 enough bits to work with. One object codes one stream:
// finish() moves the bytes out, so nothing may be coded after it.
class ArithmeticEncoder {
public:
    void encode_bit(EncBitModel& m, uint32_t bit) {
        // A zero takes the lower part of the interval, of size x, and a one takes the rest. Since
        // p0 stays below 8192, x is less than length_ and the part for a one is not empty.
        const uint32_t x = m.p0 * (length_ >> 13);
        if (bit == 0) {
            length_ = x;
            ++m.c0;
        } else {
            add_base(x);
            length_ -= x;
        }
        if (length_ < (1u << 24)) renormalise();
        if (--m.until == 0) m.update();
    }
    void encode_symbol(EncSymbolModel& m, uint32_t s) {
        // The check comes before any state changes. Beyond it dist[s] would be read past its end.
        if (s >= m.symbols) throw std::logic_error("symbol out of the model's range");
        const uint32_t whole = length_;
        const uint32_t unit = length_ >> 15;
        const uint32_t x = m.dist[s] * unit;
        add_base(x);
        // The last symbol takes what is left of the whole interval, including the remainder lost
        // in length_ >> 15. With length_ 0xFFFFFFFF and two equal symbols, unit is 131071, symbol
        // 0 gets 2147467264 and symbol 1 gets 2147500031.
        length_ = s + 1 == m.symbols ? whole - x : m.dist[s + 1] * unit - x;
        if (length_ < (1u << 24)) renormalise();
        // The count rises after the symbol is coded, because a decoder learns the symbol only at
        // that point and has to code the next one with the same table.
        ++m.count[s];
        if (--m.until == 0) m.update();
    }
    // Codes raw bits with equal probability, without a model. The value must be below 2^bits, or
    // base_ would leave the current interval.
    void write_bits(uint32_t bits, uint32_t value) {
        // Longer values are split so that length_ does not run out of precision: at 19 bits the
        // smallest length_, 2^24, still leaves 32. A 23-bit value goes out as its low 16 bits and
        // then its high 7.
        if (bits > 19) {
            write_bits(16, value & 0xFFFF);
            value >>= 16;
            bits -= 16;
        }
        length_ >>= bits;
        add_base(value * length_);
        if (length_ < (1u << 24)) renormalise();
    }
    void write_int(uint32_t value) {
        write_bits(16, value & 0xFFFF);
        write_bits(16, value >> 16);
    }
    // Ends the stream with a value inside the final interval; the padding after it is never read.
    // Flushes as many bytes as a decoder reads for the same symbols (four in all), so that a stream is read
    // exactly to its end, as decoders check.
    Bytes finish() {
        // Both branches emit four bytes. A long interval renormalises once and gets three zeros, a
        // short one renormalises twice and gets two. An encoder that coded nothing yields 01 00 00
        // 00, which is what a present layer or a pointwise stream holds when its chunk has a
        // single point.
        constexpr uint32_t kMinLength = 1u << 24;
        const uint32_t before = base_;
        const bool long_interval = length_ > 2 * kMinLength;
        // The step into the interval is large enough that cutting base_ to the bytes sent out
        // still leaves a value at or above the old base_ and below its end: one byte after a step
        // of 2^24 if length_ exceeds 2^25, otherwise two bytes after a step of 2^23.
        base_ += long_interval ? kMinLength : kMinLength >> 1;
        // The length is set by hand to steer renormalise(): 2^23 passes the limit after one shift
        // by 8, 2^15 after two.
        length_ = long_interval ? kMinLength >> 1 : kMinLength >> 9;
        if (base_ < before) carry();
        renormalise();
        for (int i = 0; i < (long_interval ? 3 : 2); ++i) out_.push_back(0);
        return std::move(out_);
    }

private:
    void carry() {
        // Adds one to the bytes already sent, as in a sum on paper: 12 FF FF becomes 13 00 00.
        // Bytes in out_ are therefore not final until finish(), and the stream cannot be handed on
        // piece by piece.
        size_t i = out_.size();
        while (i > 0 && out_[i - 1] == 0xFF) out_[--i] = 0;
        if (i > 0) ++out_[i - 1];
    }
    void renormalise() {
        // Sends at least one byte whatever the length, so callers test length_ first. The top byte
        // has to leave before base_ is shifted, as the shift drops it.
        do {
            out_.push_back(static_cast<uint8_t>(base_ >> 24));
            base_ <<= 8;
        } while ((length_ <<= 8) < (1u << 24));
    }
    void add_base(uint32_t x) {
        // Unsigned addition wraps on overflow, so a sum smaller than the old base_ means that a
        // carry has to go into the bytes already sent.
        const uint32_t before = base_;
        base_ += x;
        if (base_ < before) carry();
    }

    Bytes out_;
    uint32_t base_ = 0;
    uint32_t length_ = 0xFFFFFFFFu;
};

// The integer compressor: the correction's bit length k under a context, then the correction itself under
// models shared by the contexts.
class IntegerCompressor {
public:
    explicit IntegerCompressor(uint32_t bits = 16, uint32_t contexts = 1)
        : bits_(bits), k_models_(contexts, bits + 1) {
        correctors_.reserve(bits);
        for (uint32_t k = 1; k <= bits; ++k) correctors_.emplace_back(1u << (k < 8 ? k : 8));
    }
    void compress(ArithmeticEncoder& enc, int32_t prediction, int32_t real, uint32_t context) {
        // The subtraction is done in 64 bits, since the difference of two 32-bit values may need
        // 33.
        int64_t c = static_cast<int64_t>(real) - static_cast<int64_t>(prediction);
        if (bits_ < 32) {
            // For narrow fields the correction is folded into a signed range of that width,
            // because a decoder can add it back modulo 2^bits. With 16 bits, a prediction of 65535
            // and a real value of 0 give -65535, which becomes +1.
            const int64_t range = int64_t{1} << bits_;
            const int64_t low = -(range >> 1);
            if (c < low) c += range;
            else if (c > low + range - 1) c -= range;
        } else {
            c = static_cast<int32_t>(static_cast<uint32_t>(real) - static_cast<uint32_t>(prediction));
        }
        // Shifts the positive side by one so that the values fill the bit lengths evenly: k = 0
        // holds 0 and 1, k = 1 holds -1 and 2, k = 2 holds -3, -2, 3 and 4.
        const uint64_t magnitude = c <= 0 ? static_cast<uint64_t>(-c) : static_cast<uint64_t>(c - 1);
        uint32_t k = 0;
        while (k < 32 && (magnitude >> k) != 0) ++k;
        // Kept for callers, which use the size of this correction as context for the next field.
        // The order of compress() calls is thus part of the format.
        k_ = k;
        enc.encode_symbol(k_models_[context], k);
        if (k == 0) {
            enc.encode_bit(bit0_, static_cast<uint32_t>(c));
        } else if (k < 32) {
            // Packs the two halves of a bit length into 0 to 2^k - 1, negatives first. For k = 2,
            // the corrections -3, -2, 3 and 4 become 0, 1, 2 and 3.
            const uint32_t v = c < 0 ? static_cast<uint32_t>(c + ((int64_t{1} << k) - 1)) : static_cast<uint32_t>(c - 1);
            if (k <= 8) {
                enc.encode_symbol(correctors_[k - 1], v);
            } else {
                const uint32_t low_bits = k - 8;
                // A correction of 1000 has k = 10 and v = 999: the model codes 999 >> 2 = 249,
                // then two raw bits carry 3, and 249 * 4 + 3 is 999 again.
                enc.encode_symbol(correctors_[k - 1], v >> low_bits);
                enc.write_bits(low_bits, v & ((1u << low_bits) - 1));
            }
        }
    }
    uint32_t k() const { return k_; }

private:
    uint32_t bits_;
    uint32_t k_ = 0;
    EncModels k_models_;
    EncBitModel bit0_;
    std::vector<EncSymbolModel> correctors_;
};

// A GPS time against the four sequences of previous times, as the common writers code it: unchanged (pointwise
// only; the layered coder flags a change elsewhere), a multiple of the sequence's difference with a correction,
// a switch to a stored sequence within 32 bits of it, or a new sequence in full. The layered codes of the
// switches and of a full time sit one below the pointwise ones, which keep a code for "unchanged".
inline void encode_gps_time(ArithmeticEncoder& enc, EncSymbolModel& zero, EncSymbolModel& multi, IntegerCompressor& ic,
                            platform::laz::detail::GpsTimeSequences& t, uint64_t time, bool layered) {
    // Pointwise, the zero model uses 0 for unchanged, 1 for a first difference, 2 for a full time
    // and 3 to 5 for switches. Layered drops the first and has 0, 1 and 2 to 4. In the other model
    // a full time is 512 or 511, with the switches in the three codes after it.
    const uint32_t zero_first = layered ? 0 : 1, zero_full = layered ? 1 : 2, multi_full = layered ? 511 : 512;
    auto difference = [&](uint32_t sequence, int32_t& d) {
        // Times are compared as raw 64-bit patterns, not as floating-point numbers. The unsigned
        // subtraction wraps, and the result counts as near when it survives the cut to 32 bits.
        const auto delta = static_cast<int64_t>(time - t.times[sequence]);
        d = static_cast<int32_t>(delta);
        return delta == d;
    };
    int32_t d = 0;
    // Runs at most twice. A switch is made only to a sequence within 32 bits of the time, so the
    // second round either finds the time unchanged or leaves the loop with d set, and codes it
    // against the new sequence.
    for (;;) {
        const bool no_diff = t.diff[t.last] == 0;
        // The model depends on whether the current sequence has a difference yet. It is picked
        // again after a switch, since the new sequence may differ in this.
        EncSymbolModel& model = no_diff ? zero : multi;
        if (!layered && time == t.times[t.last]) {
            enc.encode_symbol(model, no_diff ? 0 : 511);
            return;
        }
        if (difference(t.last, d)) break;
        uint32_t i = 1;
        // Tries the other three sequences in ring order from the current one. The first match
        // wins, and its distance i, 1 to 3, is what gets coded.
        for (int32_t other; i < 4 && !difference((t.last + i) & 3, other);) ++i;
        if (i < 4) {
            enc.encode_symbol(model, (no_diff ? zero_full : multi_full) + i);
            t.last = (t.last + i) & 3;
            continue;
        }
        enc.encode_symbol(model, no_diff ? zero_full : multi_full);
        // The slot is counted from the last one started, not from the one in use, so the sequence
        // that was started longest ago is overwritten.
        t.next = (t.next + 1) & 3;
        // The upper half is predicted from the sequence in use and the lower half goes raw. This
        // must precede the store below, because t.next may be the very slot that t.last refers to.
        ic.compress(enc, static_cast<int32_t>(t.times[t.last] >> 32), static_cast<int32_t>(time >> 32), 8);
        enc.write_int(static_cast<uint32_t>(time));
        t.times[t.next] = time;
        t.last = t.next;
        // A zero difference marks the sequence as having none, so the next time in it takes the
        // zero model and sets the difference.
        t.diff[t.last] = 0;
        t.count[t.last] = 0;
        return;
    }
    const uint32_t l = t.last;
    if (t.diff[l] == 0) {
        enc.encode_symbol(zero, zero_first);
        ic.compress(enc, 0, d, 0);
        t.diff[l] = d;
        t.count[l] = 0;
        t.times[l] = time;
        return;
    }
    const int32_t step = t.diff[l];
    // Multiplies as unsigned so that a large multiple wraps in a defined way instead of
    // overflowing a signed integer.
    auto times = [&](int32_t m) { return static_cast<int32_t>(static_cast<uint32_t>(m) * static_cast<uint32_t>(step)); };
    const float ratio = static_cast<float>(d) / static_cast<float>(step);
    uint32_t symbol, context;
    int32_t prediction;
    bool extreme = false;
    // Multiples beyond the coded range are clamped: 500 and up share symbol 500, -10 and below
    // share symbol 510. The prediction uses the clamped multiple and the correction carries the
    // rest.
    if (ratio >= 499.5f) {
        symbol = 500, prediction = times(500), context = 4, extreme = true;
    } else if (ratio <= -9.5f) {
        symbol = 510, prediction = times(-10), context = 6, extreme = true;
    } else {
        // Rounds to the nearest multiple, halves away from zero. With a step of 100, d = 310 gives
        // m = 3, a prediction of 300 and a correction of 10 in context 2. d = -210 gives m = -2,
        // symbol 502, a prediction of -200 and a correction of -10 in context 5.
        const auto m = static_cast<int32_t>(ratio >= 0 ? ratio + 0.5f : ratio - 0.5f);
        if (m == 1) symbol = 1, prediction = step, context = 1;
        else if (m > 1) symbol = static_cast<uint32_t>(m), prediction = times(m), context = m < 10 ? 2 : 3;
        else if (m < 0) symbol = static_cast<uint32_t>(500 - m), prediction = times(m), context = 5;
        else symbol = 0, prediction = 0, context = 7, extreme = true;
    }
    enc.encode_symbol(multi, symbol);
    ic.compress(enc, prediction, d, context);
    if (symbol == 1) t.count[l] = 0;
    // The fourth extreme multiple replaces the sequence's difference, so a lasting change of pulse
    // rate is picked up while a few odd gaps are not. A multiple of 1 clears the count; other
    // ordinary multiples leave it as it is.
    if (extreme && ++t.count[l] > 3) {
        t.diff[l] = d;
        t.count[l] = 0;
    }
    t.times[l] = time;
}

// The chunk table of a chunked file: the header, then counts (variable chunks only) and byte sizes.
inline Bytes encode_chunk_table(const std::vector<platform::laz::ChunkInfo>& chunks, bool variable) {
    ArithmeticEncoder enc;
    // Counts use context 0 and sizes context 1 of one compressor, so the two keep separate
    // bit-length statistics but share the correction models. Each value is predicted from the same
    // value of the chunk before, starting at zero.
    IntegerCompressor ic(32, 2);
    uint32_t previous_count = 0, previous_bytes = 0;
    for (const auto& chunk : chunks) {
        if (variable) {
            ic.compress(enc, static_cast<int32_t>(previous_count), static_cast<int32_t>(chunk.points), 0);
            previous_count = static_cast<uint32_t>(chunk.points);
        }
        ic.compress(enc, static_cast<int32_t>(previous_bytes), static_cast<int32_t>(chunk.bytes), 1);
        previous_bytes = static_cast<uint32_t>(chunk.bytes);
    }
    Bytes table;
    // Two plain 32-bit words, a zero and the number of chunks, stand before the coded part. A file
    // without chunks still gets the four bytes of an empty stream, 12 bytes in all.
    append_le<uint32_t>(table, 0);
    append_le<uint32_t>(table, static_cast<uint32_t>(chunks.size()));
    const Bytes coded = enc.finish();
    table.insert(table.end(), coded.begin(), coded.end());
    return table;
}

// --- Layered point items ------------------------------------------------------------------------------------

namespace layered {

using platform::laz::detail::kReturnMap6;
using platform::laz::detail::clamp8;

// The 30 standard bytes of a record, unpacked. time holds the raw bits of the time, so a change
// means any change of bits. time_changed is not in the record; it is coder state that selects the
// change model for the next point.
struct Point {
    int32_t x = 0, y = 0, z = 0;
    uint16_t intensity = 0;
    uint32_t r = 0, n = 0, flags = 0, channel = 0, direction = 0, edge = 0;
    uint8_t classification = 0, user = 0;
    int16_t scan = 0;
    uint16_t source = 0;
    uint64_t time = 0;
    bool time_changed = false;

    static Point read(const uint8_t* p) {
        Point q;
        // Copies byte by byte because records are not aligned for these types. The bytes are taken
        // in host order, so this relies on a little-endian machine.
        std::memcpy(&q.x, p, 4);
        std::memcpy(&q.y, p + 4, 4);
        std::memcpy(&q.z, p + 8, 4);
        std::memcpy(&q.intensity, p + 12, 2);
        // Return number in the low half and number of returns in the high half: 0x31 is return 1
        // of 3.
        q.r = p[14] & 15;
        q.n = p[14] >> 4;
        q.flags = p[15] & 15;
        q.channel = (p[15] >> 4) & 3;
        q.direction = (p[15] >> 6) & 1;
        q.edge = p[15] >> 7;
        q.classification = p[16];
        q.user = p[17];
        std::memcpy(&q.scan, p + 18, 2);
        std::memcpy(&q.source, p + 20, 2);
        std::memcpy(&q.time, p + 22, 8);
        return q;
    }
};

// The order of the point layers within a chunk, both for their sizes and their data. kPointLayers
// is their count, so it has to stay last. The XY layer also carries the change mask, the channel
// and the return numbers, which the other layers depend on.
enum Layer { kXY, kZ, kClass, kFlags, kIntensity, kScan, kUser, kSource, kTime, kPointLayers };

// All the adaptive state of one scanner channel. The first number given to a set of models is how
// many contexts it has and must cover each index that encode() computes; the second is the symbol
// count, or the bit width for an IntegerCompressor.
struct PointContext {
    PointContext()
        : changed(8, 128), channel(1, 3), returns(16, 16), return_number(16, 16), return_same(1, 13),
          classification(64, 256), flags(64, 64), user(64, 256), time_multi(1, 515), time_zero(1, 5), dx(32, 2),
          dy(32, 22), z(32, 20), intensity(16, 4), scan(16, 2), source(16, 1), time(32, 9) {}
    bool used = false;
    Point last;
    std::array<uint16_t, 8> last_intensity{};
    std::array<int32_t, 8> last_z{};
    // Indexed by twice the return map's value plus one if the time changed, so the twelve entries
    // require the map to give 0 to 5.
    platform::laz::detail::StreamingMedian5 x_median[12], y_median[12];
    platform::laz::detail::GpsTimeSequences times;
    EncModels changed, channel, returns, return_number, return_same, classification, flags, user, time_multi,
        time_zero;
    IntegerCompressor dx, dy, z, intensity, scan, source, time;
};

// Codes the standard fields of a chunk's points into separate streams. start() takes the chunk's
// first record, which is stored raw and only seeds the state, and encode() takes each later record
// in order. Both hand back the context that the colour, wave and extra-byte items must use for the
// same point.
class PointEncoder {
public:
    explicit PointEncoder(uint16_t version) : v4_(version >= 4) {}

    void start(const uint8_t* first, const std::array<bool, kPointLayers>& present, uint32_t& context) {
        for (auto& c : contexts_) c.reset();
        present_ = present;
        const Point seed = Point::read(first);
        current_ = seed.channel;
        create(current_, seed);
        context = current_;
    }

    void encode(const uint8_t* record, ArithmeticEncoder* s, uint32_t& context) {
        const Point p = Point::read(record);
        PointContext* old = contexts_[current_].get();
        const Point& seed = old->last;
        // Describes the previous point in three bits: first return, last return, time changed.
        // That is all a decoder knows before it has read the change mask.
        const uint32_t lpr = (seed.r == 1 ? 1u : 0u) + (seed.r >= seed.n ? 2u : 0u) + (seed.time_changed ? 4u : 0u);
        const bool switched = p.channel != current_;
        // The channel is coded as a step in the ring of four, less one, because a step of zero is
        // already ruled out by the mask. From channel 3 to channel 1 the symbol is (1 + 4 - 3 - 1)
        // & 3 = 1.
        const uint32_t channel_symbol = (p.channel + 4 - current_ - 1) & 3;
        if (switched) {
            // A channel seen for the first time starts from the previous point's values, whichever
            // channel that point was in. A channel used before resumes from its own last point.
            if (!contexts_[p.channel] || !contexts_[p.channel]->used) create(p.channel, seed);
            current_ = p.channel;
        }
        PointContext& c = *contexts_[current_];
        Point& l = c.last;
        l.channel = current_;
        // From here on the comparison is with the last point of this channel, which need not be
        // the point just before in the file.
        const bool time_changed = p.time != l.time;
        const uint32_t lr = l.r;
        // Two bits for the return number: same, one more, one less (both modulo 16), or 3 for
        // anything else, which is then coded apart. After return 3, the numbers 3, 4, 2 and 7 give
        // 0, 1, 2 and 3.
        uint32_t code = 3;
        if (p.r == lr) code = 0;
        else if (p.r == ((lr + 1) & 15)) code = 1;
        else if (p.r == ((lr + 15) & 15)) code = 2;
        const uint32_t cv = (switched ? 64u : 0u) | (p.source != l.source ? 32u : 0u) | (time_changed ? 16u : 0u) |
                            (p.scan != l.scan ? 8u : 0u) | (p.n != l.n ? 4u : 0u) | code;
        ArithmeticEncoder& xy = s[kXY];
        // The mask and the channel step use the models of the old context, since a decoder can
        // pick the new one only after reading them.
        xy.encode_symbol(old->changed[lpr], cv);
        if (switched) xy.encode_symbol(old->channel[0], channel_symbol);
        // Under the version 3 rule the channel is passed on only for a point that switches, and 0
        // otherwise. For points in channels 0, 2 and 2 the later items see 0, 2 and 0, while
        // version 4 gives 0, 2 and 2.
        context = v4_ ? current_ : (switched ? current_ : 0);
        if (cv & 4) xy.encode_symbol(c.returns[l.n], p.n);
        l.n = p.n;
        if (code == 3) {
            // A changed time means a new pulse, so the return number is coded outright. Within a
            // pulse the step is coded instead: 0, 1 and 15 are excluded by the mask, which leaves
            // 2 to 14, shifted down to the 13 symbols of return_same. From return 1 to return 5
            // the symbol is 2.
            if (time_changed) xy.encode_symbol(c.return_number[lr], p.r);
            else xy.encode_symbol(c.return_same[0], (p.r - lr - 2) & 15);
        }
        l.r = p.r;
        const uint32_t n = l.n, r = l.r;
        const uint32_t m = kReturnMap6[n][r];
        const uint32_t level = std::min<uint32_t>(static_cast<uint32_t>(std::abs(int(n) - int(r))), 7);
        // 3 for a single return, 2 for the first of several, 1 for the last and 0 for one in
        // between.
        const uint32_t cpr = (r == 1 ? 2u : 0u) + (r >= n ? 1u : 0u);
        const uint32_t one = n == 1 ? 1 : 0;
        const uint32_t j = 2 * m + (time_changed ? 1 : 0);
        const auto dx = static_cast<int32_t>(static_cast<uint32_t>(p.x) - static_cast<uint32_t>(l.x));
        // The median is read before the new difference is added, because a decoder has only the
        // earlier differences when it predicts this one.
        c.dx.compress(xy, c.x_median[j].get(), dx, one);
        c.x_median[j].add(dx);
        uint32_t k = c.dx.k();
        const auto dy = static_cast<int32_t>(static_cast<uint32_t>(p.y) - static_cast<uint32_t>(l.y));
        // A large miss in x makes a large miss in y likely, so the bit length of the x correction
        // picks the context. Its lowest bit is dropped to make room for the single-return flag: k
        // = 7 on a single return gives 6 + 1 = 7, and the range 0 to 21 fills the 22 contexts.
        c.dy.compress(xy, c.y_median[j].get(), dy, one + (k < 20 ? (k & ~1u) : 20));
        c.y_median[j].add(dy);
        l.x = p.x;
        l.y = p.y;
        if (present_[kZ]) {
            k = (c.dx.k() + c.dy.k()) / 2;
            // Height is predicted from the last one at the same distance between return number and
            // number of returns, so ground and canopy returns do not spoil each other's
            // prediction. The context averages the bit lengths of x and y.
            c.z.compress(s[kZ], c.last_z[level], p.z, one + (k < 18 ? (k & ~1u) : 18));
            c.last_z[level] = p.z;
            l.z = p.z;
        }
        // When a layer is absent the stored value is left as it was seeded. That stays correct
        // because a layer is absent only if the value equals the first record's throughout the
        // chunk.
        if (present_[kClass]) {
            s[kClass].encode_symbol(c.classification[((l.classification & 31u) << 1) + (cpr == 3 ? 1u : 0u)],
                                    p.classification);
            l.classification = p.classification;
        }
        if (present_[kFlags]) {
            s[kFlags].encode_symbol(c.flags[(l.edge << 5) | (l.direction << 4) | l.flags],
                                    (p.edge << 5) | (p.direction << 4) | p.flags);
            l.edge = p.edge;
            l.direction = p.direction;
            l.flags = p.flags;
        }
        if (present_[kIntensity]) {
            // Eight remembered intensities, by kind of return and by whether the time changed. The
            // compressor's context is the kind of return alone.
            const uint32_t q = (cpr << 1) | (time_changed ? 1u : 0u);
            c.intensity.compress(s[kIntensity], c.last_intensity[q], p.intensity, cpr);
            c.last_intensity[q] = p.intensity;
            l.intensity = p.intensity;
        }
        if (present_[kScan] && (cv & 8)) {
            c.scan.compress(s[kScan], l.scan, p.scan, time_changed ? 1 : 0);
            l.scan = p.scan;
        }
        if (present_[kUser]) {
            s[kUser].encode_symbol(c.user[l.user >> 2], p.user);
            l.user = p.user;
        }
        if (present_[kSource] && (cv & 32)) {
            c.source.compress(s[kSource], l.source, p.source, 0);
            l.source = p.source;
        }
        if (present_[kTime] && time_changed) {
            write_time(c, s[kTime], p.time);
            l.time = p.time;
        }
        // Set last, as the next call reads it through the old context to choose the change model.
        l.time_changed = time_changed;
    }

private:
    static void write_time(PointContext& c, ArithmeticEncoder& enc, uint64_t time) {
        encode_gps_time(enc, c.time_zero[0], c.time_multi[0], c.time, c.times, time, true);
    }

    // Fills the remembered intensities and heights for all slots from the seed, so that the first
    // prediction in any slot starts from a nearby point instead of from zero.
    void create(uint32_t channel, const Point& seed) {
        auto& slot = contexts_[channel];
        slot = std::make_unique<PointContext>();
        PointContext& c = *slot;
        c.used = true;
        c.last = seed;
        c.last.time_changed = false;
        c.last_intensity.fill(seed.intensity);
        c.last_z.fill(seed.z);
        c.times.start(seed.time);
    }

    bool v4_;
    uint32_t current_ = 0;
    std::array<bool, kPointLayers> present_{};
    // Empty until the channel first appears in the chunk; start() clears them, so nothing carries
    // over between chunks.
    std::array<std::unique_ptr<PointContext>, 4> contexts_;
};

// The channel bookkeeping of the items after the point item, as the decoder does it (the version-3 rule
// keeps the previous context's storage for the one point that switches to an already used context).
template <typename Context>
class ContextItems {
public:
    ContextItems(uint16_t version, size_t size) : v4_(version >= 4), size_(size) {}
    void start(const uint8_t* first, uint32_t context) {
        for (auto& c : contexts_) c.reset();
        current_ = context;
        create(context, first);
    }
    // Returns the storage that holds the previous values. The caller predicts from it and then
    // writes the new values back into it, so the choice made here decides both what a point is
    // compared with and which context remembers it.
    uint8_t* switch_to(uint32_t context) {
        uint8_t* previous = contexts_[current_]->last.data();
        if (context != current_) {
            current_ = context;
            if (!contexts_[context]) {
                create(context, previous);
                // A fresh context holds a copy of the previous values, so the prediction is the
                // same either way, but the new values must be written into its own storage.
                previous = contexts_[context]->last.data();
            }
            // Without this, on a return to a used context, the values would come from and go back
            // to the old context while the models already belong to the new one. That is the
            // version 3 behaviour.
            if (v4_) previous = contexts_[context]->last.data();
        }
        return previous;
    }
    Context& current() { return *contexts_[current_]; }

private:
    // Context must be constructible from a size and have a byte vector named last of at least that
    // size. The seed lies in another slot, which stays alive here.
    void create(uint32_t context, const uint8_t* seed) {
        contexts_[context] = std::make_unique<Context>(size_);
        std::memcpy(contexts_[context]->last.data(), seed, size_);
    }
    bool v4_;
    size_t size_;
    uint32_t current_ = 0;
    std::array<std::unique_ptr<Context>, 4> contexts_;
};

struct ColorContext {
    explicit ColorContext(size_t size) : last(size), used(1, 128), bytes(6, 256), nir_used(1, 4), nir(2, 256) {}
    Bytes last;
    EncModels used, bytes, nir_used, nir;
};

inline void encode_rgb(ArithmeticEncoder& enc, ColorContext& c, const uint8_t* previous, const uint8_t* value) {
    uint16_t p[3], v[3];
    std::memcpy(p, previous, 6);
    std::memcpy(v, value, 6);
    auto lo = [](uint16_t x) { return int32_t{x & 0xFF}; };
    auto hi = [](uint16_t x) { return int32_t{x >> 8}; };
    // A grey value has three equal channels. Bit 64 stays clear for it, and a decoder copies red
    // to the others, so green and blue cost nothing.
    const bool color = v[1] != v[0] || v[2] != v[0];
    // One bit for each byte that differs from the previous colour: low and high byte of red, then
    // of green, then of blue. With the colour bit this makes the 128 symbols of the used model.
    uint32_t s = (lo(v[0]) != lo(p[0]) ? 1u : 0u) | (hi(v[0]) != hi(p[0]) ? 2u : 0u);
    if (color) {
        s |= 64u | (lo(v[1]) != lo(p[1]) ? 4u : 0u) | (hi(v[1]) != hi(p[1]) ? 8u : 0u) |
             (lo(v[2]) != lo(p[2]) ? 16u : 0u) | (hi(v[2]) != hi(p[2]) ? 32u : 0u);
    }
    enc.encode_symbol(c.used[0], s);
    // Byte differences are coded modulo 256: from 250 to 3 the symbol is 9.
    if (s & 1) enc.encode_symbol(c.bytes[0], (lo(v[0]) - lo(p[0])) & 0xFF);
    if (s & 2) enc.encode_symbol(c.bytes[1], (hi(v[0]) - hi(p[0])) & 0xFF);
    if (!color) return;
    int32_t e = lo(v[0]) - lo(p[0]);
    // Green is expected to move as red did. If red's low byte goes from 100 to 110 and green's
    // from 50 to 61, the prediction is 60 and the symbol 1.
    if (s & 4) enc.encode_symbol(c.bytes[2], (lo(v[1]) - clamp8(e + lo(p[1]))) & 0xFF);
    // Blue is expected to move by the mean of the red and green changes, so green must be coded
    // first. With changes of 10 and 11 the mean is 10; a blue byte going from 20 to 31 is
    // predicted as 30 and coded as 1. Low bytes go before high ones, so the order differs from
    // that of the mask bits.
    if (s & 16) enc.encode_symbol(c.bytes[4], (lo(v[2]) - clamp8((e + lo(v[1]) - lo(p[1])) / 2 + lo(p[2]))) & 0xFF);
    e = hi(v[0]) - hi(p[0]);
    if (s & 8) enc.encode_symbol(c.bytes[3], (hi(v[1]) - clamp8(e + hi(p[1]))) & 0xFF);
    if (s & 32) enc.encode_symbol(c.bytes[5], (hi(v[2]) - clamp8((e + hi(v[1]) - hi(p[1])) / 2 + hi(p[2]))) & 0xFF);
}

struct WaveContext {
    explicit WaveContext(size_t size)
        : last(size), index(1, 256), offset_symbol(4, 4), offset_diff(32, 1), packet_size(32, 1), return_point(32, 1),
          xyz(32, 3) {}
    Bytes last;
    EncModels index, offset_symbol;
    IntegerCompressor offset_diff, packet_size, return_point, xyz;
    int32_t last_diff = 0;
    uint32_t previous_symbol = 0;
};

// Takes the 29 bytes of a packet: index at 0, offset at 1, size at 9, return point at 13 and three
// values from 17. Both the layered writer and the first pointwise version call it, each with its
// own context.
inline void encode_wave_packet(ArithmeticEncoder& enc, WaveContext& c, const uint8_t* previous, const uint8_t* value) {
    auto u64 = [](const uint8_t* p, size_t at) { uint64_t v; std::memcpy(&v, p + at, 8); return v; };
    auto i32 = [](const uint8_t* p, size_t at) { int32_t v; std::memcpy(&v, p + at, 4); return v; };
    enc.encode_symbol(c.index[0], value[0]);
    const uint64_t last_offset = u64(previous, 1), offset = u64(value, 1);
    const auto delta = static_cast<int64_t>(offset - last_offset);
    // The cheapest form that fits is chosen. After offset 60 and size 256, an offset of 60 gives
    // 0, 316 (right behind the previous packet) gives 1, 400 gives 2 with a difference of 340, and
    // anything beyond 32 bits gives 3 with the offset in full.
    uint32_t s = 3;
    if (offset == last_offset) s = 0;
    else if (offset == last_offset + static_cast<uint32_t>(i32(previous, 9))) s = 1;
    else if (delta >= INT32_MIN && delta <= INT32_MAX) s = 2;
    // The kind of step is coded under the previous kind, since runs of packets laid end to end
    // repeat it.
    enc.encode_symbol(c.offset_symbol[c.previous_symbol], s);
    c.previous_symbol = s;
    if (s == 2) {
        c.offset_diff.compress(enc, c.last_diff, static_cast<int32_t>(delta), 0);
        c.last_diff = static_cast<int32_t>(delta);
    } else if (s == 3) {
        enc.write_int(static_cast<uint32_t>(offset));
        enc.write_int(static_cast<uint32_t>(offset >> 32));
    }
    c.packet_size.compress(enc, i32(previous, 9), i32(value, 9), 0);
    // The last four fields are coded as 32-bit patterns, whatever type they hold, so they are
    // restored bit for bit.
    c.return_point.compress(enc, i32(previous, 13), i32(value, 13), 0);
    for (uint32_t a = 0; a < 3; ++a) c.xyz.compress(enc, i32(previous, 17 + 4 * a), i32(value, 17 + 4 * a), a);
}

struct ByteContext {
    explicit ByteContext(size_t size) : last(size), models(static_cast<uint32_t>(size), 256) {}
    Bytes last;
    EncModels models;
};

}  // namespace layered

// What a layered file holds: point format 6 to 10, extra bytes after the standard fields, the item
// version (3, or 4 for the later context rule) and the chunking.
struct LayeredFileSpec {
    uint8_t format = 7;
    uint16_t extra_bytes = 0;
    uint16_t version = 3;
    uint32_t chunk_size = 50000;             // kVariableChunkSize: chunk sizes from `variable_chunks`
    std::vector<uint32_t> variable_chunks;  // point counts, used in turn
};

// Bytes of colour (RGB, and near infrared in formats 8 and 10) and whether records carry a wave packet.
inline uint16_t layered_color_size(const LayeredFileSpec& spec) {
    return spec.format == 7 ? 6 : (spec.format == 8 || spec.format == 10) ? 8 : 0;
}
inline bool layered_wave_packets(const LayeredFileSpec& spec) { return spec.format == 9 || spec.format == 10; }

inline uint16_t layered_record_length(const LayeredFileSpec& spec) {
    // Format 10 with two extra bytes gives 30 + 8 + 29 + 2 = 69.
    return static_cast<uint16_t>(30 + layered_color_size(spec) + (layered_wave_packets(spec) ? 29 : 0) +
                                 spec.extra_bytes);
}

inline std::vector<platform::laz::LazItem> layered_items(const LayeredFileSpec& spec) {
    using platform::laz::ItemType;
    // The order of the items is the order of their fields in a record and of their layers in a
    // chunk; encode_layered_chunk() lays out its streams the same way.
    std::vector<platform::laz::LazItem> items = {{ItemType::Point14, 30, spec.version}};
    if (layered_color_size(spec) == 6) items.push_back({ItemType::Rgb14, 6, spec.version});
    if (layered_color_size(spec) == 8) items.push_back({ItemType::RgbNir14, 8, spec.version});
    if (layered_wave_packets(spec)) items.push_back({ItemType::WavePacket14, 29, spec.version});
    if (spec.extra_bytes > 0) items.push_back({ItemType::Byte14, spec.extra_bytes, spec.version});
    return items;
}

// One layered chunk of `count` records.
inline Bytes encode_layered_chunk(const LayeredFileSpec& spec, const uint8_t* records, uint32_t count) {
    using namespace layered;
    const uint16_t length = layered_record_length(spec);
    const uint16_t color_size = layered_color_size(spec);
    const size_t color_layers = color_size == 8 ? 2 : color_size == 6 ? 1 : 0;
    const bool waves = layered_wave_packets(spec);
    const size_t wave_at = 30 + color_size;
    const size_t extra_at = wave_at + (waves ? 29 : 0);
    // Nine point layers, one for RGB, a second for near infrared, one for wave packets and one for
    // each extra byte. Absent layers count too, since their zero sizes are written.
    const size_t layer_count = kPointLayers + color_layers + (waves ? 1 : 0) + spec.extra_bytes;
    // A layer is left out (size 0) when its attribute never changes in the chunk, as writers do.
    auto constant = [&](auto field) {
        // Compares with the first record alone, which is enough to find any change. In a chunk of
        // one record everything is constant and just XY and Z remain.
        for (uint32_t i = 1; i < count; ++i)
            if (!(field(records + size_t{i} * length) == field(records))) return false;
        return true;
    };
    std::array<bool, kPointLayers> present{};
    present[kXY] = present[kZ] = true;
    present[kClass] = !constant([](const uint8_t* p) { return p[16]; });
    // The mask drops the two channel bits, because channel changes travel in the XY layer and must
    // not bring in a flags layer.
    present[kFlags] = !constant([](const uint8_t* p) { return p[15] & 0xCF; });
    present[kIntensity] = !constant([](const uint8_t* p) { return Point::read(p).intensity; });
    present[kScan] = !constant([](const uint8_t* p) { return Point::read(p).scan; });
    present[kUser] = !constant([](const uint8_t* p) { return p[17]; });
    present[kSource] = !constant([](const uint8_t* p) { return Point::read(p).source; });
    present[kTime] = !constant([](const uint8_t* p) { return Point::read(p).time; });
    const bool rgb_present = color_size > 0 && !constant([](const uint8_t* p) {
        return std::array<uint8_t, 6>{p[30], p[31], p[32], p[33], p[34], p[35]};
    });
    const bool nir_present = color_size == 8 && !constant([](const uint8_t* p) { return p[36] | (p[37] << 8); });
    const bool wave_present = waves && !constant([&](const uint8_t* p) {
        std::array<uint8_t, 29> packet;
        std::memcpy(packet.data(), p + wave_at, 29);
        return packet;
    });
    std::vector<bool> byte_present(spec.extra_bytes);
    for (size_t b = 0; b < spec.extra_bytes; ++b)
        byte_present[b] = !constant([&](const uint8_t* p) { return p[extra_at + b]; });

    // One encoder for each layer, in the order in which the layers are written. The pointers below
    // mark where each group starts in this vector, so it must not be resized.
    std::vector<ArithmeticEncoder> streams(layer_count);
    ArithmeticEncoder* color_streams = streams.data() + kPointLayers;
    ArithmeticEncoder* wave_stream = color_streams + color_layers;
    ArithmeticEncoder* byte_streams = wave_stream + (waves ? 1 : 0);
    PointEncoder point(spec.version);
    ContextItems<ColorContext> colors(spec.version, color_size);
    ContextItems<WaveContext> packets(spec.version, 29);
    ContextItems<ByteContext> extras(spec.version, spec.extra_bytes);
    uint32_t context = 0;
    // The point item goes first here and in the loop, since it sets the context for the other
    // items.
    point.start(records, present, context);
    if (color_size) colors.start(records + 30, context);
    if (waves) packets.start(records + wave_at, context);
    if (spec.extra_bytes) extras.start(records + extra_at, context);
    for (uint32_t i = 1; i < count; ++i) {
        const uint8_t* record = records + size_t{i} * length;
        point.encode(record, streams.data(), context);
        if (color_size) {
            // Called even if both colour layers are absent, so that the context tracking stays in
            // step with the channels.
            uint8_t* last = colors.switch_to(context);
            ColorContext& c = colors.current();
            if (rgb_present) {
                encode_rgb(color_streams[0], c, last, record + 30);
                std::memcpy(last, record + 30, 6);
            }
            if (nir_present) {
                const uint8_t lo = record[36], hi = record[37];
                const uint32_t s = (lo != last[6] ? 1u : 0u) | (hi != last[7] ? 2u : 0u);
                color_streams[1].encode_symbol(c.nir_used[0], s);
                if (s & 1) color_streams[1].encode_symbol(c.nir[0], (lo - last[6]) & 0xFF);
                if (s & 2) color_streams[1].encode_symbol(c.nir[1], (hi - last[7]) & 0xFF);
                last[6] = lo;
                last[7] = hi;
            }
        }
        if (waves) {
            uint8_t* last = packets.switch_to(context);
            if (wave_present) {
                encode_wave_packet(*wave_stream, packets.current(), last, record + wave_at);
                std::memcpy(last, record + wave_at, 29);
            }
        }
        if (spec.extra_bytes) {
            uint8_t* last = extras.switch_to(context);
            ByteContext& c = extras.current();
            for (size_t b = 0; b < spec.extra_bytes; ++b) {
                if (!byte_present[b]) continue;
                byte_streams[b].encode_symbol(c.models[static_cast<uint32_t>(b)], (record[extra_at + b] - last[b]) & 0xFF);
                last[b] = record[extra_at + b];
            }
        }
    }
    // Must list the layers in the order of streams, since both are indexed alike below.
    std::vector<bool> layer_present(present.begin(), present.end());
    if (color_size) layer_present.push_back(rgb_present);
    if (color_size == 8) layer_present.push_back(nir_present);
    if (waves) layer_present.push_back(wave_present);
    layer_present.insert(layer_present.end(), byte_present.begin(), byte_present.end());
    // An absent layer keeps an empty vector and so gets size 0. Its encoder is not finished, as
    // that would yield four bytes.
    std::vector<Bytes> layers(layer_count);
    for (size_t i = 0; i < layer_count; ++i)
        if (layer_present[i]) layers[i] = streams[i].finish();
    // The chunk is the raw first record, the point count, the layer sizes and then the layers. A
    // single format 7 point without extra bytes takes 36 + 4 + 10 * 4 + 2 * 4 = 88 bytes.
    Bytes chunk(records, records + length);
    append_le<uint32_t>(chunk, count);
    for (const Bytes& layer : layers) append_le<uint32_t>(chunk, static_cast<uint32_t>(layer.size()));
    for (const Bytes& layer : layers) chunk.insert(chunk.end(), layer.begin(), layer.end());
    return chunk;
}

// A LAS 1.4 header (375 bytes) for `count` records, with the box of their coordinates; the legacy count is
// given too when `legacy_count` is set (as formats 0 to 5 allow).
inline platform::laz::LasHeader las14_header(uint8_t format_byte, uint16_t record_length, const Bytes& records,
                                             uint32_t vlr_count, uint32_t vlr_bytes, bool legacy_count = false) {
    platform::laz::LasHeader h;
    h.global_encoding = 0x10;
    h.version_minor = 4;
    h.header_size = platform::laz::kLas14HeaderSize;
    // Points to the first byte after the variable-length records. In the chunked files written
    // below, that is the 8-byte position of the chunk table.
    h.point_data_offset = platform::laz::kLas14HeaderSize + vlr_bytes;
    h.vlr_count = vlr_count;
    h.point_format = format_byte;
    h.record_length = record_length;
    const uint64_t count = records.size() / record_length;
    h.extended_point_count = count;
    if (legacy_count) h.legacy_point_count = static_cast<uint32_t>(count);
    // Starts with the limits swapped so that the first record sets both. Without records the box
    // in the header is left alone, as these limits would make no sense there.
    std::array<int32_t, 3> lo{INT32_MAX, INT32_MAX, INT32_MAX}, hi{INT32_MIN, INT32_MIN, INT32_MIN};
    for (uint64_t i = 0; i < count; ++i)
        for (size_t a = 0; a < 3; ++a) {
            const int32_t v = load_le<int32_t>(records, i * record_length + 4 * a);
            lo[a] = std::min(lo[a], v);
            hi[a] = std::max(hi[a], v);
        }
    for (size_t a = 0; a < 3; ++a) {
        h.scale[a] = 0.001;
        if (count > 0) {
            h.max[a] = hi[a] * 0.001;
            h.min[a] = lo[a] * 0.001;
        }
    }
    return h;
}

// The uncompressed twin of a set of records.
inline Bytes write_las14(uint8_t format, uint16_t record_length, const Bytes& records) {
    Bytes file = platform::laz::write_las_header(las14_header(format, record_length, records, 0, 0));
    file.insert(file.end(), records.begin(), records.end());
    return file;
}

// The laszip variable-length record (its 54-byte header and payload).
inline Bytes laszip_record(uint16_t compressor, uint32_t chunk_size, const std::vector<platform::laz::LazItem>& items) {
    Bytes payload;
    append_le<uint16_t>(payload, compressor);
    append_le<uint16_t>(payload, 0);  // arithmetic coder
    payload.push_back(compressor == 3 ? 3 : 1);
    payload.push_back(compressor == 3 ? 4 : 0);
    append_le<uint16_t>(payload, 0);
    append_le<uint32_t>(payload, 0);
    append_le<uint32_t>(payload, chunk_size);
    append_le<int64_t>(payload, -1);
    append_le<int64_t>(payload, -1);
    append_le<uint16_t>(payload, static_cast<uint16_t>(items.size()));
    // Six bytes for each item after 34 fixed ones. The two items of a plain format 7 file make a
    // payload of 46 bytes.
    for (const auto& item : items) {
        append_le<uint16_t>(payload, static_cast<uint16_t>(item.type));
        append_le<uint16_t>(payload, item.size);
        append_le<uint16_t>(payload, item.version);
    }
    return platform::laz::write_las_vlr(platform::laz::kLaszipUserId, platform::laz::kLaszipRecordId, payload);
}

// A LAZ 1.4 file of the records, compressed with the layered compressor as `spec` says.
inline Bytes write_layered_laz(const LayeredFileSpec& spec, const Bytes& records) {
    const uint16_t length = layered_record_length(spec);
    const auto items = layered_items(spec);
    const Bytes vlr = laszip_record(3, spec.chunk_size, items);
    Bytes file = platform::laz::write_las_header(
        las14_header(static_cast<uint8_t>(spec.format | 0x80), length, records, 1, static_cast<uint32_t>(vlr.size())));
    file.insert(file.end(), vlr.begin(), vlr.end());
    // Room for the position of the chunk table, which is known only after the chunks are written.
    // It is filled in once they are.
    const size_t pointer_at = file.size();
    append_le<int64_t>(file, 0);
    const bool variable = spec.chunk_size == platform::laz::kVariableChunkSize;
    const uint64_t count = records.size() / length;
    std::vector<platform::laz::ChunkInfo> chunks;
    for (uint64_t done = 0, next = 0; done < count; ++next) {
        // 120000 points in chunks of 50000 give 50000, 50000 and 20000. Variable counts are reused
        // in turn, so 10 and 20 cut 45 points into 10, 20, 10 and 5. The list must not be empty
        // when variable chunks are asked for.
        const uint64_t want = variable ? spec.variable_chunks.at(next % spec.variable_chunks.size()) : spec.chunk_size;
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(want, count - done));
        const Bytes chunk = encode_layered_chunk(spec, records.data() + done * length, n);
        // Recorded before the chunk is appended, while the file's size is still the chunk's start.
        chunks.push_back({file.size(), chunk.size(), n});
        file.insert(file.end(), chunk.begin(), chunk.end());
        done += n;
    }
    // Has to come before the table is appended, because the file's size is the table's position
    // only at this moment.
    store_le<int64_t>(file, pointer_at, static_cast<int64_t>(file.size()));
    const Bytes table = encode_chunk_table(chunks, variable);
    file.insert(file.end(), table.begin(), table.end());
    return file;
}

// Records of a made-up airborne scan: lines of points with several returns, GPS times that step and now and
// then jump, colours that drift and sometimes turn grey, and `channels` scanner channels that the points
// switch between at random (back to used ones too).
inline Bytes synthetic_layered_records(const LayeredFileSpec& spec, uint64_t count, uint32_t channels, uint32_t seed) {
    const uint16_t length = layered_record_length(spec);
    Bytes records(count * length, 0);
    // The same arguments give the same records, since the generator's sequence is fixed by the
    // standard. Several draws depend on earlier ones, on the format or on the number of channels,
    // so adding or moving a draw changes the records that follow.
    std::mt19937 random(seed);
    uint32_t channel = 0, r = 1, n = 1;
    double time = 400000.0;
    uint64_t packet_offset = 60;
    uint32_t packet_size = 256;
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t* p = records.data() + i * length;
        const auto column = static_cast<int32_t>(i % 500), line = static_cast<int32_t>(i / 500);
        const int32_t noise = static_cast<int32_t>(random() % 41) - 20;
        const int32_t xyz[3] = {column * 37 + noise, line * 41 - noise, 100000 + (column - 250) * (line % 7) + noise * 3};
        std::memcpy(p, xyz, 12);
        // Starts a new pulse once the last return is out. Returns of one pulse share its time, so
        // both changed and unchanged times occur; one pulse in eight has two to four returns.
        if (r >= n) {
            n = random() % 8 == 0 ? 2 + random() % 3 : 1;
            r = 1;
            time += random() % 1000 == 0 ? 1000.0 : 1e-5 * (1 + random() % 3);
        } else {
            ++r;
        }
        // The zeros go into the record alone. r and n keep their values, so the pulse continues
        // undisturbed.
        uint32_t rr = r, nn = n;
        if (random() % 3000 == 0) rr = nn = 0;  // return numbers real files get wrong
        if (channels > 1 && random() % 40 == 0) channel = random() % channels;
        const auto intensity = static_cast<uint16_t>(200 + 50 * r + random() % 30);
        std::memcpy(p + 12, &intensity, 2);
        p[14] = static_cast<uint8_t>(rr | (nn << 4));
        const uint32_t flags = random() % 200 == 0 ? random() % 16 : 0;
        // The direction bit alternates from line to line, and the edge bit marks the last of a
        // line's 500 points.
        p[15] = static_cast<uint8_t>(flags | (channel << 4) | ((line & 1) << 6) | ((column == 499) << 7));
        p[16] = random() % 20 == 0 ? static_cast<uint8_t>(5 + random() % 3) : 2;
        p[17] = spec.format == 6 ? 0 : static_cast<uint8_t>(random() % 50 == 0 ? random() : 9);
        // Runs from -3000 to 2988, which synthetic_pointwise_records() divides by 100 to fit a
        // signed byte.
        const auto scan = static_cast<int16_t>((column - 250) * 12);
        std::memcpy(p + 18, &scan, 2);
        const auto source = static_cast<uint16_t>(7 + i / 20000);
        std::memcpy(p + 20, &source, 2);
        std::memcpy(p + 22, &time, 8);
        const uint16_t color_size = layered_color_size(spec);
        if (color_size > 0) {
            uint16_t rgb[3];
            rgb[0] = static_cast<uint16_t>(1000 + (i * 7) % 60000);
            rgb[1] = static_cast<uint16_t>(rgb[0] / 2 + random() % 200);
            rgb[2] = static_cast<uint16_t>(65535 - rgb[0]);
            // Every 97th point is grey, which exercises the colour bit of encode_rgb() in both
            // directions.
            if (i % 97 == 0) rgb[1] = rgb[2] = rgb[0];
            std::memcpy(p + 30, rgb, 6);
        }
        if (color_size == 8) {
            const auto nir = static_cast<uint16_t>((i * 13) % 65536);
            std::memcpy(p + 36, &nir, 2);
        }
        if (layered_wave_packets(spec)) {
            // Packets of one descriptor laid end to end, with now and then a gap, a far jump or a new size.
            uint8_t* w = p + 30 + color_size;
            if (random() % 300 == 0) packet_size = 128 << (random() % 3);
            if (random() % 50 == 0) packet_offset += random() % 5000;
            // A jump of 2^33 does not fit a 32-bit difference, so it reaches the branch that
            // writes the offset in full.
            if (random() % 2000 == 0) packet_offset += uint64_t{1} << 33;
            w[0] = random() % 500 == 0 ? 2 : 1;
            std::memcpy(w + 1, &packet_offset, 8);
            std::memcpy(w + 9, &packet_size, 4);
            const float wave[4] = {static_cast<float>(random() % 1000) * 0.5f, 1e-4f * static_cast<float>(column),
                                   -2e-4f, 0.1f + 1e-6f * static_cast<float>(line)};
            std::memcpy(w + 13, wave, 16);
            // One time in ten the offset stays, so that the next packet can repeat it and reach
            // the code for an unchanged offset.
            if (random() % 10 != 0) packet_offset += packet_size;
        }
        const size_t extra_at = length - spec.extra_bytes;
        for (size_t b = 0; b < spec.extra_bytes; ++b)
            p[extra_at + b] = b == 0 ? 42 : static_cast<uint8_t>(i * (b + 1) + random() % 3);
    }
    return records;
}


// --- Pointwise items of the oldest writers ------------------------------------------------------------------

namespace pointwise {

// The first version of every pointwise item, all coded in one stream.
class V1Encoder {
public:
    // Models and compressors start fresh here and start() does not reset them, so each chunk needs
    // an encoder of its own. With no extra bytes the byte compressor still gets one context, which
    // stays unused.
    V1Encoder(bool time, bool rgb, bool wave, uint16_t extra)
        : time_(time), rgb_(rgb), wave_(wave), extra_(extra), flags_(256, 256), classes_(256, 256), user_(256, 256),
          byte_ic_(8, extra ? extra : 1) {}

    void start(const uint8_t* first, size_t record_length) {
        std::memcpy(last_, first, record_length);
        x_diffs_ = y_diffs_ = {0, 0, 0};
        ring_ = 0;
    }

    void encode(ArithmeticEncoder& enc, const uint8_t* p) {
        auto i32 = [](const uint8_t* b, size_t at) { int32_t v; std::memcpy(&v, b + at, 4); return v; };
        auto u16 = [](const uint8_t* b, size_t at) { uint16_t v; std::memcpy(&v, b + at, 2); return int32_t{v}; };
        const auto dx = static_cast<int32_t>(static_cast<uint32_t>(i32(p, 0)) - static_cast<uint32_t>(i32(last_, 0)));
        // The prediction is the median of the last three differences, so a single jump does not
        // disturb it. Later versions keep a longer history for each kind of return.
        dx_.compress(enc, platform::laz::detail::median3(x_diffs_[0], x_diffs_[1], x_diffs_[2]), dx, 0);
        uint32_t k = dx_.k();
        const auto dy = static_cast<int32_t>(static_cast<uint32_t>(i32(p, 4)) - static_cast<uint32_t>(i32(last_, 4)));
        dy_.compress(enc, platform::laz::detail::median3(y_diffs_[0], y_diffs_[1], y_diffs_[2]), dy, k < 19 ? k : 19);
        k = (k + dy_.k()) / 2;
        z_.compress(enc, i32(last_, 8), i32(p, 8), k < 19 ? k : 19);
        // Six bits say which of the remaining fields follow, and each field below is coded only if
        // its bit is set.
        const uint32_t changed = (u16(p, 12) != u16(last_, 12) ? 32u : 0u) | (p[14] != last_[14] ? 16u : 0u) |
                                 (p[15] != last_[15] ? 8u : 0u) | (p[16] != last_[16] ? 4u : 0u) |
                                 (p[17] != last_[17] ? 2u : 0u) | (u16(p, 18) != u16(last_, 18) ? 1u : 0u);
        enc.encode_symbol(changed_, changed);
        if (changed & 32) intensity_.compress(enc, u16(last_, 12), u16(p, 12), 0);
        if (changed & 16) enc.encode_symbol(flags_[last_[14]], p[14]);
        if (changed & 8) enc.encode_symbol(classes_[last_[15]], p[15]);
        // k is the mean bit length of the x and y corrections at this point, so small steps and
        // large ones keep separate statistics.
        if (changed & 4) scan_.compress(enc, last_[16], p[16], k < 3 ? 1 : 0);
        if (changed & 2) enc.encode_symbol(user_[last_[17]], p[17]);
        if (changed & 1) source_.compress(enc, u16(last_, 18), u16(p, 18), 0);
        x_diffs_[ring_] = dx;
        y_diffs_[ring_] = dy;
        ring_ = ring_ == 2 ? 0 : ring_ + 1;
        // Updates the point fields only. The bytes from 20 on must keep the previous record until
        // the items below have been predicted from them; the copy at the end of this method
        // replaces them.
        std::memcpy(last_, p, 20);
        size_t at = 20;
        if (time_) {
            encode_time(enc, p + at);
            at += 8;
        }
        if (rgb_) {
            uint32_t s = 0;
            for (uint32_t b = 0; b < 6; ++b) s |= p[at + b] != last_[at + b] ? 1u << b : 0u;
            enc.encode_symbol(rgb_used_, s);
            for (uint32_t b = 0; b < 6; ++b)
                if (s & (1u << b)) rgb_ic_.compress(enc, last_[at + b], p[at + b], b);
            at += 6;
        }
        if (wave_) {
            layered::encode_wave_packet(enc, wave_coder_, last_ + at, p + at);
            at += 29;
        }
        for (uint32_t b = 0; b < extra_; ++b) byte_ic_.compress(enc, last_[at + b], p[at + b], b);
        std::memcpy(last_ + 20, p + 20, at + extra_ - 20);
    }

private:
    void encode_time(ArithmeticEncoder& enc, const uint8_t* p) {
        uint64_t t, previous;
        std::memcpy(&t, p, 8);
        std::memcpy(&previous, last_ + 20, 8);
        const auto delta = static_cast<int64_t>(t - previous);
        const bool fits = delta >= INT32_MIN && delta <= INT32_MAX;
        // A zero diff_ means that no difference has been seen yet. The three symbols are then
        // unchanged, a 32-bit difference, which becomes diff_, and a full time, which leaves diff_
        // at zero.
        if (diff_ == 0) {
            const uint32_t s = t == previous ? 0 : fits ? 1 : 2;
            enc.encode_symbol(time_zero_, s);
            if (s == 1) {
                time_ic_.compress(enc, 0, static_cast<int32_t>(delta), 0);
                diff_ = static_cast<int32_t>(delta);
            }
            if (s == 2) write_int64(enc, t);
            return;
        }
        if (t == previous) {
            enc.encode_symbol(time_multi_, 511);
            return;
        }
        if (!fits) {
            enc.encode_symbol(time_multi_, 510);
            write_int64(enc, t);
            return;
        }
        // The multiple of the last difference, rounded, with the decoder's contexts and its rule that a
        // difference far off the last one, seen often enough, becomes the new one.
        const auto d = static_cast<int32_t>(delta);
        const float ratio = static_cast<float>(d) / static_cast<float>(diff_);
        // Negative and tiny ratios fall to 0, and large ones are held at 509, since 510 and 511
        // mean a full and an unchanged time. With diff_ = 100 and d = 250 the result is 3, a
        // prediction of 300 and a correction of -50 in context 3.
        const uint32_t m = ratio >= 508.5f ? 509 : ratio < 0.5f ? 0 : static_cast<uint32_t>(ratio + 0.5f);
        enc.encode_symbol(time_multi_, m);
        const auto times = static_cast<int32_t>(m * static_cast<uint32_t>(diff_));
        const bool extreme = m == 0 || m == 509;
        if (m == 1) {
            time_ic_.compress(enc, diff_, d, 1);
            // Unlike encode_gps_time(), a multiple of 1 moves the reference difference to the
            // newest one, so it follows a slow drift.
            diff_ = d;
            count_ = 0;
        } else if (m == 0) {
            time_ic_.compress(enc, diff_ / 4, d, 2);
        } else {
            time_ic_.compress(enc, times, d, m < 10 ? 3 : m < 50 ? 4 : 5);
        }
        if (extreme && ++count_ > 3) {
            diff_ = d;
            count_ = 0;
        }
    }
    static void write_int64(ArithmeticEncoder& enc, uint64_t v) {
        enc.write_int(static_cast<uint32_t>(v));
        enc.write_int(static_cast<uint32_t>(v >> 32));
    }

    bool time_, rgb_, wave_;
    uint16_t extra_;
    // Sized for the longest possible record: all standard items and 65535 extra bytes.
    uint8_t last_[20 + 8 + 6 + 29 + 65535]{};
    std::array<int32_t, 3> x_diffs_{}, y_diffs_{};
    uint32_t ring_ = 0;
    EncSymbolModel changed_{64};
    EncModels flags_, classes_, user_;
    IntegerCompressor dx_{32, 1}, dy_{32, 20}, z_{32, 20}, intensity_{16, 1}, scan_{8, 2}, source_{16, 1};
    int32_t diff_ = 0, count_ = 0;
    EncSymbolModel time_multi_{512}, time_zero_{3};
    IntegerCompressor time_ic_{32, 6};
    EncSymbolModel rgb_used_{64};
    IntegerCompressor rgb_ic_{8, 6};
    layered::WaveContext wave_coder_{29};
    IntegerCompressor byte_ic_;
};


// The second version of the legacy point, GPS time and colour items, as current writers of formats 0 to 3
// make them, all coded in one stream per chunk.
class V2Encoder {
public:
    V2Encoder(bool time, bool rgb) : time_(time), rgb_(rgb) {}

    void start(const uint8_t* first) {
        // Only the 20 point bytes go into last_. Time and colour keep their previous values in
        // times_ and last_rgb_.
        std::memcpy(last_, first, 20);
        // The decoder predicts intensities from per-context values that start at zero, not from the first point.
        last_intensity_.fill(0);
        last_height_.fill(0);
        if (time_) {
            uint64_t t;
            std::memcpy(&t, first + 20, 8);
            times_.start(t);
        }
        if (rgb_) std::memcpy(last_rgb_, first + (time_ ? 28 : 20), 6);
    }

    void encode(ArithmeticEncoder& enc, const uint8_t* p) {
        using platform::laz::detail::kNumberReturnMap;
        auto i32 = [](const uint8_t* b, size_t at) { int32_t v; std::memcpy(&v, b + at, 4); return v; };
        auto u16 = [](const uint8_t* b, size_t at) { uint16_t v; std::memcpy(&v, b + at, 2); return int32_t{v}; };
        const uint32_t r = p[14] & 7, n = (p[14] >> 3) & 7;
        const uint32_t m = kNumberReturnMap[n][r];
        const uint32_t level = static_cast<uint32_t>(std::abs(static_cast<int>(n) - static_cast<int>(r)));
        // The intensity bit compares with the last intensity of the same kind of return, not with
        // the previous point, so it can be set even when two neighbouring points are equal.
        const uint32_t changed = (p[14] != last_[14] ? 32u : 0u) | (u16(p, 12) != last_intensity_[m] ? 16u : 0u) |
                                 (p[15] != last_[15] ? 8u : 0u) | (p[16] != last_[16] ? 4u : 0u) |
                                 (p[17] != last_[17] ? 2u : 0u) | (u16(p, 18) != u16(last_, 18) ? 1u : 0u);
        enc.encode_symbol(changed_, changed);
        // The return byte must go first: a decoder needs it to find m, which selects the intensity
        // slot, the medians and the height level below.
        if (changed & 32) enc.encode_symbol(flags_[last_[14]], p[14]);
        if (changed & 16) {
            intensity_.compress(enc, last_intensity_[m], u16(p, 12), m < 3 ? m : 3);
            last_intensity_[m] = static_cast<uint16_t>(u16(p, 12));
        }
        if (changed & 8) enc.encode_symbol(classes_[last_[15]], p[15]);
        // The scan angle is coded as a difference modulo 256, with one model for each scan
        // direction, bit 6 of the return byte.
        if (changed & 4) enc.encode_symbol(scan_[(p[14] >> 6) & 1], (p[16] - last_[16]) & 0xFF);
        if (changed & 2) enc.encode_symbol(user_[last_[17]], p[17]);
        if (changed & 1) source_.compress(enc, u16(last_, 18), u16(p, 18), 0);
        const uint32_t one = n == 1 ? 1 : 0;
        const auto dx = static_cast<int32_t>(static_cast<uint32_t>(i32(p, 0)) - static_cast<uint32_t>(i32(last_, 0)));
        dx_.compress(enc, x_median_[m].get(), dx, one);
        x_median_[m].add(dx);
        uint32_t k = dx_.k();
        const auto dy = static_cast<int32_t>(static_cast<uint32_t>(i32(p, 4)) - static_cast<uint32_t>(i32(last_, 4)));
        dy_.compress(enc, y_median_[m].get(), dy, one + (k < 20 ? (k & ~1u) : 20));
        y_median_[m].add(dy);
        k = (dx_.k() + dy_.k()) / 2;
        z_.compress(enc, last_height_[level], i32(p, 8), one + (k < 18 ? (k & ~1u) : 18));
        last_height_[level] = i32(p, 8);
        std::memcpy(last_, p, 20);
        size_t at = 20;
        if (time_) {
            uint64_t t;
            std::memcpy(&t, p + at, 8);
            encode_time(enc, t);
            at += 8;
        }
        if (rgb_) {
            layered::encode_rgb(enc, rgb_models_, reinterpret_cast<const uint8_t*>(last_rgb_), p + at);
            std::memcpy(last_rgb_, p + at, 6);
        }
    }

private:
    void encode_time(ArithmeticEncoder& enc, uint64_t time) {
        // The last argument asks for the pointwise codes, which include one for an unchanged time.
        // The model sizes, 6 and 516, are one larger than in the layered coder for that reason.
        encode_gps_time(enc, time_zero_, time_multi_, time_ic_, times_, time, false);
    }

    bool time_, rgb_;
    uint8_t last_[20]{};
    std::array<uint16_t, 16> last_intensity_{};
    std::array<int32_t, 8> last_height_{};
    platform::laz::detail::StreamingMedian5 x_median_[16], y_median_[16];
    EncSymbolModel changed_{64};
    EncModels flags_{256, 256}, classes_{256, 256}, user_{256, 256};
    EncSymbolModel scan_[2] = {EncSymbolModel(256), EncSymbolModel(256)};
    IntegerCompressor intensity_{16, 4}, source_{16, 1}, dx_{32, 2}, dy_{32, 22}, z_{32, 20};
    platform::laz::detail::GpsTimeSequences times_;
    EncSymbolModel time_multi_{516}, time_zero_{6};
    IntegerCompressor time_ic_{32, 9};
    uint16_t last_rgb_[3]{};
    layered::ColorContext rgb_models_{6};
};

}  // namespace pointwise

// A legacy-format file (0 to 5, extra bytes after the standard fields) with every item in its first version,
// as the oldest writers made them: compressor 1 (one stream, no chunks) or 2 (fixed chunks of `chunk_size`).
struct PointwiseV1Spec {
    uint8_t format = 5;
    uint16_t extra_bytes = 0;
    uint16_t compressor = 1;
    uint32_t chunk_size = 50000;
};

inline uint16_t pointwise_record_length(const PointwiseV1Spec& spec) {
    // The sums of the standard items: 20 for the point, 8 for time, 6 for colour and 29 for a wave
    // packet. Format 5 has all four, 63 bytes. The table covers formats 0 to 5 only.
    static constexpr uint16_t kSizes[6] = {20, 28, 26, 34, 57, 63};
    return static_cast<uint16_t>(kSizes[spec.format] + spec.extra_bytes);
}

// Appends a pointwise file's chunks of `chunk_size` records: each chunk's first record raw, then the others
// through an encoder that `started(first)` makes for the chunk. Returns the chunk table's entries.
template <typename Started>
std::vector<platform::laz::ChunkInfo> append_pointwise_chunks(Bytes& file, const Bytes& records, uint16_t length,
                                                              uint64_t chunk_size, Started started) {
    const uint64_t count = records.size() / length;
    std::vector<platform::laz::ChunkInfo> chunks;
    for (uint64_t done = 0; done < count;) {
        const uint64_t n = std::min<uint64_t>(chunk_size, count - done);
        const uint8_t* first = records.data() + done * length;
        // A new encoder and a new stream for each chunk, so that a chunk can be decoded without
        // the ones before it.
        auto encoder = started(first);
        ArithmeticEncoder enc;
        for (uint64_t i = 1; i < n; ++i) encoder.encode(enc, first + i * length);
        const Bytes stream = enc.finish();
        // Taken before the bytes are appended, so the position is the chunk's start. The size
        // includes the raw first record.
        chunks.push_back({file.size(), length + stream.size(), n});
        file.insert(file.end(), first, first + length);
        file.insert(file.end(), stream.begin(), stream.end());
        done += n;
    }
    return chunks;
}

inline Bytes write_pointwise_v1_laz(const PointwiseV1Spec& spec, const Bytes& records) {
    using platform::laz::ItemType;
    const bool time = spec.format == 1 || spec.format >= 3;
    const bool rgb = spec.format == 2 || spec.format == 3 || spec.format == 5;
    const bool wave = spec.format >= 4;
    const uint16_t length = pointwise_record_length(spec);
    std::vector<platform::laz::LazItem> items = {{ItemType::Point10, 20, 1}};
    if (time) items.push_back({ItemType::GpsTime11, 8, 1});
    if (rgb) items.push_back({ItemType::Rgb12, 6, 1});
    if (wave) items.push_back({ItemType::WavePacket13, 29, 1});
    if (spec.extra_bytes) items.push_back({ItemType::Byte, spec.extra_bytes, 1});
    const Bytes vlr = laszip_record(spec.compressor, spec.compressor == 1 ? 1 : spec.chunk_size, items);
    // A 1.4-sized header keeps the writer simple; legacy readers look only at the fields before byte 227.
    Bytes file = platform::laz::write_las_header(las14_header(static_cast<uint8_t>(spec.format | 0x80), length, records,
                                                              1, static_cast<uint32_t>(vlr.size()), true));
    const uint64_t count = records.size() / length;
    file.insert(file.end(), vlr.begin(), vlr.end());
    const size_t pointer_at = file.size();
    // Compressor 1 has no chunk table, so its point data starts directly with the first record.
    if (spec.compressor == 2) append_le<int64_t>(file, 0);
    // One chunk as long as the file makes append_pointwise_chunks() write a single stream.
    const uint64_t chunk_size = spec.compressor == 1 ? count : spec.chunk_size;
    const auto chunks = append_pointwise_chunks(file, records, length, chunk_size, [&](const uint8_t* first) {
        pointwise::V1Encoder encoder(time, rgb, wave, spec.extra_bytes);
        encoder.start(first, length);
        return encoder;
    });
    if (spec.compressor == 2) {
        store_le<int64_t>(file, pointer_at, static_cast<int64_t>(file.size()));
        const Bytes table = encode_chunk_table(chunks, false);
        file.insert(file.end(), table.begin(), table.end());
    }
    return file;
}

// A legacy-format file (0 to 3) in chunks of `chunk_size` points (compressor 2) with the second version of
// every item, as the common writers make them.
inline Bytes write_pointwise_v2_laz(uint8_t format, uint32_t chunk_size, const Bytes& records) {
    using platform::laz::ItemType;
    const bool time = format == 1 || format == 3;
    // Enough for formats 0 to 3, the ones this function writes.
    const bool rgb = format >= 2;
    const uint16_t length = pointwise_record_length({format, 0, 2, chunk_size});
    std::vector<platform::laz::LazItem> items = {{ItemType::Point10, 20, 2}};
    if (time) items.push_back({ItemType::GpsTime11, 8, 2});
    if (rgb) items.push_back({ItemType::Rgb12, 6, 2});
    const Bytes vlr = laszip_record(2, chunk_size, items);
    Bytes file = platform::laz::write_las_header(las14_header(static_cast<uint8_t>(format | 0x80), length, records, 1,
                                                              static_cast<uint32_t>(vlr.size()), true));
    file.insert(file.end(), vlr.begin(), vlr.end());
    const size_t pointer_at = file.size();
    append_le<int64_t>(file, 0);
    const auto chunks = append_pointwise_chunks(file, records, length, chunk_size, [&](const uint8_t* first) {
        pointwise::V2Encoder encoder(time, rgb);
        encoder.start(first);
        return encoder;
    });
    store_le<int64_t>(file, pointer_at, static_cast<int64_t>(file.size()));
    const Bytes table = encode_chunk_table(chunks, false);
    file.insert(file.end(), table.begin(), table.end());
    return file;
}

// Legacy records: the layered synthetic scan's points in the legacy layout.
inline Bytes synthetic_pointwise_records(const PointwiseV1Spec& spec, uint64_t count, uint32_t seed) {
    // Formats 10 and 8 both place colour at byte 30 with near infrared behind it, so the offsets
    // used below hold for either. Format 10 is needed when wave packets are to be copied.
    const LayeredFileSpec source{spec.format >= 4 ? uint8_t{10} : uint8_t{8}, spec.extra_bytes, 3, 50000, {}};
    const Bytes extended = synthetic_layered_records(source, count, 1, seed);
    const uint16_t from = layered_record_length(source), length = pointwise_record_length(spec);
    const bool time = spec.format == 1 || spec.format >= 3;
    const bool rgb = spec.format == 2 || spec.format == 3 || spec.format == 5;
    const bool wave = spec.format >= 4;
    Bytes records(count * length, 0);
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* e = extended.data() + i * from;
        uint8_t* p = records.data() + i * length;
        // Coordinates and intensity lie at the same place in both layouts.
        std::memcpy(p, e, 14);
        const uint32_t r = e[14] & 7, n = (e[14] >> 4) & 7;
        // Return fields shrink from four bits to three, which holds the at most four returns of
        // the synthetic scan. Return 1 of 3 goes from 0x31 to 1 | 3 << 3 = 0x19. Direction and
        // edge already sit in bits 6 and 7 and are taken over as they are.
        p[14] = static_cast<uint8_t>(r | (n << 3) | (e[15] & 0xC0));
        // The classification keeps its low five bits, and three of the flags move into the bits
        // above it.
        p[15] = static_cast<uint8_t>((e[16] & 31) | ((e[15] & 7) << 5));
        int16_t scan;
        std::memcpy(&scan, e + 18, 2);
        p[16] = static_cast<uint8_t>(static_cast<int8_t>(scan / 100));
        p[17] = e[17];
        std::memcpy(p + 18, e + 20, 2);
        size_t at = 20;
        if (time) {
            std::memcpy(p + at, e + 22, 8);
            at += 8;
        }
        if (rgb) {
            std::memcpy(p + at, e + 30, 6);
            at += 6;
        }
        if (wave) {
            // The packet starts at 38 in format 10: 30 bytes of point and 8 of colour with near
            // infrared.
            std::memcpy(p + at, e + 38, 29);
            at += 29;
        }
        // The extra bytes are the tail of both records, so they are found by counting back from
        // the source's end.
        std::memcpy(p + at, e + from - spec.extra_bytes, spec.extra_bytes);
    }
    return records;
}

}  // namespace vantric::testing::laz
