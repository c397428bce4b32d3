// Rasterised icons as interface textures, made on first use and kept by (URI, pixel size): the URI names
// the icon and its drawing (dark or light), so a change of theme keeps the other drawing's textures, and a
// change of size (another button, another display scale) rasterises once more at the new size.
//
// A drawing that cannot be read or rasterised, or a texture the renderer refuses, is remembered as failed with
// its reason, so it is not tried again every frame; the caller draws its placeholder instead.
//
// Interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "ui/icons/icon_set.h"
#include "ui/icons/svg_rasterizer.h"

namespace vantric::ui::icons {

// The interface renderer's handle of a user texture (the toolkit's texture id); 0 is never handed out.
using TextureId = std::uint64_t;

// Where the pixels go: the interface renderer registers user textures for the toolkit and releases them.
class TextureUploader {
public:
    virtual ~TextureUploader() = default;
    // `image` holds premultiplied RGBA. Returns the id the toolkit draws it with.
    [[nodiscard]] virtual Result<TextureId> create_texture(const RgbaImage& image, std::string_view label) = 0;
    virtual void release_texture(TextureId id) = 0;
};

class IconTextureCache {
public:
    // The uploader must outlive the cache.
    explicit IconTextureCache(TextureUploader& uploader);
    // Releases nothing: the textures go with the renderer that owns them (the cache may be dropped while that
    // renderer is being torn down). `clear` releases them while both live.
    ~IconTextureCache() = default;
    IconTextureCache(const IconTextureCache&) = delete;
    IconTextureCache& operator=(const IconTextureCache&) = delete;

    // The texture of the icon's drawing rasterised at pixel_size × pixel_size; made on the first request for
    // that (URI, size), served from the cache afterwards. A failure is kept and handed back on every request.
    [[nodiscard]] Result<TextureId> texture(const IconSource& icon, std::uint32_t pixel_size) {
        return texture(icon, pixel_size, pixel_size);
    }
    // The same at width × height pixels (pictures that are not square, such as the splash).
    [[nodiscard]] Result<TextureId> texture(const IconSource& icon, std::uint32_t width, std::uint32_t height);

    // Whether a texture (or a failure) is held for that URI and size.
    bool holds(std::string_view uri, std::uint32_t pixel_size) const { return holds(uri, pixel_size, pixel_size); }
    bool holds(std::string_view uri, std::uint32_t width, std::uint32_t height) const {
        return entries_.find(KeyView{uri, width, height}) != entries_.end();
    }
    // How many (URI, size) entries are held, failed ones included, and how many rasterisations ran.
    std::size_t entry_count() const { return entries_.size(); }
    std::size_t rasterisations() const { return rasterisations_; }

    // Releases every texture; the next requests rasterise again (after the renderer lost its textures).
    void clear();

private:
    struct Key {
        std::string uri;
        std::uint32_t width, height;
    };
    struct KeyView {
        std::string_view uri;
        std::uint32_t width, height;
    };
    struct KeyOrder {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const {
            if (a.uri != b.uri) return a.uri < b.uri;
            if (a.width != b.width) return a.width < b.width;
            return a.height < b.height;
        }
    };
    struct Entry {
        TextureId texture = 0;
        std::optional<Error> failure;
    };

    TextureUploader* uploader_;
    std::map<Key, Entry, KeyOrder> entries_;
    std::size_t rasterisations_ = 0;
};

}  // namespace vantric::ui::icons
