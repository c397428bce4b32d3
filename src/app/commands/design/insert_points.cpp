#include "app/commands/design/insert_points.h"

#include "app/app_state.h"
#include "model/design_database.h"
#include "model/plan_crossings.h"
#include "model/project_document.h"
#include "model/siphash.h"

namespace vantric::app::commands::design {

std::vector<const model::DesignPolyline*> collect_selected_polylines(const App& app) {
    std::vector<const model::DesignPolyline*> out;
    const model::ProjectDocument* project = active_document(app);
    if (!project) return out;
    for (const model::ItemKey& key : app.items.selection) {
        if (key.kind != model::EntityKind::DesignObject) continue;
        const model::DesignObject* object = model::find_design_object(project->design, model::ObjectId{key.id});
        if (const auto* polyline = object ? object->get_if<model::DesignPolyline>() : nullptr) out.push_back(polyline);
    }
    return out;
}

void update_intersection_availability(App& app) {
    std::uint64_t selected_mix = 0, selected_count = 0;
    for (const model::ItemKey& key : app.items.selection) {
        if (key.kind != model::EntityKind::DesignObject) continue;
        selected_mix ^= key.id * 0x9E3779B97F4A7C15ull;
        ++selected_count;
    }
    model::SipHasher13 hasher;
    hasher.write_u64(model::project_state_fingerprint(app.session.projects));
    hasher.write_u64(selected_mix);
    hasher.write_u64(selected_count);
    const std::uint64_t fingerprint = hasher.finish();
    auto& tools = app.tools;
    if (tools.insert_intersections_fingerprint == fingerprint) return;
    tools.insert_intersections_fingerprint = fingerprint;
    const auto polylines = collect_selected_polylines(app);
    tools.insert_intersections_available = model::polylines_have_insertable_crossing(polylines);
}

}  // namespace vantric::app::commands::design
