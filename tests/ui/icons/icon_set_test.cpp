#include "ui/icons/icon_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "ui/icons/embedded_resources.h"
#include "ui/icons/svg_rasterizer.h"

namespace vantric::ui::icons {
namespace {

// How many pixels of the image are not fully transparent, and the box they span.
struct Coverage {
    std::size_t opaque = 0;
    std::uint32_t min_x = ~0u, min_y = ~0u, max_x = 0, max_y = 0;
};

Coverage coverage(const RgbaImage& image) {
    Coverage c;
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x)
            if (image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4 + 3] > 0) {
                ++c.opaque;
                c.min_x = std::min(c.min_x, x), c.min_y = std::min(c.min_y, y);
                c.max_x = std::max(c.max_x, x), c.max_y = std::max(c.max_y, y);
            }
    return c;
}

std::string view_box_of(std::string_view svg) {
    static const std::regex view_box(R"re(viewBox="([^"]*)")re");
    std::match_results<std::string_view::const_iterator> m;
    if (!std::regex_search(svg.begin(), svg.end(), m, view_box)) return {};
    return m[1].str();
}

// The view boxes the toolbars rely on: the four drawing tools on 512, Create Text on 16, the rest on 24; the
// start screen's splash is a 500 × 120 picture.
std::string expected_view_box(std::string_view name) {
    if (name == "splash") return "0 0 500 120";
    if (name == "create_point" || name == "create_line" || name == "create_polyline" || name == "create_circle")
        return "0 0 512 512";
    if (name == "create_text") return "0 0 16 16";
    return "0 0 24 24";
}

// Writes the icons of one theme on that theme's panel colour into a PPM contact sheet, for a person to look at.
void write_contact_sheet(const std::filesystem::path& path, bool dark, std::uint32_t cell) {
    const auto list = icon_list();
    const std::uint32_t columns = 16, rows = static_cast<std::uint32_t>((list.size() + columns - 1) / columns);
    const std::uint32_t pad = cell / 2, step = cell + pad;
    const std::uint32_t width = columns * step + pad, height = rows * step + pad;
    const std::uint8_t ground = dark ? 27 : 248;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, ground);
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto image = rasterize_svg(icon_source(list[i].icon, dark).bytes, cell, cell);
        if (!image) continue;
        const std::uint32_t ox = pad + static_cast<std::uint32_t>(i % columns) * step;
        const std::uint32_t oy = pad + static_cast<std::uint32_t>(i / columns) * step;
        for (std::uint32_t y = 0; y < cell; ++y)
            for (std::uint32_t x = 0; x < cell; ++x) {
                const std::uint8_t* p = &image->pixels[(static_cast<std::size_t>(y) * cell + x) * 4];
                std::uint8_t* q = &rgb[(static_cast<std::size_t>(oy + y) * width + ox + x) * 3];
                for (int c = 0; c < 3; ++c) q[c] = static_cast<std::uint8_t>(p[c] + ground * (255 - p[3]) / 255);
            }
    }
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
}

TEST(IconSet, EveryIconHasItsDrawingsAndRendersAtTheToolbarSizes) {
    // 16: properties tabs, 19: 30-point toolbar buttons, 22: 26-point buttons; 38 and 44 on a 2× display.
    const std::uint32_t sizes[] = {16, 19, 22, 38, 44};
    std::set<std::string> used_paths;
    for (const IconInfo& info : icon_list()) {
        SCOPED_TRACE(std::string(info.name));
        for (const bool dark : {true, false}) {
            SCOPED_TRACE(dark ? "dark" : "light");
            const std::string folder = info.themed ? (dark ? "res/ui/icons_dark/" : "res/ui/icons_light/") : "res/ui/icons/";
            const std::string path = folder + std::string(info.name) + ".svg";
            EXPECT_EQ(icon_path(info.icon, dark), path);
            used_paths.insert(path);

            const IconSource source = icon_source(info.icon, dark);
            EXPECT_EQ(source.uri, "bytes://../../../" + path);
            ASSERT_FALSE(source.bytes.empty()) << path << " is not embedded";
            // The program's copy is the file in the source tree, byte for byte.
            EXPECT_EQ(source.bytes, testing::read_file(testing::source_dir() / path));
            EXPECT_EQ(view_box_of(source.bytes), expected_view_box(info.name));

            for (const std::uint32_t size : sizes) {
                auto image = rasterize_svg(source.bytes, size, size);
                ASSERT_TRUE(image) << image.error().chain();
                ASSERT_EQ(image->width, size);
                ASSERT_EQ(image->height, size);
                const Coverage c = coverage(*image);
                // Something is drawn, and the drawing is spread over the square rather than a speck in it.
                EXPECT_GT(c.opaque, static_cast<std::size_t>(size * size / 20)) << "at " << size;
                const std::uint32_t span_x = c.max_x - c.min_x + 1, span_y = c.max_y - c.min_y + 1;
                EXPECT_GE(std::max(span_x, span_y), size / 2) << "at " << size;
                EXPECT_GE(std::min(span_x, span_y), size / 4) << "at " << size;
            }
        }
        if (info.themed) {
            // The two drawings differ only in their white and black lines.
            std::string dark = std::string(icon_source(info.icon, true).bytes);
            std::string light = std::string(icon_source(info.icon, false).bytes);
            EXPECT_NE(dark, light);
            for (std::size_t at; (at = dark.find("#ffffff")) != std::string::npos;) dark.replace(at, 7, "#000000");
            EXPECT_EQ(dark, light);
        }
    }

    // Nothing is embedded under the icon folders that the set does not name, and both variants of a themed icon
    // live in their own folders only.
    for (const EmbeddedResource& file : embedded_resources()) {
        if (file.path.starts_with("res/ui/")) {
            EXPECT_TRUE(used_paths.contains(std::string(file.path))) << file.path;
        }
    }

    write_contact_sheet(testing::build_dir() / "test_artifacts" / "icons" / "icons_dark.ppm", true, 44);
    write_contact_sheet(testing::build_dir() / "test_artifacts" / "icons" / "icons_light.ppm", false, 44);
}

TEST(IconSet, DrawingsOnDifferentGridsFillTheSameSquare) {
    // create_point is drawn on a 512 grid with width "512", reset_view on a 24 grid with width "800px"; both
    // must come out scaled to the requested square, not to their stated sizes.
    for (const Icon icon : {Icon::CreatePoint, Icon::ResetView, Icon::CreateText}) {
        SCOPED_TRACE(std::string(icon_info(icon).name));
        auto image = rasterize_svg(icon_source(icon, true).bytes, 19, 19);
        ASSERT_TRUE(image) << image.error().chain();
        const Coverage c = coverage(*image);
        EXPECT_LE(c.max_x, 18u);
        EXPECT_GE(c.max_x - c.min_x + 1, 12u);
    }
}

TEST(IconSet, LogoIsEmbedded) {
    const IconSource logo = logo_source();
    EXPECT_EQ(logo.uri, "bytes://../../../res/logo.svg");
    auto image = rasterize_svg(logo.bytes, 52, 52);
    ASSERT_TRUE(image) << image.error().chain();
    EXPECT_GT(coverage(*image).opaque, 52u * 52u / 2);
    EXPECT_FALSE(embedded_source("res/ui/icons/no_such_icon.svg"));
}

TEST(SvgRasterizer, RefusesBrokenDocumentsAndSizes) {
    const std::string_view good = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4"><rect width="4" height="4" fill="#ff0000"/></svg>)";
    struct Case {
        const char* name;
        std::string_view svg;
        std::uint32_t size;
    };
    const Case cases[] = {
        {"empty document", "", 16},
        {"not XML", "this is not a picture", 16},
        {"cut off", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4"><rect width=)", 16},
        {"size zero", good, 0},
        {"size beyond the limit", good, max_raster_side + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = rasterize_svg(c.svg, c.size, c.size);
        ASSERT_FALSE(image);
        EXPECT_FALSE(image.error().chain().empty());
    }

    // A red square fills the whole image, with premultiplied alpha.
    auto image = rasterize_svg(good, 8, 8);
    ASSERT_TRUE(image) << image.error().chain();
    EXPECT_EQ(coverage(*image).opaque, 64u);
    EXPECT_EQ(image->pixels[0], 255);
    EXPECT_EQ(image->pixels[1], 0);
    EXPECT_EQ(image->pixels[3], 255);

    const std::string_view half = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4"><rect width="4" height="4" fill="#ff0000" fill-opacity="0.5"/></svg>)";
    auto translucent = rasterize_svg(half, 2, 2);
    ASSERT_TRUE(translucent);
    EXPECT_NEAR(translucent->pixels[0], 128, 1);  // premultiplied red
    EXPECT_NEAR(translucent->pixels[3], 128, 1);
    EXPECT_EQ(unpremultiplied(*translucent).pixels[0], 255);
}

}  // namespace
}  // namespace vantric::ui::icons
