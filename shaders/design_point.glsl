#version 450
// Design-point markers: screen-aligned squares `options.x` pixels wide, drawn over the scene.
#define CAMERA_SIZE 176
#include "common/camera.glsl"
#include "common/screen_space.glsl"

layout(set = 1, binding = 0, std140) uniform DesignPointStyle {
    vec4 color;
    vec4 options;  // x: marker width in pixels; y: the least screen spacing of a string's markers in pixels
    vec4 origin;   // xyz: offset added to every instance position
} style;

#if defined(ENTRY_vs_main)
layout(location = 0) in vec3 pos;
layout(location = 1) in float keep_spacing;  // world spacing up to which the marker is kept; +inf: always
layout(location = 0) out vec4 v_color;
void main() {
    vec3 scene_pos = pos + style.origin.xyz;
    vec4 clip = camera.view_proj * vec4(scene_pos, 1.0);
    v_color = style.color;
    if (!isinf(keep_spacing)) {
        // The spacing across the screen at the marker: too short, and a neighbour's marker stands for it.
        vec3 right = normalize((camera.inv_view_proj * vec4(1.0, 0.0, 0.0, 0.0)).xyz);
        vec4 other = camera.view_proj * vec4(scene_pos + right * keep_spacing, 1.0);
        vec2 across = (other.xy / other.w - clip.xy / clip.w) * 0.5 * camera.viewport.xy;
        if (!(length(across) >= style.options.y)) {
            gl_Position = vec4(2.0, 2.0, 2.0, 1.0);  // outside the view: not drawn
            return;
        }
    }
    clip.xy += pixels_to_ndc(strip_corner(gl_VertexIndex) * style.options.x * 0.5) * clip.w;
    gl_Position = clip;
}
#endif

#include "common/flat_fragment.glsl"
