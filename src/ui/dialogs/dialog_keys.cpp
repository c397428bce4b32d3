#include "ui/dialogs/dialog_keys.h"

#include <imgui.h>

namespace vantric::ui::dialogs {
namespace {

// A key's press is fresh in the one frame in which its down time is exactly zero; later frames of a held
// key are auto-repeat. Taking the press moves the down time just past zero, so later callers in this frame
// see a held key, and the key goes on counting from there in the next frames, never fresh again.
bool take_fresh_press(int key_index) {
    ImGuiIO& io = ImGui::GetIO();
    if (key_index < 0 || key_index >= static_cast<int>(IM_ARRAYSIZE(io.KeysDown))) return false;
    if (!io.KeysDown[key_index] || io.KeysDownDuration[key_index] != 0.0f) return false;
    io.KeysDownDuration[key_index] = 1e-7f;
    return true;
}

bool take_press(ImGuiKey key) {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.KeyCtrl || io.KeySuper) return false;
    return take_fresh_press(ImGui::GetKeyIndex(key));
}

}  // namespace

bool escape_key_pressed() { return take_press(ImGuiKey_Escape); }

bool enter_key_pressed() {
    // Both Enter keys are taken, so that neither reaches a later caller in the same frame.
    const bool main_key = take_press(ImGuiKey_Enter);
    const bool keypad = take_press(ImGuiKey_KeyPadEnter);
    return main_key || keypad;
}

}  // namespace vantric::ui::dialogs
