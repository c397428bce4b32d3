// Project archives for the shell tests, written through the OMF writer with the program's own metadata
// records: design layers of points, surfaces with stored ids and names. Each archive is written to a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "platform/omf/model.h"

namespace vantric::app::test {

namespace omf = platform::omf;

struct PointSpec {
    std::uint64_t id = 0;
    std::uint64_t layer = 0;
    omf::Vec3 pos{0, 0, 0};
    bool hidden = false;
};

struct LayerSpec {
    std::uint64_t id = 0;
    std::string name;
    std::vector<PointSpec> points;
    bool visible = true;
};

struct SurfaceSpec {
    std::optional<std::uint64_t> stored_id;
    std::string name;
    double offset = 0.0;  // added to x and y of the unit square's corners
};

// Builds one archive: each `designs` entry becomes one designs element; then the surfaces.
class ProjectArchive {
public:
    ProjectArchive& designs(std::vector<LayerSpec> layers);
    ProjectArchive& surface(SurfaceSpec spec);
    ProjectArchive& point_cloud(std::string name, std::vector<omf::Vec3> points);
    ProjectArchive& name(std::string name);
    ProjectArchive& crs(std::string crs, std::string units);
    ProjectArchive& origin(omf::Vec3 origin);
    // Writes the archive to `path`.
    void write(const std::filesystem::path& path);

private:
    formats::omf_project::testing::ArchiveBuilder builder_;
    std::vector<omf::Element> elements_;
    std::string name_ = "Test";
    std::string crs_, units_;
    omf::Vec3 origin_{0, 0, 0};
};

}  // namespace vantric::app::test
