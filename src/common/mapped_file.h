// A read-only memory mapping of a whole file, released with the object. Readers that take a file's bytes as a
// span (point clouds, fonts) map it instead of reading it, so a large file costs no copy.
// A failure tells which step failed, so that callers can say "Could not open ..." or "Could not map ...".
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

#include "common/error.h"

namespace vantric {

// The step that failed: opening the file, or finding its size and mapping it.
enum class MapStep : std::uint8_t { open, map };

struct MapError {
    MapStep step = MapStep::open;
    Error error;  // the system's text ("No such file or directory", "No such device", ...)
};

class MappedFile {
public:
    // Maps the whole file read-only. An empty file maps to no bytes.
    static std::expected<MappedFile, MapError> open(const std::filesystem::path& path);

    MappedFile() = default;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

private:
    void release();

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace vantric
