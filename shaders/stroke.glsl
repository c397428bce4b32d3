#version 450
// Lines and markers of constant pixel width, expanded on screen from their scene positions.
#define CAMERA_SIZE 112
#include "common/camera.glsl"
#include "common/screen_space.glsl"

#if defined(ENTRY_vs_main)
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
layout(location = 2) in vec3 other_position;
layout(location = 3) in vec2 offset_px;
layout(location = 4) in float screen_space;
layout(location = 0) out vec4 v_color;
void main() {
    vec4 clip = camera.view_proj * vec4(position, 1.0);
    vec4 other = camera.view_proj * vec4(other_position, 1.0);
    vec2 direction, normal;
    screen_direction(clip, other, direction, normal);
    vec2 offset = screen_space >= 0.5 ? offset_px : normal * offset_px.x + direction * offset_px.y;
    clip.xy += pixels_to_ndc(offset) * clip.w;
    v_color = color;
    gl_Position = clip;
}
#endif

#include "common/flat_fragment.glsl"
