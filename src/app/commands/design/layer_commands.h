// The design-layer commands: create, delete, duplicate, load, unload, show or hide, lock or unlock a layer,
// and select its objects. Loading is in memory only (the project's loaded set); visibility is a saved flag;
// locks belong to the App.
//
// Interface thread only.
#pragma once

#include <string>

#include "common/error.h"
#include "model/ids.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::design {

void create_design_layer(App& app, std::string name);
// The error only when the store's layer list lost the layer it just found.
Status delete_design_layer(App& app, model::LayerId layer);
void duplicate_design_layer(App& app, model::LayerId layer);
void load_design_layer(App& app, model::LayerId layer);
void unload_design_layer(App& app, model::LayerId layer);
void set_design_layer_visible(App& app, model::LayerId layer);
void set_design_layer_locked(App& app, model::LayerId layer);
void select_layer_objects(App& app, model::LayerId layer);

}  // namespace vantric::app::commands::design
