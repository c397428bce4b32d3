#version 450
// Drill-hole intervals as closed 12-sided cylinders, one instance per segment, with an optional minimum
// on-screen width.
#define CAMERA_SIZE 176
#include "common/camera.glsl"

#if defined(ENTRY_vs_main)
layout(location = 0) in vec4 start_radius;  // xyz: start; w: radius in world units
layout(location = 1) in vec4 end_pad;       // xyz: end; w: minimum diameter in pixels
layout(location = 2) in vec4 color_pad;     // rgb: colour
layout(location = 0) out vec3 v_normal;
layout(location = 1) out vec3 v_color;

const float TAU = 6.28318530718;

vec2 ring(int side) {
    float angle = float(side) * TAU / 12.0;
    return vec2(cos(angle), sin(angle));
}

void main() {
    int index = gl_VertexIndex % 144;
    vec2 radial;
    vec3 local_normal;
    float axial;
    if (index < 72) {
        int side = index / 6;
        int corner = index % 6;
        vec2 a = ring(side);
        vec2 b = ring(side + 1);
        radial = (corner == 0 || corner == 3 || corner == 5) ? a : b;
        axial = (corner == 2 || corner == 4 || corner == 5) ? 1.0 : 0.0;
        local_normal = vec3(normalize(radial), 0.0);
    } else {
        int m = index - 72;
        int side = m / 6;
        bool top = (m % 6) >= 3;
        int corner = m % 3;
        radial = corner == 0 ? vec2(0.0) : (corner == 1 ? ring(side) : ring(side + 1));
        axial = top ? 1.0 : 0.0;
        local_normal = vec3(0.0, 0.0, top ? 1.0 : -1.0);
    }

    vec3 start = start_radius.xyz;
    vec3 axis_vector = end_pad.xyz - start;
    vec3 axis = normalize(axis_vector);
    vec3 reference = abs(axis.z) > 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(0.0, 0.0, 1.0);
    vec3 right = normalize(cross(reference, axis));
    vec3 up = cross(axis, right);

    vec3 centre = start + axis_vector * axial;
    vec3 radial_direction = right * radial.x + up * radial.y;

    float radius = start_radius.w;
    if (end_pad.w > 0.0) {
        vec4 p = camera.view_proj * vec4(centre, 1.0);
        vec4 r = camera.view_proj * vec4(right, 0.0);
        vec4 u = camera.view_proj * vec4(up, 0.0);
        float q = max(abs(p.w), 1e-6);
        vec2 along_right = (r.xy * p.w - p.xy * r.w) / (q * q);
        vec2 along_up = (u.xy * p.w - p.xy * u.w) / (q * q);
        vec2 half_viewport = camera.viewport.xy * 0.5;
        float pixels_per_unit = max(length(along_right * half_viewport), length(along_up * half_viewport));
        float minimum = end_pad.w * 0.5 / max(pixels_per_unit, 1e-6);
        radius = max(radius, minimum);
    }

    vec3 position = centre + radial_direction * radius;
    v_normal = normalize(right * local_normal.x + up * local_normal.y + axis * local_normal.z);
    v_color = color_pad.rgb;
    gl_Position = camera.view_proj * vec4(position, 1.0);
}
#endif

#if defined(ENTRY_fs_main)
layout(location = 0) in vec3 v_normal;
layout(location = 1) in vec3 v_color;
layout(location = 0) out vec4 out_color;
void main() {
    vec3 light = normalize(vec3(0.35, 0.45, 0.82));
    float diffuse = 0.38 + 0.62 * abs(dot(normalize(v_normal), light));
    out_color = vec4(v_color * diffuse, 1.0);
}
#endif
