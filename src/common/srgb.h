// The sRGB transfer function between encoded colour values and linear light, and the 8-bit forms of it.
// Each precision computes in its own type, so that a caller keeps the exact values it has always produced:
// the 8-bit colours of the exchange files go through the float forms, the interface's unquantised colours
// and the renderer's uniforms through the double ones. Pure; any thread.
#pragma once

#include <cstdint>

namespace vantric {

// Encoded value in 0..1 to linear light. No clamping: NaN stays NaN.
double srgb_to_linear(double encoded);
float srgb_to_linear(float encoded);

// Linear light in 0..1 to the encoded value. No clamping: NaN stays NaN.
double linear_to_srgb(double linear);
float linear_to_srgb(float linear);

// An 8-bit encoded channel (byte / 255) to linear light, in float arithmetic.
float srgb8_to_linear(std::uint8_t byte);

// Linear light to the nearest 8-bit encoded channel, in float arithmetic: clamped to 0..1 first, NaN reads 0.
std::uint8_t linear_to_srgb8(float linear);

}  // namespace vantric
