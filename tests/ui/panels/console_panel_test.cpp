// The console: its rows wrapped to the panel's columns, the plain-text copy of entries, and the panel drawn
// headless from a snapshot (empty state, expanding an entry, following the newest entry, the context menu).
#include "ui/panels/console_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "support/ui_harness.h"

namespace vantric::ui::panels {
namespace {

namespace tk = toolkit;
using logging::ActivityEntry;
using testing::UiHarness;

// Builds a finished, successful entry unless told otherwise. The one flag done sets both the
// status text and completion_reported, so the two can't disagree in a test.
ActivityEntry entry(std::uint64_t id, std::string title, std::vector<std::string> lines = {}, bool done = true,
                    MessageLevel level = MessageLevel::Success) {
    ActivityEntry e;
    e.id = id;
    // Just the last digit of the id reaches the clock, so id 2 reads 10:00:02 and id 50 reads
    // 10:00:00. The copy tests spell these times out in their expected text.
    e.started_clock = "10:00:0" + std::to_string(id % 10);
    e.title = std::move(title);
    e.status = done ? "Complete" : "Working\u2026";
    e.lines = std::move(lines);
    e.completion_reported = done;
    e.level = level;
    return e;
}

// The shown pieces of one text at a column count.
std::vector<std::string> pieces(const std::string& text, std::size_t columns) {
    std::vector<ConsoleRow> rows;
    append_console_line_rows(rows, text, 0, 0, columns);
    std::vector<std::string> out;
    // A row holds byte offsets into the text, not the text itself. Tabs are expanded after the
    // cut, so their stops count from the start of the piece.
    for (const ConsoleRow& r : rows) out.push_back(expand_console_tabs(std::string_view(text).substr(r.start, r.end - r.start)));
    return out;
}

TEST(ConsoleRows, LinesAreCutAtLineFeedsAndColumnsWithTabsAndWideCharacters) {
    const std::string a300(300, 'a');
    struct Case {
        const char* what;
        std::string text;
        std::size_t columns;
        std::vector<std::string> shown;
    };
    // The accented letter takes two columns: after "ab" it would need column 4 of 3, so it moves
    // to the next row. At 1 column it fits nowhere and still gets a row to itself, so cutting goes
    // on. In "abcde\tf" the tab opens the second piece and fills its four columns before the f.
    const Case cases[] = {
        {"tab to the next fourth column", "a\tb", 100, {"a   b"}},
        {"300 characters at 100 columns", a300, 100, {a300.substr(0, 100), a300.substr(100, 100), a300.substr(200)}},
        {"a trailing line feed", "x\n", 100, {"x", ""}},
        {"an empty text", "", 100, {""}},
        {"a wide character alone on a row", "\u00e9\u00e9", 1, {"\u00e9", "\u00e9"}},
        {"a wide character does not fit the last column", "ab\u00e9", 3, {"ab", "\u00e9"}},
        {"a tab counts from the piece start", "abcde\tf", 5, {"abcde", "    f"}},
        {"line feeds inside a text", "one\ntwo", 100, {"one", "two"}},
    };
    for (const Case& c : cases) EXPECT_EQ(pieces(c.text, c.columns), c.shown) << c.what;
}

TEST(ConsoleRows, ColumnsFollowTheWidthAndExpandedEntriesAddTheirLines) {
    // The expected values fit the width less 114, divided by the character width, less one column:
    // 1010 / 10 - 1 = 100. A panel narrower than 114 still gets one column, and a character width
    // of 0 counts as 1, giving 400 - 114 - 1 = 285.
    EXPECT_EQ(console_columns(114.0f + 1010.0f, 10.0f), 100u);
    EXPECT_EQ(console_columns(50.0f, 10.0f), 1u);
    EXPECT_EQ(console_columns(400.0f, 0.0f), 285u);  // a width of at least 1

    const std::vector<ActivityEntry> entries{entry(1, "A", {"x", "y\nz"}), entry(2, "B", {"w"})};
    const auto collapsed = build_console_rows(entries, {}, 80);
    ASSERT_EQ(collapsed.size(), 2u);
    // The set names entries by id, while rows refer to them by position: id 1 opens the entry at
    // position 0. That gives its header, the rows x, y and z, then the header of B, five in all.
    const auto rows = build_console_rows(entries, {1}, 80);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].kind, ConsoleRow::Kind::Header);
    EXPECT_EQ(rows[3], (ConsoleRow{ConsoleRow::Kind::Line, 0, 1, 2, 3}));
    EXPECT_EQ(rows[4], (ConsoleRow{ConsoleRow::Kind::Header, 1, 0, 0, 0}));
}

TEST(ConsoleCopy, EntriesCopyAsPlainTextWithTheirLabels) {
    struct Case {
        ActivityEntry e;
        std::string text;
    };
    // An entry whose completion isn't reported is labelled PENDING, here in place of its Info
    // level. Lines are split again at \r\n, and empty ones are left out: "x\r\ny", "" and "tail\n"
    // come out as x, y and tail, each indented by two spaces.
    const Case cases[] = {
        {entry(1, "Import", {}, false, MessageLevel::Info), "[10:00:01] [PENDING] Import: Working\u2026\n"},
        {entry(2, "Save", {"failed\r\nagain"}, true, MessageLevel::Error),
         "[10:00:02] [ERROR] Save: Complete\n  failed\n  again\n"},
        {entry(3, "Open", {"x\r\ny", "", "tail\n"}, true, MessageLevel::Warning),
         "[10:00:03] [WARN] Open: Complete\n  x\n  y\n  tail\n"},
        {entry(4, "Note", {}, true, MessageLevel::Info), "[10:00:04] [INFO] Note: Complete\n"},
        {entry(5, "Done", {}, true, MessageLevel::Success), "[10:00:05] [SUCCESS] Done: Complete\n"},
    };
    for (const Case& c : cases) {
        // Starting from text that is already there shows that the function appends and doesn't
        // overwrite, which copying several entries in a row depends on.
        std::string out = "before\n";
        console_entry_text(out, c.e);
        EXPECT_EQ(out, "before\n" + c.text) << c.e.title;
    }
}

// Holds what the panel is drawn from. The entries sit behind a shared pointer, so a test can add
// to them between frames while the panel is handed the same vector.
struct Console {
    std::shared_ptr<std::vector<ActivityEntry>> entries = std::make_shared<std::vector<ActivityEntry>>();
    std::uint64_t generation = 1;
    float height = 200.0f;

    UiHarness::Builder builder() {
        // The lambda keeps a pointer to this object and reads generation and height anew on each
        // call, so the Console must outlive the builder and must not be moved.
        return [this](tk::Region& root) {
            tk::PanelSpec spec;
            spec.id = tk::make_id("console_test");
            spec.edge = tk::Edge::Bottom;
            spec.exact_size = height;
            root.edge_panel(spec, [&](tk::Region& r) { console_panel(r, {generation, entries}); });
        };
    }
    // To be called after altering entries that have already been drawn. The pointer in the
    // snapshot stays the same, so the generation is the one member whose value tells the new state
    // from the old.
    void changed() { ++generation; }
};

// Fifty entries, the last of them ("Entry 49") with thirty lines "detail 0" to "detail 29".
void fill_with_a_detailed_last_entry(Console& console) {
    // Ids start at 1 and titles at 0, so "Entry 49" has id 50.
    for (std::uint64_t i = 0; i < 50; ++i) console.entries->push_back(entry(i + 1, "Entry " + std::to_string(i)));
    std::vector<std::string> lines;
    for (int i = 0; i < 30; ++i) lines.push_back("detail " + std::to_string(i));
    console.entries->back().lines = lines;
}

TEST(ConsolePanel, AnEmptyRegistryShowsItsNoticeAndEntriesShowTimeTitleAndSummary) {
    Console console;
    UiHarness ui({800, 400});
    const auto build = console.builder();
    ui.settle(build);
    EXPECT_TRUE(ui.has_text("No console activity yet"));

    console.entries->push_back(entry(1, "Open Project", {}, true));
    console.entries->push_back(entry(2, "Import Raster", {"reading"}, false, MessageLevel::Info));
    console.changed();
    ui.settle(build);
    EXPECT_FALSE(ui.has_text("No console activity yet"));
    // A finished entry shows its bare status, while an unfinished one has "In progress" put before
    // it.
    for (const char* t : {"10:00:01", "Open Project", "Complete", "Import Raster", "In progress \u00b7 Working\u2026"})
        EXPECT_TRUE(ui.has_text(t)) << t << "\n" << ui.all_text();
}

TEST(ConsolePanel, ClickingAHeaderWithLinesOpensItInTheNextFrameAndAHeaderWithoutLinesStaysShut) {
    Console console;
    console.entries->push_back(entry(1, "Plain", {}));
    console.entries->push_back(entry(2, "Detailed", {"first line", "a\tb"}));
    UiHarness ui({800, 400});
    const auto build = console.builder();
    ui.settle(build);
    ASSERT_TRUE(ui.click_text("Plain", build));
    ui.settle(build);
    EXPECT_FALSE(ui.has_text("first line"));
    ASSERT_TRUE(ui.click_text("Detailed", build));
    ui.settle(build);
    EXPECT_TRUE(ui.has_text("first line")) << ui.all_text();
    // The tab after one character fills columns 1 to 3, so the b lands on column 4.
    EXPECT_TRUE(ui.has_text("a   b"));
    ASSERT_TRUE(ui.click_text("Detailed", build));
    ui.settle(build);
    EXPECT_FALSE(ui.has_text("first line"));
}

TEST(ConsolePanel, AHundredThousandEntriesDrawOnlyTheRowsInViewAndFollowTheNewest) {
    Console console;
    for (std::uint64_t i = 0; i < 100'000; ++i) console.entries->push_back(entry(i + 1, "Activity " + std::to_string(i)));
    UiHarness ui({800, 400});
    const auto build = console.builder();
    ui.settle(build);
    // The view starts at the bottom: the newest entry shows, the oldest does not, and only a screenful is drawn.
    EXPECT_TRUE(ui.has_text("Activity 99999")) << ui.all_text();
    const auto texts = ui.texts();
    EXPECT_FALSE(std::any_of(texts.begin(), texts.end(), [](const auto& run) { return run.text == "Activity 0"; }));
    std::size_t titles = 0;
    for (const auto& run : ui.texts()) titles += run.text.starts_with("Activity") ? 1 : 0;
    // The lower bound shows that the list is really drawn, the upper one that the other entries
    // are skipped.
    EXPECT_GT(titles, 3u);
    EXPECT_LT(titles, 20u);

    // A new activity while at the bottom: the view moves down to show it.
    console.entries->push_back(entry(100'001, "Newest Activity"));
    console.changed();
    ui.settle(build);
    EXPECT_TRUE(ui.has_text("Newest Activity"));

    // Scrolled up, the view stays where the user left it when more arrive.
    ui.move_pointer({400, 300});
    for (int i = 0; i < 5; ++i) {
        ui.wheel(5.0f);
        ui.frame(build);
    }
    console.entries->push_back(entry(100'002, "Hidden Arrival"));
    console.changed();
    ui.settle(build);
    EXPECT_FALSE(ui.has_text("Hidden Arrival"));
    EXPECT_FALSE(ui.has_text("Newest Activity"));
}

TEST(ConsolePanel, ExpandingTheLastEntryAtTheBottomLeavesTheViewWhereItIs) {
    Console console;
    fill_with_a_detailed_last_entry(console);
    UiHarness ui({800, 400});
    const auto build = console.builder();
    ui.settle(build);
    const auto before = ui.find_text("Entry 49");
    ASSERT_TRUE(before);
    ASSERT_TRUE(ui.click_text("Entry 49", build));
    ui.settle(build);
    const auto after = ui.find_text("Entry 49");
    ASSERT_TRUE(after) << ui.all_text();
    // Had the view followed the new end, the thirty lines would have pushed the header up. It
    // stays put and the lines run on below the visible part.
    EXPECT_NEAR(after->top(), before->top(), 1.0f);
    EXPECT_FALSE(ui.has_text("detail 29"));
    ui.move_pointer({400, 300});
    for (int i = 0; i < 10; ++i) {
        // Negative steps move towards the newest entry, positive ones towards the oldest.
        ui.wheel(-5.0f);
        ui.frame(build);
    }
    EXPECT_TRUE(ui.has_text("detail 29")) << ui.all_text();
}

// Only the frame of the expansion holds the view still: the activities that come after it are followed, as
// they were before the user opened an entry.
TEST(ConsolePanel, AfterAnExpansionAtTheBottomTheNextActivitiesAreFollowedAgain) {
    Console console;
    fill_with_a_detailed_last_entry(console);
    UiHarness ui({800, 400});
    const auto build = console.builder();
    ui.settle(build);
    ASSERT_TRUE(ui.click_text("Entry 49", build));
    ui.settle(build);
    ASSERT_FALSE(ui.has_text("detail 29"));
    for (const char* title : {"Create Triangulation", "Generate Contours", "Save Project"}) {
        // The size plus one continues the ids without a gap, since entries are never removed here:
        // 51, 52 and 53.
        console.entries->push_back(entry(console.entries->size() + 1, title));
        console.changed();
        ui.settle(build);
        EXPECT_TRUE(ui.has_text(title)) << ui.all_text();
    }
    // Scrolled up by the user, the view stays where it was left.
    ui.move_pointer({400, 300});
    for (int i = 0; i < 5; ++i) {
        ui.wheel(5.0f);
        ui.frame(build);
    }
    console.entries->push_back(entry(console.entries->size() + 1, "Hidden Arrival"));
    console.changed();
    ui.settle(build);
    EXPECT_FALSE(ui.has_text("Hidden Arrival"));
}

TEST(ConsolePanel, WideningThePanelWrapsTheLinesAgain) {
    Console console;
    console.entries->push_back(entry(1, "Wrapped", {std::string(120, 'w')}));
    UiHarness ui({1400, 400});
    const auto build = console.builder();
    ui.settle(build);
    ASSERT_TRUE(ui.click_text("Wrapped", build));
    ui.settle(build);
    const auto count_rows = [&] {
        std::size_t n = 0;
        // Counts the drawn pieces of the long line. The title "Wrapped" has a capital W and isn't
        // counted.
        for (const auto& run : ui.texts()) n += run.text.starts_with("www") ? 1 : 0;
        return n;
    };
    EXPECT_EQ(count_rows(), 1u) << ui.all_text();
    // The screen shrinks from 1400 to 300 while the entry stays open, so the same 120 characters
    // must be cut anew for fewer columns.
    ui.set_screen_size({300, 400});
    ui.settle(build);
    EXPECT_GE(count_rows(), 4u) << ui.all_text();
}

TEST(ConsolePanel, TheContextMenuCopiesOneEntryOrAll) {
    Console console;
    console.entries->push_back(entry(1, "First", {"line one"}));
    console.entries->push_back(entry(2, "Second", {}, false, MessageLevel::Info));
    UiHarness ui({800, 400});
    const auto build = console.builder();
    ui.settle(build);
    struct Case {
        const char* row;
        const char* item;
        std::string copied;
    };
    // "Copy message" takes the entry that was clicked, "Copy all" takes both in list order. The
    // detail line of First is copied although the entry was never opened.
    const Case cases[] = {
        {"Second", "Copy message", "[10:00:02] [PENDING] Second: Working\u2026\n"},
        {"First", "Copy all",
         "[10:00:01] [SUCCESS] First: Complete\n  line one\n[10:00:02] [PENDING] Second: Working\u2026\n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ui.click_text(c.row, build, tk::PointerButton::Secondary));
        ui.settle(build);
        const auto item = ui.find_text(c.item);
        ASSERT_TRUE(item) << ui.all_text();
        // The move, the press and the release each get a frame of their own, so that the menu item
        // sees the pointer arrive before the button goes down. The copied text is read from the
        // frame drawn right after the release.
        ui.move_pointer(item->center());
        ui.frame(build);
        ui.press();
        ui.frame(build);
        ui.release();
        const auto& frame = ui.frame(build);
        ASSERT_TRUE(frame.copied_text) << c.item;
        EXPECT_EQ(*frame.copied_text, c.copied);
        // Both cases share one harness, so the menu has to be gone before the next row is clicked.
        ui.settle(build);
        EXPECT_FALSE(ui.has_text(c.item)) << "the menu closes after copying";
    }
}

}  // namespace
}  // namespace vantric::ui::panels
