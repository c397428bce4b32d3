#include "app/ui/dialogs/modal_dialogs.h"

#include "app/app_state.h"
#include "app/project_overview.h"
#include "app/ui/dialogs/confirmations.h"
#include "app/ui/dialogs/export_dialog.h"
#include "app/ui/dialogs/import_dialog.h"
#include "app/ui/dialogs/surface_dialogs.h"
#include "app/ui/dialogs/drawing_dialog.h"

namespace vantric::app::ui::dialogs {

bool show_modal_dialogs(vantric::ui::toolkit::Region& root, App& app, const ProjectOverview& overview,
                        std::vector<commands::Command>& commands) {
    // The drill-hole colour dialog comes first: its body, like those of the data dialogs below, arrives with
    // the dialogs of the datasets.
    if (const auto& id = app.dialogs.drill_hole_display_dataset) {
        bool loaded = false;
        for (const auto& collection : app.datasets.drill_holes) loaded = loaded || collection.id == *id;
        if (!loaded) app.dialogs.drill_hole_display_dataset.reset();
    }

    for (const Confirmation& confirmation : pending_confirmations(app, overview, commands)) show_confirmation(root, confirmation);

    show_engineering_drawing_dialog(root, app, commands);

    // Create Triangulation, Triangulation Failed, the terrain TIN, the surface editing and contour dialogs
    // with their pick prompts, then Import and Export.
    const bool create_shown = show_surface_dialogs(root, app, overview, commands);
    show_import_dialog(root, app, overview, commands);
    show_export_dialog(root, app, overview, commands);
    return create_shown;
}

}  // namespace vantric::app::ui::dialogs
