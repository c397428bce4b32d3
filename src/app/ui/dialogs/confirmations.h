// The confirmations that guard work that would be lost or cannot be undone: leaving the program, replacing,
// closing or removing a project with unsaved changes, saving an OMF file whose content cannot all be kept,
// deleting objects, a layer or a dataset, and discarding the unsaved changes of a project or a layer.
//
// Each is described as a `Confirmation`: its window, its message and its buttons with what each does. A
// confirmation acts on what its request captured when it opened (the object ids, the project's runtime id,
// the held save), never on the live selection, so it stays right while the user goes on working around it.
// Destructive buttons answer to no key; at most one button fires per frame, and a held key's auto-repeat
// fires nothing.
//
// Interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/command.h"
#include "ui/dialogs/dialog_button.h"

namespace vantric::ui::dialogs {
struct DialogBodyLimits;
}
namespace vantric::ui::toolkit {
class Region;
}

namespace vantric::app {
struct App;
struct ProjectOverview;
}  // namespace vantric::app

namespace vantric::app::ui::dialogs {

enum class ButtonKey : std::uint8_t { None, Enter, Escape };

struct ConfirmationButton {
    std::string caption;
    vantric::ui::dialogs::DialogButtonStyle style = vantric::ui::dialogs::DialogButtonStyle::Secondary;
    ButtonKey key = ButtonKey::None;
    std::function<void()> fire;  // pushes the button's command and clears what the button clears
};

struct Confirmation {
    std::string title;
    float min_width = 0.0f;
    float max_width = 400.0f;
    // The body's own width rule: none (the window's limits), at most this width, or exactly it.
    std::optional<float> body_width;
    bool body_width_exact = false;
    std::string message;
    // Only the OMF rewrite lists items (each drawn as "• {}"), below the message in a scroll area.
    std::optional<std::vector<std::string>> items;
    // In creation order: the first is the rightmost.
    std::vector<ConfirmationButton> buttons;
    std::function<void()> close_cross;
};

// The confirmations the App asks for this frame, in the order the dialog host shows them (which is also the
// order in which they take Enter and Escape). The buttons' actions write into `app` and `commands`.
std::vector<Confirmation> pending_confirmations(App& app, const ProjectOverview& overview,
                                                std::vector<commands::Command>& commands);

// The body of one confirmation inside its dialog window: the wrapped message, the list, 6 points of space and
// the right-to-left button row. Returns the button that fired this frame, if any, after running its action.
std::optional<std::size_t> confirmation_body(vantric::ui::toolkit::Region& region, const Confirmation& confirmation,
                                             const vantric::ui::dialogs::DialogBodyLimits& limits);

// Shows the confirmation's window over `root` (the frame's root region) with its body; the close cross runs
// `close_cross`.
void show_confirmation(vantric::ui::toolkit::Region& root, const Confirmation& confirmation);

// "Delete Objects" asks about the design objects selected now: their ids, in id order.
std::vector<model::ObjectId> selected_design_objects(const App& app);

}  // namespace vantric::app::ui::dialogs
