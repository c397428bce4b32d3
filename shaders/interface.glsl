#version 450
// The interface over the scene: the toolkit's triangles with their vertex colour times a texture (the font
// atlas, icons, previews). Positions arrive in normalised device coordinates (the upload maps points to them),
// colours as 8-bit gamma-encoded values; the pass writes through the surface's linear view, so blending happens
// in gamma space as the toolkit expects.

#if defined(ENTRY_vs_main)
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;
layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec4 v_color;
void main() {
    v_uv = uv;
    v_color = color;
    gl_Position = vec4(position, 0.0, 1.0);
}
#endif

#if defined(ENTRY_fs_main)
layout(set = 0, binding = 0) uniform texture2D interface_texture;
layout(set = 0, binding = 1) uniform sampler interface_sampler;
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec4 v_color;
layout(location = 0) out vec4 out_color;
void main() { out_color = v_color * texture(sampler2D(interface_texture, interface_sampler), v_uv); }
#endif
