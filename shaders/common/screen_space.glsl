// Screen-space helpers of the modules that size things in pixels. Needs the camera's viewport (CAMERA_SIZE
// of at least 112).

vec2 clip_to_ndc(vec4 clip) { return clip.xy / max(abs(clip.w), 1e-6); }

// Unit direction from one projected point to another (zero when they coincide) and its left normal, both
// measured in pixels: in NDC a non-square viewport would shear the normal and thin slanted strokes.
void screen_direction(vec4 from_clip, vec4 to_clip, out vec2 direction, out vec2 normal) {
    vec2 delta = (clip_to_ndc(to_clip) - clip_to_ndc(from_clip)) * camera.viewport.xy;
    direction = delta / max(length(delta), 1e-6);
    normal = vec2(-direction.y, direction.x);
}

// A pixel offset as a clip-space offset at clip w = 1.
vec2 pixels_to_ndc(vec2 pixels) { return pixels * vec2(2.0 / camera.viewport.x, 2.0 / camera.viewport.y); }

// Corner of a two-triangle strip: vertex 0 lower left, 1 lower right, 2 upper left, 3 upper right.
vec2 strip_corner(int vertex_index) {
    int v = vertex_index % 4;
    return vec2((v == 1 || v == 3) ? 1.0 : -1.0, v >= 2 ? 1.0 : -1.0);
}
