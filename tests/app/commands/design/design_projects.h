// The App of the design-command tests: two open projects with layers and objects, run through the dispatcher.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/commands/dispatch.h"
#include "app/commands/undo_redo.h"
#include "model/model_builders.h"
#include "model/project_document.h"

namespace vantric::app::commands::design_test {

namespace mt = model::test;
using model::LayerId;
using model::ObjectId;

// Project 0 (active): layers Pit (1, objects 1 to 3) and Ramp (2, object 4), both loaded. Project 1: layer
// Dump (1 << 32 | 9) with one object.
struct Projects {
    Projects() {
        model::ProjectDocument first;
        first.design = mt::store_with({mt::layer(1, "Pit"), mt::layer(2, "Ramp")},
                                      {mt::point(1, 1), mt::straight_polyline(2, 1, 3), mt::text(3, 1, "A"),
                                       mt::point(4, 2, 5.0)});
        first.loaded_layers = {LayerId{1}, LayerId{2}};
        first.saved_content_hash = model::hash_project_content(first);
        model::ProjectDocument second;
        const std::uint64_t high = std::uint64_t{1} << 32;
        second.design = mt::store_with({mt::layer(high | 9, "Dump")}, {mt::point(high | 1, high | 9)});
        second.document_number = 1;
        second.loaded_layers = {LayerId{high | 9}};
        app.session.projects.push_back(std::move(first));
        app.session.projects.push_back(std::move(second));
        app.session.active_project = 0;
    }
    model::ProjectDocument& project(std::size_t i = 0) { return app.session.projects[i]; }
    model::DesignDatabase& design(std::size_t i = 0) { return project(i).design; }
    std::uint64_t fingerprint(std::size_t i = 0) { return model::hash_project_content(project(i)); }
    template <typename Payload>
    Status run(CommandKind kind, Payload payload) { return execute_command(app, Command(kind, std::move(payload))); }
    Status run_layer(CommandKind kind, std::uint64_t layer) { return run(kind, payload::Layer{LayerId{layer}}); }
    std::vector<std::string> layer_names(std::size_t i = 0) {
        std::vector<std::string> names;
        for (const auto& layer : design(i).layers) names.push_back(layer.name);
        return names;
    }
    // Undo then redo of the last edit: the fingerprint before the edit comes back, then the one after it.
    void expect_undo_redo_restores(std::uint64_t before) {
        const std::uint64_t after = fingerprint();
        undo_or_redo(app, true);
        EXPECT_EQ(fingerprint(), before);
        undo_or_redo(app, false);
        EXPECT_EQ(fingerprint(), after);
    }
    App app;
};

}  // namespace vantric::app::commands::design_test
