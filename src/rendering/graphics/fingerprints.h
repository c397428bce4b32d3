// Change fingerprints of what the renderer drew, and the decision after a frame whether another one is needed
// without input. All are 64-bit SipHash-1-3 digests with both keys zero over a little-endian byte stream;
// equal inputs give equal digests and a change of any fed input changes them (up to the odds of a collision).
//
// - `scene_content_fingerprint`: the item sets and the hovered and edited objects, which change how the design
//   geometry looks; a change rebuilds the document streams.
// - `scene_view_fingerprint`: everything of the application and its datasets that changes the rendered image;
//   the frame extends it with its own values and the camera uniform for the main scene cache.
// - `layer_state_fingerprint`: the structure of the design (layers, their visibility, objects, their layers and
//   edit sequences).
//
// Interface thread only; pure apart from `needs_idle_redraw`.
#pragma once

#include <chrono>
#include <cstdint>

#include "model/design_database.h"
#include "rendering/graphics/frame_inputs.h"

namespace vantric::rendering::graphics {

struct SceneRenderer;

// The entry count XORed with the digest of every entry's (kind u64, id u64): independent of iteration order;
// an empty or absent set gives 0.
std::uint64_t item_set_fingerprint(const ItemKeySet* set);

std::uint64_t scene_content_fingerprint(const FrameInputs& inputs);

std::uint64_t scene_view_fingerprint(const FrameInputs& inputs);

std::uint64_t layer_state_fingerprint(const model::DesignDatabase& design);

// Whether the window needs another frame although no input arrived: while a slice key is held, the view is
// dragged or the camera moves, for 150 ms after the last interaction, while the scene still streams, or when
// the view fingerprint differs from the one the last check stored. When it does, the check stores the
// fingerprint. Its field is the idle check's own: the main scene cache keeps its frame fingerprint apart, so
// the two never see each other's value and an idle view stops asking for frames.
bool needs_idle_redraw(SceneRenderer& renderer, const FrameInputs& inputs, bool camera_moving,
                       std::chrono::steady_clock::time_point now);

}  // namespace vantric::rendering::graphics
