// The project index as JSON text and as the gzip-compressed archive member `index.json.gz`.
//
// Reading is strict about types and required keys and ignores unknown keys (files of newer writers); objects
// and arrays may nest at most 128 deep. Writing is compact JSON with keys in the format's order, optional keys
// left out at their defaults, floats always with a decimal point or exponent, metadata keys in byte order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "platform/omf/model.h"

namespace vantric::platform::omf {

[[nodiscard]] Result<Project> parse_index_json(std::string_view text);
// Fails only when a metadata value is not valid JSON text.
[[nodiscard]] Result<std::string> write_index_json(const Project& project);

// Decompresses the first gzip member of `gzipped` as a stream, failing as soon as the text exceeds
// `max_json_bytes`, then parses it.
[[nodiscard]] Result<Project> decode_index(std::span<const std::uint8_t> gzipped, std::uint64_t max_json_bytes);
[[nodiscard]] Result<std::vector<std::uint8_t>> encode_index(const Project& project, int gzip_level);
// The gzip member of an index text, as `encode_index` writes it.
[[nodiscard]] Result<std::vector<std::uint8_t>> compress_index(std::string_view text, int gzip_level);

}  // namespace vantric::platform::omf
