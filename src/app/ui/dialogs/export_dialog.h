// The Export dialog: what to write out and in which format: all open data as OMF, a project or one layer as
// DXF, a triangulation as OBJ, STL or PLY, a block model as CSV. It only chooses; its Export button pushes
// the command that asks the desktop for the destination. It shares the Import dialog's layout and format.
//
// Interface thread only, inside the toolkit's frame (the pure functions anywhere).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/commands/command.h"
#include "app/dialog_state.h"
#include "app/ui/dialogs/import_dialog.h"

namespace vantric::app::ui::dialogs {

// Whether the format is one the Export dialog offers (OMF, DXF, OBJ, STL, PLY, CSV block model).
bool exportable_format(ImportFileKind format);

// Keeps each choice that is still offered, else takes the default pick (the active project; the first loaded
// layer of the active project, triangulation or block model), or clears it when nothing is offered.
void repair_export_choices(ExportDialogState& state, const ProjectOverview& overview);

// The command Export would push now for the format, if any.
std::optional<commands::Command> export_command(ImportFileKind format, const ExportDialogState& state);

// The OMF format's summary of what is written.
std::string omf_export_summary(const ProjectOverview& overview);

// Restores the format's defaults ("Default").
void reset_export_format(ImportFileKind format, ExportDialogState& state, const ProjectOverview& overview);

void export_dialog_body(vantric::ui::toolkit::Region& region, App& app, const ProjectOverview& overview,
                        std::vector<commands::Command>& commands, ImportExportFlags& flags);

// The host's part: while open, a format the dialog does not offer becomes OMF; the window "Export" is shown
// and closes on its cross, on Escape or after Export.
void show_export_dialog(vantric::ui::toolkit::Region& root, App& app, const ProjectOverview& overview,
                        std::vector<commands::Command>& commands);

}  // namespace vantric::app::ui::dialogs
