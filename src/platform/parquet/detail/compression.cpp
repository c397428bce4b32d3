/*
 * Compresses and decompresses Parquet page data with libdeflate, Snappy or Zstandard, chosen by
 * codec. Decompression fills a buffer of exactly the size the page header declares and treats any
 * other length as an error; a separate check judges from the two sizes alone whether that
 * declaration is possible. Compression sizes the output to the codec's worst case and then cuts it
 * to what was produced. The gzip paths reuse libdeflate objects kept per thread, so calls on
 * different threads share no state.
 */
#include "platform/parquet/detail/compression.h"

#include <libdeflate.h>
#include <snappy-c.h>
#include <zstd.h>

#include <algorithm>
#include <memory>

namespace vantric::platform::parquet::detail {
namespace {

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};
struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One decompressor per thread: they are cheap to keep and not safe to share.
libdeflate_decompressor* thread_decompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d(libdeflate_alloc_decompressor());
    return d.get();
}

// Keeps one compressor per thread and replaces it when the level changes, because libdeflate fixes
// the level at allocation. Alternating between two levels therefore allocates on every call.
libdeflate_compressor* thread_compressor(int level) {
    thread_local int current_level = -1;
    thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> c;
    // A failed allocation leaves the pointer null, so the next call tries again even at the same
    // level.
    if (!c || current_level != level) {
        c.reset(libdeflate_alloc_compressor(level));
        current_level = level;
    }
    return c.get();
}

Status gunzip(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    libdeflate_decompressor* d = thread_decompressor();
    if (!d) return fail("could not allocate a gzip decompressor");
    std::size_t in_pos = 0, out_pos = 0;
    // Some writers store one page as several gzip members back to back.
    while (in_pos < in.size()) {
        std::size_t consumed = 0, produced = 0;
        // Passing &produced allows a member to yield less than the space left, which is needed
        // when several members fill one page. The total is checked after the loop.
        const libdeflate_result result = libdeflate_gzip_decompress_ex(
            d, in.data() + in_pos, in.size() - in_pos, out.data() + out_pos, out.size() - out_pos, &consumed, &produced);
        if (result == LIBDEFLATE_INSUFFICIENT_SPACE)
            return fail("GZIP data decompresses to more than the {} bytes the page header declares", out.size());
        if (result != LIBDEFLATE_SUCCESS) return fail("damaged GZIP data");
        // Both positions advance together: members yielding 1000 and 500 bytes land at offsets 0
        // and 1000 and fill a page declared as 1500.
        in_pos += consumed;
        out_pos += produced;
        // Without progress the loop would never end.
        if (consumed == 0) break;
        if (out_pos == out.size()) {
            // Trailing zero padding after the last member is tolerated.
            bool only_padding = true;
            // Non-zero bytes after a full buffer are not ignored: the loop goes on and decodes
            // them as another member, which has to be valid and empty to pass.
            for (std::size_t i = in_pos; i < in.size(); ++i) only_padding = only_padding && in[i] == 0;
            if (only_padding) break;
        }
    }
    // Catches data that ends early, including empty input for a page that should hold bytes.
    if (out_pos != out.size())
        return fail("GZIP data decompresses to {} bytes, not the {} bytes the page header declares", out_pos, out.size());
    return {};
}

}  // namespace

Status plausible_decompressed_size(Compression codec, std::uint64_t compressed, std::uint64_t uncompressed) {
    std::uint64_t ratio = 1;
    switch (codec) {
        case Compression::Uncompressed: ratio = 1; break;
        case Compression::Gzip: ratio = 1100; break;      // deflate expands at most about 1032 times
        case Compression::Snappy: ratio = 64; break;      // a 2-byte copy element emits at most 64 bytes
        case Compression::Zstd: ratio = 32768; break;     // an RLE block of 128 KiB from 4 bytes
        default: ratio = 1100; break;
    }
    // Stored pages must match exactly, so the ratio plays no part for them.
    if (codec == Compression::Uncompressed) {
        if (uncompressed != compressed)
            return fail("uncompressed page declares {} bytes but stores {}", uncompressed, compressed);
        return {};
    }
    // The constant leaves room for very small pages. For gzip, 100 stored bytes allow up to 100 *
    // 1100 + 4096 = 114,096 bytes; for Snappy the same input allows 10,496.
    if (uncompressed > compressed * ratio + 4096)
        return fail("{} page of {} bytes cannot decompress to the {} bytes its header declares", compression_name(codec),
                    compressed, uncompressed);
    return {};
}

Status decompress(Compression codec, std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    switch (codec) {
        case Compression::Uncompressed:
            if (in.size() != out.size()) return fail("uncompressed page size mismatch");
            if (!in.empty()) std::copy(in.begin(), in.end(), out.begin());
            return {};
        case Compression::Gzip: return gunzip(in, out);
        case Compression::Snappy: {
            std::size_t length = 0;
            // Snappy data begins with its decompressed length, so a mismatch is found before
            // anything is written to the output.
            if (snappy_uncompressed_length(reinterpret_cast<const char*>(in.data()), in.size(), &length) != SNAPPY_OK)
                return fail("damaged SNAPPY data");
            if (length != out.size())
                return fail("SNAPPY data decompresses to {} bytes, not the {} bytes the page header declares", length, out.size());
            // Capacity on the way in, bytes written on the way out.
            std::size_t produced = out.size();
            if (snappy_uncompress(reinterpret_cast<const char*>(in.data()), in.size(), reinterpret_cast<char*>(out.data()),
                                  &produced) != SNAPPY_OK || produced != out.size())
                return fail("damaged SNAPPY data");
            return {};
        }
        case Compression::Zstd: {
            const std::size_t produced = ZSTD_decompress(out.data(), out.size(), in.data(), in.size());
            // Zstandard returns sizes and error codes in the same integer, so the error test must
            // come before the comparison.
            if (ZSTD_isError(produced)) return fail("damaged ZSTD data: {}", ZSTD_getErrorName(produced));
            if (produced != out.size())
                return fail("ZSTD data decompresses to {} bytes, not the {} bytes the page header declares", produced, out.size());
            return {};
        }
        default: return fail("unsupported compression codec {}", compression_name(codec));
    }
}

// Replaces whatever out held; after a failure its contents are not meaningful.
Status compress(Compression codec, int level, std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
    switch (codec) {
        case Compression::Uncompressed:
            out.assign(in.begin(), in.end());
            return {};
        case Compression::Gzip: {
            // Libdeflate accepts levels 0 to 12, so 20 becomes 12 and -3 becomes 0. Snappy has no
            // level, and Zstandard receives it unchanged.
            libdeflate_compressor* c = thread_compressor(std::clamp(level, 0, 12));
            if (!c) return fail("could not allocate a gzip compressor");
            out.resize(libdeflate_gzip_compress_bound(c, in.size()));
            const std::size_t n = libdeflate_gzip_compress(c, in.data(), in.size(), out.data(), out.size());
            // Libdeflate reports failure as a size of 0; even empty input gives a gzip header and
            // trailer.
            if (n == 0) return fail("GZIP compression failed");
            out.resize(n);
            return {};
        }
        case Compression::Snappy: {
            std::size_t n = snappy_max_compressed_length(in.size());
            out.resize(n);
            if (snappy_compress(reinterpret_cast<const char*>(in.data()), in.size(), reinterpret_cast<char*>(out.data()), &n) !=
                SNAPPY_OK)
                return fail("SNAPPY compression failed");
            out.resize(n);
            return {};
        }
        case Compression::Zstd: {
            out.resize(ZSTD_compressBound(in.size()));
            const std::size_t n = ZSTD_compress(out.data(), out.size(), in.data(), in.size(), level);
            if (ZSTD_isError(n)) return fail("ZSTD compression failed: {}", ZSTD_getErrorName(n));
            out.resize(n);
            return {};
        }
        default: return fail("compression codec {} is not supported for writing", compression_name(codec));
    }
}

}  // namespace vantric::platform::parquet::detail
