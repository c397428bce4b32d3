/*
 * Derives the grid uniform from its arguments alone, keeping nothing between calls. Camera
 * direction and height give the level distance, handed over as a base-10 logarithm, while the
 * background's luminance picks one of two palettes. Palette bytes are sRGB and pass through
 * linear() on the way in; alpha is copied unchanged.
 */
#include "rendering/graphics/grid_uniform.h"

#include <cmath>

#include "common/srgb.h"

namespace vantric::rendering::graphics {

float srgb_channel_to_linear(std::uint8_t byte) { return static_cast<float>(srgb_to_linear(byte / 255.0)); }

namespace {

struct GridColors {
    std::array<std::uint8_t, 3> rgb;
    float alpha;
};

Vec4 linear(const GridColors& c) {
    return {srgb_channel_to_linear(c.rgb[0]), srgb_channel_to_linear(c.rgb[1]), srgb_channel_to_linear(c.rgb[2]),
            c.alpha};
}

// Minor, major, X axis and Y axis, for a dark and for a light background.
constexpr GridColors kDark[4] = {{{82, 88, 96}, 0.30f}, {{99, 106, 115}, 0.46f}, {{112, 55, 60}, 0.82f},
                                 {{65, 101, 55}, 0.82f}};
constexpr GridColors kLight[4] = {{{72, 77, 82}, 0.28f}, {{55, 60, 66}, 0.46f}, {{130, 62, 66}, 0.78f},
                                  {{67, 108, 57}, 0.78f}};

}  // namespace

void update_grid_uniform(GridUniform& grid, DVec3 origin, const std::array<float, 4>& background,
                         const ViewCamera& camera, bool perspective, bool fly_mode, double view_distance,
                         double exaggeration) {
    DVec3 d = camera.target - camera.eye;
    // The replacement has unit length, so the division by `length` below stays defined when eye
    // and target coincide.
    if (dot(d, d) <= 2.220446049250313e-16)
        d = {std::cos(camera.pitch) * std::cos(camera.yaw), std::cos(camera.pitch) * std::sin(camera.yaw),
             std::sin(camera.pitch)};

    double level_distance = view_distance;
    if (perspective) {
        // With origin z 100 and exaggeration 2, world zero is drawn at -100.
        const double drawn_plane = (0.0 - origin.z) * exaggeration + origin.z;
        const double height = std::fabs(camera.eye.z - drawn_plane);
        // The factor is 1 looking straight down and 2 looking level, so a height of 50 gives 50 to
        // 100. The 0.001 floor takes over as the eye nears the plane.
        const double length = std::sqrt(dot(d, d));
        // fmax keeps the other side when one is NaN.
        level_distance = std::fmax((2.0 - std::fabs(d.z) / length) * height, 0.001 * view_distance);
    }
    // A distance of 1000 gives 3; the 1e-9 floor keeps the logarithm finite.
    grid.level_params = {static_cast<float>(std::log10(std::fmax(level_distance, 1e-9))), fly_mode ? 0.0f : 1.0f,
                         0.0f, 0.0f};
    grid.origin_plane = {static_cast<float>(origin.x), static_cast<float>(origin.y), static_cast<float>(-origin.z),
                         perspective ? 1.0f : 0.0f};

    // The weights expect linear channels, as the background supplies. The default background comes
    // to about 0.024 and takes the dark palette.
    const double luma = 0.2126 * background[0] + 0.7152 * background[1] + 0.0722 * background[2];
    const GridColors* set = luma > 0.35 ? kLight : kDark;
    grid.minor_color = linear(set[0]);
    grid.major_color = linear(set[1]);
    grid.x_axis_color = linear(set[2]);
    grid.y_axis_color = linear(set[3]);
}

}  // namespace vantric::rendering::graphics
