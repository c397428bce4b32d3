#version 450
// The slice marker over a top-down preview: flat plan triangles relative to the scene origin, moved to the
// preview's centre and scaled to clip space by the transform, with their own straight-alpha colour.

#if defined(ENTRY_vs_main)
layout(set = 0, binding = 0) uniform Transform {
    vec2 center;
    vec2 scale;
} transform;
layout(location = 0) in vec2 pos;
layout(location = 1) in vec4 color;
layout(location = 0) out vec4 v_color;
void main() {
    v_color = color;
    // Clip y points up like the plan's y; the rasteriser turns it into rows from the top.
    gl_Position = vec4((pos - transform.center) * transform.scale, 0.0, 1.0);
}
#endif

#if defined(ENTRY_fs_main)
layout(location = 0) in vec4 v_color;
layout(location = 0) out vec4 out_color;
void main() { out_color = v_color; }
#endif
