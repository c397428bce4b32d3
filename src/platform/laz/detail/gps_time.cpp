/*
 * Moves a set of four time sequences forward by one decoded step, always on the sequence that
 * `last` selects. Each step decodes an integer against a prediction, with a context number that
 * tells the kinds of step apart, then stores or adds the result. read_multiple() predicts from the
 * difference the other two leave behind.
 */
#include "platform/laz/detail/gps_time.h"

namespace vantric::platform::laz::detail {
namespace {
// Sign extension makes a delta of -1 all ones, so the wrapping unsigned sum steps back by one.
void advance(uint64_t& time, int32_t delta) { time += static_cast<uint64_t>(static_cast<int64_t>(delta)); }
}  // namespace

void GpsTimeSequences::read_full(ArithmeticDecoder& dec, IntegerDecompressor& ic) {
    // The slots form a ring: after 3 comes 0, whose old sequence is overwritten. The prediction
    // still reads the old `last`.
    next = (next + 1) & 3;
    const int32_t high = ic.decompress(dec, static_cast<int32_t>(times[last] >> 32), 8);
    const uint64_t low = dec.read_int();
    times[next] = (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low;
    last = next;
    diff[last] = 0;
    count[last] = 0;
}

void GpsTimeSequences::read_first_difference(ArithmeticDecoder& dec, IntegerDecompressor& ic) {
    const int32_t d = ic.decompress(dec, 0, 0);
    diff[last] = d;
    advance(times[last], d);
    count[last] = 0;
}

void GpsTimeSequences::read_multiple(ArithmeticDecoder& dec, IntegerDecompressor& ic, uint32_t s) {
    // A difference seen often enough replaces the sequence's own.
    auto count_rule = [&](int32_t d) {
        // The fourth counted difference since the last reset is taken over.
        if (++count[last] > 3) {
            diff[last] = d;
            count[last] = 0;
        }
    };
    // Unsigned, so that large products wrap instead of overflowing.
    const uint32_t step = static_cast<uint32_t>(diff[last]);
    int32_t d;
    if (s == 1) {
        d = ic.decompress(dec, diff[last], 1);
        count[last] = 0;
    } else if (s == 0) {
        d = ic.decompress(dec, 0, 7);
        count_rule(d);
    } else if (s < 10) {
        d = ic.decompress(dec, static_cast<int32_t>(s * step), 2);
    } else if (s < 500) {
        d = ic.decompress(dec, static_cast<int32_t>(s * step), 3);
    } else if (s == 500) {
        d = ic.decompress(dec, static_cast<int32_t>(500u * step), 4);
        count_rule(d);
    } else if (s < 510) {
        // With s = 503 and a step of 100, the multiple is -3 and the prediction -300.
        const auto multiple = static_cast<uint32_t>(500 - static_cast<int32_t>(s));  // -1 .. -9
        d = ic.decompress(dec, static_cast<int32_t>(multiple * step), 5);
    } else {
        d = ic.decompress(dec, static_cast<int32_t>(static_cast<uint32_t>(-10) * step), 6);
        count_rule(d);
    }
    advance(times[last], d);
}

}  // namespace vantric::platform::laz::detail
