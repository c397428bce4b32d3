// The running "median of five" predictor of coordinate differences. It is not a true median: the exact
// update rule is part of the format and must be reproduced as is.
#pragma once

#include <cstdint>

namespace vantric::platform::laz::detail {

// Predicts the next coordinate difference as the middle of five values kept in ascending order.
// add inserts a value and drops the largest while high_ is set, the smallest otherwise; high_
// flips when a value lands on the side being trimmed, or equals the middle.
class StreamingMedian5 {
public:
    void reset() {
        for (int32_t& v : values_) v = 0;
        high_ = true;
    }
    int32_t get() const { return values_[2]; }
    void add(int32_t v) {
        int32_t* s = values_;
        if (high_) {
            if (v < s[2]) {
                s[4] = s[3];
                s[3] = s[2];
                if (v < s[0]) {
                    s[2] = s[1];
                    s[1] = s[0];
                    s[0] = v;
                } else if (v < s[1]) {
                    s[2] = s[1];
                    s[1] = v;
                } else {
                    s[2] = v;
                }
            } else {
                if (v < s[3]) {
                    s[4] = s[3];
                    s[3] = v;
                } else {
                    s[4] = v;
                }
                high_ = false;
            }
        } else {
            // After 5, 7 and 6 are added to a fresh state, the values are 0, 0, 5, 6, 7 and get
            // returns 5.
            if (s[2] < v) {
                s[0] = s[1];
                s[1] = s[2];
                if (s[4] < v) {
                    s[2] = s[3];
                    s[3] = s[4];
                    s[4] = v;
                } else if (s[3] < v) {
                    s[2] = s[3];
                    s[3] = v;
                } else {
                    s[2] = v;
                }
            } else {
                if (s[1] < v) {
                    s[0] = s[1];
                    s[1] = v;
                } else {
                    s[0] = v;
                }
                high_ = true;
            }
        }
    }

private:
    int32_t values_[5] = {0, 0, 0, 0, 0};
    bool high_ = true;
};

// Ties need no special case: median3(4, 4, 9) is 4.
inline int32_t median3(int32_t a, int32_t b, int32_t c) {
    if (a < b) {
        if (b < c) return b;
        return a < c ? c : a;
    }
    if (a < c) return a;
    return b < c ? c : b;
}

// Byte arithmetic of the colour and extra-byte coders.
inline uint8_t fold8(int32_t v) { return static_cast<uint8_t>(v & 0xFF); }
// Holds a prediction within a byte: 250 shifted by 10 gives 255, where fold8 would give 4.
inline int32_t clamp8(int32_t v) { return v <= 0 ? 0 : (v >= 255 ? 255 : v); }

}  // namespace vantric::platform::laz::detail
