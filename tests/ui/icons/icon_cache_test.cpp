#include "ui/icons/icon_cache.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vantric::ui::icons {
namespace {

// Hands out ascending ids and remembers what it was given, as the interface renderer would.
class RecordingUploader final : public TextureUploader {
public:
    Result<TextureId> create_texture(const RgbaImage& image, std::string_view label) override {
        if (refuse) return fail("no room for another texture");
        sizes.push_back(image.width);
        labels.emplace_back(label);
        live.insert(next_id);
        return next_id++;
    }
    void release_texture(TextureId id) override {
        EXPECT_TRUE(live.erase(id)) << "released twice or never made: " << id;
    }

    bool refuse = false;
    TextureId next_id = 1;
    std::vector<std::uint32_t> sizes;
    std::vector<std::string> labels;
    std::set<TextureId> live;
};

TEST(IconTextureCache, SameKeySameTextureAndAnotherSizeRasterisesAgain) {
    RecordingUploader uploader;
    {
        IconTextureCache cache(uploader);
        const IconSource undo_dark = icon_source(Icon::Undo, true);

        auto first = cache.texture(undo_dark, 22);
        ASSERT_TRUE(first) << first.error().chain();
        auto again = cache.texture(undo_dark, 22);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *first);
        EXPECT_EQ(cache.rasterisations(), 1u);

        // A copy of the URI text is the same key: the cache does not depend on where the text lives.
        const std::string copied_uri(undo_dark.uri);
        auto by_copy = cache.texture(IconSource{copied_uri, undo_dark.bytes}, 22);
        ASSERT_TRUE(by_copy);
        EXPECT_EQ(*by_copy, *first);

        // A new size (a 2× display) is drawn anew at that size; the old one stays.
        auto larger = cache.texture(undo_dark, 44);
        ASSERT_TRUE(larger);
        EXPECT_NE(*larger, *first);
        EXPECT_EQ(uploader.sizes, (std::vector<std::uint32_t>{22, 44}));

        // The other theme's drawing is another key and does not replace the first.
        auto light = cache.texture(icon_source(Icon::Undo, false), 22);
        ASSERT_TRUE(light);
        EXPECT_NE(*light, *first);
        EXPECT_EQ(*cache.texture(undo_dark, 22), *first);
        EXPECT_EQ(cache.rasterisations(), 3u);
        EXPECT_EQ(cache.entry_count(), 3u);
        EXPECT_EQ(uploader.labels.front(), "bytes://../../../res/ui/icons_dark/undo.svg");

        // A plain icon is one drawing for both themes, so one texture.
        EXPECT_EQ(*cache.texture(icon_source(Icon::ResetView, true), 19),
                  *cache.texture(icon_source(Icon::ResetView, false), 19));

        // Clearing releases every texture once; the next request draws again.
        cache.clear();
        EXPECT_TRUE(uploader.live.empty());
        EXPECT_EQ(cache.entry_count(), 0u);
        ASSERT_TRUE(cache.texture(undo_dark, 22));
        EXPECT_EQ(uploader.live.size(), 1u);
    }
}

TEST(IconTextureCache, BrokenOrMissingDrawingFailsOnceAndStaysFailed) {
    RecordingUploader uploader;
    IconTextureCache cache(uploader);
    struct Case {
        const char* name;
        IconSource source;
        const char* reason;
    };
    const Case cases[] = {
        {"broken SVG", {"bytes://test/broken.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d="}, "Could not draw the icon bytes://test/broken.svg"},
        {"not embedded", {"bytes://test/missing.svg", ""}, "The icon bytes://test/missing.svg is not part of the program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int frame = 0; frame < 3; ++frame) {
            auto texture = cache.texture(c.source, 19);
            ASSERT_FALSE(texture);
            EXPECT_EQ(texture.error().message(), c.reason);
        }
    }
    // The broken drawing was tried once, not every frame, and nothing reached the renderer.
    EXPECT_EQ(cache.rasterisations(), 1u);
    EXPECT_TRUE(uploader.sizes.empty());

    // A renderer that refuses the texture is a failure with its reason, too.
    uploader.refuse = true;
    auto refused = cache.texture(icon_source(Icon::Redo, true), 22);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().chain().find("no room for another texture"), std::string::npos);
    // A good icon beside the failed ones still works once the renderer takes textures again.
    uploader.refuse = false;
    EXPECT_TRUE(cache.texture(icon_source(Icon::Redo, true), 19));
}

}  // namespace
}  // namespace vantric::ui::icons
