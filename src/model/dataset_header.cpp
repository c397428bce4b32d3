#include "model/dataset_header.h"

#include "common/utf8.h"

namespace vantric::model {

DatasetHeader build_dataset_header(std::optional<std::string_view> source, std::optional<std::string_view> format) {
    DatasetHeader header;
    if (source) {
        std::string_view text = trim_unicode_white_space(*source);
        // The last component: what follows the last separator, ignoring trailing separators.
        std::string_view component = text;
        while (component.size() > 1 && component.back() == '/') component.remove_suffix(1);
        if (const auto slash = component.rfind('/'); slash != std::string_view::npos && component.size() > 1)
            component = component.substr(slash + 1);
        if (component.empty() || component == "/") component = text;
        component = trim_unicode_white_space(component);
        if (!component.empty()) header.source_filename = std::string(component);
    }
    if (format) {
        const std::string_view trimmed = trim_unicode_white_space(*format);
        if (!trimmed.empty()) header.source_format = std::string(trimmed);
    }
    if (!header.source_format && header.source_filename) {
        const std::string& name = *header.source_filename;
        const auto dot = name.rfind('.');
        if (dot != std::string::npos && dot != 0 && name != "..") {
            std::string extension = name.substr(dot + 1);
            for (char& c : extension)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            header.source_format = std::move(extension);
        }
    }
    return header;
}

}  // namespace vantric::model
