// The renderer's view of the App for one frame: the design scene, the dataset lists, the item sets, the view
// settings and the drawing tools' previews, lent to `render_frame` and the idle check. Built fresh for every
// use; it borrows from the App, which must not change while it is in use.
//
// Interface thread only.
#pragma once

#include "rendering/graphics/frame_inputs.h"

namespace vantric::app {

struct App;

rendering::graphics::FrameInputs frame_inputs_of(const App& app);

}  // namespace vantric::app
