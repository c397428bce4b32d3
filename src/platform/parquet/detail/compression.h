// Page compression codecs: UNCOMPRESSED, SNAPPY (raw block format), GZIP (RFC 1952 members, several may be
// concatenated) and ZSTD frames.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/error.h"
#include "platform/parquet/schema_types.h"

namespace vantric::platform::parquet::detail {

// Decompresses `in` into exactly `out.size()` bytes; any other decompressed size is an error. The caller sizes
// `out` from the page header only after checking it with `plausible_decompressed_size`.
[[nodiscard]] Status decompress(Compression codec, std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

// Whether `uncompressed` bytes can come out of `compressed` bytes under the codec's largest expansion ratio;
// keeps a hostile page header from making the reader allocate without bound.
[[nodiscard]] Status plausible_decompressed_size(Compression codec, std::uint64_t compressed, std::uint64_t uncompressed);

// Replaces `out` with the compressed form of `in`. `level` applies to GZIP (0..12) and ZSTD.
[[nodiscard]] Status compress(Compression codec, int level, std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out);

}  // namespace vantric::platform::parquet::detail
