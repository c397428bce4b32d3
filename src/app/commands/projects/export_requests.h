// The export commands: each checks that its subject still exists, works out a default file name and queues the
// save dialog whose choice becomes the export's file operation. No file is touched here.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/file_command_dialogs.h"
#include "common/error.h"
#include "model/ids.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::projects {

// A layer that no open project holds asks for nothing.
void request_layer_dxf_export(App& app, model::LayerId layer);
// A project that is not open asks for nothing.
void request_project_dxf_export(App& app, std::uint32_t project);
// The dialog opens even for a triangulation that has gone (stem "triangulation"); the export then fails.
void request_mesh_export(App& app, model::TriangulationId triangulation, MeshExportFormat format);
// A model that is not loaded is a warning, "The selected block model is no longer loaded", and no dialog.
void request_block_model_csv_export(App& app, model::BlockModelId block_model);
void request_viewport_image_export(App& app);
// Takes the snapshot now, so the file holds the data as it was when asked for; its refusal is the command's.
[[nodiscard]] Status request_omf_export(App& app);

// The proposed names: a block model's name read as a path, its last component without its last extension
// ("block_model" when nothing is left), then ".csv"; a project name with every character other than an ASCII
// letter, digit or hyphen made an underscore, outer underscores removed ("vantric_project" when nothing is
// left), then ".omf".
std::string block_model_csv_default_name(std::string_view model_name);
std::string omf_export_default_name(std::string_view project_name);

}  // namespace vantric::app::commands::projects
