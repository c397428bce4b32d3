#version 450
// Translucent block-model cubes accumulated order-independently: every face in front of the opaque scene adds
// its alpha-weighted colour and its alpha.
#extension GL_EXT_samplerless_texture_functions : require
#define CAMERA_SIZE 80
#include "common/camera.glsl"
#include "common/block_style.glsl"
#include "common/cube.glsl"

#if defined(ENTRY_fs_main)
layout(set = 2, binding = 0) uniform texture2DMS scene_depth;

layout(location = 0) flat in float v_grade;
layout(location = 1) in vec3 v_scene_position;
layout(location = 0) out vec4 accum;

const float DEPTH_EPSILON = 0.000001;

void main() {
    bool visible;
    vec4 color = cube_fragment_color(v_grade, v_scene_position, visible);
    // Reversed depth: larger is nearer, so a fragment at or behind the opaque surface is dropped.
    float opaque = texelFetch(scene_depth, ivec2(gl_FragCoord.xy), 0).r;
    if (!visible || gl_FragCoord.z <= opaque + DEPTH_EPSILON) discard;
    accum = vec4(color.rgb * color.a, color.a);
}
#endif
