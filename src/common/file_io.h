// Reading a whole file into memory, with the operating system's error text on failure.
#pragma once

#include <filesystem>
#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"

namespace vantric {

// The file's bytes. Errors carry the system's text ("No such file or directory", "Is a directory", ...).
Result<std::string> read_whole_file(const std::filesystem::path& path);
// The same as bytes, for readers that take a byte buffer (archives).
Result<std::vector<std::uint8_t>> read_whole_file_bytes(const std::filesystem::path& path);

}  // namespace vantric
