// What the targets that end in a project share: a snapshot written as a save writes it, into memory, and
// read back. A refusal of the writer is allowed (an index or an array beyond what a read takes); a file it
// reports as written must open.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/omf_project/omf_project_reader.h"
#include "formats/omf_project/project_writer.h"

namespace vantric::fuzz {

[[noreturn]] inline void project_round_trip_fault(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "OMF project round trip: %s %s\n", what, detail.c_str());
    std::abort();
}

// Everything written so far into a file in memory.
template <typename Bytes>
Bytes contents_of(int fd) {
    const off_t length = lseek(fd, 0, SEEK_END);
    Bytes bytes(static_cast<std::size_t>(length), {});
    if (length > 0 && pread(fd, bytes.data(), bytes.size(), 0) != length) {
        std::fprintf(stderr, "short read of a file in memory\n");
        std::abort();
    }
    return bytes;
}

// A snapshot of an otherwise empty project, for the datasets of one file.
inline formats::omf_project::ProjectWriteSnapshot fuzz_snapshot() {
    formats::omf_project::ProjectWriteSnapshot snapshot;
    snapshot.name = "fuzz";
    snapshot.application = "Vantric 0.3.0";
    return snapshot;
}

// The project read back, or nothing when the writer refused the snapshot.
inline std::optional<formats::omf_project::OmfProjectImport> write_and_reopen(
    const formats::omf_project::ProjectWriteSnapshot& snapshot) {
    namespace op = formats::omf_project;
    const int fd = memfd_create("fuzz-project", 0);
    if (fd < 0) return std::nullopt;
    std::optional<op::OmfProjectImport> reopened;
    if (auto written = op::write_omf_project(snapshot, fd, {})) {
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(contents_of<std::vector<std::uint8_t>>(fd));
        auto read = op::read_omf_project("fuzz.omf", std::move(bytes), {});
        if (!read) project_round_trip_fault("the written project does not open:", read.error().chain());
        reopened = std::move(*read);
    }
    close(fd);
    return reopened;
}

}  // namespace vantric::fuzz
