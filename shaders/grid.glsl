#version 450
// The infinite construction grid on the world plane Z = 0: one full-screen triangle whose fragments find
// their hit with the plane, draw three crossfading line families and the two axes, and write their own depth.
#define CAMERA_SIZE 192
#include "common/camera.glsl"

#if defined(ENTRY_vs_main)
void main() {
    const vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    gl_Position = vec4(corners[gl_VertexIndex % 3], 0.0, 1.0);
}
#endif

#if defined(ENTRY_fs_main)
layout(set = 1, binding = 0, std140) uniform GridUniform {
    vec4 origin_plane;  // xy: world X, Y of the scene origin; z: scene elevation of world Z = 0
    vec4 level_params;  // x: fractional grid level; y: grazing-angle suppression
    vec4 minor_color;
    vec4 major_color;
    vec4 x_axis_color;
    vec4 y_axis_color;
} grid;

layout(location = 0) out vec4 out_color;

vec3 unproject(vec2 ndc, float depth) {
    vec4 p = camera.inv_view_proj * vec4(ndc, depth, 1.0);
    return p.xyz / p.w;
}

// Coverage of one family of lines `spacing` apart: the large world offset only enters as a phase.
float line_alpha(vec2 hit, float spacing, float opacity, float pixel_size) {
    vec2 a = hit / spacing;
    vec2 b = a + fract(grid.origin_plane.xy / spacing);
    vec2 derivative = max(fwidth(a), vec2(1e-6));
    vec2 d = abs(fract(b - 0.5) - 0.5) / derivative;
    float distance_px = min(d.x, d.y);
    float coverage = 1.0 - smoothstep(0.30, 0.90, distance_px);
    float density = smoothstep(0.75, 2.5, spacing / pixel_size);
    return coverage * opacity * density;
}

// Homogeneous pixel coordinates of a point (w = 1) or direction (w = 0).
vec3 to_pixels(vec4 v) {
    vec4 c = camera.view_proj * v;
    return vec3(camera.viewport.x * 0.5 * (c.x + c.w), camera.viewport.y * 0.5 * (c.w - c.y), c.w);
}

float axis_coverage(vec3 point, vec3 direction, vec2 s) {
    vec3 line = cross(to_pixels(vec4(point, 1.0)), to_pixels(vec4(direction, 0.0)));
    float len = length(line.xy);
    if (len < 1e-6) return 0.0;
    float distance_px = abs(dot(line, vec3(s, 1.0))) / len;
    return 1.0 - smoothstep(0.35, 0.95, distance_px);
}

void main() {
    // Everything that takes derivatives runs before the decision to discard, in uniform control flow.
    vec2 s = gl_FragCoord.xy - camera.viewport_origin.xy;
    vec2 vp = max(camera.viewport.xy, vec2(1.0));
    vec2 ndc = vec2(s.x / vp.x * 2.0 - 1.0, 1.0 - s.y / vp.y * 2.0);
    vec3 near = unproject(ndc, 1.0);
    vec3 far = unproject(ndc, 0.0);
    vec3 ray = far - near;
    bool keep = abs(ray.z) >= 1e-7;
    float t = keep ? (grid.origin_plane.z - near.z) / ray.z : 0.0;
    vec3 hit = near + ray * t;
    vec4 clip = camera.view_proj * vec4(hit, 1.0);
    keep = keep && clip.w > 0.0;

    float fade = mix(1.0, smoothstep(0.025, 0.17, abs(camera.cam_forward.z)), grid.level_params.y);
    keep = keep && fade >= 0.001;

    float pixel_size = max(max(length(dFdx(hit.xy)), length(dFdy(hit.xy))), 1e-8);
    float level = grid.level_params.x;
    float fine_spacing = pow(10.0, floor(level) - 1.0);
    float transition = fract(level);
    float fine = line_alpha(hit.xy, fine_spacing, grid.minor_color.a * (1.0 - transition), pixel_size);
    float coarse = line_alpha(hit.xy, fine_spacing * 10.0,
                              mix(grid.major_color.a, grid.minor_color.a, transition), pixel_size);
    float super_ = line_alpha(hit.xy, fine_spacing * 100.0, grid.major_color.a, pixel_size);

    float alpha = max(fine, max(coarse, super_));
    vec3 color = mix(grid.minor_color.rgb, grid.major_color.rgb,
                     clamp(max(coarse, super_) / max(alpha, 1e-6), 0.0, 1.0)) * alpha;

    float y_cover = axis_coverage(vec3(-grid.origin_plane.x, 0.0, grid.origin_plane.z), vec3(0.0, 1.0, 0.0), s);
    float x_cover = axis_coverage(vec3(0.0, -grid.origin_plane.y, grid.origin_plane.z), vec3(1.0, 0.0, 0.0), s);
    float a = y_cover * grid.y_axis_color.a;
    color = grid.y_axis_color.rgb * a + color * (1.0 - a);
    alpha = a + alpha * (1.0 - a);
    a = x_cover * grid.x_axis_color.a;
    color = grid.x_axis_color.rgb * a + color * (1.0 - a);
    alpha = a + alpha * (1.0 - a);
    color *= fade;
    alpha *= fade;
    if (!keep || alpha < 0.001) discard;

    out_color = vec4(color / alpha, alpha);
    gl_FragDepth = clamp(clip.z / clip.w, 0.0, 1.0);
}
#endif
