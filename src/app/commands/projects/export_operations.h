// The export arms of the file operations, run once the user has chosen a target: a layer or the whole design
// store to DXF, all open data to an OMF archive, a triangulation to a mesh file, a block model to CSV. Each
// checks that its subject still exists and that the target is free, copies or shares what the writer needs
// and starts the writing in the background; every writer goes through the safe replacement, so a failed
// export leaves the target as it was.
//
// DXF, mesh and OMF exports are background saves while they write: their target is busy for every other file
// operation, and the exit waits for them. The block-model CSV export is an ordinary job whose source is the
// model, so unloading the model first discards its outcome.
//
// Interface thread only; the writers run on the worker pools.
#pragma once

#include <filesystem>
#include <string>

#include "app/file_operation.h"
#include "common/error.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::projects {

[[nodiscard]] Status export_layer_dxf(App& app, file_operations::ExportLayerDxf request);
[[nodiscard]] Status export_project_dxf(App& app, file_operations::ExportProjectDxf request);
// Refuses a target that is busy or that is the open project's own file (which only Save may rewrite).
[[nodiscard]] Status export_project_omf(App& app, file_operations::ExportProjectOmf request);
[[nodiscard]] Status export_mesh(App& app, file_operations::ExportMesh request);
[[nodiscard]] Status export_block_model_csv(App& app, file_operations::ExportBlockModelCsv request);

// Whether a running save or export writes to the path (compared component by component).
bool save_list_has_path(const App& app, const std::filesystem::path& path);

}  // namespace vantric::app::commands::projects
