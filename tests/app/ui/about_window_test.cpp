#include "app/ui/shell/about_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "support/ui_harness.h"
#include "ui/toolkit/context.h"

namespace vantric::app::ui::shell {
namespace {

using vantric::testing::UiHarness;
namespace toolkit = vantric::ui::toolkit;

// The body in a 440-point window area with the About window's margins, and the addresses it asked to open.
struct AboutFixture {
    App app;
    bool open = true;
    std::vector<std::string> opened;
    bool escape_left_for_later = false;
    UiHarness ui{{1000, 800}};

    AboutFixture() {
        app.jobs.web_address_launcher = [this](std::string_view address) {
            opened.emplace_back(address);
            return platform::dialogs::PendingWebAddress();
        };
    }
    UiHarness::Builder builder() {
        return [this](toolkit::Region& root) {
            toolkit::AreaSpec spec;
            spec.id = toolkit::make_id("dragable_menu", "About Vantric");
            spec.fixed_pos = toolkit::Vec2{100, 60};
            spec.min_width = spec.max_width = 440.0f;
            spec.frame.inner_margin = {14, 14, 12, 12};
            if (open) root.area(spec, [this](toolkit::Region&) { about_dialog_body(ui.context(), {}, open, app); });
            // A later consumer of the same frame's Escape.
            escape_left_for_later = root.consume_escape();
        };
    }
};

TEST(AboutWindow, ShowsTheProductTheLicenceTheCreditsAndTheButtons) {
    AboutFixture about;
    about.ui.settle(about.builder());
    const std::vector<std::string> texts = {
        "Vantric 0.3.0",
        "A free open-source mine design application.",
        "Copyright",
        "Read the full licence \u2197",
        "Third-party components",
        "\u2022 Open Sans \u2014 Apache License 2.0",
        "MIT License",
        "MIT / Apache-2.0",
        "GNU General Public License",
        "OMF (Open Mining Format) is a data exchange format",
        "Website",
        "Source Code",
        "Close",
    };
    for (const auto& text : texts) EXPECT_TRUE(about.ui.has_text(text)) << text << " in\n" << about.ui.all_text();

    // Long texts wrap inside the 440-point body; nothing is drawn wider.
    for (const auto& run : about.ui.texts()) EXPECT_LE(run.rect.right(), 100 + 14 + 440 + 0.5f) << run.text;

    // The buttons run right to left: Close rightmost, Source Code left of it, Website leftmost.
    const auto close = about.ui.find_text("Close"), source = about.ui.find_text("Source Code"),
               website = about.ui.find_text("Website");
    ASSERT_TRUE(close && source && website);
    EXPECT_LT(website->right(), source->left());
    EXPECT_LT(source->right(), close->left());
}

TEST(AboutWindow, LinksOpenTheirAddressesAndLeaveTheWindowOpen) {
    struct Case {
        const char* text;
        std::string_view address;
    };
    const Case cases[] = {
        {"Read the full licence \u2197", about_licence_address},
        {"Source Code", about_source_address},
        {"Website", about_website_address},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AboutFixture about;
        about.ui.settle(about.builder());
        ASSERT_TRUE(about.ui.click_text(c.text, about.builder())) << about.ui.all_text();
        EXPECT_EQ(about.opened, std::vector<std::string>{std::string(c.address)});
        EXPECT_TRUE(about.open);
    }
    EXPECT_EQ(about_licence_address, "https://www.gnu.org/licenses/gpl-3.0.html");
}

TEST(AboutWindow, CloseEnterAndEscapeCloseIt) {
    {
        AboutFixture about;
        about.ui.settle(about.builder());
        ASSERT_TRUE(about.ui.click_text("Close", about.builder()));
        EXPECT_FALSE(about.open);
        EXPECT_TRUE(about.opened.empty());
    }
    for (const auto key : {toolkit::Key::Escape, toolkit::Key::Enter}) {
        AboutFixture about;
        about.ui.settle(about.builder());
        about.ui.press_key(key, about.builder());
        EXPECT_FALSE(about.open);
        // The window took the press: a later consumer in the same frame saw no Escape.
        EXPECT_FALSE(about.escape_left_for_later);
    }
    // A held Escape's auto-repeat closes nothing.
    AboutFixture about;
    about.ui.settle(about.builder());
    about.ui.tap_key(toolkit::Key::Escape, {}, true);
    about.ui.frame(about.builder());
    EXPECT_TRUE(about.open);
}

TEST(AboutWindow, AFixedHeightBelowTheMarginsShowsNothingOfTheBody) {
    AboutFixture about;
    AboutWindowFrame frame;
    frame.fixed_size = std::array<float, 2>{460.0f, 40.0f};  // less than the 30-point title and 24 of margins
    auto build = [&](toolkit::Region& root) {
        toolkit::AreaSpec spec;
        spec.id = toolkit::make_id("about_fixed");
        spec.fixed_pos = toolkit::Vec2{100, 60};
        root.area(spec, [&](toolkit::Region&) { about_dialog_body(about.ui.context(), frame, about.open, about.app); });
    };
    about.ui.settle(build);
    EXPECT_FALSE(about.ui.has_text("Vantric 0.3.0")) << about.ui.all_text();
    EXPECT_TRUE(about.open);
}

}  // namespace
}  // namespace vantric::app::ui::shell
