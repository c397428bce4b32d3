#version 450
// Opaque block-model cubes, one instance per block.
#define CAMERA_SIZE 80
#include "common/camera.glsl"
#include "common/block_style.glsl"
#include "common/cube.glsl"

#if defined(ENTRY_fs_main)
layout(location = 0) flat in float v_grade;
layout(location = 1) in vec3 v_scene_position;
layout(location = 0) out vec4 out_color;
void main() {
    bool visible;
    vec4 color = cube_fragment_color(v_grade, v_scene_position, visible);
    if (!visible) discard;
    out_color = color;
}
#endif
