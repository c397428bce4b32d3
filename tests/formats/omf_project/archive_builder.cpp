#include "archive_builder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/omf/index_json.h"
#include "platform/zip/zip_reader.h"
#include "platform/zip/zip_writer.h"

namespace vantric::formats::omf_project::testing {

namespace omf = platform::omf;

namespace {

template <typename T>
T check(Result<T> result) {
    if (!result) throw std::runtime_error(result.error().chain());
    return std::move(*result);
}

void check(Status status) {
    if (!status) throw std::runtime_error(status.error().chain());
}

Bytes load(const std::filesystem::path& path) {
    std::string text = vantric::testing::read_file(path);
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

}  // namespace

ArchiveBuilder::ArchiveBuilder() {
    fd_ = ::open((dir_ / "arrays.omf").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd_ < 0) throw std::runtime_error("cannot create the test archive");
    writer_ = std::make_unique<omf::Writer>(check(omf::Writer::open(fd_, {})));
}

ArchiveBuilder::~ArchiveBuilder() {
    writer_.reset();
    if (fd_ >= 0) ::close(fd_);
}

omf::Array ArchiveBuilder::vertices(const std::vector<omf::Vec3>& points) { return check(writer_->write_vertices(points)); }
omf::Array ArchiveBuilder::segments(const std::vector<std::array<std::uint32_t, 2>>& pairs) {
    return check(writer_->write_segments(pairs));
}
omf::Array ArchiveBuilder::triangles(const std::vector<std::array<std::uint32_t, 3>>& faces) {
    return check(writer_->write_triangles(faces));
}
omf::Array ArchiveBuilder::scalars(const std::vector<double>& values) { return check(writer_->write_scalars(values)); }

Bytes ArchiveBuilder::finish(const omf::Project& project) {
    check(writer_->finish(project));
    return load(dir_ / "arrays.omf");
}

Bytes ArchiveBuilder::finish_unchecked(const omf::Project& project, std::string_view comment) {
    return finish_raw(check(omf::encode_index(project, 6)), {}, comment);
}

Bytes ArchiveBuilder::finish_raw(const std::vector<std::uint8_t>& index_member,
                                 const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& members,
                                 std::string_view comment) {
    if (!sealed_) check(writer_->finish(project_of({})));
    sealed_ = true;
    auto written = load(dir_ / "arrays.omf");
    auto source = check(platform::zip::ZipReader::open(written));
    const auto path = dir_ / "unchecked.omf";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create the test archive");
    {
        auto zip = check(platform::zip::ZipWriter::create(fd));
        for (const auto& entry : source.entries())
            if (entry.name != "index.json.gz") check(zip.add_entry(entry.name, check(source.stored_data(entry))));
        for (const auto& [name, bytes] : members) check(zip.add_entry(name, bytes));
        check(zip.add_entry("index.json.gz", index_member));
        check(zip.finish(comment));
    }
    ::close(fd);
    return load(path);
}

omf::Project project_of(std::vector<omf::Element> elements) {
    omf::Project project;
    project.name = "Test";
    project.date = "2026-01-01T00:00:00Z";
    project.elements = std::move(elements);
    return project;
}

omf::Element element(std::string name, omf::Geometry geometry, omf::Metadata metadata) {
    omf::Element e;
    e.name = std::move(name);
    e.geometry = std::move(geometry);
    e.metadata = std::move(metadata);
    return e;
}

}  // namespace vantric::formats::omf_project::testing
