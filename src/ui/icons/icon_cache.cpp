/*
 * Serves icon textures from a map keyed by URI and pixel size. A miss runs rasterising and upload
 * once and stores the outcome, texture or error; later requests replay it until `clear` empties
 * the map.
 */
#include "ui/icons/icon_cache.h"

#include <utility>

namespace vantric::ui::icons {

IconTextureCache::IconTextureCache(TextureUploader& uploader) : uploader_(&uploader) {}

Result<TextureId> IconTextureCache::texture(const IconSource& icon, std::uint32_t width, std::uint32_t height) {
    // The view key searches without copying the URI into a string; only a miss pays for that copy.
    const auto found = entries_.find(KeyView{icon.uri, width, height});
    if (found != entries_.end()) {
        if (found->second.failure) return fail(*found->second.failure);
        return found->second.texture;
    }

    Entry entry;
    if (icon.bytes.empty()) {
        entry.failure = Error(fmt::format("The icon {} is not part of the program", icon.uri));
    } else {
        // Counts attempts, so a drawing that fails to rasterise counts too, while an icon without
        // bytes does not.
        ++rasterisations_;
        auto image = rasterize_svg(icon.bytes, width, height);
        if (!image) {
            entry.failure = std::move(image.error()).context(fmt::format("Could not draw the icon {}", icon.uri));
        } else {
            auto id = uploader_->create_texture(*image, icon.uri);
            if (!id)
                entry.failure = std::move(id.error()).context(fmt::format("Could not upload the icon {}", icon.uri));
            else if (*id == 0)
                entry.failure = Error(fmt::format("The renderer gave the icon {} no texture", icon.uri));
            else
                entry.texture = *id;
        }
    }
    const auto placed = entries_.emplace(Key{std::string(icon.uri), width, height}, std::move(entry)).first;
    if (placed->second.failure) return fail(*placed->second.failure);
    return placed->second.texture;
}

void IconTextureCache::clear() {
    // Failed entries keep texture 0 and have nothing to release.
    for (auto& [key, entry] : entries_)
        if (entry.texture != 0) uploader_->release_texture(entry.texture);
    entries_.clear();
}

}  // namespace vantric::ui::icons
