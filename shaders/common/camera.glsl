// The camera record at group 0, binding 0. Every module binds the same 192-byte buffer but declares only the
// prefix it reads: define CAMERA_SIZE as 80, 112, 176 or 192 before including this file.
layout(set = 0, binding = 0, std140) uniform CameraUniform {
    mat4 view_proj;      // scene coordinates to clip space (reversed depth)
    vec4 cam_forward;    // xyz: unit view direction
#if CAMERA_SIZE >= 112
    vec4 cam_position;   // xyz: eye in scene coordinates
    vec4 viewport;       // xy: viewport size in pixels; z: motion quality; w: render scale
#endif
#if CAMERA_SIZE >= 176
    mat4 inv_view_proj;
#endif
#if CAMERA_SIZE >= 192
    vec4 viewport_origin;  // xy: the viewport's top-left corner inside the render target
#endif
} camera;
