#version 450
// Resolves the translucent-cube accumulation over the scene as an absorbing medium, at most 98 % opaque.
#extension GL_EXT_samplerless_texture_functions : require

#if defined(ENTRY_vs_main)
void main() {
    const vec2 corners[3] = vec2[3](vec2(-1.0, -3.0), vec2(-1.0, 1.0), vec2(3.0, 1.0));
    gl_Position = vec4(corners[gl_VertexIndex % 3], 0.0, 1.0);
}
#endif

#if defined(ENTRY_fs_main)
layout(set = 0, binding = 0) uniform texture2D accum;
layout(location = 0) out vec4 out_color;
void main() {
    ivec2 size = textureSize(accum, 0);
    ivec2 texel = clamp(ivec2(gl_FragCoord.xy), ivec2(0), size - 1);
    vec4 sum = texelFetch(accum, texel, 0);
    if (sum.a <= 0.000001) {
        out_color = vec4(0.0);
        return;
    }
    vec3 rgb = sum.rgb / sum.a;
    float alpha = clamp(1.0 - exp(-sum.a), 0.0, 0.98);
    out_color = vec4(rgb * alpha, alpha);
}
#endif
