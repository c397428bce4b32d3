// The block-model cube style at group 1, binding 0 (1152 bytes), with its ramp lookup.
struct ColorStop {
    vec4 color;
    vec4 pos;  // x: boundary; y: interpolate flag (slot 0); z: inclusive flag
};

layout(set = 1, binding = 0, std140) uniform BlockModelStyle {
    vec4 fallback_color;
    vec4 options;  // x: coloured by a variable; y: stop count
    vec4 rotation_0;
    vec4 rotation_1;
    vec4 rotation_2;
    vec4 translation;
    vec4 clip_min;
    vec4 clip_max;
    ColorStop stops[32];
} block_style;

#define RAMP_STOPS block_style.stops
#define RAMP_COUNT block_style.options.y
#include "common/ramp.glsl"

const float VISIBLE_ALPHA_EPSILON = 0.004;
