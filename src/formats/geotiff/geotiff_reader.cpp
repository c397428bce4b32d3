#include "formats/geotiff/geotiff_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <tuple>
#include <type_traits>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/parallel_reduce.h>
#include <tbb/task_arena.h>

#include "common/file_io.h"
#include "common/huge_pages.h"
#include "common/text.h"
#include "common/utf8_text.h"
#include "formats/geotiff/tiff_decoder.h"

namespace vantric::formats::geotiff {

using model::raster::raster_display_name;

namespace {

constexpr std::uint32_t tag_model_pixel_scale = 33550;
constexpr std::uint32_t tag_model_tiepoint = 33922;
constexpr std::uint32_t tag_model_transformation = 34264;
constexpr std::uint32_t tag_geo_key_directory = 34735;
constexpr std::uint32_t tag_geo_ascii_params = 34737;
constexpr std::uint32_t tag_gdal_metadata = 42112;
constexpr std::uint32_t tag_gdal_nodata = 42113;

// The largest picture one read builds (4 GiB of RGBA): a hostile header can claim any size, and decoding
// into an allocation the machine cannot hold must end in a message, not in the process being killed.
constexpr std::uint64_t max_output_pixels = 1ull << 30;

// The most that one stored byte of a compressed strip or tile is taken to expand to. Deflate reaches about
// 1032; the bound leaves room for codecs that pack uniform areas tighter.
constexpr std::uint64_t max_compression_ratio = 1ull << 16;

enum class IntegerLayout { Gray, GrayAlpha, Rgb, Rgba, YCbCr };

constexpr std::size_t samples_of(IntegerLayout layout) {
    switch (layout) {
        case IntegerLayout::Gray: return 1;
        case IntegerLayout::GrayAlpha: return 2;
        case IntegerLayout::Rgb:
        case IntegerLayout::YCbCr: return 3;
        case IntegerLayout::Rgba: return 4;
    }
    return 1;
}

std::uint8_t round_to_byte(double value) {
    double r = std::round(value);  // halves away from zero
    return static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
}

// Where the source pixels of a chunk land in the preview: the preview row of every chunk row and the
// preview column of every chunk column.
struct ChunkMapping {
    std::vector<std::uint64_t> rows;
    std::vector<std::uint64_t> columns;
};

ChunkMapping map_chunk(std::uint64_t kc, std::uint64_t kr, std::uint64_t tw, std::uint64_t th, std::uint64_t cw,
                       std::uint64_t ch, std::uint64_t w, std::uint64_t h, std::uint64_t pw, std::uint64_t ph) {
    ChunkMapping m;
    m.rows.resize(ch);
    m.columns.resize(cw);
    for (std::uint64_t y = 0; y < ch; ++y) m.rows[y] = ((kr * th + y) * ph) / h;
    for (std::uint64_t x = 0; x < cw; ++x) m.columns[x] = ((kc * tw + x) * pw) / w;
    return m;
}

// A decoded integer chunk reduced to 8 bits per sample, pixel-interleaved. Signed samples (two's
// complement) are moved up by half their range first, so that the smallest value is black and -5 sits
// just below the middle grey instead of near white.
Result<std::vector<std::uint8_t>> to_bytes(TiffChunk chunk, bool is_signed) {
    if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&chunk.samples)) {
        if (is_signed)
            for (std::uint8_t& b : *bytes) b ^= 0x80u;
        return std::move(*bytes);
    }
    if (auto* words = std::get_if<std::vector<std::uint16_t>>(&chunk.samples)) {
        const std::uint16_t flip = is_signed ? 0x8000u : 0u;
        std::vector<std::uint8_t> out(words->size());
        for (std::size_t i = 0; i < words->size(); ++i)
            out[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>((*words)[i] ^ flip) >> 8);
        return out;
    }
    return fail("Raster has an unsupported integer sample format");
}

template <typename T>
Result<std::vector<T>> interleave_planes(std::vector<std::vector<T>> planes, std::uint64_t pixels) {
    for (const auto& plane : planes)
        if (plane.size() < pixels) return fail("Planar raster produced a truncated band chunk");
    std::vector<T> out(pixels * planes.size());
    for (std::uint64_t i = 0; i < pixels; ++i)
        for (std::size_t p = 0; p < planes.size(); ++p) out[i * planes.size() + p] = planes[p][i];
    return out;
}

Result<std::vector<std::uint8_t>> read_integer_raster_chunk(TiffDecoder& decoder, std::uint64_t k,
                                                            std::uint64_t per_plane, std::size_t samples,
                                                            bool planar, std::uint64_t pixels, bool is_signed) {
    if (!planar) return to_bytes(VANTRIC_TRY(decoder.read_chunk(k)), is_signed);
    std::vector<std::vector<std::uint8_t>> planes;
    for (std::size_t p = 0; p < samples; ++p)
        planes.push_back(VANTRIC_TRY(to_bytes(VANTRIC_TRY(decoder.read_chunk(p * per_plane + k)), is_signed)));
    if (pixels == 0) return std::vector<std::uint8_t>{};
    return interleave_planes(std::move(planes), pixels);
}

Result<std::vector<float>> to_floats(TiffChunk chunk) {
    if (auto* floats = std::get_if<std::vector<float>>(&chunk.samples)) return std::move(*floats);
    return fail("Raster has an unsupported floating-point sample format");
}

Result<std::vector<float>> read_float_raster_chunk(TiffDecoder& decoder, std::uint64_t k, std::uint64_t per_plane,
                                                   std::size_t bands, bool planar, std::uint64_t pixels) {
    if (!planar) return to_floats(VANTRIC_TRY(decoder.read_chunk(k)));
    std::vector<std::vector<float>> planes;
    for (std::size_t b = 0; b < bands; ++b)
        planes.push_back(VANTRIC_TRY(to_floats(VANTRIC_TRY(decoder.read_chunk(b * per_plane + k)))));
    if (pixels == 0) return std::vector<float>{};
    return interleave_planes(std::move(planes), pixels);
}

// Colour averaged with alpha as the weight, alpha over every pixel; inline, as it runs once a preview pixel.
inline std::array<std::uint8_t, 4> average_rgba(std::uint64_t sum_r, std::uint64_t sum_g, std::uint64_t sum_b,
                                                std::uint64_t sum_a, std::uint64_t count) {
    if (sum_a == 0) return {0, 0, 0, 0};
    if (((sum_r | sum_g | sum_b | sum_a | count) >> 32) == 0) {
        // The same quotients in 32 bits, which divide several times faster: one per preview pixel adds up.
        const auto r = static_cast<std::uint32_t>(sum_r), g = static_cast<std::uint32_t>(sum_g),
                   b = static_cast<std::uint32_t>(sum_b), a = static_cast<std::uint32_t>(sum_a);
        const std::uint32_t n = std::max<std::uint32_t>(static_cast<std::uint32_t>(count), 1);
        return {static_cast<std::uint8_t>(std::min<std::uint32_t>(r / a, 255)),
                static_cast<std::uint8_t>(std::min<std::uint32_t>(g / a, 255)),
                static_cast<std::uint8_t>(std::min<std::uint32_t>(b / a, 255)),
                static_cast<std::uint8_t>(std::min<std::uint32_t>(a / n, 255))};
    }
    std::uint64_t n = std::max<std::uint64_t>(count, 1);
    return {static_cast<std::uint8_t>(std::min<std::uint64_t>(sum_r / sum_a, 255)),
            static_cast<std::uint8_t>(std::min<std::uint64_t>(sum_g / sum_a, 255)),
            static_cast<std::uint8_t>(std::min<std::uint64_t>(sum_b / sum_a, 255)),
            static_cast<std::uint8_t>(std::min<std::uint64_t>(sum_a / n, 255))};
}

// Per-pixel sums of one read. `Sum` is 32 bits when no preview pixel can collect enough source pixels to
// overflow it, which halves the memory of large previews without changing a single result.
template <typename Sum>
struct RgbaAccumulators {
    std::vector<Sum> sums;  // r·α, g·α, b·α, α per pixel
    std::vector<Sum> counts;

    explicit RgbaAccumulators(std::uint64_t pixels) : sums(pixels * 4, 0), counts(pixels, 0) {}
    void add(std::uint64_t t, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
        Sum* s = sums.data() + t * 4;
        s[0] += static_cast<Sum>(r * a);
        s[1] += static_cast<Sum>(g * a);
        s[2] += static_cast<Sum>(b * a);
        s[3] += static_cast<Sum>(a);
        counts[t] += 1;
    }
    std::vector<std::uint8_t> finish() const {
        std::vector<std::uint8_t> out(counts.size() * 4);
        for (std::size_t t = 0; t < counts.size(); ++t) {
            auto px = average_rgba(sums[t * 4], sums[t * 4 + 1], sums[t * 4 + 2], sums[t * 4 + 3], counts[t]);
            std::copy(px.begin(), px.end(), out.begin() + static_cast<std::ptrdiff_t>(t * 4));
        }
        return out;
    }
};

// At scale 1 every preview pixel receives exactly one source pixel, whose average is the pixel itself
// (transparent black when its alpha is 0): the picture is written directly.
struct DirectRgba {
    std::vector<std::uint8_t> out;
    explicit DirectRgba(std::uint64_t pixels) { resize_with_huge_pages(out, pixels * 4); }
    void add(std::uint64_t t, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
        if (a == 0) return;
        std::uint8_t* p = out.data() + t * 4;
        p[0] = static_cast<std::uint8_t>(r), p[1] = static_cast<std::uint8_t>(g), p[2] = static_cast<std::uint8_t>(b);
        p[3] = static_cast<std::uint8_t>(a);
    }
    std::vector<std::uint8_t> finish() { return std::move(out); }
};

struct ReadGeometry {
    std::uint64_t w, h, pw, ph, tw, th, cx, cy;
    std::uint64_t chunk_bytes;  // of one decoded chunk, every plane of it
    bool planar;
    bool signed_samples;  // SampleFormat 2
    bool white_is_zero;   // PhotometricInterpretation 0: grey values count down from white
};

// One decoder per worker thread, over the same bytes and on the image being read: a decoder is not safe for
// concurrent use, but decoders over the same bytes are independent of one another.
class ThreadDecoders {
public:
    ThreadDecoders(std::span<const std::byte> bytes, std::size_t image) : bytes_(bytes), image_(image) {}

    Result<TiffDecoder*> local() {
        std::optional<TiffDecoder>& decoder = decoders_.local();
        if (!decoder) {
            TiffDecoder opened = VANTRIC_TRY(TiffDecoder::open(bytes_));
            if (image_ != 0) VANTRIC_TRY(opened.set_image(image_));
            decoder.emplace(std::move(opened));
        }
        return &*decoder;
    }

private:
    std::span<const std::byte> bytes_;
    std::size_t image_;
    tbb::enumerable_thread_specific<std::optional<TiffDecoder>> decoders_;
};

// How the pixels of the chunks may reach a sink: from several chunks at once, where every pixel has a
// place of its own (scale 1) or each thread a state of its own; or chunk after chunk in file order, where
// neighbouring chunks add into the same preview pixels, or floating-point sums must be added in the order
// that fixes their rounding.
enum class ChunkOrder { Any, InOrder };

// Decoded strips or tiles held at once, as a bound on memory: a decoded chunk may be as large as the
// decoder allows, and each is held about three times over while it is converted.
constexpr std::uint64_t max_chunk_bytes_in_flight = 1ull << 30;

// The one pass over the image's chunks: decodes each with `decode(decoder, k, per_plane, pixels)` into
// pixel-interleaved samples of `s` per pixel and hands every pixel's samples with its preview pixel to
// `pixel(samples, t)`. Chunks are decoded on the worker threads; a failure is that of the first failing
// chunk in file order, as a pass one chunk after another would meet it.
// `s` may be a compile-time constant (std::integral_constant), which lets the conversion of a row of pixels
// run as one tight loop.
template <typename Sample, typename Count, typename Decode, typename Pixel>
Status for_each_chunk_pixel(ThreadDecoders& decoders, const ReadGeometry& g, Count s, std::string_view name,
                            ChunkOrder order, std::uint64_t chunk_bytes, Decode&& decode, Pixel&& pixel) {
    const std::uint64_t per_plane = g.cx * g.cy;
    struct Decoded {
        std::uint64_t k = 0;
        std::uint32_t cw = 0, ch = 0;
        Result<std::vector<Sample>> samples = std::vector<Sample>{};
    };
    auto decode_chunk = [&](std::uint64_t k) {
        Decoded d;
        d.k = k;
        auto decoder = decoders.local();
        if (!decoder) {
            d.samples = fail(std::move(decoder).error());
            return d;
        }
        std::tie(d.cw, d.ch) = (*decoder)->chunk_data_size(k);
        d.samples = decode(**decoder, k, per_plane, std::uint64_t{d.cw} * d.ch);
        return d;
    };
    // At scale 1 a chunk's pixel lands at its own place: no mapping is looked up.
    const bool one_to_one = g.pw == g.w && g.ph == g.h;
    auto hand_over_rows = [&](std::uint64_t k, std::uint64_t cw, std::uint64_t rows, const std::vector<Sample>& data) {
        const std::uint64_t kc = k % g.cx, kr = k / g.cx;
        if (one_to_one) {
            for (std::uint64_t y = 0; y < rows; ++y) {
                const Sample* row = data.data() + y * cw * s;
                const std::uint64_t base = (kr * g.th + y) * g.w + kc * g.tw;
                for (std::uint64_t x = 0; x < cw; ++x) pixel(row + x * s, base + x);
            }
            return;
        }
        ChunkMapping m = map_chunk(kc, kr, g.tw, g.th, cw, rows, g.w, g.h, g.pw, g.ph);
        for (std::uint64_t y = 0; y < rows; ++y) {
            const Sample* row = data.data() + y * cw * s;
            const std::uint64_t base = m.rows[y] * g.pw;
            for (std::uint64_t x = 0; x < cw; ++x) pixel(row + x * s, base + m.columns[x]);
        }
    };
    auto hand_over = [&](Decoded& d) -> Status {
        if (!d.samples) return fail(std::move(d.samples).error().context("Failed to decode raster {}", name));
        const std::vector<Sample>& data = *d.samples;
        const std::uint64_t cw = d.cw, ch = d.ch;
        if (ch * cw * s > data.size()) return fail("Raster {} produced a truncated chunk", name);
        hand_over_rows(d.k, cw, ch, data);
        return {};
    };
    const std::uint64_t threads = static_cast<std::uint64_t>(std::max(tbb::this_task_arena::max_concurrency(), 1));
    const std::uint64_t tokens =
        std::clamp<std::uint64_t>(max_chunk_bytes_in_flight / std::max<std::uint64_t>(3 * chunk_bytes, 1), 1, 2 * threads);
    // The first chunk that failed, with its error; no chunk after it is started.
    std::mutex failure_mutex;
    std::optional<std::pair<std::uint64_t, Error>> failure;
    std::atomic<bool> failed{false};
    auto record = [&](std::uint64_t k, Status status) {
        if (status) return;
        std::lock_guard lock(failure_mutex);
        if (!failure || k < failure->first) failure.emplace(k, std::move(status).error());
        failed = true;
    };
    std::uint64_t next = 0;
    auto source = tbb::make_filter<void, std::uint64_t>(tbb::filter_mode::serial_in_order,
                                                        [&](tbb::flow_control& control) -> std::uint64_t {
                                                            if (next == per_plane || failed) {
                                                                control.stop();
                                                                return 0;
                                                            }
                                                            return next++;
                                                        });
    if (order == ChunkOrder::Any) {
        tbb::parallel_pipeline(tokens, source & tbb::make_filter<std::uint64_t, void>(
                                                    tbb::filter_mode::parallel, [&](std::uint64_t k) {
                                                        Decoded d = decode_chunk(k);
                                                        record(k, hand_over(d));
                                                    }));
    } else {
        using Held = std::unique_ptr<Decoded>;
        tbb::parallel_pipeline(
            tokens, source &
                        tbb::make_filter<std::uint64_t, Held>(
                            tbb::filter_mode::parallel,
                            [&](std::uint64_t k) { return std::make_unique<Decoded>(decode_chunk(k)); }) &
                        tbb::make_filter<Held, void>(tbb::filter_mode::serial_in_order, [&](Held d) {
                            if (!failed) record(d->k, hand_over(*d));
                        }));
    }
    if (failure) return fail(std::move(failure->second));
    return {};
}

// The bytes of the file that the current image's strips or tiles cover, each byte counted once however
// many of them point at it.
std::uint64_t distinct_chunk_bytes(const TiffDecoder& decoder) {
    std::vector<TiffDecoder::ByteRange> ranges;
    const std::uint64_t chunks = decoder.chunk_count();
    for (std::uint64_t k = 0; k < chunks; ++k)
        if (const TiffDecoder::ByteRange range = decoder.chunk_byte_range(k); range.bytes > 0) ranges.push_back(range);
    std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    std::uint64_t covered = 0, end = 0;
    for (const TiffDecoder::ByteRange& range : ranges) {
        const std::uint64_t stop = range.offset + range.bytes;  // within the file, so no overflow
        if (stop > end) {
            covered += stop - std::max(range.offset, end);
            end = stop;
        }
    }
    return covered;
}

// The area average of the first image's full-resolution picture into the preview, with the sums the pass
// over the chunks would make: every source pixel lands where that pass puts it and adds its r·α, g·α, b·α
// and α (a transparent pixel of the picture is transparent black, which adds what its colour times its zero
// alpha would). The sums are whole numbers, so their order changes nothing; preview rows are made on the
// worker threads, each from the run of source rows that falls into it. `Sum` is 32 bits where no preview
// pixel can collect enough to overflow it. In an opaque grey picture every pixel is (v, v, v, 255), whose
// sums are 255 times those of v and 255 times the count: the average is the mean of v, in whole numbers
// alike, and only v is summed.
template <typename Sum, bool OpaqueGrey>
std::vector<std::uint8_t> average_picture_into_preview(const std::vector<std::uint8_t>& picture, const ReadGeometry& g) {
    // Source pixel i of a side of `source` lands in preview pixel (i · preview) ÷ source: preview pixel t
    // takes the run that starts at the first i with i · preview >= t · source.
    auto run_starts = [](std::uint64_t source, std::uint64_t preview) {
        std::vector<std::uint64_t> starts(preview + 1);
        for (std::uint64_t t = 0; t <= preview; ++t)
            starts[t] = static_cast<std::uint64_t>((static_cast<unsigned __int128>(t) * source + preview - 1) / preview);
        return starts;
    };
    const std::vector<std::uint64_t> rows = run_starts(g.h, g.ph), columns = run_starts(g.w, g.pw);
    std::vector<std::uint8_t> out;
    resize_with_huge_pages(out, g.pw * g.ph * 4);
    tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, g.ph), [&](const tbb::blocked_range<std::uint64_t>& range) {
        std::vector<Sum> sums(g.pw * 4);
        for (std::uint64_t tr = range.begin(); tr != range.end(); ++tr) {
            std::fill(sums.begin(), sums.end(), Sum{0});
            const std::uint64_t height = rows[tr + 1] - rows[tr];
            std::uint8_t* target = out.data() + tr * g.pw * 4;
            if constexpr (OpaqueGrey) {
                for (std::uint64_t y = rows[tr]; y < rows[tr + 1]; ++y) {
                    const std::uint8_t* source = picture.data() + y * g.w * 4;
                    for (std::uint64_t tc = 0; tc < g.pw; ++tc) {
                        Sum v = 0;
                        for (std::uint64_t x = columns[tc]; x < columns[tc + 1]; ++x) v += source[x * 4];
                        sums[tc] += v;
                    }
                }
                for (std::uint64_t tc = 0; tc < g.pw; ++tc) {
                    const std::uint64_t n = height * (columns[tc + 1] - columns[tc]);
                    const auto v = static_cast<std::uint8_t>(n == 0 ? 0 : sums[tc] / n);
                    const std::uint8_t a = n == 0 ? 0 : 255;
                    std::uint8_t* px = target + tc * 4;
                    px[0] = v, px[1] = v, px[2] = v, px[3] = a;
                }
                continue;
            }
            for (std::uint64_t y = rows[tr]; y < rows[tr + 1]; ++y) {
                const std::uint8_t* source = picture.data() + y * g.w * 4;
                for (std::uint64_t tc = 0; tc < g.pw; ++tc) {
                    Sum r = 0, gr = 0, b = 0, a = 0;
                    for (std::uint64_t x = columns[tc]; x < columns[tc + 1]; ++x) {
                        const std::uint8_t* p = source + x * 4;
                        const Sum alpha = p[3];
                        r += p[0] * alpha, gr += p[1] * alpha, b += p[2] * alpha, a += alpha;
                    }
                    Sum* s = sums.data() + tc * 4;
                    s[0] += r, s[1] += gr, s[2] += b, s[3] += a;
                }
            }
            for (std::uint64_t tc = 0; tc < g.pw; ++tc) {
                const Sum* s = sums.data() + tc * 4;
                const auto px = average_rgba(s[0], s[1], s[2], s[3], height * (columns[tc + 1] - columns[tc]));
                std::copy(px.begin(), px.end(), target + tc * 4);
            }
        }
    });
    return out;
}

// The pass for one layout, fixed at compile time so that the per-pixel conversion has no branch on it.
template <IntegerLayout Layout, typename Sink>
Status accumulate_integer_as(ThreadDecoders& decoders, const ReadGeometry& g, std::string_view name, ChunkOrder order,
                             Sink& sink) {
    constexpr std::size_t s = samples_of(Layout);
    auto decode = [&](TiffDecoder& decoder, std::uint64_t k, std::uint64_t per_plane, std::uint64_t pixels) {
        return read_integer_raster_chunk(decoder, k, per_plane, s, g.planar, pixels, g.signed_samples);
    };
    const std::uint32_t grey_flip = g.white_is_zero ? 255u : 0u;
    return for_each_chunk_pixel<std::uint8_t>(decoders, g, std::integral_constant<std::size_t, s>{}, name, order,
                                              g.chunk_bytes, decode,
                                              [&](const std::uint8_t* p, std::uint64_t t) {
        std::uint32_t r = 0, gr = 0, b = 0, a = 255;
        if constexpr (Layout == IntegerLayout::Gray) {
            r = gr = b = p[0] ^ grey_flip;
        } else if constexpr (Layout == IntegerLayout::GrayAlpha) {
            r = gr = b = p[0] ^ grey_flip, a = p[1];
        } else if constexpr (Layout == IntegerLayout::Rgb) {
            r = p[0], gr = p[1], b = p[2];
        } else if constexpr (Layout == IntegerLayout::Rgba) {
            r = p[0], gr = p[1], b = p[2], a = p[3];
        } else {
            auto rgb = ycbcr_to_rgb(p[0], p[1], p[2]);
            r = rgb[0], gr = rgb[1], b = rgb[2];
        }
        sink.add(t, r, gr, b, a);
    });
}

template <typename Sink>
Status accumulate_integer(ThreadDecoders& decoders, const ReadGeometry& g, IntegerLayout layout,
                          std::string_view name, ChunkOrder order, Sink& sink) {
    switch (layout) {
        case IntegerLayout::Gray: return accumulate_integer_as<IntegerLayout::Gray>(decoders, g, name, order, sink);
        case IntegerLayout::GrayAlpha:
            return accumulate_integer_as<IntegerLayout::GrayAlpha>(decoders, g, name, order, sink);
        case IntegerLayout::Rgb: return accumulate_integer_as<IntegerLayout::Rgb>(decoders, g, name, order, sink);
        case IntegerLayout::Rgba: return accumulate_integer_as<IntegerLayout::Rgba>(decoders, g, name, order, sink);
        case IntegerLayout::YCbCr: return accumulate_integer_as<IntegerLayout::YCbCr>(decoders, g, name, order, sink);
    }
    return {};
}

// Per-pixel band sums and counts of the float path. `Sum` is float and `Count` a byte at scale 1, where
// each pixel takes one sample: storing the sample as it is keeps the mean exact at a third of the memory.
template <typename Sum, typename Count>
struct FloatAccumulators {
    std::vector<Sum> sums;
    std::vector<Count> counts;
    explicit FloatAccumulators(std::uint64_t pixels) : sums(pixels * 3, Sum{0}), counts(pixels, Count{0}) {}
    void add(std::uint64_t t, float r, float g, float b) {
        Sum* s = sums.data() + t * 3;
        s[0] += r, s[1] += g, s[2] += b;
        counts[t] += 1;
    }
};

// The means' range per band and the stretched picture, both over the pixels on the worker threads: a
// minimum and a maximum come out the same in any order, and each pixel is stretched on its own.
template <typename Sum, typename Count>
std::vector<std::uint8_t> stretch(const std::vector<Sum>& sums, const std::vector<Count>& counts) {
    const std::size_t n = counts.size();
    auto mean = [&](std::size_t t, int band) {
        return static_cast<double>(sums[t * 3 + static_cast<std::size_t>(band)]) / static_cast<double>(counts[t]);
    };
    struct Range {
        double lo[3], hi[3];
    };
    Range none;
    for (int band = 0; band < 3; ++band) {
        none.lo[band] = std::numeric_limits<double>::quiet_NaN();
        none.hi[band] = std::numeric_limits<double>::quiet_NaN();
    }
    const Range range = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, 1 << 14), none,
        [&](const tbb::blocked_range<std::size_t>& r, Range found) {
            for (std::size_t t = r.begin(); t != r.end(); ++t) {
                if (counts[t] == 0) continue;
                for (int band = 0; band < 3; ++band) {
                    double m = mean(t, band);
                    found.lo[band] = std::fmin(found.lo[band], m);
                    found.hi[band] = std::fmax(found.hi[band], m);
                }
            }
            return found;
        },
        [](Range a, const Range& b) {
            for (int band = 0; band < 3; ++band) {
                a.lo[band] = std::fmin(a.lo[band], b.lo[band]);
                a.hi[band] = std::fmax(a.hi[band], b.hi[band]);
            }
            return a;
        });
    const double* lo = range.lo;
    const double* hi = range.hi;
    std::vector<std::uint8_t> out;
    resize_with_huge_pages(out, n * 4);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1 << 14), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t t = r.begin(); t != r.end(); ++t) {
            if (counts[t] == 0) continue;
            for (int band = 0; band < 3; ++band) {
                double q = 0.0;
                if (std::isfinite(lo[band]) && hi[band] > lo[band]) q = (mean(t, band) - lo[band]) / (hi[band] - lo[band]);
                q = std::clamp(q, 0.0, 1.0);  // NaN stays NaN here and becomes 0 below
                out[t * 4 + static_cast<std::size_t>(band)] = std::isnan(q) ? 0 : round_to_byte(q * 255.0);
            }
            out[t * 4 + 3] = 255;
        }
    });
    return out;
}

// At scale 1 each preview pixel takes one sample, so the stretch needs only the range of the samples: a
// first pass over the chunks finds it and a second writes the picture, with no per-pixel sums at all.
struct FloatRange {
    double lo[3], hi[3];
    FloatRange() {
        for (int band = 0; band < 3; ++band) lo[band] = hi[band] = std::numeric_limits<double>::quiet_NaN();
    }
    void add(std::uint64_t, float r, float g, float b) {
        const float v[3] = {r, g, b};
        for (int band = 0; band < 3; ++band) {
            lo[band] = std::fmin(lo[band], static_cast<double>(v[band]));
            hi[band] = std::fmax(hi[band], static_cast<double>(v[band]));
        }
    }
};

// The range of a pass whose chunks are taken on several threads: each thread's own, joined at the end (a
// minimum and a maximum come out the same in any order).
struct ThreadFloatRanges {
    tbb::enumerable_thread_specific<FloatRange> ranges;
    void add(std::uint64_t t, float r, float g, float b) { ranges.local().add(t, r, g, b); }
    FloatRange joined() {
        FloatRange all;
        for (const FloatRange& one : ranges)
            for (int band = 0; band < 3; ++band) {
                all.lo[band] = std::fmin(all.lo[band], one.lo[band]);
                all.hi[band] = std::fmax(all.hi[band], one.hi[band]);
            }
        return all;
    }
};

struct DirectStretch {
    const FloatRange& range;
    std::vector<std::uint8_t> out;
    DirectStretch(const FloatRange& r, std::uint64_t pixels) : range(r), out(pixels * 4, 0) {}
    void add(std::uint64_t t, float r, float g, float b) {
        const float v[3] = {r, g, b};
        std::uint8_t* p = out.data() + t * 4;
        for (int band = 0; band < 3; ++band) {
            double q = 0.0;
            const double lo = range.lo[band], hi = range.hi[band];
            if (std::isfinite(lo) && hi > lo) q = (static_cast<double>(v[band]) - lo) / (hi - lo);
            q = std::clamp(q, 0.0, 1.0);
            p[band] = std::isnan(q) ? 0 : round_to_byte(q * 255.0);
        }
        p[3] = 255;
    }
};

template <typename Acc>
Status accumulate_float(ThreadDecoders& decoders, const ReadGeometry& g, std::size_t bands,
                        const std::array<std::size_t, 3>& rgb, std::optional<float> nodata, std::string_view name,
                        ChunkOrder order, Acc& acc) {
    auto decode = [&](TiffDecoder& decoder, std::uint64_t k, std::uint64_t per_plane, std::uint64_t pixels) {
        return read_float_raster_chunk(decoder, k, per_plane, bands, g.planar, pixels);
    };
    return for_each_chunk_pixel<float>(decoders, g, bands, name, order, g.chunk_bytes, decode,
                                       [&](const float* p, std::uint64_t t) {
        float r = p[rgb[0]], gg = p[rgb[1]], b = p[rgb[2]];
        if (!std::isfinite(r) || !std::isfinite(gg) || !std::isfinite(b)) return;
        if (nodata && (r == *nodata || gg == *nodata || b == *nodata)) return;
        acc.add(t, r, gg, b);
    });
}

}  // namespace

std::optional<Geotransform> geotransform_from_tags(const std::optional<std::vector<double>>& transformation,
                                                   const std::optional<std::vector<double>>& pixel_scale,
                                                   const std::optional<std::vector<double>>& tiepoint) {
    if (transformation && transformation->size() >= 8) {
        const auto& t = *transformation;
        return Geotransform{t[3], t[7], t[0], t[1], t[4], t[5]};
    }
    if (pixel_scale && pixel_scale->size() >= 2 && tiepoint && tiepoint->size() >= 6) {
        double sx = (*pixel_scale)[0], sy = (*pixel_scale)[1];
        const auto& tp = *tiepoint;
        return Geotransform{tp[3] - tp[0] * sx, tp[4] + tp[1] * sy, sx, 0.0, 0.0, -sy};
    }
    return std::nullopt;
}

WorldToUv world_to_uv_from_geotransform(const Geotransform& g, std::uint32_t width, std::uint32_t height) {
    const double det = g.a * g.e - g.b * g.d;
    WorldToUv m;
    m.ux = g.e / det / width;
    m.uy = -g.b / det / width;
    m.ut = -(m.ux * g.x0 + m.uy * g.y0);
    m.vx = -g.d / det / height;
    m.vy = g.a / det / height;
    m.vt = -(m.vx * g.x0 + m.vy * g.y0);
    return m;
}

std::string projection_text_from_geokeys(const std::optional<std::vector<std::uint16_t>>& directory,
                                         std::string_view ascii_params) {
    if (!directory) return {};
    if (!is_valid_utf8(ascii_params)) ascii_params = {};
    auto on_boundary = [&](std::size_t i) {
        return i == 0 || i >= ascii_params.size() || (static_cast<unsigned char>(ascii_params[i]) & 0xC0) != 0x80;
    };
    std::optional<std::uint16_t> code;
    bool citation_taken = false;
    std::string citation;
    const auto& keys = *directory;
    for (std::size_t e = 4; e + 4 <= keys.size(); e += 4) {
        std::uint16_t id = keys[e], location = keys[e + 1], count = keys[e + 2], value = keys[e + 3];
        if (id == 3072) {
            if (location == 0) code = value;
        } else if (id == 2048) {
            if (location == 0 && !code) code = value;
        } else if ((id == 1026 || id == 3073) && location == tag_geo_ascii_params && !citation_taken) {
            std::size_t begin = value;
            if (begin > ascii_params.size()) continue;
            std::size_t end = std::min<std::size_t>(begin + count, ascii_params.size());
            if (!on_boundary(begin) || !on_boundary(end)) continue;
            std::string_view text = ascii_params.substr(begin, end - begin);
            while (!text.empty() && text.back() == '|') text.remove_suffix(1);
            citation = std::string(trim_unicode_whitespace(text));
            citation_taken = true;
        }
    }
    if (code && !citation.empty()) return fmt::format("EPSG:{} ({})", *code, citation);
    if (code) return fmt::format("EPSG:{}", *code);
    return citation;
}

bool raster_is_pixel_is_point(const std::optional<std::vector<std::uint16_t>>& directory) {
    if (!directory) return false;
    const auto& keys = *directory;
    for (std::size_t e = 4; e + 4 <= keys.size(); e += 4)
        if (keys[e] == 1025 && keys[e + 1] == 0) return keys[e + 3] == 2;  // GTRasterTypeGeoKey
    return false;
}

std::size_t choose_overview(const std::vector<OverviewCandidate>& overviews, std::uint32_t limit) {
    const OverviewCandidate* best = nullptr;
    for (const OverviewCandidate& o : overviews)
        if (o.larger_side >= limit && (!best || o.larger_side < best->larger_side)) best = &o;
    if (best) return best->image;
    for (const OverviewCandidate& o : overviews)
        if (o.larger_side < limit && (!best || o.larger_side >= best->larger_side)) best = &o;
    return best ? best->image : 0;
}

std::array<std::uint8_t, 4> average_rgba_accumulator(std::uint64_t sum_r, std::uint64_t sum_g, std::uint64_t sum_b,
                                                     std::uint64_t sum_a, std::uint64_t count) {
    return average_rgba(sum_r, sum_g, sum_b, sum_a, count);
}

std::array<std::uint8_t, 3> ycbcr_to_rgb(std::uint8_t y, std::uint8_t cb, std::uint8_t cr) {
    float fy = y, fcb = static_cast<float>(cb) - 128.0f, fcr = static_cast<float>(cr) - 128.0f;
    auto to_byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f)); };
    return {to_byte(fy + 1.402f * fcr), to_byte(fy - 0.344136f * fcb - 0.714136f * fcr), to_byte(fy + 1.772f * fcb)};
}

std::array<std::size_t, 3> gdal_rgb_band_indices(const std::optional<std::string>& gdal_metadata, std::size_t bands) {
    const std::array<std::size_t, 3> fallback{0, 1, 2};
    if (!gdal_metadata) return fallback;
    std::string_view text = *gdal_metadata;
    struct Description {
        std::uint64_t band;
        std::string text;
    };
    std::vector<Description> descriptions;
    constexpr std::string_view item_mark = "<Item ";
    std::size_t start = 0;
    for (;;) {
        std::size_t next = text.find(item_mark, start);
        std::string_view piece = text.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
        do {
            if (piece.find("name=\"DESCRIPTION\"") == std::string_view::npos) break;
            std::size_t sample = piece.find("sample=\"");
            if (sample == std::string_view::npos) break;
            std::size_t value_start = sample + 8;
            std::size_t value_end = piece.find('"', value_start);
            if (value_end == std::string_view::npos) break;
            std::string_view digits = piece.substr(value_start, value_end - value_start);
            if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
            std::uint64_t band = 0;
            auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), band);
            if (digits.empty() || ec != std::errc{} || ptr != digits.data() + digits.size()) break;
            std::size_t open_end = piece.find('>');
            if (open_end == std::string_view::npos) break;
            std::size_t close = piece.find("</Item>", open_end + 1);
            if (close == std::string_view::npos) break;
            std::string description =
                ascii_lower(trim_unicode_whitespace(piece.substr(open_end + 1, close - open_end - 1)));
            descriptions.push_back({band, std::move(description)});
        } while (false);
        if (next == std::string_view::npos) break;
        start = next + item_mark.size();
    }
    std::array<std::size_t, 3> chosen{};
    const std::string_view colors[3] = {"red", "green", "blue"};
    for (int c = 0; c < 3; ++c) {
        const std::string_view name = colors[c];
        const Description* match = nullptr;
        for (const Description& d : descriptions) {
            std::string_view t = d.text;
            bool named = t == name || (t.size() > name.size() && t.ends_with(name) &&
                                       (t[t.size() - name.size() - 1] == '_' || t[t.size() - name.size() - 1] == '-'));
            if (named) {
                match = &d;
                break;
            }
        }
        if (!match || match->band >= bands) return fallback;
        chosen[static_cast<std::size_t>(c)] = static_cast<std::size_t>(match->band);
    }
    return chosen;
}

std::optional<float> parse_gdal_nodata(std::string_view text) {
    while (!text.empty() && text.front() == '\0') text.remove_prefix(1);
    while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    text = trim_unicode_whitespace(text);
    if (text.empty() || text.find('(') != std::string_view::npos) return std::nullopt;
    std::string_view body = text;
    bool negative = false;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
        if (!body.empty() && (body.front() == '+' || body.front() == '-')) return std::nullopt;
    }
    float value = 0.0f;
    auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (ptr != body.data() + body.size() || body.empty()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Beyond the float range: the nearest float is an infinity or zero.
        long double wide = 0.0L;
        std::from_chars(body.data(), body.data() + body.size(), wide, std::chars_format::general);
        value = std::abs(wide) > 1.0L ? std::numeric_limits<float>::infinity() : 0.0f;
    } else if (ec != std::errc{}) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::vector<std::uint8_t> stretch_float_accumulators(std::span<const double> sums, std::span<const std::uint64_t> counts,
                                                     std::size_t pixel_count) {
    std::vector<double> s(sums.begin(), sums.begin() + static_cast<std::ptrdiff_t>(pixel_count * 3));
    std::vector<std::uint64_t> c(counts.begin(), counts.begin() + static_cast<std::ptrdiff_t>(pixel_count));
    return stretch(s, c);
}

namespace {

// The reader; `full_picture`, when given, is the full-resolution picture of the file's first image that an
// earlier read made, from which a preview of that image is averaged instead of being decoded again.
Result<RasterImage> read_raster(std::span<const std::byte> bytes, std::string_view display_name, std::uint32_t limit,
                                const std::vector<std::uint8_t>* full_picture) {
    const std::string name(display_name);
    auto opened = TiffDecoder::open(bytes);
    if (!opened) return fail(std::move(opened.error()).context("Failed to read raster {}", name));
    TiffDecoder& decoder = *opened;

    const std::uint32_t w0 = decoder.width(), h0 = decoder.height();
    if (w0 == 0 || h0 == 0) return fail("Raster {} has no pixels", name);
    auto geo = geotransform_from_tags(decoder.double_tag(tag_model_transformation),
                                      decoder.double_tag(tag_model_pixel_scale), decoder.double_tag(tag_model_tiepoint));
    if (!geo)
        return fail(Error("Missing ModelTransformation or PixelScale/Tiepoint GeoTIFF tags")
                        .context("Raster {} has no usable geotransform", name));
    const auto geokeys = decoder.short_tag(tag_geo_key_directory);
    if (raster_is_pixel_is_point(geokeys)) {
        // The tie point names the centre of the top-left pixel: move the origin to its outer corner.
        geo->x0 -= 0.5 * (geo->a + geo->b);
        geo->y0 -= 0.5 * (geo->d + geo->e);
    }
    const double det = geo->a * geo->e - geo->b * geo->d;
    if (!std::isfinite(det) || std::abs(det) <= std::numeric_limits<double>::epsilon())
        return fail(Error("Raster has a singular geotransform").context("Raster {} has an invalid geotransform", name));
    // A tie point or translation that is not finite (or that overflows the mapping) would place the picture
    // nowhere: it could be neither drawn nor draped, and a project could not store where it lies.
    const WorldToUv world_to_uv = world_to_uv_from_geotransform(*geo, w0, h0);
    const auto placement = world_to_uv.as_array();
    if (!std::all_of(placement.begin(), placement.end(), [](double c) { return std::isfinite(c); }))
        return fail(Error("Raster has a geotransform that is not finite").context("Raster {} has an invalid geotransform", name));
    std::string projection = projection_text_from_geokeys(geokeys,
                                                          decoder.ascii_tag(tag_geo_ascii_params).value_or(""));

    const std::uint32_t L = std::max<std::uint32_t>(limit, 1);
    std::size_t image_index = 0;
    if (std::max(w0, h0) > L) {
        std::vector<OverviewCandidate> overviews;
        for (std::size_t index = 1; index <= 0xFFFF; ++index) {
            auto info = decoder.image_info(index);
            if (!info) break;
            if (info->new_subfile_type && (*info->new_subfile_type & 5) == 1)
                overviews.push_back({index, std::max(info->width, info->height)});
        }
        image_index = choose_overview(overviews, L);
        if (image_index != 0) VANTRIC_TRY(decoder.set_image(image_index));
    }
    const bool planar = decoder.planar();
    const TiffColorType type = VANTRIC_TRY(decoder.color_type());

    std::optional<IntegerLayout> layout;
    bool float_path = false;
    const bool integer_bits = type.bits == 8 || type.bits == 16;
    switch (type.kind) {
        case TiffColorKind::Gray: if (integer_bits) layout = IntegerLayout::Gray; break;
        case TiffColorKind::GrayAlpha: if (integer_bits) layout = IntegerLayout::GrayAlpha; break;
        case TiffColorKind::Rgb: if (integer_bits) layout = IntegerLayout::Rgb; break;
        case TiffColorKind::Rgba: if (integer_bits) layout = IntegerLayout::Rgba; break;
        case TiffColorKind::YCbCr: if (type.bits == 8) layout = IntegerLayout::YCbCr; break;
        case TiffColorKind::Multiband: {
            auto formats = decoder.sample_formats();
            float_path = type.bits == 32 && type.samples >= 3 && formats && !formats->empty() &&
                         std::all_of(formats->begin(), formats->end(), [](std::uint16_t f) { return f == 3; });
            break;
        }
        default: break;
    }
    if (!layout && !float_path) return fail("Raster {} has unsupported pixel format {}", name, type.debug_text());

    ReadGeometry g{};
    g.w = decoder.width();
    g.h = decoder.height();
    if (g.w == 0 || g.h == 0) return fail("Raster {} has no pixels", name);
    if (layout) {
        const auto formats = decoder.sample_formats();
        g.signed_samples = formats && !formats->empty() && formats->front() == 2;
        g.white_is_zero = decoder.photometric() == 0 && (*layout == IntegerLayout::Gray || *layout == IntegerLayout::GrayAlpha);
    }
    // The pixels a header declares must be held by the strips or tiles the file has: stored bytes expand at
    // most a few times uncompressed (subsampled colour) and by a bounded ratio compressed. This refuses a
    // small file that claims a huge picture before anything is reserved for it. Bytes that several strips or
    // tiles point at hold data once, so a file cannot claim a picture by naming one stream many times.
    {
        const std::uint64_t present = distinct_chunk_bytes(decoder);
        const std::uint64_t ratio = decoder.compressed() ? max_compression_ratio : 4;
        const long double declared = static_cast<long double>(g.w) * static_cast<long double>(g.h) *
                                     static_cast<long double>(std::max<std::uint16_t>(type.samples, 1)) *
                                     static_cast<long double>(std::max<std::uint16_t>(type.bits, 1)) / 8.0L;
        if (declared > static_cast<long double>(present) * static_cast<long double>(ratio))
            return fail(Error::format("its strips or tiles hold {} bytes, too few for {}x{} pixels", present, g.w, g.h)
                            .context("Failed to decode raster {}", name));
    }
    const double scale = std::min(static_cast<double>(L) / static_cast<double>(std::max(g.w, g.h)), 1.0);
    auto preview_side = [&](std::uint64_t side) {
        double v = std::round(static_cast<double>(side) * scale);
        return std::max<std::uint64_t>(static_cast<std::uint64_t>(std::clamp(v, 0.0, 4294967295.0)), 1);
    };
    g.pw = preview_side(g.w);
    g.ph = preview_side(g.h);
    g.planar = planar;
    if (g.pw * g.ph > max_output_pixels)
        return fail("Raster {} is too large to decode ({}x{} pixels)", name, g.w, g.h);
    g.tw = decoder.chunk_width();
    g.th = decoder.chunk_height();
    if (g.tw == 0 || g.th == 0) return fail("Raster {} has an invalid chunk layout", name);
    g.cx = (g.w + g.tw - 1) / g.tw;
    g.cy = (g.h + g.th - 1) / g.th;
    {
        const long double bytes_per_chunk = static_cast<long double>(g.tw) * static_cast<long double>(g.th) *
                                            std::max<std::uint16_t>(type.samples, 1) *
                                            std::max<std::uint16_t>(type.bits, 8) / 8.0L;
        g.chunk_bytes = static_cast<std::uint64_t>(std::min(bytes_per_chunk, 1e15L));
    }

    // Every strip or tile is decoded on a worker thread, by a decoder of that thread's own.
    ThreadDecoders decoders(bytes, image_index);
    const bool one_to_one = g.pw == g.w && g.ph == g.h;
    std::vector<std::uint8_t> pixels;
    try {
        if (layout) {
            if (one_to_one) {
                DirectRgba sink(g.pw * g.ph);
                VANTRIC_TRY(accumulate_integer(decoders, g, *layout, name, ChunkOrder::Any, sink));
                pixels = sink.finish();
            } else {
                const std::uint64_t per_pixel = ((g.w + g.pw - 1) / g.pw + 1) * ((g.h + g.ph - 1) / g.ph + 1);
                const bool narrow = per_pixel < (std::uint64_t{1} << 32) / (255 * 255);
                if (full_picture && image_index == 0) {
                    const bool grey = *layout == IntegerLayout::Gray;
                    pixels = narrow ? grey ? average_picture_into_preview<std::uint32_t, true>(*full_picture, g)
                                           : average_picture_into_preview<std::uint32_t, false>(*full_picture, g)
                           : grey ? average_picture_into_preview<std::uint64_t, true>(*full_picture, g)
                                  : average_picture_into_preview<std::uint64_t, false>(*full_picture, g);
                } else if (narrow) {
                    RgbaAccumulators<std::uint32_t> acc(g.pw * g.ph);
                    VANTRIC_TRY(accumulate_integer(decoders, g, *layout, name, ChunkOrder::InOrder, acc));
                    pixels = acc.finish();
                } else {
                    RgbaAccumulators<std::uint64_t> acc(g.pw * g.ph);
                    VANTRIC_TRY(accumulate_integer(decoders, g, *layout, name, ChunkOrder::InOrder, acc));
                    pixels = acc.finish();
                }
            }
        } else {
            const auto rgb = gdal_rgb_band_indices(decoder.ascii_tag(tag_gdal_metadata), type.samples);
            std::optional<float> nodata;
            if (auto text = decoder.ascii_tag(tag_gdal_nodata)) nodata = parse_gdal_nodata(*text);
            if (one_to_one) {
                ThreadFloatRanges ranges;
                VANTRIC_TRY(accumulate_float(decoders, g, type.samples, rgb, nodata, name, ChunkOrder::Any, ranges));
                const FloatRange range = ranges.joined();
                DirectStretch sink(range, g.pw * g.ph);
                VANTRIC_TRY(accumulate_float(decoders, g, type.samples, rgb, nodata, name, ChunkOrder::Any, sink));
                pixels = std::move(sink.out);
            } else {
                FloatAccumulators<double, std::uint64_t> acc(g.pw * g.ph);
                VANTRIC_TRY(accumulate_float(decoders, g, type.samples, rgb, nodata, name, ChunkOrder::InOrder, acc));
                pixels = stretch(acc.sums, acc.counts);
            }
        }
    } catch (const std::bad_alloc&) {
        return fail("Raster {} is too large to decode ({}x{} pixels)", name, g.w, g.h);
    }

    RasterImage image;
    image.name = raster_display_name(std::filesystem::path(name));
    image.source_path = std::filesystem::path(name);
    image.projection = std::move(projection);
    image.driver_name = "GeoTIFF";
    image.image = std::make_shared<const std::vector<std::uint8_t>>(std::move(pixels));
    image.preview = image.image;
    image.source_size = {w0, h0};
    image.preview_size = {static_cast<std::uint32_t>(g.pw), static_cast<std::uint32_t>(g.ph)};
    image.world_to_uv = world_to_uv;
    return image;
}

}  // namespace

Result<RasterImage> read_geotiff_raster(std::span<const std::byte> bytes, std::string_view display_name,
                                        std::uint32_t limit) {
    return read_raster(bytes, display_name, limit, nullptr);
}

Result<RasterImage> run_raster_import(const std::filesystem::path& path, std::uint32_t preview_limit) {
    auto bytes = read_whole_file(path);
    if (!bytes) return fail(std::move(bytes.error()).context("Failed to open raster {}", path.string()));
    std::span<const std::byte> data(reinterpret_cast<const std::byte*>(bytes->data()), bytes->size());
    RasterImage full = VANTRIC_TRY(read_geotiff_raster(data, path.string(), no_preview_limit));
    const std::uint32_t L = std::max<std::uint32_t>(preview_limit, 1);
    if (std::max(full.source_size.width, full.source_size.height) > L) {
        // The preview of the first image is averaged from the picture just decoded; one read from a
        // reduced-resolution image of the file, or through the float stretch, decodes its own.
        RasterImage reduced = VANTRIC_TRY(read_raster(data, path.string(), preview_limit, full.image.get()));
        full.preview = std::move(reduced.preview);
        full.preview_size = reduced.preview_size;
    }
    return full;
}

}  // namespace vantric::formats::geotiff
