#version 450
// The flat plan-view quad of an undraped raster, pinned just inside the far plane.
#define CAMERA_SIZE 80
#include "common/camera.glsl"

#if defined(ENTRY_vs_main)
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 0) out vec2 v_uv;
void main() {
    vec4 clip = camera.view_proj * vec4(position.x, position.y, 0.0, 1.0);
    clip.z = clip.w * 0.000001;
    v_uv = uv;
    gl_Position = clip;
}
#endif

#if defined(ENTRY_fs_main)
layout(set = 1, binding = 0) uniform texture2D raster_texture;
layout(set = 1, binding = 1) uniform sampler raster_sampler;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
void main() { out_color = texture(sampler2D(raster_texture, raster_sampler), v_uv); }
#endif
