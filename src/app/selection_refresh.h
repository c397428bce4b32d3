// Brings the derived item state of the App back in line with the open projects after a change of the
// selection, visibility, locks, the open project or design content: mirrors the active project's hidden
// objects, rebuilds the merged scene design store when the project state changed, recomputes the
// locked items, marks the renderer's scene caches stale and requests a redraw.
//
// Interface thread only. Cheap when nothing relevant changed.
#pragma once

#include <cstdint>

#include "model/design_database.h"

namespace vantric::app {

struct App;

void refresh_selection_state(App& app);

// The refresh after the pending move's objects changed their coordinates and nothing else: the merged scene
// takes the moved objects over in place, at a cost that follows the number moved rather than the size of the
// scene. `state_before` is the projects' state fingerprint taken before the move was applied; a scene that
// was not current then is merged again in full.
void refresh_moved_objects(App& app, std::uint64_t state_before);

// Count of ids xor the SipHash-1-3 digest of each id's 8 little-endian bytes; independent of set order.
std::uint64_t locked_layer_fingerprint(const model::LayerIdSet& layers);

}  // namespace vantric::app
