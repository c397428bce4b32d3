// The element steps of a project write: each turns one dataset (or the design store) into its OMF element,
// writing the element's arrays and images into the open archive on the way. A step's error ends the write;
// what a step cannot keep without failing (a colour list of the wrong length, a colour map the file has no
// form for) is added to `warnings`, naming the dataset.
//
// Run on the save job's thread over read-only data shared with the running program.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "model/block_model/loaded_block_model.h"
#include "model/design_database.h"
#include "model/drill_hole/drill_hole_collection.h"
#include "model/point_cloud/loaded_point_cloud.h"
#include "model/raster/loaded_raster.h"
#include "model/triangulation/loaded_triangulation.h"
#include "platform/omf/model.h"
#include "platform/omf/writer.h"

namespace vantric::formats::omf_project {

using Warnings = std::vector<std::string>;

// The "Designs" composite: one child per layer, one grandchild per object of that layer, in store order.
[[nodiscard]] Result<platform::omf::Element> write_omf_designs(const model::DesignDatabase& store,
                                                               platform::omf::Writer& writer);

[[nodiscard]] Result<platform::omf::Element> write_omf_triangulation(const model::triangulation::LoadedTriangulation& surface,
                                                                     platform::omf::Writer& writer);
[[nodiscard]] Result<platform::omf::Element> write_omf_point_cloud(const model::point_cloud::LoadedPointCloud& cloud,
                                                                   platform::omf::Writer& writer, Warnings& warnings);

// A model whose every block is drawn, on a grid in row order (regular or of listed planes), as that OMF
// grid with one value per cell on the blocks; any other as one parent block spanning the local bounds, one
// free-form sub-block per renderable block.
[[nodiscard]] Result<platform::omf::Element> write_omf_block_model(const model::block_model::LoadedBlockModel& model,
                                                                   platform::omf::Writer& writer, Warnings& warnings);

// The work of writing the model's arrays, in the units the archive writer reports (`WriterOptions::work_done`).
std::uint64_t block_model_write_work(const model::block_model::LoadedBlockModel& model);

// One hole element; its record is kept even when the hole has no trace or interval to draw.
[[nodiscard]] Result<platform::omf::Element> write_omf_drill_hole_element(
    platform::omf::Writer& writer, const model::drill_hole::DrillHole& hole,
    const std::vector<model::drill_hole::DrillField>& fields);
// The dataset element around its holes; none for a collection without holes.
[[nodiscard]] Result<std::optional<platform::omf::Element>> write_omf_drill_hole_dataset(
    const model::drill_hole::DrillHoleCollection& collection, platform::omf::Writer& writer);

[[nodiscard]] Result<platform::omf::Element> write_omf_raster(platform::omf::Writer& writer,
                                                              const model::raster::LoadedRaster& raster);

}  // namespace vantric::formats::omf_project
