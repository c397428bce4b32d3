#include "platform/laz/detail/layered_items.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/laz/detail/arithmetic_decoder.h"
#include "common/byte_order.h"
#include "platform/laz/detail/gps_time.h"
#include "platform/laz/detail/integer_decompressor.h"
#include "platform/laz/detail/pointwise_items.h"
#include "platform/laz/detail/return_contexts.h"
#include "platform/laz/detail/streaming_median.h"
#include "platform/laz/detail/wavepacket.h"

namespace vantric::platform::laz::detail {
namespace {

constexpr uint32_t kContexts = 4;

// One arithmetic stream per layer; absent layers have none.
struct LayerStream {
    ArithmeticDecoder decoder;
    bool present = false;
    void start(const Layer& layer) {
        present = layer.size != 0;
        if (present) decoder.init(layer.data, layer.data + layer.size);
    }
    bool failed() const { return present && decoder.failed(); }
    bool ended() const { return !present || decoder.at_end(); }
};

template <typename Streams>
bool any_failed(const Streams& streams) {
    return std::any_of(std::begin(streams), std::end(streams), [](const LayerStream& s) { return s.failed(); });
}
template <typename Streams>
bool all_ended(const Streams& streams) {
    return std::all_of(std::begin(streams), std::end(streams), [](const LayerStream& s) { return s.ended(); });
}

struct Point14 {
    int32_t x = 0, y = 0, z = 0;
    uint16_t intensity = 0;
    uint8_t return_number = 0, number_of_returns = 0;
    uint8_t class_flags = 0, channel = 0, scan_direction = 0, edge = 0;
    uint8_t classification = 0, user_data = 0;
    int16_t scan_angle = 0;
    uint16_t source = 0;
    uint64_t gps_time = 0;
    bool gps_time_changed = false;

    static Point14 read(const uint8_t* p) {
        Point14 q;
        q.x = load_le<int32_t>(p);
        q.y = load_le<int32_t>(p + 4);
        q.z = load_le<int32_t>(p + 8);
        q.intensity = load_le16(p + 12);
        q.return_number = p[14] & 15;
        q.number_of_returns = p[14] >> 4;
        q.class_flags = p[15] & 15;
        q.channel = (p[15] >> 4) & 3;
        q.scan_direction = (p[15] >> 6) & 1;
        q.edge = p[15] >> 7;
        q.classification = p[16];
        q.user_data = p[17];
        q.scan_angle = load_le<int16_t>(p + 18);
        q.source = load_le16(p + 20);
        q.gps_time = load_le64(p + 22);
        return q;
    }
    void write(uint8_t* p) const {
        store_le<int32_t>(p, x);
        store_le<int32_t>(p + 4, y);
        store_le<int32_t>(p + 8, z);
        store_le<uint16_t>(p + 12, intensity);
        p[14] = static_cast<uint8_t>(return_number | (number_of_returns << 4));
        p[15] = static_cast<uint8_t>(class_flags | (channel << 4) | (scan_direction << 6) | (edge << 7));
        p[16] = classification;
        p[17] = user_data;
        store_le<int16_t>(p + 18, scan_angle);
        store_le<uint16_t>(p + 20, source);
        store_le<uint64_t>(p + 22, gps_time);
    }
};

struct Point14Context {
    Point14Context()
        : changed(8, 128), channel(1, 3), returns(16, 16), return_number(16, 16), return_number_same(1, 13),
          classification(64, 256), flags(64, 64), user_data(64, 256), gps_multi(1, 515), gps_zero(1, 5), dx(32, 2),
          dy(32, 22), z(32, 20), intensity(16, 4), scan_angle(16, 2), source(16, 1), gps(32, 9) {}

    // A chunk's first context starts from its raw first point.
    void create(const Point14& seed) {
        create_coordinates(seed);
        last = seed;
        last.gps_time_changed = false;
        last_intensity.fill(seed.intensity);
        last_z.fill(seed.z);
        gps_times.start(seed.gps_time);
    }
    // A context the points switch to starts from the point before it: here its XY layer's fields and every
    // model, as the switch is decoded; the other layers take their fields when their loops reach the point
    // (the XY layer is decoded ahead of them).
    void create_coordinates(const Point14& seed) {
        used = true;
        last.x = seed.x;
        last.y = seed.y;
        last.return_number = seed.return_number;
        last.number_of_returns = seed.number_of_returns;
        last.channel = seed.channel;
        last.gps_time_changed = false;
        for (auto& m : x_median) m.reset();
        for (auto& m : y_median) m.reset();
        changed.reset();
        channel.reset();
        returns.reset();
        return_number.reset();
        return_number_same.reset();
        classification.reset();
        flags.reset();
        user_data.reset();
        gps_multi.reset();
        gps_zero.reset();
        dx.reset();
        dy.reset();
        z.reset();
        intensity.reset();
        scan_angle.reset();
        source.reset();
        gps.reset();
    }

    bool used = false;
    Point14 last;
    std::array<uint16_t, 8> last_intensity{};
    std::array<int32_t, 8> last_z{};
    StreamingMedian5 x_median[12];
    StreamingMedian5 y_median[12];
    GpsTimeSequences gps_times;
    // Chunks of layered files can be small (a few points in some cloud-optimised files), so every model is
    // made on first use rather than at each context's creation.
    LazySymbolModels changed;
    LazySymbolModels channel;
    LazySymbolModels returns, return_number;
    LazySymbolModels return_number_same;
    LazySymbolModels classification, flags, user_data;
    LazySymbolModels gps_multi, gps_zero;
    IntegerDecompressor dx, dy, z, intensity, scan_angle, source, gps;
};

// What the XY layer decodes of a point that the other layers choose their contexts by.
struct PointShape {
    static constexpr uint8_t kGpsChanged = 1, kScanAngleChanged = 2, kSourceChanged = 4, kSeeded = 8;
    uint8_t channel;    // the point item's context
    uint8_t context;    // the context handed to the items after it
    uint8_t seed_from;  // with kSeeded: the context the point's own one was created from
    uint8_t marks;
    uint8_t cpr;        // return context of the point: first return (2), last return (1)
    uint8_t l;          // distance of the return from the last one, at most 7
    uint8_t z_context;
};

enum Point14Layer { kXY, kZ, kClass, kFlags, kIntensity, kScanAngle, kUserData, kSource, kGpsTime, kPoint14Layers };

class Point14Decoder final : public LayeredItemDecoder {
public:
    explicit Point14Decoder(uint16_t version) : v4_(version >= 4) {}

    uint32_t layer_count() const override { return kPoint14Layers; }

    void init(const uint8_t* first, uint32_t& context) override {
        for (auto& c : contexts_) c.used = false;
        const Point14 seed = Point14::read(first);
        current_ = seed.channel;
        contexts_[current_].create(seed);
        context = current_;
    }

    void set_layers(const Layer* layers) override {
        for (uint32_t i = 0; i < kPoint14Layers; ++i) streams_[i].start(layers[i]);
        missing_xy_ = false;
    }

    bool failed() const override { return any_failed(streams_) || missing_xy_; }
    bool layers_ended() const override { return all_ended(streams_); }

    void decode(uint8_t* out, uint32_t& context) override { step(streams_[kXY].decoder, out, context); }

    // The XY layer's decoder: a record loop may hand in a copy of it that it keeps in registers.
    ArithmeticDecoder& xy_decoder() { return streams_[kXY].decoder; }

    [[gnu::always_inline]] void step(ArithmeticDecoder& xy, uint8_t* out, uint32_t& context) {
        // Every point after the first has its change flags and coordinates in the XY layer.
        if (!streams_[kXY].present) [[unlikely]] {
            missing_xy_ = true;
            contexts_[current_].last.write(out);
            return;
        }
        PointShape shape;
        coordinate_step(xy, out, shape);
        attribute_layers(&shape, 1, out, 0);
        context = shape.context;
    }

    bool has_coordinates() const { return streams_[kXY].present; }

    // The XY layer's part of a point: change flags, channel, returns and coordinates (bytes 0 .. 7 and 14 of
    // the record), and in `shape` what the other layers choose their contexts by.
    [[gnu::always_inline]] void coordinate_step(ArithmeticDecoder& xy, uint8_t* out, PointShape& shape) {
        Point14Context* c = &contexts_[current_];
        Point14* last = &c->last;
        const uint32_t lpr = (last->return_number == 1 ? 1u : 0u) +
                             (last->return_number >= last->number_of_returns ? 2u : 0u) +
                             (last->gps_time_changed ? 4u : 0u);
        const uint32_t changed = xy.decode_symbol(c->changed[lpr]);
        uint32_t marks = 0;
        shape.seed_from = static_cast<uint8_t>(current_);
        if (changed & 64) [[unlikely]] {
            const uint32_t s = xy.decode_symbol(c->channel[0]);
            const uint32_t channel = (current_ + s + 1) % kContexts;
            if (!contexts_[channel].used) {
                contexts_[channel].create_coordinates(*last);
                marks |= PointShape::kSeeded;
            }
            current_ = channel;
            c = &contexts_[channel];
            last = &c->last;
            last->channel = static_cast<uint8_t>(channel);
        }
        shape.channel = static_cast<uint8_t>(current_);
        shape.context = static_cast<uint8_t>(v4_ ? current_ : ((changed & 64) ? current_ : 0));
        const uint32_t gps_changed = (changed >> 4) & 1;
        const uint32_t previous_r = last->return_number;
        const uint32_t previous_n = last->number_of_returns;
        uint32_t n = previous_n;
        if (changed & 4) {
            n = xy.decode_symbol(c->returns[previous_n]);
            last->number_of_returns = static_cast<uint8_t>(n);
        }
        uint32_t r;
        switch (changed & 3) {
            case 0: r = previous_r; break;
            case 1: r = (previous_r + 1) % 16; break;
            case 2: r = (previous_r + 15) % 16; break;
            default:
                if (gps_changed) r = xy.decode_symbol(c->return_number[previous_r]);
                else r = (previous_r + xy.decode_symbol(c->return_number_same[0]) + 2) % 16;
                break;
        }
        last->return_number = static_cast<uint8_t>(r);
        const uint32_t m = kReturnMap6[n][r];
        const uint32_t one = n == 1 ? 1 : 0;
        const uint32_t j = 2 * m + gps_changed;
        shape.l = static_cast<uint8_t>(
            std::min<uint32_t>(static_cast<uint32_t>(std::abs(static_cast<int>(n) - static_cast<int>(r))), 7));
        shape.cpr = static_cast<uint8_t>((r == 1 ? 2u : 0u) + (r >= n ? 1u : 0u));
        marks |= gps_changed * PointShape::kGpsChanged;
        marks |= (changed & 8) ? PointShape::kScanAngleChanged : 0u;
        marks |= (changed & 32) ? PointShape::kSourceChanged : 0u;
        shape.marks = static_cast<uint8_t>(marks);

        const int32_t dx = c->dx.decompress(xy, c->x_median[j].get(), one);
        last->x = static_cast<int32_t>(static_cast<uint32_t>(last->x) + static_cast<uint32_t>(dx));
        c->x_median[j].add(dx);
        uint32_t k = c->dx.k();
        const int32_t dy = c->dy.decompress(xy, c->y_median[j].get(), one + (k < 20 ? (k & ~1u) : 20));
        last->y = static_cast<int32_t>(static_cast<uint32_t>(last->y) + static_cast<uint32_t>(dy));
        c->y_median[j].add(dy);
        k = (c->dx.k() + c->dy.k()) / 2;
        shape.z_context = static_cast<uint8_t>(one + (k < 18 ? (k & ~1u) : 18));
        store_le<int32_t>(out, last->x);
        store_le<int32_t>(out + 4, last->y);
        out[14] = static_cast<uint8_t>(r | (n << 4));
        last->gps_time_changed = gps_changed != 0;
    }

    // The other layers' part of `count` points whose XY parts are done: every other byte of their records.
    // In loops of a few layers each: a loop keeps its layers' decoders in registers and is small enough to
    // stay in the instruction caches, where one loop over every layer's inlined steps is not, while the
    // independent streams of its layers still overlap; a step the processor guesses wrong holds up only the
    // layers of its own loop. (This grouping measured fastest of those tried on an airborne scan.)
    [[gnu::always_inline]] void attribute_layers(const PointShape* shapes, uint64_t count, uint8_t* out,
                                                 uint32_t record_length) {
        layer_loop<ZLayer, ClassLayer, FlagsLayer, UserDataLayer>(shapes, count, out, record_length);
        layer_loop<IntensityLayer>(shapes, count, out, record_length);
        layer_loop<ScanAngleLayer, SourceLayer, GpsTimeLayer>(shapes, count, out, record_length);
    }

private:
    // The layers after XY. Each takes its fields from the context a new context was created from (`seed`, as
    // they stood after the point before), decodes its field when its stream exists, and writes its bytes of
    // the record.
    struct ZLayer {
        static constexpr Point14Layer kLayer = kZ;
        static void seed(Point14Context& c, const Point14& from) {
            c.last.z = from.z;
            c.last_z.fill(from.z);
        }
        VANTRIC_LAZ_INLINE static void decode(ArithmeticDecoder& dec, const PointShape& s, Point14Context& c) {
            c.last.z = c.z.decompress(dec, c.last_z[s.l], s.z_context);
            c.last_z[s.l] = c.last.z;
        }
        static void write(const PointShape&, const Point14& last, uint8_t* o) { store_le<int32_t>(o + 8, last.z); }
    };
    struct ClassLayer {
        static constexpr Point14Layer kLayer = kClass;
        static void seed(Point14Context& c, const Point14& from) { c.last.classification = from.classification; }
        VANTRIC_LAZ_INLINE static void decode(ArithmeticDecoder& dec, const PointShape& s, Point14Context& c) {
            const uint32_t m = ((c.last.classification & 31u) << 1) + (s.cpr == 3 ? 1u : 0u);
            c.last.classification = static_cast<uint8_t>(dec.decode_symbol(c.classification[m]));
        }
        static void write(const PointShape&, const Point14& last, uint8_t* o) { o[16] = last.classification; }
    };
    struct FlagsLayer {
        static constexpr Point14Layer kLayer = kFlags;
        static void seed(Point14Context& c, const Point14& from) {
            c.last.class_flags = from.class_flags;
            c.last.scan_direction = from.scan_direction;
            c.last.edge = from.edge;
        }
        VANTRIC_LAZ_INLINE static void decode(ArithmeticDecoder& dec, const PointShape&, Point14Context& c) {
            Point14& last = c.last;
            const uint32_t m = (uint32_t{last.edge} << 5) | (uint32_t{last.scan_direction} << 4) | last.class_flags;
            const uint32_t f = dec.decode_symbol(c.flags[m]);
            last.edge = (f >> 5) & 1;
            last.scan_direction = (f >> 4) & 1;
            last.class_flags = f & 15;
        }
        static void write(const PointShape& s, const Point14& last, uint8_t* o) {
            o[15] = static_cast<uint8_t>(last.class_flags | (s.channel << 4) | (last.scan_direction << 6) |
                                         (last.edge << 7));
        }
    };
    struct UserDataLayer {
        static constexpr Point14Layer kLayer = kUserData;
        static void seed(Point14Context& c, const Point14& from) { c.last.user_data = from.user_data; }
        VANTRIC_LAZ_INLINE static void decode(ArithmeticDecoder& dec, const PointShape&, Point14Context& c) {
            c.last.user_data = static_cast<uint8_t>(dec.decode_symbol(c.user_data[c.last.user_data >> 2]));
        }
        static void write(const PointShape&, const Point14& last, uint8_t* o) { o[17] = last.user_data; }
    };
    struct IntensityLayer {
        static constexpr Point14Layer kLayer = kIntensity;
        static void seed(Point14Context& c, const Point14& from) {
            c.last.intensity = from.intensity;
            c.last_intensity.fill(from.intensity);
        }
        VANTRIC_LAZ_INLINE static void decode(ArithmeticDecoder& dec, const PointShape& s, Point14Context& c) {
            const uint32_t q = (uint32_t{s.cpr} << 1) | (s.marks & PointShape::kGpsChanged);
            c.last.intensity = static_cast<uint16_t>(c.intensity.decompress(dec, c.last_intensity[q], s.cpr));
            c.last_intensity[q] = c.last.intensity;
        }
        static void write(const PointShape&, const Point14& last, uint8_t* o) {
            store_le<uint16_t>(o + 12, last.intensity);
        }
    };
    struct ScanAngleLayer {
        static constexpr Point14Layer kLayer = kScanAngle;
        static void seed(Point14Context& c, const Point14& from) { c.last.scan_angle = from.scan_angle; }
        VANTRIC_LAZ_INLINE static void decode(ArithmeticDecoder& dec, const PointShape& s, Point14Context& c) {
            if (s.marks & PointShape::kScanAngleChanged)
                c.last.scan_angle = static_cast<int16_t>(
                    c.scan_angle.decompress(dec, c.last.scan_angle, s.marks & PointShape::kGpsChanged));
        }
        static void write(const PointShape&, const Point14& last, uint8_t* o) {
            store_le<int16_t>(o + 18, last.scan_angle);
        }
    };
    struct SourceLayer {
        static constexpr Point14Layer kLayer = kSource;
        static void seed(Point14Context& c, const Point14& from) { c.last.source = from.source; }
        VANTRIC_LAZ_INLINE static void decode(ArithmeticDecoder& dec, const PointShape& s, Point14Context& c) {
            if (s.marks & PointShape::kSourceChanged)
                c.last.source = static_cast<uint16_t>(c.source.decompress(dec, c.last.source, 0));
        }
        static void write(const PointShape&, const Point14& last, uint8_t* o) {
            store_le<uint16_t>(o + 20, last.source);
        }
    };
    struct GpsTimeLayer {
        static constexpr Point14Layer kLayer = kGpsTime;
        static void seed(Point14Context& c, const Point14& from) {
            c.last.gps_time = from.gps_time;
            c.gps_times.start(from.gps_time);
        }
        VANTRIC_LAZ_INLINE static void decode(ArithmeticDecoder& dec, const PointShape& s, Point14Context& c) {
            if (s.marks & PointShape::kGpsChanged) {
                read_gps_time(c, dec);
                c.last.gps_time = c.gps_times.current();
            }
        }
        static void write(const PointShape&, const Point14& last, uint8_t* o) {
            store_le<uint64_t>(o + 22, last.gps_time);
        }
    };

    // One loop over the points for the given layers, with their decoders as locals.
    template <typename... Layers>
    [[gnu::always_inline]] void layer_loop(const PointShape* shapes, uint64_t count, uint8_t* out,
                                           uint32_t record_length) {
        layer_loop<Layers...>(shapes, count, out, record_length, std::index_sequence_for<Layers...>{});
    }
    template <typename... Layers, size_t... I>
    [[gnu::always_inline]] void layer_loop(const PointShape* shapes, uint64_t count, uint8_t* out,
                                           uint32_t record_length, std::index_sequence<I...>) {
        ArithmeticDecoder dec[] = {streams_[Layers::kLayer].decoder...};
        const bool present[] = {streams_[Layers::kLayer].present...};
        for (uint64_t n = 0; n < count; ++n, out += record_length) {
            const PointShape& s = shapes[n];
            Point14Context& c = contexts_[s.channel];
            if (s.marks & PointShape::kSeeded) [[unlikely]] {
                const Point14& from = contexts_[s.seed_from].last;
                (Layers::seed(c, from), ...);
            }
            ((present[I] ? Layers::decode(dec[I], s, c) : void()), ...);
            (Layers::write(s, c.last, out), ...);
        }
        ((streams_[Layers::kLayer].decoder = dec[I]), ...);
    }

    // Like the pointwise coder, but a change is signalled by the change flags, so there is no "unchanged" code.
    static void read_gps_time(Point14Context& c, ArithmeticDecoder& dec) {
        GpsTimeSequences& gps = c.gps_times;
        // A damaged stream could keep switching sequences; a valid one switches at most a few times. What
        // follows the switches is decoded after the loop, so that each way of reading a time is inlined once.
        GpsStep next = GpsStep::Same;
        uint32_t s = 0;
        for (int guard = 0; guard < 8; ++guard) {
            if (gps.diff[gps.last] == 0) {
                s = dec.decode_symbol(c.gps_zero[0]);
                if (s == 0) {
                    next = GpsStep::FirstDifference;
                } else if (s == 1) {
                    next = GpsStep::Full;
                } else {
                    gps.last = (gps.last + s - 1) & 3;
                    continue;
                }
                break;
            }
            s = dec.decode_symbol(c.gps_multi[0]);
            if (s == 511) {
                next = GpsStep::Full;
            } else if (s > 511) {
                gps.last = (gps.last + s - 511) & 3;
                continue;
            } else {
                next = GpsStep::Multiple;
            }
            break;
        }
        gps.read(dec, c.gps, next, s);
    }

    bool v4_;
    bool missing_xy_ = false;
    uint32_t current_ = 0;
    Point14Context contexts_[kContexts];
    LayerStream streams_[kPoint14Layers];
};

// The channel-context bookkeeping of the items that follow the point item. In the older version (3), a
// switch to an already used context keeps predicting from, and writing into, the previous context's last
// value for that one point; files depend on it, so it is reproduced.
template <typename Context>
class ContextItem : public LayeredItemDecoder {
protected:
    ContextItem(uint16_t version, size_t item_size) : v4_(version >= 4), item_size_(item_size) {
        for (auto& c : contexts_) c.last.resize(item_size);
    }

    void start(const uint8_t* first, uint32_t context) {
        for (auto& c : contexts_) c.used = false;
        current_ = context;
        create(context, first);
    }

    // The storage to predict from and write into for this point, after switching to `context`.
    uint8_t* switch_to(uint32_t context) {
        uint8_t* previous = contexts_[current_].last.data();
        if (context != current_) {
            current_ = context;
            if (!contexts_[context].used) {
                create(context, previous);
                previous = contexts_[context].last.data();
            }
            if (v4_) previous = contexts_[context].last.data();
        }
        return previous;
    }

    Context& current() { return contexts_[current_]; }

private:
    void create(uint32_t context, const uint8_t* seed) {
        Context& c = contexts_[context];
        c.used = true;
        std::memcpy(c.last.data(), seed, item_size_);
        c.reset_models();
    }

    bool v4_;
    size_t item_size_;
    uint32_t current_ = 0;
    Context contexts_[kContexts];
};

struct RgbContext {
    bool used = false;
    std::vector<uint8_t> last;
    RgbModels rgb;
    LazySymbolModels nir_used{1, 4};
    LazySymbolModels nir_byte{2, 256};
    void reset_models() {
        rgb.reset();
        nir_used.reset();
        nir_byte.reset();
    }
};

class RgbNirDecoder final : public ContextItem<RgbContext> {
public:
    RgbNirDecoder(uint16_t version, bool with_nir)
        : ContextItem(version, with_nir ? 8 : 6), with_nir_(with_nir) {}

    uint32_t layer_count() const override { return with_nir_ ? 2 : 1; }
    void init(const uint8_t* first, uint32_t& context) override { start(first, context); }
    void set_layers(const Layer* layers) override {
        rgb_.start(layers[0]);
        if (with_nir_) nir_.start(layers[1]);
    }
    bool failed() const override { return rgb_.failed() || nir_.failed(); }
    bool layers_ended() const override { return rgb_.ended() && nir_.ended(); }

    void decode(uint8_t* out, uint32_t& context) override { step(rgb_.decoder, out, context); }

    bool with_nir() const { return with_nir_; }
    ArithmeticDecoder& rgb_decoder() { return rgb_.decoder; }

    [[gnu::always_inline]] void step(ArithmeticDecoder& rgb, uint8_t* out, uint32_t context) {
        uint8_t* last = switch_to(context);
        RgbContext& c = current();
        if (rgb_.present) {
            uint16_t previous[3], value[3];
            std::memcpy(previous, last, 6);
            decode_rgb_v2(rgb, c.rgb, previous, value);
            std::memcpy(last, value, 6);
        }
        if (with_nir_ && nir_.present) {
            ArithmeticDecoder& dec = nir_.decoder;
            const uint32_t s = dec.decode_symbol(c.nir_used[0]);
            int32_t low = last[6], high = last[7];
            if (s & 1) low = fold8(static_cast<int32_t>(dec.decode_symbol(c.nir_byte[0])) + low);
            if (s & 2) high = fold8(static_cast<int32_t>(dec.decode_symbol(c.nir_byte[1])) + high);
            last[6] = static_cast<uint8_t>(low);
            last[7] = static_cast<uint8_t>(high);
        }
        std::memcpy(out, last, with_nir_ ? 8 : 6);
    }

private:
    bool with_nir_;
    LayerStream rgb_, nir_;
};

struct ByteContext {
    bool used = false;
    std::vector<uint8_t> last;
    std::unique_ptr<LazySymbolModels> models;
    void reset_models() {
        if (!models) models = std::make_unique<LazySymbolModels>(static_cast<uint32_t>(last.size()), 256);
        models->reset();
    }
};

class Byte14Decoder final : public ContextItem<ByteContext> {
public:
    Byte14Decoder(uint16_t version, uint16_t size) : ContextItem(version, size), streams_(size) {}

    uint32_t layer_count() const override { return static_cast<uint32_t>(streams_.size()); }
    void init(const uint8_t* first, uint32_t& context) override { start(first, context); }
    void set_layers(const Layer* layers) override {
        for (size_t i = 0; i < streams_.size(); ++i) streams_[i].start(layers[i]);
    }
    bool failed() const override { return any_failed(streams_); }
    bool layers_ended() const override { return all_ended(streams_); }
    void decode(uint8_t* out, uint32_t& context) override {
        uint8_t* last = switch_to(context);
        ByteContext& c = current();
        for (size_t i = 0; i < streams_.size(); ++i) {
            if (streams_[i].present)
                last[i] = fold8(last[i] + static_cast<int32_t>(
                                            streams_[i].decoder.decode_symbol((*c.models)[static_cast<uint32_t>(i)])));
        }
        std::memcpy(out, last, streams_.size());
    }

private:
    std::vector<LayerStream> streams_;
};

struct WavePacketContext {
    bool used = false;
    std::vector<uint8_t> last;
    WavePacketCoder coder;
    void reset_models() { coder.reset(); }
};

class WavePacket14Decoder final : public ContextItem<WavePacketContext> {
public:
    explicit WavePacket14Decoder(uint16_t version) : ContextItem(version, kWavePacketSize) {}

    uint32_t layer_count() const override { return 1; }
    void init(const uint8_t* first, uint32_t& context) override { start(first, context); }
    void set_layers(const Layer* layers) override { stream_.start(layers[0]); }
    bool failed() const override { return stream_.failed(); }
    bool layers_ended() const override { return stream_.ended(); }
    void decode(uint8_t* out, uint32_t& context) override {
        uint8_t* last = switch_to(context);
        if (stream_.present) current().coder.decode(stream_.decoder, last, last);
        std::memcpy(out, last, kWavePacketSize);
    }

private:
    LayerStream stream_;
};


// The point item alone or with plain colour (formats 6 and 7), decoded in runs of points: first the XY layer
// for the whole run (the other layers choose their contexts by what it holds), then the point item's other
// layers, then the colour. Each loop is small enough to stay in the processor's instruction caches for the
// whole run, which one loop of every layer's inlined steps is not, and keeps its decoders in registers.
template <bool kColor>
void decode_point_records(Point14Decoder& point, RgbNirDecoder* color, uint8_t* out, uint64_t count,
                          uint32_t record_length) {
    constexpr uint64_t kRun = 256;
    PointShape shapes[kRun];
    ArithmeticDecoder xy = point.xy_decoder();
    ArithmeticDecoder rgb;
    if constexpr (kColor) rgb = color->rgb_decoder();
    while (count > 0) {
        const uint64_t run = std::min(count, kRun);
        uint8_t* o = out;
        for (uint64_t n = 0; n < run; ++n, o += record_length) point.coordinate_step(xy, o, shapes[n]);
        point.attribute_layers(shapes, run, out, record_length);
        if constexpr (kColor) {
            o = out;
            for (uint64_t n = 0; n < run; ++n, o += record_length) color->step(rgb, o + 30, shapes[n].context);
        }
        out += run * record_length;
        count -= run;
    }
    point.xy_decoder() = xy;
    if constexpr (kColor) color->rgb_decoder() = rgb;
}

}  // namespace

bool decode_layered_records(std::span<const std::unique_ptr<LayeredItemDecoder>> items, uint8_t* out, uint64_t count,
                            uint32_t record_length) {
    auto* point = items.empty() ? nullptr : dynamic_cast<Point14Decoder*>(items[0].get());
    // A damaged chunk without the XY layer goes the items' own way, which flags it.
    if (!point || !point->has_coordinates()) return false;
    if (items.size() == 1) {
        decode_point_records<false>(*point, nullptr, out, count, record_length);
        return true;
    }
    auto* color = items.size() == 2 ? dynamic_cast<RgbNirDecoder*>(items[1].get()) : nullptr;
    if (!color || color->with_nir()) return false;
    decode_point_records<true>(*point, color, out, count, record_length);
    return true;
}

std::unique_ptr<LayeredItemDecoder> make_layered_item_decoder(const LazItem& item) {
    const uint16_t version = item.version < 3 ? 3 : item.version;
    switch (item.type) {
        case ItemType::Point14: return std::make_unique<Point14Decoder>(version);
        case ItemType::Rgb14: return std::make_unique<RgbNirDecoder>(version, false);
        case ItemType::RgbNir14: return std::make_unique<RgbNirDecoder>(version, true);
        case ItemType::Byte14: return std::make_unique<Byte14Decoder>(version, item.size);
        case ItemType::WavePacket14: return std::make_unique<WavePacket14Decoder>(version);
        default: return nullptr;
    }
}

}  // namespace vantric::platform::laz::detail
