// The project reader: an OMF archive read into the project's datasets, arrays and records included. A
// project that reads is then written as a save writes it and read back: a file the writer reports as
// written has to open again, with the same objects and datasets.
#include "formats/omf_project/omf_project_reader.h"
#include "formats/omf_project/project_writer.h"
#include "fuzz_input.h"
#include "project_round_trip.h"

namespace {

namespace op = vantric::formats::omf_project;
namespace model = vantric::model;

using vantric::fuzz::project_round_trip_fault;

// Copies of the records under ids of their own, counted on from `next`.
template <typename Id, typename Entries, typename Records, typename Copy>
void renumber(const Entries& entries, Records& records, std::uint64_t& next, Copy copy) {
    for (const auto& entry : entries) {
        auto record = copy(entry.record);
        record.id = Id{next++};
        records.push_back(std::move(record));
    }
}

// The snapshot a save of the opened project makes: the first design store, and each dataset under an id
// of its own (the installer gives every dataset one), a draped raster mapped to its new id.
op::ProjectWriteSnapshot snapshot_of(const op::OmfProjectImport& read) {
    op::ProjectWriteSnapshot snapshot;
    snapshot.name = read.name;
    snapshot.application = "Vantric 0.3.0";
    if (!read.designs.empty()) {
        auto design = read.designs.front();
        design.name = read.name;
        snapshot.project = op::ProjectDesignPart{std::make_shared<const model::DesignDatabase>(std::move(design)),
                                                 read.coordinate_reference_system, read.units};
    }
    const auto same = [](const auto& record) { return record; };
    std::uint64_t next = 1;
    renumber<model::RasterTextureId>(read.rasters, snapshot.rasters, next, same);
    renumber<model::TriangulationId>(read.triangulations, snapshot.triangulations, next, same);
    for (std::size_t t = 0; t < read.triangulations.size(); ++t) {
        auto& draped = snapshot.triangulations[t].raster_texture_id;
        draped.reset();
        for (std::size_t i = 0; read.triangulations[t].stored_raster && i < read.rasters.size(); ++i)
            if (read.rasters[i].stored_id == read.triangulations[t].stored_raster) draped = snapshot.rasters[i].id;
    }
    renumber<model::BlockModelId>(read.block_models, snapshot.block_models, next,
                                  [](const auto& record) { return model::block_model::clone_loaded_block_model(record); });
    renumber<model::DrillHoleId>(read.drill_holes, snapshot.drill_holes, next, same);
    renumber<model::PointCloudId>(read.point_clouds, snapshot.point_clouds, next, same);
    return snapshot;
}

std::size_t design_objects(const op::OmfProjectImport& read) {
    return read.designs.empty() ? 0 : read.designs.front().objects.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto first = op::read_omf_project("fuzz.omf", vantric::fuzz::shared_bytes(data, size), {});
    if (!first) return 0;
    const op::ProjectWriteSnapshot snapshot = snapshot_of(*first);
    const bool has_content = snapshot.project || !snapshot.triangulations.empty() || !snapshot.block_models.empty() ||
                             !snapshot.drill_holes.empty() || !snapshot.point_clouds.empty() ||
                             !snapshot.rasters.empty();
    if (!has_content) return 0;

    // A refusal is allowed (an index or an array beyond what a read takes); a written file must read.
    if (auto second = vantric::fuzz::write_and_reopen(snapshot)) {
        if (design_objects(*first) != design_objects(*second)) project_round_trip_fault("the design objects changed");
        if (first->triangulations.size() != second->triangulations.size() ||
            first->block_models.size() != second->block_models.size() ||
            first->drill_holes.size() != second->drill_holes.size() ||
            first->point_clouds.size() != second->point_clouds.size() ||
            first->rasters.size() != second->rasters.size())
            project_round_trip_fault("a dataset was lost or added");
    }
    return 0;
}
