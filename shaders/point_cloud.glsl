#version 450
// Point splats facing the screen, with or without per-point colour.
#define CAMERA_SIZE 176
#include "common/camera.glsl"
#include "common/screen_space.glsl"

layout(set = 1, binding = 0, std140) uniform PointCloudStyle {
    vec4 color;
    vec4 options;  // x: splat width in world units; y: selected
    vec4 origin;   // xyz: cloud origin minus scene origin
} style;

#if defined(ENTRY_vs_colored) || defined(ENTRY_vs_uncolored)
layout(location = 0) in vec3 pos;
#if defined(ENTRY_vs_colored)
layout(location = 1) in vec4 color;
#endif
layout(location = 0) out vec4 v_color;
void main() {
#if defined(ENTRY_vs_colored)
    v_color = style.options.y > 0.5 ? style.color : color;
#else
    v_color = style.color;
#endif
    vec2 corner = strip_corner(gl_VertexIndex);
    vec3 right = normalize((camera.inv_view_proj * vec4(1.0, 0.0, 0.0, 0.0)).xyz);
    vec3 up = normalize((camera.inv_view_proj * vec4(0.0, 1.0, 0.0, 0.0)).xyz);
    vec3 centre = pos + style.origin.xyz;
    float half_width = style.options.x * 0.5;
    vec4 centre_clip = camera.view_proj * vec4(centre, 1.0);
    vec4 edge_clip = camera.view_proj * vec4(centre + right * half_width, 1.0);
    // A splat narrower than a pixel would mostly fall between pixel centres and vanish, so a zoomed-out cloud
    // would show a scatter of its points or nothing; it is drawn one pixel wide instead, as the pick and the
    // level of detail already count it.
    float width_pixels = 2.0 * length((clip_to_ndc(edge_clip) - clip_to_ndc(centre_clip)) * camera.viewport.xy * 0.5);
    if (centre_clip.w > 1e-6 && edge_clip.w > 1e-6 && width_pixels < 1.0) {
        gl_Position = centre_clip + vec4(pixels_to_ndc(corner * 0.5) * centre_clip.w, 0.0, 0.0);
    } else {
        vec3 position = centre + (corner.x * right + corner.y * up) * half_width;
        gl_Position = camera.view_proj * vec4(position, 1.0);
    }
}
#endif

#include "common/flat_fragment.glsl"
