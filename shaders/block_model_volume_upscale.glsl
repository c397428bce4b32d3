#version 450
// Stretches the reduced-resolution volume image over the scene with nearest sampling.
#extension GL_EXT_samplerless_texture_functions : require

#if defined(ENTRY_vs_main)
layout(location = 0) out vec2 v_uv;
void main() {
    const vec2 corners[3] = vec2[3](vec2(-1.0, -3.0), vec2(-1.0, 1.0), vec2(3.0, 1.0));
    vec2 position = corners[gl_VertexIndex % 3];
    v_uv = position * vec2(0.5, -0.5) + 0.5;
    gl_Position = vec4(position, 0.0, 1.0);
}
#endif

#if defined(ENTRY_fs_main)
layout(set = 0, binding = 0) uniform texture2D volume_low_res;
layout(set = 0, binding = 1, std140) uniform Params {
    vec4 scaled_dims;  // xy: size of the rendered sub-rectangle
} params;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
void main() {
    vec2 dims = max(params.scaled_dims.xy, vec2(1.0));
    ivec2 texel = clamp(ivec2(v_uv * dims), ivec2(0), ivec2(dims) - 1);
    out_color = texelFetch(volume_low_res, texel, 0);
}
#endif
