// A project with every kind of content a project file holds, for the writer's tests: design layers and
// objects of every kind (ids carrying a document number in their high half), triangulations (one draped),
// block models in every layout with number and category variables and colour maps, drill holes (some that
// cannot be drawn, some with numbers that are not finite), point clouds with colours and a raster.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/omf_project/omf_project_reader.h"
#include "formats/omf_project/project_writer.h"

namespace vantric::formats::omf_project::testing {

inline constexpr std::uint32_t sample_document_number = 3;

ProjectWriteSnapshot sample_project();

// The snapshot a reopened project would give: the read records with their stored ids and the design entry
// under the project's name, system and units, as installing would make them.
ProjectWriteSnapshot snapshot_of_read(const OmfProjectImport& read);

// Linear colours that 8-bit sRGB keeps exactly, for content that travels as element or gradient colours.
std::array<float, 4> srgb(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);

// Writes the snapshot to `path` (failing the test on an error) and returns the bytes written.
std::shared_ptr<const std::vector<std::uint8_t>> save(const ProjectWriteSnapshot& snapshot, const std::filesystem::path& path);

// Reads a saved file back, failing the test on an error.
OmfProjectImport reopen(const std::shared_ptr<const std::vector<std::uint8_t>>& bytes, std::string_view file_name = "pit.omf");

}  // namespace vantric::formats::omf_project::testing
