// The instanced cube of the block-model modules: 36 vertices per block, cut to the slice box and placed in the
// scene by the model's rotation and translation. Needs common/block_style.glsl and common/camera.glsl.
#if defined(ENTRY_vs_main)
layout(location = 0) in vec3 lower;
layout(location = 1) in float grade;
layout(location = 2) in vec3 upper;

layout(location = 0) flat out float v_grade;
layout(location = 1) out vec3 v_scene_position;

// Two clockwise triangles per face, seen from outside: -X, +X, -Y, +Y, -Z, +Z.
const int CUBE_CORNERS[36] = int[36](0, 3, 7, 0, 7, 4,  1, 5, 6, 1, 6, 2,  0, 4, 5, 0, 5, 1,
                                     3, 2, 6, 3, 6, 7,  0, 1, 2, 0, 2, 3,  4, 7, 6, 4, 6, 5);

vec3 corner_mask(int corner) {
    // 0 (l,l,l) 1 (u,l,l) 2 (u,u,l) 3 (l,u,l) 4 (l,l,u) 5 (u,l,u) 6 (u,u,u) 7 (l,u,u)
    float x = (corner == 1 || corner == 2 || corner == 5 || corner == 6) ? 1.0 : 0.0;
    float y = (corner == 2 || corner == 3 || corner == 6 || corner == 7) ? 1.0 : 0.0;
    float z = corner >= 4 ? 1.0 : 0.0;
    return vec3(x, y, z);
}

void main() {
    vec3 lo = max(lower, block_style.clip_min.xyz);
    vec3 hi = min(upper, block_style.clip_max.xyz);
    vec3 corner;
    if (any(greaterThanEqual(lo, hi))) {
        corner = lo;  // outside the slice: every vertex collapses onto one point
    } else {
        corner = mix(lo, hi, corner_mask(CUBE_CORNERS[gl_VertexIndex % 36]));
    }
    mat3 rotation = mat3(block_style.rotation_0.xyz, block_style.rotation_1.xyz, block_style.rotation_2.xyz);
    vec3 position = rotation * corner + block_style.translation.xyz;
    v_grade = grade;
    v_scene_position = position;
    gl_Position = camera.view_proj * vec4(position, 1.0);
}
#endif

#if defined(ENTRY_fs_main)
// Lit colour of a cube fragment; `visible` is false when the block is hidden or its band invisible. The
// normal comes from screen-space derivatives, so this must run in uniform control flow (before any discard).
vec4 cube_fragment_color(float frag_grade, vec3 scene_position, out bool visible) {
    vec3 n = normalize(cross(dFdx(scene_position), dFdy(scene_position)));
    if (dot(n, camera.cam_forward.xyz) > 0.0) n = -n;
    visible = frag_grade >= -1.5;
    bool has_grade = block_style.options.x > 0.5 && frag_grade >= 0.0;
    vec4 color = block_style.fallback_color;
    if (has_grade) {
        color = ramp_color(frag_grade);
        if (color.a < VISIBLE_ALPHA_EPSILON) visible = false;
    }
    float key = max(dot(n, normalize(vec3(-0.60, -0.50, 0.35))), 0.0);
    float fill = max(dot(n, normalize(vec3(0.45, 0.35, 0.75))), 0.0);
    float view = abs(dot(n, -normalize(camera.cam_forward.xyz)));
    float intensity = 0.28 + 0.18 * view + 0.42 * key + 0.12 * fill;
    return vec4(color.rgb * intensity, color.a);
}
#endif
