// DXF import: files to new design stores, one per file, with the drawing's layers, its entities converted,
// closed two-point lines opened and an unused layer "0" dropped, and the result validated.
// Runs on a worker thread.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "formats/dxf/dxf_conversion.h"
#include "model/design_database.h"

namespace vantric::formats::dxf {

using model::DesignDatabase;
using model::Layer;
using model::LayerId;

// One converted drawing with the warnings of its conversion in the order raised. The import logs nothing
// itself: whoever runs it logs each warning at level 2 under `log_target`.
struct DxfDrawingImport {
    DesignDatabase database;
    std::vector<std::string> warnings;
};

struct LoadedDxfFile {
    std::filesystem::path path;
    DesignDatabase database;
    std::vector<std::string> warnings;
};

// Reads, parses and converts each file in order. The cancel flag is looked at before each file only ("Cancelled").
// The first failing file ends the call ("read {}", "parse {}", "validate imported DXF {}") and nothing of the
// files before it is returned, their warnings included.
[[nodiscard]] Result<std::vector<LoadedDxfFile>> load_dxf_file(const std::vector<std::filesystem::path>& paths,
                                                               const std::atomic<bool>& cancel);

// The same for one drawing already in memory; `name` stands for the path in error messages.
// `parallel_run_length` is the conversion's (top-level entities per parallel run, 0 for one after the other);
// every value gives the same result.
[[nodiscard]] Result<DxfDrawingImport> load_dxf_bytes(std::string_view bytes, std::string_view name,
                                                      std::size_t parallel_run_length = default_parallel_run_length);

// A design layer from a DXF layer: colour numbers 1..255 give that colour index and the palette colour,
// anything else white without an index; visible when the DXF layer is on.
Layer layer_from_dxf(const pdxf::Layer& dxf_layer, LayerId id);

// Adds layer "0" (white, colour index 7, visible) when the store has no layer; returns the first layer's id.
LayerId first_or_default_design_layer(DesignDatabase& database);

}  // namespace vantric::formats::dxf
