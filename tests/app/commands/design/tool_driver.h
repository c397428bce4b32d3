// A headless App driven like a user drives the viewport: a fixed top-down orthographic view of 800 × 600
// pixels showing 200 m from bottom to top (3 pixels a metre, world (0, 0) at pixel (400, 300)), one open project
// with an active layer, and window events for pointer motion, buttons and keys at world positions.
#pragma once

#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/selection_refresh.h"
#include "app_builders.h"
#include "app/window_events.h"
#include "event_fakes.h"
#include "model/design_database.h"
#include "model/project_document.h"
#include "rendering/graphics/camera.h"
#include "rendering/graphics/camera_navigation.h"
#include "rendering/graphics/viewport_projection.h"

namespace vantric::app::test {

namespace w = platform::window;

struct ToolDriver {
    ToolDriver() {
        test::look_straight_down(r.app.view.renderer->camera);

        test::open_design_project(r.app);
        refresh_selection_state(r.app);
    }

    App& app() { return r.app; }

    // A polyline on the Design layer, stored straight into the project (no undo step).
    model::ObjectId add_polyline(std::vector<model::PolyVertex> verts, bool closed = false) {
        model::DesignObject::Polyline line;
        line.id = *model::allocate_object_id(design());
        line.layer = model::LayerId{1};
        line.closed = closed;
        line.verts = std::move(verts);
        model::upsert_design_object(design(), line);
        refresh_selection_state(r.app);
        return line.id;
    }
    model::ObjectId add_straight_polyline(const std::vector<model::Vec3>& points, bool closed = false) {
        std::vector<model::PolyVertex> verts;
        for (const auto& p : points) verts.push_back({p, 0.0});
        return add_polyline(std::move(verts), closed);
    }
    model::DesignDatabase& design() { return r.app.session.projects[0].design; }
    std::uint64_t fingerprint() { return model::hash_project_content(r.app.session.projects[0]); }

    void send(w::WindowEvent event) { handle_window_event(r.app, r.loop, 1, std::move(event)); }

    // The window pixel of a world point, through the camera the program draws with.
    std::array<double, 2> pixel_of(const model::Vec3& p) {
        const auto& camera = r.app.view.renderer->camera;
        const auto v = rendering::graphics::world_to_viewport(rendering::graphics::camera_matrices(camera),
                                                              {p.x, p.y, p.z}, 800, 600);
        EXPECT_TRUE(v) << "the point lies in view";
        return v ? std::array<double, 2>{v->x, v->y} : std::array<double, 2>{0, 0};
    }
    void move_to_pixel(double x, double y) { send({w::WindowEvent::CursorMoved{x, y}}); }
    void move_to(const model::Vec3& p) {
        const auto px = pixel_of(p);
        move_to_pixel(px[0], px[1]);
    }
    void button(w::MouseButtonKind kind, w::ElementState state) {
        send({w::WindowEvent::MouseInput{state, {kind, 0}}});
    }
    void press() { button(w::MouseButtonKind::Left, w::ElementState::Pressed); }
    void release() { button(w::MouseButtonKind::Left, w::ElementState::Released); }
    // A left click where the point lies on the screen.
    void click(const model::Vec3& p) {
        move_to(p);
        press();
        release();
    }
    void right_click() {
        button(w::MouseButtonKind::Right, w::ElementState::Pressed);
        button(w::MouseButtonKind::Right, w::ElementState::Released);
    }
    void key(w::KeyCode code, std::optional<std::string> text = std::nullopt) {
        w::WindowEvent::KeyboardInput press;
        press.key.code = code;
        press.text = std::move(text);
        press.state = w::ElementState::Pressed;
        send({std::move(press)});
        w::WindowEvent::KeyboardInput release;
        release.key.code = code;
        release.state = w::ElementState::Released;
        send({std::move(release)});
    }
    // A character key with its text: the digits and the full stop.
    void type(char c) {
        const w::KeyCode code = c == '.' ? w::KeyCode::Period
                                         : static_cast<w::KeyCode>(static_cast<int>(w::KeyCode::Digit0) + (c - '0'));
        key(code, std::string(1, c));
    }
    void modifiers(bool shift, bool control) { send({w::WindowEvent::ModifiersChanged{{shift, control, false, false}}}); }

    // The polylines of the project, in store order.
    std::vector<model::DesignObject::Polyline> polylines() {
        std::vector<model::DesignObject::Polyline> out;
        for (const auto& object : design().objects)
            if (const auto* line = object.get_if<model::DesignObject::Polyline>()) out.push_back(*line);
        return out;
    }

    RunningApp r;
};

}  // namespace vantric::app::test
