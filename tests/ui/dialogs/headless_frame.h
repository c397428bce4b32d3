// A Dear ImGui context without a renderer for the dialog tests: synthetic pointer and key input, frames
// run on demand, and the texts the frame drew read back from its draw lists (each glyph quad is matched to
// the font atlas entry it samples), with their rectangles, so a test can click what it reads.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "platform/text/font_database.h"

namespace vantric::test {

struct DrawnText {
    std::string text;  // the glyphs of one row, spaces restored from the gaps between them
    float left = 0, top = 0, right = 0, bottom = 0;
    float centre_x() const { return (left + right) * 0.5f; }
    float centre_y() const { return (top + bottom) * 0.5f; }
};

class HeadlessFrame {
public:
    explicit HeadlessFrame(float width = 1280.0f, float height = 800.0f) {
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(width, height);
        io.IniFilename = nullptr;
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // The program's own face, with the bullet and the ellipsis the dialogs draw.
        ImFontConfig config;
        config.OversampleH = config.OversampleV = 1;
        config.FontDataOwnedByAtlas = false;
        static const ImWchar ranges[] = {0x20, 0xFF, 0x2022, 0x2022, 0x2026, 0x2026, 0};
        const auto face = platform::text::embedded_open_sans_regular();
        io.Fonts->AddFontFromMemoryTTF(const_cast<std::uint8_t*>(face.data()), static_cast<int>(face.size()), 15.0f,
                                       &config, ranges);
        io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
        for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
        ImGui::GetStyle().Colors[ImGuiCol_WindowBg] = ImVec4(27 / 255.0f, 27 / 255.0f, 27 / 255.0f, 1.0f);
    }
    ~HeadlessFrame() { ImGui::DestroyContext(context_); }
    HeadlessFrame(const HeadlessFrame&) = delete;
    HeadlessFrame& operator=(const HeadlessFrame&) = delete;

    // Input for the next frame.
    void move_mouse(float x, float y) { ImGui::GetIO().MousePos = ImVec2(x, y); }
    void set_mouse_down(bool down) { ImGui::GetIO().MouseDown[0] = down; }
    void set_key_down(ImGuiKey key, bool down) { ImGui::GetIO().KeysDown[key] = down; }
    void set_ctrl(bool down) { ImGui::GetIO().KeyCtrl = down; }

    // Runs `build` inside one frame, with a full-screen host window around it when `in_window` is set.
    template <typename Build>
    void frame(Build&& build, bool in_window = false) {
        ImGui::NewFrame();
        if (in_window) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(host_width_, ImGui::GetIO().DisplaySize.y));
            ImGui::Begin("##host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        }
        build();
        if (in_window) ImGui::End();
        ImGui::Render();
        collect_texts();
    }
    template <typename Build>
    void frames(int count, Build&& build, bool in_window = false) {
        for (int i = 0; i < count; ++i) frame(build, in_window);
    }
    void set_host_width(float width) { host_width_ = width; }

    // A press and release of the primary button at a point, over three frames of `build`.
    template <typename Build>
    void click_at(float x, float y, Build&& build, bool in_window = false) {
        move_mouse(x, y);
        frame(build, in_window);
        set_mouse_down(true);
        frame(build, in_window);
        set_mouse_down(false);
        frame(build, in_window);
    }
    // A key press held for one frame, then released.
    template <typename Build>
    void press_key(ImGuiKey key, Build&& build, bool in_window = false) {
        set_key_down(key, true);
        frame(build, in_window);
        set_key_down(key, false);
        frame(build, in_window);
    }

    const std::vector<DrawnText>& texts() const { return texts_; }

    std::size_t window_count() const { return windows_.size(); }

    // The box of everything a window drew this frame (its frame fill covers the whole window), by its name.
    std::optional<DrawnText> window_box(std::string_view name) const {
        for (const auto& [owner, box] : windows_)
            if (owner == name) return box;
        return std::nullopt;
    }

    // The first row of text that is `needle`, else the first containing it (compared without spaces).
    std::optional<DrawnText> find_text(std::string_view needle) const {
        const std::string want = without_spaces(needle);
        for (const auto& t : texts_)
            if (without_spaces(t.text) == want) return t;
        for (const auto& t : texts_)
            if (without_spaces(t.text).find(want) != std::string::npos) return t;
        return std::nullopt;
    }
    bool has_text(std::string_view needle) const { return find_text(needle).has_value(); }
    // A text that may be wrapped over several rows: the rows are read in drawing order.
    bool has_wrapped_text(std::string_view needle) const {
        std::string all;
        for (const auto& t : texts_) all += without_spaces(t.text);
        return all.find(without_spaces(needle)) != std::string::npos;
    }
    std::size_t count_text(std::string_view needle) const {
        const std::string want = without_spaces(needle);
        return static_cast<std::size_t>(std::count_if(texts_.begin(), texts_.end(), [&](const DrawnText& t) {
            return without_spaces(t.text).find(want) != std::string::npos;
        }));
    }

    // Clicks the middle of the text's row.
    template <typename Build>
    bool click_text(std::string_view needle, Build&& build, bool in_window = false) {
        const auto found = find_text(needle);
        if (!found) return false;
        click_at(found->centre_x(), found->centre_y(), build, in_window);
        return true;
    }

private:
    static std::string without_spaces(std::string_view s) {
        std::string out;
        for (const char c : s)
            if (c != ' ' && c != '\n') out += c;
        return out;
    }

    static void append_utf8(std::string& out, unsigned c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    void collect_texts() {
        texts_.clear();
        windows_.clear();
        ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
        std::map<std::pair<float, float>, const ImFontGlyph*> by_uv;
        for (const auto& g : font->Glyphs)
            if (g.Visible) by_uv[{g.U0, g.V0}] = &g;
        const ImDrawData* data = ImGui::GetDrawData();
        if (!data) return;
        for (int l = 0; l < data->CmdListsCount; ++l) {
            const ImDrawList* list = data->CmdLists[l];
            if (list->VtxBuffer.Size > 0) {
                DrawnText box{list->_OwnerName ? list->_OwnerName : "", 1e9f, 1e9f, -1e9f, -1e9f};
                for (const auto& v : list->VtxBuffer) {
                    box.left = std::min(box.left, v.pos.x), box.top = std::min(box.top, v.pos.y);
                    box.right = std::max(box.right, v.pos.x), box.bottom = std::max(box.bottom, v.pos.y);
                }
                windows_.emplace_back(box.text, box);
            }
            std::optional<DrawnText> run;
            float last_right = 0, last_advance = 0;
            const auto& idx = list->IdxBuffer;
            for (int i = 0; i + 5 < idx.Size;) {
                // A glyph is one quad of four consecutive vertices (two triangles); other shapes are walked over
                // triangle by triangle, so a circle's odd triangle count does not misalign the glyphs after it.
                const bool quad = idx[i + 1] == idx[i] + 1 && idx[i + 2] == idx[i] + 2 && idx[i + 3] == idx[i] &&
                                  idx[i + 4] == idx[i] + 2 && idx[i + 5] == idx[i] + 3;
                if (!quad) {
                    i += 3;
                    continue;
                }
                i += 6;
                const ImDrawVert& a = list->VtxBuffer[idx[i - 6]];
                const ImDrawVert& c = list->VtxBuffer[idx[i - 4]];
                const auto found = by_uv.find({a.uv.x, a.uv.y});
                if (found == by_uv.end() || found->second->U1 != c.uv.x || found->second->V1 != c.uv.y) {
                    if (run) texts_.push_back(*run), run.reset();
                    continue;
                }
                const ImFontGlyph& g = *found->second;
                const float scale = (c.pos.y - a.pos.y) / std::max(g.Y1 - g.Y0, 1e-3f);
                const float origin_x = a.pos.x - g.X0 * scale;
                const float line_top = a.pos.y - g.Y0 * scale;
                const bool continues = run && std::fabs(line_top - run->top) < 1.0f && origin_x >= last_right - 1.0f &&
                                       origin_x < last_right + last_advance * 1.6f + 4.0f;
                if (!continues) {
                    if (run) texts_.push_back(*run);
                    run = DrawnText{"", origin_x, line_top, origin_x, line_top + font->FontSize * scale};
                } else if (origin_x > last_right + font->FindGlyph(' ')->AdvanceX * scale * 0.5f) {
                    run->text += ' ';
                }
                append_utf8(run->text, g.Codepoint);
                last_right = origin_x + g.AdvanceX * scale;
                last_advance = g.AdvanceX * scale;
                run->right = last_right;
                run->bottom = std::max(run->bottom, c.pos.y);
            }
            if (run) texts_.push_back(*run);
        }
    }

    ImGuiContext* context_ = nullptr;
    float host_width_ = 400.0f;
    std::vector<DrawnText> texts_;
    std::vector<std::pair<std::string, DrawnText>> windows_;
};

}  // namespace vantric::test
