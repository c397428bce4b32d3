/*
 * Turns export commands into queued save dialogs. The layer, project, mesh and block-model
 * requests look their subject up in the App and put its id, not a pointer, into the dialog task,
 * so the subject may have gone by the time the user answers. The OMF request instead takes its
 * snapshot first and lets the dialog carry it. The two name functions work on text alone and need
 * no App.
 */
#include "app/commands/projects/export_requests.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>

#include "app/app_state.h"
#include "app/commands/projects/file_dialogs.h"
#include "app/commands/projects/project_open.h"
#include "app/commands/projects/project_saving.h"
#include "app/commands/small_commands.h"
#include "logging/activity.h"

namespace vantric::app::commands::projects {

std::string block_model_csv_default_name(std::string_view model_name) {
    const std::filesystem::path as_path{std::string(model_name)};
    std::string stem;
    // Only the last component counts: "north/pit.v2.csm" is proposed as "pit.v2.csv". A name
    // ending in a slash has an empty last component and falls through to the fallback stem, as do
    // "." and "..".
    const std::string last = as_path.filename().native();
    if (!last.empty() && last != "." && last != "..") {
        const auto dot = last.find_last_of('.');
        // A dot in first place starts the name rather than an extension, so ".pit" gives
        // ".pit.csv" and not a bare ".csv".
        stem = dot == std::string::npos || dot == 0 ? last : last.substr(0, dot);
    }
    if (stem.empty()) stem = "block_model";
    return stem + ".csv";
}

std::string omf_export_default_name(std::string_view project_name) {
    std::string name;
    // Character by character: a multi-byte character is one character and becomes one underscore.
    for (std::size_t i = 0; i < project_name.size();) {
        const auto byte = static_cast<unsigned char>(project_name[i]);
        std::size_t length = 1;
        // The lead byte alone gives the sequence length. A stray continuation byte (0x80 to 0xBF)
        // matches no branch, counts as one character and becomes one underscore.
        if (byte >= 0xF0) length = 4;
        else if (byte >= 0xE0) length = 3;
        else if (byte >= 0xC0) length = 2;
        const bool kept = length == 1 && ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                                          (byte >= '0' && byte <= '9') || byte == '-');
        name += kept ? static_cast<char>(byte) : '_';
        // The step is capped at the bytes left, so a multi-byte character cut off at the end
        // cannot carry the index past the end. "Pit é 2" becomes "Pit___2": space, é and space
        // give one underscore each.
        i += std::min(length, project_name.size() - i);
    }
    const auto first = name.find_first_not_of('_');
    // Covers an empty project name as well as one made only of replaced characters. Past this
    // point a kept character exists, so the search from the back must find one too.
    if (first == std::string::npos) return "vantric_project.omf";
    name = name.substr(first, name.find_last_not_of('_') - first + 1);
    return name + ".omf";
}

void request_layer_dxf_export(App& app, model::LayerId layer) {
    for (const auto& project : app.session.projects) {
        const auto& layers = project.design.layers;
        auto found = std::find_if(layers.begin(), layers.end(), [&](const model::Layer& l) { return l.id == layer; });
        // A layer id is looked for in each open project in turn; the project that holds it
        // supplies the document number that goes into the operation.
        if (found == layers.end()) continue;
        queue_file_dialog(app, layer_dxf_dialog(default_export_file_name(found->name) + ".dxf", layer,
                                                project.document_number, dialog_launcher(app)));
        return;
    }
}

void request_project_dxf_export(App& app, std::uint32_t project) {
    const auto& projects = app.session.projects;
    if (std::none_of(projects.begin(), projects.end(),
                     [&](const model::ProjectDocument& p) { return p.document_number == project; }))
        return;
    queue_file_dialog(app, project_dxf_dialog(project, dialog_launcher(app)));
}

void request_mesh_export(App& app, model::TriangulationId triangulation, MeshExportFormat format) {
    const auto& list = app.datasets.triangulations;
    auto found = std::find_if(list.begin(), list.end(), [&](const LoadedTriangulation& t) {
        // A triangulation that is listed but not loaded is treated like a missing one.
        return t.id == triangulation && t.header.loaded;
    });
    const std::string stem = found == list.end() ? std::string("triangulation") : default_export_file_name(found->name);
    queue_file_dialog(app, mesh_export_dialog(stem, triangulation, format, dialog_launcher(app)));
}

void request_block_model_csv_export(App& app, model::BlockModelId block_model) {
    const auto& list = app.datasets.block_models;
    auto found = std::find_if(list.begin(), list.end(), [&](const LoadedBlockModel& m) {
        return m.id == block_model && m.header.loaded;
    });
    if (found == list.end()) {
        logging::log_user_message(logging::MessageLevel::Warning, file_log_target,
                                  "The selected block model is no longer loaded");
        return;
    }
    queue_file_dialog(app, block_model_csv_dialog(block_model_csv_default_name(found->name), block_model,
                                                  dialog_launcher(app)));
}

void request_viewport_image_export(App& app) { queue_file_dialog(app, viewport_image_dialog(dialog_launcher(app))); }

Status request_omf_export(App& app) {
    ProjectSnapshot taken = VANTRIC_TRY(snapshot_project_for_write(app));
    auto snapshot = std::make_shared<const ProjectSnapshot>(std::move(taken));
    // The name is read before the next call, which moves the snapshot pointer away.
    std::string name = omf_export_default_name(snapshot->name);
    queue_file_dialog(app, omf_export_dialog(std::move(name), std::move(snapshot), dialog_launcher(app)));
    return {};
}

}  // namespace vantric::app::commands::projects
