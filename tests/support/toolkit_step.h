// The interface step of a test frame: the draw lists of one toolkit frame, its textures created, updated or
// freed first, uploaded and drawn as the program does.
#pragma once

#include <gtest/gtest.h>

#include "rendering/graphics/interface_renderer.h"
#include "rendering/graphics/renderer.h"
#include "ui/toolkit/context.h"

namespace vantric::testing {

// Set `frame` before the renderer calls `run`, which dereferences it unchecked. The step holds no
// other state, so one object can serve several frames by pointing it at each result in turn.
class ToolkitStep final : public rendering::graphics::InterfaceStep {
public:
    rendering::graphics::InterfaceRun run(rendering::graphics::SceneRenderer& r, const rendering::graphics::FrameInputs&,
                                          platform::gpu::CommandEncoder& encoder,
                                          const platform::gpu::TextureView& view) override {
        namespace graphics = rendering::graphics;
        // Texture changes are applied in list order and before the draw lists are encoded, since
        // those may refer to textures first created in this frame.
        for (const ui::toolkit::TextureChange& change : frame->texture_changes) {
            // A change without an image means that the texture is to be freed.
            if (!change.image) {
                graphics::free_interface_texture(*r.ui, change.id);
                continue;
            }
            auto set = graphics::set_interface_texture(*r.ui, r.device, r.queue, change.id, change.image->width,
                                                       change.image->height, change.image->rgba);
            EXPECT_TRUE(set) << set.error().chain();
        }
        const graphics::InterfaceDrawData draw{frame->draw_lists, frame->pixels_per_point, r.surface_configuration.width,
                                               r.surface_configuration.height};
        auto uploads = graphics::upload_interface(*r.ui, r.device, r.queue, draw);
        EXPECT_TRUE(uploads) << uploads.error().chain();
        // The upload commands are submitted here, while the drawing is only recorded into the
        // caller's encoder, so they reach the queue ahead of it.
        for (const auto& b : *uploads) EXPECT_TRUE(r.queue.submit(b));
        graphics::encode_interface_pass(*r.ui, encoder, view, draw);
        return {};
    }
    // Not owned: the frame result must outlive the call to `run`.
    const ui::toolkit::FrameResult* frame = nullptr;
};

}  // namespace vantric::testing
