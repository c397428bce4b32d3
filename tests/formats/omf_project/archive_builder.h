// Test archives: arrays written through the OMF writer, finished either by the writer (which validates the
// index) or with an index taken as given and any archive comment, for files no honest writer makes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/omf/format_version.h"
#include "platform/omf/writer.h"
#include "support/test_support.h"

namespace vantric::formats::omf_project::testing {

using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

class ArchiveBuilder {
public:
    ArchiveBuilder();
    ~ArchiveBuilder();
    platform::omf::Writer& writer() { return *writer_; }

    platform::omf::Array vertices(const std::vector<platform::omf::Vec3>& points);
    platform::omf::Array segments(const std::vector<std::array<std::uint32_t, 2>>& pairs);
    platform::omf::Array triangles(const std::vector<std::array<std::uint32_t, 3>>& faces);
    platform::omf::Array scalars(const std::vector<double>& values);

    // Through the writer's own finish, which validates the project.
    Bytes finish(const platform::omf::Project& project);
    // The arrays written so far with this index, unchecked, under the given archive comment. May be called
    // again with other indexes; no array can be added after the first call.
    Bytes finish_unchecked(const platform::omf::Project& project,
                           std::string_view comment = platform::omf::archive_comment);
    // The arrays written so far with an index member of exactly these bytes and further members as given.
    Bytes finish_raw(const std::vector<std::uint8_t>& index_member,
                     const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& members = {},
                     std::string_view comment = platform::omf::archive_comment);

private:
    vantric::testing::TempDir dir_;
    int fd_ = -1;
    bool sealed_ = false;
    std::unique_ptr<platform::omf::Writer> writer_;
};

// A project record with the required date and the given elements.
platform::omf::Project project_of(std::vector<platform::omf::Element> elements);

// An element with its `vantric:` metadata given as key and JSON text pairs.
platform::omf::Element element(std::string name, platform::omf::Geometry geometry, platform::omf::Metadata metadata = {});

}  // namespace vantric::formats::omf_project::testing
