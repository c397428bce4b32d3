#include "ui/toolkit/wrapped_text.h"

#include <algorithm>
#include <cfloat>

#include "ui/toolkit/context.h"
#include "ui/toolkit/detail/internals.h"

namespace vantric::ui::toolkit {
namespace {

// Byte length of the UTF-8 character at the start of text (at least 1).
std::size_t char_length(std::string_view text) {
    unsigned int c = 0;
    const int n = ImTextCharFromUtf8(&c, text.data(), text.data() + text.size());
    return static_cast<std::size_t>(std::max(n, 1));
}

float width_of(ImFont* font, float size, std::string_view text) {
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Splits one line into rows no wider than the width: at spaces, or anywhere when asked or when one word
// alone is too wide. A row always takes at least one character.
std::vector<std::string_view> wrap_line(ImFont* font, float size, std::string_view line, float width, bool anywhere) {
    std::vector<std::string_view> rows;
    while (!line.empty()) {
        if (width_of(font, size, line) <= width) {
            rows.push_back(line);
            break;
        }
        std::size_t fit = 0, last_space = std::string_view::npos;
        for (std::size_t i = 0; i < line.size();) {
            const std::size_t n = char_length(line.substr(i));
            if (width_of(font, size, line.substr(0, i + n)) > width) break;
            if (line[i] == ' ') last_space = i;
            i += n;
            fit = i;
        }
        if (fit == 0) fit = char_length(line);
        std::size_t cut = fit;
        std::size_t next = fit;
        if (!anywhere && last_space != std::string_view::npos && last_space > 0 && fit < line.size() && line[fit] != ' ') {
            cut = last_space;
            next = last_space + 1;
        } else if (fit < line.size() && line[fit] == ' ') {
            next = fit + 1;
        }
        rows.push_back(line.substr(0, cut));
        line = line.substr(next);
    }
    if (rows.empty()) rows.push_back({});
    return rows;
}

}  // namespace

std::string TextLayout::text() const {
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) out += '\n';
        out += rows[i].text;
    }
    return out;
}

std::string elide_to_width(const Context& context, std::string_view text, FontId font_id, float max_width,
                           std::string_view mark) {
    ImFont* font = context.font(font_id);
    const float size = font_id.size;
    if (width_of(font, size, text) <= max_width) return std::string(text);
    const float mark_width = width_of(font, size, mark);
    std::size_t keep = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = char_length(text.substr(i));
        if (width_of(font, size, text.substr(0, i + n)) + mark_width > max_width) break;
        i += n;
        keep = i;
    }
    std::string out(text.substr(0, keep));
    out += mark;
    return out;
}

TextLayout layout_text(const Context& context, std::string_view text, FontId font_id, const TextWrapping& wrapping) {
    TextLayout layout;
    layout.font = font_id;
    ImFont* font = context.font(font_id);
    const float size = font_id.size;
    layout.row_height = size;
    const float width = std::max(wrapping.max_width, 0.0f);
    std::vector<std::string> rows;
    for (const std::string_view line : lines_of(text)) {
        switch (wrapping.mode) {
            case WrapMode::Extend: rows.emplace_back(line); break;
            case WrapMode::Truncate: {
                std::string row = elide_to_width(context, line, font_id, width, wrapping.overflow);
                if (row.size() != line.size() || row != line) layout.elided = true;
                rows.push_back(std::move(row));
                break;
            }
            case WrapMode::Wrap:
                for (const std::string_view row : wrap_line(font, size, line, width, wrapping.break_anywhere))
                    rows.emplace_back(row);
                break;
        }
    }
    if (wrapping.max_rows > 0 && rows.size() > wrapping.max_rows) {
        // The last row kept ends in the overflow mark, within the width when there is one.
        std::string last = rows[wrapping.max_rows - 1];
        rows.resize(wrapping.max_rows);
        const float limit = wrapping.mode == WrapMode::Extend ? FLT_MAX : width;
        const float mark_width = width_of(font, size, wrapping.overflow);
        while (!last.empty() && width_of(font, size, last) + mark_width > limit) {
            std::size_t cut = last.size() - 1;
            while (cut > 0 && (static_cast<unsigned char>(last[cut]) & 0xC0) == 0x80) --cut;
            last.resize(cut);
        }
        rows.back() = last + std::string(wrapping.overflow);
        layout.elided = true;
    }
    float widest = 0.0f;
    for (std::string& row : rows) {
        const float w = width_of(font, size, row);
        widest = std::max(widest, w);
        layout.rows.push_back({std::move(row), w});
    }
    layout.size = {widest, layout.row_height * static_cast<float>(layout.rows.size())};
    return layout;
}

}  // namespace vantric::ui::toolkit
