#version 450
// Design-point markers: screen-aligned squares `options.x` pixels wide, drawn over the scene.
#define CAMERA_SIZE 176
#include "common/camera.glsl"
#include "common/screen_space.glsl"

layout(set = 1, binding = 0, std140) uniform DesignPointStyle {
    vec4 color;
    vec4 options;  // x: marker width in pixels
    vec4 origin;   // xyz: offset added to every instance position
} style;

#if defined(ENTRY_vs_main)
layout(location = 0) in vec3 pos;
layout(location = 0) out vec4 v_color;
void main() {
    vec4 clip = camera.view_proj * vec4(pos + style.origin.xyz, 1.0);
    clip.xy += pixels_to_ndc(strip_corner(gl_VertexIndex) * style.options.x * 0.5) * clip.w;
    v_color = style.color;
    gl_Position = clip;
}
#endif

#include "common/flat_fragment.glsl"
