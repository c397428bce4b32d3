#include "app/commands/design/insert_points.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "model/design_database.h"
#include "model/model_builders.h"

namespace vantric::app::commands::design {
namespace {
using namespace vantric::model;
using namespace vantric::model::test;

ObjectId oid(std::uint64_t local) { return with_document_number(ObjectId{local}, 1); }

// One active project: two polylines crossing in plan at (2, 2), one far from both, and a point.
App app_with_polylines() {
    App app;
    ProjectDocument document;
    document.design = store_with({layer(1, "Pit")},
                                 {polyline(1, 1, {{{0, 0, 5}, 0}, {{4, 4, 5}, 0}}), polyline(2, 1, {{{0, 4, 9}, 0}, {{4, 0, 9}, 0}}),
                                  polyline(3, 1, {{{20, 0, 0}, 0}, {{30, 0, 0}, 0}}), point(4, 1, 2, 2)});
    apply_document_number(document.design, 1);
    document.document_number = 1;
    for (const auto& l : document.design.layers) document.loaded_layers.insert(l.id);
    app.session.projects.push_back(std::move(document));
    app.session.active_project = 0;
    return app;
}

void select(App& app, std::initializer_list<std::uint64_t> locals) {
    app.items.selection.clear();
    for (const auto local : locals) app.items.selection.insert(item_key(oid(local)));
}

TEST(InsertPointAvailability, FollowsTheSelectedPolylines) {
    App app = app_with_polylines();
    struct Case {
        std::initializer_list<std::uint64_t> selected;
        bool available;
    };
    const Case cases[] = {
        {{}, false},
        {{1}, false},        // one polyline
        {{1, 3}, false},     // two that do not cross
        {{1, 2}, true},
        {{1, 4}, false},     // a point is no polyline
        {{1, 2, 4}, true},
        {{1, 2, 99}, true},  // an id that is no object is skipped
    };
    for (const Case& c : cases) {
        select(app, c.selected);
        update_intersection_availability(app);
        EXPECT_EQ(app.tools.insert_intersections_available, c.available) << c.selected.size();
    }
    EXPECT_EQ(collect_selected_polylines(app).size(), 2u);
}

TEST(InsertPointAvailability, AnEditOfASelectedPolylineIsSeenWhileTheSelectionStays) {
    App app = app_with_polylines();
    select(app, {1, 2});
    update_intersection_availability(app);
    ASSERT_TRUE(app.tools.insert_intersections_available);
    // Moved away: the projects' state changed, so the flag is computed again.
    auto& design = app.session.projects[0].design;
    DesignObject moved = *find_design_object(design, oid(2));
    for (auto& vertex : moved.get_if<DesignPolyline>()->verts) vertex.pos.x += 100;
    upsert_design_object(design, moved);
    update_intersection_availability(app);
    EXPECT_FALSE(app.tools.insert_intersections_available);
    // Without an active project nothing is selected that could cross.
    app.session.active_project.reset();
    app.tools.insert_intersections_available = true;
    app.tools.insert_intersections_fingerprint.reset();
    update_intersection_availability(app);
    EXPECT_FALSE(app.tools.insert_intersections_available);
}

}  // namespace
}  // namespace vantric::app::commands::design
