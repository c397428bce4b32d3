// The records that cross between the CPU and the shader modules: uniform and storage records, vertex and
// instance records and shared constants. Byte-exact: every size and offset below is asserted, and a test
// compares them with the layouts reflected from the compiled shaders.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vantric::rendering {

using Vec2 = std::array<float, 2>;
using Vec3 = std::array<float, 3>;
using Vec4 = std::array<float, 4>;
using UVec4 = std::array<std::uint32_t, 4>;
using Mat4 = std::array<float, 16>;  // column-major

// ---- uniform and storage records ---------------------------------------------------------------------------------

struct CameraUniform {
    Mat4 view_proj{};        // scene coordinates to clip space
    Vec4 cam_forward{};      // xyz: unit view direction; w 0
    Vec4 cam_position{};     // xyz: eye in scene coordinates; w 0
    Vec4 viewport{};         // xy: viewport size in pixels; z: motion quality (1.0); w: render scale
    Mat4 inv_view_proj{};
    Vec4 viewport_origin{};  // xy: the viewport's top-left corner inside the render target
};
static_assert(sizeof(CameraUniform) == 192);
static_assert(offsetof(CameraUniform, cam_forward) == 64);
static_assert(offsetof(CameraUniform, cam_position) == 80);
static_assert(offsetof(CameraUniform, viewport) == 96);
static_assert(offsetof(CameraUniform, inv_view_proj) == 112);
static_assert(offsetof(CameraUniform, viewport_origin) == 176);

struct GridUniform {
    Vec4 origin_plane{};  // xy: world X, Y of the scene origin; z: scene elevation of world Z = 0; w: perspective
    Vec4 level_params{};  // x: fractional grid level; y: grazing-angle suppression on
    Vec4 minor_color{};
    Vec4 major_color{};
    Vec4 x_axis_color{};
    Vec4 y_axis_color{};
};
static_assert(sizeof(GridUniform) == 96);
static_assert(offsetof(GridUniform, level_params) == 16);
static_assert(offsetof(GridUniform, y_axis_color) == 80);

struct SurfaceStyle {
    Vec4 color{};
    Vec4 params{};  // x: draped-raster blend opacity, 0..1
};
static_assert(sizeof(SurfaceStyle) == 32);

struct SurfaceChunk {
    Vec4 offset{};  // xyz: chunk origin minus scene origin
};
static_assert(sizeof(SurfaceChunk) == 16);

struct RasterMap {
    Vec4 uv_x{};  // u = uv_x.x·x + uv_x.y·y + uv_x.z
    Vec4 uv_y{};
};
static_assert(sizeof(RasterMap) == 32);

struct ColorStop {
    Vec4 color{};
    Vec4 pos{};  // x: boundary; y: interpolate flag; z: inclusive boundary; w 0
};
static_assert(sizeof(ColorStop) == 32);

inline constexpr std::size_t kRampSlots = 32;

struct BlockModelStyle {
    Vec4 fallback_color{};
    Vec4 options{};  // x: coloured by a variable; y: stop count 1..32
    Vec4 rotation_0{};
    Vec4 rotation_1{};
    Vec4 rotation_2{};
    Vec4 translation{};
    Vec4 clip_min{};
    Vec4 clip_max{};
    std::array<ColorStop, kRampSlots> stops{};
};
static_assert(sizeof(BlockModelStyle) == 1152);
static_assert(offsetof(BlockModelStyle, clip_min) == 96);
static_assert(offsetof(BlockModelStyle, clip_max) == 112);
static_assert(offsetof(BlockModelStyle, stops) == 128);

struct BlockVolume {
    Vec4 fallback_color{};
    Vec4 options{};  // x: stop count; y: reference cell length; z: opacity cutoff; w: step ceiling
    Vec4 lod{};      // x: brick footprint multiple; y: feedback on; z: feedback phase; w: beam result used
    UVec4 dims{};    // xyz: cells per axis; w: mask of evenly spaced axes (1 x, 2 y, 4 z)
    UVec4 brick_dims{};  // xyz: bricks per axis; w: brick edge in cells
    Vec4 bounds_min{};   // w: rim highlights on
    Vec4 bounds_max{};
    Vec4 scene_to_local_0{};
    Vec4 scene_to_local_1{};
    Vec4 scene_to_local_2{};
    Vec4 plane_origin{};
    Vec4 plane_step{};
    Vec4 plane_inv_step{};
    UVec4 super_dims{};
    std::array<ColorStop, kRampSlots> stops{};
};
static_assert(sizeof(BlockVolume) == 1248);
static_assert(offsetof(BlockVolume, lod) == 32);
static_assert(offsetof(BlockVolume, dims) == 48);
static_assert(offsetof(BlockVolume, brick_dims) == 64);
static_assert(offsetof(BlockVolume, bounds_min) == 80);
static_assert(offsetof(BlockVolume, scene_to_local_0) == 112);
static_assert(offsetof(BlockVolume, plane_origin) == 160);
static_assert(offsetof(BlockVolume, super_dims) == 208);
static_assert(offsetof(BlockVolume, stops) == 224);
// Offset of the four bytes of `lod.z` that the frame rewrites with the feedback phase.
inline constexpr std::size_t kBlockVolumeLodZOffset = offsetof(BlockVolume, lod) + 8;

struct EdgeStyle {
    Vec4 color{};
    float width = 0.0f;  // pixels
    std::array<float, 3> padding{};
};
static_assert(sizeof(EdgeStyle) == 32);
static_assert(offsetof(EdgeStyle, width) == 16);

struct PointCloudStyle {
    Vec4 color{};
    Vec4 options{};  // x: splat width in world units; y: selected
    Vec4 origin{};   // xyz: cloud origin minus scene origin
};
static_assert(sizeof(PointCloudStyle) == 48);

struct DesignPointStyle {
    Vec4 color{};
    Vec4 options{};  // x: marker width in pixels
    Vec4 origin{};   // xyz: offset added to every instance position
};
static_assert(sizeof(DesignPointStyle) == 48);

// The volume upscale pass's parameters.
struct Params {
    Vec4 scaled_dims{};  // xy: size of the rendered sub-rectangle, at least 1 each
};
static_assert(sizeof(Params) == 16);

// ---- vertex and instance records ---------------------------------------------------------------------------------

struct SceneVertex {
    Vec3 position{};
    Vec4 color{};
};
static_assert(sizeof(SceneVertex) == 28);
static_assert(offsetof(SceneVertex, color) == 12);

struct SurfaceVertex {
    Vec3 position{};  // relative to the chunk origin
    Vec3 normal{};    // flat face normal, unit, z >= 0
};
static_assert(sizeof(SurfaceVertex) == 24);
static_assert(offsetof(SurfaceVertex, normal) == 12);

struct InstanceInput {
    Vec3 lower{};
    float grade = 0.0f;  // ramp coordinate; negative: no value; below -1.5: hidden
    Vec3 upper{};
    float unused = 0.0f;
};
static_assert(sizeof(InstanceInput) == 32);
static_assert(offsetof(InstanceInput, grade) == 12);
static_assert(offsetof(InstanceInput, upper) == 16);

struct StrokeVertex {
    Vec3 position{};
    Vec4 color{};
    Vec3 other_position{};
    Vec2 offset_px{};
    float screen_space = 0.0f;
};
static_assert(sizeof(StrokeVertex) == 52);
static_assert(offsetof(StrokeVertex, color) == 12);
static_assert(offsetof(StrokeVertex, other_position) == 28);
static_assert(offsetof(StrokeVertex, offset_px) == 40);
static_assert(offsetof(StrokeVertex, screen_space) == 48);

struct EdgeInput {
    Vec3 start{};
    Vec3 end{};
};
static_assert(sizeof(EdgeInput) == 24);

struct ColoredPointInput {
    Vec3 pos{};
    std::array<std::uint8_t, 4> color{};  // RGBA, unsigned normalised
};
static_assert(sizeof(ColoredPointInput) == 16);
static_assert(offsetof(ColoredPointInput, color) == 12);

struct PointInstance {
    Vec3 pos{};
};
static_assert(sizeof(PointInstance) == 12);

struct SegmentInput {
    Vec4 start_radius{};  // xyz: start; w: radius in world units
    Vec4 end_pad{};       // xyz: end; w: minimum diameter in pixels (0 or less: none)
    Vec4 color_pad{};     // rgb: colour
};
static_assert(sizeof(SegmentInput) == 48);

struct RasterPlaneVertex {
    Vec2 position{};  // scene-origin-relative world XY of a raster corner
    Vec2 uv{};
};
static_assert(sizeof(RasterPlaneVertex) == 16);

// ---- constants shared with the shaders ---------------------------------------------------------------------------

inline constexpr float VISIBLE_ALPHA_EPSILON = 0.004f;
inline constexpr float OPAQUE_OPTICAL_DEPTH = 1.0e6f;
inline constexpr std::uint32_t EMPTY_CELL_PAYLOAD = 0xffff;
inline constexpr std::uint32_t FALLBACK_CELL_FLAG = 0x8000;
inline constexpr std::uint32_t CELL_GRADE_MASK = 0x7fff;
inline constexpr float CELL_GRADE_MAX = 32767.0f;
inline constexpr std::uint32_t EMPTY_BRICK = 0xffffffffu;
inline constexpr std::uint32_t UNIFORM_BRICK_FLAG = 0x80000000u;
inline constexpr std::uint32_t MIXED_VISIBILITY_BRICK_FLAG = 0x40000000u;
inline constexpr std::uint32_t NOT_RESIDENT_SLOT = 0x3fffffffu;
inline constexpr float kLowestFloat = -3.4028235e38f;
inline constexpr float kHighestFloat = 3.4028235e38f;

// Vertices drawn per instance (or per draw) by the modules that build their own geometry.
inline constexpr std::uint32_t kFullScreenVertices = 3;
inline constexpr std::uint32_t kCubeVertices = 36;
inline constexpr std::uint32_t kEdgeVertices = 6;
inline constexpr std::uint32_t kSplatVertices = 4;
inline constexpr std::uint32_t kCylinderVertices = 144;

}  // namespace vantric::rendering
