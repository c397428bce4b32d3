#version 450
// Triangulated surfaces, chunk by chunk, two-sided lighting from fixed world directions and an optional
// draped raster.
#define CAMERA_SIZE 80
#include "common/camera.glsl"

layout(set = 1, binding = 0, std140) uniform SurfaceStyle {
    vec4 color;
    vec4 params;  // x: raster blend opacity
} surface_style;

#if defined(ENTRY_vs_main)
layout(set = 2, binding = 0, std140) uniform SurfaceChunk {
    vec4 offset;  // xyz: chunk origin minus scene origin
} chunk;

layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 0) out vec4 v_color;
layout(location = 1) flat out vec3 v_normal;
layout(location = 2) out vec2 v_scene_xy;
void main() {
    vec3 scene = position + chunk.offset.xyz;
    v_color = surface_style.color;
    v_normal = normal;
    v_scene_xy = scene.xy;
    gl_Position = camera.view_proj * vec4(scene, 1.0);
}
#endif

#if defined(ENTRY_fs_main)
layout(set = 3, binding = 0) uniform texture2D raster_texture;
layout(set = 3, binding = 1) uniform sampler raster_sampler;
layout(set = 3, binding = 2, std140) uniform RasterMap {
    vec4 uv_x;
    vec4 uv_y;
} raster_map;

layout(location = 0) in vec4 v_color;
layout(location = 1) flat in vec3 v_normal;
layout(location = 2) in vec2 v_scene_xy;
layout(location = 0) out vec4 out_color;

void main() {
    vec3 n = normalize(v_normal);
    float key_light = abs(dot(n, normalize(vec3(-0.55, -0.35, 0.76))));
    float cross_light = abs(dot(n, normalize(vec3(0.75, -0.62, 0.22))));
    float horizontal_light = abs(n.z);
    float orientation = clamp(0.70 * key_light + 0.22 * cross_light + 0.08 * horizontal_light, 0.0, 1.0);
    float intensity = 0.18 + 0.82 * orientation * orientation;

    vec4 color = v_color;
    float blend = surface_style.params.x;
    if (blend > 0.0) {
        vec3 p = vec3(v_scene_xy, 1.0);
        float u = dot(raster_map.uv_x.xyz, p);
        float v = dot(raster_map.uv_y.xyz, p);
        if (u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0) {
            // Explicit level: this branch varies per fragment, so implicit derivatives are not available.
            vec4 image = textureLod(sampler2D(raster_texture, raster_sampler), vec2(u, v), 0.0);
            color.rgb = mix(color.rgb, image.rgb, clamp(blend * image.a, 0.0, 1.0));
        }
    }
    out_color = vec4(color.rgb * intensity, color.a);
}
#endif
