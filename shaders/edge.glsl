#version 450
// Triangulation edges: one instance per edge, a screen-space quad `width` pixels wide.
#define CAMERA_SIZE 112
#include "common/camera.glsl"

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
    vec2 ndc_start = clip_start.xy / max(abs(clip_start.w), 1e-6);
    vec2 ndc_end = clip_end.xy / max(abs(clip_end.w), 1e-6);
    vec2 delta = ndc_end - ndc_start;
    vec2 direction = delta / max(length(delta), 1e-6);
    vec2 normal = vec2(-direction.y, direction.x);
    int v = gl_VertexIndex % 6;
    bool at_end = v == 2 || v == 4 || v == 5;
    float side = (v == 0 || v == 3 || v == 5) ? 1.0 : -1.0;
    vec4 clip = at_end ? clip_end : clip_start;
    clip.x += normal.x * side * edge_style.width * 0.5 * (2.0 / camera.viewport.x) * clip.w;
    clip.y += normal.y * side * edge_style.width * 0.5 * (2.0 / camera.viewport.y) * clip.w;
    v_color = edge_style.color;
    gl_Position = clip;
}
#endif

#if defined(ENTRY_fs_main)
layout(location = 0) in vec4 v_color;
layout(location = 0) out vec4 out_color;
void main() { out_color = v_color; }
#endif
