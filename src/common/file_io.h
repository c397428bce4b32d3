// Reading a whole file into memory, with the operating system's error text on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/error.h"

namespace vantric {

// The file's bytes. Errors carry the system's text ("No such file or directory", "Is a directory", ...).
Result<std::string> read_whole_file(const std::filesystem::path& path);
// The same as bytes, for readers that take a byte buffer (archives); a large file is read in pieces on all
// cores.
Result<std::vector<std::uint8_t>> read_whole_file_bytes(const std::filesystem::path& path);

// Called after each read with the bytes read so far and the size the system reported (0 when it reported none).
using ReadProgress = std::function<void(std::uint64_t read, std::uint64_t expected)>;

// The same in reads of at most `chunk` bytes (at least 1) into one buffer sized from the reported size,
// telling `progress` after each.
Result<std::string> read_whole_file(const std::filesystem::path& path, std::size_t chunk, const ReadProgress& progress);

}  // namespace vantric
