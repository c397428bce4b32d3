// A TIFF decoder over a file held in memory (classic and BigTIFF, either byte order), built on libtiff:
// walks the image chain, reads tag values, reports an image's colour type and strip or tile geometry, and
// decodes one strip or tile into 8-bit, 16-bit or 32-bit float samples. libtiff's headers stay in the
// source file.
//
// One decoder per thread: a decoder is not safe for concurrent use, but separate decoders over the same
// bytes are independent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "common/error.h"

namespace vantric::formats::geotiff {

// Resource limits of one decoder.
inline constexpr std::uint64_t tiff_max_chunk_bytes = 256ull << 20;        // one decoded strip or tile
inline constexpr std::uint64_t tiff_max_tag_bytes = 1ull << 20;           // one tag value
inline constexpr std::uint64_t tiff_max_intermediate_bytes = 128ull << 20;  // any other single buffer

enum class TiffColorKind { Gray, GrayAlpha, Rgb, Rgba, YCbCr, Multiband, Palette, Cmyk, Cmyka, Lab, Other };

struct TiffColorType {
    TiffColorKind kind = TiffColorKind::Other;
    std::uint16_t bits = 0;
    std::uint16_t samples = 0;

    // "Gray(8)", "RGB(16)", ..., "Multiband(32 bits, 5 samples)".
    std::string debug_text() const;
};

struct TiffImageInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<std::uint64_t> new_subfile_type;  // tag 254 when present
};

// One decoded strip or tile, cropped to its data width and height (edge tiles lose their padding).
struct TiffChunk {
    struct Unsupported {
        std::uint16_t bits = 0;
        std::uint16_t sample_format = 1;
    };
    std::variant<std::vector<std::uint8_t>, std::vector<std::uint16_t>, std::vector<float>, Unsupported> samples;
};

class TiffDecoder {
public:
    // Opens the first image. The bytes must outlive the decoder. Errors carry libtiff's own text.
    static Result<TiffDecoder> open(std::span<const std::byte> bytes);

    TiffDecoder(TiffDecoder&&) noexcept;
    TiffDecoder& operator=(TiffDecoder&&) noexcept;
    ~TiffDecoder();

    // Size and subfile type of image `index` of the chain (0 is the first); nothing when it cannot be read.
    // Leaves the decoder on the image it was on.
    std::optional<TiffImageInfo> image_info(std::size_t index);
    // Makes image `index` current.
    Status set_image(std::size_t index);

    std::uint32_t width() const;
    std::uint32_t height() const;
    Result<TiffColorType> color_type() const;
    bool planar() const;  // PlanarConfiguration 2; anything else is chunky
    bool tiled() const;

    std::optional<std::vector<double>> double_tag(std::uint32_t tag) const;
    std::optional<std::vector<std::uint16_t>> short_tag(std::uint32_t tag) const;
    std::optional<std::string> ascii_tag(std::uint32_t tag) const;
    // SampleFormat values, one per sample; nothing when the tag is absent.
    std::optional<std::vector<std::uint16_t>> sample_formats() const;

    // Tile size, or image width and rows per strip.
    std::uint32_t chunk_width() const;
    std::uint32_t chunk_height() const;
    // Width and height of the data of chunk `k` of a plane (smaller at the right and bottom edges).
    std::pair<std::uint32_t, std::uint32_t> chunk_data_size(std::uint64_t k) const;
    // The bytes of chunk `number` that the file holds (its byte count, cut at the end of the file; 0 for a
    // chunk whose offset lies past it or inside the file's header, as that of a chunk the file leaves out),
    // and whether the image is stored compressed.
    std::uint64_t chunk_bytes_present(std::uint64_t number) const;
    // Where those bytes lie: their offset from the start of the file and their count (0 as above).
    struct ByteRange {
        std::uint64_t offset = 0;
        std::uint64_t bytes = 0;
    };
    ByteRange chunk_byte_range(std::uint64_t number) const;
    std::uint64_t chunk_count() const;  // every plane's chunks
    bool compressed() const;
    std::uint16_t photometric() const;  // PhotometricInterpretation; 0xFFFF when absent
    // Decodes chunk `number` (planes numbered after one another); a chunk the file holds no bytes of fails.
    Result<TiffChunk> read_chunk(std::uint64_t number);

private:
    struct State;
    explicit TiffDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vantric::formats::geotiff
