/*
 * Checks the texts of the status bar without drawing it. Numbers are formatted first, then the
 * three coordinate cells, then the list of readouts. The App tests change its state between calls,
 * and the next call has to show the change.
 */
#include "app/ui/shell/status_bar.h"

#include <gtest/gtest.h>

#include "app/app_state.h"

namespace vantric::app::ui::shell {
namespace {

TEST(StatusBar, CoordinatesWithGroupedThousands) {
    struct Case {
        double value;
        const char* text;
    };
    // Rounding comes before grouping: 999.999 rounds to 1000.00 and needs a comma that its own
    // digits would not give. A small negative number keeps its sign, so -0.001 reads "-0.00".
    const Case cases[] = {
        {-1234.5, "-1,234.50"}, {0.004, "0.00"},     {7654321.126, "7,654,321.13"}, {-12345678.9, "-12,345,678.90"},
        {999.999, "1,000.00"},  {100.0, "100.00"},   {-0.001, "-0.00"},             {1e15, "1,000,000,000,000,000.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(group_thousands_two_decimals(c.value), c.text) << c.value;
    EXPECT_EQ(status_coordinate_texts(std::array<double, 3>{-1234.5, 0.004, 7654321.126}),
              (std::array<std::string, 3>{"X: -1,234.50", "Y: 0.00", "Z: 7,654,321.13"}));
    EXPECT_EQ(status_coordinate_texts(std::nullopt), (std::array<std::string, 3>{"X: --", "Y: --", "Z: --"}));
}

// The cells follow the point the pointer handling found under the cursor, and go blank when it has none.
TEST(StatusBar, CoordinatesShowTheCursorPointOfThePointerHandling) {
    App app;
    EXPECT_EQ(status_coordinate_texts(app), (std::array<std::string, 3>{"X: --", "Y: --", "Z: --"}));
    app.tools.cursor_world = model::Vec3{494512.25, 4877430.5, -12.0};
    EXPECT_EQ(status_coordinate_texts(app), (std::array<std::string, 3>{"X: 494,512.25", "Y: 4,877,430.50", "Z: -12.00"}));
    app.tools.cursor_world.reset();
    EXPECT_EQ(status_coordinate_texts(app)[0], "X: --");
}

TEST(StatusBar, ReadoutsFollowTheSettings) {
    App app;
    EXPECT_EQ(status_readouts(app), (std::vector<std::string>{"Vantric 0.3.0", "Selected: 0"}));

    // Every selected key counts, whatever its kind. Two of them share the id 1 but differ in kind,
    // so the count is 3.
    app.items.selection = {{model::EntityKind::DesignObject, 1}, {model::EntityKind::DesignObject, 2},
                           {model::EntityKind::Triangulation, 1}};
    app.settings.frame_counter_enabled = true;
    app.settings.debug_chunk_coloring = true;
    app.settings.debug_clip_planes = true;
    EXPECT_EQ(status_readouts(app), (std::vector<std::string>{"Vantric 0.3.0", "Selected: 3", "FPS: --", "Chunks: --",
                                                              "Clip near/far/\u0394: -- / -- / --"}));

    app.frame.measured_frame_rate = 59.96;
    // The first number may exceed the second. The difference, 100 - 120, then counts as 0 culled
    // and not as a negative or wrapped number; 40 of 100 gives 60.
    app.frame.chunk_statistics = ChunkStatistics{120, 100};
    // The third value of the readout is the distance between the planes: 1500 - 0.25 = 1499.750.
    app.frame.clip_range = std::array<double, 2>{0.25, 1500.0};
    EXPECT_EQ(status_readouts(app),
              (std::vector<std::string>{"Vantric 0.3.0", "Selected: 3", "FPS: 60.0", "Chunks: 120/100 (0 culled)",
                                        "Clip near/far/\u0394: 0.250 / 1500.000 / 1499.750 m"}));
    app.frame.chunk_statistics = ChunkStatistics{40, 100};
    EXPECT_EQ(status_readouts(app)[3], "Chunks: 40/100 (60 culled)");
}

}  // namespace
}  // namespace vantric::app::ui::shell
