#version 450
// Triangulation edges: one instance per edge, a screen-space quad `width` pixels wide.
#define CAMERA_SIZE 112
#include "common/camera.glsl"
#include "common/screen_space.glsl"

layout(set = 1, binding = 0, std140) uniform EdgeStyle {
    vec4 color;
    float width;  // pixels
    float pad_0;  // the record is 32 bytes; the tail carries nothing
    float pad_1;
    float pad_2;
} edge_style;

#if defined(ENTRY_vs_main)
layout(location = 0) in vec3 start;
layout(location = 1) in vec3 end;
layout(location = 0) out vec4 v_color;
void main() {
    vec4 clip_start = camera.view_proj * vec4(start, 1.0);
    vec4 clip_end = camera.view_proj * vec4(end, 1.0);
    vec2 direction, normal;
    screen_direction(clip_start, clip_end, direction, normal);
    int v = gl_VertexIndex % 6;
    bool at_end = v == 2 || v == 4 || v == 5;
    float side = (v == 0 || v == 3 || v == 5) ? 1.0 : -1.0;
    vec4 clip = at_end ? clip_end : clip_start;
    clip.xy += pixels_to_ndc(normal * side * edge_style.width * 0.5) * clip.w;
    v_color = edge_style.color;
    gl_Position = clip;
}
#endif

#include "common/flat_fragment.glsl"
