/*
 * Decodes TIFF images held in memory through libtiff, one strip or tile at a time. Opening wires
 * the caller's bytes to libtiff as a read-only file. The getters and the chunk reader then work on
 * libtiff's current directory, which is the first image until set_image picks another. That
 * directory, the read position and the last error text belong to one shared handle, so a decoder
 * must not be used from two threads at once. The bytes are borrowed and must outlive the decoder.
 */
#include "formats/geotiff/tiff_decoder.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include <fmt/core.h>
#include <tiffio.h>

namespace vantric::formats::geotiff {

namespace {

// The GeoTIFF and GDAL tags are not known to libtiff: registering them gives fixed value types (a FLOAT
// stored by some writer still reads as double) and no warning per unknown tag.
TIFFExtendProc previous_extender = nullptr;

// libtiff calls this for each handle as it sets up a directory. The table also fixes the arguments
// TIFFGetField takes: a pass-count of 1 with TIFF_VARIABLE2 means a 32-bit count and then a
// pointer, as double_tag and short_tag pass; the ASCII rows have 0 and take only a pointer, as
// ascii_tag does. Change a row and its reader together.
void extend_tags(TIFF* tif) {
    static const TIFFFieldInfo fields[] = {
        {33550, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("ModelPixelScale")},
        {33922, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("ModelTiepoint")},
        {34264, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1,
         const_cast<char*>("ModelTransformation")},
        {34735, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_SHORT, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoKeyDirectory")},
        {34736, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoDoubleParams")},
        {34737, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("GeoAsciiParams")},
        {42112, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("GDAL_METADATA")},
        {42113, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("GDAL_NODATA")},
    };
    TIFFMergeFieldInfo(tif, fields, sizeof(fields) / sizeof(fields[0]));
    // The hook is a single process-wide slot, so whoever held it before is called on to keep their
    // tags registered.
    if (previous_extender) previous_extender(tif);
}

// Must run once only: a second TIFFSetTagExtender would return extend_tags itself as the previous
// extender, and extend_tags would then call itself without end.
void install_tag_extender() {
    static std::once_flag once;
    std::call_once(once, [] { previous_extender = TIFFSetTagExtender(extend_tags); });
}

// View of the borrowed bytes with a read cursor. The cursor may lie beyond `size`, since seeking
// is not bounded; memory_read copes with that.
struct MemoryFile {
    const std::byte* data = nullptr;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
};

tmsize_t memory_read(thandle_t handle, void* buffer, tmsize_t count) {
    auto* file = static_cast<MemoryFile*>(handle);
    // The position test comes before the unsigned subtraction below, which would wrap to a huge
    // count after a seek past the end.
    if (count <= 0 || file->position >= file->size) return 0;
    // Reads at the end are short, not failures: with 100 bytes and position 90, a request for 20
    // returns 10.
    std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), file->size - file->position);
    std::memcpy(buffer, file->data + file->position, n);
    file->position += n;
    return static_cast<tmsize_t>(n);
}

// The file is opened for reading, so a write reports an error.
tmsize_t memory_write(thandle_t, void*, tmsize_t) { return -1; }

// `offset` is unsigned; a negative step arrives as its 64-bit wrapped value, and the addition
// wraps back to the right position. Whatever is neither SEEK_CUR nor SEEK_END counts from the
// start.
toff_t memory_seek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    std::uint64_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->size : 0;
    file->position = base + offset;
    return file->position;
}

// Nothing to release: the bytes belong to the caller, and the MemoryFile goes with its State.
int memory_close(thandle_t) { return 0; }
toff_t memory_size(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size; }

int memory_map(thandle_t handle, void** base, toff_t* size) {
    auto* file = static_cast<MemoryFile*>(handle);
    *base = const_cast<std::byte*>(file->data);
    *size = file->size;
    return 1;
}

void memory_unmap(thandle_t, void*, toff_t) {}

}  // namespace

// libtiff keeps the addresses of `file` and `last_error`, so a State must stay where it was
// allocated. TiffDecoder holds it by unique_ptr, and moving a decoder moves only that pointer.
struct TiffDecoder::State {
    MemoryFile file;
    TIFF* tif = nullptr;
    std::string last_error;

    // Closing in the destructor's body means `file` and `last_error` still exist if TIFFClose
    // calls back into them. `tif` is null when opening failed.
    ~State() {
        if (tif) TIFFClose(tif);
    }

    // Prefers libtiff's own message. set_image and read_chunk clear it first, so that an old
    // failure is not reported for a new one.
    Error error(std::string_view fallback) const {
        return Error(last_error.empty() ? std::string(fallback) : last_error);
    }

    // TIFFGetField is variadic and writes through the pointer unchecked, so T must be exactly the
    // type libtiff uses for the tag: 32 bits for ImageWidth, 16 for BitsPerSample. A tag absent
    // from the directory gives the fallback, not libtiff's default.
    template <typename T>
    T field_or(ttag_t tag, T fallback) const {
        T value{};
        return TIFFGetField(tif, tag, &value) == 1 ? value : fallback;
    }

    // Three places rely on this one test: choosing the codec's output colours, reporting the kind
    // as RGB, and skipping the YCbCr expansion in read_chunk. They must agree, or converted pixels
    // would be converted twice or not at all.
    bool is_jpeg_ycbcr() const {
        return field_or<std::uint16_t>(TIFFTAG_PHOTOMETRIC, 0xFFFF) == PHOTOMETRIC_YCBCR &&
               field_or<std::uint16_t>(TIFFTAG_COMPRESSION, COMPRESSION_NONE) == COMPRESSION_JPEG;
    }

    // JPEG-compressed YCbCr is converted to RGB by the JPEG codec; libtiff resets that choice on every
    // directory change.
    void after_directory_change() {
        if (is_jpeg_ycbcr()) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
};

namespace {

// Keeps only the latest message, cut to 511 characters. The non-zero return tells libtiff the
// error is handled, so its global handler does not print it too.
int capture_error(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
    auto* last_error = static_cast<std::string*>(user_data);
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    *last_error = module && *module ? fmt::format("{}: {}", module, text) : std::string(text);
    return 1;
}

// Non-zero here as well, which keeps warnings from reaching libtiff's global handler.
int ignore_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

// Gives "RGB(8)" for 8-bit RGB, and for multiband also the sample count, as in "Multiband(32 bits,
// 6 samples)".
std::string TiffColorType::debug_text() const {
    const char* name = "Unknown";
    switch (kind) {
        case TiffColorKind::Gray: name = "Gray"; break;
        case TiffColorKind::GrayAlpha: name = "GrayA"; break;
        case TiffColorKind::Rgb: name = "RGB"; break;
        case TiffColorKind::Rgba: name = "RGBA"; break;
        case TiffColorKind::YCbCr: name = "YCbCr"; break;
        case TiffColorKind::Palette: name = "Palette"; break;
        case TiffColorKind::Cmyk: name = "CMYK"; break;
        case TiffColorKind::Cmyka: name = "CMYKA"; break;
        case TiffColorKind::Lab: name = "Lab"; break;
        case TiffColorKind::Multiband:
            return fmt::format("Multiband({} bits, {} samples)", bits, samples);
        case TiffColorKind::Other: break;
    }
    return fmt::format("{}({})", name, bits);
}

// Destroying or moving the unique_ptr needs the complete State, so these members are defined here,
// after it. A moved-from decoder holds a null state and must not be used except to assign or
// destroy it.
TiffDecoder::TiffDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
TiffDecoder::TiffDecoder(TiffDecoder&&) noexcept = default;
TiffDecoder& TiffDecoder::operator=(TiffDecoder&&) noexcept = default;
TiffDecoder::~TiffDecoder() = default;

// The State is allocated before the options, because these store the address of its error text.
// Errors raised while opening are therefore captured already and become the returned message.
Result<TiffDecoder> TiffDecoder::open(std::span<const std::byte> bytes) {
    install_tag_extender();
    auto state = std::make_unique<State>();
    state->file = {bytes.data(), bytes.size(), 0};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return fail("out of memory");
    // Caps each single allocation inside libtiff, so that a header claiming enormous sizes gives
    // an error and not a huge allocation.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(tiff_max_chunk_bytes));
    TIFFOpenOptionsSetErrorHandlerExtR(options, capture_error, &state->last_error);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignore_warning, state.get());
    // In the mode, "m" turns memory mapping off, so libtiff fetches data through memory_read and
    // memory_seek.
    state->tif = TIFFClientOpenExt("raster", "rm", &state->file, memory_read, memory_write, memory_seek, memory_close,
                                   memory_size, memory_map, memory_unmap, options);
    TIFFOpenOptionsFree(options);
    if (!state->tif) return fail(state->error("not a TIFF file"));
    // Opening loads the first directory without passing through set_image, so the JPEG colour
    // choice is made here for it.
    state->after_directory_change();
    return TiffDecoder(std::move(state));
}

// Peeks at another image and then returns to the current one, so callers can list the chain
// without losing their place. An index with no directory gives nothing; a missing width or height
// reads as 0.
std::optional<TiffImageInfo> TiffDecoder::image_info(std::size_t index) {
    TIFF* tif = state_->tif;
    tdir_t current = TIFFCurrentDirectory(tif);
    std::optional<TiffImageInfo> info;
    // The bound comes before the cast, which could otherwise cut a large index down to that of
    // another directory.
    if (index <= 0xFFFF && TIFFSetDirectory(tif, static_cast<tdir_t>(index)) == 1) {
        TiffImageInfo i;
        i.width = state_->field_or<std::uint32_t>(TIFFTAG_IMAGEWIDTH, 0);
        i.height = state_->field_or<std::uint32_t>(TIFFTAG_IMAGELENGTH, 0);
        std::uint32_t subfile = 0;
        if (TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &subfile) == 1) i.new_subfile_type = subfile;
        info = i;
    }
    // Outside the block above, so a failed lookup that moved the handle is undone too. Going back
    // is itself a directory change: without the second call JPEG YCbCr chunks would arrive
    // unconverted while color_type still says RGB.
    if (TIFFCurrentDirectory(tif) != current) {
        TIFFSetDirectory(tif, current);
        state_->after_directory_change();
    }
    return info;
}

// Makes `index` the image that the getters, tag readers and read_chunk refer to from now on.
Status TiffDecoder::set_image(std::size_t index) {
    state_->last_error.clear();
    if (index > 0xFFFF || TIFFSetDirectory(state_->tif, static_cast<tdir_t>(index)) != 1)
        return fail(state_->error(fmt::format("image {} does not exist", index)));
    state_->after_directory_change();
    return {};
}

std::uint32_t TiffDecoder::width() const { return state_->field_or<std::uint32_t>(TIFFTAG_IMAGEWIDTH, 0); }
std::uint32_t TiffDecoder::height() const { return state_->field_or<std::uint32_t>(TIFFTAG_IMAGELENGTH, 0); }
bool TiffDecoder::tiled() const { return TIFFIsTiled(state_->tif) != 0; }

bool TiffDecoder::planar() const {
    return state_->field_or<std::uint16_t>(TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == PLANARCONFIG_SEPARATE;
}

// Derives the kind from the photometric value, the sample count and, for grey, the first extra
// sample. Two grey samples are GrayAlpha only if the second is declared as alpha; otherwise they
// are Multiband, as are three or more. Both grey polarities give the same kind, and photometric()
// tells them apart.
Result<TiffColorType> TiffDecoder::color_type() const {
    std::uint16_t photometric = 0;
    if (TIFFGetField(state_->tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1)
        return fail("TIFF image has no PhotometricInterpretation");
    TiffColorType type;
    type.bits = state_->field_or<std::uint16_t>(TIFFTAG_BITSPERSAMPLE, 1);
    type.samples = state_->field_or<std::uint16_t>(TIFFTAG_SAMPLESPERPIXEL, 1);
    std::uint16_t extra_count = 0;
    const std::uint16_t* extra = nullptr;
    // The count is tested before extra[0] is read, as the array may be empty.
    bool alpha_extra = TIFFGetField(state_->tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra) == 1 &&
                       extra_count >= 1 && (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA);
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
            if (type.samples == 1)
                type.kind = TiffColorKind::Gray;
            else if (type.samples == 2 && alpha_extra)
                type.kind = TiffColorKind::GrayAlpha;
            else
                type.kind = TiffColorKind::Multiband;
            break;
        case PHOTOMETRIC_RGB:
            type.kind = type.samples == 3 ? TiffColorKind::Rgb : type.samples == 4 ? TiffColorKind::Rgba
                                                                                   : TiffColorKind::Other;
            break;
        case PHOTOMETRIC_YCBCR:
            if (type.samples != 3) {
                type.kind = TiffColorKind::Other;
            } else {
                // The JPEG codec hands these over as RGB.
                type.kind = state_->is_jpeg_ycbcr() ? TiffColorKind::Rgb : TiffColorKind::YCbCr;
            }
            break;
        case PHOTOMETRIC_PALETTE: type.kind = TiffColorKind::Palette; break;
        case PHOTOMETRIC_SEPARATED:
            type.kind = type.samples == 4 ? TiffColorKind::Cmyk : type.samples == 5 ? TiffColorKind::Cmyka
                                                                                    : TiffColorKind::Other;
            break;
        case PHOTOMETRIC_CIELAB:
        case PHOTOMETRIC_ICCLAB:
        case PHOTOMETRIC_ITULAB: type.kind = TiffColorKind::Lab; break;
        case PHOTOMETRIC_MASK: return fail("transparency masks are not images");
        default: return fail("unknown PhotometricInterpretation {}", photometric);
    }
    return type;
}

// Only for tags registered with a count, since libtiff writes two results here. The array belongs
// to libtiff and lasts only as long as the directory, hence the copy. Oversized tags count as
// absent.
std::optional<std::vector<double>> TiffDecoder::double_tag(std::uint32_t tag) const {
    std::uint32_t count = 0;
    const double* values = nullptr;
    if (TIFFGetField(state_->tif, tag, &count, &values) != 1 || !values) return std::nullopt;
    if (std::uint64_t{count} * sizeof(double) > tiff_max_tag_bytes) return std::nullopt;
    return std::vector<double>(values, values + count);
}

std::optional<std::vector<std::uint16_t>> TiffDecoder::short_tag(std::uint32_t tag) const {
    std::uint32_t count = 0;
    const std::uint16_t* values = nullptr;
    if (TIFFGetField(state_->tif, tag, &count, &values) != 1 || !values) return std::nullopt;
    if (std::uint64_t{count} * sizeof(std::uint16_t) > tiff_max_tag_bytes) return std::nullopt;
    return std::vector<std::uint16_t>(values, values + count);
}

// No count comes with these tags, so the text ends at its first NUL. Scanning one byte past the
// limit tells a text of exactly the limit, which is kept, from a longer one, which is dropped.
std::optional<std::string> TiffDecoder::ascii_tag(std::uint32_t tag) const {
    const char* text = nullptr;
    if (TIFFGetField(state_->tif, tag, &text) != 1 || !text) return std::nullopt;
    std::size_t length = strnlen(text, tiff_max_tag_bytes + 1);
    if (length > tiff_max_tag_bytes) return std::nullopt;
    return std::string(text, length);
}

// libtiff keeps one format for the whole image, repeated here per sample: three float samples give
// {3, 3, 3}. Nothing is returned when the tag is absent.
std::optional<std::vector<std::uint16_t>> TiffDecoder::sample_formats() const {
    std::uint16_t format = 0;
    if (TIFFGetField(state_->tif, TIFFTAG_SAMPLEFORMAT, &format) != 1) return std::nullopt;
    return std::vector<std::uint16_t>(state_->field_or<std::uint16_t>(TIFFTAG_SAMPLESPERPIXEL, 1), format);
}

std::uint32_t TiffDecoder::chunk_width() const {
    if (tiled()) return state_->field_or<std::uint32_t>(TIFFTAG_TILEWIDTH, 0);
    return width();
}

// Without RowsPerStrip libtiff's default is the largest 32-bit value, meaning one strip for
// everything; the minimum turns that into the image height.
std::uint32_t TiffDecoder::chunk_height() const {
    if (tiled()) return state_->field_or<std::uint32_t>(TIFFTAG_TILELENGTH, 0);
    std::uint32_t rows = 0;
    TIFFGetFieldDefaulted(state_->tif, TIFFTAG_ROWSPERSTRIP, &rows);
    return std::min(rows, height());
}

// The part of chunk `k` that lies inside the image, with `k` counted within one plane. For
// 1000×600 in 256×256 tiles there are 4 across, so chunk 11 is column 3, row 2 and holds 1000-768
// = 232 by 600-512 = 88 pixels.
std::pair<std::uint32_t, std::uint32_t> TiffDecoder::chunk_data_size(std::uint64_t k) const {
    std::uint64_t w = width(), h = height(), tw = chunk_width(), th = chunk_height();
    // A missing tile size reads as 0 and would divide by zero below.
    if (tw == 0 || th == 0) return {0, 0};
    std::uint64_t across = (w + tw - 1) / tw;
    std::uint64_t kc = k % across, kr = k / across;
    // Compared before subtracting, as the unsigned difference would wrap for a chunk outside the
    // image.
    std::uint64_t cw = kc * tw >= w ? 0 : std::min(tw, w - kc * tw);
    std::uint64_t ch = kr * th >= h ? 0 : std::min(th, h - kr * th);
    return {static_cast<std::uint32_t>(cw), static_cast<std::uint32_t>(ch)};
}

// With separate planes this counts the chunks of all planes together.
std::uint64_t TiffDecoder::chunk_count() const {
    return tiled() ? TIFFNumberOfTiles(state_->tif) : TIFFNumberOfStrips(state_->tif);
}

std::uint64_t TiffDecoder::chunk_bytes_present(std::uint64_t number) const { return chunk_byte_range(number).bytes; }

// Where a chunk's stored bytes lie in the file; an empty range stands for a bad number, an
// unreadable offset or count, or a chunk left out.
TiffDecoder::ByteRange TiffDecoder::chunk_byte_range(std::uint64_t number) const {
    if (number >= chunk_count()) return {};
    int error = 0;
    const std::uint64_t offset = TIFFGetStrileOffsetWithErr(state_->tif, static_cast<std::uint32_t>(number), &error);
    if (error) return {};
    const std::uint64_t count = TIFFGetStrileByteCountWithErr(state_->tif, static_cast<std::uint32_t>(number), &error);
    // No chunk's data can start inside the file's header: an offset there is a chunk the file leaves out
    // (GDAL's sparse files write 0 for it, and libtiff pads a short offset list with 0), whose "bytes"
    // libtiff would take from the header itself.
    const std::uint64_t header = TIFFIsBigTIFF(state_->tif) ? 16 : 8;
    if (error || offset < header || offset >= state_->file.size) return {};
    // Clipped to the end of the file: offset 900 and count 200 in a file of 1000 bytes give 100. A
    // truncated chunk thus still counts as present, and read_chunk tries to decode it.
    return {offset, std::min(count, state_->file.size - offset)};
}

bool TiffDecoder::compressed() const {
    return state_->field_or<std::uint16_t>(TIFFTAG_COMPRESSION, COMPRESSION_NONE) != COMPRESSION_NONE;
}

// The fallback cannot be 0, which is a real value (MinIsWhite).
std::uint16_t TiffDecoder::photometric() const { return state_->field_or<std::uint16_t>(TIFFTAG_PHOTOMETRIC, 0xFFFF); }

namespace {

// Subsampled YCbCr data units (h·v luma samples, then Cb and Cr) spread out to one Y, Cb, Cr per pixel.
std::vector<std::uint8_t> expand_ycbcr_units(std::span<const std::uint8_t> units, std::uint64_t width,
                                             std::uint64_t rows, std::uint16_t h, std::uint16_t v) {
    // Units are counted rounding up, since a partly used unit is stored whole: width 5 with h = 2
    // needs 3 units. With h = v = 2 each unit is 4 luma bytes plus Cb and Cr, 6 in all.
    std::uint64_t across = (width + h - 1) / h;
    std::uint64_t down = (rows + v - 1) / v;
    std::uint64_t unit_size = std::uint64_t{h} * v + 2;
    std::vector<std::uint8_t> out;
    std::uint64_t complete_units = units.size() / unit_size;
    // Only whole rows of units are produced; a short chunk stays short so that the caller sees it.
    std::uint64_t unit_rows = std::min(down, complete_units / std::max<std::uint64_t>(across, 1));
    // The last unit row may reach below the chunk: 5 rows with v = 2 take 3 unit rows, and the
    // sixth row is dropped.
    std::uint64_t out_rows = std::min(rows, unit_rows * v);
    out.assign(width * out_rows * 3, 0);
    for (std::uint64_t ur = 0; ur < unit_rows; ++ur) {
        for (std::uint64_t uc = 0; uc < across; ++uc) {
            // Luma comes first, row by row with h samples each; the two chroma bytes close the
            // unit and are shared by all its pixels.
            const std::uint8_t* unit = units.data() + (ur * across + uc) * unit_size;
            std::uint8_t cb = unit[unit_size - 2], cr = unit[unit_size - 1];
            for (std::uint64_t dy = 0; dy < v; ++dy) {
                std::uint64_t y = ur * v + dy;
                if (y >= out_rows) break;
                for (std::uint64_t dx = 0; dx < h; ++dx) {
                    std::uint64_t x = uc * h + dx;
                    if (x >= width) break;
                    std::uint8_t* p = out.data() + (y * width + x) * 3;
                    p[0] = unit[dy * h + dx];
                    p[1] = cb;
                    p[2] = cr;
                }
            }
        }
    }
    return out;
}

// Copies because a byte buffer may not be read through a T pointer. libtiff has already put the
// samples in native byte order. Trailing bytes that do not fill a sample are dropped: 7 bytes make
// 3 16-bit samples.
template <typename T>
std::vector<T> reinterpret_samples(const std::vector<std::uint8_t>& bytes) {
    std::vector<T> out(bytes.size() / sizeof(T));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}

// Keeps the first `cw` of every `full_width` pixels for `ch` rows.
template <typename T>
void crop_rows(std::vector<T>& samples, std::uint64_t full_width, std::uint64_t cw, std::uint64_t ch,
               std::uint64_t per_pixel) {
    // Full-width rows need no moving, only surplus rows cut off. The minimum stops resize from
    // padding a short chunk with zeros that would pass for pixels.
    if (cw == full_width) {
        samples.resize(std::min<std::uint64_t>(samples.size(), cw * ch * per_pixel));
        return;
    }
    std::uint64_t rows = std::min<std::uint64_t>(ch, samples.size() / (full_width * per_pixel));
    // Rows are packed in place from the top, so each is read before anything overwrites it. Source
    // and target can overlap, hence memmove: with 232 of 256 pixels kept and 3 samples each, row 1
    // moves from sample 768 to 696.
    for (std::uint64_t y = 0; y < rows; ++y)
        std::memmove(samples.data() + y * cw * per_pixel, samples.data() + y * full_width * per_pixel,
                     cw * per_pixel * sizeof(T));
    samples.resize(rows * cw * per_pixel);
}

}  // namespace

// Decodes one chunk and crops away tile padding. `number` runs over all planes, and a
// separate-plane chunk holds a single sample per pixel. Data that decodes short gives fewer
// samples than chunk_data_size implies, so callers must check the length.
Result<TiffChunk> TiffDecoder::read_chunk(std::uint64_t number) {
    TIFF* tif = state_->tif;
    state_->last_error.clear();
    const bool is_tiled = tiled();
    const std::uint64_t chunk_count = is_tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    if (number >= chunk_count) return fail("chunk {} does not exist (the image has {})", number, chunk_count);
    if (chunk_bytes_present(number) == 0) return fail("chunk {} has no data in the file", number);
    // The decoded size covers the full tile with its padding, and is checked before the buffer is
    // allocated.
    const std::int64_t size = is_tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
    if (size <= 0) return fail(state_->error("invalid chunk size"));
    if (static_cast<std::uint64_t>(size) > tiff_max_chunk_bytes)
        return fail("decoded chunk of {} bytes exceeds the limit of {} bytes", size, tiff_max_chunk_bytes);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    tmsize_t got = is_tiled ? TIFFReadEncodedTile(tif, static_cast<std::uint32_t>(number), bytes.data(), size)
                            : TIFFReadEncodedStrip(tif, static_cast<std::uint32_t>(number), bytes.data(), size);
    if (got < 0) return fail(state_->error(fmt::format("chunk {} could not be decoded", number)));
    // Drops the unwritten tail when fewer bytes were decoded, so later steps see the true length.
    bytes.resize(static_cast<std::size_t>(got));

    const std::uint16_t bits = state_->field_or<std::uint16_t>(TIFFTAG_BITSPERSAMPLE, 1);
    const std::uint16_t format = state_->field_or<std::uint16_t>(TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    const std::uint16_t samples_per_pixel = state_->field_or<std::uint16_t>(TIFFTAG_SAMPLESPERPIXEL, 1);
    const bool separate = planar();
    // Separate planes are stored one after another: 12 tiles with 3 samples are 4 per plane, so
    // number 9 is position 1 of the third plane, and its size follows from that position.
    std::uint64_t per_plane = chunk_count / (separate ? std::max<std::uint16_t>(samples_per_pixel, 1) : 1);
    std::uint64_t k = per_plane ? number % per_plane : 0;
    auto [cw, ch] = chunk_data_size(k);
    std::uint64_t full_width = chunk_width();
    std::uint64_t per_pixel = separate ? 1 : samples_per_pixel;

    // Outside the JPEG case libtiff returns subsampled YCbCr still packed in units. They are
    // spread out before cropping, which assumes a fixed number of samples per pixel.
    if (!separate && bits == 8 && state_->field_or<std::uint16_t>(TIFFTAG_PHOTOMETRIC, 0) == PHOTOMETRIC_YCBCR &&
        !state_->is_jpeg_ycbcr()) {
        // 2×2 is also the TIFF default when the tag is absent.
        std::uint16_t h = 2, v = 2;
        TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &h, &v);
        // Tiles are stored at full height with padding, whereas the last strip holds only its
        // remaining rows, so the height differs. With 1×1 units the bytes are already Y, Cb, Cr
        // per pixel.
        if ((h != 1 || v != 1) && h > 0 && v > 0) bytes = expand_ycbcr_units(bytes, full_width, is_tiled ? chunk_height() : ch, h, v);
    }

    TiffChunk chunk;
    if (bits == 8) {
        crop_rows(bytes, full_width, cw, ch, per_pixel);
        chunk.samples = std::move(bytes);
    } else if (bits == 16) {
        auto samples = reinterpret_samples<std::uint16_t>(bytes);
        crop_rows(samples, full_width, cw, ch, per_pixel);
        chunk.samples = std::move(samples);
    } else if (bits == 32 && format == SAMPLEFORMAT_IEEEFP) {
        auto samples = reinterpret_samples<float>(bytes);
        crop_rows(samples, full_width, cw, ch, per_pixel);
        chunk.samples = std::move(samples);
    } else {
        // Other depths are a successful result that carries bits and format, which lets the caller
        // word its own message.
        chunk.samples = TiffChunk::Unsupported{bits, format};
    }
    return chunk;
}

}  // namespace vantric::formats::geotiff
