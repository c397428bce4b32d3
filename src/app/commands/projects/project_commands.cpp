/*
 * Turns one project or file command into a call of the function that does the work. The switch
 * picks a branch by the command's kind, takes the payload of that kind out of the command and
 * passes it on, so the checks, dialogs and jobs live in the called functions. The close cases also
 * write the dialog state themselves, because the confirmation they answer is held in
 * `app.dialogs`. Results flow back as a Status: a called function's error is returned unchanged,
 * and calls without a result are followed by an empty Status.
 */
#include "app/commands/projects/project_commands.h"

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/commands/datasets/block_model_commands.h"
#include "app/commands/datasets/drill_hole_commands.h"
#include "app/commands/datasets/engineering_drawing.h"
#include "app/commands/dispatch.h"
#include "app/commands/projects/export_requests.h"
#include "app/commands/projects/file_dialogs.h"
#include "app/commands/projects/file_operations.h"
#include "app/commands/projects/layer_reload.h"
#include "app/commands/projects/omf_import.h"
#include "app/commands/projects/project_closing.h"
#include "app/commands/projects/project_open.h"
#include "app/commands/projects/project_saving.h"
#include "app/exit_flow.h"
#include "app/settings_update.h"

namespace vantric::app::commands::projects {
namespace {

using K = CommandKind;
namespace op = file_operations;

}  // namespace

// The command is taken by value, so this function owns the payload and can move paths and import
// sources out of it. Each payload is read inside the case of its own kind, since `payload_of`
// names the kind it expects; a case copied for a new command must change both names.
Status execute(App& app, Command command) {
    // Comes before the switch so that a command of another domain stops here instead of reaching
    // the default branch, where it would look like a command that is merely not available.
    expect_domain(command, CommandDomain::Projects);
    const K kind = command.kind();
    auto& dialogs = app.dialogs;
    switch (kind) {
        case K::RequestExit: request_exit(app); return {};
        case K::SaveAndExit: return save_and_exit(app);
        case K::ExitWithoutSaving: exit_without_saving(app); return {};
        case K::CancelExit: cancel_pending_exit(app); return {};
        case K::SaveProject:
            // A successful save carries a value that is of no use here, so only the error is
            // passed on and success becomes an empty Status.
            if (auto saved = save_active_project(app); !saved) return std::move(saved.error());
            return {};
        case K::SaveProjectAs: request_save_project_as(app, payload_of<K::SaveProjectAs>(command).project); return {};
        // The confirmation closes first; asking to close again may reopen it.
        case K::CloseProject:
            dialogs.close_confirmation_open = false;
            dialogs.close_removes_project = false;
            request_close_project(app, payload_of<K::CloseProject>(command).project);
            return {};
        case K::SaveAndCloseProject: return save_then_close_project(app, payload_of<K::SaveAndCloseProject>(command).project);
        case K::CloseProjectWithoutSaving:
            close_project(app, payload_of<K::CloseProjectWithoutSaving>(command).project);
            return {};
        case K::CancelCloseProject:
            // `pending_close` alone also marks a project waiting for its save, so hiding the
            // confirmation is not enough: with the id still set, `close_project_if_saved` would
            // close the project after the user had cancelled.
            dialogs.pending_close.reset();
            dialogs.close_confirmation_open = false;
            dialogs.close_removes_project = false;
            return {};
        case K::RemoveProject: return remove_tracked_project(app, payload_of<K::RemoveProject>(command).path);
        case K::DiscardProjectChanges: return revert_project(app, payload_of<K::DiscardProjectChanges>(command).project);
        case K::RequestDiscardChanges: request_layer_discard(app, payload_of<K::RequestDiscardChanges>(command).id); return {};
        case K::SaveAndReplaceProject: return save_then_replace_project(app);
        case K::ConfirmOmfRewrite: return confirm_omf_rewrite(app);
        case K::CancelOmfRewrite: cancel_omf_rewrite(app); return {};
        case K::CreateProject: request_new_project(app); return {};
        case K::OpenProject: request_open_project(app); return {};
        case K::ChooseImportFiles: return request_import_files(app, payload_of<K::ChooseImportFiles>(command).choice);
        case K::ActivateProject: return switch_active_project(app, std::move(payload_of<K::ActivateProject>(command).path));
        // Starting the import returns nothing, so the empty Status says that the request was
        // handed over, not that the files were read.
        case K::ImportOmf: start_omf_import(app, std::move(payload_of<K::ImportOmf>(command).paths)); return {};
        // The four file imports run as file operations, the same way a chosen file does.
        case K::ImportDxf:
            return execute_file_operation(app, op::ImportDxfFiles{std::move(payload_of<K::ImportDxf>(command).paths)});
        case K::DiscardLayerChanges: return discard_layer_changes(app, payload_of<K::DiscardLayerChanges>(command).id);
        case K::DiscardAndReplaceProject: return replace_project_without_saving(app);
        case K::CancelReplaceProject: cancel_project_replace(app); return {};
        case K::UpdateSettings: return save_settings(app, payload_of<K::UpdateSettings>(command).settings);

        // Dataset imports: one read job per file, installed when it finishes.
        case K::ImportTriangulation:
            return execute_file_operation(
                app, op::ImportTriangulationFiles{std::move(payload_of<K::ImportTriangulation>(command).paths)});
        case K::ImportPointCloud:
            return execute_file_operation(
                app, op::ImportPointCloudFiles{std::move(payload_of<K::ImportPointCloud>(command).paths)});
        case K::ImportRaster:
            return execute_file_operation(app, op::ImportRasterFiles{std::move(payload_of<K::ImportRaster>(command).paths)});
        case K::ImportCsvBlockModel:
            return datasets::import_csv_block_model(app, std::move(payload_of<K::ImportCsvBlockModel>(command).source));
        case K::ImportDrillHoles:
            return datasets::import_drill_hole_sources(app, std::move(payload_of<K::ImportDrillHoles>(command).source));
        // The exports ask for a destination; the chosen file becomes the export's file operation.
        case K::ExportOmf: return request_omf_export(app);
        case K::ExportProjectDxf: request_project_dxf_export(app, payload_of<K::ExportProjectDxf>(command).project); return {};
        case K::ExportLayerDxf: request_layer_dxf_export(app, payload_of<K::ExportLayerDxf>(command).id); return {};
        case K::ExportTriangulation: {
            const auto& p = payload_of<K::ExportTriangulation>(command);
            // The cast carries the number over without a check, so the values of `p.format` and of
            // `MeshExportFormat` have to stay in step when a format is added to either.
            request_mesh_export(app, p.id, static_cast<MeshExportFormat>(p.format));
            return {};
        }
        case K::ExportBlockModelCsv: request_block_model_csv_export(app, payload_of<K::ExportBlockModelCsv>(command).id); return {};
        case K::ExportViewportImage: request_viewport_image_export(app); return {};
        case K::ExportEngineeringDrawing: return datasets::export_engineering_drawing(app);
        // Because of this branch the compiler does not warn about a kind without a case; a new
        // Projects command that is not listed above shows up at run time as not available.
        default: return not_available(kind);
    }
}

}  // namespace vantric::app::commands::projects
