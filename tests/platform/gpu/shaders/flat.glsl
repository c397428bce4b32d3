#version 450
// Test module: 2-D positions with a per-vertex colour, optionally multiplied by a uniform tint (group 0) and a
// sampled texture (group 1, entry fs_textured). fs_unfed reads an input that no vertex entry point writes.

#if defined(ENTRY_vs_main)
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
layout(location = 0) out vec4 v_color;
layout(location = 1) out vec2 v_uv;
void main() {
    v_color = color;
    v_uv = position.xy * 0.5 + 0.5;
    gl_Position = vec4(position, 1.0);
}
#endif

#if defined(ENTRY_fs_main)
layout(location = 0) in vec4 v_color;
layout(location = 1) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
void main() { out_color = v_color; }
#endif

#if defined(ENTRY_fs_tinted)
layout(set = 0, binding = 0) uniform Tint { vec4 tint; } u;
layout(location = 0) in vec4 v_color;
layout(location = 1) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
void main() { out_color = v_color * u.tint; }
#endif

#if defined(ENTRY_fs_textured)
layout(set = 0, binding = 0) uniform Tint { vec4 tint; } u;
layout(set = 1, binding = 0) uniform texture2D image;
layout(set = 1, binding = 1) uniform sampler image_sampler;
layout(location = 0) in vec4 v_color;
layout(location = 1) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
void main() { out_color = textureLod(sampler2D(image, image_sampler), v_uv, 0.0) * u.tint; }
#endif

#if defined(ENTRY_fs_unfed)
layout(location = 0) in vec4 v_color;
layout(location = 2) in vec4 v_extra;
layout(location = 0) out vec4 out_color;
void main() { out_color = v_color + v_extra; }
#endif
