#version 450
// Block-model volumes: a ray cast through the sparse brick grid of the model (fs_main), and the beam pre-pass
// that finds, per 8 × 8 tile, how far every ray of the tile may skip empty bricks (fs_beam).
#extension GL_EXT_samplerless_texture_functions : require
#define CAMERA_SIZE 192
#include "common/camera.glsl"

struct ColorStop {
    vec4 color;
    vec4 pos;
};

layout(set = 1, binding = 0, std140) uniform BlockVolume {
    vec4 fallback_color;
    vec4 options;      // x: stop count; y: reference cell length; z: opacity cutoff; w: step ceiling
    vec4 lod;          // x: brick footprint multiple; y: feedback on; z: feedback phase; w: beam result used
    uvec4 dims;        // xyz: cells per axis; w: mask of evenly spaced axes
    uvec4 brick_dims;  // xyz: bricks per axis; w: brick edge in cells
    vec4 bounds_min;   // w: rim highlights on
    vec4 bounds_max;
    vec4 scene_to_local_0;
    vec4 scene_to_local_1;
    vec4 scene_to_local_2;
    vec4 plane_origin;
    vec4 plane_step;
    vec4 plane_inv_step;
    uvec4 super_dims;
    ColorStop stops[32];
} volume;

layout(set = 1, binding = 1, std430) readonly buffer PlaneBufferX { float x_planes[]; };
layout(set = 1, binding = 2, std430) readonly buffer PlaneBufferY { float y_planes[]; };
layout(set = 1, binding = 3, std430) readonly buffer PlaneBufferZ { float z_planes[]; };
layout(set = 1, binding = 4, std430) readonly buffer CellBuffer { uint cells[]; };
layout(set = 1, binding = 5, std430) readonly buffer BrickTable { uint brick_table[]; };
layout(set = 1, binding = 6, std430) readonly buffer BrickAggregates { vec4 brick_aggregates[]; };
layout(set = 1, binding = 7, std430) readonly buffer BrickInfo { uint brick_info[]; };
layout(set = 1, binding = 8, std430) buffer BrickUsage { uint brick_usage[]; };

#define RAMP_STOPS volume.stops
#define RAMP_COUNT volume.options.x
#include "common/ramp.glsl"

const uint EMPTY_CELL_PAYLOAD = 0xffffu;
const uint FALLBACK_CELL_FLAG = 0x8000u;
const uint CELL_GRADE_MASK = 0x7fffu;
const float CELL_GRADE_MAX = 32767.0;
const uint EMPTY_BRICK = 0xffffffffu;
const uint UNIFORM_BRICK_FLAG = 0x80000000u;
const uint MIXED_VISIBILITY_BRICK_FLAG = 0x40000000u;
const uint NOT_RESIDENT_SLOT = 0x3fffffffu;
const float VISIBLE_ALPHA_EPSILON = 0.004;
const float OPAQUE_OPTICAL_DEPTH = 1.0e6;
const float VOLUME_AMBIENT_INTENSITY = 0.68;
const float VOLUME_BOUNDARY_STRENGTH = 0.35;
const float LOW_TRANSMITTANCE_AGGREGATE_FLOOR = 0.25;
const uint MOTION_MAX_STEPS = 512u;
const float INF = 3.402823e38;

#if defined(ENTRY_vs_main)
void main() {
    const vec2 corners[3] = vec2[3](vec2(-1.0, -3.0), vec2(3.0, 1.0), vec2(-1.0, 1.0));
    gl_Position = vec4(corners[gl_VertexIndex % 3], 0.0, 1.0);
}
#endif

#if defined(ENTRY_fs_main) || defined(ENTRY_fs_beam)

// ---- grid lookup ----

bool regular_axis(int axis) { return (volume.dims.w & (1u << uint(axis))) != 0u; }

int cell_count(int axis) { return int(volume.dims[axis]); }

float stored_plane(int axis, int index) {
    if (axis == 0) return x_planes[index];
    if (axis == 1) return y_planes[index];
    return z_planes[index];
}

float plane(int axis, int index) {
    if (regular_axis(axis)) return volume.plane_origin[axis] + float(index) * volume.plane_step[axis];
    return stored_plane(axis, index);
}

int cell_of(int axis, float v) {
    int n = cell_count(axis);
    if (regular_axis(axis)) {
        return int(clamp(floor((v - volume.plane_origin[axis]) * volume.plane_inv_step[axis]), 0.0, float(n - 1)));
    }
    int lo = 0;
    int hi = n + 1;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (stored_plane(axis, mid) <= v) lo = mid + 1;
        else hi = mid;
    }
    return lo == 0 ? 0 : min(lo - 1, n - 1);
}

ivec3 cell_at(vec3 p) { return ivec3(cell_of(0, p.x), cell_of(1, p.y), cell_of(2, p.z)); }

uint brick_index(ivec3 brick) {
    return (uint(brick.z) * volume.brick_dims.y + uint(brick.y)) * volume.brick_dims.x + uint(brick.x);
}

int brick_edge() { return int(volume.brick_dims.w); }

// ---- appearance ----

uint payload_at(uint slot, ivec3 cell) {
    int e = brick_edge();
    uint n = uint(((cell.z % e) * e + (cell.y % e)) * e + (cell.x % e));
    uint word = cells[slot * 256u + n / 2u];
    return (n % 2u) == 0u ? (word & 0xffffu) : (word >> 16);
}

vec4 payload_color(uint payload) {
    if ((payload & FALLBACK_CELL_FLAG) != 0u) return volume.fallback_color;
    return ramp_color(float(payload & CELL_GRADE_MASK) / CELL_GRADE_MAX);
}

float optical_depth(float alpha) {
    return alpha >= 0.98 ? OPAQUE_OPTICAL_DEPTH : -log(max(1.0 - alpha, 0.001));
}

vec4 face_appearance(ivec3 cell) {
    uint ordinal = brick_table[brick_index(cell / brick_edge())];
    if (ordinal == EMPTY_BRICK) return vec4(0.0);
    uint info = brick_info[ordinal];
    uint slot = info & NOT_RESIDENT_SLOT;
    vec4 c;
    if ((info & UNIFORM_BRICK_FLAG) != 0u || slot == NOT_RESIDENT_SLOT) {
        vec4 aggregate = brick_aggregates[ordinal];
        c = vec4(aggregate.rgb, 1.0 - exp(-aggregate.w));
    } else {
        uint payload = payload_at(slot, cell);
        c = payload == EMPTY_CELL_PAYLOAD ? vec4(0.0) : payload_color(payload);
    }
    if (c.a < VISIBLE_ALPHA_EPSILON) c.a = 0.0;
    return c;
}

// ---- rays ----

vec3 unproject(vec2 ndc, float depth) {
    vec4 p = camera.inv_view_proj * vec4(ndc, depth, 1.0);
    return p.xyz / p.w;
}

vec3 to_local(vec3 p) {
    return vec3(dot(volume.scene_to_local_0.xyz, p) + volume.scene_to_local_0.w,
                dot(volume.scene_to_local_1.xyz, p) + volume.scene_to_local_1.w,
                dot(volume.scene_to_local_2.xyz, p) + volume.scene_to_local_2.w);
}

struct Ray {
    vec2 ndc;
    vec3 near;       // scene
    vec3 direction;  // scene
    vec3 local_near;
    vec3 local_direction;
    float entry;
    float exit;
    float fp_base;
    float fp_slope;
};

float render_scale() { return camera.viewport.w > 0.0 ? camera.viewport.w : 1.0; }

// The ray through a pixel of the scaled sub-rectangle and its chord through the model's box; false on a miss.
bool make_ray(vec2 pixel, out Ray ray) {
    vec2 scaled = camera.viewport.xy * render_scale();
    vec2 uv = pixel / max(scaled, vec2(1.0));
    ray.ndc = vec2(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0);
    ray.near = unproject(ray.ndc, 1.0);
    vec3 far = unproject(ray.ndc, 0.0);
    ray.direction = normalize(far - ray.near);
    ray.local_near = to_local(ray.near);
    vec3 local_far = to_local(far);
    ray.local_direction = normalize(local_far - ray.local_near);

    vec3 inverse = 1.0 / ray.local_direction;
    vec3 t0 = (volume.bounds_min.xyz - ray.local_near) * inverse;
    vec3 t1 = (volume.bounds_max.xyz - ray.local_near) * inverse;
    vec3 lo = min(t0, t1);
    vec3 hi = max(t0, t1);
    ray.entry = max(max(lo.x, lo.y), lo.z);
    // The far point is the back of the slice slab: a full-screen pass gets no clipping of its own.
    ray.exit = min(min(min(hi.x, hi.y), hi.z), length(local_far - ray.local_near));
    if (ray.exit < max(ray.entry, 0.0)) return false;
    ray.entry = max(ray.entry, 0.0);

    vec2 next_ndc = vec2(ray.ndc.x + 2.0 / max(scaled.x, 1.0), ray.ndc.y);
    vec3 next_near = unproject(next_ndc, 1.0);
    vec3 next_far = unproject(next_ndc, 0.0);
    ray.fp_base = length(next_near - ray.near);
    ray.fp_slope = length(normalize(next_far - next_near) - ray.direction);
    return true;
}

float footprint(Ray ray, float t) { return ray.fp_base + ray.fp_slope * t; }

// Distances along the ray to the exit planes of the cell range [lo, hi) per axis.
vec3 exit_distances(vec3 p, vec3 direction, ivec3 lo, ivec3 hi) {
    vec3 d;
    for (int a = 0; a < 3; ++a) {
        if (abs(direction[a]) > 1e-8) d[a] = (plane(a, direction[a] > 0.0 ? hi[a] : lo[a]) - p[a]) / direction[a];
        else d[a] = INF;
    }
    return d;
}

bvec3 crossed_axes(vec3 d) {
    float smallest = min(min(d.x, d.y), d.z);
    return bvec3(d.x <= smallest + 1e-6, d.y <= smallest + 1e-6, d.z <= smallest + 1e-6);
}

int first_axis(bvec3 crossed) { return crossed.x ? 0 : (crossed.y ? 1 : 2); }

#endif

#if defined(ENTRY_fs_main)
layout(set = 2, binding = 0) uniform texture2DMS scene_depth;
layout(set = 3, binding = 0) uniform texture2D beam_depth;
layout(location = 0) out vec4 out_color;

// Adds the highlight of a boundary face between the current side and its neighbour.
void rim(inout vec3 color, float transmittance, vec3 current_rgb, float current_opacity, bool current_visible,
         vec4 neighbour, int axis, vec3 direction) {
    bool neighbour_visible = neighbour.a >= VISIBLE_ALPHA_EPSILON;
    vec3 rgb;
    if (current_visible && neighbour_visible) {
        if (distance(current_rgb, neighbour.rgb) <= 0.05) return;
        rgb = (current_rgb + neighbour.rgb) * 0.5;
    } else if (current_visible) {
        rgb = current_rgb;
    } else if (neighbour_visible) {
        rgb = neighbour.rgb;
    } else {
        return;
    }
    vec3 normal = vec3(0.0);
    normal[axis] = -sign(direction[axis]);
    float fresnel = pow(clamp(1.0 - abs(dot(-direction, normal)), 0.0, 1.0), 4.0);
    vec3 highlight = clamp(rgb + 0.15, 0.0, 1.0);
    float opacity = max(current_visible ? current_opacity : 0.0, neighbour_visible ? neighbour.a : 0.0);
    color += transmittance * fresnel * VOLUME_BOUNDARY_STRENGTH * opacity * highlight;
}

void main() {
    float s = render_scale();
    Ray ray;
    if (!make_ray(gl_FragCoord.xy, ray)) discard;
    float span = max(ray.exit - ray.entry, 1e-6);
    float brick_threshold = volume.lod.x * max(volume.options.y, 1e-6) / max(camera.viewport.z, 1.0);
    ivec3 n = ivec3(volume.dims.xyz);
    int e = brick_edge();

    // Opaque occlusion from the full-resolution depth of the whole window.
    ivec2 depth_size = textureSize(scene_depth);
    ivec2 depth_texel = clamp(ivec2(gl_FragCoord.xy / s + camera.viewport_origin.xy), ivec2(0), depth_size - 1);
    float depth = texelFetch(scene_depth, depth_texel, 0).r;
    float end = ray.exit;
    if (depth > 0.0) {
        vec3 occluder = unproject(ray.ndc, depth);
        end = min(ray.exit, dot(occluder - ray.near, ray.direction) - 1e-5);
    }
    float start = ray.entry;
    if (end <= start) discard;

    if (volume.lod.w > 0.5) {
        ivec2 beam_size = textureSize(beam_depth, 0);
        float beam = texelFetch(beam_depth, clamp(ivec2(gl_FragCoord.xy) / 8, ivec2(0), beam_size - 1), 0).r;
        if (beam > 0.0) start = max(start, min(beam, end));
    }

    ivec3 cell = cell_at(ray.local_near + ray.local_direction * (start + 1e-5));
    vec3 color = vec3(0.0);
    float transmittance = 1.0;
    float cutoff = volume.options.z;
    uint ceiling = uint(volume.options.w + 0.5);
    if (s < 1.0) ceiling = min(ceiling, MOTION_MAX_STEPS);
    bool rims = s >= 1.0 && volume.bounds_min.w > 0.5;
    uint phase = uint(volume.lod.z + 0.5);
    bool feedback_pixel = volume.lod.y > 0.5 && (uint(gl_FragCoord.x) % 8u) == (phase % 8u) &&
                          (uint(gl_FragCoord.y) % 8u) == (phase / 8u);
    uint last_marked = EMPTY_BRICK;
    vec3 dir = ray.local_direction;
    float t = start;

    for (uint step = 0u; step < ceiling; ++step) {
        if (t >= end || 1.0 - transmittance >= cutoff) break;
        vec3 p = ray.local_near + dir * t;
        uint ordinal = brick_table[brick_index(cell / e)];
        bool empty = ordinal == EMPTY_BRICK;
        bool uniform_brick = false;
        bool mixed = false;
        bool resident = false;
        uint slot = NOT_RESIDENT_SLOT;
        if (!empty) {
            uint info = brick_info[ordinal];
            uniform_brick = (info & UNIFORM_BRICK_FLAG) != 0u;
            mixed = (info & MIXED_VISIBILITY_BRICK_FLAG) != 0u;
            slot = info & NOT_RESIDENT_SLOT;
            resident = slot != NOT_RESIDENT_SLOT;
            if (feedback_pixel && !uniform_brick && ordinal != last_marked) {
                atomicOr(brick_usage[ordinal / 32u], 1u << (ordinal % 32u));
                last_marked = ordinal;
            }
        }
        bool coarse = !mixed && (footprint(ray, t) > brick_threshold || transmittance < LOW_TRANSMITTANCE_AGGREGATE_FLOOR);

        if (empty || coarse || uniform_brick || !resident) {
            // Whole-brick step: integrate the brick's aggregate up to where the ray leaves it.
            vec4 aggregate = empty ? vec4(0.0) : brick_aggregates[ordinal];
            ivec3 b0 = (cell / e) * e;
            ivec3 b1 = min(b0 + e, n);
            vec3 d = exit_distances(p, dir, b0, b1);
            float brick_exit = t + max(min(min(d.x, d.y), d.z), 0.0);
            float segment = max(min(brick_exit, end) - t, 0.0);
            if (aggregate.w > 0.0) {
                float a = clamp(1.0 - exp(-aggregate.w * segment / span), 0.0, 1.0);
                color += transmittance * a * aggregate.rgb * VOLUME_AMBIENT_INTENSITY;
                transmittance *= 1.0 - a;
            }
            if (brick_exit >= end) {
                t = end;
                continue;
            }
            bvec3 crossed = crossed_axes(d);
            vec3 q = ray.local_near + dir * (brick_exit + 1e-5);
            ivec3 next_cell;
            bool left = false;
            for (int a = 0; a < 3; ++a) {
                if (crossed[a]) {
                    if (dir[a] > 0.0) {
                        next_cell[a] = b1[a];
                        left = left || b1[a] >= n[a];
                    } else {
                        next_cell[a] = b0[a] - 1;
                        left = left || b0[a] == 0;
                    }
                } else {
                    next_cell[a] = cell_of(a, q[a]);
                }
            }
            if (left) {
                t = end;
                continue;
            }
            if (rims && !coarse && (empty || uniform_brick) && 1.0 - transmittance < cutoff && brick_exit < end) {
                float opacity = 1.0 - exp(-aggregate.w);
                rim(color, transmittance, aggregate.rgb, opacity, opacity >= VISIBLE_ALPHA_EPSILON,
                    face_appearance(next_cell), first_axis(crossed), dir);
            }
            cell = next_cell;
            t = max(brick_exit, t + 1e-6);
        } else {
            // Cell step inside a resident mixed brick.
            vec3 d = exit_distances(p, dir, cell, cell + 1);
            float step_length = max(min(min(d.x, d.y), d.z), 0.0);
            float next = min(t + step_length, end);
            float segment = max(next - t, 0.0);
            uint payload = payload_at(slot, cell);
            vec4 current = vec4(0.0);
            bool current_visible = false;
            if (payload != EMPTY_CELL_PAYLOAD) {
                current = payload_color(payload);
                if (current.a >= VISIBLE_ALPHA_EPSILON) {
                    current_visible = true;
                    float a = clamp(1.0 - exp(-optical_depth(clamp(current.a, 0.0, 1.0)) * segment / span), 0.0, 1.0);
                    color += transmittance * a * current.rgb * VOLUME_AMBIENT_INTENSITY;
                    transmittance *= 1.0 - a;
                }
            }
            bvec3 crossed = crossed_axes(d);
            bool any_crossed = crossed.x || crossed.y || crossed.z;
            if (rims && any_crossed && 1.0 - transmittance < cutoff && t + step_length < end) {
                int axis = first_axis(crossed);
                ivec3 neighbour = cell;
                neighbour[axis] += dir[axis] > 0.0 ? 1 : -1;
                if (neighbour[axis] >= 0 && neighbour[axis] < n[axis]) {
                    rim(color, transmittance, current.rgb, clamp(current.a, 0.0, 1.0), current_visible,
                        face_appearance(neighbour), axis, dir);
                }
            }
            bool left = false;
            for (int a = 0; a < 3; ++a) {
                if (!crossed[a]) continue;
                cell[a] += dir[a] > 0.0 ? 1 : -1;
                left = left || cell[a] < 0 || cell[a] >= n[a];
            }
            if (left) t = end;
            else if (!any_crossed) t += 1e-5;
            else t = max(next, t + 1e-6);
        }
    }

    float alpha = 1.0 - transmittance;
    if (alpha <= 0.0001) discard;
    if (alpha >= cutoff && t < end) {
        // Stopped inside an effectively opaque medium: solid models let no background through.
        color = color / max(alpha, 1e-4);
        alpha = 1.0;
    }
    color = min(color, vec3(alpha));
    out_color = vec4(color, alpha);
}
#endif

#if defined(ENTRY_fs_beam)
layout(location = 0) out float out_distance;

float beam_distance() {
    if ((volume.dims.w & 7u) != 7u) return 0.0;  // sub-blocked axes: the ray starts at the box
    vec2 centre = (gl_FragCoord.xy - 0.5) * 8.0 + 4.0;
    Ray ray;
    if (!make_ray(centre, ray)) return 0.0;
    int e = brick_edge();
    ivec3 n = ivec3(volume.dims.xyz);
    ivec3 bricks = ivec3(volume.brick_dims.xyz);
    vec3 extent = volume.plane_step.xyz * float(e);
    float min_extent = min(min(extent.x, extent.y), extent.z);
    float diagonal = length(extent);
    vec3 dir = ray.local_direction;
    float t = ray.entry;
    ivec3 cell = cell_at(ray.local_near + dir * (t + 1e-5));
    for (int i = 0; i < 256; ++i) {
        if (t >= ray.exit) return max(ray.exit - diagonal, 0.0);
        vec3 p = ray.local_near + dir * t;
        float radius = 6.0 * footprint(ray, t);
        if (radius >= min_extent) return max(t - diagonal - radius, 0.0);
        ivec3 brick = cell / e;
        for (int dz = -1; dz <= 1; ++dz) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    ivec3 b = brick + ivec3(dx, dy, dz);
                    if (any(lessThan(b, ivec3(0))) || any(greaterThanEqual(b, bricks))) continue;
                    if (brick_table[brick_index(b)] != EMPTY_BRICK) return max(t - diagonal - radius, 0.0);
                }
            }
        }
        ivec3 face_lo = min(brick * e, n);
        ivec3 face_hi = min((brick + 1) * e, n);
        vec3 d = exit_distances(p, dir, face_lo, face_hi);
        float next = t + max(min(min(d.x, d.y), d.z), 0.0) + 1e-5;
        cell = cell_at(ray.local_near + dir * next);
        t = max(next, t + 1e-6);
    }
    return max(t - diagonal, 0.0);
}

void main() { out_distance = beam_distance(); }
#endif
