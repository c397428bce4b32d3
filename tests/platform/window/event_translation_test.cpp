// How the loop reads the numbers SDL reports into the layer's events: key positions with their public names,
// mouse buttons and wheel steps. These tables sit inside the layer, so they are checked here directly rather
// than through a real keyboard.
#include "platform/window/detail/event_translation.h"

#include <gtest/gtest.h>

namespace vantric::platform::window {
namespace {

TEST(WindowKeys, UsbUsagesBecomePhysicalKeyNames) {
    struct Case {
        std::uint32_t usage;
        const char* name;
    } cases[] = {{4, "KeyA"},         {29, "KeyZ"},       {30, "Digit1"},      {39, "Digit0"},
                 {40, "Enter"},       {41, "Escape"},     {42, "Backspace"},   {43, "Tab"},
                 {53, "Backquote"},   {74, "Home"},       {76, "Delete"},      {88, "NumpadEnter"},
                 {99, "NumpadDecimal"}, {224, "ControlLeft"}, {225, "ShiftLeft"}, {229, "ShiftRight"}};
    for (const auto& c : cases) {
        const PhysicalKey key = detail::key_from_usb_usage(c.usage);
        EXPECT_TRUE(key.is_known()) << c.usage;
        EXPECT_EQ(key_code_name(key.code), c.name) << c.usage;
    }
    // A key without a code keeps its native number and is never a shortcut.
    const PhysicalKey unknown = detail::key_from_usb_usage(50);
    EXPECT_FALSE(unknown.is_known());
    EXPECT_EQ(unknown.native_code, 50u);
    EXPECT_EQ(key_code_name(unknown.code), "Unidentified");
}

TEST(WindowInput, ButtonsAndWheelStepsTakeTheKindsTheProgramUses) {
    struct Case {
        std::uint8_t number;
        MouseButtonKind kind;
    } cases[] = {{1, MouseButtonKind::Left},    {2, MouseButtonKind::Middle},  {3, MouseButtonKind::Right},
                 {4, MouseButtonKind::Back},    {5, MouseButtonKind::Forward}, {8, MouseButtonKind::Other}};
    for (const auto& c : cases) {
        const MouseButton button = detail::mouse_button_from_number(c.number);
        EXPECT_EQ(button.kind, c.kind) << int(c.number);
        EXPECT_EQ(button.code, c.number);
    }
    // Two Other buttons are told apart by their code (the camera ends a drag only on its own button).
    EXPECT_NE(detail::mouse_button_from_number(8), detail::mouse_button_from_number(9));

    const auto wheel = detail::wheel_in_lines(0.5, 2.0, false);
    EXPECT_TRUE(wheel.in_lines);
    EXPECT_EQ(wheel.x, 0.5);
    EXPECT_EQ(wheel.y, 2.0);
    const auto flipped = detail::wheel_in_lines(0.5, 2.0, true);
    EXPECT_EQ(flipped.x, -0.5);
    EXPECT_EQ(flipped.y, -2.0);
}

}  // namespace
}  // namespace vantric::platform::window
