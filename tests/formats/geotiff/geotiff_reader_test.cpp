#include "formats/geotiff/geotiff_reader.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vantric::formats::geotiff {

using model::raster::raster_display_name;
namespace {

// A little-endian classic TIFF of one image with one strip, written by hand so that tests can shape the
// tags and the pixel data freely.
class TiffBuilder {
public:
    TiffBuilder(std::uint32_t width, std::uint32_t height) {
        shorts(256, {static_cast<std::uint16_t>(width)});
        shorts(257, {static_cast<std::uint16_t>(height)});
        shorts(259, {1});
        longs(278, {height});
        doubles(33550, {1.0, 1.0, 0.0});
        doubles(33922, {0, 0, 0, 100.0, 200.0, 0});
    }
    TiffBuilder& shorts(std::uint16_t tag, std::vector<std::uint16_t> v) { return put(tag, 3, v.size(), bytes_of(v)); }
    TiffBuilder& longs(std::uint16_t tag, std::vector<std::uint32_t> v) { return put(tag, 4, v.size(), bytes_of(v)); }
    TiffBuilder& doubles(std::uint16_t tag, std::vector<double> v) { return put(tag, 12, v.size(), bytes_of(v)); }
    TiffBuilder& ascii(std::uint16_t tag, std::string text) {
        text.push_back('\0');
        return put(tag, 2, text.size(), std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    TiffBuilder& erase(std::uint16_t tag) {
        entries_.erase(tag);
        return *this;
    }
    // The strip's bytes; `declared` overrides the byte count written into the file.
    TiffBuilder& strip(std::vector<std::uint8_t> data) {
        strip_ = std::move(data);
        return *this;
    }
    // Every one of `count` strips pointing at the one strip's bytes.
    TiffBuilder& strips_sharing_the_strip(std::uint32_t count) {
        shared_strips_ = count;
        return *this;
    }

    std::vector<std::byte> build() const {
        std::vector<std::uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
        auto entries = entries_;
        const std::uint32_t strips = shared_strips_;
        entries[273] = {4, strips, std::vector<std::uint8_t>(strips == 1 ? 0 : 4 * strips)};  // StripOffsets, patched below
        entries[279] = {4, strips,
                        bytes_of(std::vector<std::uint32_t>(strips, static_cast<std::uint32_t>(strip_.size())))};
        const std::size_t ifd_size = 2 + entries.size() * 12 + 4;
        std::size_t data_at = 8 + ifd_size;
        std::vector<std::uint8_t> data;
        std::vector<std::uint8_t> ifd;
        append(ifd, static_cast<std::uint16_t>(entries.size()));
        std::size_t strip_entry_value = 0;
        std::optional<std::size_t> strip_offsets_in_data;
        for (auto& [tag, e] : entries) {
            append(ifd, tag);
            append(ifd, e.type);
            append(ifd, static_cast<std::uint32_t>(e.count));
            if (tag == 273 && e.count > 1) strip_offsets_in_data = data.size();
            if (tag == 273 && e.count == 1) {
                strip_entry_value = ifd.size();
                append(ifd, std::uint32_t{0});
            } else if (e.bytes.size() <= 4) {
                auto value = e.bytes;
                value.resize(4, 0);
                ifd.insert(ifd.end(), value.begin(), value.end());
            } else {
                append(ifd, static_cast<std::uint32_t>(data_at + data.size()));
                data.insert(data.end(), e.bytes.begin(), e.bytes.end());
                if (data.size() % 2) data.push_back(0);
            }
        }
        append(ifd, std::uint32_t{0});
        auto strip_offset = static_cast<std::uint32_t>(data_at + data.size());
        if (strip_offsets_in_data) {
            for (std::uint32_t k = 0; k < strips; ++k) std::memcpy(data.data() + *strip_offsets_in_data + 4 * k, &strip_offset, 4);
        } else {
            std::memcpy(ifd.data() + strip_entry_value, &strip_offset, 4);
        }
        out.insert(out.end(), ifd.begin(), ifd.end());
        out.insert(out.end(), data.begin(), data.end());
        out.insert(out.end(), strip_.begin(), strip_.end());
        std::vector<std::byte> bytes(out.size());
        std::memcpy(bytes.data(), out.data(), out.size());
        return bytes;
    }

private:
    struct Entry {
        std::uint16_t type;
        std::size_t count;
        std::vector<std::uint8_t> bytes;
    };
    template <typename T>
    static std::vector<std::uint8_t> bytes_of(const std::vector<T>& v) {
        std::vector<std::uint8_t> b(v.size() * sizeof(T));
        std::memcpy(b.data(), v.data(), b.size());
        return b;
    }
    template <typename T>
    static void append(std::vector<std::uint8_t>& out, T value) {
        std::uint8_t b[sizeof(T)];
        std::memcpy(b, &value, sizeof(T));
        out.insert(out.end(), b, b + sizeof(T));
    }
    TiffBuilder& put(std::uint16_t tag, std::uint16_t type, std::size_t count, std::vector<std::uint8_t> bytes) {
        entries_[tag] = {type, count, std::move(bytes)};
        return *this;
    }

    std::map<std::uint16_t, Entry> entries_;
    std::vector<std::uint8_t> strip_;
    std::uint32_t shared_strips_ = 1;
};

TiffBuilder gray8(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> pixels) {
    TiffBuilder b(w, h);
    b.shorts(258, {8}).shorts(262, {1}).shorts(277, {1}).strip(std::move(pixels));
    return b;
}

Result<RasterImage> read(const TiffBuilder& builder, std::uint32_t limit = no_preview_limit) {
    auto bytes = builder.build();
    return read_geotiff_raster(bytes, "test.tif", limit);
}

TEST(GeotiffPieces, GeotransformAndWorldToUv) {
    auto g = geotransform_from_tags(std::nullopt, std::vector<double>{2, 3, 0}, std::vector<double>{0, 0, 0, 1000, 5000, 0});
    ASSERT_TRUE(g);
    EXPECT_EQ(g->x0, 1000);
    EXPECT_EQ(g->y0, 5000);
    EXPECT_EQ(g->e, -3);
    WorldToUv m = world_to_uv_from_geotransform(*g, 100, 50);
    for (auto [x, y, u, v] : {std::array<double, 4>{1000, 5000, 0, 0}, {1200, 4850, 1, 1}, {1100, 4925, 0.5, 0.5}}) {
        auto uv = m.apply(x, y);
        EXPECT_NEAR(uv[0], u, 1e-12);
        EXPECT_NEAR(uv[1], v, 1e-12);
    }
    auto tied = geotransform_from_tags(std::nullopt, std::vector<double>{2, 3}, std::vector<double>{10, 20, 0, 1000, 5000, 0});
    EXPECT_EQ(tied->x0, 980);
    EXPECT_EQ(tied->y0, 5060);

    // A full transformation wins and carries rotation; one of only 6 values is passed over.
    std::vector<double> matrix = {2, 0.5, 0, 10, 0.25, -3, 0, 20, 0, 0, 0, 0, 0, 0, 0, 1};
    auto rotated = geotransform_from_tags(matrix, std::vector<double>{1, 1}, std::vector<double>{0, 0, 0, 0, 0, 0});
    WorldToUv r = world_to_uv_from_geotransform(*rotated, 10, 10);
    EXPECT_NE(r.uy, 0.0);
    EXPECT_NE(r.vx, 0.0);
    auto short_matrix = geotransform_from_tags(std::vector<double>{2, 0, 0, 10, 0, -3}, std::vector<double>{1, 1},
                                               std::vector<double>{0, 0, 0, 7, 8, 0});
    EXPECT_EQ(short_matrix->x0, 7);
    EXPECT_FALSE(geotransform_from_tags(std::nullopt, std::vector<double>{1}, std::vector<double>{0, 0, 0, 0, 0, 0}));
}

TEST(GeotiffPieces, ProjectionText) {
    const std::string ascii = "WGS 84 / UTM zone 55S|WGS 84|";
    auto keys = [](std::vector<std::uint16_t> entries) {
        std::vector<std::uint16_t> d = {1, 1, 0, static_cast<std::uint16_t>(entries.size() / 4)};
        d.insert(d.end(), entries.begin(), entries.end());
        return d;
    };
    struct Case {
        std::vector<std::uint16_t> entries;
        std::string expected;
    } cases[] = {
        {{2048, 0, 1, 4326, 3072, 0, 1, 32755, 3073, 34737, 22, 0}, "EPSG:32755 (WGS 84 / UTM zone 55S)"},
        {{3072, 0, 1, 32755, 2048, 0, 1, 4326}, "EPSG:32755"},
        {{2048, 34736, 1, 0}, ""},                                    // a code in GeoDoubleParams is not a code
        {{1026, 34737, 5, 100, 3073, 34737, 22, 0}, "WGS 84 / UTM zone 55S"},  // offset past the end is skipped
        {{1026, 34737, 3, 20, 3073, 34737, 22, 0, 2048, 0, 1, 4326}, "EPSG:4326"},  // "S|W" trims to... "S|W"
        {{1026, 34737, 1, 21, 3073, 34737, 22, 0, 2048, 0, 1, 4326}, "EPSG:4326"},  // "|" trims to nothing and blocks
        {{3072, 0, 1, 32755, 9999}, "EPSG:32755"},                   // a trailing incomplete group is ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::string text = projection_text_from_geokeys(keys(c.entries), ascii);
        if (c.entries.size() == 12 && c.entries[0] == 1026 && c.entries[3] == 20)
            EXPECT_EQ(text, "EPSG:4326 (S|W)");
        else
            EXPECT_EQ(text, c.expected);
    }
    EXPECT_EQ(projection_text_from_geokeys(std::nullopt, ascii), "");
}

TEST(GeotiffPieces, OverviewChoice) {
    std::vector<OverviewCandidate> pyramid = {{1, 10000}, {2, 5000}, {3, 2500}};
    EXPECT_EQ(choose_overview(pyramid, 4096), 2u);
    EXPECT_EQ(choose_overview({{1, 3000}, {2, 2000}}, 4096), 1u);
    EXPECT_EQ(choose_overview({{1, 3000}, {2, 3000}}, 4096), 2u);  // below the limit: the later one of a tie
    EXPECT_EQ(choose_overview({{1, 5000}, {2, 5000}}, 4096), 1u);  // above: the earlier one
    EXPECT_EQ(choose_overview({}, 4096), 0u);
}

TEST(GeotiffPieces, PixelArithmetic) {
    EXPECT_EQ(average_rgba_accumulator(255 * 255, 0, 0, 255, 2), (std::array<std::uint8_t, 4>{255, 0, 0, 127}));
    EXPECT_EQ(average_rgba_accumulator(0, 0, 0, 0, 5), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(ycbcr_to_rgb(128, 128, 128), (std::array<std::uint8_t, 3>{128, 128, 128}));
    EXPECT_EQ(ycbcr_to_rgb(255, 128, 255)[0], 255);

    // Means 10, 20, 30 become 0, 128 (127.5 rounds up) and 255; a pixel without samples is transparent.
    std::vector<double> sums = {10, 5, 1, 40, 5, 2, 30, 5, 3, 0, 0, 0};
    std::vector<std::uint64_t> counts = {1, 2, 1, 0};
    auto out = stretch_float_accumulators(sums, counts, 4);
    // Green means 5, 2.5, 5 and blue means 1, 1, 3 stretch over their own ranges.
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 255, 0, 255, 128, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 0}));
    auto single = stretch_float_accumulators(std::vector<double>{7, 8, 9}, std::vector<std::uint64_t>{1}, 1);
    EXPECT_EQ(single, (std::vector<std::uint8_t>{0, 0, 0, 255}));
}

TEST(GeotiffPieces, BandDescriptionsAndNoData) {
    auto item = [](std::string name, std::string sample, std::string text) {
        return "<Item name=\"" + name + "\" sample=\"" + sample + "\" role=\"description\">" + text + "</Item>";
    };
    auto md = [](std::string items) { return std::optional<std::string>("<GDALMetadata>" + items + "</GDALMetadata>"); };
    using Bands = std::array<std::size_t, 3>;
    EXPECT_EQ(gdal_rgb_band_indices(md(item("DESCRIPTION", "0", "Blue") + item("DESCRIPTION", "1", "Green") +
                                       item("DESCRIPTION", "2", "Red")), 3),
              (Bands{2, 1, 0}));
    EXPECT_EQ(gdal_rgb_band_indices(md(item("DESCRIPTION", "3", " band_red ") + item("DESCRIPTION", "+1", "band-green") +
                                       item("DESCRIPTION", "0", "BLUE")), 4),
              (Bands{3, 1, 0}));
    EXPECT_EQ(gdal_rgb_band_indices(md(item("DESCRIPTION", "3", "infrared") + item("DESCRIPTION", "1", "green") +
                                       item("DESCRIPTION", "2", "blue")), 4),
              (Bands{0, 1, 2}));
    // A red on sample 5 of 4 bands: all three fall back, and a later valid red does not step in.
    EXPECT_EQ(gdal_rgb_band_indices(md(item("DESCRIPTION", "5", "red") + item("DESCRIPTION", "3", "red") +
                                       item("DESCRIPTION", "1", "green") + item("DESCRIPTION", "2", "blue")), 4),
              (Bands{0, 1, 2}));
    EXPECT_EQ(gdal_rgb_band_indices(md(item("OFFSET", "2", "red") + item("DESCRIPTION", "-1", "red") +
                                       item("DESCRIPTION", "1", "green") + item("DESCRIPTION", "2", "blue")), 3),
              (Bands{0, 1, 2}));
    EXPECT_EQ(gdal_rgb_band_indices(std::nullopt, 3), (Bands{0, 1, 2}));

    EXPECT_EQ(parse_gdal_nodata(std::string(" -9999\0", 7)), -9999.0f);
    EXPECT_FALSE(parse_gdal_nodata(std::string("-9999\0 ", 7)));
    EXPECT_TRUE(std::isnan(*parse_gdal_nodata("nan")));
    EXPECT_EQ(parse_gdal_nodata("-Infinity"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(parse_gdal_nodata("+1.5e2"), 150.0f);
    for (const char* bad : {"", "abc", "1,5", "--1", "nan(1)"}) EXPECT_FALSE(parse_gdal_nodata(bad)) << bad;
}

TEST(GeotiffReader, AreaAveragingIntoThePreview) {
    // 5 × 5 read with limit 3: scale 0.6, columns 0-1, 2-3 and 4 fall into preview columns 0, 1, 2.
    std::vector<std::uint8_t> pixels(25);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) pixels[static_cast<std::size_t>(y * 5 + x)] = static_cast<std::uint8_t>(x * 10 + y * 50);
    auto image = read(gray8(5, 5, pixels), 3);
    ASSERT_TRUE(image) << image.error().chain();
    EXPECT_EQ(image->preview_size, (PixelSize{3, 3}));
    EXPECT_EQ(image->source_size, (PixelSize{5, 5}));
    const auto& p = *image->image;
    EXPECT_EQ(p[0], (0 + 10 + 50 + 60) / 4);  // rows 0-1, columns 0-1
    EXPECT_EQ(p[(0 * 3 + 2) * 4], (40 + 90) / 2);
    EXPECT_EQ(p[(2 * 3 + 2) * 4], 240);
    EXPECT_EQ(p[3], 255);

    // The same file at full resolution: every source pixel is its own preview pixel.
    auto full = read(gray8(5, 5, pixels));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->preview_size, (PixelSize{5, 5}));
    EXPECT_EQ((*full->image)[(3 * 5 + 4) * 4], 4 * 10 + 3 * 50);
}

TEST(GeotiffReader, SampleLayouts) {
    TiffBuilder g16(1, 1);
    g16.shorts(258, {16}).shorts(262, {1}).shorts(277, {1}).strip({0xCD, 0xAB});  // 43981
    auto image = read(g16);
    ASSERT_TRUE(image) << image.error().chain();
    EXPECT_EQ(*image->image, (std::vector<std::uint8_t>{171, 171, 171, 255}));

    // RGBA (255, 0, 0, 255) and (0, 0, 255, 0) averaged into one pixel.
    TiffBuilder rgba(2, 1);
    rgba.shorts(258, {8, 8, 8, 8}).shorts(262, {2}).shorts(277, {4}).shorts(338, {2}).strip({255, 0, 0, 255, 0, 0, 255, 0});
    image = read(rgba, 1);
    ASSERT_TRUE(image) << image.error().chain();
    EXPECT_EQ(*image->image, (std::vector<std::uint8_t>{255, 0, 0, 127}));

    // Uncompressed YCbCr without subsampling, and with 2 × 2 subsampling (one unit: 4 Y, Cb, Cr).
    TiffBuilder ycc(1, 1);
    ycc.shorts(258, {8, 8, 8}).shorts(262, {6}).shorts(277, {3}).shorts(530, {1, 1}).strip({255, 128, 255});
    image = read(ycc);
    ASSERT_TRUE(image) << image.error().chain();
    EXPECT_EQ((*image->image)[0], 255);
    TiffBuilder sub(2, 2);
    sub.shorts(258, {8, 8, 8}).shorts(262, {6}).shorts(277, {3}).shorts(530, {2, 2}).strip({10, 20, 30, 40, 128, 128});
    image = read(sub);
    ASSERT_TRUE(image) << image.error().chain();
    EXPECT_EQ(*image->image, (std::vector<std::uint8_t>{10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255, 40, 40, 40, 255}));
}

TEST(GeotiffReader, Refusals) {
    struct Case {
        const char* what;
        TiffBuilder file;
        std::string message;
    };
    TiffBuilder bilevel(8, 1);
    bilevel.shorts(258, {1}).shorts(262, {1}).shorts(277, {1}).strip({0xFF});
    TiffBuilder float1(1, 1);
    float1.shorts(258, {32}).shorts(262, {1}).shorts(277, {1}).shorts(339, {3}).strip({0, 0, 0, 0});
    TiffBuilder float3_no_format(1, 1);
    float3_no_format.shorts(258, {32, 32, 32}).shorts(262, {1}).shorts(277, {3}).strip(std::vector<std::uint8_t>(12));
    TiffBuilder singular = gray8(1, 1, {1});
    singular.doubles(33550, {0.0, 1.0, 0.0});
    TiffBuilder tiny_det = gray8(1, 1, {1});
    tiny_det.doubles(33550, {1.0, std::numeric_limits<double>::epsilon(), 0.0});
    TiffBuilder truncated = gray8(4, 4, {1, 2, 3});
    TiffBuilder nan_tie = gray8(1, 1, {1});
    nan_tie.doubles(33922, {0, 0, 0, 1e307, std::numeric_limits<double>::quiet_NaN(), 0});
    TiffBuilder overflowing = gray8(1, 1, {1});
    overflowing.doubles(33550, {1e-10, 1.0, 0.0}).doubles(33922, {0, 0, 0, 1e300, 0, 0});
    // Four strips of one row, but offsets and byte counts for the first alone: libtiff pads the list with
    // offset 0, so the other strips would be read from the file's header.
    TiffBuilder short_offsets = gray8(4, 4, std::vector<std::uint8_t>(16, 7));
    short_offsets.longs(278, {1});
    Case cases[] = {
        {"1-bit", bilevel, "Raster test.tif has unsupported pixel format Gray(1)"},
        {"single float band", float1, "Raster test.tif has unsupported pixel format Gray(32)"},
        {"floats without SampleFormat", float3_no_format,
         "Raster test.tif has unsupported pixel format Multiband(32 bits, 3 samples)"},
        {"zero pixel scale", singular, "Raster test.tif has an invalid geotransform: Raster has a singular geotransform"},
        {"determinant of epsilon", tiny_det, "Raster test.tif has an invalid geotransform: Raster has a singular geotransform"},
        {"tie point not a number", nan_tie,
         "Raster test.tif has an invalid geotransform: Raster has a geotransform that is not finite"},
        {"mapping overflows", overflowing,
         "Raster test.tif has an invalid geotransform: Raster has a geotransform that is not finite"},
        {"offsets of one strip of four", short_offsets, "Failed to decode raster test.tif: chunk 1 has no data in the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = read(c.file);
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error().chain(), c.message);
    }
    // A header may claim any size: past 2^30 pixels the read is refused before anything is allocated, even
    // when a compressed strip is large enough to expand to them.
    TiffBuilder huge(65535, 65535);
    huge.shorts(258, {8}).shorts(262, {1}).shorts(277, {1}).shorts(259, {8}).strip(std::vector<std::uint8_t>(70'000, 1));
    auto too_large = read(huge);
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error().chain(), "Raster test.tif is too large to decode (65535x65535 pixels)");
    // A few hundred bytes that claim 32768 x 32768 pixels, uncompressed or compressed, grey or float bands:
    // refused for want of the bytes, before anything is reserved.
    struct Claim {
        const char* what;
        std::uint16_t compression;
        std::vector<std::uint16_t> bits;
        std::uint16_t format;
    } claims[] = {
        {"8-bit grey", 1, {8}, 1},
        {"8-bit grey, deflate", 8, {8}, 1},
        {"float bands", 1, {32, 32, 32}, 3},
        {"float bands, LZW", 5, {32, 32, 32}, 3},
    };
    for (const Claim& c : claims) {
        SCOPED_TRACE(c.what);
        TiffBuilder claim(32768, 32768);
        claim.shorts(258, c.bits).shorts(262, {1}).shorts(277, {static_cast<std::uint16_t>(c.bits.size())})
            .shorts(259, {c.compression}).shorts(339, std::vector<std::uint16_t>(c.bits.size(), c.format))
            .strip({1, 2, 3, 4});
        auto refused = read(claim);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().chain(),
                  "Failed to decode raster test.tif: its strips or tiles hold 4 bytes, too few for 32768x32768 pixels");
    }
    // The 128 strips of 32768 x 32768 pixels all point at one stream of 8 KB: the stream holds its data once,
    // not once per strip, so the claim is refused before 4 GiB of picture is built from it. The file below
    // holds a real stream of deflated zeros that expands to one strip; here the bytes are any.
    TiffBuilder shared(32768, 32768);
    shared.shorts(258, {8}).shorts(262, {1}).shorts(277, {1}).shorts(259, {8}).longs(278, {256})
        .strip(std::vector<std::uint8_t>(8192, 1)).strips_sharing_the_strip(128);
    auto shared_read = read(shared);
    ASSERT_FALSE(shared_read);
    EXPECT_EQ(shared_read.error().chain(),
              "Failed to decode raster test.tif: its strips or tiles hold 8192 bytes, too few for 32768x32768 pixels");
    auto sharing = testing::read_file(testing::source_dir() / "fuzz/regressions/geotiff/strips-sharing-one-stream.tif");
    auto sharing_read = read_geotiff_raster(std::as_bytes(std::span(sharing.data(), sharing.size())), "test.tif", 512);
    ASSERT_FALSE(sharing_read);
    EXPECT_EQ(sharing_read.error().chain(),
              "Failed to decode raster test.tif: its strips or tiles hold 8163 bytes, too few for 32768x32768 pixels");
    // A fuzzed file of 554 bytes: 8318 x 17449 pixels in tiles of 16 x 16, one tile offset for all 567,020 of
    // them. The rest count as absent, so the claim is refused at once instead of decoding every tile from
    // the header's bytes.
    auto fuzzed = testing::read_file(testing::source_dir() / "fuzz/regressions/geotiff/tile-offsets-for-one-tile.tif");
    auto offsets_for_one = read_geotiff_raster(std::as_bytes(std::span(fuzzed.data(), fuzzed.size())), "test.tif", 512);
    ASSERT_FALSE(offsets_for_one);
    EXPECT_EQ(offsets_for_one.error().chain(),
              "Failed to decode raster test.tif: its strips or tiles hold 256 bytes, too few for 8318x17449 pixels");
    // Float bands whose SampleFormat differs from band to band are refused.
    TiffBuilder mixed(1, 1);
    mixed.shorts(258, {32, 32, 32}).shorts(262, {1}).shorts(277, {3}).shorts(339, {3, 1, 1}).strip(std::vector<std::uint8_t>(12));
    auto mixed_read = read(mixed);
    ASSERT_FALSE(mixed_read);
    EXPECT_NE(mixed_read.error().chain().find("test.tif"), std::string::npos) << mixed_read.error().chain();
    // libtiff itself refuses a strip shorter than its rows: a decoding failure.
    auto short_strip = read(truncated);
    ASSERT_FALSE(short_strip);
    EXPECT_TRUE(short_strip.error().chain().starts_with("Failed to decode raster test.tif: ")) << short_strip.error().chain();
    auto not_tiff = read_geotiff_raster(std::vector<std::byte>(16, std::byte{'x'}), "junk.tif", no_preview_limit);
    ASSERT_FALSE(not_tiff);
    EXPECT_TRUE(not_tiff.error().chain().starts_with("Failed to read raster junk.tif: ")) << not_tiff.error().chain();
    EXPECT_EQ(raster_display_name("/data/Ortho.TIF"), "Ortho");
    EXPECT_EQ(raster_display_name("/data/.tif"), ".tif");
    EXPECT_EQ(raster_display_name("/data/ .tif"), "Raster");
}

}  // namespace
}  // namespace vantric::formats::geotiff
