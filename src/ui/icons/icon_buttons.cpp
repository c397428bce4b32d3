#include "ui/icons/icon_buttons.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ui/toolkit/context.h"

namespace vantric::ui::icons {
namespace {

using toolkit::Color32;
using toolkit::CornerRadius;
using toolkit::Rect;
using toolkit::Vec2;

// The toolkit's textures as the icon cache's renderer: the toolkit takes straight alpha.
class ContextTextureUploader final : public TextureUploader {
public:
    explicit ContextTextureUploader(toolkit::Context& context) : context_(&context) {}
    Result<TextureId> create_texture(const RgbaImage& image, std::string_view) override {
        RgbaImage straight = unpremultiplied(image);
        toolkit::ImageData data;
        data.width = straight.width;
        data.height = straight.height;
        data.rgba = std::move(straight.pixels);
        return context_->create_texture(std::move(data));
    }
    void release_texture(TextureId id) override { context_->free_texture(id); }

private:
    toolkit::Context* context_;
};

// The cache and its uploader, kept in the context's memory (which wants a copyable value).
struct IconTextures {
    std::shared_ptr<ContextTextureUploader> uploader;
    std::shared_ptr<IconTextureCache> cache;
};

const toolkit::Id icon_textures_id = toolkit::make_id("vantric_icon_textures");
const toolkit::Id button_group_id = toolkit::make_id("vantric_toolbar_button_group");

// A place in a draw list for a filled rounded rectangle that is given later in the frame: a fan of a fixed
// number of vertices, reserved transparent and written once the shape is known. Whatever is drawn after the
// reservation lies above it.
constexpr int arc_steps = 6;                            // segments per corner
constexpr int slot_vertices = 4 * (arc_steps + 1);      // four corner arcs
constexpr int slot_indices = (slot_vertices - 2) * 3;   // a triangle fan

struct PaintSlot {
    ImDrawList* list = nullptr;
    int first_vertex = 0;  // index into the list's vertex buffer
};

PaintSlot reserve_slot(ImDrawList* list) {
    PaintSlot slot;
    if (!list) return slot;
    list->PrimReserve(slot_indices, slot_vertices);
    slot.list = list;
    slot.first_vertex = static_cast<int>(list->_VtxWritePtr - list->VtxBuffer.Data);
    const ImDrawIdx base = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    for (int i = 0; i < slot_vertices; ++i) {
        list->_VtxWritePtr[i] = ImDrawVert{ImVec2(0, 0), uv, 0};
    }
    for (int i = 0; i + 2 < slot_vertices; ++i) {
        list->_IdxWritePtr[i * 3 + 0] = base;
        list->_IdxWritePtr[i * 3 + 1] = static_cast<ImDrawIdx>(base + i + 1);
        list->_IdxWritePtr[i * 3 + 2] = static_cast<ImDrawIdx>(base + i + 2);
    }
    list->_VtxWritePtr += slot_vertices;
    list->_IdxWritePtr += slot_indices;
    list->_VtxCurrentIdx += slot_vertices;
    return slot;
}

// Fills the slot with the rectangle and its corner radii (north-west, north-east, south-west, south-east).
void fill_slot(const PaintSlot& slot, Rect rect, CornerRadius radius, Color32 fill) {
    if (!slot.list || slot.first_vertex + slot_vertices > slot.list->VtxBuffer.Size) return;
    const float limit = std::max(0.0f, std::min(rect.width(), rect.height()) * 0.5f);
    struct Corner {
        Vec2 centre;
        float radius;
        float start;  // angle of the arc's first point, clockwise on screen (y down)
    };
    const auto r = [&](float v) { return std::clamp(v, 0.0f, limit); };
    const float pi = 3.14159265358979f;
    const Corner corners[4] = {
        {{rect.left() + r(radius.nw), rect.top() + r(radius.nw)}, r(radius.nw), pi},
        {{rect.right() - r(radius.ne), rect.top() + r(radius.ne)}, r(radius.ne), 1.5f * pi},
        {{rect.right() - r(radius.se), rect.bottom() - r(radius.se)}, r(radius.se), 0.0f},
        {{rect.left() + r(radius.sw), rect.bottom() - r(radius.sw)}, r(radius.sw), 0.5f * pi},
    };
    ImDrawVert* v = slot.list->VtxBuffer.Data + slot.first_vertex;
    const ImU32 colour = fill.packed();
    for (const Corner& c : corners) {
        for (int i = 0; i <= arc_steps; ++i, ++v) {
            const float a = c.start + 0.5f * pi * static_cast<float>(i) / arc_steps;
            v->pos = ImVec2(c.centre.x + std::cos(a) * c.radius, c.centre.y + std::sin(a) * c.radius);
            v->col = colour;
        }
    }
}

struct ToolbarHighlight {
    Rect rect;
    PaintSlot slot;
    Color32 fill;
};
using HighlightList = std::vector<ToolbarHighlight>;

Color32 highlight_fill(const toolkit::Region& region, bool selected, bool hovered) {
    const auto& visuals = region.style().visuals;
    if (selected) return visuals.selection.bg_fill;
    if (hovered) return visuals.widgets.hovered.bg_fill;
    return Color32::transparent();
}

// A disabled button names itself too, so that a new user learns what it does before it can be used; its tooltip
// is drawn at full strength, not dimmed with the button.
void show_hover_text(const toolkit::Response& response, const std::string& text) {
    if (text.empty()) return;
    if (response.hovered) {
        ImGui::SetTooltip("%s", text.c_str());
    } else if (response.hovered_disabled) {
        ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 1.0f);
        ImGui::SetTooltip("%s", text.c_str());
        ImGui::PopStyleVar();
    }
}

// A frame with a cross where an icon could not be drawn.
void paint_placeholder(const toolkit::Painter& painter, Rect rect) {
    const toolkit::Stroke stroke{1.0f, Color32{200, 80, 80, 255}};
    const Rect inner = rect.shrink(1.5f);
    painter.rect_stroke(inner, CornerRadius::same(1.0f), stroke, toolkit::StrokeKind::Middle);
    painter.line_segment(inner.min, inner.max, stroke);
    painter.line_segment({inner.left(), inner.bottom()}, {inner.right(), inner.top()}, stroke);
}

}  // namespace

IconTextureCache& icon_textures(toolkit::Context& context) {
    if (IconTextures* held = context.temp_ptr<IconTextures>(icon_textures_id)) return *held->cache;
    IconTextures made;
    made.uploader = std::make_shared<ContextTextureUploader>(context);
    made.cache = std::make_shared<IconTextureCache>(*made.uploader);
    context.set_temp(icon_textures_id, made);
    return *made.cache;
}

bool paint_icon(const toolkit::Painter& painter, const IconSource& icon, Rect rect, Color32 tint) {
    if (!painter.is_valid() || !rect.is_positive()) return false;
    toolkit::Context& context = painter.context();
    const auto pixels = [&](float points) {
        return static_cast<std::uint32_t>(
            std::clamp(std::lround(points * context.pixels_per_point()), 1L, long{max_raster_side}));
    };
    auto texture = icon_textures(context).texture(icon, pixels(rect.width()), pixels(rect.height()));
    if (!texture) {
        paint_placeholder(painter, rect);
        return false;
    }
    painter.image(*texture, rect, Rect::from_min_max({0, 0}, {1, 1}), tint);
    return true;
}

toolkit::Id icon_button_id(toolkit::Region& region, std::uint64_t id_salt) {
    const toolkit::Id automatic = region.next_auto_id();
    if (id_salt == 0) return automatic;
    const std::string_view bytes(reinterpret_cast<const char*>(&id_salt), sizeof(id_salt));
    return toolkit::make_id(bytes, region.id());
}

toolkit::Response ToolbarIconButton::show(toolkit::Region& region) const {
    const toolkit::Id id = icon_button_id(region, id_salt);
    toolkit::Response response = region.allocate_response({size, size}, id, toolkit::Sense::Click);
    const Rect rect = response.rect;
    const Color32 fill = highlight_fill(region, selected, response.hovered && response.enabled);

    const PaintSlot slot = reserve_slot(region.painter().draw_list());
    toolkit::Context& context = region.context();
    if (HighlightList* group = context.temp_ptr<HighlightList>(button_group_id)) {
        group->push_back({rect, slot, fill});
    } else {
        fill_slot(slot, rect, CornerRadius::same(3.0f), fill);
    }

    const Vec2 centre = rect.center();
    const float half = icon_size * 0.5f;
    // Inside a disabled scope the toolkit dims what it draws; the icon is dimmed alike.
    const auto alpha = static_cast<std::uint8_t>(std::clamp(ImGui::GetStyle().Alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
    (void)paint_icon(region.painter(), icon,
                     Rect::from_min_max({centre.x - half, centre.y - half}, {centre.x + half, centre.y + half}),
                     Color32{255, 255, 255, alpha});
    show_hover_text(response, tooltip);
    return response;
}

toolkit::Response IconButton::show(toolkit::Region& region, bool enabled) && {
    const toolkit::Id id = icon_button_id(region, id_salt);
    const Rect rect = region.allocate(size);
    toolkit::Response response = region.interact(rect, id, toolkit::Sense::Click, enabled);
    const Color32 fill = highlight_fill(region, selected, response.hovered && enabled);
    const float rounded = std::clamp(std::round(corner_radius), 0.0f, 255.0f);
    region.painter().rect_filled(rect, CornerRadius::same(rounded), fill);

    const Vec2 centre = rect.center();
    const Rect icon_rect = Rect::from_center_size(centre, icon_size);
    // Disabled: the icon at half opacity, as the toolkit dims disabled widgets.
    (void)paint_icon(region.painter(), icon, icon_rect, enabled ? Color32::gray(255) : Color32{255, 255, 255, 128});
    show_hover_text(response, tooltip);
    return response;
}

void begin_button_group(toolkit::Region& region) { region.context().set_temp(button_group_id, HighlightList{}); }

void paint_button_group(toolkit::Region& region) {
    toolkit::Context& context = region.context();
    const HighlightList* held = context.temp_ptr<HighlightList>(button_group_id);
    if (!held) return;
    const HighlightList highlights = *held;
    context.remove_temp<HighlightList>(button_group_id);
    const std::size_t n = highlights.size();
    for (std::size_t i = 0; i < n; ++i) {
        CornerRadius radius;
        if (n == 1) radius = CornerRadius::same(3.0f);
        else if (i == 0) radius = {3.0f, 3.0f, 0.0f, 0.0f};
        else if (i + 1 == n) radius = {0.0f, 0.0f, 3.0f, 3.0f};
        fill_slot(highlights[i].slot, highlights[i].rect, radius, highlights[i].fill);
    }
}

}  // namespace vantric::ui::icons
