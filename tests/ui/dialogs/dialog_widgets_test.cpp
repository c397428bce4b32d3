/*
 * Checks the dialog widgets in two ways: colour, width and commit functions are called directly
 * with tabulated values, and drawn widgets run frame by frame in a UiHarness with a synthetic
 * pointer. Hosted carries a widget body from frame to frame, and the tests read back the drawn
 * texts and boxes together with the variables the body captured. Interactive tests draw some
 * frames before they click, because the click is aimed at something already drawn. Events are
 * counted across frames, so a second report of the same click or drag would show.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>

#include "support/ui_harness.h"

#include "ui/dialogs/colour_conversion.h"
#include "ui/dialogs/dialog_button.h"
#include "ui/dialogs/dialog_input_rows.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/labelled_rows.h"
#include "ui/dialogs/option_list.h"
#include "ui/toolkit/region.h"
#include "ui/toolkit/theme.h"

namespace vantric::ui::dialogs {
namespace {

using vantric::testing::UiHarness;
namespace tk = vantric::ui::toolkit;

// `body` run in the 400-point host window (or one `width` wide) frame after frame, as a panel holds its rows.
struct Hosted {
    UiHarness ui;
    float width = 400.0f;
    // Called anew in each frame, so a test can replace it between frames, as the option list test
    // does for its empty list. Whatever it captures by reference must live as long as frames are
    // run.
    std::function<void()> body;

    // The builder holds `this` and must not outlive the Hosted. `width` is handed over when the
    // builder is made, so a test sets it before the first frame.
    UiHarness::Builder build() {
        return UiHarness::in_host_window(width, [this](tk::Region&) { body(); });
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) ui.frame(build());
    }
    void click_at(float x, float y) { ui.click(tk::Vec2{x, y}, build()); }
    bool click_text(std::string_view text) { return ui.click_text(text, build()); }
};

TEST(DialogButton, ColoursFollowStyleStateAndTheme) {
    // `accent` feeds the primary rows, while `fill` and `text` are the widget colours a plain
    // secondary button returns unchanged. The three differ in each colour channel, so using the
    // wrong one fails the comparison.
    const Rgba8 accent{66, 150, 250, 255}, fill{60, 60, 60, 255}, text{230, 230, 230, 255};
    struct Case {
        const char* name;
        DialogButtonStyle style;
        bool selected, enabled, dark;
        ButtonState state;
        Rgba8 want_fill, want_text;
    };
    // Hover adds 16 per colour channel and a press takes 16 off: blue 250 becomes 234 when pressed
    // and stops at 255 when hovered. Disabling scales all four channels by 0.4, alpha included, so
    // the accent (66, 150, 250, 255) becomes (26, 60, 100, 102). Hover has no effect on a disabled
    // button: 66 + 16 would have faded to about 33, not 26.
    const Case cases[] = {
        {"primary idle dark", DialogButtonStyle::Primary, false, true, true, ButtonState::Idle, accent, {255, 255, 255, 255}},
        {"primary light darkened by 45", DialogButtonStyle::Primary, false, true, false, ButtonState::Idle, {21, 105, 205, 255},
         {255, 255, 255, 255}},
        {"primary pressed", DialogButtonStyle::Primary, false, true, true, ButtonState::Pressed, {50, 134, 234, 255},
         {255, 255, 255, 255}},
        {"primary hovered caps at 255", DialogButtonStyle::Primary, false, true, true, ButtonState::Hovered,
         {82, 166, 255, 255}, {255, 255, 255, 255}},
        {"danger dark", DialogButtonStyle::Danger, false, true, true, ButtonState::Idle, {196, 75, 75, 255}, {255, 255, 255, 255}},
        {"danger light", DialogButtonStyle::Danger, false, true, false, ButtonState::Idle, {180, 58, 58, 255}, {255, 255, 255, 255}},
        {"secondary uses widget colours", DialogButtonStyle::Secondary, false, true, true, ButtonState::Hovered, fill, text},
        {"selected secondary looks primary", DialogButtonStyle::Secondary, true, true, true, ButtonState::Idle, accent,
         {255, 255, 255, 255}},
        {"disabled primary faded, no hover", DialogButtonStyle::Primary, false, false, true, ButtonState::Hovered,
         {26, 60, 100, 102}, {102, 102, 102, 102}},
        {"disabled secondary faded", DialogButtonStyle::Secondary, false, false, true, ButtonState::Idle, {24, 24, 24, 102},
         {92, 92, 92, 102}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ButtonColours got = dialog_button_colours(c.style, c.selected, c.enabled, c.state, c.dark, accent, fill, text);
        EXPECT_EQ(got.fill, c.want_fill);
        EXPECT_EQ(got.text, c.want_text);
    }
    // A light-theme accent channel below 45 floors at 0; a hovered channel of 250 stops at 255.
    EXPECT_EQ(dialog_button_colours(DialogButtonStyle::Primary, false, true, ButtonState::Idle, false, {30, 100, 250, 255},
                                    fill, text).fill,
              (Rgba8{0, 55, 205, 255}));
    EXPECT_EQ(dialog_button_colours(DialogButtonStyle::Primary, false, true, ButtonState::Hovered, true, {30, 100, 250, 255},
                                    fill, text).fill,
              (Rgba8{46, 116, 255, 255}));
}

// The limits apply in a fixed order: caption plus 24, raised to the minimum, then cut to the room.
// The room therefore wins over the minimum, as in the third line, where 84 is cut to 50 although
// the minimum is 72.
TEST(DialogButton, WidthIsCaptionPlus24AtLeastTheMinimumAtMostTheRoom) {
    EXPECT_EQ(dialog_button_width(20, 72, 500), 72);    // a short caption takes the minimum
    EXPECT_EQ(dialog_button_width(60, 72, 500), 84);    // a wide one its width + 24
    EXPECT_EQ(dialog_button_width(60, 72, 50), 50);     // a narrow region limits it
    EXPECT_EQ(dialog_button_width(60, 72, 0), 1);       // no room: 1 point
    EXPECT_EQ(dialog_button_width(0, 72, 500), 72);     // an empty caption
    EXPECT_EQ(dialog_button_width(60, NAN, 500), 84);   // a minimum that is not a number is ignored
}

TEST(DialogButton, OnlyAnEnabledButtonReportsTheClick) {
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        Hosted host;
        int clicks = 0;
        host.body = [&] {
            // Counted in each frame of the click, so a button that reported the same click twice
            // would give 2.
            if (dialog_button({"Apply", 72, enabled, false, DialogButtonStyle::Primary}).clicked) ++clicks;
        };
        host.frames(2);
        ASSERT_TRUE(host.ui.has_text("Apply"));
        // The caption has to be found for the disabled button too; otherwise a count of 0 could
        // mean that no click was made at all.
        ASSERT_TRUE(host.click_text("Apply"));
        EXPECT_EQ(clicks, enabled ? 1 : 0);
    }
}

TEST(DialogButton, APrimaryButtonIsFilledWithTheSelectionBlue) {
    // The light theme darkens the accent by 45 per channel.
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        Hosted host;
        // Set before the first frame, so both frames are drawn in the theme under test.
        tk::refresh_theme(host.ui.context(), dark);
        host.body = [] { dialog_button({"Apply", 72, true, false, DialogButtonStyle::Primary}); };
        host.frames(2);
        // (42, 118, 210) is the accent (87, 163, 255) less 45 in each channel; no channel reaches
        // the floor at 0.
        const tk::Color32 blue = dark ? tk::kSelectionBlue : tk::Color32::rgb(42, 118, 210);
        EXPECT_TRUE(host.ui.colour_boxes().contains(blue.packed()));
    }
}

TEST(DialogFrame, ColoursDeriveFromThePanelFill) {
    // The base is the panel fill plus 8 per channel, 27 + 8 = 35. Border and strip are lighter
    // than the base in the dark theme (61 and 42 against 35) and darker than it in the light one
    // (208 and 249 against 255).
    const DialogFrameColours dark = dialog_frame_colours({27, 27, 27, 255}, true);
    EXPECT_EQ(dark.base, (Rgba8{35, 35, 35, 255}));
    EXPECT_EQ(dark.border, (Rgba8{61, 61, 61, 255}));
    EXPECT_EQ(dark.strip, (Rgba8{42, 42, 42, 255}));
    const DialogFrameColours light = dialog_frame_colours({248, 248, 248, 255}, false);
    EXPECT_EQ(light.base, (Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(light.border, (Rgba8{208, 208, 208, 255}));
    EXPECT_EQ(light.strip, (Rgba8{249, 249, 249, 255}));
    // 250 + 8 stops at 255, while 10 and 0 become 18 and 8. The panel's alpha of 0 is replaced by
    // 255, so a transparent panel still gives a solid frame.
    EXPECT_EQ(dialog_frame_colours({250, 10, 0, 0}, true).base, (Rgba8{255, 18, 8, 255})) << "saturating, opaque";
}

TEST(DialogFrame, CrossClosesTitleShowsAndEquallyTitledWindowsShareAPosition) {
    UiHarness ui;
    bool open = true;
    bool closed_reported = false;
    std::optional<tk::Style> body_style;
    // The DialogWindow is a new object in each frame; what has to last, such as `open`, lives
    // outside the builder and is reached through the pointer.
    const UiHarness::Builder build = [&](tk::Region& root) {
        DialogWindow window("Generate Terrain TIN");
        window.open = &open;
        window.min_width = 400;
        // `show` stands on the left of `||` so that it runs in each frame. With the operands
        // swapped, the window would no longer be drawn once a close had been reported. The result
        // is kept because a click spans several frames and the close may be reported in any one of
        // them.
        closed_reported = window.show(root, [&](tk::Region& body, const DialogBodyLimits&) {
            body_style = body.style();
            ImGui::TextUnformatted("Body text");
        }) || closed_reported;
    };
    for (int i = 0; i < 3; ++i) ui.frame(build);
    ASSERT_TRUE(ui.has_text("Generate Terrain TIN"));
    ASSERT_TRUE(ui.has_text("Body text"));
    // The id comes from the title and a fixed prefix alone, so two windows with the same title
    // have the same id, and with it the same stored position. Changing either string changes the
    // id.
    EXPECT_EQ(DialogWindow("Generate Terrain TIN").id(), tk::make_id("dragable_menu", "Generate Terrain TIN"));
    const auto box = ui.drawn_box("Generate Terrain TIN");
    ASSERT_TRUE(box);
    // Centred in the program window the first time it shows.
    EXPECT_NEAR(box->center().x, 640.0f, 2.0f);
    EXPECT_NEAR(box->center().y, 400.0f, 2.0f);
    EXPECT_GE(box->width(), 400.0f);
    // The title in the bold face, 10 points in from the frame's left edge.
    const auto title = ui.find_run("Generate Terrain TIN");
    ASSERT_TRUE(title);
    EXPECT_NEAR(title->rect.left(), box->left() + 10.0f, 2.0f);
    // The body is styled from the window's fill: 24-point controls, fills stepped from the fill.
    ASSERT_TRUE(body_style);
    const tk::Color32 panel = ui.context().style().visuals.panel_fill;
    const bool dark = ui.context().style().visuals.dark_mode;
    // The expected base is computed from the live panel fill with the alpha forced to 255, so the
    // check holds in whichever theme the harness starts.
    const Rgba8 base = dialog_frame_colours({panel.r, panel.g, panel.b, 255}, dark).base;
    EXPECT_EQ(body_style->spacing.interact_size.y, 24.0f);
    EXPECT_EQ(body_style->visuals.widgets.inactive.bg_fill, tk::step_up({base.r, base.g, base.b, 255}, 16, dark));

    // Hovering the cross changes nothing, nor does a secondary click; a primary click closes.
    const tk::Vec2 cross{box->right() - 15, box->top() + 15};
    ui.move_pointer(cross);
    ui.frame(build);
    ui.frame(build);
    EXPECT_TRUE(open);
    ui.click(cross, build, tk::PointerButton::Secondary);
    EXPECT_TRUE(open);
    ui.click(cross, build);
    EXPECT_FALSE(open);
    EXPECT_TRUE(closed_reported);
    ui.frame(build);
    EXPECT_FALSE(ui.has_text("Body text")) << "a closed dialog draws nothing";
}

TEST(DialogFrame, AWindowWithoutAMinimumWidthShowsItsWholeTitle) {
    UiHarness ui;
    const UiHarness::Builder build = [&](tk::Region& root) {
        // Neither `open` nor `min_width` is set, so the title alone must make the window wide
        // enough.
        DialogWindow("Rename Triangulation").show(root, [](tk::Region&, const DialogBodyLimits&) {});
    };
    for (int i = 0; i < 3; ++i) ui.frame(build);
    const auto title = ui.find_run("Rename Triangulation");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text, "Rename Triangulation");
    // The strip holds the title, 10 points before it and 30 for the cross.
    const auto box = ui.drawn_box("Rename Triangulation");
    ASSERT_TRUE(box);
    EXPECT_GE(box->width(), title->rect.width() + 40.0f - 1.0f);
}

TEST(DialogFrame, LongTitleIsElidedToTheStripLeavingRoomForTheCross) {
    UiHarness ui;
    // Sixty wide letters cannot fit into the 200-point strip used below, so the title has to be
    // shortened.
    const std::string title(60, 'W');
    for (const bool closable : {true, false}) {
        SCOPED_TRACE(closable);
        ui.frame(UiHarness::in_host_window(400.0f, [&](tk::Region& region) {
            paint_window_title(region, title, StripRect{100, 100, 300, 130}, closable);
        }));
        // Exactly one run means that the title and its ellipsis are drawn together; it also guards
        // the call to `front`.
        ASSERT_EQ(ui.texts().size(), 1u);
        const auto shown = ui.texts().front();
        // The ellipsis is one character but three bytes in UTF-8, hence the last three bytes of
        // the text.
        EXPECT_EQ(shown.text.substr(shown.text.size() - 3), "\xE2\x80\xA6");
        EXPECT_NEAR(shown.rect.left(), 110.0f, 1.0f);
        // With a cross the text must end by 300 - 30 = 270, without one by 300 - 10 = 290. The
        // next check asks that less than 20 points are left unused, so the title is not cut
        // shorter than needed.
        EXPECT_LE(shown.rect.right(), 300.0f - (closable ? 30.0f : 10.0f));
        EXPECT_GT(shown.rect.right(), 300.0f - (closable ? 30.0f : 10.0f) - 20.0f);
    }
    ui.frame(UiHarness::in_host_window(400.0f, [&](tk::Region& region) {
        paint_window_title(region, "", StripRect{100, 100, 300, 130}, true);
    }));
    // An empty title draws no text at all, not even an ellipsis.
    EXPECT_TRUE(ui.texts().empty());
}

TEST(LabelColumn, WidthFollowsTheWidestCaptionOfTheLastFrame) {
    struct Case {
        float available, widest_last, want;
    };
    // The value part gets available - widest - 8, held between 100 and 260: 300 - 150 - 8 = 142,
    // 200 - 180 - 8 = 12 is raised to 100, and 600 - 120 - 8 = 472 is cut to 260. A widest caption
    // of 0 means nothing has been measured yet and gives half the width under the same limits: 400
    // gives 200, 150 gives 75 and so 100.
    const Case cases[] = {{600, 120, 260}, {300, 150, 142}, {200, 180, 100}, {300, 120, 172},
                          {400, 0, 200},   {150, 0, 100},   {700, 0, 260}};
    for (const auto& c : cases) EXPECT_EQ(label_column_width(c.available, c.widest_last, 8), c.want) << c.available;
    // A width that is not a number falls back to the lower limit.
    EXPECT_EQ(label_column_width(NAN, 0, 8), 100);
}

TEST(LabelColumn, ContainersKeepTheirOwnColumnsAndTheColumnMovesOneFrameLate) {
    Hosted host;
    host.width = 416;  // 400 points available inside the host window's padding
    float first = 0, second = 0, other = 0;
    bool wide_caption = true;
    host.body = [&] {
        // The long caption must be wider than 400 - 8 - 260 = 132 points. A shorter one would
        // leave the column at its upper limit of 260, and the last check, which expects it to
        // grow, could not hold.
        first = labelled_row_value_width(measure_label_text_width(wide_caption ? "A rather long caption that takes a good part of the row" : "Short", false));
        second = labelled_row_value_width(measure_label_text_width("Short", true));
        // The pushed ID makes this a separate container for the column. Its own caption of 10
        // points leaves 400 - 10 - 8 = 382, cut to 260, whatever the rows above measure.
        ImGui::PushID("other");
        other = labelled_row_value_width(10.0f);
        ImGui::PopID();
    };
    host.frames(1);
    const float available = 400.0f;
    EXPECT_FLOAT_EQ(first, available * 0.5f) << "first frame: half the width";
    host.frames(1);
    float widest = 0;
    // Text can only be measured inside a frame, so the caption is measured in a frame of its own
    // that draws none of the rows. The column is expected to keep its last widest caption across
    // that gap.
    host.ui.frame(UiHarness::in_host_window(416.0f, [&](tk::Region&) {
        widest = measure_label_text_width("A rather long caption that takes a good part of the row", false);
    }));
    host.frames(1);
    EXPECT_FLOAT_EQ(first, std::clamp(available - widest - 8.0f, 100.0f, 260.0f));
    EXPECT_FLOAT_EQ(second, first) << "rows of one container share the column";
    EXPECT_FLOAT_EQ(other, 260.0f) << "a nested container keeps its own";
    // The next frame still lays out with the long caption recorded before it and only records the
    // short one; the frame after that uses it.
    wide_caption = false;
    host.frames(1);
    EXPECT_FLOAT_EQ(first, std::clamp(available - widest - 8.0f, 100.0f, 260.0f)) << "not in the same frame";
    host.frames(1);
    EXPECT_GT(first, std::clamp(available - widest - 8.0f, 100.0f, 260.0f)) << "one frame later";
}

TEST(LabelColumn, HintAddsSpacingAndMarker) {
    Hosted host;
    float plain = 0, hinted = 0;
    // Both widths are taken in the same frame, so font and spacing are equal and the difference is
    // the hint's part alone.
    host.body = [&] {
        plain = measure_label_text_width("Field of view", false);
        hinted = measure_label_text_width("Field of view", true);
    };
    host.frames(1);
    EXPECT_FLOAT_EQ(hinted - plain, ImGui::GetStyle().ItemSpacing.x + 14.0f);
}

TEST(LabelledRows, CommitRule) {
    // The flags are, in order, changed, being dragged and drag stopped. An edit commits when the
    // drag has stopped, or when the value changed with no drag going on. The end of a drag commits
    // even if the value did not change in that very frame.
    EXPECT_TRUE(commit_edit({true, false, false}));   // a change while nothing is dragged
    EXPECT_FALSE(commit_edit({true, true, false}));   // a change during a drag
    EXPECT_TRUE(commit_edit({false, false, true}));   // the drag stopped
    EXPECT_FALSE(commit_edit({false, false, false}));
}

TEST(LabelledRows, ToggleFlipsOnceAndCommitsAtOnce) {
    Hosted host;
    bool flag = false;
    int commits = 0, changes = 0;
    host.body = [&] {
        const RowResponse r = labelled_row_toggle("Dark mode", std::nullopt, flag);
        // Adds 1 for each frame that commits. A switch that flipped twice during one click would
        // leave `flag` false and count 2.
        commits += commit_edit(r);
        changes += r.changed;
    };
    host.frames(2);
    ASSERT_TRUE(host.ui.has_text("Dark mode"));
    const auto caption = host.ui.find_text("Dark mode");
    // The switch sits at the right edge of the row, which ends at the host window's padding.
    host.click_at(400.0f - 8.0f - 16.0f, caption->center().y);
    EXPECT_TRUE(flag);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(commits, 1);
}

TEST(LabelledRows, DragChangesContinuouslyAndCommitsOnceOnRelease) {
    Hosted host;
    std::uint32_t rate = 144;
    std::vector<std::uint32_t> committed;
    std::vector<std::uint32_t> seen;
    host.body = [&] {
        // The row writes to `rate` during the drag, while `committed` takes a copy only when the
        // commit rule says so. The limits are 20 and 1000, and the suffix is part of the drawn
        // text, hence \"144 FPS\" below.
        const RowResponse r = labelled_row_integer(" FPS", "Frame rate cap", std::nullopt, std::nullopt, rate, 20, 1000, 1.0f);
        seen.push_back(rate);
        if (commit_edit(r)) committed.push_back(rate);
    };
    host.frames(2);
    const auto field = host.ui.find_text("144 FPS");
    ASSERT_TRUE(field);
    // The pointer gets one frame over the field before the press, so the field is already hovered
    // when the button goes down.
    host.ui.move_pointer(field->center());
    host.frames(1);
    host.ui.press();
    host.frames(1);
    for (int step = 1; step <= 14; ++step) {
        // Positions are measured from the starting centre, not from the last step, so the pointer
        // ends 14 * 4 = 56 points to the right.
        host.ui.move_pointer(field->center() + tk::Vec2{step * 4.0f, 0.0f});
        host.frames(1);
    }
    EXPECT_TRUE(committed.empty()) << "nothing commits while dragging";
    EXPECT_GT(rate, 144u);
    host.ui.release();
    // One frame sees the release and the second shows that the commit is not repeated.
    host.frames(2);
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed.front(), rate);
    EXPECT_TRUE(host.ui.has_text(std::to_string(rate) + " FPS"));
}

TEST(LabelledRows, ShowingAnOutOfRangeValueWritesNothing) {
    Hosted host;
    float weight = 0.0f;
    bool changed = false;
    host.body = [&] {
        // 0.0 lies below the minimum of 0.1, so the row shows the limit with two decimals,
        // \"0.10\", while the variable stays as it was. Merely opening a dialog must not alter
        // stored data.
        changed = changed || labelled_row_float32("", "Line weight", std::nullopt, std::nullopt, weight, 0.1f, 20.0f, 0.1, 2).changed;
    };
    host.frames(3);
    EXPECT_FALSE(changed);
    EXPECT_EQ(weight, 0.0f);
    EXPECT_TRUE(host.ui.has_text("0.10"));
}

TEST(LabelledRows, ColourLeftAloneRoundTripsBitForBit) {
    Hosted host;
    // Linear values that no 8-bit sRGB code maps back to exactly.
    std::array<float, 4> colour{0.123456f, 0.5f, 0.987654f, 0.33f};
    const auto before = colour;
    int commits = 0;
    host.body = [&] { commits += commit_edit(labelled_row_colour("Face colour", std::nullopt, colour)); };
    host.frames(3);
    // Open the picker and close it again without touching it.
    const auto caption = host.ui.find_text("Face colour");
    ASSERT_TRUE(caption);
    // An open picker adds a draw list of its own, so a higher count after the click proves that it
    // opened.
    const std::size_t windows_closed = host.ui.draw_list_count();
    host.click_at(400.0f - 8.0f - 4.0f, caption->center().y);
    host.frames(2);
    ASSERT_GT(host.ui.draw_list_count(), windows_closed) << "the picker opened";
    // A point near the bottom left corner, away from the picker, so the click closes it without
    // touching a colour.
    host.click_at(5.0f, 790.0f);
    EXPECT_EQ(commits, 0);
    EXPECT_EQ(colour, before);
}

TEST(ColourConversion, SrgbRoundTripAndDrawingForm) {
    // The values lie on both sides of 0.0031308, where the sRGB curve changes from a straight line
    // to a power function, and include that point and both ends.
    for (const float v : {0.0f, 0.001f, 0.0031308f, 0.04f, 0.2f, 0.5f, 0.999f, 1.0f}) {
        EXPECT_NEAR(decode_srgb(encode_srgb(v)), v, 1e-6f) << v;
    }
    EXPECT_FLOAT_EQ(encode_srgb(2.0f), 1.0f);
    EXPECT_FLOAT_EQ(encode_srgb(-1.0f), 0.0f);
    // Opaque white and half-transparent white as ImGui packs them, premultiplied.
    EXPECT_EQ(premultiplied_srgb8({1, 1, 1, 1}), 0xFFFFFFFFu);
    // Alpha is multiplied in after the sRGB encoding: 1.0 * 0.5 * 255 rounds to 128, 0x80 in all
    // four bytes. Multiplying the linear value first would give 0xBC in the colour bytes.
    EXPECT_EQ(premultiplied_srgb8({1, 1, 1, 0.5f}), 0x80808080u);
}

TEST(OptionList, PickingTheCurrentOptionChangesNothing) {
    Hosted host;
    std::optional<int> current = 2;
    // Two options share the value 2, so the test can pick a row other than \"Two\" without
    // changing the value. \"None\" carries an empty optional, which is a choice like the others.
    const std::vector<Option<std::optional<int>>> options{{std::nullopt, "None"}, {1, "One"}, {2, "Two"}, {2, "Also two"}};
    bool changed = false;
    // The popup call comes first so that the list is drawn in each frame, even after a change has
    // been seen.
    host.body = [&] { changed = option_list_popup(options, current) || changed; };
    host.frames(2);
    ASSERT_TRUE(host.click_text("Also two"));
    EXPECT_FALSE(changed) << "an equal value is the current one";
    ASSERT_TRUE(host.click_text("None"));
    EXPECT_TRUE(changed);
    EXPECT_FALSE(current.has_value());
    const std::vector<Option<int>> none;
    int value = 3;
    bool empty_changed = false;
    // Takes effect in the next frame. With no options there is nothing to pick, and the value 3
    // matches no entry.
    host.body = [&] { empty_changed = option_list_popup(none, value); };
    host.frames(1);
    EXPECT_FALSE(empty_changed);
}

}  // namespace
}  // namespace vantric::ui::dialogs

namespace vantric::ui::dialogs {
namespace {

using vantric::testing::UiHarness;

TEST(DialogInputRows, SideChoiceSetsTheFlagAndTheCurrentChoiceChangesNothing) {
    Hosted host;
    host.width = 520;
    bool keep_outside = false;
    int changes = 0;
    // Adding up `changed` over the frames shows both that picking the current side reports nothing
    // and that the other side reports once.
    host.body = [&] { changes += clip_keep_side_row("Side", std::nullopt, keep_outside).changed; };
    host.frames(2);
    ASSERT_TRUE(host.ui.has_text("Keep inside"));
    ASSERT_TRUE(host.click_text("Keep inside"));
    EXPECT_FALSE(keep_outside);
    EXPECT_EQ(changes, 0);
    ASSERT_TRUE(host.click_text("Keep outside"));
    EXPECT_TRUE(keep_outside);
    EXPECT_EQ(changes, 1);
    // The two buttons sit centred in the 270-point value part at the row's right edge.
    const auto inside = host.ui.find_text("Keep inside");
    EXPECT_NEAR(fixed_input_row_width(), 270.0f, 0.01f);
    // The value part starts at 520 - 8 - 270 = 242. The first caption must begin more than 31
    // points further in, past 273, which buttons pushed against the left end would not reach.
    EXPECT_GT(inside->left(), 520.0f - 8.0f - 270.0f + 31.0f);
}

}  // namespace
}  // namespace vantric::ui::dialogs
