/*
 * Builds the 256-entry colour table by rule instead of listing it: ten fixed colours, a computed
 * hue wheel and a grey ramp. The table is made on the first request and shared from then on.
 */
#include "formats/dxf/dxf_palette.h"

#include <algorithm>
#include <cmath>

namespace vantric::formats::dxf {
namespace {

using Palette = std::array<std::array<std::uint8_t, 3>, 256>;

// Halves round up, so 94.5 becomes 95; the clamp comes before the cast, which is undefined for
// values outside the byte range.
std::uint8_t round_byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); }

// Indices 10..249: 24 hue rows of 15 degrees; in each row five brightness levels, each as a full colour and
// a pastel one whose weaker channels are lifted two thirds of the way to the level.
Palette build_palette() {
    Palette p{};
    const std::array<std::uint8_t, 3> fixed[10] = {{0, 0, 0},       {255, 0, 0},   {255, 255, 0}, {0, 255, 0},
                                                    {0, 255, 255},   {0, 0, 255},   {255, 0, 255}, {255, 255, 255},
                                                    {65, 65, 65},    {128, 128, 128}};
    for (int i = 0; i < 10; ++i) p[i] = fixed[i];
    constexpr double levels[5] = {255, 189, 129, 104, 79};
    for (int i = 10; i < 250; ++i) {
        // The integer division picks the row. Index 32 is in row 2, so its hue is 30 degrees; its
        // last digit 2 selects level 189, and halfway through sector 0 the result is (189, 95, 0).
        double hue = ((i - 10) / 10) * 15.0;
        int k = i % 10;
        double v = levels[k / 2];
        double sector = hue / 60.0;
        double f = sector - std::floor(sector);
        double r = 0, g = 0, b = 0;
        switch (static_cast<int>(sector)) {
            case 0: r = 1, g = f, b = 0; break;
            case 1: r = 1 - f, g = 1, b = 0; break;
            case 2: r = 0, g = 1, b = f; break;
            case 3: r = 0, g = 1 - f, b = 1; break;
            case 4: r = f, g = 0, b = 1; break;
            default: r = 1, g = 0, b = 1 - f; break;
        }
        double rgb[3] = {r * v, g * v, b * v};
        for (int c = 0; c < 3; ++c) {
            // Odd last digits are the pastels: index 11 lifts the zero channels of (255, 0, 0) by
            // 170 and gives (255, 170, 170).
            if (k % 2 == 1) rgb[c] += (v - rgb[c]) * 2.0 / 3.0;
            p[i][c] = round_byte(rgb[c]);
        }
    }
    const std::uint8_t greys[6] = {51, 80, 105, 130, 190, 255};
    for (int i = 0; i < 6; ++i) p[250 + i] = {greys[i], greys[i], greys[i]};
    return p;
}

}  // namespace

// A local static is initialised once even when several threads ask first, and the returned
// reference stays valid until the program ends.
const Palette& aci_palette() {
    static const Palette palette = build_palette();
    return palette;
}

}  // namespace vantric::formats::dxf
