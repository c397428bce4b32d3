// The memory of reading one OMF number column of 10,000,000 values (f64, every 97th null, GZIP pages) into a
// block-model column, for a peak-memory measurement (`/usr/bin/time -v`, maximum resident set size). The
// archive is written by a run of its own, so that the reading run holds only what reading takes: the
// archive's bytes and the column.
//
//     vantric_omf_column_memory --write <file>
//     vantric_omf_column_memory <file>           prints the column's size, then the seconds of reading it
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "common/file_io.h"
#include "formats/omf_project/block_model_import.h"
#include "platform/omf/reader.h"
#include "platform/omf/writer.h"

namespace {

using namespace vantric;
namespace omf = vantric::platform::omf;

constexpr std::size_t rows = 10'000'000;

[[noreturn]] void die(const Error& error) {
    std::fprintf(stderr, "%s\n", error.message().c_str());
    std::exit(1);
}

omf::Attribute attribute(const omf::Array& values) {
    omf::Attribute a;
    a.name = "grade";
    a.location = omf::Location::Primitives;
    a.data = omf::NumberData{values, std::nullopt};
    return a;
}

void write(const char* path) {
    const int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) std::exit(1);
    auto writer = omf::Writer::open(fd);
    if (!writer) die(writer.error());
    std::vector<std::optional<double>> values(rows);
    for (std::size_t i = 0; i < rows; ++i)
        if (i % 97 != 0) values[i] = 0.5 + static_cast<double>((i * 2654435761u) % 100000) * 1e-5;
    auto array = writer->write_numbers(values);
    if (!array) die(array.error());
    std::printf("%s\n", array->filename.c_str());
    omf::Project project;
    project.name = "memory";
    project.date = "2026-01-01T00:00:00Z";
    if (auto finished = writer->finish(project); !finished) die(finished.error());
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--write") {
        write(argv[2]);
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: vantric_omf_column_memory --write <file> | <file>\n");
        return 2;
    }
    auto bytes = read_whole_file_bytes(argv[1]);
    if (!bytes) die(bytes.error());
    const auto start = std::chrono::steady_clock::now();
    auto reader = omf::Reader::open(std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)));
    if (!reader) die(reader.error());
    const std::vector<omf::Attribute> attributes{attribute({"1.parquet", rows})};
    auto columns = formats::omf_project::read_block_model_columns(*reader, attributes, nullptr);
    if (!columns) die(columns.error());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu values\n%.6f\n", columns->at(0).values->size(), seconds);
    return 0;
}
