// DXF export: the design layers and objects of a project (or of one layer) as an R2004 text drawing,
// written through a temporary file that replaces the target. Runs on an I/O worker thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "common/error.h"
#include "model/design_database.h"
#include "platform/dxf/drawing_writer.h"

namespace vantric::formats::dxf {

using model::DesignObject;
using model::Layer;
using model::LayerId;
using model::ObjectColor;

struct DxfExportJob {
    bool single_layer = false;
    LayerId layer_id;  // the layer to write when `single_layer` is set
    std::vector<Layer> layers;
    std::vector<DesignObject> objects;
    std::filesystem::path target;
    std::function<void(Status)> send_result;  // receives the outcome once
    std::function<void()> wake;               // asks the window for a redraw after the outcome is sent; optional
};

// Sets the entity's colour number, true colour and transparency from a design colour: ByLayer without one;
// otherwise the nearest palette index of 1..254 (ties to the lower), the true colour and the alpha by value.
void nearest_aci_color(platform::dxf::EntityStyle& style, const ObjectColor& color);

// The drawing of the export, without writing it: layers in order, then one entity per object (objects of
// layers that are not written, and polylines of fewer than two vertices, are skipped).
platform::dxf::OutputDrawing build_dxf_drawing(const DxfExportJob& job);

// Writes the drawing into a new private temporary file beside the target, syncs it, gives it the target's
// permissions and renames it over the target (a symbolic link at the target is followed). The target is left
// as it was when any step before the rename fails, and the temporary file is removed.
[[nodiscard]] Status write_dxf_file(const std::filesystem::path& target, const platform::dxf::OutputDrawing& drawing);

// The job body: builds, writes, sends the outcome, then wakes the window.
void export_dxf_drawing(DxfExportJob job);

}  // namespace vantric::formats::dxf
