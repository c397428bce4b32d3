// Whole frames of a known design: a hatched and a solid closed polyline, an open polyline with a half-circle
// arc, a text and a point, seen straight down at one world unit a pixel and from an oblique perspective. Where
// each is drawn is computed here on its own from the geometry (the hatch lines' spacing and angle, the arc's
// centre and radius, a plain look-at and frustum for the perspective view) and compared with the pixels.
#include <cmath>
#include <numbers>

#include "frame_fixture.h"
#include "model/design_database.h"
#include "rendering/graphics/camera_navigation.h"

namespace vantric::rendering::graphics::testing {
namespace {

constexpr std::uint32_t kSize = 128;

model::DesignPolyline polyline(std::uint64_t id, std::vector<model::PolyVertex> verts, bool closed,
                               model::FillStyle fill, std::array<float, 4> color) {
    model::DesignPolyline p;
    p.id = model::ObjectId{id};
    p.layer = model::LayerId{1};
    p.verts = std::move(verts);
    p.closed = closed;
    p.fill = fill;
    p.color = model::ObjectColor::fixed(color);
    return p;
}

model::DesignPolyline square(std::uint64_t id, double x0, double y0, double x1, double y1, model::FillStyle fill,
                             std::array<float, 4> color) {
    return polyline(id, {{{x0, y0, 0}}, {{x1, y0, 0}}, {{x1, y1, 0}}, {{x0, y1, 0}}}, true, fill, color);
}

class FrameSceneTest : public FrameFixture {
protected:
    void SetUp() override {
        start(kSize, kSize);
        model::Layer layer;
        layer.id = model::LayerId{1};
        layer.name = "Design";
        design.layers.push_back(layer);
        // Slashes: 45° lines (t = (y − x) / √2 across them) a fifteenth of the 48-unit side apart.
        model::upsert_design_object(design, square(1, -56, -56, -8, -8, model::FillStyle::Slashes, {0, 1, 0, 1}));
        model::upsert_design_object(design, square(2, 12, 12, 44, 44, model::FillStyle::Solid, {0, 0, 1, 1}));
        // From (10, −40) to (50, −40) turning counter-clockwise through a half circle: centre (30, −40), radius
        // 20, the arc below the chord.
        model::upsert_design_object(design, polyline(3, {{{10, -40, 0}, 1.0}, {{50, -40, 0}}}, false,
                                                     model::FillStyle::Clear, {1, 0, 0, 1}));
        model::DesignText text;
        text.id = model::ObjectId{4};
        text.layer = model::LayerId{1};
        text.pos = {-50, 20, 0};
        text.content = "HH";
        text.height = 20;
        text.color = model::ObjectColor::fixed(1, 1, 1, 1);
        model::upsert_design_object(design, std::move(text));
        model::DesignPoint point;
        point.id = model::ObjectId{5};
        point.layer = model::LayerId{1};
        point.pos = {-30, 55, 0};
        point.color = model::ObjectColor::fixed(1, 1, 0, 1);
        model::upsert_design_object(design, std::move(point));
        inputs.design = &design;
        inputs.design_revision = 1;
        inputs.settings.show_xy_grid = false;
        inputs.settings.background = {0, 0, 0, 1};
        // The markers of design vertices have tests of their own; here they would cover the geometry checked.
        inputs.settings.show_points = false;
    }

    // World (x, y) of a pixel centre in the plan view: the view is centred half a unit off the origin, so that
    // pixel centres fall on whole-unit-and-a-half coordinates: x = px − 63.5 + 0.5 = px − 63.
    static double world_x(int px) { return px - 63.0; }
    static double world_y(int py) { return 64.0 - py; }
    static int pixel_x(double x) { return static_cast<int>(std::floor(x + 63.0)); }
    static int pixel_y(double y) { return static_cast<int>(std::floor(64.0 - y)); }

    model::DesignDatabase design;
};

float luminance(const Rgba& p) { return p[0] + p[1] + p[2]; }

TEST_F(FrameSceneTest, ThePlanViewDrawsHatchSpacingArcFillTextAndPointWhereTheGeometryPutsThem) {
    look_down_at(0.5, 0.5, 64.0);
    draw();
    const auto image = surface();

    // Hatch: inside the square, pixels on a line (within 0.25 across it) are green, pixels more than 1.25
    // away from every line are background. Lines lie at t_min + spacing/2 + k × spacing.
    {
        const double spacing = 48.0 / 15.0;
        const double t_min = (-56.0 - (-8.0)) / std::sqrt(2.0);  // the corner (−8, −56)
        int on = 0, off = 0;
        for (int py = pixel_y(-12); py <= pixel_y(-52); ++py)
            for (int px = pixel_x(-52); px <= pixel_x(-12); ++px) {
                const double t = (world_y(py) - world_x(px)) / std::sqrt(2.0);
                const double phase = std::fmod(t - t_min - spacing / 2.0, spacing);
                const double across = std::min(std::fabs(phase), spacing - std::fabs(phase));
                const Rgba p = at(image, px, py);
                if (across < 0.25) {
                    EXPECT_GT(p[1], 0.3f) << "on a hatch line at " << px << ", " << py;
                    EXPECT_LT(p[0], 0.05f);
                    ++on;
                } else if (across > 1.25) {
                    EXPECT_LT(luminance(p), 0.02f) << "between hatch lines at " << px << ", " << py;
                    ++off;
                }
            }
        EXPECT_GT(on, 100);
        EXPECT_GT(off, 300);
    }

    // Solid fill: every pixel well inside is the fill colour; outside next to it is background.
    for (int py = pixel_y(40); py <= pixel_y(16); ++py)
        for (int px = pixel_x(16); px <= pixel_x(40); ++px) {
            const Rgba p = at(image, px, py);
            EXPECT_GT(p[2], 0.9f) << px << ", " << py;
            EXPECT_LT(p[0] + p[1], 0.02f) << px << ", " << py;
        }
    EXPECT_LT(luminance(at(image, pixel_x(48), pixel_y(28))), 0.02f);

    // The arc: every pixel whose centre lies within 0.3 of the circle below the chord is red; the centre, the
    // mirror of the arc above the chord and the inside are background.
    {
        int on = 0;
        for (int py = pixel_y(-41); py <= pixel_y(-62); ++py)
            for (int px = pixel_x(9); px <= pixel_x(51); ++px) {
                const double d = std::hypot(world_x(px) - 30.0, world_y(py) + 40.0);
                const Rgba p = at(image, px, py);
                if (std::fabs(d - 20.0) < 0.3) {
                    EXPECT_GT(p[0], 0.3f) << "on the arc at " << px << ", " << py;
                    ++on;
                } else if (std::fabs(d - 20.0) > 1.5) {
                    EXPECT_LT(luminance(p), 0.02f) << "off the arc at " << px << ", " << py;
                }
            }
        EXPECT_GT(on, 20);
        EXPECT_LT(luminance(at(image, pixel_x(30), pixel_y(-20))), 0.02f) << "no arc above the chord";
    }

    // The text covers part of its box (two capital H of a 20-unit text, its insertion point at the left end of
    // its middle line) and nothing far outside it.
    {
        int covered = 0;
        for (int py = pixel_y(30); py <= pixel_y(10); ++py)
            for (int px = pixel_x(-50); px <= pixel_x(-20); ++px)
                if (luminance(at(image, px, py)) > 1.5f) ++covered;
        EXPECT_GT(covered, 40) << "text pixels";
        for (int px = pixel_x(-60); px <= pixel_x(-5); ++px) EXPECT_LT(luminance(at(image, px, pixel_y(47))), 0.02f);
    }

    // The point's marker covers its own pixel and stays within a few pixels of it.
    EXPECT_GT(at(image, pixel_x(-30), pixel_y(55))[0], 0.3f);
    EXPECT_LT(luminance(at(image, pixel_x(-30) + 12, pixel_y(55))), 0.02f);
    EXPECT_LT(luminance(at(image, pixel_x(-30), pixel_y(55) + 12)), 0.02f);
}

TEST_F(FrameSceneTest, AnObliquePerspectiveViewDrawsTheArcWhereItsPointsProject) {
    auto& c = r->camera;
    c.perspective = true;
    c.eye = {30.0, -120.0, 60.0};
    c.target = {30.0, -40.0, 0.0};
    c.up = {0.0, 0.0, 1.0};
    c.field_of_view = 40.0 * std::numbers::pi / 180.0;
    c.near = 1.0;
    c.far = 1000.0;
    draw();
    const auto image = surface();

    // A look-at with a symmetric frustum, written out here on its own.
    auto project = [&](double x, double y, double z) -> std::array<double, 2> {
        double fx = c.target.x - c.eye.x, fy = c.target.y - c.eye.y, fz = c.target.z - c.eye.z;
        const double fl = std::sqrt(fx * fx + fy * fy + fz * fz);
        fx /= fl, fy /= fl, fz /= fl;
        double sx = fy * c.up.z - fz * c.up.y, sy = fz * c.up.x - fx * c.up.z, sz = fx * c.up.y - fy * c.up.x;
        const double sl = std::sqrt(sx * sx + sy * sy + sz * sz);
        sx /= sl, sy /= sl, sz /= sl;
        const double ux = sy * fz - sz * fy, uy = sz * fx - sx * fz, uz = sx * fy - sy * fx;
        const double dx = x - c.eye.x, dy = y - c.eye.y, dz = z - c.eye.z;
        const double right = dx * sx + dy * sy + dz * sz, up = dx * ux + dy * uy + dz * uz,
                     ahead = dx * fx + dy * fy + dz * fz;
        const double k = 1.0 / std::tan(c.field_of_view / 2);
        return {(k * right / ahead + 1) * 0.5 * kSize, (1 - k * up / ahead) * 0.5 * kSize};
    };
    int checked = 0;
    for (int step = 1; step < 12; ++step) {
        const double angle = std::numbers::pi + step * std::numbers::pi / 12.0;  // below the chord
        const auto [sx, sy] = project(30.0 + 20.0 * std::cos(angle), -40.0 + 20.0 * std::sin(angle), 0.0);
        if (sx < 3 || sy < 3 || sx > kSize - 3 || sy > kSize - 3) continue;
        // A red pixel within a pixel and a half of the projected point.
        float best = 0.0f;
        for (int y = static_cast<int>(sy) - 1; y <= static_cast<int>(sy) + 1; ++y)
            for (int x = static_cast<int>(sx) - 1; x <= static_cast<int>(sx) + 1; ++x) {
                const Rgba p = at(image, x, y);
                best = std::max(best, p[0] - p[1] - p[2]);
            }
        EXPECT_GT(best, 0.2f) << "arc point " << step << " projected to " << sx << ", " << sy;
        ++checked;
    }
    EXPECT_GE(checked, 9);
    // The arc's centre shows the background.
    const auto [cx, cy] = project(30.0, -40.0, 0.0);
    EXPECT_LT(luminance(at(image, static_cast<int>(cx), static_cast<int>(cy))), 0.02f);
}

TEST_F(FrameSceneTest, TheSliceViewDrawsWhatLiesInsideItsSlabAndNothingBeyond) {
    // A section along x through the origin, seen from the south: screen right is +x, up is +z, one unit a
    // pixel. The slab of thickness 10 keeps y within ±5 of the section.
    model::upsert_design_object(design, polyline(10, {{{-40, 0, 10}}, {{40, 0, 10}}}, false, model::FillStyle::Clear,
                                                 {1, 0, 0, 1}));
    model::upsert_design_object(design, polyline(11, {{{-40, 20, -10}}, {{40, 20, -10}}}, false,
                                                 model::FillStyle::Clear, {0, 1, 0, 1}));
    inputs.design_revision = 2;
    inputs.settings.show_xy_grid = true;  // never drawn in the slice view
    inputs.slice = SlicePanelValues{10.0, 1.0, 45.0};
    auto& c = r->camera;
    c.perspective = false;
    c.eye = {0.5, 0.0, 0.5};
    c.target = {0.5, 1.0, 0.5};
    c.up = {0.0, 0.0, 1.0};
    c.view_distance = 64.0;
    enter_slice_view(c, {0.5, 0.0, 0.5}, {1.0, 0.0}, 1.0, 1.0);
    auto out = frame();
    ASSERT_TRUE(out);
    (void)r->queue.wait_idle();
    EXPECT_EQ(out->clip_range, (std::array<double, 2>{-5.0, 5.0}));
    const auto image = surface();
    // The view's centre is at z = 0.5, so z = 10 runs through the centres of row 64 − 9.5 − 0.5 = 54 and the
    // line beyond the slab, at z = −10, would run through row 74.
    const int inside_row = 54, outside_row = 74;
    int red = 0;
    for (int px = pixel_x(-36); px <= pixel_x(36); ++px) {
        const Rgba p = at(image, px, inside_row);
        if (p[0] > 0.3f && p[1] < 0.05f) ++red;
        EXPECT_LT(luminance(at(image, px, outside_row)), 0.02f) << "beyond the slab at column " << px;
    }
    EXPECT_EQ(red, pixel_x(36) - pixel_x(-36) + 1) << "the section line inside the slab";
    // Everything else is background: no grid and nothing of the line beyond the slab.
    int lit = 0;
    for (std::uint32_t py = 0; py < kSize; ++py)
        for (std::uint32_t px = 0; px < kSize; ++px)
            if (std::abs(static_cast<int>(py) - inside_row) > 2 && luminance(at(image, px, py)) > 0.02f) ++lit;
    EXPECT_EQ(lit, 0);
}

}  // namespace
}  // namespace vantric::rendering::graphics::testing
