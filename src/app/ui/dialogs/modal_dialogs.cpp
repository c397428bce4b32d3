#include "app/ui/dialogs/modal_dialogs.h"

#include <fmt/format.h>
#include <imgui.h>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "app/ui/dialogs/confirmations.h"
#include "app/ui/dialogs/drill_hole_dialog.h"
#include "app/ui/dialogs/export_dialog.h"
#include "app/ui/dialogs/import_dialog.h"
#include "app/ui/dialogs/kriging_dialog.h"
#include "app/ui/dialogs/surface_dialogs.h"
#include "app/ui/dialogs/drawing_dialog.h"
#include "ui/dialogs/dialog_keys.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::dialogs {

bool show_modal_dialogs(vantric::ui::toolkit::Region& root, App& app, const ProjectOverview& overview,
                        std::vector<commands::Command>& commands) {
    // The drill-hole colour dialog comes first, so it takes Enter and Escape before the others.
    if (const auto& id = app.dialogs.drill_hole_display_dataset) {
        bool loaded = false;
        for (const auto& collection : app.datasets.drill_holes) loaded = loaded || collection.id == *id;
        if (!loaded) app.dialogs.drill_hole_display_dataset.reset();
    }
    if (const auto id = app.dialogs.drill_hole_display_dataset) {
        for (const auto& collection : app.datasets.drill_holes) {
            if (collection.id != *id) continue;
            bool open = true;
            vantric::ui::dialogs::DialogWindow window(fmt::format("Colour Drill Holes: {}", collection.name));
            window.open = &open;
            // Its rows fill the room they are given and put their controls at its right end: in a window
            // sized by its content they would widen it by its margin in every frame, moving the controls under
            // the pointer, so the body is one column of the narrowest width.
            window.min_width = 400.0f;
            window.max_width = 480.0f;
            window.show_in_column(root, [&](vantric::ui::toolkit::Region& region) {
                drill_hole_display_dialog(collection, commands);
                // Enter and Escape both close it: every change is already sent.
                const bool enter = vantric::ui::dialogs::enter_key_pressed(region.context());
                const bool escape = vantric::ui::dialogs::escape_key_pressed(region.context());
                if (enter || escape) open = false;
            });
            if (!open) app.dialogs.drill_hole_display_dataset.reset();
            break;
        }
    }

    for (const Confirmation& confirmation : pending_confirmations(app, overview, commands)) show_confirmation(root, confirmation);

    // The block-model dialogs, whose close cross clears their open flag; the window's largest width is its
    // default. Their rows take the body's width as their item width.
    const auto show_block_model_dialog = [&root](const char* title, float width, bool& open, const auto& body) {
        vantric::ui::dialogs::DialogWindow window(title);
        window.open = &open;
        window.min_width = width;
        window.show_in_column(root, [&](vantric::ui::toolkit::Region& region) {
            ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x);
            body(region);
            ImGui::PopItemWidth();
        });
    };
    if (app.dialogs.kriging.open)
        show_block_model_dialog("Create Block Model", kriging_dialog_width, app.dialogs.kriging.open, [&](auto& region) {
            kriging_block_model_dialog(region, app.dialogs.kriging, app.datasets.drill_holes, commands);
        });
    if (app.dialogs.ore_triangulation.open)
        show_block_model_dialog("Create Ore Triangulation", ore_dialog_width, app.dialogs.ore_triangulation.open, [&](auto& region) {
            ore_triangulation_dialog(region, app.dialogs.ore_triangulation, app.datasets.block_models, commands);
        });

    show_engineering_drawing_dialog(root, app, commands);

    // Create Triangulation, Triangulation Failed, the terrain TIN, the surface editing and contour dialogs
    // with their pick prompts, then Import and Export.
    const bool create_shown = show_surface_dialogs(root, app, overview, commands);
    show_import_dialog(root, app, overview, commands);
    show_export_dialog(root, app, overview, commands);
    return create_shown;
}

}  // namespace vantric::app::ui::dialogs
