#include "ui/panels/popup_menu.h"

#include <optional>

#include <imgui.h>

#include "ui/shell/frames.h"
#include "ui/toolkit/keyboard_claim.h"
#include "ui/toolkit/theme.h"

namespace vantric::ui::panels {
namespace {

namespace tk = toolkit;

struct OpenMenu {
    tk::Id owner = 0;
    tk::Vec2 position;
    std::uint64_t opened_frame = 0;
    std::uint64_t shown_frame = 0;
};

tk::Id memory_id(tk::Id menu) { return tk::make_id("popup_menu_state", menu); }

// The menu's record while it is open. A menu whose row was not drawn in the previous frame (scrolled away, or
// its section closed) is gone.
std::optional<OpenMenu> live_menu(const tk::Context& context, tk::Id menu) {
    auto open = context.temp<OpenMenu>(memory_id(menu));
    if (open && open->shown_frame + 1 < context.frame_number()) open.reset();
    return open;
}

}  // namespace

void open_popup_menu(tk::Context& context, tk::Id menu, tk::Id owner) {
    OpenMenu open;
    open.owner = owner;
    open.position = context.pointer_position().value_or(tk::Vec2{});
    open.opened_frame = open.shown_frame = context.frame_number();
    context.set_temp(memory_id(menu), open);
    context.request_repaint();
}

bool popup_menu_open(const tk::Context& context, tk::Id menu, tk::Id owner) {
    const auto open = live_menu(context, menu);
    return open && open->owner == owner;
}

bool popup_menu_open_anywhere(const tk::Context& context, tk::Id menu) { return live_menu(context, menu).has_value(); }

void close_popup_menu(tk::Context& context, tk::Id menu) { context.remove_temp<OpenMenu>(memory_id(menu)); }

void show_popup_menu(tk::Region& region, tk::Id menu, tk::Id owner, const std::string& title, float width,
                     const std::function<bool(tk::Region&)>& entries) {
    tk::Context& context = region.context();
    if (!popup_menu_open(context, menu, owner)) return;
    OpenMenu* open = context.temp_ptr<OpenMenu>(memory_id(menu));
    open->shown_frame = context.frame_number();
    const std::uint64_t opened = open->opened_frame;
    const tk::Visuals& v = region.style().visuals;
    tk::AreaSpec spec;
    spec.id = tk::make_id("popup_menu", menu);
    spec.order = tk::Order::Foreground;
    spec.fixed_pos = open->position + tk::Vec2{2.0f, 2.0f};
    spec.frame.fill = v.window_fill;
    spec.frame.stroke = v.window_stroke;
    spec.frame.corner_radius = tk::CornerRadius::same(3.0f);
    bool fired = false;
    const tk::AreaResponse shown = region.area(spec, [&](tk::Region& body) {
        if (!title.empty()) {
            shell::context_menu_frame(body, title, width, [&](tk::Region& r) { fired = entries(r); });
            return;
        }
        // A menu without a title: the compact style and its entries alone, at least `width` wide.
        tk::context_menu_style(body);
        ImGui::Dummy(ImVec2(width, 0.0f));
        fired = entries(body);
    });
    const bool later = context.frame_number() > opened;
    bool pressed_outside = false;
    for (int b = 0; b < 3; ++b)
        pressed_outside |= ImGui::IsMouseClicked(b) && !shown.rect.contains({ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y});
    if (fired || (later && pressed_outside) || (later && context.consume_escape())) {
        close_popup_menu(context, menu);
        context.request_repaint();
    } else {
        // While it stays open the menu owns Escape: the press that closes it reaches nothing behind it (the
        // view would otherwise also leave the slice view or drop a tool's pending step).
        tk::claim_navigation_keys(context);
    }
}

bool menu_entry(const char* label, bool enabled) { return ImGui::MenuItem(label, nullptr, false, enabled); }

}  // namespace vantric::ui::panels
