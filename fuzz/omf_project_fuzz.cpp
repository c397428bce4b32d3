// The project reader: an OMF archive read into the project's datasets, arrays and records included. A
// project that reads is then written as a save writes it and read back: a file the writer reports as
// written has to open again, with the same objects and datasets.
#include <cstdio>
#include <cstdlib>

#include "formats/omf_project/omf_project_reader.h"
#include "formats/omf_project/project_writer.h"
#include "fuzz_input.h"
#include "project_round_trip.h"

namespace {

namespace op = vantric::formats::omf_project;
namespace model = vantric::model;

[[noreturn]] void round_trip_fault(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "OMF project round trip: %s %s\n", what, detail.c_str());
    std::abort();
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
    std::uint64_t next = 1;
    for (const auto& r : read.rasters) {
        auto record = r.record;
        record.id = model::RasterTextureId{next++};
        snapshot.rasters.push_back(std::move(record));
    }
    for (const auto& t : read.triangulations) {
        auto record = t.record;
        record.id = model::TriangulationId{next++};
        record.raster_texture_id.reset();
        for (std::size_t i = 0; t.stored_raster && i < read.rasters.size(); ++i)
            if (read.rasters[i].stored_id == t.stored_raster) record.raster_texture_id = snapshot.rasters[i].id;
        snapshot.triangulations.push_back(std::move(record));
    }
    for (const auto& m : read.block_models) {
        auto record = model::block_model::clone_loaded_block_model(m.record);
        record.id = model::BlockModelId{next++};
        snapshot.block_models.push_back(std::move(record));
    }
    for (const auto& d : read.drill_holes) {
        auto record = d.record;
        record.id = model::DrillHoleId{next++};
        snapshot.drill_holes.push_back(std::move(record));
    }
    for (const auto& c : read.point_clouds) {
        auto record = c.record;
        record.id = model::PointCloudId{next++};
        snapshot.point_clouds.push_back(std::move(record));
    }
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
        if (design_objects(*first) != design_objects(*second)) round_trip_fault("the design objects changed");
        if (first->triangulations.size() != second->triangulations.size() ||
            first->block_models.size() != second->block_models.size() ||
            first->drill_holes.size() != second->drill_holes.size() ||
            first->point_clouds.size() != second->point_clouds.size() ||
            first->rasters.size() != second->rasters.size())
            round_trip_fault("a dataset was lost or added");
    }
    return 0;
}
