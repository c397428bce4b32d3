// Item locks and the explorer sections' whole-section commands: lock or unlock one item, and lock, unlock,
// reveal or hide every loaded item of a section.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "model/ids.h"
#include "model/item_refs.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::design {

void set_item_locked(App& app, model::ItemKey key, bool lock);
// Locks an unlocked item and unlocks a locked one.
void toggle_item_lock(App& app, model::ItemKey key);
// The active project's loaded layers in layer-list order.
std::vector<model::LayerId> loaded_layer_ids(const App& app);
// The keys of the loaded items of a dataset section, in list order; none for Designs and Rasters.
std::vector<model::ItemKey> section_item_keys(const App& app, std::uint8_t section);
void set_section_locked(App& app, std::uint8_t section, bool lock);
void set_section_visible(App& app, std::uint8_t section, bool visible);

}  // namespace vantric::app::commands::design
