#version 450
// Flat coloured triangles: the fill stream, document text and every mesh already coloured on the CPU.
#define CAMERA_SIZE 80
#include "common/camera.glsl"

#if defined(ENTRY_vs_main)
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
layout(location = 0) out vec4 v_color;
void main() {
    v_color = color;
    gl_Position = camera.view_proj * vec4(position, 1.0);
}
#endif

#include "common/flat_fragment.glsl"
