#version 450
// Design-point markers: screen-aligned squares `options.x` pixels wide, drawn over the scene.
#define CAMERA_SIZE 176
#include "common/camera.glsl"

layout(set = 1, binding = 0, std140) uniform DesignPointStyle {
    vec4 color;
    vec4 options;  // x: marker width in pixels
    vec4 origin;   // xyz: offset added to every instance position
} style;

#if defined(ENTRY_vs_main)
layout(location = 0) in vec3 pos;
layout(location = 0) out vec4 v_color;
void main() {
    int v = gl_VertexIndex % 4;
    vec2 corner = vec2((v == 1 || v == 3) ? 1.0 : -1.0, v >= 2 ? 1.0 : -1.0);
    vec4 clip = camera.view_proj * vec4(pos + style.origin.xyz, 1.0);
    clip.xy += corner * style.options.x * 0.5 * vec2(2.0 / camera.viewport.x, 2.0 / camera.viewport.y) * clip.w;
    v_color = style.color;
    gl_Position = clip;
}
#endif

#if defined(ENTRY_fs_main)
layout(location = 0) in vec4 v_color;
layout(location = 0) out vec4 out_color;
void main() { out_color = v_color; }
#endif
