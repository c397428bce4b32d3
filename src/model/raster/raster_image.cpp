/*
 * Derives a raster's display name from the text of its path alone, without opening the file.
 */
#include "model/raster/raster_image.h"

#include "common/text.h"
#include "common/utf8_text.h"

namespace vantric::model::raster {

std::string raster_display_name(const std::filesystem::path& path) {
    std::string file_name = path.filename().string();
    std::string stem = file_name;
    // Cutting at the last dot would leave "." here, so the stem is emptied to reach the fallback.
    if (file_name == "..") {
        stem.clear();
    } else if (std::size_t dot = file_name.rfind('.'); dot != std::string::npos && dot != 0) {
        stem = file_name.substr(0, dot);
    }
    if (trim_unicode_whitespace(stem).empty()) return "Raster";
    return stem;
}

}  // namespace vantric::model::raster
