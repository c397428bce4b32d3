// Small builders of the App's dataset entries for the shell tests.
#pragma once

#include <string>

#include "app/app_state.h"
#include "model/project_document.h"

namespace vantric::app::test {

// An entry with its id and name, saved as it is (as opened from a saved project); every other field at its
// default.
template <typename Entry, typename Id>
Entry dataset(Id id, std::string name = {}) {
    Entry entry;
    entry.id = id;
    entry.name = std::move(name);
    entry.header.saved_revision = entry.header.revision;
    return entry;
}

// Opens a new project with one loaded layer "Design" (id 1) and makes it the active project and layer, as the
// drawing tools need before they place anything; returns the project.
inline model::ProjectDocument& open_design_project(App& app) {
    model::ProjectDocument document;
    model::Layer layer;
    layer.id = model::LayerId{1};
    layer.name = "Design";
    document.design.layers.push_back(layer);
    document.loaded_layers.insert(layer.id);
    app.session.projects.push_back(std::move(document));
    app.session.active_project = 0;
    app.session.active_layer = layer.id;
    return app.session.projects.back();
}

}  // namespace vantric::app::test
