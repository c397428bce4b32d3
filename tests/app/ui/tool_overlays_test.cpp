#include "app/ui/shell/tool_overlays.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "rendering/graphics/camera.h"
#include "rendering/projections.h"

namespace vantric::app::ui::shell {
namespace {

namespace graphics = rendering::graphics;

// A perspective camera at the origin looking down -Z (no view transform), near plane at z = -0.1.
rendering::DMat4 perspective() { return rendering::camera_projection_matrix({1.25, 0.1, 100.0, 1.0, 1.0, true}); }

TEST(ToolOverlays, ConflictsAreProjectedForTheFrameAndDroppedWithTheReport) {
    App app;
    TriangulationFailureReport report;
    report.points = {{0, 0, -5}, {1, 1, 5}};  // the second lies behind the eye
    report.segments = {{model::Vec3{0, 0, -5}, model::Vec3{0, 0, 5}}, {model::Vec3{1, 0, 5}, model::Vec3{2, 0, 6}}};
    app.dialogs.triangulation_failure = report;
    const graphics::ViewportRect viewport{200, 40, 1000, 800};
    project_triangulation_conflicts(app, perspective(), viewport);

    const ToolOverlays& o = app.tools.overlays;
    ASSERT_EQ(o.conflict_points.size(), 1u);
    EXPECT_EQ(o.conflict_points[0], (std::array<float, 2>{700.0f, 440.0f}));
    ASSERT_EQ(o.conflict_segments.size(), 2u);
    // Running past the camera: cut at the near plane, both ends present.
    ASSERT_TRUE(o.conflict_segments[0].a && o.conflict_segments[0].b);
    EXPECT_EQ(*o.conflict_segments[0].a, (std::array<float, 2>{700.0f, 440.0f}));
    // Wholly behind the camera: neither end.
    EXPECT_FALSE(o.conflict_segments[1].a || o.conflict_segments[1].b);

    app.dialogs.triangulation_failure.reset();
    project_triangulation_conflicts(app, perspective(), viewport);
    EXPECT_TRUE(app.tools.overlays.conflict_points.empty());
    EXPECT_TRUE(app.tools.overlays.conflict_segments.empty());
}

}  // namespace
}  // namespace vantric::app::ui::shell
