/*
 * Decides whether a file operation may run now, must be held, or goes to its arm.
 * execute_file_operation tests in a fixed order: unsaved work that a replacement would discard, a
 * running save of the loaded project, then an OMF rewrite that needs consent. A held operation is
 * parked in the exit flow with its dialog flags set, and has to be passed in again to run.
 * Otherwise std::visit hands the payload to the matching arm, which forwards it to the import,
 * export, open or save code.
 */
#include "app/commands/projects/file_operations.h"

#include <utility>

#include "app/app_state.h"
#include "app/commands/datasets/engineering_drawing.h"
#include "app/commands/datasets/point_cloud_commands.h"
#include "app/commands/datasets/raster_commands.h"
#include "app/commands/datasets/triangulation_session.h"
#include "app/commands/projects/dxf_import.h"
#include "app/commands/projects/export_operations.h"
#include "app/commands/projects/import_sources.h"
#include "app/commands/projects/project_install.h"
#include "app/commands/projects/project_open.h"
#include "app/commands/projects/project_saving.h"
#include "app/project_session.h"
#include "common/utf8_text.h"
#include "rendering/graphics/screenshot.h"

namespace vantric::app::commands::projects {
namespace {

namespace op = file_operations;

// New, open and switch all give up the loaded project, so these three kinds share the confirmation
// and the wait for a running save.
bool replaces_project(FileOperationKind kind) {
    return kind == FileOperationKind::NewProjectAt || kind == FileOperationKind::OpenProjects ||
           kind == FileOperationKind::SwitchProject;
}

// An open text edit is enough by itself, even when the document reports no changes. With no edit
// and no active document there is nothing to lose, and the answer is false.
bool replacement_needs_confirmation(const App& app) {
    if (app.tools.text_edit) return true;
    const model::ProjectDocument* active = active_document(app);
    return active && project_has_unsaved_changes(app, active->document_number);
}

const model::ProjectDocument* find_open_project(const App& app, std::uint32_t runtime_id) {
    for (const auto& project : app.session.projects)
        if (project.document_number == runtime_id) return &project;
    return nullptr;
}

// Asks only while the project has rewrite warnings that have not been confirmed. A project that is
// no longer open needs no question here; the save arm receives its number and deals with it.
bool rewrite_needs_confirmation(const App& app, const op::SaveProjectAs& save) {
    const model::ProjectDocument* project = find_open_project(app, save.project);
    return project && !project->rewrite_warnings.empty() && !project->rewrite_confirmed;
}

// The arms, each taking its payload by value; one for every operation, or the visit does not compile.
struct Arms {
    // A reference, so that the arms change the caller's App; the visitor itself is a temporary
    // that lives for one visit.
    App& app;

    Status operator()(op::NewProjectAt create) { return create_project_at(app, std::move(create.path)); }
    Status operator()(op::SaveProjectAs save) { return save_project_as(app, std::move(save.path), save.project); }
    Status operator()(op::OpenProjects open) {
        // Only the first chosen project is opened: one project is loaded at a time.
        if (open.paths.empty()) return {};
        start_project_open_job(app, std::move(open.paths.front()), opening_project_label);
        return {};
    }
    Status operator()(op::SwitchProject open) {
        // The same job as opening a project, started with a different label.
        start_project_open_job(app, std::move(open.path), switching_project_label);
        return {};
    }
    Status operator()(op::ImportDxfFiles import) { return start_dxf_import(app, std::move(import.paths)); }
    Status operator()(op::ImportTriangulationFiles import) {
        return datasets::import_triangulation_files(app, std::move(import.paths));
    }
    Status operator()(op::ImportPointCloudFiles import) {
        return datasets::import_point_cloud_files(app, std::move(import.paths));
    }
    Status operator()(op::ImportRasterFiles import) { return datasets::import_raster_files(app, std::move(import.paths)); }
    Status operator()(op::SetImportSources sources) {
        set_import_sources(app, std::move(sources));
        return {};
    }
    Status operator()(op::ExportLayerDxf request) { return export_layer_dxf(app, std::move(request)); }
    Status operator()(op::ExportProjectDxf request) { return export_project_dxf(app, std::move(request)); }
    Status operator()(op::ExportProjectOmf request) { return export_project_omf(app, std::move(request)); }
    Status operator()(op::ExportMesh request) { return export_mesh(app, std::move(request)); }
    Status operator()(op::ExportBlockModelCsv request) { return export_block_model_csv(app, std::move(request)); }
    Status operator()(op::SaveViewportImage save) {
        // The request goes to the renderer, which may not exist yet, so this has to be tested
        // before the pointer is dereferenced.
        if (!app.view.renderer) return fail("The renderer is not initialised yet");
        rendering::graphics::request_viewport_image(*app.view.renderer, with_default_extension(std::move(save.path), "png"));
        // The arm only requests the image and then asks for a redraw, so success here does not
        // mean that the file has been written.
        app.view.redraw_requested = true;
        return {};
    }

    Status operator()(op::SaveEngineeringDrawing save) {
        return datasets::save_engineering_drawing(app, std::move(save.path));
    }
};

// A replacement of the loaded project while its save runs waits for that save: if the save failed, the
// project it replaced would be lost.
bool save_of_loaded_project_runs(const App& app) {
    const model::ProjectDocument* active = active_document(app);
    return active && project_save_running(app, active->document_number);
}

}  // namespace

Status execute_file_operation(App& app, FileOperation operation) {
    auto& dialogs = app.dialogs;
    // Read while the operation is still whole; the branches below may move it away.
    const FileOperationKind kind = file_operation_kind(operation);
    // The skip flag bypasses this question only. A replacement that skips it still has to pass the
    // check for a running save below.
    if (replaces_project(kind) && !app.exit_flow.skip_replace_check_once && replacement_needs_confirmation(app)) {
        app.exit_flow.held_replace_operation = std::move(operation);
        dialogs.replace_dialog_open = true;
        app.view.redraw_requested = true;
        return {};
    }
    if (replaces_project(kind) && save_of_loaded_project_runs(app)) {
        // Runs again, without asking again, once the save has succeeded; a failed save brings the question back.
        app.exit_flow.held_replace_operation = std::move(operation);
        app.exit_flow.replace_after_save = true;
        // This operation now waits for the save, so the replace question must not stay open beside
        // it.
        dialogs.replace_dialog_open = false;
        app.view.redraw_requested = true;
        return {};
    }
    // The pointer looks into the operation itself, so it is used only in this condition, before
    // the operation is moved into its holding place.
    if (const auto* save = std::get_if<op::SaveProjectAs>(&operation); save && rewrite_needs_confirmation(app, *save)) {
        app.exit_flow.held_omf_rewrite_operation = std::move(operation);
        dialogs.omf_rewrite_dialog_open = true;
        app.view.redraw_requested = true;
        return {};
    }
    // Cleared only when an operation really goes to its arm. The returns above leave it alone, so
    // a skip already granted outlasts a wait for a save; once used, it does not cover the next
    // replacement.
    app.exit_flow.skip_replace_check_once = false;
    return std::visit(Arms{app}, std::move(operation));
}

Error busy_path_error(const std::filesystem::path& path) {
    // A native path can hold bytes that are not valid UTF-8, so it is converted before it goes
    // into the message.
    return Error::format("A file operation involving {} is already in progress", to_valid_utf8(path.native()));
}

std::filesystem::path with_default_extension(std::filesystem::path path, std::string_view extension) {
    const std::string name = path.filename().native();
    // The search starts at the second character, so a leading dot is not taken for an extension:
    // "view" becomes "view.png" and ".view" becomes ".view.png", while "view.jpg" and "section.v2"
    // stay as they are. The name ".." has a dot in second place and must be excluded by name.
    const bool has_extension = !name.empty() && name != ".." && name.find('.', 1) != std::string::npos;
    if (has_extension) return path;
    // Appending with += extends the last component; the / operator would add a new one.
    path += ".";
    path += std::string(extension);
    return path;
}

std::string operation_display_name(const std::filesystem::path& path) { return project_path_label(path); }

}  // namespace vantric::app::commands::projects
